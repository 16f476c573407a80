// Themes read from INI text and from card files: every good key taken, every bad one left at its
// default with a warning, and files that are no theme at all giving the default theme.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using vireo::test::ConsoleRun;
using vro::Color;
using vro::Theme;

/// Runs `body` in a child on a card at `card` (empty: a fresh one) and returns its warnings.
std::vector<std::string> warningsOf(const std::function<int()>& body, const std::string& card = "") {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    if (!card.empty()) config.sdRoot = card;
    // The body's return value becomes the child's exit status, so a check made in the child
    // reports failure by returning non-zero.
    const ConsoleRun run = vireo::test::runInChild(config, [&](int, char**) { return body(); });
    EXPECT_EQ(run.status, 0) << "a check in the child failed";
    std::vector<std::string> out;
    // Events are visited in log order and other levels are skipped, so callers can match warnings
    // by index.
    for (const auto& e : run.events("log"))
        if (e["level"] == "warning") out.push_back(e["text"]);
    return out;
}

TEST(Theme, ColoursTakeEveryFormatAndRejectTheRest) {
    // Three or four digits are 4-bit levels as they stand; six or eight are 8-bit channels reduced
    // to 4 bits, so #800000 gives red 8. Without alpha digits the colour is opaque, level 15. Some
    // rejected texts have a valid length and fail on their characters alone: #-1-1 has four after
    // the hash, but a minus sign is no hex digit.
    const struct {
        const char* text;
        std::optional<u16> rgba;
    } cases[] = {
        {"#F00", Color(15, 0, 0, 15).rgba},           {"#0F08", Color(0, 15, 0, 8).rgba},
        {"#800000", Color(8, 0, 0, 15).rgba},         {"#00FF0080", Color(0, 15, 0, 8).rgba},
        {"#abc", Color(10, 11, 12, 15).rgba},         {"", std::nullopt},
        {"#", std::nullopt},                          {"F00", std::nullopt},
        {"#F0", std::nullopt},                        {"#F0000", std::nullopt},
        {"#GG0000", std::nullopt},                    {"#FF0000FF00", std::nullopt},
        {"#-1-1", std::nullopt},                      {"#\xff\xfe\xfd", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto color = Theme::parseColor(c.text);
        EXPECT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
        if (color && c.rgba) {
            EXPECT_EQ(color->rgba, *c.rgba) << c.text;
        }
    }
}

TEST(Theme, GoodKeysAreTakenAndBadOnesKeepTheirDefaultWithAWarning) {
    const auto warnings = warningsOf([] {
        // list_item_height appears twice: 90 is taken, and the later abc is refused without
        // undoing it. The background under [other] changes nothing and adds no warning, which
        // leaves six bad lines for the six warnings below.
        const Theme t = Theme::fromIni(
            "; a comment\n[theme]\nbackground = #1238\ntext=#FF0000\nlist_item_height = 90\n"
            "accent = red\nscroll_bar=#12\nhighlight_width=9\nlist_item_height=abc\nsparkle=#FFF\n"
            "just words\n[other]\nbackground=#FFFF\n",
            Theme{}, "test.ini");
        const Theme d;
        const bool ok = t.background == Color(1, 2, 3, 8) && t.text == Color(15, 0, 0, 15) && t.listItemHeight == 90 &&
                        t.accent == d.accent && t.scrollBar == d.scrollBar && t.highlightWidth == d.highlightWidth &&
                        t.description == d.description;
        return ok ? 0 : 1;
    });
    ASSERT_EQ(warnings.size(), 6u);
    EXPECT_EQ(warnings[0], "test.ini:6: bad value for accent: \"red\", the default kept");
    EXPECT_NE(warnings[1].find("scroll_bar"), std::string::npos);
    EXPECT_NE(warnings[2].find("highlight_width"), std::string::npos);  // 9 would outgrow the redraw margin
    EXPECT_NE(warnings[3].find("list_item_height"), std::string::npos);
    EXPECT_EQ(warnings[4], "test.ini:10: unknown key \"sparkle\", the default kept");
    // The quoted text has lost its inner space: "just words" is reported as one word.
    EXPECT_EQ(warnings[5], "test.ini:11: not a key = value line: \"justwords\", the default kept");
}

// The guide's example file: a ';' after a value starts a comment (no theme value holds one).
TEST(Theme, ACommentAfterAValueIsLeftOut) {
    const auto warnings = warningsOf([] {
        // The semicolon and what follows are dropped before a value is parsed. For text that
        // leaves an empty value, which counts as bad and gives the only warning.
        const Theme t = Theme::fromIni(
            "[theme]\n"
            "background = #102030E0     ; #RRGGBB or #RRGGBBAA, rounded to the framebuffer's 4-bit levels\n"
            "accent = #F93              ; #RGB or #RGBA: the 4-bit levels themselves\n"
            "list_item_height = 80      ; 30 to 300\n"
            "highlight_width = 2        ; 1 to 4\n"
            "text = ; nothing before the comment\n",
            Theme{}, "test.ini");
        const bool ok = t.background == Color::fromRgba8(0x10, 0x20, 0x30, 0xE0) && t.accent == Color(15, 9, 3, 15) &&
                        t.listItemHeight == 80 && t.highlightWidth == 2 && t.text == Theme{}.text;
        return ok ? 0 : 1;
    });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "test.ini:6: bad value for text: \"\", the default kept");
}

TEST(Theme, FilesThatAreNoThemeGiveTheDefaultWithAWarning) {
    const std::string card = vireo::test::makeTempDir("vireo-theme");
    const std::string dir = card + "/config/t";
    std::string huge = "[theme]\ntext=#F00\n";
    // One byte past the limit. The valid text entry at the start would change the theme if the
    // file were read anyway.
    huge.resize(Theme::MaxFileSize + 1, '#');
    vireo::test::writeText(dir + "/huge.ini", huge);
    // The explicit length of 14 keeps the NUL and the three bytes after it; built from the bare
    // literal, the string would end after the newline and make a good theme.
    vireo::test::writeText(dir + "/binary.ini", std::string("text=#F00\n\0\x01\x02\xff", 14));
    vireo::test::writeText(dir + "/words.ini", std::string(10000, 'x'));
    std::filesystem::create_directories(dir + "/folder.ini");
    // There is no [theme] header here: an entry before any section still counts.
    vireo::test::writeText(dir + "/good.ini", "text = #F00\n");
    const auto warnings = warningsOf(
        [] {
            // The order of these names fixes the order of the first four warnings; words.ini adds
            // the fifth and good.ini none. Return codes 1, 2 and 3 tell which step failed.
            for (const char* name : {"missing.ini", "huge.ini", "binary.ini", "folder.ini"})
                if (!(Theme::load((std::string("/config/t/") + name).c_str()) == Theme{})) return 1;
            // A file of one long line that is no entry: one warning, nothing taken.
            if (!(Theme::load("/config/t/words.ini") == Theme{})) return 2;
            return Theme::load("/config/t/good.ini").text == Color(15, 0, 0, 15) ? 0 : 3;
        },
        card);
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_NE(warnings[0].find("missing.ini: no such file"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("over the 65536-byte limit"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("not a text file"), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[3].find("folder.ini: not readable"), std::string::npos) << warnings[3];
    EXPECT_NE(warnings[4].find("words.ini:1: not a key = value line"), std::string::npos) << warnings[4];
    std::filesystem::remove_all(card);
}

TEST(Theme, AFileOfThousandsOfBadLinesWarnsAFewTimes) {
    const auto warnings = warningsOf([] {
        std::string text;
        for (int i = 0; i < 5000; i++) text += "nonsense=" + std::to_string(i) + "\n";
        return Theme::fromIni(text) == Theme{} ? 0 : 1;
    });
    // Eight bad lines are reported one by one and the rest in a single summary: 8 + 1 = 9
    // warnings, the last one counting 5000 - 8 = 4992 lines.
    ASSERT_EQ(warnings.size(), 9u);
    EXPECT_EQ(warnings.back(), "theme: 4992 more bad lines");
}

}  // namespace
