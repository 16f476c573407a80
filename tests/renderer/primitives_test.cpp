// The renderer's fast pixel addressing, blending and shapes give exactly the buffers of the
// per-pixel reference: exhaustively where the inputs are few, on seeded random cases elsewhere.
#include "fast_support.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <tuple>

namespace {

using vireo::test::Backdrop;
using vireo::test::FastVsReference;
using vireo::test::ReferenceRenderer;
using vro::Color;
using vro::gfx::Renderer;

constexpr Backdrop AllBackdrops[] = {Backdrop::Clear, Backdrop::Noise, Backdrop::Uniform, Backdrop::Stripes};

std::string describe(const char* op, std::initializer_list<s64> args, Color c) {
    std::string s = std::string(op) + "(";
    for (s64 a : args) s += std::to_string(a) + ", ";
    char color[16];
    std::snprintf(color, sizeof color, "0x%04X)", c.rgba);
    return s + color;
}

// ---------------------------------------------------------------- addressing

TEST(FastOffsets, EveryPixelAsTheFormulaAndNothingOutsideTheFramebuffer) {
    Renderer& r = Renderer::get();
    ReferenceRenderer reference(r);
    for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
        for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++)
            ASSERT_EQ(r.getPixelOffset(x, y), ReferenceRenderer::blockLinearIndex(x, y)) << x << ", " << y;
    r.enableScissoring(40, 30, 17, 0);
    for (s32 y = 25; y < 36; y++)
        for (s32 x = 35; x < 62; x++) ASSERT_EQ(r.getPixelOffset(x, y), reference.getPixelOffset(x, y)) << x << ", " << y;
    r.disableScissoring();
    for (auto [x, y] : std::vector<std::pair<s32, s32>>{{-1, 0}, {0, -1}, {448, 0}, {0, 720}, {INT_MIN, INT_MAX}})
        EXPECT_EQ(r.getPixelOffset(x, y), 0xFFFFFFFFu) << x << ", " << y;
}

// The fast paths handle 8 pixels at once wherever this holds.
TEST(FastOffsets, EightPixelsFromAMultipleOfEightLieInConsecutiveWords) {
    for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
        for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++)
            ASSERT_EQ(ReferenceRenderer::blockLinearIndex(x, y), ReferenceRenderer::blockLinearIndex(x & ~7, y) + (x & 7))
                << x << ", " << y;
}

// ---------------------------------------------------------------- blending

TEST(FastBlend, IntegerChannelBlendEqualsTheFloatRuleForEveryByte) {
    Renderer& r = Renderer::get();
    for (int src = 0; src < 256; src++)
        for (int dst = 0; dst < 256; dst++)
            for (int alpha = 0; alpha < 256; alpha++)
                ASSERT_EQ(r.blendColor(u8(src), u8(dst), u8(alpha)), ReferenceRenderer::blendColor(u8(src), u8(dst), u8(alpha)))
                    << src << " " << dst << " " << alpha;
}

// `a` looks the scaled alpha up in a table that setOpacity fills; the rule multiplies per call.
TEST(FastBlend, OpacityTableAsTheFloatRule) {
    for (float opacity : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.33f, 0.999f, 0.0667f}) {
        Renderer::setOpacity(opacity);
        for (u8 alpha = 0; alpha < 16; alpha++) {
            const Color c(7, 3, 12, alpha);
            EXPECT_EQ(Renderer::a(c).rgba, Color(7, 3, 12, static_cast<u8>(alpha * opacity)).rgba)
                << opacity << " " << int(alpha);
        }
    }
    Renderer::setOpacity(1.0f);
}

// Every framebuffer word under every alpha, each channel at every level (the channels are
// computed side by side in one word, so this also shows that none spills into another).
TEST_F(FastVsReference, SinglePixelBlendsOfEveryWord) {
    for (u8 alpha = 0; alpha < 16; alpha++)
        for (u8 level = 0; level < 16; level++) {
            const Color c(level, static_cast<u8>(15 - level), level, alpha);
            for (u32 word = 0; word < 0x10000; word++) {
                fb()[0] = static_cast<u16>(word);
                r.setPixelBlendDst(0, 0, c);
                ASSERT_EQ(fb()[0], ReferenceRenderer::blendDst(static_cast<u16>(word), c)) << std::hex << word << " " << c.rgba;
                fb()[0] = static_cast<u16>(word);
                r.setPixelBlendSrc(0, 0, c);
                ASSERT_EQ(fb()[0], ReferenceRenderer::blendSrc(static_cast<u16>(word), c)) << std::hex << word << " " << c.rgba;
            }
        }
}

// The same for runs of eight words blended together: every word appears in the first 65536
// pixels of the visible area, each run holding eight different ones.
TEST_F(FastVsReference, RunBlendsOfEveryWord) {
    std::vector<u16> start(words(), 0);
    u32 next = 0;
    for (s32 y = 0; y < vro::cfg::FramebufferHeight && next < 0x10000; y++)
        for (s32 x = 0; x < vro::cfg::FramebufferWidth && next < 0x10000; x++)
            start[ReferenceRenderer::blockLinearIndex(x, y)] = static_cast<u16>(next++ * 40503u);
    for (u8 alpha = 1; alpha < 15; alpha++)
        for (u8 level = 0; level < 16; level++) {
            restore(start);
            const Color c(level, static_cast<u8>(15 - level), static_cast<u8>(level ^ 5), alpha);
            expectSameAsReference([&] { r.drawRect(0, 0, 448, 720, c); }, describe("drawRect", {0, 0, 448, 720}, c));
        }
}

// ---------------------------------------------------------------- shapes

// Every start column and width within two runs: stretches that start, end or lie inside a run,
// stored (opaque) and blended.
TEST_F(FastVsReference, RectangleEdgesAtEveryPositionInARun) {
    paint(Backdrop::Noise);
    for (s32 x = 0; x < 17; x++)
        for (s32 w = 0; w < 20; w++)
            for (u8 alpha : {15, 7}) {
                const Color c(3, 9, 14, alpha);
                expectSameAsReference([&] { r.drawRect(x, 5 + x, w, 3, c); }, describe("drawRect", {x, 5 + x, w, 3}, c));
            }
}

TEST_F(FastVsReference, RandomRectanglesUnderRandomScissors) {
    for (int i = 0; i < 240; i++) {
        paint(AllBackdrops[i % 4]);
        pushRandomScissors();
        std::string what = "case " + std::to_string(i) + ":";
        std::vector<std::function<void()>> draws;
        for (int n = uniform(1, 4); n > 0; n--) {
            s32 x = uniform(-300, 500), y = uniform(-300, 800), w = uniform(-5, 330), h = uniform(-5, 330);
            if (uniform(0, 9) == 0) {  // off screen or reaching far beyond it
                x = uniform(0, 1) ? INT_MAX - uniform(0, 10) : INT_MIN + uniform(0, 10);
                w = h = INT_MAX;
            }
            if (uniform(0, 9) == 0) std::tie(x, y, w, h) = std::tuple(0, 0, 448, 720);
            const Color c = randomColor();
            what += " " + describe("drawRect", {x, y, w, h}, c);
            draws.push_back([=, this] { r.drawRect(x, y, w, h, c); });
        }
        expectSameAsReference([&] { for (auto& d : draws) d(); }, what);
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

TEST_F(FastVsReference, RandomCirclesUnderRandomScissors) {
    for (int i = 0; i < 160; i++) {
        paint(AllBackdrops[i % 4]);
        pushRandomScissors();
        const s32 cx = uniform(-250, 700), cy = uniform(-250, 970);
        const bool filled = uniform(0, 1) == 1;
        // The reference visits every pixel of a disc, so only outlines get the largest radii.
        const u16 radius = static_cast<u16>(uniform(0, 9) == 0 ? uniform(0, filled ? 1500 : 65535) : uniform(0, 240));
        const Color c = randomColor();
        expectSameAsReference([&] { r.drawCircle(cx, cy, radius, filled, c); },
                              describe(filled ? "drawCircle filled" : "drawCircle", {cx, cy, radius}, c));
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

TEST_F(FastVsReference, RandomSinglePixelsUnderRandomScissors) {
    for (int i = 0; i < 40; i++) {
        paint(AllBackdrops[i % 4]);
        pushRandomScissors();
        expectSameAsReference(
            [&, seed = rng()] {
                std::mt19937 pixels(seed);
                const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(pixels); };
                for (int n = 0; n < 3000; n++) {
                    const s32 x = any(-20, 470), y = any(-20, 740);
                    const Color c(static_cast<u16>(any(0, 0xFFFF)));
                    switch (n % 3) {
                        case 0: r.setPixel(x, y, c); break;
                        case 1: r.setPixelBlendDst(x, y, c); break;
                        default: r.setPixelBlendSrc(x, y, c); break;
                    }
                }
            },
            "pixels, case " + std::to_string(i));
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

// An image against its pixels drawn one by one through `a` and setPixelBlendSrc, as the menu's
// logo is: random pixels of every alpha, clipped, off screen and far away, at several opacities.
TEST_F(FastVsReference, ImagesAsTheirPixelsOneByOne) {
    for (int i = 0; i < 120; i++) {
        paint(AllBackdrops[i % 4]);
        pushRandomScissors();
        const s32 w = uniform(-2, 120), h = uniform(-2, 60);
        s32 x = uniform(-130, 460), y = uniform(-70, 730);
        if (uniform(0, 9) == 0) x = uniform(0, 1) ? INT_MAX - uniform(0, 10) : INT_MIN + uniform(0, 10);
        if (uniform(0, 9) == 0) y = uniform(0, 1) ? INT_MAX - uniform(0, 10) : INT_MIN + uniform(0, 10);
        std::vector<u8> image(static_cast<size_t>(std::max(w, 0) * std::max(h, 0) * 4));
        for (size_t b = 0; b < image.size(); b++) image[b] = static_cast<u8>(uniform(0, 255));
        for (size_t b = 0; b < image.size(); b += 4)  // alpha 0 and 15 as often as all others
            if (const int kind = uniform(0, 2); kind < 2) image[b] = static_cast<u8>(kind == 0 ? uniform(0, 15) : 0xF0 | uniform(0, 15));
        Renderer::setOpacity(std::array{1.0f, 0.8f, 0.4f, 0.0f}[static_cast<size_t>(uniform(0, 3))]);
        expectSameAsReference([&] { r.drawImageBlendSrc(x, y, w, h, image.data()); },
                              [&] {
                                  // Pixels past INT_MAX cannot be named, and lie off screen anyway.
                                  const u8* p = image.data();
                                  for (s64 py = y; py < s64(y) + h; py++)
                                      for (s64 px = x; px < s64(x) + w; px++, p += 4)
                                          if (px <= INT_MAX && py <= INT_MAX)
                                              r.setPixelBlendSrc(static_cast<s32>(px), static_cast<s32>(py),
                                                                 Renderer::a(Color(p[3] >> 4, p[2] >> 4, p[1] >> 4, p[0] >> 4)));
                              },
                              describe("drawImageBlendSrc", {x, y, w, h}, Color(0)));
        Renderer::setOpacity(1.0f);
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

// Each way of blending an image against the per-pixel rule, on images whose runs of eight are
// transparent, opaque or mixed: the area's left and right edges at every lane of a run, its top
// and bottom on even and odd rows (runs of two rows at once, and rows alone), areas narrower
// than a run, and the opacity tables of a fade.
TEST(FastImage, EveryVariantAsThePixelRuleAtEveryEdgeAndOpacity) {
    using namespace vro::gfx::detail;
    const std::vector<std::pair<const char*, Variant>> variants = vireo::test::runnableVariants();
    const s32 width = vro::cfg::FramebufferWidth, height = vro::cfg::FramebufferHeight;
    Swizzle swizzle;
    swizzle.build(static_cast<u16>(width), static_cast<u16>(height));
    std::vector<u16> buffer(size_t((height + 127) / 128) * ((width + 31) / 32) * 4096);
    const Canvas canvas = canvasOf(buffer.data(), swizzle);
    std::mt19937 rng(8128);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<u16> start(buffer.size());
    for (u16& w : start) w = static_cast<u16>(any(0, 0xFFFF));

    struct Case {
        Area area;
        float opacity;
    };
    std::vector<Case> cases;
    for (s32 left = 0; left < 8; left++)
        for (s32 right = 0; right < 8; right++)
            for (s32 top = 0; top < 2; top++)
                cases.push_back({{96 + left, 40 + top, 96 + 8 * any(1, 4) + right, 40 + top + any(1, 6)}, 1.0f});
    for (s32 w = 1; w < 9; w++) cases.push_back({{200 + w, 300, 200 + 2 * w, 300 + w}, 1.0f});  // narrow
    for (float opacity : {0.0f, 0.07f, 0.4f, 0.8f, 0.93f})
        for (int n = 0; n < 6; n++) {
            const s32 x0 = any(0, width - 40), y0 = any(0, height - 20);
            cases.push_back({{x0, y0, x0 + any(1, 40), y0 + any(1, 20)}, opacity});
        }
    cases.push_back({{width - 37, height - 9, width, height}, 1.0f});  // the framebuffer's last rows and runs

    for (const auto& [name, variant] : variants)
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            // The image reaches past the area on some sides, so that the area cuts it.
            const s32 x = c.area.x0 - any(0, 1) * any(0, 9), y = c.area.y0 - any(0, 1) * any(0, 3);
            const s32 w = c.area.x1 - x + any(0, 1) * any(0, 9), h = c.area.y1 - y + any(0, 2);
            std::vector<u8> image(size_t(w) * size_t(h) * 4);
            for (size_t run = 0; run < image.size(); run += 32) {
                const int kind = any(0, 3);  // transparent, opaque, or two kinds of mixed
                for (size_t b = run; b < std::min(run + 32, image.size()); b++) image[b] = static_cast<u8>(any(0, 255));
                for (size_t b = run; b < std::min(run + 32, image.size()); b += 4)
                    if (kind < 2 || (kind == 2 && any(0, 1)))
                        image[b] = static_cast<u8>((kind == 1 || (kind == 2 && any(0, 1)) ? 0xF0 : 0) | any(0, 15));
            }
            u8 scaled[16];
            for (int alpha = 0; alpha < 16; alpha++) scaled[alpha] = static_cast<u8>(alpha * c.opacity);

            buffer = start;
            runVariant<BlendImage>(variant, canvas, c.area, x, y, w, image.data(), scaled);
            std::vector<u16> expected = start;
            for (s32 py = c.area.y0; py < c.area.y1; py++)
                for (s32 px = c.area.x0; px < c.area.x1; px++) {
                    const u8* p = &image[(size_t(py - y) * size_t(w) + size_t(px - x)) * 4];
                    const Color color(p[3] >> 4, p[2] >> 4, p[1] >> 4, scaled[p[0] >> 4]);
                    u16& word = expected[ReferenceRenderer::blockLinearIndex(px, py)];
                    word = ReferenceRenderer::blendSrc(word, color);
                }
            const auto differ = std::mismatch(buffer.begin(), buffer.end(), expected.begin());
            ASSERT_TRUE(differ.first == buffer.end())
                << name << ", case " << i << ": area " << c.area.x0 << ", " << c.area.y0 << " to " << c.area.x1 << ", "
                << c.area.y1 << " at opacity " << c.opacity << "; word " << differ.first - buffer.begin() << " is "
                << *differ.first << " instead of " << *differ.second;
        }
}

// Each way of filling words, from every alignment to 32 bytes, in lengths around the steps of 8,
// 16 and 64 words: exactly the words asked for, and none beside them.
TEST(FastFill, EveryVariantFillsExactlyTheWordsAskedFor) {
    using namespace vro::gfx::detail;
    const std::vector<std::pair<const char*, Variant>> variants = vireo::test::runnableVariants();
    alignas(64) u16 buffer[400];
    for (const auto& [name, variant] : variants)
        for (size_t offset = 0; offset < 18; offset++)
            for (size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 300}) {
                std::fill(std::begin(buffer), std::end(buffer), u16{0x1234});
                runVariant<FillWords>(variant, buffer + offset, count, u16{0xABCD});
                for (size_t i = 0; i < std::size(buffer); i++)
                    ASSERT_EQ(buffer[i], i >= offset && i < offset + count ? 0xABCD : 0x1234)
                        << name << ": offset " << offset << ", count " << count << ", word " << i;
            }
}

// Opaque rectangles are stored a GOB (32 x 8 pixels) at a time where they cover one whole, and in
// runs around them: edges just before, on and after the GOB and 128-row block boundaries.
TEST_F(FastVsReference, OpaqueRectanglesAroundGobAndBlockEdges) {
    paint(Backdrop::Noise);
    const s32 xs[] = {0, 1, 31, 32, 33, 63, 64, 95, 415, 416, 447};
    const s32 ys[] = {0, 1, 7, 8, 9, 120, 127, 128, 129, 255, 256, 711, 712, 719};
    for (int i = 0; i < 120; i++) {
        const s32 x = xs[uniform(0, std::size(xs) - 1)], y = ys[uniform(0, std::size(ys) - 1)];
        const s32 w = xs[uniform(0, std::size(xs) - 1)] + uniform(0, 1), h = ys[uniform(0, std::size(ys) - 1)] + uniform(0, 1);
        const Color c(static_cast<u16>(uniform(0, 0xFFF) | 0xF000));
        expectSameAsReference([&] { r.drawRect(x, y, w, h, c); }, describe("drawRect", {x, y, w, h}, c));
        if (HasFailure()) return;
    }
}

TEST_F(FastVsReference, FillsCoverTheWholeBufferUnderAnyScissor) {
    paint(Backdrop::Noise);
    pushRandomScissors();
    r.enableScissoring(10, 10, 5, 5);
    expectSameAsReference([&] { r.fillScreen(Color(0xD000)); }, "fillScreen");
    paint(Backdrop::Noise);
    expectSameAsReference([&] { r.clearScreen(); }, "clearScreen");
}

}  // namespace

// The operations that take run-time indices, one or two instructions where the compiler or the
// processor has them, give what their portable definitions give: every index of a table, and a
// run moved by every shift into every span of lanes.
TEST(VectorLookups, AsTheirPortableDefinitions) {
    using namespace vro::gfx::detail;
    std::mt19937 rng(4711);
    const auto byte = [&](int hi) { return static_cast<u8>(std::uniform_int_distribution<int>(0, hi)(rng)); };
    for (int i = 0; i < 200; i++) {
        Bytes16 low, high, small, large;
        for (int b = 0; b < 16; b++) low[b] = byte(255), high[b] = byte(255), small[b] = byte(15), large[b] = byte(31);
        EXPECT_FALSE(anySet(lookupBytes(low, small) ^ lookupBytesPortable(low, small))) << "16-byte table, case " << i;
        EXPECT_FALSE(anySet(lookupBytes(low, high, large) ^ lookupBytesPortable(low, high, large)))
            << "32-byte table, case " << i;
    }
    const Lanes8 pixels = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777, 0x88888888};
    for (u32 shift = 0; shift < 8; shift++)
        for (u32 begin = 0; begin <= 8; begin++)
            for (u32 end = begin; end <= 8; end++) {
                const MovedLanes move{shift, begin, end};
                const Lanes8 moved = move(pixels), expected = move.portable(pixels);
                for (int lane = 0; lane < 8; lane++)
                    ASSERT_EQ(moved[lane], expected[lane]) << "shift " << shift << ", lanes " << begin << " to " << end;
            }
}
