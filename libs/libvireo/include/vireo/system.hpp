// System information for overlays that show it: the battery's charge and the charger, the
// temperatures of the system chip and the board, the CPU, GPU and memory clock rates, and the
// local time in the console's time zone. The services behind them are not opened by the
// framework: an overlay that reads them opens them in its initServices, as below, and closes
// them in its exitServices. Each reading is empty when its service is not open or fails.
//
//     void initServices() override { vro::sys::openServices(); }
//     void exitServices() override { vro::sys::closeServices(); }
//     ...
//     if (auto b = vro::sys::battery()) text = std::to_string(b->percent) + " %";
#pragma once

#include <vireo/platform.hpp>

#include <cstring>
#include <optional>
#include <string>

namespace vro::sys {

struct Battery {
    u32 percent = 0;        ///< 0 to 100
    bool charging = false;  ///< a charger is plugged in
};

/// In degrees Celsius.
struct Temperatures {
    float soc = 0;  ///< the system chip
    float pcb = 0;  ///< the board
};

/// In hertz.
struct Clocks {
    u32 cpu = 0, gpu = 0, mem = 0;
};

struct LocalTime {
    TimeCalendarTime time{};               ///< year, month (1-12), day, hour, minute, second
    TimeCalendarAdditionalInfo info{};     ///< weekday (0 = Sunday), zone abbreviation, UTC offset
    std::string zone;                      ///< the console's time zone, as "Europe/Paris"
};

namespace detail {

struct Open {
    bool psm = false, ts = false, clkrst = false, pcv = false, time = false;
};
inline Open& open() {
    static Open state;
    return state;
}

}  // namespace detail

/// Opens the power, temperature, clock and time services: call it where services are opened
/// (Overlay::initServices runs inside a service-manager session). The clocks are read through
/// clkrst from system version 8.0.0 on and through pcv before it. A service that fails to open
/// leaves its readings empty; nothing else depends on it.
inline void openServices() {
    detail::Open& o = detail::open();
    o.psm = o.psm || R_SUCCEEDED(psmInitialize());
    o.ts = o.ts || R_SUCCEEDED(tsInitialize());
    if (hosversionGet() >= MAKEHOSVERSION(8, 0, 0))
        o.clkrst = o.clkrst || R_SUCCEEDED(clkrstInitialize());
    else
        o.pcv = o.pcv || R_SUCCEEDED(pcvInitialize());
    o.time = o.time || R_SUCCEEDED(timeInitialize());
}

/// Closes what openServices opened, in the reverse order.
inline void closeServices() {
    detail::Open& o = detail::open();
    if (o.time) timeExit();
    if (o.clkrst) clkrstExit();
    if (o.pcv) pcvExit();
    if (o.ts) tsExit();
    if (o.psm) psmExit();
    o = {};
}

inline std::optional<Battery> battery() {
    if (!detail::open().psm) return std::nullopt;
    Battery b;
    PsmChargerType charger = PsmChargerType_Unconnected;
    if (R_FAILED(psmGetBatteryChargePercentage(&b.percent)) || R_FAILED(psmGetChargerType(&charger))) return std::nullopt;
    b.charging = charger != PsmChargerType_Unconnected;
    return b;
}

inline std::optional<Temperatures> temperatures() {
    if (!detail::open().ts) return std::nullopt;
    // Thousandths of a degree until 14.0.0, which answers in whole degrees only.
    const bool milli = hosversionGet() < MAKEHOSVERSION(14, 0, 0);
    const auto read = [milli](TsLocation where, float& out) {
        s32 v = 0;
        if (R_FAILED(milli ? tsGetTemperatureMilliC(where, &v) : tsGetTemperature(where, &v))) return false;
        out = milli ? static_cast<float>(v) / 1000.0f : static_cast<float>(v);
        return true;
    };
    Temperatures t;
    if (!read(TsLocation_External, t.soc) || !read(TsLocation_Internal, t.pcb)) return std::nullopt;
    return t;
}

inline std::optional<Clocks> clocks() {
    const detail::Open& o = detail::open();
    Clocks c;
    if (o.clkrst) {
        const auto read = [](PcvModuleId id, u32& hz) {
            ClkrstSession session{};
            if (R_FAILED(clkrstOpenSession(&session, id, 3))) return false;
            const bool ok = R_SUCCEEDED(clkrstGetClockRate(&session, &hz));
            clkrstCloseSession(&session);
            return ok;
        };
        if (read(PcvModuleId_CpuBus, c.cpu) && read(PcvModuleId_GPU, c.gpu) && read(PcvModuleId_EMC, c.mem)) return c;
        return std::nullopt;
    }
    if (o.pcv && R_SUCCEEDED(pcvGetClockRate(PcvModule_CpuBus, &c.cpu)) &&
        R_SUCCEEDED(pcvGetClockRate(PcvModule_GPU, &c.gpu)) && R_SUCCEEDED(pcvGetClockRate(PcvModule_EMC, &c.mem)))
        return c;
    return std::nullopt;
}

inline std::optional<LocalTime> localTime() {
    if (!detail::open().time) return std::nullopt;
    u64 now = 0;
    LocalTime t;
    TimeLocationName name{};
    if (R_FAILED(timeGetCurrentTime(TimeType_LocalSystemClock, &now)) ||
        R_FAILED(timeToCalendarTimeWithMyRule(now, &t.time, &t.info)))
        return std::nullopt;
    if (R_SUCCEEDED(timeGetDeviceLocationName(&name))) t.zone.assign(name.name, strnlen(name.name, sizeof name.name));
    return t;
}

}  // namespace vro::sys
