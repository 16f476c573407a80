// Drawing, measuring and shortening text with the shared fonts (system language en-US: no
// local font), and the choice of font per character.
#include "console_run.hpp"
#include "text_support.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

using vireo::test::expectedGlyph;
using vireo::test::FrameTest;
using vireo::test::linearFrame;
using vireo::test::sharedFont;
using vro::Color;
using vro::gfx::Renderer;
using vro::style::color::ColorText;
using vro::style::color::ColorTransparent;

namespace {

using Size = std::pair<u32, u32>;

Size measure(const char* s, bool monospace = false, float size = 20) {
    return Renderer::get().drawString(s, monospace, 0, 0, size, ColorTransparent, 0);
}

u32 width(const char* s, bool monospace = false, float size = 20) { return measure(s, monospace, size).first; }

using Text = FrameTest;

// ---------------------------------------------------------------- measuring

TEST_F(Text, EmptyStringDrawsNothingAndMeasuresZero) {
    EXPECT_EQ(r.drawString("", false, 10, 40, 20, ColorText, 0), Size(0, 0));
    EXPECT_TRUE(touched().empty());
}

TEST_F(Text, HeightCountsLineBreaksAndWidthIsTheWidestLine) {
    const u32 a = width("A"), w = width("W");
    ASSERT_GT(a, 0u);
    ASSERT_GT(w, a);
    struct Case {
        const char* text;
        Size size;
    };
    const Case cases[] = {{"A", {a, 0}},           {"A\nW", {w, 20}},      {"W\nA", {w, 20}},
                          {"A\n", {a, 20}},        {"A\n\nA", {a, 40}},    {"\n", {0, 20}},
                          {"AW", {a + w, 0}},      {"A W", {a + w + width(" "), 0}}};
    for (const Case& c : cases) EXPECT_EQ(r.drawString(c.text, false, 5, 30, 20, ColorText, 0), c.size) << c.text;
    // Line spacing is the font size truncated toward zero, line by line.
    EXPECT_EQ(measure("A\nA\nA", false, 15.9f).second, 30u);
}

TEST_F(Text, TransparentColourMeasuresTheDrawnWidthWithoutTouchingPixels) {
    for (const char* s : {"Overlay list", "A\nlonger line", "\xEE\x83\xA1  Back     \xEE\x83\xA0  OK", "iii WWW"}) {
        const Size measured = r.drawString(s, false, 0, 0, 23, ColorTransparent, 0);
        EXPECT_TRUE(touched().empty()) << s;
        EXPECT_EQ(r.drawString(s, false, 30, 100, 23, ColorText, 0), measured) << s;
        r.clearScreen();
    }
}

TEST_F(Text, MeasureStringGivesDrawStringsSizeWithoutTouchingPixels) {
    for (const char* s : {"Overlay list", "A\nlonger line", "\xEE\x83\xA1  Back", ""}) {
        const Size measured = r.measureString(s, false, 23);
        EXPECT_TRUE(touched().empty()) << s;
        EXPECT_EQ(r.drawString(s, false, 30, 100, 23, ColorText, 0), measured) << s;
        r.clearScreen();
    }
    const u32 w = width("i", true);
    EXPECT_EQ(r.measureString("iiiii", true, 20, w + 1).first, 2 * w);  // the width limit as in drawString
}

// What a frame that redraws only part of the screen relies on to skip a text: every pixel the
// text marks lies in its ink box, and the box is the glyphs' own, not a guess around them.
TEST_F(Text, InkBoxHoldsEveryPixelTheTextMarks) {
    struct Case {
        const char* text;
        bool monospace;
        s32 x, y;
        float size;
        ssize_t maxWidth;
    };
    const Case cases[] = {{"Overlay list", false, 30, 100, 23, 0},
                          {"A\nlonger line\n", false, 10, 60, 20, 0},
                          {"\xEE\x83\xA1  Back     \xEE\x83\xA0  OK", false, 30, 693, 23, 0},
                          {"gjpqy |", true, 5, 300, 40, 0},
                          {"WWWWWWWWWWWW", false, 20, 200, 23, 40},  // cut by the width limit
                          {"Off the left edge", false, -60, 400, 23, 0}};
    for (const Case& c : cases) {
        const vro::gfx::detail::Area box = r.textInk(c.text, c.monospace, c.x, c.y, c.size, c.maxWidth);
        r.drawString(c.text, c.monospace, c.x, c.y, c.size, ColorText, c.maxWidth);
        const auto marked = touched();
        ASSERT_FALSE(marked.empty()) << c.text;
        s32 x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const auto& [x, y] : marked) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            ASSERT_TRUE(box.contains(x, y)) << c.text << ": (" << x << ", " << y << ")";
        }
        // Glyph boxes may end in a row or column of coverage below one level, no more.
        EXPECT_LE(y0 - box.y0, 1) << c.text;
        EXPECT_LE(box.y1 - y1, 1) << c.text;
        EXPECT_LE(box.x1 - x1, 1) << c.text;
        if (c.x >= 0) {
            EXPECT_LE(x0 - box.x0, 1) << c.text;
        }
        r.clearScreen();
    }
    for (const char* blank : {"", "   ", "\n\n"}) EXPECT_TRUE(r.textInk(blank, false, 10, 10, 23).empty()) << blank;
}

TEST_F(Text, AlignedStringStartsAtTheBoxsLeftMiddleOrRight) {
    const char* text = "Hello";
    const u32 w = width(text, false, 24);
    ASSERT_GT(w, 0u);
    const s32 x = 100, box = 301;  // an odd room rounds the centre left
    struct Case {
        vro::gfx::Align align;
        s32 boxWidth;
        s32 startX;
    };
    const Case cases[] = {{vro::gfx::Align::Left, box, x},
                          {vro::gfx::Align::Center, box, x + (box - static_cast<s32>(w)) / 2},
                          {vro::gfx::Align::Right, box, x + box - static_cast<s32>(w)},
                          {vro::gfx::Align::Right, static_cast<s32>(w), x},  // fits exactly
                          {vro::gfx::Align::Center, static_cast<s32>(w) / 2, x},  // too wide: starts at x
                          {vro::gfx::Align::Right, -5, x}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.drawStringAligned(text, false, x, 80, c.boxWidth, 24, ColorText, c.align), Size(w, 0));
        const std::vector<u16> aligned = linearFrame(r);
        r.clearScreen();
        r.drawString(text, false, c.startX, 80, 24, ColorText, 0);
        EXPECT_TRUE(linearFrame(r) == aligned) << static_cast<int>(c.align) << " in " << c.boxWidth;
        r.clearScreen();
    }
}

TEST(TextOutsideAFrame, MeasuringNeedsNoFramebuffer) {
    Renderer& r = Renderer::get();
    ASSERT_EQ(r.getCurrentFramebuffer(), nullptr);
    EXPECT_EQ(r.drawString("Hello", false, 0, 0, 20, ColorTransparent, 0).first, width("Hello"));
    EXPECT_GT(width("Hello"), 0u);
}

TEST_F(Text, MonospaceGivesEveryCharacterTheAdvanceOfW) {
    const u32 wide = width("W", false);
    EXPECT_EQ(width("i", true), wide);
    EXPECT_EQ(width("W", true), wide);
    EXPECT_EQ(width("iW.", true), 3 * wide);
    EXPECT_LT(width("i", false), wide);
}

TEST_F(Text, WidthLimitStopsBeforeACharacterThatStartsBeyondIt) {
    const u32 w = width("i", true);  // every character advances w in monospace
    ASSERT_GE(w, 4u);
    const s32 x = 10, y = 40;
    // Pen at w before the second character (not beyond the limit), at 2w before the third.
    EXPECT_EQ(r.drawString("iiiii", true, x, y, 20, ColorText, w + 2), Size(2 * w, 0));
    const std::vector<u16> limited = linearFrame(r);
    r.clearScreen();
    r.drawString("ii", true, x, y, 20, ColorText, 0);
    EXPECT_TRUE(linearFrame(r) == limited);

    EXPECT_EQ(r.drawString("iiiii", true, x, y, 20, ColorTransparent, w), Size(2 * w, 0)) << "w is not beyond w";
    EXPECT_EQ(r.drawString("iiiii", true, x, y, 20, ColorTransparent, w - 1), Size(w, 0));
    for (ssize_t none : {ssize_t(0), ssize_t(-1)})
        EXPECT_EQ(r.drawString("iiiii", true, x, y, 20, ColorTransparent, none), Size(5 * w, 0));
    // Reaching the limit ends the whole text, later lines included.
    EXPECT_EQ(r.drawString("iii\niii", true, x, y, 20, ColorTransparent, w + 2), Size(2 * w, 0));
}

TEST_F(Text, InvalidUtf8EndsDrawingAndMeasuring) {
    const s32 x = 20, y = 50;
    const Size ab = r.drawString("AB", false, x, y, 20, ColorText, 0);
    const std::vector<u16> expected = linearFrame(r);
    for (const char* s : {"AB\x80" "CD", "AB\xC3", "AB\xE2\x80", "AB\xFF\nCD"}) {
        r.clearScreen();
        EXPECT_EQ(r.drawString(s, false, x, y, 20, ColorText, 0), ab) << s;
        EXPECT_TRUE(linearFrame(r) == expected) << s;
    }
}

TEST_F(Text, UnusableArgumentsDrawNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float size : {0.0f, -20.0f, std::nanf(""), inf, 1e30f})
        EXPECT_EQ(r.drawString("AB\nC", false, 10, 40, size, ColorText, 0), Size(0, 0)) << size;
    EXPECT_EQ(r.drawString(nullptr, false, 10, 40, 20, ColorText, 0), Size(0, 0));
    EXPECT_TRUE(touched().empty());
    // Far off-screen pens do not overflow; the text is clipped away.
    EXPECT_EQ(r.drawString("W", false, 0x7FFFFFFF - 3, 0x7FFFFFFF - 3, 90, ColorText, 0).first, width("W", false, 90));
    r.drawString("WWWW", false, -0x7FFFFFFF, 100, 90, ColorText, 0);
    EXPECT_TRUE(touched().empty());
}

// ---------------------------------------------------------------- drawing and font choice

TEST_F(Text, GlyphsAreTheFontsCoverageReducedToFourBits) {
    // Latin from the standard font; partly covered pixels are blended, which over transparent
    // black gives the coverage as colour and alpha.
    const stbtt_fontinfo standard = sharedFont(PlSharedFontType_Standard);
    r.drawString("g", false, 40, 80, 37, ColorText, 0);
    EXPECT_TRUE(linearFrame(r) == expectedGlyph(standard, 'g', 37, 40, 80));
    // Clipped at the framebuffer's edge.
    r.clearScreen();
    r.drawString("W", false, -7, 12, 30, ColorText, 0);
    EXPECT_TRUE(linearFrame(r) == expectedGlyph(standard, 'W', 30, -7, 12));
}

TEST_F(Text, ButtonGlyphsComeFromTheExtensionFont) {
    const stbtt_fontinfo ext = sharedFont(PlSharedFontType_NintendoExt);
    struct Case {
        const char* text;
        u32 cp;
        float size;
    };
    for (const Case& c : {Case{"\xEE\x83\xA0", 0xE0E0, 23}, Case{"\xEE\x83\xA1", 0xE0E1, 40},
                          Case{"\xEE\x85\x90", 0xE150, 90}}) {
        r.clearScreen();
        r.drawString(c.text, false, 100, 200, c.size, ColorText, 0);
        EXPECT_TRUE(linearFrame(r) == expectedGlyph(ext, c.cp, c.size, 100, 200)) << std::hex << c.cp;
        EXPECT_FALSE(touched().empty());
    }
}

TEST_F(Text, TextIsScissored) {
    r.enableScissoring(0, 0, 447, 69);  // rows 0 to 69
    r.drawString("g", false, 10, 70, 40, ColorText, 0);  // the descender reaches below the baseline
    r.disableScissoring();
    std::vector<u16> expected = expectedGlyph(sharedFont(PlSharedFontType_Standard), 'g', 40, 10, 70);
    const size_t rowsInside = 70 * static_cast<size_t>(vro::cfg::FramebufferWidth);
    ASSERT_TRUE(std::any_of(expected.begin() + rowsInside, expected.end(), [](u16 v) { return v != 0; }));
    std::fill(expected.begin() + rowsInside, expected.end(), 0);
    EXPECT_TRUE(linearFrame(r) == expected);
    EXPECT_FALSE(touched().empty());
}

TEST(FontChoice, ExtensionFirstThenStandardThenLocal) {
    stbtt_fontinfo ext = sharedFont(PlSharedFontType_NintendoExt);
    stbtt_fontinfo standard = sharedFont(PlSharedFontType_Standard);
    stbtt_fontinfo local = sharedFont(PlSharedFontType_ChineseSimplified);
    stbtt_fontinfo korean = sharedFont(PlSharedFontType_KO);  // has Latin as well as Hangul
    const u32 kanji = 0x4E2D, simplified = 0x8FD9, nowhere = 0x10FFFD;  // 中 is in the standard font, 这 is not

    EXPECT_EQ(Renderer::selectFont(&ext, &standard, nullptr, 0xE0E0), &ext);
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, &local, 0xE0E0), &ext);
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, &local, 'A'), &standard);  // the local font has it too
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, &local, kanji), &standard);
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, &local, simplified), &local);
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, nullptr, simplified), &standard);  // drawn as its missing glyph
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, &local, nowhere), &local);
    EXPECT_EQ(Renderer::selectFont(&ext, &standard, nullptr, nowhere), &standard);
    // A character in both the extension and the standard font comes from the extension font.
    ASSERT_NE(stbtt_FindGlyphIndex(&korean, 'A'), 0);
    EXPECT_EQ(Renderer::selectFont(&korean, &standard, nullptr, 'A'), &korean);
    EXPECT_EQ(Renderer::selectFont(&korean, &standard, &local, 'A'), &korean);
}

TEST_F(Text, WithoutALocalFontHangulIsTheStandardFontsMissingGlyph) {
    r.drawString("\xED\x95\x9C", false, 50, 100, 30, ColorText, 0);  // U+D55C
    EXPECT_TRUE(linearFrame(r) == expectedGlyph(sharedFont(PlSharedFontType_Standard), 0xD55C, 30, 50, 100));
    EXPECT_FALSE(touched().empty());
}

// ---------------------------------------------------------------- glyph cache

TEST_F(Text, EachCharacterSizeAndModeIsRasterisedOnce) {
    const size_t start = Renderer::cachedGlyphCount();
    r.drawString("QqQ", false, 10, 50, 31.5f, ColorText, 0);
    EXPECT_EQ(Renderer::cachedGlyphCount(), start + 2);
    r.drawString("qQ", false, 200, 50, 31.5f, ColorText, 0);
    measure("Qq", false, 31.5f);
    EXPECT_EQ(Renderer::cachedGlyphCount(), start + 2);
    measure("Qq", true, 31.5f);  // monospace: other entries (other advance)
    EXPECT_EQ(Renderer::cachedGlyphCount(), start + 4);
    measure("Qq", false, 31.25f);
    EXPECT_EQ(Renderer::cachedGlyphCount(), start + 6);
    r.limitStringLength("QqQqQq", false, 31.75f, 10);  // shortening does not rasterise
    EXPECT_EQ(Renderer::cachedGlyphCount(), start + 6);
}

/// Records the glyphs handed to it; with `nested` set, each glyph first lays out texts of the same
/// letters at nine other sizes, so that every size of the texts around takes a place among the
/// cache's fast tables while the outer text is still laid out.
struct GlyphRecorder : vro::gfx::PixelBackend {
    std::vector<std::array<s64, 4>> glyphs;
    Renderer* nested = nullptr;
    void setPixel(s32, s32, Color) override {}
    void setPixelBlendDst(s32, s32, Color) override {}
    void setPixelBlendSrc(s32, s32, Color) override {}
    void drawRect(s32, s32, s32, s32, Color) override {}
    void drawCircle(s32, s32, u16, bool, Color) override {}
    void fillScreen(Color) override {}
    void drawGlyph(const u8*, int width, int height, s64 x, s64 y, Color) override {
        glyphs.push_back({x, y, width, height});
        if (nested != nullptr)
            for (int size = 11; size < 20; size++) nested->measureString("AgWi", false, static_cast<float>(size));
    }
};

TEST_F(Text, TextLaidOutWhileAnotherIsKeepsBothTheirGlyphs) {
    const auto draw = [&](bool nested) {
        GlyphRecorder recorder;
        recorder.nested = nested ? &r : nullptr;
        r.setPixelBackend(&recorder);
        const Size size = r.drawString("WiAg gAiW", false, 10, 60, 33, ColorText, 0);
        r.setPixelBackend(nullptr);
        return std::pair(size, recorder.glyphs);
    };
    const auto alone = draw(false);
    ASSERT_EQ(alone.second.size(), 8u);
    EXPECT_EQ(draw(true), alone);
}

// ---------------------------------------------------------------- shortening

TEST(LimitStringLength, KeepsTheLongestPrefixBelowTheLimitAndAppendsAnEllipsis) {
    Renderer& r = Renderer::get();
    const s32 w = static_cast<s32>(width("W", true));  // every letter is w wide in monospace
    struct Case {
        std::string text;
        s32 maxLength;
        std::string result;
    };
    const Case cases[] = {
        {"A", 0, "A"},                          // shorter than two bytes: unchanged
        {"ABCDEF", 3 * w + 1, "ABC\u2026"},
        {"ABCDEF", 4 * w, "ABC\u2026"},
        {"ABCDEF", 3 * w, "AB\u2026"},         // the kept text stays below the limit
        {"ABCDEF", w, "\u2026"},               // the first character alone reaches the limit
        {"ABCDEF", 1, "\u2026"},
        {"ABC", 1000, "AB\u2026"},             // fits, yet the last character is replaced
        {"AB\nCD", 1000, "A\u2026"},           // a newline ends the text like its end
        {"\xC3\x84\xC3\x96\xC3\x9C", 1000, "\xC3\x84\xC3\x96\u2026"},
        {"AB\x80" "CD", 1000, "AB\x80\u2026"},  // keeps the first byte of the invalid sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.limitStringLength(c.text, true, 20, c.maxLength), c.result) << c.text << " " << c.maxLength;

    const s32 hell = static_cast<s32>(width("Hell"));
    ASSERT_GT(static_cast<s32>(width("Hello")), hell + 1);
    EXPECT_EQ(r.limitStringLength("Hello world", false, 20, hell + 1), "Hell\u2026");
}

}  // namespace
