// Whole runs on the wall clock, where the main loop and the poller really run at the same time
// (under the virtual clock the console hands the processor from one to the other): what the
// thread sanitizer build is for. Only outcomes that do not depend on timing are checked.
#include "hardening_support.hpp"

using namespace hardening;

namespace {

// Buttons are held for 10 frames, so that a slow frame under a sanitizer cannot miss them.
const std::string Open = "hold L DDOWN RS\nwait 10\nrelease\nwait 40\n";
// Buttons held when the poller starts do not count as pressed: the scripts begin with a pause.
const std::string Start = "wait 30\n";

ConsoleRun runHiddenMenu(const Card& card, const std::string& script, u64 maxTimeMs) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card.root();
    config.scriptText = script;
    config.maxTimeMs = maxTimeMs;
    config.realClock = true;
    return runQuiet(config, menuProgram, {"ovlmenu"}, 120);
}

class RealClock : public ::testing::Test {
protected:
    void SetUp() override {
        // Each stands for the program that ends at once, so a loader cycle comes back to the menu.
        card.addOverlay("a.ovl", "Alpha", "1.0", "vireo-noop");
        card.addOverlay("b.ovl", "Bravo", "2.0", "vireo-noop");
        card.addOverlay("c.ovl", "Charlie", "3.0", "vireo-noop");
    }
    Card card;
};

TEST_F(RealClock, ShownAndHiddenByEveryMeansThenLaunched) {
    const std::string script = Start + Open + "home\nwait 30\n" + Open + "power\nwait 30\n" + Open +
                               "hold B\nwait 10\nrelease\nwait 30\n" + Open + "hold A\nwait 10\nrelease\nwait 30\n";
    const ConsoleRun run = runHiddenMenu(card, script, 20'000);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(hasSanitizerReport(run.stderrText));
    EXPECT_FALSE(run.events("frame").empty());
    EXPECT_EQ(run.nextLoadPath(), OverlayDir + "a.ovl");
}

TEST_F(RealClock, TapLaunchesTheRowUnderTheFinger) {
    // The second row: the list starts 175 px down, rows are 70 px high.
    const std::string script = Start + Open + "touch 200 280\nwait 20\nlift\nwait 30\n";
    const ConsoleRun run = runHiddenMenu(card, script, 20'000);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(hasSanitizerReport(run.stderrText));
    EXPECT_EQ(run.nextLoadPath(), OverlayDir + "b.ovl");
}

TEST_F(RealClock, LoaderCycleIntoAnOverlayAndBackToTheMenu) {
    const std::string script = card.root() + "/cycle.script";
    std::ofstream(script) << Start << Open << "hold A\nwait 10\nrelease\nwait 60\n" << Open << "home\nwait 30\n";
    const SimRun run = runSimulator({"--real-time", "--loader", "--sd", card.root(), "--script", script, "--max-time", "6000"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(hasSanitizerReport(run.stderrText)) << run.stderrText;
    EXPECT_TRUE(run.events("loader_error").empty());
    const auto starts = run.events("program_start");
    ASSERT_GE(starts.size(), 3u) << "the menu, the chosen overlay, the menu again";
    EXPECT_NE(starts[1].value("program", "").find("vireo-noop"), std::string::npos);
    EXPECT_EQ(starts[1]["args"], Json::array({"a.ovl", "--skipCombo"}));
    EXPECT_NE(starts[2].value("program", "").find("ovlmenu"), std::string::npos);
}

}  // namespace
