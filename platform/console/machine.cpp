// The machine's life cycle: boot, the private working folder, the process table and input
// permission, the loader request and the end of the program.
#include "machine.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vireo::host {

namespace {

Machine* g_machine = nullptr;  // never destroyed: threads may still be parked on it at exit
// Set by the signal handler on whichever thread takes the signal and read by the poller's
// thread: a lock-free atomic, which is safe in a handler and between threads alike.
std::atomic<int> g_exitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

Machine& machine() {
    if (!g_machine) {
        std::fprintf(stderr, "vireo console: a system service was used before the console was booted\n");
        std::abort();
    }
    return *g_machine;
}

bool machineBooted() { return g_machine != nullptr; }

bool fromHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void boot(const ConsoleConfig& config) {
    if (g_machine) {
        std::fprintf(stderr, "vireo console: booted twice\n");
        std::abort();
    }
    g_machine = new Machine(config);
    g_machine->adoptMainThread();
}

Machine::Machine(const ConsoleConfig& config) : m_config(config), m_system(config.system) {
    // Memory running out (a low ulimit -v) is one line and a status, not an abort's core dump.
    std::set_terminate([] {
        if (std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::bad_alloc&) {
                std::fputs("vireo-sim: out of memory\n", stderr);
                std::_Exit(ExitUsage);
            } catch (...) {
            }
        }
        std::abort();
    });
    // The framework's renderer reads it when the program's main loop starts.
    setenv("VIREO_CHECK_DAMAGE", m_config.checkDamage ? "1" : "0", 1);
    char cwd[PATH_MAX];
    m_origDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    m_config.sdRoot = resolve(m_config.sdRoot);
    m_config.logPath = m_config.logPath.empty() ? "" : resolve(m_config.logPath);
    m_config.framesDir = m_config.framesDir.empty() ? "" : resolve(m_config.framesDir);
    m_config.rawFramesPath = m_config.rawFramesPath.empty() ? "" : resolve(m_config.rawFramesPath);
    m_config.loaderStatePath = m_config.loaderStatePath.empty() ? "" : resolve(m_config.loaderStatePath);
    if (std::string error; !m_log.open(m_config.logPath, &error)) failOutput("cannot write the log", m_config.logPath, error);
    m_log.onError([this](const std::string& path, const std::string& reason) {
        failOutput("cannot write the log", path, reason);
    });

    Script script;
    std::string error;
    if (!parseScript(m_config.scriptText, m_config.scriptName, script, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(ExitUsage);
    }
    m_driver = ScriptDriver(std::move(script));

    // A program started by the loader cycle goes on from the previous program's time and
    // script cursor, with the input the script has set up by then.
    m_now = m_config.startNs;
    if (!virtualClock()) m_realStart = steadyNs() - m_config.startNs;
    while (frameTimeNs(m_nextVsyncFrame) <= m_now) ++m_nextVsyncFrame;
    if (!m_config.scriptState.empty()) resumeScript(m_config.scriptState);
    applyDueScript();

    std::error_code ec;
    if (!m_config.framesDir.empty()) {
        std::filesystem::create_directories(m_config.framesDir, ec);
    }
    if (!m_config.rawFramesPath.empty()) {
        m_rawFrames = std::fopen(m_config.rawFramesPath.c_str(), "wb");
        if (!m_rawFrames) failOutput("cannot write frames to", m_config.rawFramesPath, std::strerror(errno));
    }
    // The simulator has begun the trace and ends it after the last program; each program appends.
    if (!m_config.profilePath.empty()) {
        m_config.profilePath = resolve(m_config.profilePath);
        m_profile = std::fopen(m_config.profilePath.c_str(), "ab");
        if (!m_profile) failOutput("cannot write the profile", m_config.profilePath, std::strerror(errno));
    }

    // The program runs in a private working directory, where fsdevMountSdmc places "sdmc:". The
    // simulator makes it, so that it can remove it however the program ends.
    if (!m_config.workDir.empty()) {
        m_workDir = m_config.workDir;
    } else {
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "vireo-run-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) failOutput("cannot create the working folder", tmpl, std::strerror(errno));
        m_workDir = tmpl;
        m_ownWorkDir = true;
    }
    if (chdir(m_workDir.c_str()) != 0) failOutput("cannot enter the working folder", m_workDir, std::strerror(errno));

    m_link = attachLink();
    if (m_link) {
        m_linkHome = m_link->homePresses.load();
        m_linkPower = m_link->powerPresses.load();
        m_link->layerCreated = 0;
        m_link->programPid = static_cast<u32>(getpid());
        m_link->redrawCount = LinkRedrawUnknown;
        publishReport({});  // the previous program's screen went with it
        resumeLinkInput();
    }
    m_status = attachRunStatus();
    if (m_status) m_frameCount = m_status->frames.load();
    // On the wall clock the simulator's lines and this program's are timed by two clocks.
    if (m_status && m_config.realClock) m_log.orderWith(&m_status->logNs);
    m_ready = m_frameCount > 0;  // a program of the loader cycle after one that drew
    publishTime();

    // TERM, INT and HUP ask the program to end as the system would (appletMainLoop); the
    // simulator kills it if it does not.
    struct sigaction sa {};
    sa.sa_handler = [](int signal) { g_exitSignal.store(signal); };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &sa, nullptr);

    if (m_config.pacedClock) m_realStart = steadyNs() - m_config.startNs;
    if (!virtualClock()) {
        m_ticker = std::thread([this] { realTimeTicker(); });
        m_ticker.detach();
    }
    if (m_driver.failed()) stopFailed();
}

std::string Machine::resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/') return path;
    return m_origDir + "/" + path;
}

void Machine::cleanupWorkDir() {
    if (m_workDir.empty()) return;
    unlink((m_workDir + "/sdmc:").c_str());
    if (chdir(m_origDir.c_str()) != 0) { /* the directory is removed below either way */ }
    if (m_ownWorkDir) rmdir(m_workDir.c_str());  // else the simulator removes it
    m_workDir.clear();
}

// ------------------------------------------------------------------ processes

bool Machine::processIdOf(u64 programId, u64& pid) {
    for (const auto& p : m_config.applets)
        if (p.programId == programId) {
            pid = p.pid;
            return true;
        }
    return false;
}

bool Machine::applicationPid(u64& pid) {
    if (!m_config.applicationPid) return false;
    pid = *m_config.applicationPid;
    return true;
}

void Machine::setInputPermission(u64 aruid, bool permit) {
    u64 t;
    {
        std::lock_guard lock(m_mutex);
        m_permission[aruid] = permit;
        t = m_now;
    }
    if (m_link) m_link->gameReceivesInput = gameReceivesInput() ? 1 : 0;
    if (permit && m_config.applicationPid && aruid == *m_config.applicationPid) {
        std::lock_guard lock(m_mutex);
        m_ready = true;  // the overlay hid: the game has the controllers back
    }
    m_log.write(virtualClock() ? t : nowNs(), "input_permission", {{"aruid", aruid}, {"permit", permit}});
}

bool Machine::gameReceivesInput() {
    if (!m_config.applicationPid) return false;
    std::lock_guard lock(m_mutex);
    auto it = m_permission.find(*m_config.applicationPid);
    return it == m_permission.end() || it->second;
}

// ------------------------------------------------------------------ loader and failures

void Machine::setNextLoad(const std::string& path, const std::string& args) {
    m_nextLoadSet = true;
    m_nextLoadPath = path;
    m_nextLoadArgs = args;
    m_log.write(nowNs(), "next_load", {{"path", path}, {"args", args}});
}

Result Machine::failureOf(const char* service) const {
    return m_config.failService == service ? (m_config.failResult ? m_config.failResult : MAKERESULT(1, 1)) : 0;
}

void Machine::finish(int status, bool runExitHandlers) {
    stopTicker();
    // Expectations the program did not live to see are judged as it left the console, unless
    // the loader cycle hands the rest of the script to the next program.
    if (!m_config.scriptContinues && !m_driver.ended())
        m_driver.finishEarly(*this, "the program ended with status " + std::to_string(status));
    if (!m_pendingFrameChecks.empty() && !m_driver.failed())
        m_driver.failWith(m_pendingFrameChecks.front(), *this,
                          "the next frame to equal \"" + m_pendingFrameChecks.front().text + "\"",
                          "no frame: the program ended");
    if (m_driver.failed()) status = 1;
    status = finishOrFail(status, exitRequested());
    if (runExitHandlers) std::exit(status);
    std::_Exit(status);
}

int Machine::finishOrFail(int status, bool stopped) {
    std::string error;
    if (finishState(status, stopped, error)) return status;
    std::fprintf(stderr, "vireo-sim: cannot write the loader state '%s': %s\n", m_config.loaderStatePath.c_str(),
                 error.c_str());
    return ExitOutput;
}

bool Machine::finishState(int status, bool stopped, std::string& error) {
    const u64 now = lockFreeNowNs();
    if (status >= 0) m_log.write(now, "exit", {{"status", status}});
    bool written = true;
    if (!m_config.loaderStatePath.empty()) {
        // What the loader acts on once this process has ended; "stopped": the run ends here.
        LogFields state = {{"time_ns", now}, {"stopped", stopped}, {"failed", m_driver.failed()}};
        // Hex, so that any bytes of a file name reach the next program unchanged.
        if (m_nextLoadSet) state["next_load"] = {{"path_hex", toHex(m_nextLoadPath)}, {"args_hex", toHex(m_nextLoadArgs)}};
        state["script"] = scriptState();
        const std::string text = state.dump(-1, ' ', false, LogFields::error_handler_t::replace) + '\n';
        FILE* out = std::fopen(m_config.loaderStatePath.c_str(), "w");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
            error = std::strerror(errno);
            written = false;
        }
        if (out && std::fclose(out) != 0 && written) {
            error = std::strerror(errno);
            written = false;
        }
    }
    if (m_rawFrames) std::fflush(m_rawFrames);
    m_log.flush();
    cleanupWorkDir();
    return written;
}

bool Machine::exitRequested() {
    const int signal = g_exitSignal.load();
    // The line is written under the lock: a thread that finds the request already logged may go
    // on to end the process, and must not overtake the line.
    std::lock_guard lock(m_mutex);
    const bool requested = signal != 0 || m_closeReason != CloseNone || m_scriptClosed;
    if (!requested || m_exitLogged) return requested;
    m_exitLogged = true;
    if (signal)
        m_log.write(lockFreeNowNs(), "exit_request", {{"reason", "signal"}, {"signal", signal}});
    else
        m_log.write(lockFreeNowNs(), "exit_request",
                    {{"reason", m_scriptClosed        ? "script"
                                : m_closeReason == CloseRelaunch ? "relaunch"
                                                                 : "window_closed"}});
    return true;
}

LogFields Machine::scriptState() {
    LogFields state = m_driver.saveState(m_input);
    if (auto last = lastNextLoad()) state["next_load_hex"] = toHex(*last);
    const SystemInfo& s = m_system;
    state["system"] = {s.batteryPercent, s.charging, s.socMilliC, s.pcbMilliC, s.cpuHz, s.gpuHz, s.memHz, s.timezone};
    return state;
}

void Machine::resumeScript(const std::string& text) {
    const LogFields state = LogFields::parse(text, nullptr, false);
    if (!state.is_object() || !m_driver.restoreState(state, m_input)) {
        std::fprintf(stderr, "vireo console: the script state handed over by the loader is damaged\n");
        std::_Exit(ExitUsage);
    }
    std::string last;
    if (state.contains("next_load_hex") && state["next_load_hex"].is_string() &&
        fromHex(state["next_load_hex"].get<std::string>(), last))
        m_previousNextLoad = last;
    // What the script set of the system goes on into the next program.
    try {
        if (state.contains("system")) {
            const auto& s = state["system"];
            SystemInfo info;
            info.batteryPercent = s.at(0).get<u32>();
            info.charging = s.at(1).get<bool>();
            info.socMilliC = s.at(2).get<s32>();
            info.pcbMilliC = s.at(3).get<s32>();
            info.cpuHz = s.at(4).get<u32>();
            info.gpuHz = s.at(5).get<u32>();
            info.memHz = s.at(6).get<u32>();
            info.timezone = s.at(7).get<std::string>();
            if (isKnownTimeZone(info.timezone)) m_system = info;
        }
    } catch (const LogFields::exception&) {
    }
}

void Machine::stopTicker() {
    std::lock_guard lock(m_mutex);
    m_ending = true;
}

void Machine::stopRun(const char* reason) {
    stopTicker();
    // Expectations the run did not reach fail: a test must not pass by stopping early.
    if (!m_driver.ended()) m_driver.finishEarly(*this, std::string("the run stopped (") + reason + ")");
    if (m_driver.failed()) stopFailed();
    const u64 now = lockFreeNowNs();
    m_log.write(now, "stop", {{"reason", reason}});
    // A time limit reached before the program showed anything: it may never have started.
    const bool early = !m_ready && std::strcmp(reason, "idle") != 0;
    // The reason's word as the log has it, and which limit that is.
    std::string limit;
    if (std::strcmp(reason, "max-time") == 0)
        limit = " (--max-time)";
    else if (std::strcmp(reason, "script-limit") == 0)
        limit = " (" + std::to_string(m_config.scriptLimitMs) + " ms after the script's end, --after-script)";
    else if (std::strcmp(reason, "idle") == 0)
        limit = " (nothing drawn for a second after the script's end)";
    std::fprintf(stderr, "vireo-sim: run stopped at %.3f ms: %s%s%s\n", static_cast<double>(now / 1000) / 1000.0,
                 reason, limit.c_str(), early ? ", before the program presented a frame" : "");
    int status = finishOrFail(-1, true);
    if (status < 0) status = early ? ExitNoFrame : 0;
    // Under the virtual clock every other thread is parked, so the exit handlers (leak checks
    // among them) can run; under the real clock they may still be running.
    if (virtualClock()) std::exit(status);
    std::_Exit(status);
}

void Machine::failOutput(const char* what, const std::string& path, const std::string& reason) {
    // Once: a second failure while ending (the log, say) adds nothing.
    static std::atomic<bool> failing{false};
    if (failing.exchange(true)) std::_Exit(ExitOutput);
    std::fprintf(stderr, "vireo-sim: %s '%s': %s\n", what, path.c_str(), reason.c_str());
    const u64 now = lockFreeNowNs();
    m_log.write(now, "error", {{"what", what}, {"path", path}, {"reason", reason}});
    std::string ignored;
    finishState(-1, true, ignored);
    // Other threads may hold the console's locks: no exit handlers.
    std::_Exit(ExitOutput);
}

void shutdown(int status) { machine().finish(status, true); }

}  // namespace vireo::host
