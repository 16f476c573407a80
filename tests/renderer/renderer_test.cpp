// The renderer's drawing primitives on the host console's real framebuffers: block-linear
// addressing, blending, opacity, rectangles, circles, fills and scissoring.
#include "console_run.hpp"
#include "renderer_support.hpp"

#include <algorithm>
#include <set>

using vireo::test::FrameTest;
using vireo::test::linearFrame;
using vireo::test::pixel;
using vro::Color;
using vro::gfx::Renderer;

namespace {

using Pixels = std::vector<std::pair<s32, s32>>;

// ---------------------------------------------------------------- addressing

TEST(PixelOffset, BlockLinearIndices) {
    Renderer& r = Renderer::get();
    struct Case {
        s32 x, y;
        u32 index;
    };
    // Each entry isolates one step of the layout. A block is 32 pixels wide, 128 rows high and
    // 4096 words long, so x = 32 starts at 4096. Fourteen blocks span the 448 pixels, so y = 128
    // starts at 14 * 4096 = 57344. Inside a block, every 8 rows advance by 256 words.
    const Case cases[] = {{0, 0, 0},      {1, 0, 1},       {8, 0, 16},     {16, 0, 128},   {31, 0, 151},
                          {32, 0, 4096},  {0, 1, 8},       {0, 2, 32},     {0, 8, 256},    {0, 16, 512},
                          {0, 127, 3944}, {0, 128, 57344}, {447, 719, 342527}};
    for (const Case& c : cases) EXPECT_EQ(r.getPixelOffset(c.x, c.y), c.index) << "(" << c.x << ", " << c.y << ")";
}

// Marks the word of every visible pixel in turn, so two pixels mapped to one word fail at the
// second of them, and an index past the buffer fails before it is used on `seen`.
TEST(PixelOffset, EveryPixelHasItsOwnWordInsideOneBuffer) {
    Renderer& r = Renderer::get();
    // The size is in bytes and a pixel takes two, hence the halving to get words.
    std::vector<bool> seen(r.getFramebufferSize() / 2, false);
    u32 largest = 0;
    for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
        for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++) {
            const u32 i = r.getPixelOffset(x, y);
            ASSERT_LT(i, seen.size()) << "(" << x << ", " << y << ")";
            ASSERT_FALSE(seen[i]) << "(" << x << ", " << y << ") shares word " << i;
            seen[i] = true;
            largest = std::max(largest, i);
        }
    // The highest index belongs to the bottom right pixel (447, 719). Index 342527 needs 342528
    // words, which is the 685056 bytes asked for below.
    EXPECT_EQ(largest, 342527u);
    EXPECT_GE(r.getFramebufferSize(), 685056u);
}

TEST(PixelOffset, ScissorEdgesAreInclusiveAndOnlyTheTopRectangleCounts) {
    Renderer& r = Renderer::get();
    // Admits x 10 to 15 and y 20 to 23, so 6 x 4 pixels rather than 5 x 3. The checks below probe
    // two opposite corners and then one step beyond each side.
    r.enableScissoring(10, 20, 5, 3);
    EXPECT_NE(r.getPixelOffset(10, 20), 0xFFFFFFFFu);
    EXPECT_NE(r.getPixelOffset(15, 23), 0xFFFFFFFFu);  // x + w, y + h are inside
    EXPECT_EQ(r.getPixelOffset(16, 23), 0xFFFFFFFFu);
    EXPECT_EQ(r.getPixelOffset(15, 24), 0xFFFFFFFFu);
    EXPECT_EQ(r.getPixelOffset(9, 21), 0xFFFFFFFFu);
    EXPECT_EQ(r.getPixelOffset(11, 19), 0xFFFFFFFFu);
    r.enableScissoring(100, 100, 10, 10);  // disjoint from the first: not intersected with it
    EXPECT_EQ(r.getPixelOffset(12, 21), 0xFFFFFFFFu);
    EXPECT_NE(r.getPixelOffset(105, 105), 0xFFFFFFFFu);
    r.disableScissoring();
    EXPECT_NE(r.getPixelOffset(12, 21), 0xFFFFFFFFu);
    r.disableScissoring();
    EXPECT_NE(r.getPixelOffset(300, 300), 0xFFFFFFFFu);
    // Huge rectangles must not overflow into a rejection.
    r.enableScissoring(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
    // The right edge is exactly the largest s32, so an exclusive edge computed as x + w + 1 in 32
    // bits would wrap negative and reject every pixel.
    EXPECT_NE(r.getPixelOffset(447, 719), 0xFFFFFFFFu);
    r.disableScissoring();
}

// ---------------------------------------------------------------- blending and opacity

TEST(BlendColor, IsIntegerDivisionOfTheWeightedSum) {
    // The first argument is the value underneath, kept whole at alpha 0, and the second replaces
    // it at alpha 15. The quotient is truncated: 7 under 15 at alpha 7 gives (105 + 56) / 15 = 161
    // / 15 = 10.
    Renderer& r = Renderer::get();
    for (u8 src = 0; src < 16; src++)
        for (u8 dst = 0; dst < 16; dst++)
            for (u8 alpha = 0; alpha < 16; alpha++)
                ASSERT_EQ(r.blendColor(src, dst, alpha), (dst * alpha + src * (15 - alpha)) / 15)
                    << int(src) << " " << int(dst) << " " << int(alpha);
}

TEST(Opacity, ScalesAlphaOnlyAndClampsAboveOne) {
    struct Case {
        float opacity;
        u16 in, out;
    };
    // Alpha is the top nibble and the product is truncated: 15 * 0.5 = 7.5 gives 7, and 0xD is 13,
    // so 13 * 0.5 = 6.5 gives 6. The lower three nibbles must come through as they were.
    const Case cases[] = {{1.0f, 0xFFFF, 0xFFFF}, {0.5f, 0xFFFF, 0x7FFF}, {0.0f, 0xFFFF, 0x0FFF},
                          {1.5f, 0xFFFF, 0xFFFF}, {0.5f, 0xD123, 0x6123}, {0.2f, 0xF777, 0x3777}};
    for (const Case& c : cases) {
        Renderer::setOpacity(c.opacity);
        EXPECT_EQ(Renderer::a(Color(c.in)).rgba, c.out) << c.opacity << " " << std::hex << c.in;
    }
    // Values the main loop never passes still give an alpha in range.
    Renderer::setOpacity(-3.0f);
    // A negative opacity has to end at alpha 0; a negative product must not wrap into some other
    // nibble.
    EXPECT_EQ(Renderer::a(Color(0xFFFF)).rgba, 0x0FFF);
    // The opacity is static and outlives the test, so it is put back for whatever runs next in the
    // process.
    Renderer::setOpacity(1.0f);
}

TEST(ColorValue, ChannelsSitInTheirNibbles) {
    const Color c(1, 2, 3, 4);
    EXPECT_EQ(c.rgba, 0x4321);
    // Bits above the low four must not leak into the neighbouring channel: 0x1F becomes F, 0x20
    // becomes 0, 0xFF becomes F and 0xF0 becomes 0.
    EXPECT_EQ(Color(0x1F, 0x20, 0xFF, 0xF0).rgba, 0x0F0F);  // only the low 4 bits are kept
    const Color highlight = vro::style::color::ColorHighlight;
    EXPECT_EQ(highlight.r, 0);
    EXPECT_EQ(highlight.g, 15);
    EXPECT_EQ(highlight.b, 13);
    EXPECT_EQ(highlight.a, 15);
}

using PixelWrites = FrameTest;

// Red follows the truncating blend while alpha is summed. From black, red goes 105 / 15 = 7, then
// (105 + 7 * 8) / 15 = 10, then (105 + 10 * 8) / 15 = 12.
TEST_F(PixelWrites, BlendDstAccumulatesAlphaUpToOpaque) {
    const Color c(15, 0, 0, 7);
    r.setPixelBlendDst(3, 4, c);
    EXPECT_EQ(Color(pixel(r, 3, 4)).rgba, Color(7, 0, 0, 7).rgba);
    r.setPixelBlendDst(3, 4, c);
    EXPECT_EQ(Color(pixel(r, 3, 4)).rgba, Color(10, 0, 0, 14).rgba);
    r.setPixelBlendDst(3, 4, c);
    // The sum would be 14 + 7 = 21, which does not fit in four bits, so it has to stop at 15
    // instead of wrapping to 5.
    EXPECT_EQ(Color(pixel(r, 3, 4)).a, 15);
    EXPECT_EQ(Color(pixel(r, 3, 4)).r, 12);
}

TEST_F(PixelWrites, BlendSrcKeepsTheFramebufferAlpha) {
    r.setPixelBlendSrc(5, 5, Color(15, 15, 15, 15));
    EXPECT_EQ(Color(pixel(r, 5, 5)).a, 0);
    EXPECT_EQ(Color(pixel(r, 5, 5)).r, 15);  // tinted, still invisible
    r.setPixel(6, 5, Color(0, 0, 0, 9));
    r.setPixelBlendSrc(6, 5, Color(15, 0, 0, 5));
    // Red is (15 * 5 + 0 * 10) / 15 = 5, and the 9 already in the buffer stays, neither summed
    // with the 5 nor replaced by it.
    EXPECT_EQ(Color(pixel(r, 6, 5)).rgba, Color(5, 0, 0, 9).rgba);
}

// With weight 0 for the new colour each channel is 15 * old / 15, which is exact, so truncation
// loses nothing. BlendDst adds 0 to alpha and BlendSrc does not change it.
TEST_F(PixelWrites, AlphaZeroLeavesColourChannelsUnchanged) {
    r.setPixel(1, 1, Color(3, 9, 12, 6));
    r.setPixel(2, 1, Color(3, 9, 12, 6));
    r.setPixelBlendDst(1, 1, Color(15, 0, 7, 0));
    r.setPixelBlendSrc(2, 1, Color(15, 0, 7, 0));
    EXPECT_EQ(pixel(r, 1, 1), Color(3, 9, 12, 6).rgba);
    EXPECT_EQ(pixel(r, 2, 1), Color(3, 9, 12, 6).rgba);
}

TEST_F(PixelWrites, OffscreenPixelsAreDropped) {
    r.setPixel(0, 0, Color(0xF123));
    for (auto [x, y] : Pixels{{-1, 0}, {0, -1}, {448, 0}, {0, 720}, {-100000, 5}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
        r.setPixel(x, y, Color(0xFFFF));
        r.setPixelBlendDst(x, y, Color(0xFFFF));
        r.setPixelBlendSrc(x, y, Color(0xFFFF));
    }
    EXPECT_EQ(touched(), (Pixels{{0, 0}}));
    // A stray write at the origin would still leave it as the only touched pixel, so its value is
    // compared as well; 0xFFFF would show here.
    EXPECT_EQ(pixel(r, 0, 0), 0xF123);
}

// ---------------------------------------------------------------- rectangles and fills

using Shapes = FrameTest;

TEST_F(Shapes, RectangleIsClippedToTheFramebuffer) {
    // Columns and rows -2 to 1 are asked for, of which only 0 and 1 are visible. Clipping must cut
    // the size along with the start, or the square would come out 4 x 4.
    r.drawRect(-2, -2, 4, 4, Color(0xFFFF));
    EXPECT_EQ(touched(), (Pixels{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    r.clearScreen();
    r.drawRect(446, 718, 100, 100, Color(0xFFFF));
    EXPECT_EQ(touched(), (Pixels{{446, 718}, {447, 718}, {446, 719}, {447, 719}}));
}

TEST_F(Shapes, EmptyOrNegativeRectangleDrawsNothing) {
    // The pairs serve as width and height here, not as positions.
    for (auto [w, h] : Pixels{{0, 5}, {5, 0}, {-3, 5}, {5, -3}, {0, 0}}) r.drawRect(10, 10, w, h, Color(0xFFFF));
    r.drawRect(0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, Color(0xFFFF));  // far off-screen, no overflow
    EXPECT_TRUE(touched().empty());
}

TEST_F(Shapes, RectangleBlendsEveryPixelOnce) {
    // A translucent colour makes repeats visible: a second blend of the same pixel would leave red
    // 10 and alpha 14 instead of 7 and 7.
    r.drawRect(20, 30, 3, 2, Color(15, 0, 0, 7));
    const Pixels pixels = touched();
    EXPECT_EQ(pixels, (Pixels{{20, 30}, {21, 30}, {22, 30}, {20, 31}, {21, 31}, {22, 31}}));
    for (auto [x, y] : pixels) EXPECT_EQ(pixel(r, x, y), Color(7, 0, 0, 7).rgba);
}

TEST_F(Shapes, ScissorRectangleAdmitsSixBySixPixels) {
    r.enableScissoring(10, 10, 5, 5);
    r.drawRect(0, 0, 448, 720, Color(0xFFFF));
    // The pop must come before touched(), which reads the buffer through getPixelOffset: under a
    // scissor, pixels outside it would yield 0xFFFFFFFF as an index.
    r.disableScissoring();
    Pixels expected;
    for (s32 y = 10; y <= 15; y++)
        for (s32 x = 10; x <= 15; x++) expected.emplace_back(x, y);
    EXPECT_EQ(touched(), expected);
}

TEST_F(Shapes, ScissorStackRestoresThePreviousRectangle) {
    r.enableScissoring(0, 0, 9, 0);    // row 0, x 0..9
    r.enableScissoring(0, 2, 0, 0);    // the single pixel (0, 2)
    // The two rectangles share no pixel, so if the stack were intersected this call would draw
    // nothing. Only the top one counts, and (0, 2) is painted.
    r.drawRect(0, 0, 20, 3, Color(0xF00F));
    r.disableScissoring();
    r.drawRect(0, 0, 20, 3, Color(0xF0F0));
    r.disableScissoring();
    r.disableScissoring();  // one pop too many is ignored
    r.drawRect(0, 4, 2, 1, Color(0xFF00));  // no rectangle left: only the buffer bounds clip
    Pixels expected;
    for (s32 x = 0; x <= 9; x++) expected.emplace_back(x, 0);
    expected.emplace_back(0, 2);
    expected.emplace_back(0, 4);
    expected.emplace_back(1, 4);
    EXPECT_EQ(touched(), expected);
    // Still the first colour: the second call covered this pixel too, but by then row 0 was the
    // clip again.
    EXPECT_EQ(pixel(r, 0, 2), 0xF00F);
    EXPECT_EQ(pixel(r, 5, 0), 0xF0F0);
}

TEST_F(Shapes, FillScreenWritesEveryWordDespiteScissoring) {
    r.enableScissoring(10, 10, 5, 5);
    r.fillScreen(Color(0x8421));
    r.disableScissoring();
    // Counts over the raw buffer rather than linearFrame, because the layout holds words that no
    // visible pixel maps to, and a fill has to reach those too.
    const auto* fb = static_cast<const u16*>(r.getCurrentFramebuffer());
    const size_t words = r.getFramebufferSize() / 2;
    EXPECT_EQ(std::count(fb, fb + words, 0x8421), static_cast<std::ptrdiff_t>(words));
    r.clearScreen();
    EXPECT_EQ(std::count(fb, fb + words, 0x0000), static_cast<std::ptrdiff_t>(words));
}

// ---------------------------------------------------------------- circles

TEST_F(Shapes, FilledCircleOfRadiusTwo) {
    r.drawCircle(50, 60, 2, true, Color(0xFFFF));
    Pixels expected;
    for (s32 y = 58; y <= 62; y++) {
        // The top and bottom rows are 3 pixels wide and the three between them 5, so the corners
        // of the 5 x 5 square stay empty.
        const s32 half = (y == 58 || y == 62) ? 1 : 2;
        for (s32 x = 50 - half; x <= 50 + half; x++) expected.emplace_back(x, y);
    }
    EXPECT_EQ(touched(), expected);
}

TEST_F(Shapes, FilledCircleBlendsRepeatedPixelsAgain) {
    // Alpha 4 adds up with every pass. The centre row is drawn as +0 and -0; the middle of the
    // outer rows is reached by the short spans of two steps.
    r.drawCircle(50, 60, 2, true, Color(15, 15, 15, 4));
    // Two passes give 4 + 4 = 8 and one gives 4. These sums pin the overlap itself: drawing each
    // row just once would change how translucent discs look and fail the first three checks.
    EXPECT_EQ(Color(pixel(r, 48, 60)).a, 8);
    EXPECT_EQ(Color(pixel(r, 50, 60)).a, 8);
    EXPECT_EQ(Color(pixel(r, 50, 58)).a, 8);
    EXPECT_EQ(Color(pixel(r, 49, 58)).a, 4);
    EXPECT_EQ(Color(pixel(r, 48, 59)).a, 4);
}

TEST_F(Shapes, CircleOutlineOfRadiusTwo) {
    r.drawCircle(50, 60, 2, false, Color(0xFFFF));
    // Sets, because the offsets are listed around the circle while touched() returns row order.
    // The four diagonal neighbours (1, 1) and its mirrors belong to the outline as well.
    std::set<std::pair<s32, s32>> expected;
    for (auto [dx, dy] : Pixels{{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1},
                                {-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}})
        expected.emplace(50 + dx, 60 + dy);
    const Pixels got = touched();
    const std::set<std::pair<s32, s32>> gotSet(got.begin(), got.end());
    EXPECT_EQ(gotSet, expected);
}

TEST_F(Shapes, CirclesAreClippedAtTheEdges) {
    r.drawCircle(0, 0, 2, true, Color(0xFFFF));
    // Subtracting the radius from this centre x, or adding it to y, leaves the s32 range, so
    // bounds computed in 32 bits could wrap back onto the screen.
    r.drawCircle(-0x7FFFFFFF, 0x7FFFFFFF, 65535, false, Color(0xFFFF));  // far away, no overflow
    const Pixels expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};
    EXPECT_EQ(touched(), expected);
}

}  // namespace
