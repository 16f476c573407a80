// The window's recorder: the input the console took, frame by frame, becomes script lines; run
// by the script driver they give the console the same input at every frame.
#include "driver.hpp"
#include "recorder.hpp"
#include "script.hpp"
#include "files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using vireo::sim::DeliveredInput;
using vireo::sim::ScriptRecorder;
namespace host = vireo::host;

// A DeliveredInput is the whole input state from its frame on, not a change to it: at(10, A)
// followed by at(17) means A is down for frames 10 to 16 and up from 17.
DeliveredInput at(u64 frame, u64 buttons = 0) {
    DeliveredInput d;
    d.frame = frame;
    d.buttons = buttons;
    return d;
}

// Built on at() with no buttons, so a touch here never comes with a key; a later plain at() is
// what lifts the finger.
DeliveredInput touchAt(u64 frame, u32 x, u32 y) {
    DeliveredInput d = at(frame);
    d.touching = true;
    d.touchX = x;
    d.touchY = y;
    return d;
}

// The four values go in as left x, left y, right x, right y, the order in which replay() reads the
// driver's two sticks back. As the state is whole, stickAt(9, 0, 0, ...) also centres the left
// stick that an earlier entry had pushed.
DeliveredInput stickAt(u64 frame, s32 lx, s32 ly, s32 rx = 0, s32 ry = 0) {
    DeliveredInput d = at(frame);
    d.sticks[0] = lx;
    d.sticks[1] = ly;
    d.sticks[2] = rx;
    d.sticks[3] = ry;
    return d;
}

// Takes its input by value, so it can wrap at() or another builder and leave buttons and touch as
// they were. These flags are events of one frame: delivered() reports them only in the frame the
// input arrives.
DeliveredInput flagged(DeliveredInput d, bool home, bool power, bool closed) {
    d.home = home;
    d.power = power;
    d.closed = closed;
    return d;
}

/// What happens to the console in one frame, as the window delivered it or a script does it.
struct FrameView {
    u64 buttons = 0;
    s32 sticks[4] = {};
    bool touching = false;
    u32 x = 0, y = 0;
    // Each event ends in a semicolon; delivered() and Console must spell them alike, since the two
    // strings are compared whole.
    std::string events;  // "home", "power", "close", "shot FILE", in order
    // Touch coordinates count only while the finger is down: after a lift the two sides may hold
    // different leftover positions, which mean nothing.
    bool operator==(const FrameView& o) const {
        return buttons == o.buttons && std::equal(sticks, sticks + 4, o.sticks) && touching == o.touching &&
               (!touching || (x == o.x && y == o.y)) && events == o.events;
    }
};

// Lets EXPECT_EQ print the differing frames in readable form.
std::ostream& operator<<(std::ostream& os, const FrameView& v) {
    return os << "buttons " << v.buttons << " sticks " << v.sticks[0] << "," << v.sticks[1] << "," << v.sticks[2]
              << "," << v.sticks[3] << (v.touching ? " touch " + std::to_string(v.x) + "," + std::to_string(v.y) : "")
              << " [" << v.events << "]";
}

/// The console as the script driver sees it, frame by frame.
struct Console : host::ScriptHost {
    // Kept from frame to frame, because the driver changes it only when a command runs: a held
    // button stays set through the frames of a wait.
    host::InputState in;
    host::Screen screen_;
    std::string events;
    host::InputState& input() override { return in; }
    void systemButton(bool home) override { events += home ? "home;" : "power;"; }
    void requestClose() override { events += "close;"; }
    void shot(const std::string& path) override { events += "shot " + path + ";"; }
    // The overrides that do nothing or return an empty answer are there because the interface
    // requires them; the scripts compared here hold only input, shots, waits and close.
    void expectFrame(const host::ScriptCommand&) override {}
    const host::Screen& screen() override { return screen_; }
    std::optional<std::string> lastNextLoad() override { return std::nullopt; }
    std::string editCard(const vireo::host::ScriptCommand&) override { return ""; }
    void setSystem(const vireo::host::ScriptCommand&) override {}
    void judged(const host::ScriptCommand&, bool, const std::string&, const std::string&) override {}
};

/// Every frame up to `last` as the script makes it.
std::vector<FrameView> replay(const std::string& text, u64 last) {
    host::Script script;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(host::parseScript(text, "recorded", script, error)) << error << "\n" << text;
    host::ScriptDriver driver(std::move(script));
    Console c;
    std::vector<FrameView> frames;
    for (u64 f = 0; f <= last; ++f) {
        // Events belong to a single frame, unlike the held input, so they are dropped before the
        // driver runs the next one.
        c.events.clear();
        driver.run(host::frameTimeNs(f), c);
        FrameView v;
        v.buttons = c.in.buttons;
        v.sticks[0] = c.in.sticks[0].x;
        v.sticks[1] = c.in.sticks[0].y;
        v.sticks[2] = c.in.sticks[1].x;
        v.sticks[3] = c.in.sticks[1].y;
        v.touching = c.in.touching;
        v.x = c.in.touchX;
        v.y = c.in.touchY;
        v.events = c.events;
        frames.push_back(v);
    }
    return frames;
}

/// Every frame up to `last` as the window delivered it (and the shots taken).
std::vector<FrameView> delivered(const std::vector<DeliveredInput>& inputs,
                                 const std::vector<std::pair<u64, std::string>>& shots, u64 last, bool closeAtLast) {
    // Frame `last` is included, hence one more entry than its number; replay() gives the same
    // count, so the two can be compared index by index.
    std::vector<FrameView> frames(last + 1);
    DeliveredInput now;
    size_t next = 0;
    for (u64 f = 0; f <= last; ++f) {
        FrameView& v = frames[f];
        // The inputs must be in ascending frame order: one that is out of order would never match
        // f and would block all that follow. With several in one frame, the last one's state
        // holds, but the events of each are kept.
        for (; next < inputs.size() && inputs[next].frame == f; ++next) {
            now = inputs[next];
            if (now.home) v.events += "home;";
            if (now.power) v.events += "power;";
            if (now.closed) v.events += "close;";
        }
        // Copied in every frame, also when nothing arrived, so the last state stays in force until
        // the next input.
        v.buttons = now.buttons;
        std::copy(now.sticks, now.sticks + 4, v.sticks);
        v.touching = now.touching;
        v.x = now.touchX;
        v.y = now.touchY;
        // Shots follow the input events of their frame, the order the recorder writes them in:
        // "hold A" comes before the shot in the same frame.
        for (const auto& [frame, file] : shots)
            if (frame == f) v.events += "shot " + file + ";";
    }
    // A finished script always ends in close, even if no input carried one, so the expected frames
    // need that event too.
    if (closeAtLast) frames[last].events += "close;";
    return frames;
}

constexpr u64 A = HidNpadButton_A, B = HidNpadButton_B;
constexpr u64 Combo = HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR;

}  // namespace

TEST(Recorder, InputBecomesScriptLinesThatReplayToTheSameInputEveryFrame) {
    struct Case {
        const char* label;
        std::vector<DeliveredInput> inputs;
        std::vector<std::pair<u64, std::string>> shots;
        u64 end;  ///< the frame at which the session ended
        std::string script;
    };
    // The waits are differences between frames. In the second case A is down at 10 and up at 13,
    // which makes a press that itself takes 3 frames; B comes at 40, so the wait between is 40 -
    // 13 = 27, and the last is 50 - 43 = 7. A hold of any other length, or one with a shot inside
    // it, is written as hold and release.
    const std::vector<Case> cases = {
        {"a key held as the window stretches it", {at(10, A), at(17)}, {}, 30,
         "wait 10\nhold A\nwait 7\nrelease A\nwait 13\nclose\n"},
        {"exactly three frames: a press", {at(10, A), at(13), at(40, B), at(43)}, {}, 50,
         "wait 10\npress A\nwait 27\npress B\nwait 7\nclose\n"},
        {"a shot inside three frames keeps hold and release", {at(10, A), at(13)}, {{11, "s.png"}}, 13,
         "wait 10\nhold A\nwait 1\nshot s.png\nwait 2\nrelease A\nclose\n"},
        {"the combination, named as in the settings file", {at(5, Combo), at(13)}, {}, 13,
         "wait 5\nhold L DDOWN RS\nwait 8\nrelease L DDOWN RS\nclose\n"},
        {"overlapping keys go down and up one by one", {at(5, A), at(8, A | B), at(12, B), at(20)}, {}, 20,
         "wait 5\nhold A\nwait 3\nhold B\nwait 4\nrelease A\nwait 8\nrelease B\nclose\n"},
        {"one key for another in the same frame", {at(5, A), at(12, B), at(19)}, {}, 19,
         "wait 5\nhold A\nwait 7\nrelease A\nhold B\nwait 7\nrelease B\nclose\n"},
        {"sticks, both of them", {stickAt(3, 32767, 0), stickAt(9, 0, 0, -32767, 32767), stickAt(12, 0, 0)}, {}, 12,
         "wait 3\nstick L 32767 0\nwait 6\nstick L 0 0\nstick R -32767 32767\nwait 3\nstick R 0 0\nclose\n"},
        {"a drag with the mouse", {touchAt(2, 100, 200), touchAt(5, 120, 260), at(9)}, {}, 9,
         "wait 2\ntouch 100 200\nwait 3\ntouch 120 260\nwait 4\nlift\nclose\n"},
        {"HOME, POWER and the window's close", {flagged(at(4), true, false, false), flagged(at(6), false, true, false),
                                                flagged(at(30), false, false, true)}, {}, 30,
         "wait 4\nhome\nwait 2\npower\nwait 24\nclose\n"},
        {"a key down when the window closes", {flagged(at(8, A), false, false, true)}, {}, 8,
         "wait 8\nhold A\nclose\n"},
        {"a shot in the same frame as input", {at(5, A), at(12)}, {{5, "dir/my shot.png"}}, 12,
         "wait 5\nhold A\nshot \"dir/my shot.png\"\nwait 7\nrelease A\nclose\n"},
        {"nothing at all", {}, {}, 0, "close\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptRecorder r;
        for (const auto& d : c.inputs) r.input(d);
        // Handed over after all the inputs, so the recorder has to sort each shot in by its frame.
        for (const auto& [frame, file] : c.shots) r.shot(frame, file);
        const std::string text = r.finish(c.end);
        EXPECT_EQ(text, c.script);
        // If the last input already carries the close, delivered() has added the event, and a
        // second one would not match the script's single close.
        const bool closed = !c.inputs.empty() && c.inputs.back().closed;
        const auto want = delivered(c.inputs, c.shots, c.end, !closed);
        const auto got = replay(text, c.end);
        for (u64 f = 0; f <= c.end; ++f) EXPECT_EQ(got[f], want[f]) << "frame " << f;
    }
}

// take() returns only the lines that are new since the last call, so the pieces joined together
// make up the script.
TEST(Recorder, LinesComeOutBehindTheConsoleAndALateShotTakesItsPlace) {
    ScriptRecorder r;
    r.input(at(10, A));
    r.input(at(13));
    // The console at frame 60: nothing is old enough yet.
    EXPECT_EQ(r.take(60), "");
    // At 73 the press is complete and 13 frames behind the lag: written, as a press.
    std::string text = r.take(73);
    EXPECT_EQ(text, "wait 10\npress A\n");
    // A shot of a frame before the written lines goes where they stand.
    r.shot(5, "late.png");
    // The late shot takes no time in the script: the wait up to B is still counted from the
    // release at 13, 100 - 13 = 87. B is never released, so it stays a hold, and 210 - 100 = 110
    // frames are left before close.
    r.input(at(100, B));
    text += r.take(200);
    text += r.finish(210);
    EXPECT_EQ(text, "wait 10\npress A\nshot late.png\nwait 87\nhold B\nwait 110\nclose\n");
    // Taking in steps gives what one take at the end gives.
    ScriptRecorder once;
    // The same inputs without the shot, so the expected text is the one above less its shot line.
    once.input(at(10, A));
    once.input(at(13));
    once.input(at(100, B));
    EXPECT_EQ("wait 10\npress A\nwait 87\nhold B\nwait 110\nclose\n", once.finish(210));
}

TEST(Recorder, FileIsWrittenAsItGoesAndAFailureIsReported) {
    const std::string dir = vireo::test::makeTempDir("vireo-recorder");
    {
        vireo::sim::RecordFile f;
        std::string error;
        ASSERT_TRUE(f.open(dir + "/rec.script", error)) << error;
        ASSERT_TRUE(f.write("wait 3\n", error)) << error;
        // On disk before the file is closed.
        std::ifstream in(dir + "/rec.script");
        // Read through a second handle while f is still open: text left in a buffer of the writer
        // would not show up here.
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(), "wait 3\n");
        EXPECT_TRUE(f.close(error)) << error;
    }
    {
        vireo::sim::RecordFile f;
        std::string error;
        EXPECT_FALSE(f.open(dir + "/no/such/folder/rec.script", error));
        EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    }
    // /dev/full is a Linux device that opens normally but fails each write with "no space left";
    // where it does not exist, this part is skipped.
    struct stat st;
    if (stat("/dev/full", &st) == 0) {
        vireo::sim::RecordFile f;
        std::string error;
        ASSERT_TRUE(f.open("/dev/full", error)) << error;
        // The failure has to show in the write itself, which it can only do if the text is pushed
        // out at once and not held until close.
        EXPECT_FALSE(f.write("wait 3\n", error));
        EXPECT_NE(error.find("No space"), std::string::npos) << error;
        EXPECT_FALSE(f.write("wait 4\n", error)) << "a failed file stays failed";
        EXPECT_FALSE(f.close(error));
    }
    std::filesystem::remove_all(dir);
}

TEST(Recorder, ShellWordsReadBackAsTheyWere) {
    EXPECT_EQ(vireo::sim::shellWord("--sd"), "--sd");
    EXPECT_EQ(vireo::sim::shellWord("/a/b.script"), "/a/b.script");
    EXPECT_EQ(vireo::sim::shellWord("my card"), "'my card'");
    // A single quote cannot stand inside single quotes in a shell, so the word is closed, an
    // escaped quote added and the quotes opened again: 'it'\''s'.
    EXPECT_EQ(vireo::sim::shellWord("it's"), "'it'\\''s'");
    // Without the quotes an empty word would vanish from the command line and shift the arguments
    // after it.
    EXPECT_EQ(vireo::sim::shellWord(""), "''");
}
