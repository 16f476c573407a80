// Whole runs of a probe overlay on the host console: the main loop's phases and fades, the skip
// argument, back and close, the poller's combination and HOME/POWER handling, the input
// permission requests, and fatal start-up failures.
#include "probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using vireo::host::ConsoleConfig;
using vireo::test::ConsoleRun;
using vro::impl::LaunchFlags;
using namespace rt::probe;

constexpr const char* Combo = "L DDOWN RS";
constexpr double FrameMs = 1000.0 / 60.0;

std::string emptyCard() {
    static const std::string dir = vireo::test::makeTempDir("vireo-runtime-sd");
    return dir;
}

ConsoleConfig config(const std::string& script, u64 maxTimeMs = 0) {
    ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = emptyCard();
    c.scriptText = script;
    c.maxTimeMs = maxTimeMs;
    return c;
}

template <LaunchFlags flags = LaunchFlags::None>
ConsoleRun run(const ConsoleConfig& c, const std::vector<std::string>& args = {"probe"}) {
    return vireo::test::runInChild(
        c, [](int argc, char** argv) { return vro::loop<rt::probe::Overlay, flags>(argc, argv); }, args);
}

bool exited(const ConsoleRun& r) { return !r.events("exit").empty(); }

/// Virtual ms of the first log event named `name`.
double timeOf(const ConsoleRun& r, const std::string& name) {
    auto e = r.events(name);
    return e.empty() ? -1 : e.front().value("t", 0.0);
}

class Runs : public ::testing::Test {
protected:
    void SetUp() override { settings = {}; }
};

TEST_F(Runs, FadeInThenOutFrameByFrame) {
    // X falls into the fade-in and is dropped; A is pressed while shown and delivered; the
    // combination that hides is not delivered either.
    const ConsoleRun r = run(config(std::string("wait 30\npress ") + Combo + "\npress X\nwait 40\npress A\nwait 20\npress " +
                                    Combo + "\nwait 30\n"));
    ASSERT_EQ(r.signal, 0);
    const auto s = shots(r);
    const std::string seq = sequence(s);
    ASSERT_GE(seq.size(), 12u) << seq;
    EXPECT_EQ(seq.substr(0, 6), "_369cf") << seq;
    EXPECT_EQ(seq.substr(seq.size() - 6), "c9630_") << seq;
    EXPECT_EQ(seq.find_first_not_of('f', 6), seq.size() - 6) << seq;

    // The fade-in frames come before any dispatch; the first follows the fifth.
    for (int i = 1; i <= 5; i++) EXPECT_EQ(s[i].dispatches, 0) << i;
    EXPECT_EQ(s[6].dispatches, 1);
    // Shown: one dispatch per frame. Fading out: none.
    const size_t out = s.size() - 6;
    for (size_t i = 7; i < out; i++) EXPECT_EQ(s[i].dispatches, s[i - 1].dispatches + 1) << i;
    for (size_t i = out + 1; i < s.size() - 1; i++) EXPECT_EQ(s[i].dispatches, s[out].dispatches) << i;

    const u16 last = s[s.size() - 2].keys;
    EXPECT_TRUE(last & HidNpadButton_A);
    EXPECT_FALSE(last & HidNpadButton_X) << "pressed during the fade-in";
    EXPECT_FALSE(last & (HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR)) << "the combination";
    EXPECT_EQ(s[out].shows, 1);
    EXPECT_EQ(s[out + 1].hides, 1);
    EXPECT_FALSE(exited(r)) << "the process stays resident";
}

TEST_F(Runs, FrameDeltaAndSteadyClockAreWholeFramesAndRestartWhenShownAgain) {
    // Shown, hidden for a while, shown again. A show's first frame starts when the combination is
    // seen, which may fall between two refreshes; from its second frame on, frames follow the
    // display's refresh, so both clocks read whole frames.
    const ConsoleRun r = run(config(std::string("wait 30\npress ") + Combo + "\nwait 30\npress " + Combo +
                                    "\nwait 50\npress " + Combo + "\nwait 20\n"));
    ASSERT_EQ(r.signal, 0);
    const auto s = shots(r);
    const Shot* previous = nullptr;
    int shows = 0, inShow = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (!s[i].drawn) continue;
        if (previous == nullptr || s[i].shows != previous->shows) {
            EXPECT_EQ(s[i].delta, 0) << i << ": the first frame of a show, however long it was hidden";
            shows++;
            inShow = 0;
        } else if (++inShow >= 2) {
            ASSERT_NE(s[i].steady, NotFrames) << i;
            ASSERT_NE(previous->steady, NotFrames) << i;
            EXPECT_EQ(s[i].delta, 1) << i;
            EXPECT_EQ(s[i].steady - previous->steady, 1) << i;
        }
        previous = &s[i];
    }
    EXPECT_EQ(shows, 2);
    EXPECT_GE(previous->steady, 130) << "the clock counts from boot, hidden time included";
}

TEST_F(Runs, NothingIsDrawnBeforeTheCombination) {
    const ConsoleRun r = run(config("wait 60\npress L DDOWN\nwait 10\npress DDOWN RS\nwait 10\n"));
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(r.frames.empty());
    EXPECT_FALSE(exited(r));
}

TEST_F(Runs, SkipArgumentShowsAtOnce) {
    struct Case {
        std::vector<std::string> args;
        bool shows;
    };
    const Case cases[] = {
        {{"probe", "--skipCombo"}, true},  {{"probe", "--SKIPCOMBO"}, true},
        {{"--skipcombo", "probe"}, true},  {{"probe", "x", "--skipCombo", "--skipCombo", "y"}, true},
        {{"probe", "--skipCombo=1"}, false}, {{"probe", "-skipCombo"}, false},
        {{"probe", "skipCombo"}, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        // A held from the start is not a press: it never reaches the dispatch.
        const ConsoleRun r = run(config("hold A\nwait 10\n", 300), c.args);
        ASSERT_EQ(r.signal, 0) << what;
        const auto s = shots(r);
        if (!c.shows) {
            EXPECT_TRUE(s.empty()) << what;
            continue;
        }
        ASSERT_GE(s.size(), 3u) << what;
        EXPECT_TRUE(s[0].empty) << what;
        EXPECT_EQ(s[1].alpha, 15) << what;
        EXPECT_EQ(s[1].dispatches, 0) << what;
        EXPECT_EQ(s[2].dispatches, 1) << what << ": dispatched after the first frame";
        EXPECT_EQ(sequence(s).find_first_not_of('f', 1), std::string::npos) << what;
        EXPECT_FALSE(s.back().keys & HidNpadButton_A) << what;
        EXPECT_EQ(s.back().shows, 1) << what;
    }
}

TEST_F(Runs, BackOnTheLastScreenHidesWithoutCloseOnExit) {
    const ConsoleRun r = run(config(std::string("wait 10\npress B\nwait 30\npress ") + Combo + "\nwait 20\n", 2000),
                             {"probe", "--skipCombo"});
    ASSERT_EQ(r.signal, 0);
    const auto s = shots(r);
    const std::string seq = sequence(s);
    const size_t hidden = seq.find("c9630_");
    ASSERT_NE(hidden, std::string::npos) << seq;
    // Shown again by the combination: the same screen, a second onShow.
    EXPECT_EQ(seq.substr(hidden + 6, 6), "_369cf") << seq;
    EXPECT_EQ(s.back().shows, 2);
    EXPECT_EQ(s.back().screens, 1);
    EXPECT_EQ(s.back().hides, 1);
    EXPECT_FALSE(exited(r));
}

// A second hide around the end of the fade-out (HOME, B, a touch beside the overlay, at any
// delay): one during the fade-out restarts it, one in its last frame is dropped, and either way
// the next show fades in as always.
TEST_F(Runs, SecondHideAroundTheEndOfTheFadeOutLeavesTheNextShowIntact) {
    for (const char* second : {"home\n", "press B\n", "touch 460 300\nlift\n"})
        for (int delay = 0; delay <= 6; delay++) {
            SCOPED_TRACE(std::string(second) + "after " + std::to_string(delay) + " frames");
            std::string script = "wait 10\npress B\n";
            if (delay > 0) script += "wait " + std::to_string(delay) + "\n";
            script += std::string(second) + "wait 40\npress " + Combo + "\nwait 20\n";
            const ConsoleRun r = run(config(script, 3000), {"probe", "--skipCombo"});
            ASSERT_EQ(r.signal, 0);
            const auto s = shots(r);
            const std::string seq = sequence(s);
            const size_t hidden = seq.find("c9630_");
            ASSERT_NE(hidden, std::string::npos) << seq;
            EXPECT_EQ(seq.substr(hidden + 6, 6), "_369cf") << seq;
            EXPECT_EQ(seq.back(), 'f') << seq;
            EXPECT_EQ(s.back().shows, 2) << seq;
        }
}

TEST_F(Runs, BackOnTheLastScreenClosesWithCloseOnExit) {
    const ConsoleRun r = run<LaunchFlags::CloseOnExit>(config("wait 10\npress B\nwait 30\n", 2000), {"probe", "--skipCombo"});
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(exited(r));
    EXPECT_EQ(r.events("exit").front().value("status", -1), 0);
    const std::string seq = sequence(shots(r));
    // No fade-out: the frame of the press is the last one drawn, then the leave sequence's empty frame.
    EXPECT_EQ(seq.find_first_not_of('f', 1), seq.size() - 1) << seq;
    EXPECT_EQ(seq.back(), '_') << seq;
    EXPECT_GT(timeOf(r, "exit"), 10 * FrameMs);
}

TEST_F(Runs, CloseDuringTheFadeIn) {
    settings.closeAtUpdate = 2;
    const ConsoleRun r = run(config(std::string("wait 10\npress ") + Combo + "\nwait 30\n", 2000));
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(exited(r));
    EXPECT_EQ(sequence(shots(r)), "_36_");
    // The leave sequence gave the input back before the exit.
    const auto permissions = r.events("input_permission");
    ASSERT_FALSE(permissions.empty());
    EXPECT_TRUE(permissions.back().value("permit", false));
}

TEST_F(Runs, CombinationDuringTheFadeOutDoesNotReopen) {
    // Hide with the combination, press it again 4 frames later (during the fade-out), then again
    // well after: only the last press opens the overlay again.
    const ConsoleRun r = run(config(std::string("wait 10\npress ") + Combo + "\nwait 1\npress " + Combo + "\nwait 40\npress " +
                                        Combo + "\nwait 20\n",
                                    3000),
                             {"probe", "--skipCombo"});
    ASSERT_EQ(r.signal, 0);
    const auto s = shots(r);
    const std::string seq = sequence(s);
    const size_t hidden = seq.find("c9630_");
    ASSERT_NE(hidden, std::string::npos) << seq;
    ASSERT_GT(s.size(), hidden + 7) << seq;
    EXPECT_EQ(seq.substr(hidden + 6, 6), "_369cf") << seq;
    const double thirdPress = (10 + 3 + 1 + 3 + 40) * FrameMs;
    EXPECT_GT(s[hidden + 6].t, thirdPress) << "nothing is shown before the third press";
    EXPECT_EQ(s.back().shows, 2);
}

TEST_F(Runs, HomeAndPower) {
    for (const char* button : {"home", "power"}) {
        // Hidden: nothing happens.
        const ConsoleRun hidden = run(config(std::string("wait 10\n") + button + "\nwait 10\n"));
        EXPECT_TRUE(hidden.frames.empty()) << button;
        EXPECT_FALSE(exited(hidden)) << button;

        // Shown: the fade-out starts with the next frame, and the process stays.
        const ConsoleRun shown = run(config(std::string("wait 20\n") + button + "\nwait 30\n", 3000), {"probe", "--skipCombo"});
        ASSERT_EQ(shown.signal, 0) << button;
        const auto s = shots(shown);
        const std::string seq = sequence(s);
        const size_t out = seq.find("c9630_");
        ASSERT_NE(out, std::string::npos) << button << " " << seq;
        EXPECT_EQ(seq.size(), out + 6) << seq;
        const double pressed = timeOf(shown, button);
        ASSERT_GT(pressed, 0) << button;
        // The log's times are rounded to the millisecond.
        EXPECT_LE(s[out - 1].t, pressed + FrameMs + 1) << button << ": at most one full frame before the fade";
        EXPECT_GT(s[out].t, pressed) << button;
        EXPECT_EQ(s[out].hides, 1) << button;
        EXPECT_FALSE(exited(shown)) << button;
    }
}

TEST_F(Runs, HideDuringTheFadeIn) {
    // HOME while the overlay is still fading in: one frame at full opacity, then the whole fade-out.
    const ConsoleRun r = run(config(std::string("wait 10\npress ") + Combo + "\nhome\nwait 30\n", 3000));
    ASSERT_EQ(r.signal, 0);
    const std::string seq = sequence(shots(r));
    // HOME comes three frames after the combination, while the fourth fade-in frame is drawn.
    EXPECT_EQ(seq, "_369cfc9630_");
    EXPECT_FALSE(exited(r));
}

TEST_F(Runs, CombinationRule) {
    struct Case {
        const char* what;
        std::string script;
        double lastDownMs;  ///< when the last button of the combination went down; < 0: never shown
    };
    const Case cases[] = {
        {"held for seconds triggers once", "wait 10\nhold L DDOWN RS\nwait 300\nrelease\nwait 20\n", 10 * FrameMs},
        {"with an extra button held", "hold R\nwait 10\npress L DDOWN RS\nwait 20\n", 10 * FrameMs},
        {"one after another", "wait 5\nhold L\nwait 10\nhold RS\nwait 10\nhold DDOWN\nwait 20\n", 25 * FrameMs},
        {"all within one poll", "wait 10\npress L DDOWN RS\nwait 20\n", 10 * FrameMs},
        {"one button short", "wait 10\nhold L RS\nwait 10\nhold DLEFT\nwait 20\n", -1},
        {"released in between", "wait 10\nhold L RS\nwait 10\nrelease L\nhold DDOWN\nwait 20\n", -1},
    };
    for (const auto& c : cases) {
        const ConsoleRun r = run(config(c.script, 8000));
        ASSERT_EQ(r.signal, 0) << c.what;
        const auto s = shots(r);
        if (c.lastDownMs < 0) {
            EXPECT_TRUE(s.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(s.empty()) << c.what;
        const std::string seq = sequence(s);
        EXPECT_EQ(seq.substr(0, 6), "_369cf") << c.what;
        EXPECT_EQ(seq.find_first_not_of('f', 6), std::string::npos) << c.what << ": never hidden again";
        EXPECT_GT(s[0].t, c.lastDownMs) << c.what;
        EXPECT_LE(s[0].t, c.lastDownMs + 20 + 2 * FrameMs) << c.what << ": within a poll and a frame";
        EXPECT_EQ(s.back().shows, 1) << c.what;
    }
}

TEST_F(Runs, SettingsFileChangesTheCombination) {
    const std::string card = vireo::test::makeTempDir("vireo-runtime-sd");
    std::filesystem::create_directories(card + "/config/vireo");
    std::ofstream(card + "/config/vireo/config.ini") << "[vireo]\r\nkey_combo = zl+ZR\r\n";
    ConsoleConfig c = config(std::string("wait 10\npress ") + Combo + "\nwait 10\npress ZL ZR\nwait 20\n", 3000);
    c.sdRoot = card;
    const ConsoleRun r = run(c);
    const auto s = shots(r);
    ASSERT_FALSE(s.empty());
    EXPECT_GT(s[0].t, 23 * FrameMs) << "the default combination no longer opens it";
    EXPECT_EQ(sequence(s).substr(0, 6), "_369cf");
    std::filesystem::remove_all(card);
}

TEST_F(Runs, InputPermissionRequests) {
    struct Request {
        u64 aruid;
        bool permit;
        bool operator==(const Request&) const = default;
    };
    // Applets at both ends of the system range and one just past it; with and without a game.
    const std::vector<vireo::host::ProcessEntry> applets = {
        {0x0100000000001000ull, 0x21}, {0x010000000000101Full, 0x22}, {0x0100000000001020ull, 0x23}};
    struct Case {
        std::optional<u64> game;
        std::vector<Request> expected;
    };
    const Case cases[] = {
        {0x80,
         {{0x21, false}, {0x22, false}, {0x80, false}, {0, true}, {0x21, true}, {0x22, true}, {0x80, true}, {0, true}}},
        {std::nullopt,
         {{0x21, false}, {0x22, false}, {0, false}, {0, true}, {0x21, true}, {0x22, true}, {0, true}, {0, true}}},
    };
    for (const auto& c : cases) {
        ConsoleConfig cfg = config(std::string("wait 10\npress ") + Combo + "\nwait 30\n");
        cfg.applets = applets;
        cfg.applicationPid = c.game;
        const ConsoleRun r = run(cfg, {"probe", "--skipCombo"});
        std::vector<Request> got;
        for (const auto& e : r.events("input_permission"))
            got.push_back({e.value("aruid", u64{0}), e.value("permit", false)});
        EXPECT_EQ(got, c.expected) << (c.game ? "with a game" : "without a game");
        // Withdrawn before the first frame, given back after the last.
        const auto frames = r.events("frame");
        const auto requests = r.events("input_permission");
        ASSERT_EQ(requests.size(), 8u);
        ASSERT_FALSE(frames.empty());
        EXPECT_LE(requests[3].value("t", 0.0), frames.front().value("t", 0.0));
        EXPECT_GE(requests[4].value("t", 0.0), frames.back().value("t", 0.0));
    }
}

TEST_F(Runs, StartUpFailureIsFatal) {
    const char* services[] = {"fs", "hid", "pl", "pmdmnt", "hidsys", "setsys"};
    for (int i = 0; i < 6; i++) {
        ConsoleConfig c = config("");
        c.failService = services[i];
        c.failResult = MAKERESULT(100 + i, 7);
        const ConsoleRun r = vireo::test::runInChild(c, [](int, char**) { return 0; });
        EXPECT_EQ(r.status, vireo::host::ExitFatal) << services[i];
        const auto fatal = r.events("fatal");
        ASSERT_EQ(fatal.size(), 1u) << services[i];
        EXPECT_EQ(fatal[0].value("result", u64{0}), c.failResult) << services[i];
        // The services before it are open, none after it was tried.
        std::vector<std::string> opened;
        for (const auto& e : r.events("service_open")) opened.push_back(e.value("service", ""));
        EXPECT_EQ(opened, std::vector<std::string>(services, services + i)) << services[i];
        EXPECT_FALSE(exited(r) && r.events("exit").front().value("status", -1) == 0) << services[i];
    }
}

TEST_F(Runs, SharedFontServiceTypeFollowsTheSystemVersion) {
    struct Case {
        u32 version;
        const char* type;
    };
    for (const Case& c : {Case{MAKEHOSVERSION(16, 0, 0), "user"}, Case{MAKEHOSVERSION(15, 9, 9), "system"}}) {
        ConsoleConfig cfg = config("");
        cfg.systemVersion = c.version;
        const ConsoleRun r = vireo::test::runInChild(cfg, [](int, char**) { return 0; });
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.events("pl_service_type").size(), 1u);
        EXPECT_EQ(r.events("pl_service_type")[0].value("type", ""), c.type);
    }
}

}  // namespace
