// Threads, kernel events and waits, and the system clock, all on the console's clock.
#include "services.hpp"

#include <algorithm>

using namespace vireo::host;

Result threadCreate(Thread* t, ThreadFunc entry, void* arg, void* /*stack_mem*/, size_t stack_sz, int prio, int cpuid) {
    if (!t || !entry) return ResultInvalidArgument;
    t->handle = machine().createThread(entry, arg);
    logEvent("thread_create", {{"thread", t->handle}, {"stack", stack_sz}, {"priority", prio}, {"core", cpuid}});
    return 0;
}

Result threadStart(Thread* t) {
    if (!t || !t->handle) return ResultInvalidHandle;
    machine().startThread(t->handle);
    return 0;
}

Result threadWaitForExit(Thread* t) {
    if (!t || !t->handle) return ResultInvalidHandle;
    machine().joinThread(t->handle);
    return 0;
}

Result threadClose(Thread* t) {
    if (!t || !t->handle) return ResultInvalidHandle;
    machine().closeThread(t->handle);
    t->handle = 0;
    return 0;
}

Result eventCreate(Event* t, bool autoclear) {
    if (!t) return ResultInvalidArgument;
    *t = Event{machine().createEvent(autoclear), 0, autoclear};
    t->wevent = t->revent;
    return 0;
}

Result eventFire(Event* t) {
    if (!t || !t->revent) return ResultInvalidHandle;
    machine().fireEvent(t->revent);
    return 0;
}

Result eventWait(Event* t, u64 timeout) {
    if (!t || !t->revent) return ResultInvalidHandle;
    return machine().waitEvents(&t->revent, 1, timeout) >= 0 ? 0 : KERNELRESULT(TimedOut);
}

Result eventClear(Event* t) {
    if (!t || !t->revent) return ResultInvalidHandle;
    machine().clearEvent(t->revent);
    return 0;
}

void eventClose(Event* t) {
    if (!t || !t->revent) return;
    machine().closeEvent(t->revent);
    t->revent = t->wevent = 0;
}


Result waitObjects(s32* idx_out, const Waiter* objects, s32 num_objects, u64 timeout) {
    if (num_objects < 0 || num_objects > 64 || (num_objects && !objects)) return ResultInvalidArgument;
    Handle handles[64];
    for (s32 i = 0; i < num_objects; ++i) handles[i] = objects[i].handle;
    int idx = machine().waitEvents(handles, num_objects, timeout);
    if (idx < 0) return KERNELRESULT(TimedOut);
    if (idx_out) *idx_out = idx;
    return 0;
}

u64 armGetSystemTick(void) {
    if (!machineBooted()) return 0;
    // 19.2 MHz is 12 ticks every 625 ns. Rounded to the nearest tick, so that the virtual clock's
    // frames (1/60 s, kept in whole nanoseconds) are exactly 320,000 ticks apart.
    return (machine().nowNs() * 12 + 312) / 625;
}

SystemClock::time_point SystemClock::now() noexcept {
    if (!machineBooted()) return time_point{};
    // The calendar starts at the simulator's --date (on the wall clock: when the run started,
    // unless --date is given) and runs with the console's clock, on through a loader cycle.
    return time_point{duration{static_cast<rep>(machine().nowNs())} + std::chrono::seconds{machine().config().wallStartS}};
}
