// Temperatures: the board's and the system chip's sensors, as the simulator sets them
// (--temperature, the script's `temperature` command).
#include "services.hpp"

using namespace vireo::host;

namespace {
bool g_tsOpen = false;

Result milliC(TsLocation location, s32& out) {
    const SystemInfo info = machine().systemInfo();
    if (location == TsLocation_Internal) out = info.pcbMilliC;
    else if (location == TsLocation_External) out = info.socMilliC;
    else return ResultInvalidArgument;
    return 0;
}
}  // namespace

Result tsInitialize(void) { return openService("ts", g_tsOpen); }
void tsExit(void) { closeService("ts", g_tsOpen); }

Result tsGetTemperature(TsLocation location, s32* temperature) {
    if (!temperature) return ResultInvalidArgument;
    if (!g_tsOpen) return ResultNotInitialized;
    s32 m = 0;
    if (Result rc = milliC(location, m)) return rc;
    *temperature = m / 1000;
    return 0;
}

Result tsGetTemperatureMilliC(TsLocation location, s32* temperature) {
    if (!temperature) return ResultInvalidArgument;
    if (!g_tsOpen) return ResultNotInitialized;
    // The console dropped this request in 14.0.0.
    if (machine().config().systemVersion >= MAKEHOSVERSION(14, 0, 0)) return ResultUnknownRequest;
    s32 m = 0;
    if (Result rc = milliC(location, m)) return rc;
    *temperature = m;
    return 0;
}
