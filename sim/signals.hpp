// The signals that end the simulator (TERM, INT, HUP) are blocked from the start and taken
// synchronously: the simulator then asks its program to end, waits a grace time, kills it if it
// must, and exits with 128 + the signal. The program never outlives the simulator: it dies with
// it (parent-death signal) even when the simulator is killed outright.
#pragma once

#include <vireo/platform.hpp>

#include <sys/types.h>

namespace vireo::sim {

/// How long a program may take to end after it has been asked to.
constexpr u64 CloseGraceNs = 2'000'000'000;

/// Blocks the stop signals and SIGCHLD in the simulator; call before any thread starts.
void blockStopSignals();

/// In the forked child, before exec: its own process group (a terminal's Ctrl-C reaches only the
/// simulator, which asks the program to end), death with the simulator, the signal mask as it was.
void prepareChildProcess(pid_t simulator);

/// Sends `signal` to the program `pid` and every process of its group (what it started): a
/// kill must not leave a helper process or a script's child running.
void signalProgramGroup(pid_t pid, int signal);

/// Waits up to `timeoutNs` (0: only what is pending; UINT64_MAX: until something happens) for a
/// stop signal or a child's end. Returns the stop signal taken, or 0. The first one is kept.
int takeStopSignal(u64 timeoutNs);

/// The first stop signal taken; 0: none.
int stopSignal();

/// The host's monotonic clock in nanoseconds.
u64 monotonicNs();

}  // namespace vireo::sim
