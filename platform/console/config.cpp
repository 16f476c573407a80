/*
 * Builds the console's settings and carries them from one process to the next through environment
 * variables. A starting process fills a ConsoleConfig and writes it out with configToEnvironment;
 * the program it starts reads it back with configFromEnvironment, which lays the variables over
 * defaultConfig. The two functions must agree on each variable's name and text form, so a new
 * setting needs a line in both. The language lookups share one table, whose order carries meaning.
 */
#include "console.hpp"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef VIREO_SAMPLE_SD
#define VIREO_SAMPLE_SD "sdcard"
#endif

namespace vireo::host {

namespace {

// The position in this table is the number languageIndex returns, so reordering or inserting a tag
// changes the numbers of those after it.
constexpr const char* Languages[] = {"ja",    "en-US", "fr",    "de",    "it",      "es",      "zh-CN",
                                     "ko",    "nl",    "pt",    "ru",    "zh-TW",   "en-GB",   "fr-CA",
                                     "es-419", "zh-Hans", "zh-Hant", "pt-BR"};

// Null only when the variable is unset. One set to empty text still passes the callers' null
// checks and replaces the default.
const char* env(const char* name) { return std::getenv(name); }

// The final 1 makes setenv replace a value this process inherited.
void put(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace

bool isKnownLanguage(const std::string& tag) { return !canonicalLanguage(tag).empty(); }

// Letter case is ignored for the match, but the table's own spelling is returned.
std::string canonicalLanguage(const std::string& tag) {
    for (const char* l : Languages)
        if (strcasecmp(l, tag.c_str()) == 0) return l;
    return "";
}

// Compares letter case too, so a tag of uncertain spelling goes through canonicalLanguage first:
// "zh-CN" gives 6, "zh-cn" gives -1.
int languageIndex(const std::string& tag) {
    for (int i = 0; i < static_cast<int>(std::size(Languages)); ++i)
        if (tag == Languages[i]) return i;
    return -1;
}

ConsoleConfig defaultConfig() {
    ConsoleConfig c;
    c.sdRoot = VIREO_SAMPLE_SD;
    c.loaderInfo = std::string("vireo host loader 1.0.0");
    c.applets = {{0x0100000000001000ull, 0x10}, {0x0100000000001001ull, 0x11}, {0x0100000000001008ull, 0x12},
                 {0x010000000000100Cull, 0x13}, {0x0100000000001013ull, 0x14}};
    c.applicationPid = 0x80;
    // Overrides the struct's initial true; configFromEnvironment turns it back on.
    c.stopWhenIdle = false;
    // A test suite turns the damage check on for every run it makes through the environment.
    if (const char* v = env("VIREO_CHECK_DAMAGE")) c.checkDamage = std::string(v) == "1";
    // A test that compares long runs asks for the frames' hashes in the log the same way.
    if (const char* v = env("VIREO_HASH_FRAMES")) c.hashFrames = std::string(v) == "1";
    return c;
}

ConsoleConfig configFromEnvironment() {
    ConsoleConfig c = defaultConfig();
    c.stopWhenIdle = true;
    if (const char* v = env("VIREO_SD")) c.sdRoot = v;
    if (const char* v = env("VIREO_LOG")) c.logPath = v;
    if (const char* v = env("VIREO_FRAMES")) c.framesDir = v;
    if (const char* v = env("VIREO_RAW_FRAMES")) c.rawFramesPath = v;
    if (const char* v = env("VIREO_LOADER_STATE")) c.loaderStatePath = v;
    if (const char* v = env("VIREO_WORK_DIR")) c.workDir = v;
    if (const char* v = env("VIREO_PROGRAM_NAME")) c.programName = v;
    // The path doubles as the script's name in messages. configToEnvironment writes neither the
    // text nor this variable, so whoever starts the program must set it separately.
    if (const char* v = env("VIREO_SCRIPT_FILE")) {
        std::ifstream in(v, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        c.scriptText = text.str();
        c.scriptName = v;
    }
    if (const char* v = env("VIREO_SCRIPT_STATE")) c.scriptState = v;
    // Only the exact text "1" turns this on; "true" reads as false.
    if (const char* v = env("VIREO_SCRIPT_CONTINUES")) c.scriptContinues = std::string(v) == "1";
    if (const char* v = env("VIREO_PROFILE")) c.profilePath = v;
    if (const char* v = env("VIREO_LOG_TREE")) c.logTree = std::string(v) == "1";
    if (const char* v = env("VIREO_LOADER_INFO")) c.loaderInfo = std::string(v);
    // Presence alone counts, whatever the value, and the test comes after VIREO_LOADER_INFO so
    // that null wins when both are set.
    if (env("VIREO_LOADER_INFO_NULL")) c.loaderInfo.reset();
    if (const char* v = env("VIREO_LANG")) c.language = v;
    // strtoul gives 0 for text that doesn't start with a number, and no range is checked here.
    if (const char* v = env("VIREO_BATTERY")) c.system.batteryPercent = static_cast<u32>(std::strtoul(v, nullptr, 10));
    if (const char* v = env("VIREO_CHARGING")) c.system.charging = std::string(v) == "1";
    if (const char* v = env("VIREO_SOC_MILLIC")) c.system.socMilliC = static_cast<s32>(std::strtol(v, nullptr, 10));
    if (const char* v = env("VIREO_PCB_MILLIC")) c.system.pcbMilliC = static_cast<s32>(std::strtol(v, nullptr, 10));
    if (const char* v = env("VIREO_CPU_HZ")) c.system.cpuHz = static_cast<u32>(std::strtoul(v, nullptr, 10));
    if (const char* v = env("VIREO_GPU_HZ")) c.system.gpuHz = static_cast<u32>(std::strtoul(v, nullptr, 10));
    if (const char* v = env("VIREO_MEM_HZ")) c.system.memHz = static_cast<u32>(std::strtoul(v, nullptr, 10));
    if (const char* v = env("VIREO_TIMEZONE")) c.system.timezone = v;
    if (const char* v = env("VIREO_MAX_TIME_MS")) c.maxTimeMs = std::strtoull(v, nullptr, 10);
    if (const char* v = env("VIREO_SCRIPT_LIMIT_MS")) c.scriptLimitMs = std::strtoull(v, nullptr, 10);
    if (const char* v = env("VIREO_START_NS")) c.startNs = std::strtoull(v, nullptr, 10);
    if (const char* v = env("VIREO_WALL_START_S")) c.wallStartS = std::strtoll(v, nullptr, 10);
    // Any other word, such as "virtual", clears both flags and selects the virtual clock.
    if (const char* v = env("VIREO_CLOCK")) {
        c.realClock = std::string(v) == "real";
        c.pacedClock = std::string(v) == "paced";
    }
    // Unlike the other switches, this stays on for anything but "0".
    if (const char* v = env("VIREO_STOP_WHEN_IDLE")) c.stopWhenIdle = std::string(v) != "0";
    if (const char* v = env("VIREO_HEAP_LOG_FRAMES")) c.heapLogFrames = std::strtoull(v, nullptr, 10);
    if (const char* v = env("VIREO_FAIL_SERVICE")) c.failService = v;
    // Base 0 accepts hex with 0x, octal with a leading 0, and decimal.
    if (const char* v = env("VIREO_FAIL_RESULT")) c.failResult = static_cast<Result>(std::strtoul(v, nullptr, 0));
    if (const char* v = env("VIREO_SYSTEM_VERSION")) c.systemVersion = static_cast<u32>(std::strtoul(v, nullptr, 0));
    // When unset, the default process id stays; "none" is the only way to say that no game runs.
    if (const char* v = env("VIREO_APPLICATION_PID")) {
        if (std::string(v) == "none")
            c.applicationPid.reset();
        else
            c.applicationPid = std::strtoull(v, nullptr, 0);
    }
    return c;
}

// Empty settings are mostly written as empty text rather than skipped, so they override inherited
// values. The change is to this process's own environment, so a later defaultConfig or
// configFromEnvironment here sees it too.
void configToEnvironment(const ConsoleConfig& c) {
    put("VIREO_SD", c.sdRoot);
    put("VIREO_LOG", c.logPath);
    put("VIREO_FRAMES", c.framesDir);
    put("VIREO_RAW_FRAMES", c.rawFramesPath);
    put("VIREO_LOADER_STATE", c.loaderStatePath);
    put("VIREO_WORK_DIR", c.workDir);
    put("VIREO_PROGRAM_NAME", c.programName);
    if (c.loaderInfo) {
        put("VIREO_LOADER_INFO", *c.loaderInfo);
        // A leftover null marker would hide the text just written, since the reader checks only
        // that it exists.
        unsetenv("VIREO_LOADER_INFO_NULL");
    } else {
        put("VIREO_LOADER_INFO_NULL", "1");
    }
    put("VIREO_SCRIPT_STATE", c.scriptState);
    put("VIREO_SCRIPT_CONTINUES", c.scriptContinues ? "1" : "0");
    put("VIREO_LOG_TREE", c.logTree ? "1" : "0");
    // The program's profiler switches on when this is set at all.
    if (c.profilePath.empty())
        unsetenv("VIREO_PROFILE");
    else
        put("VIREO_PROFILE", c.profilePath);
    // Read back by defaultConfig rather than configFromEnvironment, as is VIREO_HASH_FRAMES.
    put("VIREO_CHECK_DAMAGE", c.checkDamage ? "1" : "0");
    put("VIREO_LANG", c.language);
    put("VIREO_BATTERY", std::to_string(c.system.batteryPercent));
    put("VIREO_CHARGING", c.system.charging ? "1" : "0");
    put("VIREO_SOC_MILLIC", std::to_string(c.system.socMilliC));
    put("VIREO_PCB_MILLIC", std::to_string(c.system.pcbMilliC));
    put("VIREO_CPU_HZ", std::to_string(c.system.cpuHz));
    put("VIREO_GPU_HZ", std::to_string(c.system.gpuHz));
    put("VIREO_MEM_HZ", std::to_string(c.system.memHz));
    put("VIREO_TIMEZONE", c.system.timezone);
    put("VIREO_MAX_TIME_MS", std::to_string(c.maxTimeMs));
    put("VIREO_SCRIPT_LIMIT_MS", std::to_string(c.scriptLimitMs));
    put("VIREO_START_NS", std::to_string(c.startNs));
    put("VIREO_WALL_START_S", std::to_string(c.wallStartS));
    // The real clock wins if both flags are set.
    put("VIREO_CLOCK", c.realClock ? "real" : c.pacedClock ? "paced" : "virtual");
    put("VIREO_STOP_WHEN_IDLE", c.stopWhenIdle ? "1" : "0");
    put("VIREO_HEAP_LOG_FRAMES", std::to_string(c.heapLogFrames));
    put("VIREO_HASH_FRAMES", c.hashFrames ? "1" : "0");
    put("VIREO_FAIL_SERVICE", c.failService);
    put("VIREO_FAIL_RESULT", std::to_string(c.failResult));
    put("VIREO_SYSTEM_VERSION", std::to_string(c.systemVersion));
    // Written in decimal, which the reader's base 0 takes as it is: 0x80 goes out as "128" and
    // comes back as 128.
    put("VIREO_APPLICATION_PID", c.applicationPid ? std::to_string(*c.applicationPid) : "none");
}

}  // namespace vireo::host
