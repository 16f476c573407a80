// vireo-sim as a user runs it, then signalled: what is left running, its exit status, its
// standard error and its log. The test process is a subreaper, so that a program that outlived
// its simulator would be seen here, not hidden under init.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using nlohmann::json;

namespace {

std::vector<json> readLog(const std::string& path) { return vireo::test::readJsonLines(path); }

std::vector<json> named(const std::vector<json>& log, const std::string& name) {
    return vireo::test::eventsNamed(log, name);
}

/// Blocks until `done()` holds, woken by inotify whenever a file in `dir` changes; false when the
/// simulator `pid` ended first (a guard of a minute against a hang, not a timing check).
bool waitFor(const std::string& dir, const std::function<bool()>& done, pid_t pid) {
    const int fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(fd, dir.c_str(), IN_MODIFY | IN_CREATE);
    bool found = false;
    for (int turn = 0; turn < 600 && !found; ++turn) {
        if (done()) {
            found = true;
            break;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            if (read(fd, buf, sizeof buf) < 0) break;
        }
    }
    close(fd);
    return found;
}

/// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) out.push_back(pid);
    }
    if (d) closedir(d);
    return out;
}

bool hasEvent(const std::string& log, const std::string& name) { return !named(readLog(log), name).empty(); }

/// Whether `pid` ends (reaped here if it was handed to this subreaper); a program still running
/// after half a minute is killed and reported.
bool ends(pid_t pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, 30'000) == 1;
    close(fd);
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
    return ended;
}

class SimProcess : public ::testing::Test {
protected:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        m_dir = vireo::test::makeTempDir("vireo-sim-process");
        m_log = m_dir + "/log.jsonl";
        m_tmp = m_dir + "/tmp";
        std::filesystem::create_directory(m_tmp);
        // The menu shown and drawing until something ends it.
        m_script = m_dir + "/shown.script";
        std::ofstream(m_script) << "wait 30\npress L DDOWN RS\nwait 100000000\n";
    }
    void TearDown() override {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        std::filesystem::remove_all(m_dir);
    }

    /// Starts vireo-sim (with its temporary folder in the test's) and waits for its first frame;
    /// returns it and its program's pid.
    std::pair<vireo::test::StartedCommand, pid_t> startShown(std::vector<std::string> args = {}) {
        setenv("TMPDIR", m_tmp.c_str(), 1);
        args.insert(args.begin(), {std::string(VIREO_BIN_DIR) + "/vireo-sim", "--log", m_log, "--script", m_script});
        auto sim = vireo::test::startCommand(args);
        unsetenv("TMPDIR");
        EXPECT_TRUE(waitFor(m_dir, [&] { return hasEvent(m_log, "frame"); }, sim.pid)) << "no frame presented";
        const auto programs = childrenOf(sim.pid);
        EXPECT_EQ(programs.size(), 1u);
        return {std::move(sim), programs.empty() ? -1 : programs[0]};
    }

    /// What the run left in its temporary folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_tmp)) out.push_back(e.path().filename().string());
        return out;
    }

    std::string m_dir, m_log, m_tmp, m_script;
};

}  // namespace

// TERM, HUP and INT ask the program to end as the system would; it ends through the framework's
// close path (its services closed, its exit logged), and the simulator exits with 128 + N.
// KILL leaves the simulator no say: the program dies with it all the same.
TEST_F(SimProcess, NoProgramOutlivesTheSimulator) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(m_log);
        auto [sim, program] = startShown();
        ASSERT_GT(program, 0);
        kill(sim.pid, signal);
        const vireo::test::CommandRun r = sim.finish();
        EXPECT_EQ(r.status, 128 + signal) << r.stderrText;
        EXPECT_TRUE(ends(program)) << "the program outlived the simulator";
        if (signal == SIGKILL) continue;

        EXPECT_NE(r.stderrText.find("vireo-sim: stopped by signal " + std::to_string(signal)), std::string::npos)
            << r.stderrText;
        const auto log = readLog(m_log);
        ASSERT_EQ(named(log, "signal").size(), 1u);
        EXPECT_EQ(named(log, "signal")[0]["signal"], signal);
        ASSERT_EQ(named(log, "exit_request").size(), 1u);
        EXPECT_EQ(named(log, "exit_request")[0]["reason"], "signal");
        ASSERT_EQ(named(log, "exit").size(), 1u);
        EXPECT_EQ(named(log, "exit")[0]["status"], 0) << "ended through its own close path";
        EXPECT_TRUE(named(log, "kill").empty());
        size_t request = 0, closes = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i]["event"] == "exit_request") request = i;
            if (log[i]["event"] == "service_close" && request) ++closes;
        }
        EXPECT_GT(closes, 0u) << "the overlay's services were not closed after the request";
        EXPECT_TRUE(leftovers().empty());
    }
}

// A program that does not end when asked is killed after the grace time, and the log says so.
TEST_F(SimProcess, AProgramThatIgnoresTheRequestIsKilled) {
    const std::string stubborn = m_dir + "/stubborn", ready = m_dir + "/ready";
    std::ofstream(stubborn) << "#!/bin/sh\ntrap '' TERM INT HUP\n: > " << ready << "\nexec sleep 1000\n";
    std::filesystem::permissions(stubborn, std::filesystem::perms::owner_all);
    setenv("TMPDIR", m_tmp.c_str(), 1);
    auto sim = vireo::test::startCommand({std::string(VIREO_BIN_DIR) + "/vireo-sim", "--log", m_log, stubborn});
    unsetenv("TMPDIR");
    ASSERT_TRUE(waitFor(m_dir, [&] { return std::filesystem::exists(ready); }, sim.pid));
    const auto programs = childrenOf(sim.pid);
    ASSERT_EQ(programs.size(), 1u);
    const pid_t program = programs[0];
    ASSERT_GT(program, 0);
    kill(sim.pid, SIGTERM);
    const vireo::test::CommandRun r = sim.finish();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_TRUE(ends(program));
    EXPECT_NE(r.stderrText.find("did not end within 2 s of signal 15; killed"), std::string::npos) << r.stderrText;
    const auto log = readLog(m_log);
    EXPECT_EQ(named(log, "kill").size(), 1u);
    ASSERT_EQ(named(log, "exit").size(), 1u);
    EXPECT_EQ(named(log, "exit")[0]["signal"], SIGKILL);
    EXPECT_TRUE(leftovers().empty());
}

// A program killed from outside: its exit is logged at its last time, not its start, and its
// working folder goes with it.
TEST_F(SimProcess, AKilledProgramsExitComesAfterItsFrames) {
    auto [sim, program] = startShown();
    ASSERT_GT(program, 0);
    kill(program, SIGKILL);
    const vireo::test::CommandRun r = sim.finish();
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_NE(r.stderrText.find("ended by signal 9"), std::string::npos) << r.stderrText;
    const auto log = readLog(m_log);
    const auto frames = named(log, "frame");
    const auto exits = named(log, "exit");
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0]["signal"], SIGKILL);
    EXPECT_GE(exits[0]["t"].get<double>(), frames.back()["t"].get<double>());
    EXPECT_TRUE(leftovers().empty());
}

// The loader cycle numbers frames across its programs: the demo's frames follow the menu's instead
// of overwriting them, and each frame event names the program that presented it.
TEST_F(SimProcess, LoaderFramesAreNumberedAcrossPrograms) {
    const std::string frames = m_dir + "/frames";
    std::ofstream(m_script) << "wait 30\npress L DDOWN RS\nwait 20\npress DDOWN\nwait 12\npress DDOWN\nwait 12\npress A\n"
                               "wait 30\n";
    const vireo::test::CommandRun r = vireo::test::runCommand(
        {std::string(VIREO_BIN_DIR) + "/vireo-sim", "--log", m_log, "--script", m_script, "--loader", "--frames",
         frames, "--max-time", "3000"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    const auto shown = named(readLog(m_log), "frame");
    std::map<std::string, size_t> byProgram;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]["n"], i + 1);
        ++byProgram[shown[i].value("program", "")];
    }
    EXPECT_GT(byProgram["ovlmenu"], 0u);
    EXPECT_GT(byProgram["vireo-demo"], 0u);
    EXPECT_EQ(byProgram.size(), 2u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(frames)) ++files;
    EXPECT_EQ(files, shown.size());
    // The demo's first frame comes after the menu's last.
    EXPECT_EQ(shown[byProgram["ovlmenu"]].value("program", ""), "vireo-demo");
}

// A program that fails at its start is not restarted for ever by the loader cycle: after three
// failures in a row without a frame the cycle stops with the last program's status, and says why
// on standard error and in the log.
TEST_F(SimProcess, TheLoaderCycleStopsRestartingAProgramThatFailsAtItsStart) {
    setenv("VIREO_FONT_EXTENSION", "/nonexistent-font.ttf", 1);  // the menu's start-up is fatal
    const vireo::test::SimRun r = vireo::test::runSimulator({"--loader", "--max-time", "5000"});
    unsetenv("VIREO_FONT_EXTENSION");
    EXPECT_EQ(r.status, 70) << r.stderrText;
    EXPECT_EQ(r.events("program_start").size(), 3u);
    EXPECT_EQ(r.events("exit").size(), 3u);
    ASSERT_EQ(r.events("stop").size(), 1u);
    EXPECT_EQ(r.events("stop")[0]["reason"], "repeated-failure");
    EXPECT_EQ(r.log.back()["event"], "stop");
    EXPECT_NE(r.stderrText.find("vireo-sim: 'ovlmenu' failed 3 times in a row without presenting a frame (status 70); "
                                "the loader cycle stops\n"),
              std::string::npos)
        << r.stderrText;
}

// A process the program started dies with it: when the program ends by itself and when it is
// asked to end by a signal to the simulator. (The program here is a script that starts a child.)
TEST_F(SimProcess, AProgramsOwnChildrenEndWithIt) {
    const std::string program = m_dir + "/parent", childPid = m_dir + "/child.pid";
    for (const std::string end : {"exit 0", "wait"}) {
        SCOPED_TRACE(end);
        std::filesystem::remove(childPid);
        std::ofstream(program) << "#!/bin/sh\nsleep 1000 &\necho $! > " << childPid << ".new\nmv " << childPid << ".new "
                               << childPid << "\n" << end << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        setenv("TMPDIR", m_tmp.c_str(), 1);
        auto sim = vireo::test::startCommand({std::string(VIREO_BIN_DIR) + "/vireo-sim", "--log", m_log, program});
        unsetenv("TMPDIR");
        if (end == "wait") {
            ASSERT_TRUE(waitFor(m_dir, [&] { return std::filesystem::exists(childPid); }, sim.pid));
            kill(sim.pid, SIGTERM);
        }
        const vireo::test::CommandRun r = sim.finish();
        EXPECT_EQ(r.status, end == "wait" ? 128 + SIGTERM : 0) << r.stderrText;
        const pid_t child = std::atoi(vireo::test::readFile(childPid).c_str());
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ends(child)) << "the program's child outlived it";
        EXPECT_TRUE(leftovers().empty());
    }
}

// A simulator killed outright cannot clean up: its card copy, run folder and loader state are
// left in the temporary folder. The next run removes them, as their owner is gone, and leaves
// what belongs to a simulator still running, or to no simulator at all.
TEST_F(SimProcess, TheNextRunRemovesWhatAKilledSimulatorLeft) {
    auto [sim, program] = startShown();
    ASSERT_GT(program, 0);
    kill(sim.pid, SIGKILL);
    sim.finish();
    EXPECT_TRUE(ends(program));
    const auto left = leftovers();
    EXPECT_GE(left.size(), 2u) << "the card's copy and the run folder";
    const std::string alive = "vireo-card-" + std::to_string(getpid()), other = "vireo-card-mine";
    std::filesystem::create_directory(m_tmp + "/" + alive);
    std::filesystem::create_directory(m_tmp + "/" + other);

    setenv("TMPDIR", m_tmp.c_str(), 1);
    const vireo::test::CommandRun r = vireo::test::runCommand(
        {std::string(VIREO_BIN_DIR) + "/vireo-sim", "--max-time", "100", "--", std::string(VIREO_BIN_DIR) + "/ovlmenu"});
    unsetenv("TMPDIR");
    EXPECT_EQ(r.status, 3) << r.stderrText;  // stopped before a frame: only its start matters here
    auto after = leftovers();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{alive, other})) << "left before: " << testing::PrintToString(left);
}

// On the wall clock the lines of the simulator and of its program are in time order too: the
// signal, the program's exit request and its exit among its frames.
TEST_F(SimProcess, TheLogIsInTimeOrderOnTheWallClock) {
    auto [sim, program] = startShown({"--real-time"});
    ASSERT_GT(program, 0);
    ASSERT_TRUE(waitFor(m_dir, [&] { return named(readLog(m_log), "frame").size() >= 5; }, sim.pid));
    kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.finish().status, 128 + SIGTERM);
    const auto log = readLog(m_log);
    ASSERT_EQ(named(log, "signal").size(), 1u);
    ASSERT_EQ(named(log, "exit").size(), 1u);
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i]["t"].get<double>(), log[i - 1]["t"].get<double>())
            << log[i - 1].dump() << " before " << log[i].dump();
}
