// The host console: the simulated machine behind the system services of platform/src.
// The simulator and the tests configure it and drive it; the framework never includes this.
#pragma once

#include <vireo/platform.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vireo::host {

/// Exit status of a process ended by fatalThrow.
constexpr int ExitFatal = 70;
/// Exit status of the simulator's command line on bad usage.
constexpr int ExitUsage = 2;
/// Exit status of a run stopped at a time limit before the program presented a frame or hid.
constexpr int ExitNoFrame = 3;
/// Exit status of a run whose output or working files could not be written (frames, log,
/// working folder, loader state, SD card mount).
constexpr int ExitOutput = 74;

/// Without a time limit of its own, how long a headless run goes on after its script has ended
/// (a program that keeps drawing is never idle; one that never draws may still be starting).
constexpr u64 DefaultScriptLimitMs = 10'000;

struct ProcessEntry {
    u64 programId;
    u64 pid;
};

/// What the console's power, temperature, clock and time services report; the simulator's
/// options set it at the start and the script's commands change it during a run.
struct SystemInfo {
    u32 batteryPercent = 100;
    bool charging = false;
    s32 socMilliC = 45'000, pcbMilliC = 36'000;  ///< the system chip's and the board's sensors
    u32 cpuHz = 1'020'000'000, gpuHz = 307'200'000, memHz = 1'331'200'000;
    std::string timezone = "UTC";  ///< a name of the host's time-zone database
};

/// Sets one of the values: `what` is battery (PERCENT [charging]), temperature (soc|pcb C),
/// clock (cpu|gpu|mem MHZ) or timezone (NAME), with `args` the words after it. False with `error`
/// saying what it takes otherwise; `info` is then unchanged.
bool setSystemInfo(SystemInfo& info, const std::string& what, const std::vector<std::string>& args, std::string& error);

/// Whether `name` is a zone of the host's time-zone database ("Europe/Paris", "UTC").
bool isKnownTimeZone(const std::string& name);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0, yearDay = 0;  ///< 0 = Sunday; 0 = 1 January
    bool dst = false;
    long offsetS = 0;  ///< east of UTC
    std::string abbreviation;
};

/// The calendar time in `zone` of the moment `since1970` seconds after 1970 (UTC); false for an
/// unknown zone.
bool localTimeIn(const std::string& zone, s64 since1970, LocalTime& out);

struct ConsoleConfig {
    std::string sdRoot;                      ///< host folder that serves as the SD card
    std::string logPath;                     ///< event log (JSON lines); empty: no log
    std::string framesDir;                   ///< every presented frame as NNNNNN.png; empty: none
    std::string rawFramesPath;               ///< every presented frame appended raw (tests); empty: none
    std::string loaderStatePath;             ///< where the next-load request is left at exit; empty: nowhere
    std::string workDir;                     ///< the program's working folder, made by the simulator; empty: the console makes one
    std::string programName;                 ///< the program's name in frame events; empty: none
    std::string scriptText;                  ///< input script, already checked by checkScript
    std::string scriptName = "<script>";     ///< the script's name in messages
    std::string scriptState;                 ///< where the previous program of the run left the script; empty: at its start
    bool scriptContinues = false;            ///< the loader cycle hands what is left of the script to the next program
    std::string profilePath;                 ///< the trace file the program's profiler appends to; empty: no profiling
    bool logTree = false;                    ///< log a "tree" event whenever the screen's elements or focus change
    bool checkDamage = false;                ///< draw each frame drawn by damage whole as well, and fail the run at
                                             ///< the first difference (VIREO_CHECK_DAMAGE=1 in the environment)
    std::optional<std::string> loaderInfo;   ///< what envGetLoaderInfo returns; nullopt: null pointer
    std::string language = "en-US";          ///< system language tag
    SystemInfo system;                       ///< battery, temperatures, clocks, time zone at the start
    u64 maxTimeMs = 0;                       ///< stop the run at this virtual time; 0: no limit
    u64 scriptLimitMs = 0;                   ///< stop the run this long after the script's end; 0: no limit
    u64 startNs = 0;                         ///< the clock's time when the program starts
    s64 wallStartS = 0;                      ///< the virtual wall clock at time 0, in seconds since 1970
    bool realClock = false;                  ///< wall clock instead of the virtual clock
    bool pacedClock = false;                 ///< the virtual clock, never ahead of the wall clock (the window)
    bool stopWhenIdle = true;                ///< stop 1 s after the script's end once nothing is drawn (never
                                             ///< before the first frame or a hide)
    u64 heapLogFrames = 0;                   ///< log the heap's allocated bytes every N frames; 0: never
    bool hashFrames = false;                 ///< frame events carry a hash of the frame's pixels (tests that compare
                                             ///< long runs without keeping their frames)
    u32 systemVersion = MAKEHOSVERSION(17, 0, 0);
    std::string failService;                 ///< a service whose initialisation fails ("hid", "pl", ...)
    Result failResult = 0;                   ///< the Result it fails with
    std::vector<ProcessEntry> applets;       ///< running system applets (program id, process id)
    std::optional<u64> applicationPid;       ///< process id of the running game; nullopt: none
};

/// The default configuration: the bundled sample card, a running game, a few system applets,
/// the host loader's information text.
ConsoleConfig defaultConfig();

/// The configuration that the simulator hands to a program it starts (through the environment).
ConsoleConfig configFromEnvironment();
/// Puts `config` into this process's environment for a program started from here.
void configToEnvironment(const ConsoleConfig& config);

/// The bytes as lower-case hex digits: how the loader state carries a file name's bytes unchanged.
std::string toHex(const std::string& bytes);
/// The bytes that toHex wrote; false when `hex` is not lower-case hex digits in pairs.
bool fromHex(const std::string& hex, std::string& out);

/// Starts the console in this process and makes the calling thread the program's main thread.
void boot(const ConsoleConfig& config);

/// Logs the process exit with `status`, flushes the log and the frames, and ends the process.
[[noreturn]] void shutdown(int status);

/// Checks an input script; on an error returns false and sets `error` to "NAME:LINE: message".
bool checkScript(const std::string& text, const std::string& name, std::string& error);

/// The language tags the console knows ("en-US", "zh-CN", "ko", ...), in any letter case.
bool isKnownLanguage(const std::string& tag);
/// The tag as the console spells it ("zh-cn" -> "zh-CN"); empty when unknown.
std::string canonicalLanguage(const std::string& tag);
/// The tag's SetLanguage value; -1 when unknown.
int languageIndex(const std::string& tag);

}  // namespace vireo::host
