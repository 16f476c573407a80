// Clock rates of the CPU, the GPU and the memory, as the simulator sets them (--clock, the
// script's `clock` command): through clkrst from system version 8.0.0 on, through pcv before.
#include "services.hpp"

using namespace vireo::host;

namespace {
bool g_clkrstOpen = false;
bool g_pcvOpen = false;

bool atLeast8() { return machine().config().systemVersion >= MAKEHOSVERSION(8, 0, 0); }

/// The rate of the module named by its clkrst id or pcv number; false for another module.
bool rateOf(u32 module, bool byId, u32& hz) {
    const SystemInfo info = machine().systemInfo();
    const u32 cpu = byId ? u32(PcvModuleId_CpuBus) : u32(PcvModule_CpuBus);
    const u32 gpu = byId ? u32(PcvModuleId_GPU) : u32(PcvModule_GPU);
    const u32 emc = byId ? u32(PcvModuleId_EMC) : u32(PcvModule_EMC);
    if (module == cpu) hz = info.cpuHz;
    else if (module == gpu) hz = info.gpuHz;
    else if (module == emc) hz = info.memHz;
    else return false;
    return true;
}
}  // namespace

Result clkrstInitialize(void) {
    if (!atLeast8()) return ResultUnknownRequest;  // no such service before 8.0.0
    return openService("clkrst", g_clkrstOpen);
}
void clkrstExit(void) { closeService("clkrst", g_clkrstOpen); }

Result clkrstOpenSession(ClkrstSession* session_out, PcvModuleId module_id, u32 unk) {
    (void)unk;
    if (!session_out) return ResultInvalidArgument;
    if (!g_clkrstOpen) return ResultNotInitialized;
    u32 hz = 0;
    if (!rateOf(static_cast<u32>(module_id), true, hz)) return ResultInvalidArgument;
    *session_out = {};
    session_out->s.object_id = static_cast<u32>(module_id);
    session_out->s.session = 1;
    return 0;
}

void clkrstCloseSession(ClkrstSession* session) {
    if (session) *session = {};
}

Result clkrstGetClockRate(ClkrstSession* session, u32* out_hz) {
    if (!session || !out_hz || session->s.session == 0) return ResultInvalidArgument;
    if (!g_clkrstOpen) return ResultNotInitialized;
    return rateOf(session->s.object_id, true, *out_hz) ? 0 : ResultInvalidHandle;
}

Result pcvInitialize(void) { return openService("pcv", g_pcvOpen); }
void pcvExit(void) { closeService("pcv", g_pcvOpen); }

Result pcvGetClockRate(PcvModule module, u32* out_hz) {
    if (!out_hz) return ResultInvalidArgument;
    if (!g_pcvOpen) return ResultNotInitialized;
    if (atLeast8()) return ResultUnknownRequest;  // the request ended with 8.0.0
    return rateOf(static_cast<u32>(module), false, *out_hz) ? 0 : ResultInvalidArgument;
}
