#include "machine.hpp"

#include "frames.hpp"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIREO_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIREO_SANITIZER_HEAP 1
#endif
#endif
#ifdef VIREO_SANITIZER_HEAP
// From <sanitizer/allocator_interface.h>, which not every compiler installs.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vireo::host {

namespace {

Machine* g_machine = nullptr;  // never destroyed: threads may still be parked on it at exit
thread_local Handle t_self = 0;

constexpr s32 StickDirectionThreshold = 16384;

u64 steadyNs() {
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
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

u64 addSaturating(u64 a, u64 b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

/// Bytes the program has allocated and not yet freed. A sanitizer's allocator replaces malloc's,
/// so it is asked instead.
u64 allocatedBytes() {
#ifdef VIREO_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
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

// ------------------------------------------------------------------ clock and scheduler

u64 Machine::nowNs() {
    if (!virtualClock()) return steadyNs() - m_realStart;
    std::lock_guard lock(m_mutex);
    return m_now;
}

Machine::ThreadRec* Machine::self() {
    auto it = m_threads.find(t_self);
    return it == m_threads.end() ? nullptr : it->second.get();
}

void Machine::adoptMainThread() {
    std::lock_guard lock(m_mutex);
    Handle h = m_nextThread++;
    auto rec = std::make_unique<ThreadRec>();
    rec->state = ThreadRec::State::Running;
    rec->started = true;
    m_threads[h] = std::move(rec);
    t_self = h;
}

Handle Machine::createThread(ThreadFunc entry, void* arg) {
    std::lock_guard lock(m_mutex);
    Handle h = m_nextThread++;
    auto rec = std::make_unique<ThreadRec>();
    rec->entry = entry;
    rec->arg = arg;
    rec->state = ThreadRec::State::Blocked;  // not schedulable before threadStart
    rec->deadline = UINT64_MAX;
    m_threads[h] = std::move(rec);
    return h;
}

void Machine::startThread(Handle h) {
    std::lock_guard lock(m_mutex);
    auto it = m_threads.find(h);
    if (it == m_threads.end() || it->second->started) return;
    ThreadRec& t = *it->second;
    t.started = true;
    t.state = ThreadRec::State::Ready;
    t.host = std::thread([this, h] { threadMain(h); });
}

void Machine::threadMain(Handle h) {
    t_self = h;
    ThreadRec* me;
    {
        std::unique_lock lock(m_mutex);
        me = m_threads.at(h).get();
        if (virtualClock()) {
            me->cv.wait(lock, [&] { return me->state == ThreadRec::State::Running; });
        } else {
            me->state = ThreadRec::State::Running;
        }
    }
    me->entry(me->arg);
    std::unique_lock lock(m_mutex);
    me->state = ThreadRec::State::Exited;
    m_changed.notify_all();
    if (virtualClock()) schedule(lock, me);
}

void Machine::joinThread(Handle h) {
    std::unique_lock lock(m_mutex);
    auto it = m_threads.find(h);
    if (it == m_threads.end()) return;
    ThreadRec& target = *it->second;
    if (!target.started) return;
    if (target.state != ThreadRec::State::Exited) {
        ThreadRec* me = self();
        if (virtualClock() && me) {
            me->waitEvents.clear();
            me->waitThread = h;
            me->deadline = UINT64_MAX;
            me->state = ThreadRec::State::Blocked;
            schedule(lock, me);
            me->waitThread = 0;
        } else {
            m_changed.wait(lock, [&] { return target.state == ThreadRec::State::Exited; });
        }
    }
    if (target.host.joinable()) {
        lock.unlock();
        target.host.join();
    }
}

void Machine::closeThread(Handle h) {
    std::lock_guard lock(m_mutex);
    auto it = m_threads.find(h);
    if (it != m_threads.end() && it->second->state == ThreadRec::State::Exited && !it->second->host.joinable())
        m_threads.erase(it);
}

int Machine::satisfiedIndex(ThreadRec& t) {
    if (t.waitThread) {
        auto it = m_threads.find(t.waitThread);
        return (it == m_threads.end() || it->second->state == ThreadRec::State::Exited) ? 0 : -1;
    }
    for (size_t i = 0; i < t.waitEvents.size(); ++i) {
        auto it = m_events.find(t.waitEvents[i]);
        if (it != m_events.end() && it->second.signalled) return static_cast<int>(i);
    }
    return -1;
}

void Machine::consume(ThreadRec& t, int index) {
    if (t.waitThread || index < 0) return;
    auto it = m_events.find(t.waitEvents[index]);
    if (it != m_events.end() && it->second.autoclear) it->second.signalled = false;
}

void Machine::blockUntilRunning(std::unique_lock<std::mutex>& lock, ThreadRec* me) {
    me->cv.wait(lock, [&] { return me->state == ThreadRec::State::Running; });
}

// Virtual clock: exactly one program thread runs at a time. A thread that waits hands the
// processor on here; when no thread can run, time jumps to the next deadline. The order in
// which threads run is fixed (lowest handle first), so a run depends only on its inputs.
void Machine::schedule(std::unique_lock<std::mutex>& lock, ThreadRec* me) {
    for (;;) {
        ThreadRec* next = nullptr;
        for (auto& [h, t] : m_threads) {
            if (t->state == ThreadRec::State::Ready) {
                next = t.get();
                break;
            }
            if (t->state == ThreadRec::State::Blocked && t->started) {
                int idx = satisfiedIndex(*t);
                if (idx >= 0) {
                    consume(*t, idx);
                    t->result = idx;
                    next = t.get();
                    break;
                }
            }
        }
        if (next) {
            next->state = ThreadRec::State::Running;
            next->cv.notify_one();
            break;
        }
        // Nobody can run: the next thing that happens is a vsync, a script step, a time-out
        // or the end of the run.
        u64 t = frameTimeNs(m_nextVsyncFrame);
        if (m_scriptPos < m_script.size()) t = std::min(t, m_script[m_scriptPos].timeNs);
        for (auto& [h, th] : m_threads)
            if (th->state == ThreadRec::State::Blocked && th->started) t = std::min(t, th->deadline);
        if (m_config.maxTimeMs) t = std::min(t, m_config.maxTimeMs * 1'000'000);
        advanceTo(std::max(t, m_now));
        stopIfOver(lock);
        for (auto& [h, th] : m_threads) {
            if (th->state == ThreadRec::State::Blocked && th->started && th->deadline <= m_now &&
                satisfiedIndex(*th) < 0) {
                th->result = -1;
                th->state = ThreadRec::State::Ready;
            }
        }
    }
    if (me && me->state != ThreadRec::State::Exited) blockUntilRunning(lock, me);
}

// The run ends at the time limit, or a second after the script's end with nothing drawn.
void Machine::stopIfOver(std::unique_lock<std::mutex>& lock) {
    const char* reason = nullptr;
    if (m_config.maxTimeMs && m_now >= m_config.maxTimeMs * 1'000'000)
        reason = "max-time";
    else if (m_config.stopWhenIdle && m_scriptPos >= m_script.size() &&
             m_now >= std::max(m_scriptEndNs, m_lastFrameNs) + 1'000'000'000)
        reason = "idle";
    if (!reason) return;
    lock.unlock();
    stopRun(reason);
}

void Machine::advanceTo(u64 t) {
    m_now = t;
    applyDueScript();
    while (frameTimeNs(m_nextVsyncFrame) <= m_now) {
        ++m_nextVsyncFrame;
        for (Handle h : m_vsyncEvents) {
            auto it = m_events.find(h);
            if (it != m_events.end()) it->second.signalled = true;
        }
    }
}

void Machine::applyDueScript() {
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos].timeNs <= m_now) applyStep(m_script[m_scriptPos++]);
}

void Machine::realTimeTicker() {
    for (;;) {
        u64 due = frameTimeNs(m_nextVsyncFrame);
        u64 now = steadyNs() - m_realStart;
        if (due > now) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        std::unique_lock lock(m_mutex);
        m_now = steadyNs() - m_realStart;
        advanceTo(m_now);
        if (m_link) syncLink();
        m_changed.notify_all();
        stopIfOver(lock);
    }
}

// The window's controllers replace the script's; HOME and POWER presses and the window's
// closing arrive as counters and a flag. Called on the ticker, once per vsync.
void Machine::syncLink() {
    m_input.buttons = m_link->buttons.load();
    m_input.sticks[0] = {m_link->sticks[0].load(), m_link->sticks[1].load()};
    m_input.sticks[1] = {m_link->sticks[2].load(), m_link->sticks[3].load()};
    const u32 touch = m_link->touch.load();
    m_input.touching = (touch >> 31) != 0;
    m_input.touchX = touch & 0x7FFF;
    m_input.touchY = (touch >> 15) & 0x7FFF;
    auto fire = [&](const std::vector<Handle>& list, const char* name) {
        m_log.write(m_now, name);
        for (Handle h : list)
            if (auto it = m_events.find(h); it != m_events.end()) it->second.signalled = true;
    };
    if (u32 home = m_link->homePresses.load(); home != m_linkHome) {
        m_linkHome = home;
        fire(m_homeEvents, "home");
    }
    if (u32 power = m_link->powerPresses.load(); power != m_linkPower) {
        m_linkPower = power;
        fire(m_sleepEvents, "power");
    }
    if (m_link->closeRequested.load()) {
        m_log.write(m_now, "window_closed");
        finishState(0, true);
        std::_Exit(0);
    }
}

// ------------------------------------------------------------------ events

Handle Machine::createEvent(bool autoclear) {
    std::lock_guard lock(m_mutex);
    Handle h = m_nextEvent++;
    m_events[h] = EventRec{true, false, autoclear};
    return h;
}

void Machine::closeEvent(Handle h) {
    std::lock_guard lock(m_mutex);
    m_events.erase(h);
    for (auto* list : {&m_homeEvents, &m_sleepEvents, &m_vsyncEvents})
        list->erase(std::remove(list->begin(), list->end(), h), list->end());
}

void Machine::fireEvent(Handle h) {
    std::lock_guard lock(m_mutex);
    auto it = m_events.find(h);
    if (it == m_events.end()) return;
    it->second.signalled = true;
    m_changed.notify_all();
}

void Machine::clearEvent(Handle h) {
    std::lock_guard lock(m_mutex);
    auto it = m_events.find(h);
    if (it != m_events.end()) it->second.signalled = false;
}

int Machine::waitEvents(const Handle* events, int count, u64 timeoutNs) {
    std::unique_lock lock(m_mutex);
    ThreadRec* me = self();
    if (!me) {
        std::fprintf(stderr, "vireo console: a wait on a thread the console did not start\n");
        std::abort();
    }
    me->waitThread = 0;
    me->waitEvents.assign(events, events + std::max(count, 0));
    int idx = satisfiedIndex(*me);
    if (idx >= 0) {
        consume(*me, idx);
        return idx;
    }
    if (timeoutNs == 0) return -1;
    if (virtualClock()) {
        me->deadline = addSaturating(m_now, timeoutNs);
        me->state = ThreadRec::State::Blocked;
        me->result = -1;
        schedule(lock, me);
        return me->result;
    }
    u64 deadline = addSaturating(steadyNs() - m_realStart, timeoutNs);
    for (;;) {
        idx = satisfiedIndex(*me);
        if (idx >= 0) {
            consume(*me, idx);
            return idx;
        }
        u64 now = steadyNs() - m_realStart;
        if (now >= deadline) return -1;
        if (deadline == UINT64_MAX)
            m_changed.wait(lock);
        else
            m_changed.wait_for(lock, std::chrono::nanoseconds(deadline - now));
    }
}

// ------------------------------------------------------------------ input

void Machine::applyStep(const ScriptStep& step) {
    using K = ScriptStep::Kind;
    switch (step.kind) {
        case K::Hold: m_input.buttons |= step.buttons; break;
        case K::Release: m_input.buttons &= ~step.buttons; break;
        case K::ReleaseAll: m_input.buttons = 0; break;
        case K::Stick: m_input.sticks[step.stick] = {step.x, step.y}; break;
        case K::Touch:
            m_input.touching = true;
            m_input.touchX = static_cast<u32>(step.x);
            m_input.touchY = static_cast<u32>(step.y);
            break;
        case K::Lift: m_input.touching = false; break;
        case K::Home:
        case K::Power: {
            m_log.write(m_now, step.kind == K::Home ? "home" : "power");
            for (Handle h : step.kind == K::Home ? m_homeEvents : m_sleepEvents) {
                auto it = m_events.find(h);
                if (it != m_events.end()) it->second.signalled = true;
            }
            break;
        }
        case K::Shot: m_pendingShots.push_back(resolve(step.path)); break;
    }
    m_changed.notify_all();
}

u64 Machine::heldButtons() {
    std::lock_guard lock(m_mutex);
    u64 b = m_input.buttons;
    const u64 dirs[2][4] = {
        {HidNpadButton_StickLLeft, HidNpadButton_StickLRight, HidNpadButton_StickLDown, HidNpadButton_StickLUp},
        {HidNpadButton_StickRLeft, HidNpadButton_StickRRight, HidNpadButton_StickRDown, HidNpadButton_StickRUp}};
    for (int i = 0; i < 2; ++i) {
        const auto& s = m_input.sticks[i];
        if (s.x <= -StickDirectionThreshold) b |= dirs[i][0];
        if (s.x >= StickDirectionThreshold) b |= dirs[i][1];
        if (s.y <= -StickDirectionThreshold) b |= dirs[i][2];
        if (s.y >= StickDirectionThreshold) b |= dirs[i][3];
    }
    return b;
}

HidAnalogStickState Machine::stick(int i) {
    std::lock_guard lock(m_mutex);
    return m_input.sticks[i & 1];
}

bool Machine::touchState(u32& x, u32& y, bool& initialized) {
    std::lock_guard lock(m_mutex);
    initialized = m_input.touchInitialized;
    x = m_input.touchX;
    y = m_input.touchY;
    return m_input.touching;
}

void Machine::initTouchScreen() {
    std::lock_guard lock(m_mutex);
    m_input.touchInitialized = true;
}

Handle Machine::acquireSystemEvent(bool home, bool autoclear) {
    Handle h = createEvent(autoclear);
    std::lock_guard lock(m_mutex);
    (home ? m_homeEvents : m_sleepEvents).push_back(h);
    return h;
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

// ------------------------------------------------------------------ display

Handle Machine::vsyncEvent() {
    Handle h = createEvent(true);
    std::lock_guard lock(m_mutex);
    m_vsyncEvents.push_back(h);
    return h;
}

void Machine::present(const u16* blockLinear, u32 width, u32 height, u32 stride) {
    u64 now = nowNs();
    std::vector<std::string> shots;
    u64 number;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_frameCount;
        m_lastFrameNs = now;
        shots.swap(m_pendingShots);
    }
    deswizzle(blockLinear, width, height, stride, m_linear);
    m_log.write(now, "frame", {{"n", number}});
    if (m_config.heapLogFrames != 0 && number % m_config.heapLogFrames == 0)
        m_log.write(now, "heap", {{"n", number}, {"bytes", allocatedBytes()}});
    if (m_link && width <= LinkMaxWidth && height <= LinkMaxHeight) {
        m_link->frameSeq.fetch_add(1);
        std::memcpy(m_link->frame, m_linear.data(), m_linear.size() * sizeof(u16));
        m_link->frameWidth = width;
        m_link->frameHeight = height;
        m_link->frameNumber = number;
        m_link->layerX = static_cast<s32>(m_layer.x);
        m_link->layerY = static_cast<s32>(m_layer.y);
        m_link->layerWidth = m_layer.width;
        m_link->layerHeight = m_layer.height;
        m_link->layerZ = m_layer.z;
        m_link->layerCreated = m_layer.created ? 1 : 0;
        m_link->frameSeq.fetch_add(1);
    }
    PresentedFrame f{number, now, width, height, &m_linear};
    if (!m_config.framesDir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
        writeShot(m_config.framesDir + name, f);
    }
    for (const auto& path : shots) writeShot(path, f);
    if (m_rawFrames) {
        u32 header[2] = {width, height};
        std::fwrite(header, sizeof header, 1, m_rawFrames);
        std::fwrite(m_linear.data(), sizeof(u16), m_linear.size(), m_rawFrames);
        std::fflush(m_rawFrames);
    }
}

void Machine::writeShot(const std::string& path, const PresentedFrame& f) {
    std::string error;
    std::error_code ec;
    if (auto parent = std::filesystem::path(path).parent_path(); !parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!writePng(path, *f.pixels, f.width, f.height, error))
        m_log.write(f.timeNs, "error", {{"what", "cannot write frame"}, {"path", path}, {"reason", error}});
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
