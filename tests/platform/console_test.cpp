// The host console: its clock and scheduler, input, display, file system and loader, driven
// through the system services alone (no framework).
#include "console_run.hpp"
#include "driver.hpp"
#include "frames.hpp"
#include "link.hpp"
#include "loader.hpp"
#include "ovl_writer.hpp"
#include "script.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace vireo;
using nlohmann::json;

namespace {

// An empty script leaves the run without scripted input; tests then change single fields of the
// returned copy.
host::ConsoleConfig config(const std::string& script = "") {
    host::ConsoleConfig c = host::defaultConfig();
    c.scriptText = script;
    return c;
}

// An event's time in milliseconds since the console started, on the virtual clock unless the test
// asks for the real one.
double ms(const json& e) { return e.at("t").get<double>(); }

// A display with a layer and two framebuffers, as the renderer sets them up.
struct Display {
    ViDisplay display{};
    ViLayer layer{};
    NWindow window{};
    Framebuffer fb{};
    Event vsync{};
    // The order matters: the vsync event and the layers need the open display, and viCreateLayer
    // picks up the managed layer through __nx_vi_layer_id, which the call before it fills in. The
    // window is made from the layer and the framebuffer from the window. The smExit at the end
    // gives back only the service manager session.
    Display() {
        smInitialize();
        viInitialize(ViServiceType_Manager);
        viOpenDisplay("Default", &display);
        viGetDisplayVsyncEvent(&display, &vsync);
        viCreateManagedLayer(&display, static_cast<ViLayerFlags>(0), 0, &__nx_vi_layer_id);
        viCreateLayer(&display, &layer);
        nwindowCreateFromLayer(&window, &layer);
        framebufferCreate(&fb, &window, 448, 720, PIXEL_FORMAT_RGBA_4444, 2);
        smExit();
    }
    // Draws, waits for the vertical sync, then presents, so a frame carries the time of the sync
    // that follows its drawing. The first call made at time 0 presents at 16.666 ms. A pixel has
    // two bytes, so fb_size / 2 counts the u16 values, padding included.
    void frame(u16 fill) {
        auto* p = static_cast<u16*>(framebufferBegin(&fb, nullptr));
        std::fill(p, p + fb.fb_size / 2, fill);
        eventWait(&vsync, UINT64_MAX);
        framebufferEnd(&fb);
    }
};

// A window takes buffers of another size once its framebuffer is closed, not before (a HUD's
// layer changes size that way).
TEST(Console, AWindowTakesANewFramebufferSizeOnlyAfterTheOldIsClosed) {
    auto run = test::runInChild(config(), [](int, char**) {
        Display d;
        Framebuffer second{};
        // The window still belongs to d.fb here, so this create has to fail; the same size is
        // accepted two lines on, after the close.
        const Result whileOpen = framebufferCreate(&second, &d.window, 448, 48, PIXEL_FORMAT_RGBA_4444, 2);
        framebufferClose(&d.fb);
        const Result afterClose = framebufferCreate(&d.fb, &d.window, 448, 48, PIXEL_FORMAT_RGBA_4444, 2);
        d.frame(0xF00F);
        return R_FAILED(whileOpen) && afterClose == 0 && d.fb.width == 448 && d.fb.height == 48 ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
    // The 720-line framebuffer was created but never presented, so only the size of the one
    // presented frame is recorded.
    EXPECT_EQ(run.sizes, (std::vector<std::pair<u32, u32>>{{448, 48}}));
}

// Shared by the main thread and pollerThread with neither lock nor atomics; this relies on the
// console running one thread at a time and switching where a thread waits.
struct PollerState {
    Event wake{};
    std::vector<u64> pollTimes;
    std::vector<u64> downs;
    bool running = true;
};

// Polls the pad about every 20 ms until `running` goes false, noting the time of each poll. The
// first new button press is passed to the main thread through `wake`.
void pollerThread(void* arg) {
    auto* s = static_cast<PollerState*>(arg);
    PadState pad;
    padInitializeAny(&pad);
    // This first update sets the baseline: padGetButtonsDown compares with the update before, so a
    // button already held at the start is not reported as a new press.
    padUpdate(&pad);
    Event home{};
    hidsysAcquireHomeButtonEventHandle(&home, false);
    Waiter w = waiterForEvent(&home);
    while (s->running) {
        padUpdate(&pad);
        u64 now = static_cast<u64>(SystemClock::now().time_since_epoch().count());
        s->pollTimes.push_back(now);
        if (u64 down = padGetButtonsDown(&pad)) {
            s->downs.push_back(down);
            eventFire(&s->wake);
        }
        s32 idx = -1;
        // HOME ends the wait before the 20 ms are over. The event does not clear itself, so
        // without eventClear each later wait would return at once and the loop would spin.
        if (waitObjects(&idx, &w, 1, 20'000'000) == 0) eventClear(&home);
    }
    eventClose(&home);
}

}  // namespace

TEST(Console, VerticalSyncPacesFramesOnTheVirtualClock) {
    auto run = test::runInChild(config(), [](int, char**) {
        Display d;
        for (int i = 0; i < 3; ++i) d.frame(static_cast<u16>(0xF000 | i));
        return 5;
    });
    ASSERT_EQ(run.status, 5);
    auto frames = run.events("frame");
    ASSERT_EQ(frames.size(), 3u);
    // Syncs come 60 times a second, and the times are cut to whole microseconds: 1/60 s is 16.666
    // ms, 2/60 s is 33.333 ms, 3/60 s is 50 ms.
    EXPECT_DOUBLE_EQ(ms(frames[0]), 16.666);
    EXPECT_DOUBLE_EQ(ms(frames[1]), 33.333);
    EXPECT_DOUBLE_EQ(ms(frames[2]), 50.0);
    ASSERT_EQ(run.frames.size(), 3u);
    // The third frame was filled with 0xF000 | 2; the bottom right pixel shows that the fill
    // reached the far corner of the buffer.
    EXPECT_EQ(run.pixel(2, 447, 719), 0xF002);
    auto fb = run.events("framebuffer_create");
    ASSERT_EQ(fb.size(), 1u);
    // In the block-linear layout pixel (447, 719) has index 342527, as
    // DeswizzlesTheBlockLinearLayout checks, so the buffer needs at least 342528 * 2 = 685056
    // bytes, more than the 645120 of a plain 448 x 720 image.
    EXPECT_GE(fb[0]["size"].get<u32>(), 685056u);
    EXPECT_EQ(run.events("exit").at(0)["status"], 5);
}

TEST(Console, ThreadsRunOneAtATimeAndTheSameInputGivesTheSameRun) {
    // Ten frames end at 166.7 ms, between the polls at 160 and 180 ms. The press lasts three
    // frames, to 216.7 ms, so the poll at 180 ms falls inside it.
    const std::string script = "wait 10\npress A\nwait 2\nhome\nwait 4\n";
    auto program = [](int, char**) {
        static PollerState s;
        eventCreate(&s.wake, false);
        Thread t;
        threadCreate(&t, pollerThread, &s, nullptr, 0x1000, 44, -2);
        threadStart(&t);
        eventWait(&s.wake, UINT64_MAX);
        u64 woke = static_cast<u64>(SystemClock::now().time_since_epoch().count());
        // The poller reads this flag after its current wait, which takes 20 ms at most, so the
        // thread ends and the join below returns.
        s.running = false;
        threadWaitForExit(&t);
        threadClose(&t);
        // The poll before the press (at 160 ms) saw nothing; the next one (180 ms) saw A.
        bool ok = woke == 180'000'000 && s.downs.size() == 1 && s.downs[0] == HidNpadButton_A &&
                  s.pollTimes.size() >= 10 && s.pollTimes[1] == 20'000'000;
        return ok ? 0 : 1;
    };
    auto a = test::runInChild(config(script), program);
    auto b = test::runInChild(config(script), program);
    EXPECT_EQ(a.status, 0);
    // The logs include the events' times, so equal entries mean equal timing and not only an equal
    // order. The size is asserted first because the loop indexes both logs.
    ASSERT_EQ(a.log.size(), b.log.size());
    for (size_t i = 0; i < a.log.size(); ++i) EXPECT_EQ(a.log[i], b.log[i]);
}

TEST(Console, WaitsTimeOutWithTheKernelResult) {
    auto run = test::runInChild(config(), [](int, char**) {
        Event e;
        eventCreate(&e, false);
        // Nobody fires the event, so this wait runs its full 5 ms. 0xEA01 is the kernel's timeout:
        // module 1, description 117, or 117 * 512 + 1. The virtual clock then stands at exactly 5
        // ms, because time moves only while threads wait.
        Result rc = eventWait(&e, 5'000'000);
        u64 now = static_cast<u64>(SystemClock::now().time_since_epoch().count());
        eventFire(&e);
        Result rc2 = eventWait(&e, 5'000'000);
        // A timeout of 0 asks for the state without waiting; it succeeds because the wait before
        // it left the event signalled.
        Result rc3 = eventWait(&e, 0);  // not auto-clearing: still signalled
        return (rc == 0xEA01 && now == 5'000'000 && rc2 == 0 && rc3 == 0) ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
}

// The virtual wall clock starts at the configured calendar time and runs with the console's time.
TEST(Console, WallClockStartsAtTheConfiguredDate) {
    host::ConsoleConfig c = config();
    c.wallStartS = 1767268800;  // 2026-01-01T12:00:00Z
    auto run = test::runInChild(c, [](int, char**) {
        Event e;
        eventCreate(&e, false);
        // Two virtual seconds pass without a real delay, so the date can be compared exactly:
        // 1767268800 + 2.
        eventWait(&e, 2'000'000'000);
        const auto since1970 = SystemClock::now().time_since_epoch();
        return since1970 == std::chrono::seconds{1767268802} ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
}

// On the wall clock too the calendar starts at the configured date and runs from there.
TEST(Console, RealClockStartsAtAGivenDate) {
    host::ConsoleConfig c = config();
    c.realClock = true;
    c.wallStartS = 1767268800;  // 2026-01-01T12:00:00Z
    auto run = test::runInChild(c, [](int, char**) {
        const auto since = SystemClock::now().time_since_epoch() - std::chrono::seconds{1767268800};
        // Real time passes between start and check, so a range is tested. The lower bound catches
        // a calendar that starts too early; the hour leaves room for a slow machine.
        return since >= std::chrono::seconds{0} && since < std::chrono::hours{1} ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
}

// A run is idle a second after the script once nothing is drawn, but only after the program has
// drawn: a slow start-up is not idle. Without a limit of its own the run ends some time after the
// script, with ExitNoFrame when nothing was ever presented.
TEST(Console, StopRules) {
    // Blocks the program on an event nobody fires. Console time goes on, so the run can end only
    // through one of the stop rules.
    auto waitForever = [] {
        Event e;
        eventCreate(&e, false);
        eventWait(&e, UINT64_MAX);
    };
    // A limit of 0 means that the test sets none; the script limit then falls back to
    // DefaultScriptLimitMs, as the first case's stop time shows.
    struct Case {
        const char* what;
        u64 maxTimeMs, scriptLimitMs;
        std::function<void()> program;
        const char* reason;
        double stopMs;
        int status;
        size_t frames;
        std::string said;  ///< the stop's line on standard error, after its time
    } cases[] = {
        {"never draws", 0, 0, waitForever, "script-limit", 500.0 + host::DefaultScriptLimitMs, host::ExitNoFrame, 0,
         "script-limit (" + std::to_string(host::DefaultScriptLimitMs) +
             " ms after the script's end, --after-script), before the program presented a frame"},
        {"draws once", 0, 0, [&] { Display().frame(0); waitForever(); }, "idle", 1500.0, 0, 1, "idle (nothing drawn for a second after the script's end)"},
        {"starts slowly, then draws once", 20'000, 0,
         [&] {
             Event e;
             eventCreate(&e, false);
             eventWait(&e, 5'000'000'000);
             Display().frame(0);
             waitForever();
         },
         "idle", 6016.666, 0, 1, "idle (nothing drawn for a second after the script's end)"},
        {"draws all the time", 0, 2000, [] { for (Display d;;) d.frame(0); }, "script-limit", 2500.0, 0, 149,
         "script-limit (2000 ms after the script's end, --after-script)"},  // vsyncs at 16.7 ... 2483.3 ms
        {"draws all the time, max-time", 250, 0, [] { for (Display d;;) d.frame(0); }, "max-time", 250.0, 0, 14, "max-time (--max-time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Thirty frames put the script's end at 500 ms, the base of the stop times. A program that
        // drew early is idle at 500 + 1000 ms. The slow one draws at the first sync after 5000 ms,
        // at 5016.666 ms, so its second counts from there. For the limits, a sync that falls on
        // the stop time itself gives no frame: sync 150 is at 2500 ms, so 149 frames; sync 15 is
        // at 250 ms, so 14.
        auto cfg = config("wait 30\n");
        cfg.maxTimeMs = c.maxTimeMs;
        cfg.scriptLimitMs = c.scriptLimitMs;
        auto run = test::runInChild(cfg, [&](int, char**) {
            c.program();
            // Not reached when the console stops the run; a status of 9 would mean that the
            // program ended by itself.
            return 9;
        });
        EXPECT_EQ(run.status, c.status);
        auto stop = run.events("stop");
        ASSERT_EQ(stop.size(), 1u);
        EXPECT_EQ(stop[0]["reason"], c.reason);
        EXPECT_NEAR(ms(stop[0]), c.stopMs, 0.001);
        EXPECT_EQ(run.events("frame").size(), c.frames);
        // The stop line has its time in front, so the search starts at " ms: " and runs to the
        // newline, which catches extra words at the end.
        EXPECT_NE(run.stderrText.find(" ms: " + c.said + "\n"), std::string::npos) << run.stderrText;
    }
}

TEST(Console, ScriptDrivesButtonsSticksAndTouch) {
    // Only `wait` moves the script's time here: hold, stick and touch take effect together at time
    // 0, release and lift together one frame later.
    const std::string script = "hold L ddown\nstick R 0 -32767\ntouch 100 200\nwait 1\nrelease\nlift\nwait 1\n";
    auto run = test::runInChild(config(script), [](int, char**) {
        PadState pad;
        padInitializeAny(&pad);
        hidInitializeTouchScreen();
        Event e;
        eventCreate(&e, false);
        padUpdate(&pad);
        HidTouchScreenState ts{};
        size_t n = hidGetTouchScreenStates(&ts, 1);
        // A stick pushed far enough also counts as a direction button, so StickRDown joins the two
        // held buttons although the script never names it.
        bool first = padGetButtons(&pad) == (HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickRDown) &&
                     padGetStickPos(&pad, 1).y == -32767 && n == 1 && ts.count == 1 && ts.touches[0].x == 100 &&
                     ts.touches[0].y == 200;
        // 20 ms goes past frame 1 at 16.7 ms, where the script lets go.
        eventWait(&e, 20'000'000);
        padUpdate(&pad);
        hidGetTouchScreenStates(&ts, 1);
        // `release` lets go of the buttons but leaves the stick where it was, so its direction
        // button is still reported.
        bool second = padGetButtons(&pad) == HidNpadButton_StickRDown && ts.count == 0;
        return first && second ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
}

namespace {

// A window's link block, handed to the programs run meanwhile as the simulator hands it.
struct WindowLink {
    int fd = memfd_create("vireo-link-test", 0);
    host::LinkBlock* link = nullptr;
    WindowLink() {
        if (fd < 0 || ftruncate(fd, sizeof(host::LinkBlock)) != 0) return;
        void* mapped = mmap(nullptr, sizeof(host::LinkBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return;
        link = static_cast<host::LinkBlock*>(mapped);
        link->magic = host::LinkMagic;
        setenv("VIREO_LINK_FD", std::to_string(fd).c_str(), 1);
    }
    ~WindowLink() {
        unsetenv("VIREO_LINK_FD");
        if (link != nullptr) munmap(link, sizeof(host::LinkBlock));
        if (fd >= 0) close(fd);
    }
    WindowLink(const WindowLink&) = delete;
    WindowLink& operator=(const WindowLink&) = delete;
};

}  // namespace

// The window's inspector: the console listens to the screen reports while it is shown, hands
// the latest one over and drops it once unheard (it would go stale), and tells with each frame
// what the frame redrew; a redraw report it cannot read tells nothing.
TEST(Console, TheInspectorGetsTheLatestReportAndEachFramesRedraw) {
    WindowLink window;
    ASSERT_NE(window.link, nullptr);
    host::LinkBlock* link = window.link;
    std::memcpy(link->report, "stale", 5);  // the previous program's
    link->reportSize = 5;

    auto run = test::runInChild(config(), [link](int, char**) {
        auto say = [](std::string_view text) { svcOutputDebugString(text.data(), text.size()); };
        auto report = [link] { return std::string(link->report, link->reportSize); };
        if (link->reportSize != 0) return 1;
        if (detectDebugger()) return 2;
        link->inspecting = 1;
        if (!detectDebugger()) return 3;
        say(R"(vireo-screen {"shown":false})");
        if (report() != R"({"shown":false})") return 4;
        Display d;
        // What each frame is told, and what the window then finds with it.
        const struct {
            const char* told;
            u32 count;
        } frames[] = {
            {"vireo-redraw 2 0 0 448 70 10 600 20 5", 2},
            {nullptr, host::LinkRedrawUnknown},  // a frame that told nothing
            {"vireo-redraw whole", host::LinkRedrawWhole},
            {"vireo-redraw 0", 0},
            {"vireo-redraw 2 1 2 3 4", host::LinkRedrawUnknown},  // cut short
            {"vireo-redraw 99 0 0 1 1", host::LinkRedrawUnknown},  // more than the link holds
            {"vireo-redraw 1 0 0 -4 1", host::LinkRedrawUnknown},
        };
        for (const auto& f : frames) {
            if (f.told) say(f.told);
            d.frame(0xF00F);
            if (link->redrawCount != f.count) return 10;
        }
        d.frame(0xF00F);
        if (link->redrawCount != host::LinkRedrawUnknown) return 11;
        say("vireo-redraw 2 0 0 448 70 10 600 20 5");
        d.frame(0xF00F);
        const s32 second[4] = {link->redraw[1][0], link->redraw[1][1], link->redraw[1][2], link->redraw[1][3]};
        if (second[0] != 10 || second[1] != 600 || second[2] != 20 || second[3] != 5) return 12;
        // The inspector goes away: the program stops reporting, and the report it left goes too.
        link->inspecting = 0;
        if (detectDebugger()) return 13;
        return link->reportSize == 0 ? 0 : 14;
    });
    EXPECT_EQ(run.status, 0) << run.stderrText;
    // Neither kind of report reaches the log as debug text.
    EXPECT_TRUE(run.events("log").empty());
}

// The window's side of the console: its input is taken at each vertical sync, before the
// program runs, and every change is kept, in frame order, for the window's recorder; the next
// program of the loader cycle starts with the input the last one took.
TEST(Console, WindowInputIsTakenAtEachVerticalSyncAndEveryChangeIsKept) {
    WindowLink window;
    ASSERT_NE(window.link, nullptr);
    host::LinkBlock* link = window.link;
    link->buttons = HidNpadButton_A;
    constexpr u64 StickRight = HidNpadButton_StickLRight;

    auto first = test::runInChild(config(), [link](int, char**) {
        PadState pad;
        padInitializeAny(&pad);
        Event e;
        eventCreate(&e, false);
        auto buttonsAfter = [&](u64 ns) {
            eventWait(&e, ns);
            padUpdate(&pad);
            return padGetButtons(&pad);
        };
        bool ok = buttonsAfter(0) == 0;                    // nothing taken before the first sync
        ok = ok && buttonsAfter(25'000'000) == HidNpadButton_A;  // the sync at 16.7 ms
        link->buttons = HidNpadButton_B;
        link->sticks[0] = 32767;
        ok = ok && buttonsAfter(5'000'000) == HidNpadButton_A;  // 30 ms: not before the next sync
        ok = ok && buttonsAfter(28'340'000) == (HidNpadButton_B | StickRight);  // 58.34 ms
        link->buttons = 0;
        link->homePresses.fetch_add(1);
        ok = ok && buttonsAfter(20'000'000) == StickRight;  // 78.34 ms
        link->buttons = HidNpadButton_X;                  // never taken: the program ends first
        return ok ? 0 : 1;
    });
    EXPECT_EQ(first.status, 0) << first.stderrText;
    EXPECT_EQ(first.events("home").size(), 1u);
    struct Change {
        u64 frame, buttons;
        s32 stickX;
        u32 home;
    };
    auto changes = [&] {
        std::vector<Change> out;
        for (u64 i = 0; i < link->deliveredCount; ++i) {
            const host::LinkInput& d = link->delivered[i];
            out.push_back({d.frame, d.buttons, d.sticks[0], d.home});
        }
        return out;
    };
    auto same = [](const std::vector<Change>& a, const std::vector<Change>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Change& x, const Change& y) {
                   return x.frame == y.frame && x.buttons == y.buttons && x.stickX == y.stickX && x.home == y.home;
               });
    };
    // Frame 1 took A; 2 took B and the stick; 3 saw no change; 4 the release and HOME.
    EXPECT_TRUE(same(changes(), {{1, HidNpadButton_A, 0, 0}, {2, HidNpadButton_B, 32767, 0}, {4, 0, 32767, 1}}));
    EXPECT_EQ(link->vsyncFrame.load(), 4u);

    auto second = test::runInChild(config(), [](int, char**) {
        PadState pad;
        padInitializeAny(&pad);
        Event e;
        eventCreate(&e, false);
        padUpdate(&pad);
        const bool resumed = padGetButtons(&pad) == StickRight;  // as the first program left it
        eventWait(&e, 20'000'000);
        padUpdate(&pad);
        return resumed && padGetButtons(&pad) == (HidNpadButton_X | StickRight) ? 0 : 1;
    });
    EXPECT_EQ(second.status, 0) << second.stderrText;
    EXPECT_EQ(link->deliveredCount.load(), 4u);
    EXPECT_EQ(link->delivered[3].buttons.load(), HidNpadButton_X);
}

TEST(Console, InputPermissionRequestsAreLoggedAndKeptPerProcess) {
    auto run = test::runInChild(config(), [](int, char**) {
        // The request goes out as the raw bytes of this struct, so the padding is spelled out: one
        // byte, seven unused, then the aruid at offset 8.
        struct {
            u8 permit;
            u8 pad[7];
            u64 aruid;
        } in{0, {}, 0x80};
        Result rc = serviceDispatchIn(hidsysGetServiceSession(), 503, in);
        return rc == 0 ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0);
    auto p = run.events("input_permission");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["aruid"], 0x80);
    EXPECT_EQ(p[0]["permit"], false);
}

TEST(Console, ServiceFailureIsReported) {
    auto c = config();
    c.failService = "vi";
    c.failResult = 0x1234;
    // The program must get exactly the configured result from the service's initialisation, not
    // just some failure.
    auto run = test::runInChild(c, [](int, char**) { return viInitialize(ViServiceType_Manager) == 0x1234 ? 0 : 1; });
    EXPECT_EQ(run.status, 0);
}

TEST(Console, FileSystemStaysInsideTheCard) {
    const std::string card = test::makeTempDir("vireo-test-card");
    std::filesystem::create_directories(card + "/config/vireo");
    std::ofstream(card + "/config/vireo/config.ini") << "[vireo]\nkey_combo=A\n";
    std::ofstream(card + "/../vireo-outside.txt") << "secret";
    symlink("/etc/passwd", (card + "/link").c_str());
    std::filesystem::create_directories(card + "/switch/.overlays/dir.ovl");
    auto c = config();
    c.sdRoot = card;
    auto run = test::runInChild(c, [](int, char**) {
        FsFileSystem fs;
        if (fsOpenSdCardFileSystem(&fs) != 0) return 1;
        FsFile f;
        if (fsFsOpenFile(&fs, "/config/vireo/config.ini", FsOpenMode_Read, &f) != 0) return 2;
        s64 size = 0;
        fsFileGetSize(&f, &size);
        std::string text(static_cast<size_t>(size), '\0');
        u64 read = 0;
        fsFileRead(&f, 0, text.data(), text.size(), FsReadOption_None, &read);
        fsFileClose(&f);
        if (text != "[vireo]\nkey_combo=A\n" || read != 20) return 3;
        for (const char* bad : {"/../vireo-outside.txt", "/link", "/switch/.overlays/dir.ovl", "/missing", "config/vireo/config.ini"})
            if (fsFsOpenFile(&fs, bad, FsOpenMode_Read, &f) == 0) return 4;
        fsFsClose(&fs);
        // "sdmc:/" paths work only while the card is mounted.
        if (std::filesystem::exists("sdmc:/config/vireo/config.ini")) return 5;
        if (fsdevMountSdmc() != 0 || !std::filesystem::exists("sdmc:/config/vireo/config.ini")) return 6;
        if (fsdevUnmountDevice("sdmc") != 0 || std::filesystem::exists("sdmc:/config")) return 7;
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    std::filesystem::remove_all(card);
    std::filesystem::remove(std::filesystem::path(card).parent_path() / "vireo-outside.txt");
}

TEST(Console, FatalThrowLogsAndEndsWithItsStatus) {
    // fatalThrow does not return, so the lambda has no return statement; the stated type keeps it
    // from being deduced as void, which runInChild's other programs do not return.
    auto run = test::runInChild(config(), [](int, char**) -> int { fatalThrow(0xCAFE); });
    EXPECT_EQ(run.status, host::ExitFatal);
    ASSERT_EQ(run.events("fatal").size(), 1u);
    EXPECT_EQ(run.events("fatal")[0]["result"], 0xCAFE);
}

// For example E2 80 A6 gives 2 << 12 | 0 << 6 | 0x26 = 0x2026. A refused sequence gives length -1,
// while a lone NUL is a valid character of one byte.
TEST(Console, DecodesUtf8Strictly) {
    struct Case {
        std::vector<u8> bytes;
        ssize_t length;
        u32 cp;
    } cases[] = {
        {{'A'}, 1, 'A'},
        {{0}, 1, 0},
        {{0xC3, 0xA9}, 2, 0xE9},
        {{0xE2, 0x80, 0xA6}, 3, 0x2026},
        {{0xEE, 0x85, 0x90}, 3, 0xE150},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
        {{0x80}, -1, 0},              // lone continuation byte
        {{0xC0, 0xAF}, -1, 0},        // overlong
        {{0xED, 0xA0, 0x80}, -1, 0},  // surrogate
        {{0xE2, 0x80, 0}, -1, 0},     // cut short by the end of the string
        {{0xF4, 0x90, 0x80, 0x80}, -1, 0},  // beyond U+10FFFF
        {{0xFF}, -1, 0},
    };
    for (const auto& c : cases) {
        std::vector<u8> s = c.bytes;
        // The closing NUL gives the decoder an end to stop at: a lone lead byte such as 0xFF is
        // followed by 0 and not by memory outside the vector.
        s.push_back(0);
        // Starts at a value that is no code point, so a decoder that reports a length without
        // storing a result is caught.
        uint32_t cp = 0xFFFFFFFF;
        EXPECT_EQ(decode_utf8(&cp, s.data()), c.length);
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(Console, DeswizzlesTheBlockLinearLayout) {
    // Pixel indices of a 448-pixel-wide buffer in the block-linear layout, block height 16 GOBs.
    struct Case {
        // A GOB is 64 bytes by 8 rows, or 256 pixels, so (0, 8) has index 256. A block stacks 16
        // of them, so (32, 0) has 16 * 256 = 4096. The stride of 896 bytes is 14 blocks, so the
        // next row of blocks, (0, 128), starts at 14 * 4096 = 57344.
        u32 x, y, index;
    } cases[] = {{0, 0, 0},      {1, 0, 1},       {8, 0, 16},       {16, 0, 128},   {31, 0, 151},
                 {32, 0, 4096},  {0, 1, 8},       {0, 2, 32},       {0, 8, 256},    {0, 16, 512},
                 {0, 127, 3944}, {0, 128, 57344}, {447, 719, 342527}};
    for (const auto& c : cases) EXPECT_EQ(host::blockLinearOffset(c.x, c.y, 896) / 2, c.index) << c.x << "," << c.y;
    // Every pixel back in place, also for a width that ends in a part of an eight-pixel group.
    struct Size {
        u32 width, height;
    } sizes[] = {{448, 720}, {100, 37}};
    for (const Size& size : sizes) {
        // Rounds up to whole GOBs across and whole blocks down: 100 pixels are 200 bytes and
        // become 256, and 37 rows become 128. A smaller buffer would be overrun, since pixels of
        // one block are spread over all of it.
        const u32 stride = (size.width * 2 + 63) / 64 * 64, heightAligned = (size.height + 127) / 128 * 128;
        std::vector<u16> bl(stride / 2 * heightAligned, 0);
        for (u32 y = 0; y < size.height; ++y)
            for (u32 x = 0; x < size.width; ++x)
                bl[host::blockLinearOffset(x, y, stride) / 2] = static_cast<u16>(x ^ (y << 7));
        std::vector<u16> linear;
        host::deswizzle(bl.data(), size.width, size.height, stride, linear);
        // The result has no padding: its rows are `width` pixels long, not the stride. The assert
        // also guards the indexing below.
        ASSERT_EQ(linear.size(), size_t{size.width} * size.height);
        for (u32 y = 0; y < size.height; ++y)
            for (u32 x = 0; x < size.width; ++x)
                ASSERT_EQ(linear[y * size.width + x], static_cast<u16>(x ^ (y << 7))) << size.width << ": " << x << "," << y;
    }
}

TEST(Script, RejectsMalformedLinesWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"wait 1\nfly\n", "s:2: unknown command 'fly'"},
        {"hold\n", "s:1: 'hold' takes at least one button name"},
        {"# comment\n\npress A Q\n", "s:3: unknown button 'Q'"},
        {"wait -1\n", "s:1: 'wait' takes one frame count (0 ... 1000000000)"},
        {"wait 1x\n", "s:1: 'wait' takes one frame count (0 ... 1000000000)"},
        {"stick L 40000 0\n", "s:1: 'stick' takes L or R and two positions (-32767 ... 32767)"},
        {"stick M 0 0\n", "s:1: 'stick' takes L or R and two positions (-32767 ... 32767)"},
        {"touch 1\n", "s:1: 'touch' takes two coordinates (0 ... 4095)"},
        {"home now\n", "s:1: 'home' takes no arguments"},
        {"shot\n", "s:1: 'shot' takes one file name (in double quotes when it holds spaces)"},
        {"tap \"Clock\n", "s:1: a double quote is not closed"},
        {"tap Two Words\n", "s:1: 'tap' takes one text (in double quotes when it holds spaces)"},
        {"select\n", "s:1: 'select' takes one text (in double quotes when it holds spaces)"},
        {"tap \"\xff\"\n", "s:1: '\xff' is not valid UTF-8"},
        {"expect\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        {"expect shown now\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        {"expect focused\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        {"expect value Clock\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        {"expect value Clock \"1.0\" more\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        {"expect gone x\n", "s:1: 'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE or frame PNG"},
        // Control bytes are escaped, a huge word cut, and the script's total time capped.
        {"f\x1b[2Jy\n", "s:1: unknown command 'f\\x1b[2Jy'"},
        {"\xEF\xBB\xBFhold A\npress \x07\n", "s:2: unknown button '\\x07'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(host::checkScript(c.text, "s", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    {
        std::string error;
        EXPECT_TRUE(host::checkScript("\xEF\xBB\xBFwait 1\n", "s", error)) << "a byte-order mark is accepted: " << error;
        EXPECT_FALSE(host::checkScript("fly" + std::string(1 << 20, 'y') + "\n", "s", error));
        EXPECT_EQ(error, "s:1: unknown command 'fly" + std::string(61, 'y') + "'... (1048579 bytes)");
        // Escapes count towards the cut: 200 control bytes show as sixteen escapes, not 800 bytes.
        EXPECT_FALSE(host::checkScript("timezone " + std::string(200, '\x17') + "\n", "s", error));
        std::string sixteen;
        for (int i = 0; i < 16; ++i) sixteen += "\\x17";
        EXPECT_EQ(error, "s:1: 'timezone' takes a time zone of the host's database, such as Europe/Paris, not '" +
                             sixteen + "'... (200 bytes)");
        // Sixty waits of 10^9 frames pass the cap; the wrap of the nanoseconds is far beyond.
        std::string waits;
        for (int i = 0; i < 61; ++i) waits += "wait 1000000000\n";
        EXPECT_FALSE(host::checkScript(waits, "s", error));
        EXPECT_EQ(error, "s:61: the script's waits add up to more than 60000000000 frames");
    }
}

// Inside quotes a doubled quote stands for one quote and a # is plain text. An empty pair of
// quotes is a word of its own, so `expect focused ""` keeps three words. Tabs and a trailing
// carriage return separate words like spaces do.
TEST(Script, QuotedWordsFollowTheLoadersArgumentRule) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"tap \"Clock Two\"  # a comment", {"tap", "Clock Two"}},
        {"tap \"my \"\"odd\"\" clock\"", {"tap", "my \"odd\" clock"}},
        {"tap \"#1 entry\" # only this is a comment", {"tap", "#1 entry"}},
        {"select Eintr\xc3\xa4ge", {"select", "Eintr\xc3\xa4ge"}},
        {"expect focused \"\"", {"expect", "focused", ""}},
        {"\tpress\tA\r", {"press", "A"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string source;
        EXPECT_TRUE(host::splitScriptLine(c.line, words, source)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

namespace {

/// A console stand-in that records what the script driver does to the controllers, and when.
struct RecordingHost : host::ScriptHost {
    host::InputState in;
    host::Screen shown;
    std::vector<std::pair<u64, u64>> buttonsAt;  // (frame, buttons) at every change
    std::vector<std::string> judgements;
    host::InputState& input() override { return in; }
    void systemButton(bool) override {}
    void requestClose() override {}
    void shot(const std::string&) override {}
    void expectFrame(const host::ScriptCommand&) override {}
    const host::Screen& screen() override { return shown; }
    std::optional<std::string> lastNextLoad() override { return std::nullopt; }
    std::string editCard(const host::ScriptCommand&) override { return ""; }
    void setSystem(const host::ScriptCommand&) override {}
    void judged(const host::ScriptCommand& cmd, bool passed, const std::string& expected, const std::string& found) override {
        judgements.push_back(std::to_string(cmd.line) + (passed ? " passed" : " failed: expected " + expected + ", found " + found));
    }
    /// Runs the driver frame by frame until it ends or `frames` have passed.
    void drive(host::ScriptDriver& d, u64 frames) {
        for (u64 f = 0; f <= frames && !d.ended(); ++f) {
            const u64 before = in.buttons;
            d.run(host::frameTimeNs(f), *this);
            if (in.buttons != before) buttonsAt.emplace_back(f, in.buttons);
        }
    }
};

}  // namespace

TEST(Script, DriverKeepsTheTimetableOfTimedCommands) {
    // Mixed case is on purpose: command and button names are accepted in either.
    host::Script s;
    std::string error;
    ASSERT_TRUE(host::parseScript("PRESS a lsdown  # both\nwait 2\nhold B\nRELEASE\n", "s", s, error)) << error;
    host::ScriptDriver driver(std::move(s));
    RecordingHost h;
    h.drive(driver, 20);
    const u64 both = HidNpadButton_A | HidNpadButton_StickLDown;
    // Up after 3 frames; B goes down and up at once 2 frames later, so no change shows then.
    EXPECT_EQ(h.buttonsAt, (std::vector<std::pair<u64, u64>>{{0, both}, {3, 0}}));
    EXPECT_TRUE(driver.ended());
    // Three frames of press and two of wait make five: 5/60 s, cut to whole nanoseconds.
    EXPECT_EQ(driver.endNs(), 83'333'333u);
}

TEST(Script, SelectPressesTowardItsElementAndStopsWhenTheFocusIsStuck) {
    // A screen of three items, the focus on the first; nothing the driver presses moves it.
    host::Screen screen;
    ASSERT_TRUE(host::parseScreenReport(
        R"({"shown":true,"root":{"kind":"list","x":0,"y":0,"w":448,"h":720,"focused":false,"children":[
            {"kind":"list-item","x":0,"y":0,"w":448,"h":70,"text":"One","focused":true,"children":[]},
            {"kind":"list-item","x":0,"y":70,"w":448,"h":70,"text":"Two","focused":false,"children":[]},
            {"kind":"list-item","x":0,"y":140,"w":448,"h":70,"text":"Three","focused":false,"children":[]}]}})",
        screen));
    host::Script s;
    std::string error;
    ASSERT_TRUE(host::parseScript("select One\nselect Three\n", "s", s, error)) << error;
    host::ScriptDriver driver(std::move(s));
    RecordingHost h;
    h.shown = screen;
    h.drive(driver, 100);
    EXPECT_TRUE(driver.failed());
    // "One" is focused already: no press. "Three" lies below: one Down press, which changed nothing.
    EXPECT_EQ(h.buttonsAt, (std::vector<std::pair<u64, u64>>{{0, HidNpadButton_Down}, {3, 0}}));
    EXPECT_EQ(h.judgements, std::vector<std::string>{"2 failed: expected focus on \"Three\", found focus stuck on \"One\" after 1 presses (the last one moved neither the focus nor the view)"});
}

TEST(Loader, SplitsArgumentsAsTheConsoleLoaderDoes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(sim::splitArguments("clock.ovl  --skipCombo"), (V{"clock.ovl", "--skipCombo"}));
    EXPECT_EQ(sim::splitArguments("\"my clock.ovl\" --skipCombo"), (V{"my clock.ovl", "--skipCombo"}));
    EXPECT_EQ(sim::splitArguments(""), V{});
    // A quoted empty string is an argument, whereas the empty line above gives none.
    EXPECT_EQ(sim::splitArguments("\"\" x"), (V{"", "x"}));
    EXPECT_EQ(sim::splitArguments("\"my \"\"odd\"\" clock.ovl\"  --skipCombo"), (V{"my \"odd\" clock.ovl", "--skipCombo"}));
    // In the first word the outer quotes enclose a doubled one, which leaves a single quote. In
    // a""b the pair opens and closes an empty quoted part, so nothing is added.
    EXPECT_EQ(sim::splitArguments("\"\"\"\" a\"\"b"), (V{"\"", "ab"}));  // doubled quotes count inside quotes only
    // Inside quotes a tab stays part of the argument, and a quote that is never closed takes the
    // rest of the line with both its spaces.
    EXPECT_EQ(sim::splitArguments("\"tab\there\" \"unclosed  x"), (V{"tab\there", "unclosed  x"}));
}

// A state file of the wrong shape counts as holding nothing, rather than throwing or keeping half
// a request (found by the loader fuzzer).
TEST(Loader, StateOfTheWrongShapeHoldsNoRequest) {
    // The first has a wrong type in each field. In the second only args_hex is not hexadecimal,
    // and the path must be dropped with it. In the third path_hex is a number instead of a string.
    const char* texts[] = {
        R"({"time_ns":"soon","stopped":1,"next_load":[1]})",
        R"({"next_load":{"path_hex":"616263","args_hex":"zz"}})",
        R"({"next_load":{"path_hex":616263,"args_hex":""}})",
    };
    for (const char* text : texts) {
        const auto state = sim::parseLoaderState(text);
        // An object with bad fields still gives a state, just an empty one; text whose top level
        // is no object, such as the array below, gives none.
        ASSERT_TRUE(state) << text;
        EXPECT_FALSE(state->hasNextLoad) << text;
        EXPECT_EQ(state->path, "") << text;
        EXPECT_EQ(state->timeNs, 0u) << text;
    }
    EXPECT_FALSE(sim::parseLoaderState("[]"));
}

TEST(Loader, FindsTheHostProgramAndKeepsPathsOnTheCard) {
    // The "sdmc:/" prefix is replaced by the card's folder. A path that contains ".." or lacks the
    // prefix gives no value.
    EXPECT_EQ(sim::cardPath("sdmc:/switch/.overlays/a.ovl", "/card").value(), "/card/switch/.overlays/a.ovl");
    EXPECT_FALSE(sim::cardPath("sdmc:/switch/../../etc/passwd", "/card"));
    EXPECT_FALSE(sim::cardPath("/etc/passwd", "/card"));
    const std::string dir = test::makeTempDir();
    // The line follows NUL bytes directly, with no newline in front, and is found all the same.
    std::ofstream(dir + "/a.ovl") << std::string(100, '\0') << "VIREO-HOST-PROGRAM=vireo-demo\n";
    // The name has to be a bare program name; one with slashes counts as no name, so a file cannot
    // choose a program elsewhere.
    std::ofstream(dir + "/b.ovl") << "VIREO-HOST-PROGRAM=../../bin/sh\n";
    EXPECT_EQ(sim::hostProgramOf(dir + "/a.ovl"), "vireo-demo");
    EXPECT_EQ(sim::hostProgramOf(dir + "/b.ovl"), "");
    EXPECT_EQ(sim::hostProgramOf(dir + "/missing.ovl"), "");

    // Large files: a 5 MB image from the writer (the name at its image's end), and 5 MB of other
    // bytes with the line straddling a megabyte boundary (found by reading the file through).
    ovl::OverlayFileContents contents{"Big", "1.0", std::vector<u8>(5 << 20, 0xAB), "vireo-demo"};
    // The call returns something that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(ovl::writeOverlayFile(dir + "/big.ovl", contents));
    EXPECT_EQ(sim::hostProgramOf(dir + "/big.ovl"), "vireo-demo");
    std::ofstream(dir + "/plain.ovl") << std::string((5 << 20) - 10, 'x') << "\nVIREO-HOST-PROGRAM=vireo-noop\n";
    // The newline sits 7 bytes before the boundary, so "VIREO-" ends the first megabyte and
    // "HOST-PROGRAM" begins the second. A search of each block by itself would miss it.
    std::ofstream(dir + "/straddles.ovl") << std::string((1 << 20) - 7, 'x') << "\nVIREO-HOST-PROGRAM=vireo-noop\n";
    EXPECT_EQ(sim::hostProgramOf(dir + "/plain.ovl"), "vireo-noop");
    EXPECT_EQ(sim::hostProgramOf(dir + "/straddles.ovl"), "vireo-noop");
    std::filesystem::remove_all(dir);
}
