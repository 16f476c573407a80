// The local font follows the system language: each language runs in a process of its own,
// since the fonts are loaded once per process.
#include "console_run.hpp"
#include "text_support.hpp"

using vireo::test::expectedGlyph;
using vireo::test::linearFrame;
using vireo::test::runInChild;
using vireo::test::sharedFont;
using vro::gfx::Renderer;

namespace {

/// Draws `cp` and "A"; 0 when the first came from the font of `type` (the standard font's
/// missing glyph when that font lacks it) and "A" from the standard font.
int drawsFromFont(const char* text, u32 cp, PlSharedFontType type) {
    Renderer& r = Renderer::get();
    r.init();
    r.startFrame();
    r.clearScreen();
    r.drawString(text, false, 60, 100, 40, vro::style::color::ColorText, 0);
    const bool fromFont = linearFrame(r) == expectedGlyph(sharedFont(type), cp, 40, 60, 100);
    r.clearScreen();
    r.drawString("A", false, 60, 100, 40, vro::style::color::ColorText, 0);
    const bool latin = linearFrame(r) == expectedGlyph(sharedFont(PlSharedFontType_Standard), 'A', 40, 60, 100);
    r.endFrame();
    return (fromFont ? 0 : 1) | (latin ? 0 : 2);
}

TEST(LocalFont, ChosenBySystemLanguage) {
    struct Case {
        const char* language;
        PlSharedFontType local;  // the standard font: no local font
    };
    const Case cases[] = {{"zh-CN", PlSharedFontType_ChineseSimplified}, {"zh-Hans", PlSharedFontType_ChineseSimplified},
                          {"zh-TW", PlSharedFontType_ChineseTraditional}, {"zh-Hant", PlSharedFontType_ChineseTraditional},
                          {"ko", PlSharedFontType_KO},  {"en-US", PlSharedFontType_Standard}, {"ja", PlSharedFontType_Standard}};
    for (const Case& c : cases) {
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.language = c.language;
        // U+5433 (吳) is in every local font here and not in the standard font; for Korean also a
        // Hangul syllable, U+D55C. A kanji the standard font has, U+4E2D, comes from it whatever
        // the language.
        const struct {
            const char* text;
            u32 cp;
            PlSharedFontType font;
        } chars[] = {{"\xE5\x90\xB3", 0x5433, c.local}, {"\xED\x95\x9C", 0xD55C, c.local}, {"\xE4\xB8\xAD", 0x4E2D, PlSharedFontType_Standard}};
        for (const auto& ch : chars) {
            if (ch.cp == 0xD55C && c.local != PlSharedFontType_KO) continue;
            const auto run = runInChild(config, [=](int, char**) { return drawsFromFont(ch.text, ch.cp, ch.font); });
            EXPECT_EQ(run.status, 0) << c.language << " U+" << std::hex << ch.cp
                                     << " (1: wrong font for the character, 2: Latin not from the standard font)";
        }
    }
}

}  // namespace
