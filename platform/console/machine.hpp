// The simulated machine: clock and scheduler, kernel events, controllers and touch screen,
// process table, display layer and frame sink, loader state, event log.
// One instance per process, reached through machine(); the services of platform/src use it.
#pragma once

#include "console.hpp"
#include "link.hpp"
#include "log.hpp"
#include "driver.hpp"
#include "screen.hpp"

#include <cstdio>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vireo::host {

struct EventRec {
    bool open = true;
    bool signalled = false;
    bool autoclear = false;
};

struct LayerState {
    u64 id = 0;
    bool created = false;
    s32 width = 0, height = 0;
    float x = 0, y = 0;
    s32 z = 0;
    u32 scaling = 0;
    std::vector<u32> stacks;
};

/// A presented frame, de-swizzled to linear RGBA4444, handed to every sink.
struct PresentedFrame {
    u64 number;
    u64 timeNs;
    u32 width, height;
    const std::vector<u16>* pixels;
};

class Machine : private ScriptHost {
public:
    explicit Machine(const ConsoleConfig& config);

    const ConsoleConfig& config() const { return m_config; }
    EventLog& log() { return m_log; }

    // ---- clock and scheduler
    u64 nowNs();
    /// Registers the calling thread as the program's main thread.
    void adoptMainThread();
    /// A thread started by threadStart; it runs `entry(arg)` once the scheduler lets it.
    Handle createThread(ThreadFunc entry, void* arg);
    void startThread(Handle t);
    /// Waits until the thread has ended.
    void joinThread(Handle t);
    void closeThread(Handle t);

    // ---- events and waits
    Handle createEvent(bool autoclear);
    void closeEvent(Handle h);
    void fireEvent(Handle h);
    void clearEvent(Handle h);
    /// Waits for any of `events`; returns its index, or -1 on time-out. timeoutNs UINT64_MAX: none.
    int waitEvents(const Handle* events, int count, u64 timeoutNs);

    // ---- what the power, temperature, clock and time services report
    SystemInfo systemInfo();

    // ---- input
    /// Buttons held now, the stick directions included.
    u64 heldButtons();
    HidAnalogStickState stick(int i);
    bool touchState(u32& x, u32& y, bool& initialized);
    void initTouchScreen();
    Handle acquireSystemEvent(bool home, bool autoclear);

    // ---- processes and input permission
    bool processIdOf(u64 programId, u64& pid);
    bool applicationPid(u64& pid);
    void setInputPermission(u64 aruid, bool permit);
    /// Whether the running game currently receives controller input.
    bool gameReceivesInput();

    // ---- display
    LayerState& layer() { return m_layer; }
    Handle vsyncEvent();
    void present(const u16* blockLinear, u32 width, u32 height, u32 stride);

    // ---- debug output: the program's screen reports
    /// Whether the console listens to the program's screen reports (the tree log, a script
    /// that finds elements or judges the screen, the window's inspector).
    bool debuggerAttached();
    /// Takes a screen report written to the debug output; false when `text` is not one.
    bool screenReport(const char* text, u64 size);
    /// Takes what a frame redraws, for the window's inspector; false when `text` is not that.
    bool redrawReport(const char* text, u64 size);
    /// Appends a frame's trace events written to the debug output to the trace file (dropped
    /// unless profiling); false when `text` is not profiler output.
    bool profileOutput(const char* text, u64 size);
    /// Takes a damage check's report of a frame that differs from its whole drawing, which fails
    /// the run; false when `text` is not one.
    bool damageReport(const char* text, u64 size);

    // ---- loader
    void setNextLoad(const std::string& path, const std::string& args);
    bool hasNextLoad() const { return m_nextLoadSet; }
    const std::string& nextLoadPath() const { return m_nextLoadPath; }
    const std::string& nextLoadArgs() const { return m_nextLoadArgs; }

    // ---- failures
    /// The Result with which initialising `service` fails (0: it works).
    Result failureOf(const char* service) const;

    /// A path given relative to the simulator's working directory, made absolute.
    std::string resolve(const std::string& path) const;
    /// The program's private working directory (where "sdmc:" is mounted).
    const std::string& workDir() const { return m_workDir; }
    void cleanupWorkDir();

    /// Whether the program has been asked to end (a signal, the window closing); the first call
    /// that sees the request logs it.
    bool exitRequested();

    /// Logs the stop of the run, says why on standard error and ends the process.
    [[noreturn]] void stopRun(const char* reason);
    /// An output or working file that cannot be written: one line naming it and the reason on
    /// standard error, an error event, and the end of the run with ExitOutput.
    [[noreturn]] void failOutput(const char* what, const std::string& path, const std::string& reason);
    /// Logs the exit, hands the next-load request to the simulator and ends the process.
    [[noreturn]] void finish(int status, bool runExitHandlers);

private:
    struct ThreadRec {
        enum class State { Ready, Running, Blocked, Exited };
        State state = State::Ready;
        std::condition_variable cv;
        ThreadFunc entry = nullptr;
        void* arg = nullptr;
        std::thread host;
        // current wait
        std::vector<Handle> waitEvents;
        Handle waitThread = 0;  ///< joining this thread
        u64 deadline = UINT64_MAX;
        int result = -1;
        bool started = false;
    };

    bool virtualClock() const { return !m_config.realClock; }
    /// The console's time for paths that cannot take m_mutex (the exit, a stop, a signal's request).
    u64 lockFreeNowNs();
    ThreadRec* self();
    int satisfiedIndex(ThreadRec& t);
    void consume(ThreadRec& t, int index);
    /// Gives the processor to the next thread that can run, advancing virtual time when none can.
    void schedule(std::unique_lock<std::mutex>& lock, ThreadRec* me);
    void blockUntilRunning(std::unique_lock<std::mutex>& lock, ThreadRec* me);
    void advanceTo(u64 t);
    /// Paced clock: waits until the wall clock has reached virtual time `t`; when it is well
    /// past it (a slow frame), the clock slips instead of rushing to catch up.
    void pace(std::unique_lock<std::mutex>& lock, u64 t);
    void stopIfOver(std::unique_lock<std::mutex>& lock);
    /// Publishes the console's time to the simulator. Call with m_mutex held.
    void publishTime();
    void applyDueScript();
    void realTimeTicker();
    /// Ends the real-clock ticker's work before the process's state is read for its end.
    void stopTicker();
    void threadMain(Handle h);
    // The script's view of the console (the driver runs with m_mutex held).
    InputState& input() override { return m_input; }
    void systemButton(bool home) override;
    void requestClose() override;
    void shot(const std::string& path) override;
    void expectFrame(const ScriptCommand& cmd) override;
    const Screen& screen() override;
    std::string editCard(const ScriptCommand& cmd) override;
    void setSystem(const ScriptCommand& cmd) override;
    std::optional<std::string> lastNextLoad() override;
    void judged(const ScriptCommand& cmd, bool passed, const std::string& expected, const std::string& found) override;
    /// Compares a presented frame with the golden of a frame expectation.
    void judgeFrame(const ScriptCommand& cmd, const PresentedFrame& f);
    /// Ends the run after a failed expectation.
    [[noreturn]] void stopFailed();
    /// The script's cursor and input, and the run's last next-load request, for the next program.
    LogFields scriptState();
    void resumeScript(const std::string& state);
    void writeShot(const std::string& path, const PresentedFrame& f);
    /// Logs the exit (unless stopped), leaves the loader state, flushes, removes the work folder.
    /// False when the loader state could not be written (`error` says why).
    bool finishState(int status, bool stopped, std::string& error);
    /// finishState, and ExitOutput instead of `status` when the loader state cannot be written.
    int finishOrFail(int status, bool stopped);

    ConsoleConfig m_config;
    EventLog m_log;
    std::string m_origDir, m_workDir;

    std::mutex m_mutex;
    std::condition_variable m_changed;  // real clock: any state change
    u64 m_now = 0;                      // virtual ns
    u64 m_realStart = 0;
    u64 m_nextVsyncFrame = 1;
    std::map<Handle, std::unique_ptr<ThreadRec>> m_threads;
    std::map<std::thread::id, Handle> m_threadIds;
    Handle m_nextThread = 1;

    std::map<Handle, EventRec> m_events;
    Handle m_nextEvent = 1;
    std::vector<Handle> m_homeEvents, m_sleepEvents, m_vsyncEvents;

    InputState m_input;
    SystemInfo m_system;  ///< under m_mutex
    ScriptDriver m_driver;
    std::vector<std::string> m_pendingShots;
    std::vector<ScriptCommand> m_pendingFrameChecks;
    Screen m_screenReport;                 ///< what the program's last screen report said
    std::vector<std::shared_ptr<const ScreenContent>> m_screenContents;  ///< its long lists' children
    Screen m_screen;                       ///< the two put together (screen())
    bool m_screenExpanded = true;
    std::optional<std::string> m_previousNextLoad;  ///< the last request of an earlier program of the run

    std::map<u64, bool> m_permission;

    LayerState m_layer;
    u64 m_frameCount = 0;
    u64 m_lastFrameNs = 0;
    /// The program has presented a frame or handed the input back to the game (a hide): from
    /// then on a run without frames is idle; before, it may still be starting.
    bool m_ready = false;
    bool m_exitLogged = false;
    u32 m_closeReason = CloseNone;  ///< the window's request to end, once seen
    bool m_scriptClosed = false;  ///< the script's close: the program is asked to end
    std::atomic<u64> m_publishedNs{0};  ///< m_now as last published, for paths that cannot lock
    bool m_ownWorkDir = false;
    std::vector<u16> m_linear;
    FILE* m_rawFrames = nullptr;
    FILE* m_profile = nullptr;  // the trace file, while profiling

    bool m_nextLoadSet = false;
    std::string m_nextLoadPath, m_nextLoadArgs;
    std::thread m_ticker;
    bool m_ending = false;  ///< under m_mutex: the ticker does nothing more

    LinkBlock* m_link = nullptr;  ///< the simulator's window, when there is one
    RunStatus* m_status = nullptr;  ///< the simulator's view of the run, when started by it
    u32 m_linkHome = 0, m_linkPower = 0;
    /// What the frame being drawn redraws, as the link tells it (LinkRedrawUnknown: not told).
    u32 m_redrawCount = LinkRedrawUnknown;
    s32 m_redraw[LinkMaxRedraw][4] = {};
    bool m_linkReported = false;  ///< the link holds a screen report
    /// Hands the window's inspector a screen report (empty: none, the program stopped reporting).
    void publishReport(std::string_view report);
    /// Takes the window's input at a vertical sync, and keeps what changed for its recorder.
    void syncLink();
    /// Goes on with the input the previous program of the window last took.
    void resumeLinkInput();
};

/// The host's monotonic clock in nanoseconds.
u64 steadyNs();

/// The machine of this process; boot() creates it.
Machine& machine();
bool machineBooted();

}  // namespace vireo::host
