// The whole menu on the host console: the real loop with OverlayVireoMenu in a forked child,
// driven by an input script, judged by the event log and the presented frames.
#include "menu.hpp"
#include "menu_support.hpp"

#include <fstream>
#include <functional>
#include <optional>
#include <iterator>

using namespace menu_test;
using vireo::test::ConsoleRun;

namespace {

template <typename TOverlay = OverlayVireoMenu>
ConsoleRun runMenu(const Card& card, const std::string& script, std::optional<std::string> loaderInfo = "Loader 1.0",
                   u64 maxTimeMs = 4000) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card.root();
    config.scriptText = script;
    config.loaderInfo = std::move(loaderInfo);
    config.maxTimeMs = maxTimeMs;
    return vireo::test::runInChild(
        config, [](int argc, char** argv) { return vro::loop<TOverlay, vro::impl::LaunchFlags::None>(argc, argv); },
        {"ovlmenu", "--skipCombo"});
}

std::vector<std::string> launchedPaths(const ConsoleRun& run) {
    std::vector<std::string> paths;
    for (const auto& e : run.events("next_load")) paths.push_back(e.value("path", ""));
    return paths;
}

bool isWhite(u16 px) { return (px & 0x0FFF) == 0x0FFF; }

/// Pixels of pure text white in the rectangle of the last frame.
int whitePixels(const ConsoleRun& run, u32 x0, u32 y0, u32 x1, u32 y1) {
    int count = 0;
    for (u32 y = y0; y < y1; y++)
        for (u32 x = x0; x < x1; x++) count += isWhite(run.pixel(run.frames.size() - 1, x, y));
    return count;
}

TEST(Menu, ListsOverlayFilesSortedByFileName) {
    Card card;
    card.addOverlay("b.ovl", "alpha", "1");  // displayed names in the opposite order to the files
    card.addOverlay("A.ovl", "zulu", "2");
    card.addOverlay("a.ovl", "", "3");       // an empty name is still listed
    card.addOverlay("x.tar.ovl", "tar", "4");
    for (const char* unlisted : {"ovlmenu.ovl", "x.OVL", "x.ovl.bak", ".ovl"}) card.addOverlay(unlisted, "no", "0");
    std::filesystem::create_directory(card.overlays() / "dir.ovl");
    card.addFile("broken.ovl", "not an overlay");

    // Down stops at the last item, so a fifth move lands on the fourth file again.
    const std::vector<std::string> expected = {"A.ovl", "a.ovl", "b.ovl", "x.tar.ovl", "x.tar.ovl"};
    for (int downs = 0; downs < static_cast<int>(expected.size()); downs++) {
        SCOPED_TRACE("downs " + std::to_string(downs));
        const ConsoleRun run = runMenu(card, chooseScript(downs));
        EXPECT_EQ(launchedPaths(run), std::vector<std::string>{OverlayDir + expected[downs]});
    }
}

TEST(Menu, ChoosingAnOverlayRequestsItsLoadWithSkipComboAndExits) {
    Card card;
    card.addOverlay("clock.ovl", "Clock", "1.2.0");
    card.addOverlay("sysmon.ovl", "System Monitor", "2.1.3");

    const ConsoleRun run = runMenu(card, "wait 10\ntap \"System Monitor\"\nexpect next-load sysmon.ovl\n");
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    const auto loads = run.events("next_load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].value("args", ""), "sysmon.ovl  --skipCombo");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.events("exit").size(), 1u) << "the menu should end itself after the request";
}

TEST(Menu, ClicksWithoutALaunchNothing) {
    Card card;
    card.addOverlay("clock.ovl", "Clock", "1.2.0");

    // Keys other than A reach the focused item's listener and are refused; the A that follows
    // a second later shows the focus was on the item all along.
    const std::string script =
        "wait 10\npress X\nwait 5\npress Y\nwait 5\npress ZR\nwait 5\npress DRIGHT\nwait 5\npress PLUS\n"
        "wait 60\npress A\nwait 30\n";
    const ConsoleRun run = runMenu(card, script);
    const auto loads = run.events("next_load");
    ASSERT_EQ(loads.size(), 1u);
    const auto frames = run.events("frame");
    ASSERT_FALSE(frames.empty());
    // The script's steps before the A, in frames; the first frame comes within one frame of the start.
    const double aPressedMs = (10 + 4 * (3 + 5) + 3 + 60 - 1) * 1000.0 / 60;
    EXPECT_GE(loads[0].value("t", 0.0) - frames[0].value("t", 0.0), aPressedMs);
}

TEST(Menu, EmptyStateOnlyWithoutCandidates) {
    struct Case {
        const char* label;
        std::function<void(const Card&)> fill;
        bool emptyState;
    };
    const std::vector<Case> cases = {
        {"only the menu's own file and other files",
         [](const Card& c) {
             c.addOverlay("ovlmenu.ovl", "Vireo Menu", "1.0.0");
             c.addFile("readme.txt", "hello");
         },
         true},
        {"no overlay directory", [](const Card& c) { std::filesystem::remove_all(c.overlays()); }, true},
        {"overlay files that all fail to parse",
         [](const Card& c) {
             c.addFile("broken.ovl", "not an overlay");
             std::filesystem::create_directory(c.overlays() / "folder.ovl");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Card card;
        c.fill(card);
        const ConsoleRun run = runMenu(card, chooseScript(0));
        ASSERT_FALSE(run.frames.empty());
        EXPECT_TRUE(run.events("next_load").empty());

        // "No Overlays found!" at (105, 380), size 25; the hint below it at (82, 410), size 15.
        const int title = whitePixels(run, 35, 355, 398, 386);
        if (c.emptyState) {
            EXPECT_GT(title, 100);
            // The glyph, 90 px high with its baseline at 300, starts at x (448 - 90) / 2 = 179.
            EXPECT_EQ(whitePixels(run, 35, 200, 179, 301), 0);
            EXPECT_GT(whitePixels(run, 179, 200, 270, 301), 500);
        } else {
            EXPECT_EQ(title, 0);
            EXPECT_EQ(whitePixels(run, 35, 175, 398, 647), 0) << "an empty list draws nothing";
        }
    }
}

TEST(Menu, HeaderShowsTheLogoAndTheLoaderInformation) {
    std::ifstream in(VIREO_SOURCE_DIR "/data/logo.bin", std::ios::binary);
    const std::vector<u8> logo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(logo.size(), 84u * 31u * 4u);

    Card card;
    card.addOverlay("clock.ovl", "Clock", "1.2.0");
    for (const bool withInfo : {true, false}) {
        SCOPED_TRACE(withInfo ? "with loader information" : "without loader information");
        const ConsoleRun run = runMenu(card, "wait 20\n", withInfo ? std::optional<std::string>("Loader 1.0") : std::nullopt,
                                       1000);
        ASSERT_FALSE(run.frames.empty());
        const size_t last = run.frames.size() - 1;

        // Each logo pixel (bytes alpha, blue, green, red) tints the opaque-black background
        // (alpha 13), which keeps its alpha.
        int mismatches = 0;
        for (u32 r = 0; r < 31; r++) {
            for (u32 c = 0; c < 84; c++) {
                const u8* p = &logo[(r * 84 + c) * 4];
                const u32 alpha = p[0] >> 4;
                const auto tint = [&](u8 byte) { return ((byte >> 4) * alpha) / 15; };
                const u16 expected = static_cast<u16>(0xD000 | tint(p[1]) << 8 | tint(p[2]) << 4 | tint(p[3]));
                if (run.pixel(last, 20 + c, 20 + r) != expected && mismatches++ < 5) {
                    ADD_FAILURE() << "logo pixel (" << c << ", " << r << "): " << std::hex << run.pixel(last, 20 + c, 20 + r)
                                  << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(run.pixel(last, 19, 35), 0xD000) << "nothing left of the logo";
        EXPECT_EQ(run.pixel(last, 104, 35), 0xD000) << "nothing right of the logo";

        // The information text: baseline 68, size 15, from x 20. Its strokes are thin at that
        // size, so count every pixel of ink on the background, not only pure white.
        int info = 0;
        for (u32 y = 52; y < 72; y++)
            for (u32 x = 20; x < 200; x++) info += run.pixel(last, x, y) != 0xD000;
        if (withInfo) EXPECT_GT(info, 60);
        else EXPECT_EQ(info, 0);
    }
}

/// The menu, with a file copied to the card while it is hidden (just before its second showing).
class MenuWithCopy : public OverlayVireoMenu {
public:
    void onShow() override {
        if (++s_shows == 2) writeBytes(s_copyTo, overlayBytes("Bravo", "1.0"));
        OverlayVireoMenu::onShow();
    }
    static inline int s_shows = 0;
    static inline std::filesystem::path s_copyTo;
};

TEST(Menu, FileCopiedWhileHiddenAppearsSortedAndFocusStartsAtTheTop) {
    Card card;
    card.addOverlay("a.ovl", "Alpha", "1.0");
    card.addOverlay("c.ovl", "Charlie", "1.0");
    MenuWithCopy::s_copyTo = card.overlays() / "b.ovl";

    // Focus to c.ovl, hide with HOME, show again with the combination, one step down, A: that
    // is b.ovl only if the new file is listed between the two and the focus began at a.ovl.
    const std::string script =
        "wait 10\npress DDOWN\nwait 10\nhome\nwait 30\nhold L DDOWN RS\nwait 4\nrelease\nwait 30\n"
        "press DDOWN\nwait 10\npress A\nwait 30\n";
    const ConsoleRun run = runMenu<MenuWithCopy>(card, script);
    EXPECT_EQ(launchedPaths(run), std::vector<std::string>{OverlayDir + "b.ovl"});
}

/// At its second showing, the file is replaced by another overlay of the same size, and its
/// modification time is set back to the old one's.
class MenuWithReplace : public OverlayVireoMenu {
public:
    void onShow() override {
        if (++s_shows == 2) {
            const auto time = std::filesystem::last_write_time(s_file);
            writeBytes(s_file, overlayBytes("Zulu", "9.9"));
            std::filesystem::last_write_time(s_file, time);
        }
        OverlayVireoMenu::onShow();
    }
    static inline int s_shows = 0;
    static inline std::filesystem::path s_file;
};

TEST(Menu, FileReplacedWhileHiddenShowsItsNewNameAndVersion) {
    Card card;
    card.addOverlay("a.ovl", "Alpha", "1.0");
    card.addOverlay("b.ovl", "Bravo", "1.0");
    MenuWithReplace::s_file = card.overlays() / "a.ovl";
    ASSERT_EQ(std::filesystem::file_size(MenuWithReplace::s_file), overlayBytes("Zulu", "9.9").size());

    const std::string script =
        "wait 10\nexpect value Alpha 1.0\nhome\nwait 30\nhold L DDOWN RS\nwait 4\nrelease\nwait 30\n"
        "expect value Zulu 9.9\nexpect value Bravo 1.0\n";
    const ConsoleRun run = runMenu<MenuWithReplace>(card, script);
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 3u);
}

}  // namespace

TEST(Menu, ATapLaunchesOnlyTheEntryItBeganAndWasLiftedOn) {
    Card card;
    card.addOverlay("a.ovl", "Alpha", "1.0");
    card.addOverlay("b.ovl", "Bravo", "1.0");
    card.addOverlay("c.ovl", "Charlie", "1.0");
    for (char c = 'd'; c <= 'j'; c++) card.addOverlay(std::string(1, c) + ".ovl", std::string(1, c), "1.0");

    // Entries are 70 pixels high from y 175 (the header's bottom): a.ovl 175 to 245, b.ovl 245
    // to 315; their rectangles share the row 245. The list ends at 647 (the footer's top), within
    // g.ovl (595 to 665); its right edge is x 398. Each slide below stays within the hold
    // distance, so only where the finger is lifted decides.
    struct Case {
        const char* what;
        std::string touches;
        std::vector<std::string> launched;
    };
    const Case cases[] = {
        {"a tap on an entry", "touch 200 280\nwait 2\nlift\n", {OverlayDir + "b.ovl"}},
        // The first touch slides off into the header and is lifted there, so the entry never hears
        // its release; the second begins in the header and is lifted on the entry within the hold
        // distance.
        {"a cancelled tap, then a touch that began above the entry",
         "touch 200 210\nwait 2\ntouch 200 100\nwait 2\nlift\nwait 5\ntouch 200 170\nwait 2\ntouch 200 190\nwait 2\n"
         "lift\n",
         {}},
        {"a tap on the row two entries share", "touch 200 245\nwait 2\nlift\n", {OverlayDir + "a.ovl"}},
        {"slid within the entry", "touch 200 180\nwait 2\ntouch 200 195\nwait 2\nlift\n", {OverlayDir + "a.ovl"}},
        {"slid 15 pixels into the header", "touch 200 180\nwait 2\ntouch 200 165\nwait 2\nlift\n", {}},
        {"slid into the footer, still on the entry's row", "touch 200 640\nwait 2\ntouch 200 660\nwait 2\nlift\n", {}},
        {"slid onto another entry", "touch 200 240\nwait 2\ntouch 200 255\nwait 2\nlift\n", {}},
        {"slid beside the list", "touch 390 200\nwait 2\ntouch 415 200\nwait 2\nlift\n", {}},
        {"dragged beside the overlay", "touch 390 200\nwait 2\ntouch 470 200\nwait 2\nlift\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ConsoleRun run = runMenu(card, "wait 10\n" + c.touches + "wait 30\n");
        EXPECT_EQ(launchedPaths(run), c.launched);
    }
}
