// vireo-sim --window on a virtual X display: real key presses open the menu, start the demo
// overlay and leave it again; screenshots show the composited screen; closing the window ends
// the simulator and every program it started. This is the one place where real time cannot be
// avoided: every step waits for its evidence in the event log, with a deadline, never a fixed
// pause.
#include "cards.hpp"
#include "console_run.hpp"
#include "window.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;
/// Generous: a loaded two-core machine runs the simulator, its program and the X server.
constexpr auto StepDeadline = std::chrono::seconds(30);

std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
    return "";
}

/// Runs a program to its end with DISPLAY set and returns its standard output.
std::string run(const std::vector<std::string>& argv, const std::string& display, int* status = nullptr) {
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (status) *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return text;
}

using vireo::test::readJsonLines;

bool readPng(const std::string& path, vireo::sim::Image& img) {
    std::string error;
    return vireo::sim::readPng(path, img, error);
}

/// The parent of `pid`, or -1 when it is gone. A process can end between the listing of /proc
/// and the read of its stat file, which then fails (an ifstream would throw), so plain reads.
pid_t parentOf(pid_t pid) {
    std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (in == nullptr) return -1;
    char buffer[1024];
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    const std::string stat(buffer, got);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid = -1;
    rest >> state >> ppid;
    return ppid;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> kids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (parentOf(pid) == parent) kids.push_back(pid);
    }
    return kids;
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VIREO_WITH_SDL
        GTEST_SKIP() << "vireo-sim was built without SDL2";
#endif
        if (onPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(onPath("xdotool").empty()) << "xdotool is needed to press keys in the window";
        m_dir = vireo::test::makeTempDir("vireo-window-run");
        // Programs that outlive the simulator would be handed to this process: the check that
        // none remains sees them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        startXvfb();
    }

    void TearDown() override {
        if (m_sim > 0 && waitpid(m_sim, nullptr, WNOHANG) == 0) {
            kill(m_sim, SIGKILL);
            waitpid(m_sim, nullptr, 0);
        }
        for (pid_t p : childrenOf(getpid()))
            if (p != m_xvfb) kill(p, SIGKILL);
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (!m_dir.empty() && !HasFailure()) fs::remove_all(m_dir);
        if (HasFailure()) std::fprintf(stderr, "window run files kept in %s\n", m_dir.c_str());
    }

    void startXvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_xvfb = fork();
        if (m_xvfb == 0) {
            close(fds[0]);
            if (int null = open("/dev/null", O_WRONLY); null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            // -displayfd: the server takes the first free display number and tells it here.
            // -noreset: otherwise the server resets each time its last client (the probe below)
            // leaves, and a client that connects during a reset can be turned away.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   "1280x800x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + StepDeadline;
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not report its display";
        m_display = ":" + number.substr(0, number.find('\n'));
        // And it takes clients.
        ASSERT_TRUE(waitFor(
            [&] {
                int status = -1;
                run({"xdotool", "getdisplaygeometry"}, m_display, &status);
                return status == 0;
            },
            "X display"));
    }

    /// vireo-sim --window with the log and the shots in the test's folder, then `args` (default:
    /// the sample card); `programs` goes before PATH, where the loader looks for programs.
    void startSim(std::vector<std::string> args = {"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard"},
                  const std::string& programs = "") {
        m_log = m_dir + "/log.jsonl";
        m_shots = m_dir + "/shots";
        const std::string sim = std::string(VIREO_BIN_DIR) + "/vireo-sim";
        args.insert(args.begin(), {sim, "--window", "--log", m_log, "--shots", m_shots});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const char* path = std::getenv("PATH");
        const std::string searched = programs.empty() ? (path ? path : "") : programs + ":" + (path ? path : "");
        std::fflush(nullptr);
        m_sim = fork();
        if (m_sim == 0) {
            if (chdir(m_dir.c_str()) != 0) _exit(127);
            if (int out = open("sim.out", O_WRONLY | O_CREAT | O_TRUNC, 0644); out >= 0) dup2(out, 1);
            if (int err = open("sim.err", O_WRONLY | O_CREAT | O_TRUNC, 0644); err >= 0) dup2(err, 2);
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("PATH", searched.c_str(), 1);
            execv(sim.c_str(), argv.data());
            _exit(127);
        }
    }

    /// The simulator's window, once it has the keyboard focus (there is no window manager to
    /// give it); empty (and a failure) if it does not come.
    std::string focusedWindow() {
        std::string window;
        if (!waitFor(
                [&] {
                    std::istringstream ids(xdotool({"search", "--name", "^vireo-sim"}));
                    ids >> window;
                    return !window.empty();
                },
                "window"))
            return "";
        if (!waitFor(
                [&] {
                    xdotool({"windowfocus", window});
                    return xdotool({"getwindowfocus"}).find(window) == 0;
                },
                "keyboard focus"))
            return "";
        return window;
    }

    /// Waits for the hidden menu's framebuffers, then shows it with the combination; the entry at
    /// which it took the game's input, or -1.
    long showMenu() {
        const long menuReady = waitForEntry(0, "framebuffer_create");
        return menuReady < 0 ? -1 : showWithCombination(size_t(menuReady));
    }

    /// Presses the combination key until the overlay started at entry `from` takes the game's
    /// input; the entry that says so, or -1.
    long showWithCombination(size_t from) {
        long shown = -1;
        // Pressed again only if the overlay has not shown after a long while.
        for (int attempt = 0; attempt < 3 && shown < 0; ++attempt) {
            key("F1");
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (shown < 0 && Clock::now() < deadline) {
                shown = find(readJsonLines(m_log), from, "input_permission", gameLosesInput);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GE(shown, 0) << "the combination key did not show the overlay\n" << simOutput();
        return shown;
    }

    /// Waits until the window's title holds each of `parts`.
    /// F12, and the screenshot it saved as vireo-shot-NNNN.png (`number`); false when none came.
    bool screenshot(int number, vireo::sim::Image& shot) {
        key("F12");
        char name[32];
        std::snprintf(name, sizeof name, "/vireo-shot-%04d.png", number);
        const std::string path = m_shots + name;
        return waitFor([&] { return simOutput().find("screenshot " + path) != std::string::npos; }, "screenshot") &&
               readPng(path, shot);
    }

    bool waitForTitle(const std::string& window, const std::vector<std::string>& parts) {
        std::string title;
        const bool found = waitFor(
            [&] {
                title = xdotool({"getwindowname", window});
                return std::all_of(parts.begin(), parts.end(),
                                   [&](const std::string& p) { return title.find(p) != std::string::npos; });
            },
            "title");
        if (!found) ADD_FAILURE() << "the last title: " << title;
        return found;
    }

    static bool gameLosesInput(const json& e) { return e.value("aruid", 0) == 0x80 && !e.value("permit", true); }

    /// Closes the window from outside and waits for the simulator's end.
    void closeWindow(const std::string& window) {
        xdotool({"windowclose", window});
        const pid_t sim = m_sim;
        m_sim = -1;  // reaped here, not by waitFor
        if (!waitFor([&] { return waitpid(sim, &m_simStatus, WNOHANG) == sim; }, "the simulator's end")) m_sim = sim;
    }

    /// Closes the window, as a user ends a session, and requires the simulator's end with status 0.
    void closeAndExpectCleanEnd(const std::string& window) {
        closeWindow(window);
        ASSERT_LT(m_sim, 0) << "the simulator did not end";
        ASSERT_TRUE(WIFEXITED(m_simStatus) && WEXITSTATUS(m_simStatus) == 0) << m_simStatus << "\n" << simOutput();
    }

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return run(args, m_display);
    }

    std::string simOutput() {
        // Not by rdbuf(): an empty file would set the stream's failbit and drop what follows.
        return "--- stdout\n" + vireo::test::readFile(m_dir + "/sim.out") + "--- stderr\n" +
               vireo::test::readFile(m_dir + "/sim.err");
    }

    /// Waits for `ready`, watching that the simulator still runs; false at the deadline.
    bool waitFor(const std::function<bool()>& ready, const char* what) {
        const auto deadline = Clock::now() + StepDeadline;
        while (Clock::now() < deadline) {
            if (ready()) return true;
            if (m_sim <= 0) continue;
            for (pid_t p : childrenOf(m_sim)) m_programs.insert(p);
            if (waitpid(m_sim, &m_simStatus, WNOHANG) == m_sim) {
                m_sim = -1;
                ADD_FAILURE() << "the simulator ended while waiting for " << what << "\n" << simOutput();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no " << what << " within the deadline\n" << simOutput();
        return false;
    }

    /// Index of the first log entry from `from` on with event `name` that `match` accepts; -1 if none.
    long find(const std::vector<json>& log, size_t from, const char* name,
              const std::function<bool(const json&)>& match = [](const json&) { return true; }) {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].value("event", "") == name && match(log[i])) return long(i);
        return -1;
    }

    /// Waits for an entry as find() describes it and returns its index (-1 at the deadline).
    long waitForEntry(size_t from, const char* name,
                      const std::function<bool(const json&)>& match = [](const json&) { return true; }) {
        long at = -1;
        waitFor([&] { return (at = find(readJsonLines(m_log), from, name, match)) >= 0; }, name);
        return at;
    }

    /// Waits until `count` frames have been presented after entry `from`.
    bool waitForFrames(size_t from, size_t count) {
        return waitFor(
            [&] {
                const auto log = readJsonLines(m_log);
                size_t n = 0;
                for (size_t i = from; i < log.size(); ++i) n += log[i].value("event", "") == "frame";
                return n >= count;
            },
            "frames");
    }

    /// A key press in the window that has the keyboard focus (XTEST, as from a real keyboard).
    void key(const std::string& name) { xdotool({"key", name}); }

    std::string m_dir, m_display, m_log, m_shots;
    pid_t m_xvfb = -1, m_sim = -1;
    int m_simStatus = 0;
    std::set<pid_t> m_programs;
};

/// A build's result put in place whole, as a linker that writes beside it and renames does.
void install(const std::string& path, const std::string& bytes) {
    vireo::test::writeText(path + ".new", bytes);
    fs::permissions(path + ".new", fs::perms(0755));
    fs::rename(path + ".new", path);
}

bool argsHaveSkipCombo(const json& entry) {
    for (const auto& a : entry.value("args", json::array()))
        if (a.is_string() && a.get<std::string>() == "--skipCombo") return true;
    return false;
}

}  // namespace

TEST_F(WindowRun, KeysStartTheDemoFromTheMenuAndClosingEndsEverything) {
    startSim();
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty()) << "display " << m_display << ", windows: " << xdotool({"search", "--name", "."});

    // The menu runs hidden: its framebuffers exist, and its poller watches the combination.
    const long menuReady = waitForEntry(0, "framebuffer_create");
    ASSERT_GE(menuReady, 0);
    const long shown = showWithCombination(size_t(menuReady));
    ASSERT_GE(shown, 0);

    // Past the fade-in, then two entries down to "Vireo Demo" (the sample card's third overlay
    // by file name), each move given a dozen frames, and A.
    ASSERT_TRUE(waitForFrames(size_t(shown), 10));
    for (int i = 0; i < 2; ++i) {
        const size_t mark = readJsonLines(m_log).size();
        key("Down");
        ASSERT_TRUE(waitForFrames(mark, 12));
    }
    const size_t beforeA = readJsonLines(m_log).size();
    key("x");

    const long nextLoad = waitForEntry(beforeA, "next_load");
    ASSERT_GE(nextLoad, 0);
    std::vector<json> log = readJsonLines(m_log);
    EXPECT_EQ(log[nextLoad].value("path", ""), "sdmc:/switch/.overlays/demo.ovl");
    const long demoStart = waitForEntry(size_t(nextLoad), "program_start", [](const json& e) {
        return e.value("program", "").ends_with("/vireo-demo");
    });
    ASSERT_GE(demoStart, 0);
    log = readJsonLines(m_log);
    EXPECT_EQ(log[demoStart]["args"], json::array({"demo.ovl", "--skipCombo"}));
    const long demoRuns = waitForEntry(size_t(demoStart), "start");
    ASSERT_GE(demoRuns, 0);
    EXPECT_TRUE(argsHaveSkipCombo(readJsonLines(m_log)[demoRuns])) << readJsonLines(m_log)[demoRuns].dump();

    // The title tells the request and that the game has lost the controllers to the demo.
    ASSERT_TRUE(waitForTitle(window, {"next load: sdmc:/switch/.overlays/demo.ovl", "game input: off"}));

    // F12: the screen as the window shows it, the demo's layer over the game picture.
    ASSERT_TRUE(waitForFrames(size_t(demoRuns), 10));
    const vireo::sim::Image game = vireo::sim::gamePicture();
    vireo::sim::Image shot;
    ASSERT_TRUE(screenshot(1, shot));
    ASSERT_EQ(shot.width, 1920u);
    ASSERT_EQ(shot.height, 1080u);
    auto px = [](const vireo::sim::Image& img, u32 x, u32 y) { return &img.pixels[(size_t(y) * img.width + x) * 4]; };
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LT(px(shot, 600, 1000)[ch], px(game, 600, 1000)[ch]) << "the layer's dark backdrop over the game";
        EXPECT_EQ(px(shot, 1400, 1000)[ch], px(game, 1400, 1000)[ch]) << "right of the layer: the game";
    }

    // B on the demo's first screen ends it; the loader cycle starts the menu again, hidden.
    const size_t beforeB = readJsonLines(m_log).size();
    key("z");
    const long demoExit = waitForEntry(beforeB, "exit");
    ASSERT_GE(demoExit, 0);
    EXPECT_EQ(readJsonLines(m_log)[demoExit].value("status", -1), 0);
    const long menuAgain = waitForEntry(size_t(demoExit), "program_start", [](const json& e) {
        return e["args"] == json::array({"ovlmenu"});
    });
    ASSERT_GE(menuAgain, 0);
    ASSERT_GE(waitForEntry(size_t(menuAgain), "framebuffer_create"), 0);

    // With the menu hidden the screen is the game picture alone.
    ASSERT_TRUE(screenshot(2, shot));
    EXPECT_TRUE(shot.pixels == game.pixels);

    // Closing the window from outside ends the menu and the simulator; nothing stays behind.
    for (pid_t p : childrenOf(m_sim)) m_programs.insert(p);
    EXPECT_FALSE(m_programs.empty());
    closeAndExpectCleanEnd(window);
    const long closed = find(readJsonLines(m_log), size_t(menuAgain), "window_closed");
    EXPECT_GE(closed, 0);
    // The menu ended through its own close path, not killed: its services closed, its exit logged.
    if (closed >= 0) {
        EXPECT_GE(find(readJsonLines(m_log), size_t(closed), "service_close"), 0);
        const long exited = find(readJsonLines(m_log), size_t(closed), "exit");
        ASSERT_GE(exited, 0) << simOutput();
        EXPECT_EQ(readJsonLines(m_log)[exited].value("status", -1), 0);
        EXPECT_LT(find(readJsonLines(m_log), size_t(closed), "kill"), 0);
    }
    for (pid_t p : childrenOf(getpid())) EXPECT_EQ(p, m_xvfb) << "process " << p << " outlived the simulator";
    for (pid_t p : m_programs)
        EXPECT_NE(access(("/proc/" + std::to_string(p)).c_str(), F_OK), 0) << "program " << p << " still exists";
}

// --watch: the overlay an author works on, started from the menu by its overlay file, is rebuilt.
// A half-written file is not started and the overlay goes on; the finished one replaces it at
// the same point of the loader cycle, and the cycle goes on from there.
TEST_F(WindowRun, WatchRelaunchesARebuiltOverlayWhereTheLoaderCycleStood) {
    const std::string bin = m_dir + "/bin", program = bin + "/watched";
    const std::string demo = vireo::test::readFile(std::string(VIREO_BIN_DIR) + "/vireo-demo");
    ASSERT_GT(demo.size(), 4096u);
    install(program, demo);
    vireo::test::Card card;
    card.addOverlay("watched.ovl", "Watched", "1.0", "watched");
    startSim({"--watch", "--sd", card.root()}, bin);
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    const long shown = showMenu();
    ASSERT_GE(shown, 0);
    ASSERT_TRUE(waitForFrames(size_t(shown), 10));
    key("x");  // the one entry
    auto isWatched = [&](const json& e) { return e.value("program", "") == program; };
    const long started = waitForEntry(size_t(shown), "program_start", isWatched);
    ASSERT_GE(started, 0);
    const json launchArgs = readJsonLines(m_log)[started]["args"];
    EXPECT_EQ(launchArgs, json::array({"watched.ovl", "--skipCombo"}));
    ASSERT_TRUE(waitForFrames(size_t(started), 10));

    // Half way through the link: the old file removed, the new one cut off.
    fs::remove(program);
    vireo::test::writeText(program, demo.substr(0, demo.size() / 2));
    fs::permissions(program, fs::perms(0755));
    // (On a loaded machine the watch may see the file missing, or not yet executable, for long
    // enough to say so first.)
    const long waiting = waitForEntry(size_t(started), "relaunch_waiting", [](const json& e) {
        return e.value("reason", "") == "its section headers lie past its end";
    });
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(waitForFrames(size_t(waiting), 10)) << "the overlay goes on";
    for (const char* event : {"relaunch", "exit", "program_start"})
        EXPECT_LT(find(readJsonLines(m_log), size_t(started) + 1, event), 0) << event;
    EXPECT_TRUE(waitForTitle(window, {"watched not relaunched: its section headers lie past its end"}));

    // The link ends: the overlay ends through its close path and starts anew as the menu
    // started it, shown again, at the console's time where it stood.
    {
        std::ofstream rest(program, std::ios::binary | std::ios::app);
        rest.write(demo.data() + demo.size() / 2, std::streamsize(demo.size() - demo.size() / 2));
    }
    const long relaunch = waitForEntry(size_t(waiting), "relaunch");
    ASSERT_GE(relaunch, 0);
    const long asked = waitForEntry(size_t(relaunch), "exit_request");
    ASSERT_GE(asked, 0);
    const long exited = waitForEntry(size_t(relaunch), "exit");
    const long again = waitForEntry(size_t(relaunch), "program_start");
    ASSERT_GE(exited, 0);
    ASSERT_GE(again, 0);
    std::vector<json> log = readJsonLines(m_log);
    EXPECT_EQ(log[asked].value("reason", ""), "relaunch");
    EXPECT_EQ(log[exited].value("status", -1), 0);
    EXPECT_LT(find(log, size_t(relaunch), "window_closed"), 0);
    EXPECT_LT(find(log, size_t(relaunch), "kill"), 0);
    EXPECT_EQ(log[again].value("program", ""), program);
    EXPECT_EQ(log[again]["args"], launchArgs);
    EXPECT_GE(log[again].value("t", 0.0), log[exited].value("t", 1e18));
    const long shownAgain = waitForEntry(size_t(again), "input_permission", gameLosesInput);
    ASSERT_GE(shownAgain, 0);
    ASSERT_TRUE(waitForTitle(window, {"relaunched watched at ", "next load: sdmc:/switch/.overlays/watched.ovl"}));

    // B ends it; the loader cycle goes on with the menu, hidden, as after any overlay.
    ASSERT_TRUE(waitForFrames(size_t(shownAgain), 10));
    key("z");
    const long menu = waitForEntry(size_t(again), "program_start", [](const json& e) {
        return e["args"] == json::array({"ovlmenu"});
    });
    ASSERT_GE(menu, 0);
    ASSERT_GE(waitForEntry(size_t(menu), "framebuffer_create"), 0);
    closeAndExpectCleanEnd(window);
}

// --watch with a program that fails to start: the window stays and the next build starts it.
// A relaunch shows the overlay at once when it was shown, and leaves it hidden when it was not.
TEST_F(WindowRun, WatchOutlastsAFailedStartAndKeepsTheOverlayShownOrHidden) {
    const std::string program = m_dir + "/bin/watched";
    const std::string demo = vireo::test::readFile(std::string(VIREO_BIN_DIR) + "/vireo-demo");
    install(program, demo);
    startSim({"--watch", "--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", program});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    const long ready = waitForEntry(0, "framebuffer_create");
    ASSERT_GE(ready, 0);
    const long shown = showWithCombination(size_t(ready));
    ASSERT_GE(shown, 0);

    // A build that gives a program which ends before it starts the console.
    install(program, "#!/bin/sh\nexit 1\n");
    const long relaunch = waitForEntry(size_t(shown), "relaunch");
    ASSERT_GE(relaunch, 0);
    const long again = waitForEntry(size_t(relaunch), "program_start");
    ASSERT_GE(again, 0);
    EXPECT_EQ(readJsonLines(m_log)[again]["args"], json::array({"watched", "--skipCombo"})) << "shown again";
    const long failed = waitForEntry(size_t(again), "relaunch_failed");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(readJsonLines(m_log)[failed].value("status", -1), 1);
    ASSERT_TRUE(waitForTitle(window, {"watched ended with status 1 before it started the console; waiting for a rebuild"}));

    // The next build starts it, shown at once.
    install(program, demo);
    const long fixed = waitForEntry(size_t(failed), "program_start");
    ASSERT_GE(fixed, 0);
    EXPECT_EQ(readJsonLines(m_log)[fixed]["args"], json::array({"watched", "--skipCombo"}));
    const long shownAgain = waitForEntry(size_t(fixed), "input_permission", gameLosesInput);
    ASSERT_GE(shownAgain, 0);

    // Hidden with the combination, it is relaunched hidden: waiting for the combination again.
    ASSERT_TRUE(waitForFrames(size_t(shownAgain), 10));
    key("F1");
    ASSERT_GE(waitForEntry(size_t(shownAgain), "input_permission",
                           [](const json& e) { return e.value("aruid", 0) == 0x80 && e.value("permit", false); }),
              0);
    install(program, demo);
    const long hidden = waitForEntry(size_t(shownAgain), "program_start");
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(readJsonLines(m_log)[hidden]["args"], json::array({"watched"}));
    ASSERT_GE(waitForEntry(size_t(hidden), "framebuffer_create"), 0);
    closeAndExpectCleanEnd(window);
}

// A menu that fails at its start: the window's loader cycle gives up after three tries, says so
// in the title and stays until it is closed; the simulator then ends with the program's status.
TEST_F(WindowRun, ALoaderCycleThatKeepsFailingStopsAndSaysSoInTheTitle) {
    setenv("VIREO_FONT_EXTENSION", "/nonexistent-font.ttf", 1);
    startSim();
    unsetenv("VIREO_FONT_EXTENSION");
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForTitle(window, {"ovlmenu failed 3 times in a row without presenting a frame (status 70)"}));
    EXPECT_EQ(vireo::test::eventsNamed(readJsonLines(m_log), "program_start").size(), 3u);
    closeWindow(window);
    ASSERT_LT(m_sim, 0) << "the simulator did not end";
    EXPECT_TRUE(WIFEXITED(m_simStatus) && WEXITSTATUS(m_simStatus) == 70) << m_simStatus << "\n" << simOutput();
}

// A session with real key and mouse events, recorded: the recording replays headless, on the
// virtual clock, to the very frames the window showed, through the loader cycle and to the
// window's close.
TEST_F(WindowRun, ARecordedSessionReplaysHeadlessToTheSameFrames) {
    const std::string recording = m_dir + "/session.script";
    startSim({"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", "--record", recording, "--frames", m_dir + "/window-frames"});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    // Each key is let go, as the recording shows the console took it, before the next goes down:
    // however late a loaded machine hands the window its events, no two keys of one direction
    // (the combination's D-pad, the D-pad, the stick) meet as one long hold.
    auto recorded = [&](const std::string& line) {
        const std::string text = vireo::test::readFile(recording);
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    auto taken = [&](const std::string& releaseLine, size_t before) {
        return waitFor([&] { return recorded(releaseLine) > before; }, releaseLine.c_str());
    };
    const long shown = showMenu();
    ASSERT_GE(shown, 0);
    ASSERT_TRUE(taken("\nrelease L DDOWN RS\n", 0));

    // In the menu: two entries down, one with a stick key; A starts the demo.
    for (const auto& [k, releaseLine] : {std::pair{"Down", "\nrelease DDOWN\n"}, {"g", "\nstick L 0 0\n"}}) {
        const size_t before = recorded(releaseLine);
        key(k);
        ASSERT_TRUE(taken(releaseLine, before));
    }
    const size_t beforeA = readJsonLines(m_log).size();
    key("x");
    const long demoRuns = waitForEntry(size_t(beforeA), "start");
    ASSERT_GE(demoRuns, 0);
    ASSERT_TRUE(waitForFrames(size_t(demoRuns), 10));

    // In the demo: a drag with the mouse over the layer, and a screenshot.
    const size_t beforeDrag = readJsonLines(m_log).size();
    xdotool({"mousemove", "--window", window, "160", "300", "mousedown", "1"});
    ASSERT_TRUE(waitForFrames(beforeDrag, 6));
    xdotool({"mousemove", "--window", window, "160", "240"});
    ASSERT_TRUE(waitForFrames(beforeDrag, 12));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitForFrames(beforeDrag, 24));
    key("F12");
    ASSERT_TRUE(waitFor([&] { return simOutput().find("screenshot ") != std::string::npos; }, "screenshot"));
    const size_t afterShot = readJsonLines(m_log).size();
    ASSERT_TRUE(waitForFrames(afterShot, 6));
    closeAndExpectCleanEnd(window);
    if (HasFatalFailure()) return;

    std::ifstream in(recording);
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    const std::string shotLine = "\nshot " + m_shots + "/vireo-shot-0001-frame.png\n";
    for (const std::string line : {"\nhold L DDOWN RS\n", "\nhold DDOWN\n", "\nstick L 0 -32767\n", " A\n",
                                   "\ntouch ", "\nlift\n", shotLine.c_str(), "\nclose\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << " in\n" << script;
    // The third line is the command that replays it.
    std::istringstream lines(script);
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(lines, line);
    ASSERT_EQ(line.rfind("#   vireo-sim ", 0), 0u) << script;
    std::vector<std::string> replay = {std::string(VIREO_BIN_DIR) + "/vireo-sim"};
    std::istringstream words(line.substr(std::strlen("#   vireo-sim ")));
    for (std::string w; words >> w;) replay.push_back(w);  // the test's paths need no quotes
    replay.insert(replay.end(), {"--frames", m_dir + "/replay-frames", "--log", m_dir + "/replay.jsonl"});

    int status = -1;
    run(replay, "", &status);
    ASSERT_EQ(status, 0) << script;

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir + "/window-frames")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 60u);
    size_t replayed = 0;
    for (const auto& e : fs::directory_iterator(m_dir + "/replay-frames")) replayed += e.is_regular_file();
    EXPECT_EQ(replayed, names.size());
    for (const auto& name : names) {
        vireo::sim::Image a, b;
        ASSERT_TRUE(readPng(m_dir + "/window-frames/" + name, a));
        ASSERT_TRUE(readPng(m_dir + "/replay-frames/" + name, b)) << name;
        ASSERT_TRUE(a.width == b.width && a.height == b.height && a.pixels == b.pixels) << "frame " << name;
    }
    // The replay's shot is one of the frames the window showed while the demo ran.
    vireo::sim::Image shot;
    ASSERT_TRUE(readPng(m_shots + "/vireo-shot-0001-frame.png", shot));
    bool found = false;
    for (const auto& name : names) {
        vireo::sim::Image f;
        found = found || (readPng(m_dir + "/window-frames/" + name, f) && f.pixels == shot.pixels);
    }
    EXPECT_TRUE(found);
    const auto replayLog = readJsonLines(m_dir + "/replay.jsonl");
    EXPECT_GE(find(replayLog, 0, "program_start", [](const json& e) { return e.value("program", "").ends_with("/vireo-demo"); }), 0);
    EXPECT_GE(find(replayLog, 0, "exit_request", [](const json& e) { return e.value("reason", "") == "script"; }), 0);
}

// A session on a --sd card that its program changes: the recording keeps the card as the session
// found it beside itself, and its replay command works on a copy of that, so that it replays on
// the same card however often it runs.
TEST_F(WindowRun, ARecordingReplaysOnTheCardAsTheSessionFoundIt) {
    const std::string card = m_dir + "/card", recording = m_dir + "/session.script", program = m_dir + "/writer";
    fs::copy(std::string(VIREO_BINARY_DIR) + "/sdcard", card, fs::copy_options::recursive);
    install(program, "#!/bin/sh\necho changed > \"$VIREO_SD/changed.txt\"\nexec " + std::string(VIREO_BIN_DIR) +
                         "/ovlmenu \"$@\"\n");
    startSim({"--sd", card, "--record", recording, program});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_GE(waitForEntry(0, "framebuffer_create"), 0);
    closeAndExpectCleanEnd(window);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(fs::exists(card + "/changed.txt")) << "the session wrote to its card";

    std::istringstream lines(vireo::test::readFile(recording));
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(lines, line);
    EXPECT_NE(line.find(" --sd-copy " + recording + ".card "), std::string::npos) << line;
    ASSERT_TRUE(fs::is_directory(recording + ".card"));
    EXPECT_FALSE(fs::exists(recording + ".card/changed.txt")) << "the copy is the card as the session found it";
    std::vector<std::string> replay = {std::string(VIREO_BIN_DIR) + "/vireo-sim"};
    std::istringstream words(line.substr(std::strlen("#   vireo-sim ")));
    for (std::string w; words >> w;) replay.push_back(w);
    for (int i = 0; i < 2; ++i) {
        int status = -1;
        run(replay, "", &status);
        EXPECT_EQ(status, 0) << line;
        EXPECT_FALSE(fs::exists(recording + ".card/changed.txt")) << "a replay changed the recording's card";
    }
}

// --watch with a program that does not end when asked: it is killed after the grace time, and
// the new build starts all the same.
TEST_F(WindowRun, WatchKillsAProgramThatDoesNotEndWhenAsked) {
    const std::string program = m_dir + "/bin/stuck", running = m_dir + "/stuck.running";
    install(program, "#!/bin/sh\n: > " + running + "\nexec sleep 1000\n");
    startSim({"--watch", "--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", program});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    const long started = waitForEntry(0, "program_start");
    ASSERT_GE(started, 0);
    // Logged before the program is executed: the build must not overtake it.
    ASSERT_TRUE(waitFor([&] { return fs::exists(running); }, "the stuck program"));
    install(program, vireo::test::readFile(std::string(VIREO_BIN_DIR) + "/vireo-demo"));
    const long killed = waitForEntry(size_t(started), "kill");
    ASSERT_GE(killed, 0);
    const long again = waitForEntry(size_t(killed), "program_start");
    ASSERT_GE(again, 0);
    std::vector<json> log = readJsonLines(m_log);
    const long relaunch = find(log, size_t(started), "relaunch");
    EXPECT_TRUE(relaunch >= 0 && relaunch < killed);
    const long exited = find(log, size_t(killed), "exit");
    ASSERT_TRUE(exited >= 0 && exited < again);
    EXPECT_EQ(log[exited].value("signal", 0), SIGKILL);
    EXPECT_LT(find(log, size_t(started), "relaunch_failed"), 0) << "killed when asked to end is no failed start";
    EXPECT_EQ(log[again]["args"], json::array({"stuck"}));
    ASSERT_GE(waitForEntry(size_t(again), "framebuffer_create"), 0);
    closeAndExpectCleanEnd(window);
}

// A session ended by a signal leaves a whole recording: what the console took, then a close
// where it stood.
TEST_F(WindowRun, ASignalLeavesTheRecordingWhole) {
    const std::string recording = m_dir + "/session.script";
    startSim({"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", "--record", recording});
    ASSERT_FALSE(focusedWindow().empty());
    const long shown = showMenu();
    ASSERT_GE(shown, 0);
    ASSERT_TRUE(waitForFrames(size_t(shown), 10));
    kill(m_sim, SIGTERM);
    const pid_t sim = m_sim;
    m_sim = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(sim, &m_simStatus, WNOHANG) == sim; }, "the simulator's end"));
    EXPECT_TRUE(WIFEXITED(m_simStatus) && WEXITSTATUS(m_simStatus) == 128 + SIGTERM) << m_simStatus;
    const std::string script = vireo::test::readFile(recording);
    EXPECT_NE(script.find("\nhold L DDOWN RS\n"), std::string::npos) << script;
    EXPECT_TRUE(script.ends_with("\nclose\n")) << script;
    std::string error;
    EXPECT_TRUE(vireo::host::checkScript(script, recording, error)) << error;
    // The log says why the program was asked to end, before it saw the request.
    const auto log = readJsonLines(m_log);
    const long signal = find(log, 0, "signal");
    ASSERT_GE(signal, 0);
    EXPECT_EQ(log[signal].value("signal", 0), SIGTERM);
    EXPECT_GT(find(log, size_t(signal), "exit_request", [](const json& e) { return e.value("reason", "") == "signal"; }), signal);
}

// Closing the window asks the program to end; one that does not is killed after the grace time,
// which the log's kill event and standard error say (it did not crash).
TEST_F(WindowRun, ClosingTheWindowKillsAProgramThatDoesNotEndAndSaysSo) {
    const std::string program = m_dir + "/stuck", running = m_dir + "/stuck.running";
    install(program, "#!/bin/sh\n: > " + running + "\nexec sleep 1000\n");
    startSim({"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", program});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitFor([&] { return fs::exists(running); }, "the stuck program"));
    closeWindow(window);
    ASSERT_LT(m_sim, 0) << "the simulator did not end";
    const auto log = readJsonLines(m_log);
    const long killed = find(log, 0, "kill");
    ASSERT_GE(killed, 0) << simOutput();
    EXPECT_EQ(log[find(log, size_t(killed), "exit")].value("signal", 0), SIGKILL);
    const std::string out = simOutput();
    EXPECT_NE(out.find("did not end within 2 s of the window's close; killed"), std::string::npos) << out;
    EXPECT_EQ(out.find("ended by signal 9"), std::string::npos) << out;
}

// The HUD example: its strip over the top of the game picture while the game keeps its input,
// which the title says; ZL + ZR opens its panel, which takes the input, and B returns to the HUD.
TEST_F(WindowRun, AHudShowsOverTheGameWhichKeepsItsInput) {
    startSim({"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", "--", std::string(VIREO_BIN_DIR) + "/vireo-hud",
              "--skipCombo"});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    const long hudLayer = waitForEntry(0, "framebuffer_create", [](const json& e) { return e.value("height", 0) == 48; });
    ASSERT_GE(hudLayer, 0);
    ASSERT_TRUE(waitForFrames(size_t(hudLayer), 10));
    ASSERT_TRUE(waitForTitle(window, {"game input: on (HUD shown)"}));

    const vireo::sim::Image game = vireo::sim::gamePicture();
    vireo::sim::Image screen;
    ASSERT_TRUE(screenshot(1, screen));
    ASSERT_EQ(screen.width, 1920u);
    auto px = [](const vireo::sim::Image& img, u32 x, u32 y) { return &img.pixels[(size_t(y) * img.width + x) * 4]; };
    // The strip is 448 x 48 framebuffer pixels, 672 x 72 on the screen, at its top-left corner.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LT(px(screen, 300, 60)[ch], px(game, 300, 60)[ch]) << "the HUD's dark backdrop over the game";
        EXPECT_EQ(px(screen, 300, 80)[ch], px(game, 300, 80)[ch]) << "below the strip: the game";
        EXPECT_EQ(px(screen, 700, 30)[ch], px(game, 700, 30)[ch]) << "right of the strip: the game";
    }
    auto gameLosesInput = [](const json& e) { return e.value("aruid", 0) == 0x80 && !e.value("permit", true); };
    EXPECT_LT(find(readJsonLines(m_log), 0, "input_permission", gameLosesInput), 0);

    key("1+2");  // ZL + ZR
    ASSERT_GE(waitForEntry(size_t(hudLayer), "input_permission", gameLosesInput), 0);
    ASSERT_TRUE(waitForTitle(window, {"game input: off"}));
    const size_t beforeB = readJsonLines(m_log).size();
    key("z");
    ASSERT_GE(waitForEntry(beforeB, "input_permission", [](const json& e) { return e.value("aruid", 0) == 0x80 && e.value("permit", false); }),
              0);
    ASSERT_TRUE(waitForTitle(window, {"game input: on (HUD shown)"}));
    closeAndExpectCleanEnd(window);
}

// A HUD leaves the controllers with the game: whether it was shown is what the window showed, and
// a relaunch shows it again, or leaves it hidden.
TEST_F(WindowRun, WatchRelaunchesAHudShownWhenItWasShown) {
    const std::string program = m_dir + "/bin/hud";
    const std::string hud = vireo::test::readFile(std::string(VIREO_BIN_DIR) + "/vireo-hud");
    install(program, hud);
    startSim({"--watch", "--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", program, "--skipCombo"});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForTitle(window, {"game input: on (HUD shown)"}));
    install(program, hud);
    const long again = waitForEntry(1, "program_start");
    ASSERT_GE(again, 0);
    EXPECT_EQ(readJsonLines(m_log)[again]["args"], json::array({"hud", "--skipCombo"}));

    ASSERT_TRUE(waitForTitle(window, {"game input: on (HUD shown)"}));
    key("F1");
    ASSERT_TRUE(waitForTitle(window, {"game input: on | "}));
    install(program, hud);
    const long hidden = waitForEntry(size_t(again) + 1, "program_start");
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(readJsonLines(m_log)[hidden]["args"], json::array({"hud"}));
    ASSERT_GE(waitForEntry(size_t(hidden), "framebuffer_create"), 0);
    closeAndExpectCleanEnd(window);
}

// F2 shows the inspector over the window's picture: the element tree's outlines, what the last
// frame redrew, the element under the mouse and a panel of what it shows; F2 again hides it. The
// console listens to the screen only meanwhile, and the frames the overlay presents stay its own.
TEST_F(WindowRun, F2ShowsTheInspectorOverTheScreenAndF2AgainHidesIt) {
    const std::string frames = m_dir + "/frames";
    startSim({"--sd", std::string(VIREO_BINARY_DIR) + "/sdcard", "--frames", frames, "--",
              std::string(VIREO_BIN_DIR) + "/vireo-demo", "--skipCombo"});
    const std::string window = focusedWindow();
    ASSERT_FALSE(window.empty());
    const long layer = waitForEntry(0, "framebuffer_create");
    ASSERT_GE(layer, 0);
    ASSERT_TRUE(waitForFrames(size_t(layer), 10));

    vireo::sim::Image plain, inspected, after;
    ASSERT_TRUE(screenshot(1, plain));
    key("F2");
    // The demo's first screen: its frame, header, list and seven rows.
    ASSERT_TRUE(waitForTitle(window, {"| inspector: 10 elements"}));
    // The mouse over the "Outline" toggle: framebuffer x 35, y 255, 363 x 70, which the window
    // (half the screen's size) shows at x 26-298, y 191-244.
    xdotool({"mousemove", "--window", window, "150", "225"});
    const size_t mark = readJsonLines(m_log).size();
    ASSERT_TRUE(waitForFrames(mark, 3));
    ASSERT_TRUE(screenshot(2, inspected));
    key("F2");
    ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowname", window}).find("inspector") == std::string::npos; },
                        "the title without the inspector"));
    ASSERT_TRUE(screenshot(3, after));

    auto px = [](const vireo::sim::Image& img, u32 x, u32 y) { return &img.pixels[(size_t(y) * img.width + x) * 4]; };
    // Magenta over the toggle under the mouse, away from its texts.
    const u8 *a = px(plain, 300, 470), *b = px(inspected, 300, 470);
    EXPECT_GT(b[0] - b[1], a[0] - a[1] + 20) << "red over green: " << int(b[0]) << " " << int(b[1]);
    EXPECT_GT(b[2] - b[1], a[2] - a[1] + 20) << "blue over green: " << int(b[2]) << " " << int(b[1]);
    // The header's custom drawer is redrawn every frame: tinted red.
    const u8 *h0 = px(plain, 400, 40), *h1 = px(inspected, 400, 40);
    EXPECT_GT(h1[0] - h1[1], h0[0] - h0[1] + 20) << int(h1[0]) << " " << int(h1[1]);
    // The panel over the game, right of the layer; gone with the inspector.
    const vireo::sim::Image game = vireo::sim::gamePicture();
    EXPECT_NE(std::memcmp(px(inspected, 1800, 60), px(game, 1800, 60), 3), 0);
    EXPECT_EQ(std::memcmp(px(after, 1800, 60), px(game, 1800, 60), 3), 0);
    EXPECT_EQ(std::memcmp(px(after, 300, 470), px(plain, 300, 470), 3), 0);

    closeAndExpectCleanEnd(window);

    // No frame the overlay presented shows any of it: from the end of the fade-in to the cleared
    // frame of its close, the toggle's row is the same in each.
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(frames)) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 20u);
    files.erase(files.begin(), files.begin() + 10);
    vireo::sim::Image first;
    ASSERT_TRUE(readPng(files.front(), first));
    size_t compared = 0;
    for (const std::string& f : files) {
        vireo::sim::Image frame;
        ASSERT_TRUE(readPng(f, frame)) << f;
        if (px(frame, 40, 266)[3] == 0) break;  // closed
        ++compared;
        for (u32 y = 266; y < 320; y += 3)
            ASSERT_EQ(std::memcmp(px(frame, 40, y), px(first, 40, y), size_t(350) * 4), 0) << f << " row " << y;
    }
    EXPECT_GT(compared, 10u);
}
