// Power: the battery's charge and the charger, as the simulator sets them (--battery, the
// script's `battery` command).
#include "services.hpp"

using namespace vireo::host;

namespace {
bool g_psmOpen = false;
}

Result psmInitialize(void) { return openService("psm", g_psmOpen); }
void psmExit(void) { closeService("psm", g_psmOpen); }

Result psmGetBatteryChargePercentage(u32* out) {
    if (!out) return ResultInvalidArgument;
    if (!g_psmOpen) return ResultNotInitialized;
    *out = machine().systemInfo().batteryPercent;
    return 0;
}

Result psmGetChargerType(PsmChargerType* out) {
    if (!out) return ResultInvalidArgument;
    if (!g_psmOpen) return ResultNotInitialized;
    *out = machine().systemInfo().charging ? PsmChargerType_EnoughPower : PsmChargerType_Unconnected;
    return 0;
}
