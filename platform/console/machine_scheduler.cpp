// The machine's clock and scheduler: program threads, kernel events and waits, virtual and
// wall-clock time, the end of the run.
#include "machine.hpp"

#include <algorithm>

namespace vireo::host {

namespace {

thread_local Handle t_self = 0;

u64 addSaturating(u64 a, u64 b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

u64 steadyNs() {
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ------------------------------------------------------------------ clock and scheduler

u64 Machine::lockFreeNowNs() {
    // The wall clock's start is set once, at boot; the virtual clock's time is what was published.
    return m_config.realClock ? steadyNs() - m_realStart : m_publishedNs.load();
}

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
        t = std::min(t, m_driver.nextDueNs());
        for (auto& [h, th] : m_threads)
            if (th->state == ThreadRec::State::Blocked && th->started) t = std::min(t, th->deadline);
        if (m_config.maxTimeMs) t = std::min(t, m_config.maxTimeMs * 1'000'000);
        if (m_config.scriptLimitMs && m_driver.ended())
            t = std::min(t, m_driver.endNs() + m_config.scriptLimitMs * 1'000'000);
        if (m_config.pacedClock) pace(lock, t);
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

// The run ends at a failed expectation, at the time limit, at the limit after the script's end,
// or a second after the script's end with nothing drawn once the program has drawn or hidden
// (before, it may still be starting).
void Machine::stopIfOver(std::unique_lock<std::mutex>& lock) {
    if (m_driver.failed()) {
        lock.unlock();
        stopFailed();
    }
    const char* reason = nullptr;
    const bool scriptDone = m_driver.ended();
    if (m_config.maxTimeMs && m_now >= m_config.maxTimeMs * 1'000'000)
        reason = "max-time";
    else if (m_config.scriptLimitMs && scriptDone && m_now >= m_driver.endNs() + m_config.scriptLimitMs * 1'000'000)
        reason = "script-limit";
    else if (m_config.stopWhenIdle && m_ready && scriptDone &&
             m_now >= std::max(m_driver.endNs(), m_lastFrameNs) + 1'000'000'000)
        reason = "idle";
    if (!reason) return;
    lock.unlock();
    stopRun(reason);
}

void Machine::publishTime() {
    m_publishedNs = m_now;
    if (m_status) m_status->nowNs = m_now;
}

void Machine::advanceTo(u64 t) {
    m_now = t;
    publishTime();
    applyDueScript();
    bool vsync = false;
    while (frameTimeNs(m_nextVsyncFrame) <= m_now) {
        ++m_nextVsyncFrame;
        vsync = true;
        for (Handle h : m_vsyncEvents) {
            auto it = m_events.find(h);
            if (it != m_events.end()) it->second.signalled = true;
        }
    }
    // The window's input reaches the console at a vertical sync, as a script's does at a frame:
    // before any thread runs, so that a recording of it replays to the same frames.
    if (vsync && m_link) syncLink();
}

void Machine::pace(std::unique_lock<std::mutex>& lock, u64 t) {
    // Later than this (two frames), a frame that took long shows as a slower clock.
    constexpr u64 SlipNs = 33'000'000;
    const u64 wall = steadyNs() - m_realStart;
    if (t <= wall) {
        if (wall - t > SlipNs) m_realStart = steadyNs() - t;
        return;
    }
    // Every program thread waits: nothing changes the machine meanwhile.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::nanoseconds(t - wall));
    lock.lock();
}

void Machine::applyDueScript() {
    if (m_driver.ended()) return;
    m_driver.run(m_now, *this);
    m_changed.notify_all();
}

void Machine::realTimeTicker() {
    for (;;) {
        u64 due = frameTimeNs(m_nextVsyncFrame);
        u64 now = steadyNs() - m_realStart;
        if (due > now) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        std::unique_lock lock(m_mutex);
        // The process is ending: the script and input state belong to the thread that ends it.
        if (m_ending) return;
        m_now = steadyNs() - m_realStart;
        advanceTo(m_now);
        m_changed.notify_all();
        stopIfOver(lock);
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

}  // namespace vireo::host
