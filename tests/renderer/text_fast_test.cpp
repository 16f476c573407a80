// Glyphs drawn by the renderer's fast path leave exactly the buffer of the per-pixel rule:
// at every alignment, clipped by the framebuffer and by scissor rectangles, in every alpha,
// and in random strings.
#include "fast_support.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using vireo::test::Backdrop;
using vireo::test::ReferenceRenderer;
using vireo::test::FastVsReference;
using vro::Color;

using FastText = FastVsReference;

// A glyph at each of the 16 positions relative to the runs of 8 and 32 pixels, and cut by each
// edge of the framebuffer and of a scissor rectangle.
TEST_F(FastText, GlyphsAtEveryAlignmentAndCutByEveryEdge) {
    paint(Backdrop::Noise);
    struct Case {
        s32 x, y;
        bool scissor;
    };
    std::vector<Case> cases;
    for (s32 x = 0; x < 16; x++) cases.push_back({100 + x, 200 + x, false});
    for (s32 x : {-30, -9, -3, 430, 437, 446}) cases.push_back({x, 300, false});
    for (s32 y : {-5, 3, 10, 712, 725, 740}) cases.push_back({200, y, false});
    for (s32 x : {140, 146, 151, 158}) cases.push_back({x, 110, true});
    for (s32 y : {96, 104, 133}) cases.push_back({150, y, true});
    for (const Case& c : cases) {
        if (c.scissor) r.enableScissoring(150, 100, 13, 20);
        expectSameAsReference([&] { r.drawString("W@g\xEE\x83\xA0", false, c.x, c.y, 27, Color(15, 12, 3, 15), 0); },
                              "text at " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                  (c.scissor ? " scissored" : ""));
        if (c.scissor) r.disableScissoring();
    }
}

TEST_F(FastText, TextInEveryAlphaOverEveryBackdrop) {
    for (Backdrop backdrop : {Backdrop::Clear, Backdrop::Noise, Backdrop::Uniform, Backdrop::Stripes}) {
        paint(backdrop);
        for (u8 alpha = 0; alpha < 16; alpha++)
            expectSameAsReference(
                [&] { r.drawString("Quick brown fox, 1.2.0", false, 7, 40 + alpha * 40, 23, Color(9, 4, 15, alpha), 0); },
                "alpha " + std::to_string(alpha));
    }
}

TEST_F(FastText, RandomStringsSizesPlacesColoursAndScissors) {
    const std::vector<std::string> pieces = {"a", "W", "i", "g", "Q", "@", " ", "  ", "\n", "\t", "0", "9", "-", "_",
                                             "\xC3\xA9",          // é
                                             "\xC3\x9F",          // ß
                                             "\xE7\x94\xB5",      // a character no font of en-US has
                                             "\xEE\x83\xA0",      // button glyphs of the extension font
                                             "\xEE\x83\xA1", "\xEE\x85\x90", "\xE2\x80\xA6"};
    for (int i = 0; i < 150; i++) {
        paint(i % 3 == 0 ? Backdrop::Noise : i % 3 == 1 ? Backdrop::Stripes : Backdrop::Uniform);
        pushRandomScissors();
        std::string text;
        for (int n = uniform(1, 30); n > 0; n--) text += pieces[static_cast<size_t>(uniform(0, int(pieces.size()) - 1))];
        const bool monospace = uniform(0, 3) == 0;
        const s32 x = uniform(-200, 460), y = uniform(-60, 800);
        const float size = static_cast<float>(uniform(40, 900)) / 10.0f;
        const ssize_t maxWidth = uniform(0, 2) == 0 ? uniform(1, 300) : 0;
        const Color c = randomColor();
        expectSameAsReference([&] { r.drawString(text.c_str(), monospace, x, y, size, c, maxWidth); },
                              "case " + std::to_string(i) + ": \"" + text + "\" at " + std::to_string(x) + ", " +
                                  std::to_string(y) + " size " + std::to_string(size));
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

}  // namespace

namespace {

/// A glyph bitmap of random levels (0 and 15 as often as all others together).
vro::gfx::detail::Glyph randomGlyph(std::mt19937& rng, int width, int height) {
    vro::gfx::detail::Glyph g{};
    g.width = width;
    g.height = height;
    g.levels = std::make_unique<u8[]>(static_cast<size_t>(width * height) + vro::gfx::detail::Glyph::LevelSlack);
    for (int i = 0; i < width * height; i++) {
        const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
        g.levels[i] = static_cast<u8>(kind == 0 ? 0 : kind == 1 ? 15 : std::uniform_int_distribution<int>(0, 15)(rng));
    }
    return g;
}

/// The framebuffer size set for as long as it lives, and a buffer and offset tables of that size.
struct Geometry {
    u16 savedWidth = vro::cfg::FramebufferWidth, savedHeight = vro::cfg::FramebufferHeight;
    vro::gfx::detail::Swizzle swizzle;
    std::vector<u16> buffer;

    Geometry(u16 width, u16 height) {
        vro::cfg::FramebufferWidth = width;
        vro::cfg::FramebufferHeight = height;
        swizzle.build(width, height);
        buffer.resize(size_t((height + 127) / 128) * ((width + 31) / 32) * 4096);
    }
    ~Geometry() {
        vro::cfg::FramebufferWidth = savedWidth;
        vro::cfg::FramebufferHeight = savedHeight;
    }
    vro::gfx::detail::Canvas canvas() { return vro::gfx::detail::canvasOf(buffer.data(), swizzle); }
};

}  // namespace

// A line drawn in one pass leaves what its glyphs drawn one after the other by the per-pixel rule
// leave: glyphs apart, meeting, overlapping two and three deep (the band drawn a glyph at a time),
// cut by the clip area and the framebuffer's edges, on the screen's size and on one whose width
// is not a multiple of 8 and whose height is odd; over words of every value and over plain
// colours; with each way of blending the processor has.
TEST(FastTextLine, AsItsGlyphsOneAfterTheOtherInEveryLayering) {
    using namespace vro::gfx::detail;
    const std::vector<std::pair<const char*, Variant>> variants = vireo::test::runnableVariants();
    std::mt19937 rng(5150);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (auto [width, height] : {std::pair<u16, u16>{448, 720}, {60, 23}}) {
        Geometry geometry(width, height);
        LineRuns runs;
        runs.prepare(width);
        // Under the glyphs: words of every value, or a plain colour (as a fill leaves it) with
        // rectangles of other plain colours and of noise, where runs change from plain to not.
        std::vector<u16> noise(geometry.buffer.size()), plain(geometry.buffer.size());
        for (u16& w : noise) w = static_cast<u16>(any(0, 0xFFFF));
        for (size_t i = 0; i < plain.size(); i++) plain[i] = 0xD222;
        for (int patch = 0; patch < 40; patch++) {
            const s32 px = any(0, width - 1), py = any(0, height - 1), pw = any(1, 40), ph = any(1, 12);
            const bool noisy = any(0, 2) == 0;
            const u16 colour = static_cast<u16>(any(0, 0xFFFF));
            for (s32 y = py; y < std::min<s32>(py + ph, height); y++)
                for (s32 x = px; x < std::min<s32>(px + pw, width); x++) {
                    const size_t at = ReferenceRenderer::blockLinearIndex(x, y);
                    plain[at] = noisy ? noise[at] : colour;
                }
        }
        for (const auto& [name, variant] : variants)
            for (int i = 0; i < 300; i++) {
                const std::vector<u16>& start = i % 2 == 0 ? noise : plain;
                geometry.buffer = start;
                // Glyphs around one spot, so that they meet and overlap often.
                const s64 cx = any(-10, width + 10), cy = any(-10, height + 10);
                std::vector<Glyph> glyphs;
                for (int n = any(1, 8); n > 0; n--) glyphs.push_back(randomGlyph(rng, any(1, 30), any(1, 24)));
                GlyphLine line;
                std::vector<std::pair<s64, s64>> places;
                for (const Glyph& g : glyphs) {
                    places.push_back({cx + any(-25, 15), cy + any(-20, 10)});
                    line.add(g, places.back().first, places.back().second);
                }
                Area area{0, 0, width, height};
                if (any(0, 1)) area = area.intersect(any(-5, width), any(-5, height), any(0, width + 5), any(0, height + 5));
                const Color color(static_cast<u8>(any(0, 15)), static_cast<u8>(any(0, 15)), static_cast<u8>(any(0, 15)),
                                  static_cast<u8>(any(0, 2) == 0 ? 15 : any(0, 15)));

                const Area box = area.intersect(line.x0(), line.y0(), line.x1(), line.y1());
                if (!box.empty()) runVariant<DrawLine>(variant, geometry.canvas(), box, line, color, runs);
                std::vector<u16> expected = start;
                for (size_t g = 0; g < glyphs.size(); g++)
                    for (int gy = 0; gy < glyphs[g].height; gy++)
                        for (int gx = 0; gx < glyphs[g].width; gx++) {
                            const s64 x = places[g].first + gx, y = places[g].second + gy;
                            const u8 v = glyphs[g].levels[gy * glyphs[g].width + gx];
                            if (v == 0 || !area.contains(x, y)) continue;
                            u16& word = expected[ReferenceRenderer::blockLinearIndex(static_cast<s32>(x), static_cast<s32>(y))];
                            Color edge = color;
                            edge.a = static_cast<u16>(static_cast<u8>((color.a / 15.0f) * v));
                            word = v == 15 ? color.rgba : ReferenceRenderer::blendDst(word, edge);
                        }
                const auto differ = std::mismatch(geometry.buffer.begin(), geometry.buffer.end(), expected.begin());
                ASSERT_TRUE(differ.first == geometry.buffer.end())
                    << name << " " << width << " x " << height << ", case " << i << ": " << glyphs.size()
                    << " glyphs; word " << differ.first - geometry.buffer.begin() << " is " << *differ.first
                    << " instead of " << *differ.second;
                ASSERT_TRUE(std::all_of(runs.runs.begin(), runs.runs.end(), [](u64 r) { return r == 0; }))
                    << name << ", case " << i << ": levels left behind for the next line";
            }
    }
}
