// The time service: the calendar clock (--date, as the framework's wall clock reads it) and the
// time zone (--timezone, the script's `timezone` command), turned into local time with the host's
// time-zone database.
#include "services.hpp"

#include <cstring>

using namespace vireo::host;

namespace {
// Set and cleared through openService and closeService, which take it by reference; while it is
// false the three calls below answer ResultNotInitialized.
bool g_timeOpen = false;
}

Result timeInitialize(void) { return openService("time", g_timeOpen); }
void timeExit(void) { closeService("time", g_timeOpen); }

Result timeGetCurrentTime(TimeType type, u64* timestamp) {
    if (!timestamp) return ResultInvalidArgument;
    if (!g_timeOpen) return ResultNotInitialized;
    // The three accepted clocks all read the same time; the type only decides whether the request
    // is valid.
    if (type != TimeType_UserSystemClock && type != TimeType_NetworkSystemClock && type != TimeType_LocalSystemClock)
        return ResultInvalidArgument;
    // The cast to seconds drops the fraction, so 1.9 s after the epoch gives 1.
    const auto since1970 = SystemClock::now().time_since_epoch();
    *timestamp = static_cast<u64>(std::chrono::duration_cast<std::chrono::seconds>(since1970).count());
    return 0;
}

Result timeGetDeviceLocationName(TimeLocationName* name) {
    if (!name) return ResultInvalidArgument;
    if (!g_timeOpen) return ResultNotInitialized;
    *name = {};
    const std::string zone = machine().systemInfo().timezone;
    // At most size - 1 bytes are copied into the zeroed struct, so a longer name is cut and still
    // ends in a zero.
    std::memcpy(name->name, zone.data(), std::min(zone.size(), sizeof name->name - 1));
    return 0;
}

Result timeToCalendarTimeWithMyRule(u64 timestamp, TimeCalendarTime* caltime, TimeCalendarAdditionalInfo* info) {
    if (!caltime || !info) return ResultInvalidArgument;
    if (!g_timeOpen) return ResultNotInitialized;
    LocalTime local;
    // Converted into a local first, so a failure leaves both outputs untouched. The cast makes a
    // timestamp of 2^64 - 1 count as -1.
    if (!localTimeIn(machine().systemInfo().timezone, static_cast<s64>(timestamp), local)) return ResultInvalidArgument;
    *caltime = {};
    caltime->year = static_cast<u16>(local.year);
    caltime->month = static_cast<u8>(local.month);
    caltime->day = static_cast<u8>(local.day);
    caltime->hour = static_cast<u8>(local.hour);
    caltime->minute = static_cast<u8>(local.minute);
    caltime->second = static_cast<u8>(local.second);
    *info = {};
    info->wday = static_cast<u32>(local.weekday);
    info->yday = static_cast<u32>(local.yearDay);
    // Cut like the zone name above, keeping the last zero byte.
    std::memcpy(info->timezoneName, local.abbreviation.data(), std::min(local.abbreviation.size(), sizeof info->timezoneName - 1));
    info->DST = local.dst ? 1 : 0;
    info->offset = static_cast<s32>(local.offsetS);
    return 0;
}
