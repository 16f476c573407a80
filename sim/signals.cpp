#include "signals.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vireo::sim {

namespace {

sigset_t g_previousMask;
int g_stopSignal = 0;

sigset_t waitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, s);
    return set;
}

}  // namespace

void blockStopSignals() {
    const sigset_t set = waitedSignals();
    sigprocmask(SIG_BLOCK, &set, &g_previousMask);
}

void prepareChildProcess(pid_t simulator) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != simulator) std::_Exit(1);  // the simulator died before the line above
    // A blocked mask survives exec: without this the program would start with its stop signals
    // blocked.
    sigprocmask(SIG_SETMASK, &g_previousMask, nullptr);
}

void signalProgramGroup(pid_t pid, int signal) {
    // The group is the program's own from its fork on (prepareChildProcess, and the simulator's
    // setpgid after the fork), so that it never names the simulator's group.
    if (pid <= 0) return;
    if (kill(-pid, signal) != 0) kill(pid, signal);
}

int takeStopSignal(u64 timeoutNs) {
    const sigset_t set = waitedSignals();
    siginfo_t info;
    int s;
    if (timeoutNs == UINT64_MAX) {
        s = sigwaitinfo(&set, &info);
    } else {
        // tv_nsec must stay below one second: 2'500'000'000 becomes 2 s and 500'000'000 ns.
        timespec t{static_cast<time_t>(timeoutNs / 1'000'000'000), static_cast<long>(timeoutNs % 1'000'000'000)};
        s = sigtimedwait(&set, &info, &t);
    }
    if (s <= 0 || s == SIGCHLD) return 0;
    if (!g_stopSignal) g_stopSignal = s;
    return s;
}

int stopSignal() { return g_stopSignal; }

u64 monotonicNs() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

}  // namespace vireo::sim
