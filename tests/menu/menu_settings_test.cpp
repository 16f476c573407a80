// The menu's own settings: favourites, details and hiding, the entries' launch combinations, the
// settings screen, and the settings file they live in. Whole runs of the menu in a child, judged
// by the script's expectations, the next-load request and the file left on the card.
#include "menu.hpp"
#include "menu_settings.hpp"
#include "menu_support.hpp"

#include <stb/stb_image_write.h>

#include <fstream>
#include <iterator>

using namespace menu_test;
using vireo::test::ConsoleRun;

namespace {

const std::string Open = "wait 10\npress L DDOWN RS\nwait 20\n";
/// Holds the buttons long enough for the recorder to take them, then lets go.
std::string holdCombo(const std::string& buttons) { return "hold " + buttons + "\nwait 70\nrelease\nwait 10\n"; }

ConsoleRun runMenu(const Card& card, const std::string& script, bool skipCombo = false, bool checkDamage = false) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card.root();
    config.checkDamage = checkDamage;
    config.scriptText = script;
    config.maxTimeMs = 8000;
    std::vector<std::string> args = {"ovlmenu"};
    if (skipCombo) args.push_back("--skipCombo");
    return vireo::test::runInChild(config, menuProgram, args);
}

std::string settingsText(const Card& card) { return readFile(card.settings().string()); }

void writeSettings(const Card& card, const std::string& text) {
    std::filesystem::create_directories(card.settings().parent_path());
    writeText(card.settings(), text);
}

/// A card with a.ovl "Alpha", b.ovl "Bravo" (by "Someone") and c.ovl "Charlie", and `settings`.
void threeOverlays(const Card& card, const std::string& settings) {
    writeSettings(card, settings);
    card.addOverlay("a.ovl", "Alpha", "1.0");
    writeBytes(card.overlays() / "b.ovl", ovl::buildOverlayFile({"Bravo", "2.0", {}, "", "Someone"}));
    card.addOverlay("c.ovl", "Charlie", "3.0");
}

void expectScriptPassed(const ConsoleRun& run) {
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_FALSE(run.events("expect_passed").empty());
}

std::optional<std::string> launched(const ConsoleRun& run) {
    const auto loads = run.events("next_load");
    if (loads.empty()) return std::nullopt;
    return loads.back().value("path", "");
}

TEST(MenuSettingsFile, UnusableValuesFallBackKeyByKeyWithAWarning) {
    Card card;
    // Every other line is usable and must keep its effect.
    writeSettings(card,
                  "[vireo]\nkey_combo=ZL+ZR\nentry_actions=maybe\nshow_versions=off\nsort=banana\n"
                  "theme=../../etc\nshow_hidden=1\n"
                  "favourites=a.ovl//..//b.ovl\nhidden=c.ovl\n"
                  "launch_combos=X+Y:a.ovl/ZL:b.ovl/NOPE:c.ovl/A:\x01.ovl/L+R/X:c.ovl/B:c.ovl\n");
    const std::string result = card.root() + "/result";
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card.root();
    const ConsoleRun run = vireo::test::runInChild(config, [&](int, char**) {
        const MenuSettings s;
        std::ofstream out(result);
        out << s.entryActions() << s.showVersions() << static_cast<int>(s.sortOrder()) << '[' << s.theme() << ']'
            << s.showHidden() << ' ' << comboText(s.launchCombo()) << ' ' << s.isFavourite("a.ovl")
            << s.isFavourite("b.ovl") << s.isFavourite("..") << s.isHidden("c.ovl");
        for (const auto& [file, keys] : s.combos()) out << ' ' << comboText(keys) << ':' << file;
        return 0;
    });
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // ZL is inside the launch combination ZL+ZR and X is inside X+Y (read first): both refused,
    // as are the combination without buttons, the file name with a control byte and the piece
    // without a file; B for c.ovl is the first of its usable ones.
    EXPECT_EQ(readFile(result), "000[]1 ZL+ZR 1101 X+Y:a.ovl B:c.ovl");
    size_t warnings = 0;
    for (const auto& e : run.events("log")) warnings += e.value("level", "") == "warning";
    EXPECT_EQ(warnings, 9u) << run.stderrText;
}

// The launch combination as the framework reads it (the names it knows), and a warning when the
// value names something that is no button.
TEST(MenuSettingsFile, ALaunchCombinationNamingNoButtonIsWarnedAbout) {
    struct Case {
        const char* line;
        const char* combo;
        size_t warnings;
    };
    const Case cases[] = {
        {"key_combo=ZL+ZR", "ZL+ZR", 0},   {"key_combo = zl + zr", "ZL+ZR", 0}, {"key_combo=L++R", "L+R", 0},
        {"key_combo=FOO", "L+DDOWN+RS", 1}, {"key_combo=", "L+DDOWN+RS", 1},    {"key_combo=L+DDOWM+RS", "L+RS", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Card card;
        writeSettings(card, std::string("[vireo]\n") + c.line + "\n");
        const std::string result = card.root() + "/result";
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.sdRoot = card.root();
        const ConsoleRun run = vireo::test::runInChild(config, [&](int, char**) {
            std::ofstream(result) << comboText(MenuSettings().launchCombo());
            return 0;
        });
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(readFile(result), c.combo);
        size_t warnings = 0;
        for (const auto& e : run.events("log")) warnings += e.value("level", "") == "warning";
        EXPECT_EQ(warnings, c.warnings) << run.stderrText;
    }
}

TEST(MenuSettingsFile, AFileNoOneChangedStaysByteForByteAndAChangeKeepsEveryOtherLine) {
    Card card;
    const std::string original = "; my settings\r\n[vireo]\r\nkey_combo = L+DDOWN+RS\r\n# keep\r\n[other]\r\nx=1\r\n";
    threeOverlays(card, original);

    // Moving, Y and X without the entry actions, the settings screen opened and left, a launch.
    ConsoleRun run = runMenu(card, Open + "press DDOWN\nwait 5\npress Y\nwait 5\npress X\nwait 5\npress MINUS\n"
                                          "wait 10\nexpect visible \"Sort order\"\npress B\nwait 10\npress A\nwait 20\n");
    expectScriptPassed(run);
    EXPECT_EQ(launched(run), OverlayDir + "b.ovl");
    EXPECT_EQ(settingsText(card), original);

    // The entry actions switched on in the settings screen and a favourite marked: the two lines
    // go at the end of the section, everything else as it was.
    run = runMenu(card, Open + "press MINUS\nwait 10\nselect \"Favourites and details\"\npress A\nwait 5\npress B\n"
                                "wait 10\npress DDOWN\nwait 5\npress Y\nwait 10\nexpect focused \"\u2605 Bravo\"\n");
    expectScriptPassed(run);
    EXPECT_EQ(settingsText(card), "; my settings\r\n[vireo]\r\nkey_combo = L+DDOWN+RS\r\n"
                                  "entry_actions=true\nfavourites=b.ovl\n# keep\r\n[other]\r\nx=1\r\n");
}

TEST(MenuFavourites, FirstInFileNameOrderAndKeptForTheNextRun) {
    Card card;
    threeOverlays(card, "[vireo]\nentry_actions=true\nsort=name\n");

    // c, then a, marked: both go first in file-name order, the focus staying with each.
    ConsoleRun run = runMenu(card, Open + "press DDOWN\nwait 5\npress DDOWN\nwait 5\npress Y\nwait 10\n"
                                          "expect focused \"\u2605 Charlie\"\npress DDOWN\nwait 5\npress Y\nwait 10\n"
                                          "expect focused \"\u2605 Alpha\"\npress DDOWN\nwait 5\n"
                                          "expect focused \"\u2605 Charlie\"\npress DDOWN\nwait 5\npress A\nwait 20\n");
    expectScriptPassed(run);
    EXPECT_EQ(launched(run), OverlayDir + "b.ovl");

    // The next run of the menu lists them so; Y again unmarks.
    run = runMenu(card, Open + "expect focused \"\u2605 Alpha\"\npress Y\nwait 10\nexpect focused \"Alpha\"\n"
                               "press DUP\nwait 5\npress A\nwait 20\n");
    expectScriptPassed(run);
    EXPECT_EQ(launched(run), OverlayDir + "c.ovl");
    EXPECT_EQ(settingsText(card), "[vireo]\nentry_actions=true\nsort=name\nfavourites=c.ovl\n");
}

TEST(MenuDetails, ShowTheFileAndHideItUntilTheSettingsScreenUnhidesIt) {
    Card card;
    threeOverlays(card, "[vireo]\nentry_actions=true\n");
    char size[32];
    std::snprintf(size, sizeof size, "%.1f KiB", static_cast<double>(std::filesystem::file_size(card.overlays() / "b.ovl")) / 1024);

    const ConsoleRun run = runMenu(
        card, Open + "press DDOWN\nwait 5\npress X\nwait 10\nexpect value \"Bravo\" \"b.ovl  \u00B7  " + size + "\"\n"
                     "expect value \"Author\" \"Someone\"\nexpect value \"Version\" \"2.0\"\nexpect focused \"Launch\"\n"
                     "select \"Hide\"\npress A\nwait 5\npress B\nwait 10\n"
                     // Bravo is gone: the second row is Charlie.
                     "press DDOWN\nwait 5\nexpect focused \"Charlie\"\n"
                     "press MINUS\nwait 10\nselect \"b.ovl\"\npress A\nwait 10\npress B\nwait 10\n"
                     // Back with the focus on Charlie, which Bravo is above again.
                     "expect focused \"Charlie\"\npress DUP\nwait 5\nexpect focused \"Bravo\"\npress A\nwait 20\n");
    expectScriptPassed(run);
    EXPECT_EQ(launched(run), OverlayDir + "b.ovl");
    EXPECT_EQ(settingsText(card), "[vireo]\nentry_actions=true\nhidden=\n");
}

// A list built anew puts the focus back on its entry's row with the view there at once: Y
// unmarking a favourite far down a long card, and the settings screen left there.
TEST(MenuFavourites, TheRebuiltListShowsTheFocusedEntryInItsFirstFrame) {
    Card card;
    writeSettings(card, "[vireo]\nentry_actions=true\nfavourites=e100.ovl\n");
    char file[16], name[16];
    for (int i = 0; i < 120; i++) {
        std::snprintf(file, sizeof file, "e%03d.ovl", i);
        std::snprintf(name, sizeof name, "Entry %03d", i);
        card.addOverlay(file, name, "1.0");
    }
    const auto inViewNow = [](const std::string& text) {
        std::string out;
        for (int frame = 0; frame < 8; frame++)
            out += "expect focused \"" + text + "\"\nexpect visible \"" + text + "\"\nwait 1\n";
        return out;
    };
    const ConsoleRun run = runMenu(card, Open + inViewNow("\u2605 Entry 100") + "press Y\nwait 2\n" + inViewNow("Entry 100") +
                                             "press MINUS\nwait 10\nselect \"Show versions\"\npress A\nwait 5\npress B\nwait 1\n" +
                                             inViewNow("Entry 100"),
                                   false, true);
    expectScriptPassed(run);
    EXPECT_EQ(run.status, 0) << run.stderrText;
}

// An author's name as long as the metadata holds is cut to stand beside its label, not drawn over
// it and past the row's left edge: up to the gap after the label the row looks as with a short name.
TEST(MenuDetails, ALongAuthorIsCutBesideItsLabel) {
    const auto details = [](const std::string& author) {
        Card card;
        writeSettings(card, "[vireo]\nentry_actions=true\n");
        writeBytes(card.overlays() / "b.ovl", ovl::buildOverlayFile({"Bravo", "2.0", {}, "", author}));
        const ConsoleRun run = runMenu(card, Open + "press X\nwait 30\nexpect visible \"Author\"\n", false, true);
        expectScriptPassed(run);
        return run;
    };
    const ConsoleRun plain = details("Someone");
    const ConsoleRun cut = details("Somebody With A Really Long Author Name, And Friends Of Theirs Too");
    ASSERT_FALSE(plain.frames.empty());
    ASSERT_FALSE(cut.frames.empty());
    // The Author row (the second, 70 px high, below the title's 97 px) from the panel's left edge
    // to the gap after "Author".
    for (s32 y = 170; y < 235; y++)
        for (s32 x = 0; x < 135; x++)
            ASSERT_EQ(cut.pixel(cut.frames.size() - 1, x, y), plain.pixel(plain.frames.size() - 1, x, y))
                << "at (" << x << ", " << y << ")";
}

// Every entry hidden: the list says so and where to unhide them, rather than showing nothing.
TEST(MenuDetails, EveryEntryHiddenSaysSoAndTheSettingsScreenBringsThemBack) {
    Card card;
    threeOverlays(card, "[vireo]\nhidden=a.ovl/b.ovl/c.ovl\n");
    const ConsoleRun run = runMenu(card, Open + "expect visible \"All overlays are hidden\"\nexpect absent \"Alpha\"\n"
                                                "press MINUS\nwait 10\nselect \"b.ovl\"\npress A\nwait 10\npress B\nwait 10\n"
                                                "expect focused \"Bravo\"\nexpect absent \"All overlays are hidden\"\n",
                                   false, true);
    expectScriptPassed(run);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(settingsText(card), "[vireo]\nhidden=a.ovl/c.ovl\n");
}

TEST(MenuLaunchCombos, PressedWhileHiddenTheyStartTheirOverlayWithoutShowingTheMenu) {
    Card card;
    threeOverlays(card, "[vireo]\nlaunch_combos=ZL+ZR:b.ovl/X+DUP:gone.ovl\n");

    // A combination of a file no longer on the card does nothing; the menu stays hidden.
    const ConsoleRun run = runMenu(card, "wait 10\npress X DUP\nwait 10\nexpect hidden\npress ZL ZR\nwait 10\n");
    expectScriptPassed(run);
    const auto loads = run.events("next_load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].value("path", ""), OverlayDir + "b.ovl");
    EXPECT_EQ(loads[0].value("args", ""), "b.ovl  --skipCombo");
    EXPECT_TRUE(run.frames.empty()) << "the menu was shown";
    EXPECT_EQ(run.status, 0);

    // Under "recently launched" such a launch goes first in the history, as A on its entry does.
    writeSettings(card, "[vireo]\nsort=recent\nrecent=c.ovl/b.ovl\nlaunch_combos=ZL+ZR:a.ovl\n");
    const ConsoleRun recent = runMenu(card, "wait 10\npress ZL ZR\nwait 10\n");
    EXPECT_EQ(launched(recent), OverlayDir + "a.ovl");
    EXPECT_TRUE(recent.frames.empty()) << "the menu was shown";
    EXPECT_EQ(settingsText(card), "[vireo]\nsort=recent\nrecent=a.ovl/c.ovl/b.ovl\nlaunch_combos=ZL+ZR:a.ovl\n");
}

TEST(MenuLaunchCombos, RecordedOnTheDetailsScreenRefusedWhenTheyClash) {
    Card card;
    threeOverlays(card, "[vireo]\nentry_actions=true\nlaunch_combos=ZR+X:c.ovl\n");

    // Inside the menu's combination, then containing Charlie's: refused; ZL+ZR is taken. The
    // menu hidden with HOME, ZL+ZR starts Bravo.
    const ConsoleRun run = runMenu(
        card, Open + "press DDOWN\nwait 5\npress X\nwait 10\nselect \"Launch combination\"\npress A\nwait 10\n" +
                  holdCombo("L DDOWN") +
                  "expect visible \"Clashes with the menu's combination L+DDOWN+RS. Try another.\"\n" +
                  holdCombo("ZR X Y") + "expect visible \"Clashes with ZR+X of c.ovl. Try another.\"\n" +
                  holdCombo("ZL ZR") + "expect value \"Launch combination\" \"ZL+ZR\"\nhome\nwait 30\nexpect hidden\n"
                  "press ZL ZR\nwait 10\n");
    expectScriptPassed(run);
    EXPECT_EQ(launched(run), OverlayDir + "b.ovl");
    EXPECT_EQ(settingsText(card), "[vireo]\nentry_actions=true\nlaunch_combos=ZL+ZR:b.ovl/ZR+X:c.ovl\n");
}

TEST(MenuSettingsScreen, ANewLaunchCombinationWorksAtOnceAndResetRestoresTheDefaults) {
    Card card;
    threeOverlays(card, "[vireo]\nkey_combo=L+DDOWN+RS\n");

    // Recorded while the old combination is held as part of it: the menu does not hide.
    const ConsoleRun run = runMenu(
        card, Open + "press MINUS\nwait 10\nselect \"Launch combination\"\npress A\nwait 10\n" +
                  holdCombo("L DDOWN RS ZL") + "expect value \"Launch combination\" \"L+ZL+DDOWN+RS\"\n"
                  "select \"Sort order\"\npress A\nwait 5\nexpect value \"Sort order\" \"Name\"\n"
                  "press B\nwait 10\npress B\nwait 30\nexpect hidden\n"
                  "press L DDOWN RS\nwait 20\nexpect hidden\npress L DDOWN RS ZL\nwait 20\nexpect shown\n"
                  "press MINUS\nwait 10\nselect \"Reset to defaults\"\npress A\nwait 10\n"
                  "expect value \"Launch combination\" \"L+DDOWN+RS\"\nexpect value \"Sort order\" \"File name\"\n");
    expectScriptPassed(run);
    EXPECT_EQ(settingsText(card), "[vireo]\nkey_combo=L+DDOWN+RS\n");
}

TEST(MenuSettingsScreen, SortOrders) {
    struct Case {
        const char* settings;
        const char* first;
    };
    // File order a, b, c; names Zulu, Alpha, Mike; c launched last.
    const Case cases[] = {
        {"", "Zulu"},
        {"sort=name\n", "Alpha"},
        {"sort=recent\nrecent=c.ovl/b.ovl\n", "Mike"},
        {"sort=recent\nfavourites=b.ovl\n", "\u2605 Alpha"},
    };
    Card card;
    card.addOverlay("a.ovl", "Zulu", "1");
    card.addOverlay("b.ovl", "Alpha", "1");
    card.addOverlay("c.ovl", "Mike", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(card, std::string("[vireo]\n") + c.settings);
        const ConsoleRun run = runMenu(card, Open + "expect focused \"" + c.first + "\"\n");
        expectScriptPassed(run);
    }
    // Launching under "recently launched" puts the entry first in the history.
    writeSettings(card, "[vireo]\nsort=recent\nrecent=c.ovl/b.ovl\n");
    runMenu(card, Open + "press DDOWN\nwait 5\npress DDOWN\nwait 5\npress A\nwait 20\n");
    EXPECT_EQ(settingsText(card), "[vireo]\nsort=recent\nrecent=a.ovl/c.ovl/b.ovl\n");
}

}  // namespace

TEST(MenuSettingsScreen, AThemeChosenIsDrawnAtOnceAndAtTheNextStart) {
    Card card;
    threeOverlays(card, "[vireo]\n");
    writeText(card.settings().parent_path() / "themes" / "red.ini", "[theme]\nbackground = #F00F\n");
    const auto headerPixel = [](const ConsoleRun& run) { return run.pixel(run.frames.size() - 1, 300, 100); };

    ConsoleRun run = runMenu(card, Open + "press MINUS\nwait 10\nselect \"Theme\"\npress A\nwait 10\n"
                                          "expect value \"Theme\" \"red\"\npress B\nwait 20\n");
    expectScriptPassed(run);
    EXPECT_EQ(headerPixel(run), 0xF00F);
    EXPECT_EQ(settingsText(card), "[vireo]\ntheme=red\n");

    run = runMenu(card, Open);
    EXPECT_EQ(headerPixel(run), 0xF00F);

    // A theme file gone since: the menu's own look, with a warning.
    std::filesystem::remove(card.settings().parent_path() / "themes" / "red.ini");
    run = runMenu(card, Open);
    EXPECT_EQ(headerPixel(run), 0xD000);
    size_t warnings = 0;
    for (const auto& e : run.events("log")) warnings += e.value("level", "") == "warning";
    EXPECT_EQ(warnings, 1u) << run.stderrText;
}

TEST(MenuSettingsScreen, TheHeaderShowsTheTimeAndTheBatteryOnceSwitchedOn) {
    Card card;
    threeOverlays(card, "[vireo]\n");
    // Off: nothing in the header but the logo and the loader's text; on: the time (the test
    // console's clock starts at midnight, UTC) and the battery, read again as it changes.
    const ConsoleRun run = runMenu(card, "battery 57 charging\n" + Open + "wait 70\nexpect absent \"00:00   57 % charging\"\n"
                                         "press MINUS\nwait 10\nselect \"Status in the header\"\npress A\nwait 5\npress B\n"
                                         "wait 10\nexpect visible \"00:00   57 % charging\"\nbattery 56\nwait 70\n"
                                         "expect visible \"00:00   56 %\"\n");
    expectScriptPassed(run);
    EXPECT_EQ(settingsText(card), "[vireo]\nheader_status=true\n");
}

/// A PNG file of w × h pixels of one colour (8-bit red, green, blue, alpha).
std::string onePng(int w, int h, u32 rgba) {
    std::vector<u8> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<u8>(rgba >> (24 - 8 * (i % 4)));
    std::string out;
    stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                           &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

// The wallpaper behind the list, as large as its proportions let it be on the screen and centred,
// redrawn under what changes; a file that cannot be shown leaves none, with one warning.
TEST(MenuWallpaper, DrawnBehindTheListOrLeftOutWithAWarning) {
    Card card;
    threeOverlays(card, "[vireo]\n");
    const std::filesystem::path folder = card.settings().parent_path();
    writeText(folder / "red.png", onePng(100, 50, 0xFF0000FF));  // 448 x 224, rows 248 to 471
    writeText(folder / "tall.png", onePng(10, 40, 0x0000FFFF));  // 180 x 720, columns 134 to 313
    writeText(folder / "huge.png", onePng(2048, 2048, 0xFF0000FF));
    writeText(folder / "cut.png", onePng(100, 50, 0xFF0000FF).substr(0, 60));
    writeText(folder / "text.png", "not a picture");
    const std::string script = Open + "press DDOWN\nwait 10\n";
    const ConsoleRun plain = runMenu(card, script);
    ASSERT_FALSE(plain.frames.empty());
    const auto warnings = [](const ConsoleRun& run) {
        size_t n = 0;
        for (const auto& e : run.events("log")) n += e.value("level", "") == "warning";
        return n;
    };

    struct Case {
        const char* value;
        std::vector<std::pair<std::pair<u32, u32>, u16>> pixels;  // (x, y) and its colour; none: as without
    };
    const u16 red = 0xD00F, blue = 0xDF00, background = 0xD000;  // over the frame's background, alpha kept
    const Case cases[] = {
        {"/config/vireo/red.png", {{{20, 247}, background}, {{20, 248}, red}, {{20, 471}, red}, {{20, 472}, background}}},
        {"/config/vireo/tall.png", {{{133, 100}, background}, {{134, 100}, blue}, {{313, 700}, blue}, {{314, 700}, background}}},
        {"/config/vireo/missing.png", {}},
        {"/config/vireo/huge.png", {}},
        {"/config/vireo/cut.png", {}},
        {"/config/vireo/text.png", {}},
        {"config/vireo/red.png", {}},  // not from the card's root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        writeSettings(card, std::string("[vireo]\nwallpaper=") + c.value + "\n");
        const ConsoleRun run = runMenu(card, script, false, true);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        ASSERT_FALSE(run.frames.empty());
        const size_t last = run.frames.size() - 1;
        if (c.pixels.empty()) {
            EXPECT_EQ(warnings(run), 1u) << run.stderrText;
            EXPECT_EQ(run.frames[last], plain.frames.back()) << "no wallpaper";
        } else {
            EXPECT_EQ(warnings(run), 0u) << run.stderrText;
            for (const auto& [at, colour] : c.pixels)
                EXPECT_EQ(run.pixel(last, at.first, at.second), colour) << at.first << "," << at.second;
        }
        EXPECT_EQ(settingsText(card), std::string("[vireo]\nwallpaper=") + c.value + "\n") << "the file is only read";
    }
}
