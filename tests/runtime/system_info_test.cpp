// The power, temperature, clock and time services as the host console reports them, read
// through vro::sys as an overlay reads them: the values the simulator is set to, the pcv path of
// old systems, whole degrees on new ones, and readings left empty when a service is not open.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// The readings stay fixed and only the system version varies, so a difference between two result
// lines can come from the version alone.
vireo::host::ConsoleConfig configWith(u32 version) {
    vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
    c.systemVersion = version;
    c.system.batteryPercent = 57;
    c.system.charging = true;
    // The fractions make dropped decimals visible: 51'500 reads as 51.500000 in thousandths and as
    // 51.000000 in whole degrees.
    c.system.socMilliC = 51'500;
    c.system.pcbMilliC = 40'250;
    c.system.cpuHz = 1'785'000'000;
    c.system.gpuHz = 921'600'000;
    c.system.memHz = 1'600'000'000;
    c.system.timezone = "Europe/Paris";
    c.wallStartS = 1'782'907'200;  // 2026-07-01T12:00:00Z: summer time in Paris
    return c;
}

/// The readings as one line, logged by the child.
std::string readingsOf(const vireo::host::ConsoleConfig& config, bool open = true) {
    // The services are read inside the child, and the log carries the finished line back to the
    // parent.
    const auto run = vireo::test::runInChild(config, [open](int, char**) {
        if (open) vro::hlp::doWithSmSession([] { vro::sys::openServices(); });
        char line[256];
        const auto b = vro::sys::battery();
        const auto t = vro::sys::temperatures();
        const auto c = vro::sys::clocks();
        const auto l = vro::sys::localTime();
        // The std::string temporaries live until the end of this full expression, so their c_str()
        // pointers are valid only within this one call. std::to_string does not pad: 14:00 prints
        // as 14:0, while a temperature gets six decimals.
        std::snprintf(line, sizeof line, "battery %s temperatures %s clocks %s time %s",
                      b ? (std::to_string(b->percent) + (b->charging ? " charging" : "")).c_str() : "-",
                      t ? (std::to_string(t->soc) + " " + std::to_string(t->pcb)).c_str() : "-",
                      c ? (std::to_string(c->cpu) + " " + std::to_string(c->gpu) + " " + std::to_string(c->mem)).c_str() : "-",
                      l ? (std::to_string(l->time.year) + "-" + std::to_string(l->time.month) + "-" +
                           std::to_string(l->time.day) + " " + std::to_string(l->time.hour) + ":" +
                           std::to_string(l->time.minute) + " " + l->info.timezoneName + " " +
                           std::to_string(l->info.offset) + " wday " + std::to_string(l->info.wday) + " " + l->zone)
                              .c_str()
                        : "-");
        vro::log::info("%s", line);
        vro::sys::closeServices();
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    const auto lines = run.events("log");
    // The last log line holds the readings, whatever was logged before it. With no line at all the
    // result is an empty string, which fails the caller's comparison instead of calling back() on
    // an empty list.
    return lines.empty() ? "" : lines.back()["text"].get<std::string>();
}

// The time is the same for each version: 12:00 UTC plus the 7200 s offset of CEST gives 14:00.
// wday counts from Sunday as 0, so 3 is a Wednesday.
TEST(SystemInfo, ServicesReportWhatTheConsoleIsSetTo) {
    const struct {
        u32 version;
        const char* expected;
    } cases[] = {
        // clkrst, thousandths of a degree
        {MAKEHOSVERSION(13, 0, 0), "battery 57 charging temperatures 51.500000 40.250000 clocks 1785000000 921600000 "
                                   "1600000000 time 2026-7-1 14:0 CEST 7200 wday 3 Europe/Paris"},
        // pcv before 8.0.0
        {MAKEHOSVERSION(7, 0, 1), "battery 57 charging temperatures 51.500000 40.250000 clocks 1785000000 921600000 "
                                  "1600000000 time 2026-7-1 14:0 CEST 7200 wday 3 Europe/Paris"},
        // whole degrees from 14.0.0
        {MAKEHOSVERSION(17, 0, 0), "battery 57 charging temperatures 51.000000 40.000000 clocks 1785000000 921600000 "
                                   "1600000000 time 2026-7-1 14:0 CEST 7200 wday 3 Europe/Paris"},
    };
    for (const auto& c : cases) EXPECT_EQ(readingsOf(configWith(c.version)), c.expected) << c.version;
}

TEST(SystemInfo, DefaultsAndClosedServices) {
    auto defaults = vireo::host::defaultConfig();
    defaults.wallStartS = 1'767'268'800;  // 2026-01-01T12:00:00Z
    EXPECT_EQ(readingsOf(defaults),
              "battery 100 temperatures 45.000000 36.000000 clocks 1020000000 307200000 1331200000 "
              "time 2026-1-1 12:0 UTC 0 wday 4 UTC");
    // With the services left unopened, each reading comes back empty and prints as a dash, the
    // time included.
    EXPECT_EQ(readingsOf(vireo::host::defaultConfig(), false), "battery - temperatures - clocks - time -");
    auto failing = vireo::host::defaultConfig();
    failing.failService = "psm";
    failing.failResult = MAKERESULT(500, 99);
    // A failure of psm empties the battery reading but not the temperatures after it. The 24
    // characters end at the 4 of the default 45.000000.
    EXPECT_EQ(readingsOf(failing).substr(0, 24), "battery - temperatures 4");
}

TEST(SystemInfo, ZoneNamesOutsideTheDatabaseAreRefused) {
    for (const char* name : {"Europe/Paris", "UTC", "America/Argentina/Buenos_Aires", "Etc/GMT+5"})
        EXPECT_TRUE(vireo::host::isKnownTimeZone(name)) << name;
    // A name has to be a zone, not merely lead to something in the database: Europe is a directory
    // there, zone.tab is a table, and Europe/../UTC is refused although the path would resolve to
    // UTC.
    for (const char* name : {"", "Mars/Olympus", "../../etc/passwd", "/etc/localtime", "Europe/../UTC", "Europe",
                             "Europe/Paris\n", "zone.tab"})
        EXPECT_FALSE(vireo::host::isKnownTimeZone(name)) << name;
}

}  // namespace
