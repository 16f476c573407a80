// The machine's life cycle: boot, the private working folder, the process table and input
// permission, the loader request and the end of the program.
#include "machine.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vireo::host {

namespace {

Machine* g_machine = nullptr;  // never destroyed: threads may still be parked on it at exit

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

Machine& machine() {
    if (!g_machine) {
        std::fprintf(stderr, "vireo console: a system service was used before the console was booted\n");
        std::abort();
    }
    return *g_machine;
}

bool machineBooted() { return g_machine != nullptr; }

void boot(const ConsoleConfig& config) {
    if (g_machine) {
        std::fprintf(stderr, "vireo console: booted twice\n");
        std::abort();
    }
    g_machine = new Machine(config);
    g_machine->adoptMainThread();
}

Machine::Machine(const ConsoleConfig& config) : m_config(config) {
    char cwd[PATH_MAX];
    m_origDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    m_config.sdRoot = resolve(m_config.sdRoot);
    m_config.logPath = m_config.logPath.empty() ? "" : resolve(m_config.logPath);
    m_config.framesDir = m_config.framesDir.empty() ? "" : resolve(m_config.framesDir);
    m_config.rawFramesPath = m_config.rawFramesPath.empty() ? "" : resolve(m_config.rawFramesPath);
    m_config.loaderStatePath = m_config.loaderStatePath.empty() ? "" : resolve(m_config.loaderStatePath);
    m_log.open(m_config.logPath);

    Script script;
    std::string error;
    if (!parseScript(m_config.scriptText, m_config.scriptName, script, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(ExitUsage);
    }
    m_script = std::move(script.steps);
    m_scriptEndNs = script.endNs;

    // A program started by the loader cycle goes on from the previous program's time, with the
    // input the script has set up by then; what happened once (HOME, POWER, shots) is over.
    m_now = m_config.startNs;
    while (frameTimeNs(m_nextVsyncFrame) <= m_now) ++m_nextVsyncFrame;
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos].timeNs < m_now) {
        const ScriptStep& step = m_script[m_scriptPos++];
        using K = ScriptStep::Kind;
        if (step.kind != K::Home && step.kind != K::Power && step.kind != K::Shot) applyStep(step);
    }
    applyDueScript();

    if (!m_config.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_config.framesDir, ec);
    }
    if (!m_config.rawFramesPath.empty()) m_rawFrames = std::fopen(m_config.rawFramesPath.c_str(), "wb");

    // The program runs in a private working directory, where fsdevMountSdmc places "sdmc:".
    std::string tmpl = "/tmp/vireo-run-XXXXXX";
    if (mkdtemp(tmpl.data()) && chdir(tmpl.c_str()) == 0) m_workDir = tmpl;

    m_link = attachLink();
    if (m_link) {
        m_linkHome = m_link->homePresses.load();
        m_linkPower = m_link->powerPresses.load();
        m_link->layerCreated = 0;
        m_link->programPid = static_cast<u32>(getpid());
    }
    if (!virtualClock()) {
        m_realStart = steadyNs() - m_config.startNs;
        m_ticker = std::thread([this] { realTimeTicker(); });
        m_ticker.detach();
    }
}

std::string Machine::resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/') return path;
    return m_origDir + "/" + path;
}

void Machine::cleanupWorkDir() {
    if (m_workDir.empty()) return;
    unlink((m_workDir + "/sdmc:").c_str());
    if (chdir(m_origDir.c_str()) != 0) { /* the directory is removed below either way */ }
    rmdir(m_workDir.c_str());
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
    finishState(status, false);
    if (runExitHandlers) std::exit(status);
    std::_Exit(status);
}

void Machine::finishState(int status, bool stopped) {
    const u64 now = nowNs();
    if (!stopped) m_log.write(now, "exit", {{"status", status}});
    if (!m_config.loaderStatePath.empty()) {
        // What the loader acts on once this process has ended.
        LogFields state = {{"time_ns", now}, {"stopped", stopped}};
        // Hex, so that any bytes of a file name reach the next program unchanged.
        if (m_nextLoadSet) state["next_load"] = {{"path_hex", toHex(m_nextLoadPath)}, {"args_hex", toHex(m_nextLoadArgs)}};
        std::ofstream out(m_config.loaderStatePath, std::ios::trunc);
        out << state.dump(-1, ' ', false, LogFields::error_handler_t::replace) << '\n';
    }
    if (m_rawFrames) std::fflush(m_rawFrames);
    m_log.flush();
    cleanupWorkDir();
}

void Machine::stopRun(const char* reason) {
    m_log.write(nowNs(), "stop", {{"reason", reason}});
    finishState(0, true);
    // Under the virtual clock every other thread is parked, so the exit handlers (leak checks
    // among them) can run; under the real clock they may still be running.
    if (virtualClock()) std::exit(0);
    std::_Exit(0);
}

void shutdown(int status) { machine().finish(status, true); }

}  // namespace vireo::host
