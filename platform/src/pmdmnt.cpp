// Process manager: the console's process table of system applets and the running game.
#include "services.hpp"

using namespace vireo::host;

namespace {
// Answers process id queries from the Machine's process table while the service is open.
bool g_pmOpen = false;
}

Result pmdmntInitialize(void) { return openService("pmdmnt", g_pmOpen); }
void pmdmntExit(void) { closeService("pmdmnt", g_pmOpen); }

Result pmdmntGetProcessId(u64* pid_out, u64 program_id) {
    if (!pid_out) return ResultInvalidArgument;
    if (!g_pmOpen) return ResultNotInitialized;
    u64 pid;
    // The lookup fills a local first, so the caller's variable keeps its old value when the
    // process is not found.
    if (!machine().processIdOf(program_id, pid)) return ResultProcessNotFound;
    *pid_out = pid;
    return 0;
}

Result pmdmntGetApplicationProcessId(u64* pid_out) {
    if (!pid_out) return ResultInvalidArgument;
    if (!g_pmOpen) return ResultNotInitialized;
    u64 pid;
    if (!machine().applicationPid(pid)) return ResultProcessNotFound;
    *pid_out = pid;
    return 0;
}
