// What the host console reports of its hardware and time zone: the values the simulator's
// options and script commands set, checked once here for both, and local time in a named zone
// through the host's time-zone database.
#include "console.hpp"
#include "messages.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

namespace vireo::host {

namespace {

// Takes what strtod takes, so "1e2" is 100. Infinity and NaN are words to strtod too; NaN would
// slip through both range tests, which is why isfinite is asked.
bool parseNumber(const std::string& word, double lo, double hi, double& out) {
    if (word.empty() || word.size() > 16) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

// The name becomes part of a file path, so a leading '/', ".." and "//" are refused. It must also
// fit the 36 bytes of TimeLocationName with its NUL, which leaves 35 characters. An unset or empty
// TZDIR falls back to the usual folder.
bool isKnownTimeZone(const std::string& name) {
    if (name.empty() || name.size() >= sizeof(TimeLocationName::name) || name[0] == '/') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+') return false;
    if (name.find("..") != std::string::npos || name.find("//") != std::string::npos) return false;
    const char* dir = std::getenv("TZDIR");
    std::ifstream in(std::string(dir != nullptr && *dir ? dir : "/usr/share/zoneinfo") + "/" + name, std::ios::binary);
    char magic[4] = {};
    // Zone files start with these four bytes; a folder of the database, such as Europe, fails
    // here.
    return in.read(magic, 4) && std::string(magic, 4) == "TZif";
}

bool localTimeIn(const std::string& zone, s64 since1970, LocalTime& out) {
    if (!isKnownTimeZone(zone)) return false;
    // The C library reads the zone from TZ: set for the call, under a lock, and put back.
    static std::mutex lock;
    std::lock_guard guard(lock);
    const char* was = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv; afterwards was is
    // just compared with null.
    const std::string saved = was != nullptr ? was : "";
    setenv("TZ", (":" + zone).c_str(), 1);
    tzset();
    const std::time_t t = static_cast<std::time_t>(since1970);
    std::tm tm{};
    const bool ok = localtime_r(&t, &tm) != nullptr;
    // Put back before ok is looked at, so a failed conversion restores TZ too. Unset and empty are
    // kept apart, as they can mean different zones.
    if (was != nullptr) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    if (!ok) return false;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The
    // weekday (Sunday is 0) and the day of the year stay counted from 0.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    out.yearDay = tm.tm_yday;
    // A negative tm_isdst means unknown and counts as no daylight saving time.
    out.dst = tm.tm_isdst > 0;
    out.offsetS = tm.tm_gmtoff;
    out.abbreviation = tm.tm_zone != nullptr ? tm.tm_zone : "";
    return true;
}

// Arguments are checked before info is touched, so on failure it is unchanged and error says what
// was expected. Names are matched exactly; parseScript passes them in lower case.
bool setSystemInfo(SystemInfo& info, const std::string& what, const std::vector<std::string>& args, std::string& error) {
    double v = 0;
    if (what == "battery") {
        // Leaving out 'charging' also clears the flag: "80" after "50 charging" means unplugged.
        // The floor test below refuses fractions such as 50.5.
        const bool charging = args.size() == 2 && args[1] == "charging";
        if (args.empty() || args.size() > 2 || (args.size() == 2 && !charging) || !parseNumber(args[0], 0, 100, v) ||
            v != std::floor(v)) {
            error = "'battery' takes a charge of 0 ... 100 percent and, when plugged in, 'charging'";
            return false;
        }
        info.batteryPercent = static_cast<u32>(v);
        info.charging = charging;
        return true;
    }
    if (what == "temperature") {
        // Degrees may have a fraction and are stored in rounded thousandths: 45.5 becomes 45500.
        if (args.size() != 2 || (args[0] != "soc" && args[0] != "pcb") || !parseNumber(args[1], -40, 150, v)) {
            error = "'temperature' takes soc or pcb and degrees Celsius (-40 ... 150)";
            return false;
        }
        (args[0] == "soc" ? info.socMilliC : info.pcbMilliC) = static_cast<s32>(std::lround(v * 1000));
        return true;
    }
    // Megahertz become hertz: 1020 is stored as 1020000000. The upper limit of 4000 gives
    // 4000000000, which still fits u32.
    if (what == "clock") {
        if (args.size() != 2 || (args[0] != "cpu" && args[0] != "gpu" && args[0] != "mem") ||
            !parseNumber(args[1], 1, 4000, v)) {
            error = "'clock' takes cpu, gpu or mem and a rate in MHz (1 ... 4000)";
            return false;
        }
        (args[0] == "cpu" ? info.cpuHz : args[0] == "gpu" ? info.gpuHz : info.memHz) =
            static_cast<u32>(std::llround(v * 1e6));
        return true;
    }
    if (what == "timezone") {
        if (args.size() != 1 || !isKnownTimeZone(args[0])) {
            // The name is quoted back when there was exactly one; with none or several, the
            // general message stands alone.
            error = "'timezone' takes a time zone of the host's database, such as Europe/Paris" +
                    (args.size() == 1 ? ", not " + quote(args[0]) : std::string());
            return false;
        }
        info.timezone = args[0];
        return true;
    }
    error = "unknown system value " + quote(what);
    return false;
}

}  // namespace vireo::host
