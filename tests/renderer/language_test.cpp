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

/// Draws `cp` (which neither the extension nor the standard font has) and "A"; 0 when the first
/// came from the font of `localType` (or the standard font's missing glyph for none) and "A" from
/// the standard font.
int drawsFromFont(const char* text, u32 cp, int localType) {
    Renderer& r = Renderer::get();
    r.init();
    r.startFrame();
    r.clearScreen();
    r.drawString(text, false, 60, 100, 40, vro::style::color::ColorText, 0);
    const PlSharedFontType type = localType < 0 ? PlSharedFontType_Standard : static_cast<PlSharedFontType>(localType);
    const bool local = linearFrame(r) == expectedGlyph(sharedFont(type), cp, 40, 60, 100);
    r.clearScreen();
    r.drawString("A", false, 60, 100, 40, vro::style::color::ColorText, 0);
    const bool latin = linearFrame(r) == expectedGlyph(sharedFont(PlSharedFontType_Standard), 'A', 40, 60, 100);
    r.endFrame();
    return (local ? 0 : 1) | (latin ? 0 : 2);
}

TEST(LocalFont, ChosenBySystemLanguage) {
    struct Case {
        const char* language;
        int localType;  // -1: no local font
    };
    const Case cases[] = {{"zh-CN", PlSharedFontType_ChineseSimplified}, {"zh-Hans", PlSharedFontType_ChineseSimplified},
                          {"zh-TW", PlSharedFontType_ChineseTraditional}, {"zh-Hant", PlSharedFontType_ChineseTraditional},
                          {"ko", PlSharedFontType_KO},  {"en-US", -1}, {"ja", -1}};
    for (const Case& c : cases) {
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.language = c.language;
        // U+4E2D is in every local font here; for Korean also a Hangul syllable, U+D55C.
        for (auto [text, cp] : {std::pair<const char*, u32>{"\xE4\xB8\xAD", 0x4E2D}, {"\xED\x95\x9C", 0xD55C}}) {
            if (cp == 0xD55C && c.localType != PlSharedFontType_KO) continue;
            const int type = c.localType;
            const auto run = runInChild(config, [=](int, char**) { return drawsFromFont(text, cp, type); });
            EXPECT_EQ(run.status, 0) << c.language << " U+" << std::hex << cp
                                     << " (1: wrong font for the character, 2: Latin not from the standard font)";
        }
    }
}

}  // namespace
