// vireo-sim: runs host-built overlay programs on the host console.
//   vireo-sim [options] [--] [PROGRAM [ARG...]]
// Without PROGRAM it runs the menu on the bundled sample SD card.
#include "console.hpp"
#include "link.hpp"
#include "loader.hpp"
#include "log.hpp"
#include "recorder.hpp"
#include "signals.hpp"
#include "watch.hpp"
#include "window.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef VIREO_SAMPLE_SD
// Relative to the current folder and used when the build defines no path. parse() prefers an
// installed card to it.
#define VIREO_SAMPLE_SD "sdcard"
#endif

namespace fs = std::filesystem;
using namespace vireo;

namespace {

constexpr const char* MenuProgram = "ovlmenu";
/// The loader cycle gives up on a program that fails this many times in a row without a frame
/// (a fatal error at its start would otherwise be restarted as fast as the machine allows).
constexpr int RestartLimit = 3;

// Kept in step with parse() by hand: an option added there needs its line here.
const char* Usage = R"(usage: vireo-sim [options] [--] [PROGRAM [ARG...]]

Runs a host-built overlay program (default: the menu) on the host console.

options:
  --sd DIR            folder that serves as the SD card, written to as the console's card is
                      (default: a private copy of the bundled sample card for this run)
  --sd-copy DIR       a private copy of DIR serves as the SD card, made for the run and
                      removed after it: DIR never changes (what a recording replays on)
  --frames DIR        write every presented frame as DIR/000001.png, DIR/000002.png, ...
  --log FILE          write the event log (one JSON object per line) to FILE
  --script FILE       drive the controllers and the touch screen from an input script
  --max-time MS       stop after MS milliseconds of console time
  --after-script MS   stop MS milliseconds of console time after the script has ended
                      (default 10000 without --max-time; 0: no such limit)
  --lang TAG          system language: en-US (default), ja, fr, de, it, es, zh-CN, ko,
                      nl, pt, ru, zh-TW, en-GB, fr-CA, es-419, zh-Hans, zh-Hant, pt-BR
  --loader-info TEXT  the loader's information text ('' : the loader supplies none)
  --battery PERCENT[,charging]
                      the battery's charge (default 100) and whether a charger is plugged in
  --temperature soc=C[,pcb=C]
                      the system chip's and the board's temperatures (default 45 and 36)
  --clock cpu=MHZ[,gpu=MHZ][,mem=MHZ]
                      the clock rates (default 1020, 307.2 and 1331.2)
  --timezone NAME     the console's time zone, as Europe/Paris (default UTC)
  --loader            run the loader cycle: start the overlay a program asks for when it
                      ends, and the menu again after a program that asks for none
  --real-time         run on the wall clock instead of the virtual clock
  --date ISO-DATE     the console's calendar time at the start, as 2026-01-01T12:00:00Z
                      (the default; with --real-time or --window: the PC's clock unless given)
  --heap-log N        log the program's allocated heap bytes every N frames
  --log-tree          log the screen's element tree whenever it or the focus changes
  --profile FILE      write a trace of every shown frame's update, draw and input and of each
                      element's drawing to FILE (trace-event JSON: open it in Perfetto)
  --check-damage      draw every frame drawn by damage whole as well and compare: the first
                      difference ends the run (status 1) naming the frame, the pixels and
                      the element drawn there
  --window            show the screen in a window, with the keyboard, mouse and gamepads as
                      the controllers and the touch screen; runs the loader cycle on the wall clock
  --background PNG    the game picture behind the overlay in the window (default: a built-in one)
  --keymap FILE       key mapping of the window, lines like 'A = x' (SDL key names)
  --shots DIR         where F12 in the window saves screenshots (default: the current folder)
  --watch             with --window: when the running program's file is rebuilt, start it anew
                      at the same point of the loader cycle, in the same window
  --record FILE       write the window session as an input script that replays headless
                      (vireo-sim --loader --script FILE) to the same frames
  -h, --help          show this help

A run ends when the program exits, at --max-time or --after-script, or one second after
the script has ended with nothing drawn meanwhile, once the program has drawn or hidden.
Exit status: the program's (70: fatal error); 1 when an expectation of the script failed;
2 on bad usage; 3 when a time limit stopped the run before the program presented a frame;
74 when an output or working file could not be written; 128 + N when signal N ended the
program or the simulator.
)";

// Called from parse() and check(), before the window, the log or the private card exist, so
// leaving through std::exit has nothing to undo.
[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "vireo-sim: %s (try 'vireo-sim --help')\n", message.c_str());
    std::exit(host::ExitUsage);
}

/// The pieces of `text` between the `delim` characters (one, empty, for an empty text).
std::vector<std::string> splitAt(const std::string& text, char delim) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == delim) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// The folder of the running executable, by which the simulator finds its sibling programs and
// installed data.
std::string selfDir() {
    char buf[PATH_MAX];
    // readlink() does not terminate the string, so one byte is held back for the zero set below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

bool isExecutableFile(const std::string& p) {
    struct stat st;
    // The test for a regular file is needed because access() with X_OK also succeeds on a folder
    // that may be searched.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

/// A program given by path, or by name: the simulator's own folder first, then PATH.
std::string findProgram(const std::string& name) {
    // A name with a slash is a path and is not searched for: "./demo" is tried in the current
    // folder and nowhere else.
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? fs::absolute(name).string() : "";
    std::string here = selfDir() + "/" + name;
    if (isExecutableFile(here)) return here;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        // Empty entries of PATH are skipped; they do not stand for the current folder here.
        for (std::string d; std::getline(dirs, d, ':');)
            if (!d.empty() && isExecutableFile(d + "/" + name)) return d + "/" + name;
    }
    return "";
}

/// The data an installed simulator keeps in PREFIX/share/vireo (beside PREFIX/bin); empty in a
/// build tree, where the compiled-in paths hold.
std::string installedData(const std::string& relative) {
    std::error_code ec;
    // With the executable in /opt/v/bin, "sdcard" is looked for as /opt/v/share/vireo/sdcard. The
    // check with an error code counts an unreadable path as absent and does not throw.
    fs::path p = fs::path(selfDir()).parent_path() / "share" / "vireo" / relative;
    return fs::exists(p, ec) ? p.string() : "";
}

/// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", or false for anything else (a day that the
/// month does not have included).
bool parseIsoDate(const std::string& v, s64& out) {
    int y, mo, d, h, mi, s;
    char z;
    int used = 0;
    // The length is tested first, so the fixed positions below exist. %n stores how many
    // characters were read and is not counted in the 7 results; together with the length it rules
    // out text before or after the time.
    if (v.size() != 20 || std::sscanf(v.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &s, &z, &used) != 7 ||
        used != 20 || z != 'Z' || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':')
        return false;
    // %d also takes blanks and signs, so "2026- 1-01T12:00:00Z" gets past the scan and is turned
    // away here.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (v[i] < '0' || v[i] > '9') return false;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    // The fields are read as UTC by timegm(), so the PC's time zone has no influence. Years count
    // from 1900 and months from 0.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    const time_t seconds = timegm(&t);
    // For 2026-02-30 timegm() rewrites the fields to March 2, so neither the day nor the month
    // matches what was asked.
    if (t.tm_mday != d || t.tm_mon != mo - 1) return false;  // timegm carried an impossible day over
    out = static_cast<s64>(seconds);
    return true;
}

/// The virtual clock's calendar time at the start unless --date says otherwise.
constexpr s64 DefaultWallStartS = 1767268800;  // 2026-01-01T12:00:00Z

struct Options {
    host::ConsoleConfig console = [] {
        host::ConsoleConfig c = host::defaultConfig();
        c.wallStartS = DefaultWallStartS;
        return c;
    }();
    bool afterScriptGiven = false;
    bool dateGiven = false;
    std::string scriptFile;
    bool loader = false;
    bool cardGiven = false;  ///< --sd: the run writes to that folder as to the console's card
    bool cardCopyGiven = false;  ///< --sd-copy: the run works on a private copy of that folder
    bool window = false;
    bool watch = false;  ///< --watch: relaunch the running program when its file is rebuilt
    sim::WindowOptions windowOptions;
    /// The options a replay of a recording needs to run as the session did.
    std::vector<std::string> replayOptions;
    std::string program;
    std::vector<std::string> args;
};

Options parse(int argc, char** argv) {
    Options o;
    o.console.stopWhenIdle = true;
    o.console.sdRoot = VIREO_SAMPLE_SD;
    if (std::string card = installedData("sdcard"); !card.empty()) o.console.sdRoot = card;
    int i = 1;
    auto value = [&](const std::string& opt, std::string& inlineValue, bool hasInline) -> std::string {
        if (hasInline) return inlineValue;
        if (i + 1 >= argc) usageError("option '" + opt + "' needs a value");
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        std::string opt = a, inlineValue;
        bool hasInline = false;
        if (auto eq = a.find('='); a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            opt = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
            hasInline = true;
        }
        if (opt == "-h" || opt == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (opt == "--sd" || opt == "--sd-copy") {
            o.console.sdRoot = value(opt, inlineValue, hasInline);
            o.cardGiven = opt == "--sd";
            o.cardCopyGiven = opt == "--sd-copy";
        } else if (opt == "--frames") {
            o.console.framesDir = value(opt, inlineValue, hasInline);
        } else if (opt == "--log") {
            o.console.logPath = value(opt, inlineValue, hasInline);
        } else if (opt == "--script") {
            o.scriptFile = value(opt, inlineValue, hasInline);
        } else if (opt == "--max-time") {
            std::string v = value(opt, inlineValue, hasInline);
            char* end = nullptr;
            errno = 0;
            unsigned long long ms = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || ms == 0 || v[0] == '-' || ms > 1'000'000'000'000ull)
                usageError("--max-time takes a positive number of milliseconds, not '" + v + "'");
            o.console.maxTimeMs = ms;
            o.replayOptions.insert(o.replayOptions.end(), {"--max-time", v});
        } else if (opt == "--after-script") {
            std::string v = value(opt, inlineValue, hasInline);
            char* end = nullptr;
            errno = 0;
            unsigned long long ms = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || v[0] == '-' || ms > 1'000'000'000'000ull)
                usageError("--after-script takes a number of milliseconds, not '" + v + "'");
            o.console.scriptLimitMs = ms;
            o.afterScriptGiven = true;
        } else if (opt == "--lang") {
            std::string v = value(opt, inlineValue, hasInline);
            std::string tag = host::canonicalLanguage(v);
            if (tag.empty()) usageError("unknown language tag '" + v + "'");
            o.console.language = tag;
            o.replayOptions.insert(o.replayOptions.end(), {"--lang", tag});
        } else if (opt == "--battery" || opt == "--temperature" || opt == "--clock" || opt == "--timezone") {
            // The same values as the script's commands: "--clock cpu=1785,gpu=921" is "clock cpu 1785"
            // and "clock gpu 921"; "--battery 57,charging" is "battery 57 charging".
            const std::string v = value(opt, inlineValue, hasInline), what = opt.substr(2);
            std::vector<std::vector<std::string>> settings;
            if (what == "timezone") {
                settings.push_back({v});
            } else if (what == "battery") {
                settings.push_back(splitAt(v, ','));
            } else {
                for (const std::string& pair : splitAt(v, ',')) {
                    const auto eq = pair.find('=');
                    settings.push_back(eq == std::string::npos ? std::vector<std::string>{pair}
                                                               : std::vector<std::string>{pair.substr(0, eq), pair.substr(eq + 1)});
                }
            }
            for (const auto& args : settings)
                if (std::string error; !host::setSystemInfo(o.console.system, what, args, error))
                    usageError(opt + " " + v + ": " + error.substr(error.find(' ') + 1));
            o.replayOptions.insert(o.replayOptions.end(), {opt, v});
        } else if (opt == "--loader-info") {
            std::string v = value(opt, inlineValue, hasInline);
            if (v.empty())
                o.console.loaderInfo.reset();
            else
                o.console.loaderInfo = v;
            o.replayOptions.insert(o.replayOptions.end(), {"--loader-info", v});
        } else if (opt == "--loader" && !hasInline) {
            o.loader = true;
        } else if (opt == "--heap-log") {
            std::string v = value(opt, inlineValue, hasInline);
            char* end = nullptr;
            errno = 0;
            unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n == 0 || v[0] == '-')
                usageError("--heap-log takes a positive number of frames, not '" + v + "'");
            o.console.heapLogFrames = n;
        } else if (opt == "--profile") {
            o.console.profilePath = value(opt, inlineValue, hasInline);
        } else if (opt == "--log-tree" && !hasInline) {
            o.console.logTree = true;
        } else if (opt == "--check-damage" && !hasInline) {
            o.console.checkDamage = true;
        } else if (opt == "--date") {
            const std::string v = value(opt, inlineValue, hasInline);
            if (!parseIsoDate(v, o.console.wallStartS))
                usageError("--date takes a time like 2026-01-01T12:00:00Z, not '" + v + "'");
            o.dateGiven = true;
        } else if (opt == "--real-time" && !hasInline) {
            o.console.realClock = true;
        } else if (opt == "--window" && !hasInline) {
            o.window = true;
        } else if (opt == "--watch" && !hasInline) {
            o.watch = true;
        } else if (opt == "--background") {
            o.windowOptions.background = value(opt, inlineValue, hasInline);
        } else if (opt == "--keymap") {
            o.windowOptions.keymapFile = value(opt, inlineValue, hasInline);
        } else if (opt == "--shots") {
            o.windowOptions.shotsDir = value(opt, inlineValue, hasInline);
        } else if (opt == "--record") {
            o.windowOptions.recordFile = value(opt, inlineValue, hasInline);
        } else {
            usageError("unknown option '" + a + "'");
        }
    }
    if (o.window) {
        // The window outlives the programs: the loader cycle, never idle, on the virtual clock
        // held to the wall clock, so that what the console took from the window replays headless
        // to the same frames. Its calendar starts now unless --date says otherwise.
        o.loader = true;
        o.console.realClock = false;
        o.console.pacedClock = true;
        if (!o.dateGiven) o.console.wallStartS = static_cast<s64>(std::time(nullptr));
        o.console.stopWhenIdle = false;
        o.console.scriptLimitMs = 0;
    } else if (!o.windowOptions.background.empty() || !o.windowOptions.keymapFile.empty() ||
               !o.windowOptions.shotsDir.empty() || !o.windowOptions.recordFile.empty()) {
        usageError("--background, --keymap, --shots and --record need --window");
    } else if (o.watch) {
        usageError("--watch needs --window");
    }
    // On the wall clock the calendar is the PC's unless --date says otherwise.
    if (o.console.realClock && !o.dateGiven) o.console.wallStartS = static_cast<s64>(std::time(nullptr));
    // A script's own input would be in the session but not in the recording.
    if (!o.windowOptions.recordFile.empty() && !o.scriptFile.empty()) usageError("--record and --script do not go together");
    // A relaunch runs another build from its start: no script can replay that.
    if (!o.windowOptions.recordFile.empty() && o.watch) usageError("--record and --watch do not go together");
    if (!o.window && !o.afterScriptGiven && o.console.maxTimeMs == 0) o.console.scriptLimitMs = host::DefaultScriptLimitMs;
    if (i < argc) {
        o.program = argv[i];
        for (int k = i + 1; k < argc; ++k) o.args.push_back(argv[k]);
    }
    return o;
}

[[noreturn]] void outputError(const std::string& what, const std::string& path, const std::string& reason);

/// Begins the trace file, which the programs append their frames to, and ends it at exit however
/// the run ends (a program killed between frames leaves whole events), so that it always parses.
void beginProfile(std::string& path) {
    std::error_code ec;
    if (auto parent = fs::path(path).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) usageError("cannot write profile '" + path + "': " + std::strerror(errno));
    std::fputs("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n"
               "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"tid\":1,\"args\":{\"name\":\"vireo\"}}",
               f);
    if (std::fclose(f) != 0) outputError("cannot write the profile", path, std::strerror(errno));
    path = fs::absolute(path).string();
    static std::string finished;
    finished = path;
    std::atexit([] {
        if (FILE* out = std::fopen(finished.c_str(), "ab")) {
            std::fputs("\n]}\n", out);
            std::fclose(out);
        }
    });
}

void check(Options& o) {
    std::error_code ec;
    if (!fs::exists(o.console.sdRoot, ec)) usageError("SD card folder '" + o.console.sdRoot + "' does not exist");
    if (!fs::is_directory(o.console.sdRoot, ec)) usageError("SD card folder '" + o.console.sdRoot + "' is not a folder");
    if (DIR* d = opendir(o.console.sdRoot.c_str()))
        closedir(d);
    else
        usageError("cannot read SD card folder '" + o.console.sdRoot + "': " + std::strerror(errno));
    o.console.sdRoot = fs::absolute(o.console.sdRoot).string();

    if (!o.scriptFile.empty()) {
        std::ifstream in(o.scriptFile, std::ios::binary);
        if (!in || fs::is_directory(o.scriptFile, ec)) usageError("cannot read script '" + o.scriptFile + "'");
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!host::checkScript(text.str(), o.scriptFile, error)) {
            std::fprintf(stderr, "vireo-sim: %s\n", error.c_str());
            std::exit(host::ExitUsage);
        }
        o.scriptFile = fs::absolute(o.scriptFile).string();
    }
    if (!o.console.framesDir.empty()) {
        fs::create_directories(o.console.framesDir, ec);
        if (!fs::is_directory(o.console.framesDir) || access(o.console.framesDir.c_str(), W_OK) != 0)
            usageError("cannot write frames to '" + o.console.framesDir + "'");
        o.console.framesDir = fs::absolute(o.console.framesDir).string();
    }
    if (!o.windowOptions.recordFile.empty()) o.windowOptions.recordFile = fs::absolute(o.windowOptions.recordFile).string();
    if (!o.console.logPath.empty()) {
        if (auto parent = fs::path(o.console.logPath).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
        FILE* f = std::fopen(o.console.logPath.c_str(), "w");
        if (!f) usageError("cannot write log '" + o.console.logPath + "': " + std::strerror(errno));
        std::fclose(f);
        o.console.logPath = fs::absolute(o.console.logPath).string();
    }
    if (!o.console.profilePath.empty()) beginProfile(o.console.profilePath);
    std::string name = o.program.empty() ? MenuProgram : o.program;
    std::string found = findProgram(name);
    if (found.empty()) usageError("program '" + name + "' not found or not executable");
    if (o.program.empty()) o.args.clear();
    o.program = found;
}

// How a program ended. For one killed by signal N both are set, status to 128 + N; signal 0 means
// that it exited by itself.
struct Exit {
    int status = 0;
    int signal = 0;
};

/// The block through which the simulator sees its programs' time and frame count.
host::RunStatus* createRunStatus(int& fd) {
    fd = memfd_create("vireo-status", 0);  // inherited by the programs: no close-on-exec
    // A new memory file is empty, and touching a mapping beyond its end would raise SIGBUS.
    // Growing it fills it with zeros, so time and frame count start at 0.
    if (fd < 0 || ftruncate(fd, sizeof(host::RunStatus)) != 0) return nullptr;
    // MAP_SHARED makes what a program writes visible here. The mapping and the descriptor stay
    // open until the simulator ends, because one block serves all programs of the run.
    void* p = mmap(nullptr, sizeof(host::RunStatus), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<host::RunStatus*>(p);
}

/// Without a window: waits for the program; a stop signal asks it to end (TERM), and it is
/// killed when it has not ended within the grace time, or at a second stop signal.
int waitHeadless(pid_t pid, host::EventLog& log, const host::RunStatus* status) {
    bool asked = false, killed = false;
    u64 deadline = 0;
    for (;;) {
        int ws = 0;
        const pid_t r = waitpid(pid, &ws, WNOHANG);
        if (r == pid) return ws;
        if (r < 0 && errno != EINTR) return 0;
        const u64 now = sim::monotonicNs();
        if (asked && !killed && now >= deadline) {
            sim::signalProgramGroup(pid, SIGKILL);
            killed = true;
        }
        const int signal = sim::takeStopSignal(asked && !killed ? deadline - now : UINT64_MAX);
        if (!signal) continue;
        if (!asked) {
            asked = true;
            deadline = sim::monotonicNs() + sim::CloseGraceNs;
            log.write(status ? status->nowNs.load() : 0, "signal", {{"signal", signal}});
            kill(pid, SIGTERM);
        } else if (!killed) {
            sim::signalProgramGroup(pid, SIGKILL);  // asked twice: no more waiting
            killed = true;
        }
    }
}

Exit runProgram(const host::ConsoleConfig& config, const std::string& scriptFile, const std::string& program,
                const std::vector<std::string>& argv, sim::Window* window, host::EventLog& log,
                const host::RunStatus* status) {
    std::fflush(nullptr);
    const pid_t simulator = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "vireo-sim: cannot start '%s': %s\n", program.c_str(), std::strerror(errno));
        return {1, 0};
    }
    if (pid == 0) {
        sim::prepareChildProcess(simulator);
        host::configToEnvironment(config);
        if (scriptFile.empty())
            unsetenv("VIREO_SCRIPT_FILE");
        else
            setenv("VIREO_SCRIPT_FILE", scriptFile.c_str(), 1);
        if (window) window->prepareChild();
        std::vector<std::string> copy = argv;
        std::vector<char*> cargv;
        for (auto& a : copy) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(program.c_str(), cargv.data());
        std::fprintf(stderr, "vireo-sim: cannot run '%s': %s\n", program.c_str(), std::strerror(errno));
        std::_Exit(127);
    }
    setpgid(pid, pid);  // as the child does itself: whichever comes first, no signal meets the wrong group
    const int ws = window ? window->waitForProgram(pid, config.loaderStatePath) : waitHeadless(pid, log, status);
    // What the program started and left running goes with it. (Its group, not its id: that one
    // is reaped and free to be taken again.)
    kill(-pid, SIGKILL);
    if (WIFSIGNALED(ws)) return {128 + WTERMSIG(ws), WTERMSIG(ws)};
    return {WEXITSTATUS(ws), 0};
}

/// The arguments of a relaunch: those it started with, with "--skipCombo" when its overlay was
/// shown, so that it shows again at once, and without when it was hidden, so that it waits for
/// the combination as it did.
std::vector<std::string> relaunchArguments(std::vector<std::string> args, bool shown) {
    auto skip = [](const std::string& a) { return strcasecmp(a.c_str(), "--skipCombo") == 0; };
    const auto first = args.empty() ? args.end() : args.begin() + 1;  // past the program's name
    // Hidden removes every copy of the switch, in any letter case. Shown adds it only when it is
    // absent, so repeated relaunches do not pile it up.
    if (!shown)
        args.erase(std::remove_if(first, args.end(), skip), args.end());
    else if (std::none_of(first, args.end(), skip))
        args.push_back("--skipCombo");
    return args;
}

/// The wall clock's time of day, for the window's note.
std::string clockTime() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

/// --watch, asked on every turn of the window: true once the program's file has been replaced
/// by a whole program, which is then relaunched. What the watch sees on the way goes to the
/// window's title, the log and standard error.
bool rebuilt(sim::ProgramWatch& watch, sim::Window& window, host::EventLog& log, u64 consoleNs) {
    using Change = sim::ProgramWatch::Change;
    const sim::ProgramWatch::Report r = watch.poll(sim::monotonicNs());
    const std::string name = fs::path(watch.path()).filename().string();
    // Only Ready returns true and so ends the running program. An incomplete file leaves it
    // running, and the watch goes on.
    switch (r.change) {
        case Change::None: return false;
        case Change::Changed: window.setNote(name + " changed; waiting for the build to finish"); return false;
        case Change::Incomplete:
            log.write(consoleNs, "relaunch_waiting", {{"program", watch.path()}, {"reason", r.reason}});
            std::fprintf(stderr, "vireo-sim: '%s' changed but is not a whole program (%s); not relaunched\n",
                         watch.path().c_str(), r.reason.c_str());
            window.setNote(name + " not relaunched: " + r.reason);
            return false;
        case Change::Ready:
            log.write(consoleNs, "relaunch", {{"program", watch.path()}, {"reason", "the program file changed"}});
            std::fprintf(stderr, "vireo-sim: '%s' changed; relaunching it\n", watch.path().c_str());
            window.setNote("relaunching " + name);
            return true;
    }
    return false;
}

/// "# ..." lines that say what the recording is and the command line that replays it.
std::string recordingHeader(const Options& o, bool programGiven) {
    char date[32];
    // The start is written as an explicit date even when it came from the PC's clock, because a
    // replay with another calendar could draw other frames.
    const time_t start = static_cast<time_t>(o.console.wallStartS);
    std::tm t{};
    gmtime_r(&start, &t);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &t);
    // --loader belongs to the command because a window session always runs the loader cycle.
    std::vector<std::string> words = {"vireo-sim", "--loader", "--date", date};
    words.insert(words.end(), o.replayOptions.begin(), o.replayOptions.end());
    words.insert(words.end(), {"--script", o.windowOptions.recordFile});
    // The "--" keeps the program and its arguments from being read as options of the simulator. By
    // now check() has put the full path into o.program.
    if (programGiven) {
        words.insert(words.end(), {"--", o.program});
        words.insert(words.end(), o.args.begin(), o.args.end());
    }
    std::string command;
    for (const auto& w : words) command += (command.empty() ? "" : " ") + sim::shellWord(w);
    return "# A vireo-sim --window session: the input the console took, frame by frame.\n"
           "# Replay it headless to the same frames with\n#   " + command + "\n";
}

/// The simulator whose leftover `name` is (vireo-card-PID, vireo-loader-PID, vireo-run-PID-XXXXXX);
/// 0 when it is none of those.
pid_t ownerOfLeftover(const std::string& name) {
    for (const char* prefix : {"vireo-card-", "vireo-loader-", "vireo-run-"}) {
        const std::string p = prefix;
        if (name.compare(0, p.size(), p) != 0) continue;
        size_t end = p.size();
        while (end < name.size() && end - p.size() < 10 && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        if (end == p.size()) return 0;
        // A run folder goes on with a dash and mkdtemp's six characters; the others end there.
        const bool run = p == "vireo-run-";
        if (run ? !(end + 7 == name.size() && name[end] == '-') : end != name.size()) return 0;
        return static_cast<pid_t>(std::strtol(name.substr(p.size(), end - p.size()).c_str(), nullptr, 10));
    }
    return 0;
}

/// Removes what simulators killed outright (SIGKILL) left in the temporary folder: their card
/// copies, loader states and run folders, once no process of that id runs any more. Only the
/// user's own entries are touched.
void removeLeftovers(const fs::path& tmp) {
    DIR* d = opendir(tmp.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const pid_t owner = ownerOfLeftover(name);
        if (owner <= 0 || owner == getpid()) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // running (or another user's)
        struct stat st;
        if (lstat((tmp / name).c_str(), &st) == 0 && st.st_uid == getuid()) stale.push_back(name);
    }
    closedir(d);
    for (const std::string& name : stale) {
        std::error_code ec;
        fs::remove_all(tmp / name, ec);
    }
}

// For failures of the simulator's own files. std::exit runs the exit handlers, so the private card
// is still removed.
[[noreturn]] void outputError(const std::string& what, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "vireo-sim: %s '%s': %s\n", what.c_str(), path.c_str(), reason.c_str());
    std::exit(host::ExitOutput);
}

int run(int argc, char** argv) {
    sim::blockStopSignals();
    if (std::string font = installedData("fonts/vireo-ext.ttf"); !font.empty())
        setenv("VIREO_FONT_EXTENSION", font.c_str(), 0);
    Options o = parse(argc, argv);
    const bool programGiven = !o.program.empty();
    check(o);
    // The recording starts with how to replay it; the window goes on from there. The card it
    // replays on is the card as the session found it: a --sd folder, which the session may
    // change, is copied beside the recording first.
    if (const std::string& record = o.windowOptions.recordFile; !record.empty()) {
        if (o.cardGiven) {
            const std::string copy = record + ".card";
            std::error_code ec;
            fs::remove_all(copy, ec);
            fs::copy(o.console.sdRoot, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (ec) outputError("cannot copy the card for the recording", copy, ec.message());
            o.replayOptions.insert(o.replayOptions.begin(), {"--sd-copy", copy});
        } else if (o.cardCopyGiven) {
            o.replayOptions.insert(o.replayOptions.begin(), {"--sd-copy", o.console.sdRoot});
        }
        sim::RecordFile file;
        std::string error;
        if (!file.open(record, error) || !file.write(recordingHeader(o, programGiven), error) || !file.close(error))
            outputError("cannot write the recording", record, error);
    }
    std::unique_ptr<sim::Window> window;
    if (o.window) {
        std::string error;
        bool usage = false;
        window = sim::Window::open(o.windowOptions, error, usage);
        if (!window) {
            std::fprintf(stderr, "vireo-sim: %s\n", error.c_str());
            return usage ? host::ExitUsage : 1;
        }
    }

    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    removeLeftovers(tmp);

    // The sample card is shared by every run (and read-only when installed): a run on it works
    // on a private copy, so that what an overlay saves never changes the sample; so does a run
    // on a --sd-copy folder.
    if (!o.cardGiven) {
        // Removed at exit, however the run ends.
        static std::string privateCard;
        static pid_t owner = getpid();
        privateCard = (tmp / ("vireo-card-" + std::to_string(owner))).string();
        std::atexit([] {
            std::error_code ec;
            if (getpid() == owner) fs::remove_all(privateCard, ec);
        });
        fs::remove_all(privateCard, ec);
        fs::copy(o.console.sdRoot, privateCard, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) outputError(o.cardCopyGiven ? "cannot copy the card" : "cannot copy the sample card", privateCard, ec.message());
        o.console.sdRoot = privateCard;
    }

    host::EventLog log;
    std::string logError;
    if (!log.open(o.console.logPath, &logError)) outputError("cannot write the log", o.console.logPath, logError);
    // Reported at the end, unless the program has reported it already.
    std::string logFailure;
    log.onError([&](const std::string& path, const std::string& reason) {
        logFailure = "cannot write the log '" + path + "': " + reason;
    });
    int statusFd = -1;
    host::RunStatus* status = createRunStatus(statusFd);
    if (!status) outputError("cannot create the run status", "memfd", std::strerror(errno));
    setenv("VIREO_STATUS_FD", std::to_string(statusFd).c_str(), 1);
    if (o.console.realClock) log.orderWith(&status->logNs);
    const std::string statePath = (tmp / ("vireo-loader-" + std::to_string(getpid()))).string();
    o.console.loaderStatePath = statePath;

    const std::string menu = findProgram(MenuProgram);
    std::string program = o.program;
    std::vector<std::string> args = o.args;
    args.insert(args.begin(), fs::path(program).filename().string());
    unsigned long long timeNs = 0;
    std::string scriptState;
    Exit last;
    o.console.scriptContinues = o.loader;
    int failures = 0;  ///< programs in a row that failed without presenting a frame
    if (window)
        window->onStopSignal([&](int signal) { log.write(status->nowNs.load(), "signal", {{"signal", signal}}); });
    std::unique_ptr<sim::ProgramWatch> watch;
    if (o.watch) {
        watch = std::make_unique<sim::ProgramWatch>();
        window->onTurn([&] { return rebuilt(*watch, *window, log, std::max<u64>(status->nowNs.load(), timeNs)); });
    }
    for (;;) {
        host::ConsoleConfig config = o.console;
        config.startNs = timeNs;
        config.programName = fs::path(program).filename().string();
        // The program's working folder, made here so that it goes however the program ends.
        std::string workDir = (tmp / ("vireo-run-" + std::to_string(getpid()) + "-XXXXXX")).string();
        if (!mkdtemp(workDir.data())) outputError("cannot create the working folder", workDir, std::strerror(errno));
        config.workDir = workDir;
        config.scriptState = scriptState;
        std::remove(statePath.c_str());
        if (watch) watch->watch(program, sim::monotonicNs());
        log.write(timeNs, "program_start", {{"program", program}, {"args", args}});
        const u64 framesBefore = status->frames.load();
        last = runProgram(config, o.scriptFile, program, args, window.get(), log, status);
        fs::remove_all(workDir, ec);
        auto state = vireo::sim::readLoaderState(statePath);
        // A killed program leaves no state: its time is the last it published.
        const u64 endNs = std::max<u64>(state ? state->timeNs : status->nowNs.load(), timeNs);
        const sim::Window::EndRequest asked = window ? window->endRequest() : sim::Window::EndRequest{};
        const bool relaunch = asked.kind == sim::Window::EndRequest::Relaunch && !sim::stopSignal();
        if (last.signal) {
            // Killed by the simulator: headless only after a stop signal; the window says so.
            const bool killed = last.signal == SIGKILL && (window ? asked.killed : sim::stopSignal() != 0);
            if (killed) {
                log.write(endNs, "kill", {{"reason", "the program did not end when asked"}});
                const std::string why = relaunch               ? std::string("being asked to end for a relaunch")
                                        : sim::stopSignal() != 0 ? "signal " + std::to_string(sim::stopSignal())
                                                                 : std::string("the window's close");
                std::fprintf(stderr, "vireo-sim: '%s' did not end within %llu s of %s; killed\n", program.c_str(),
                             static_cast<unsigned long long>(sim::CloseGraceNs / 1'000'000'000), why.c_str());
            } else {
                std::fprintf(stderr, "vireo-sim: '%s' ended by signal %d\n", program.c_str(), last.signal);
            }
            log.write(endNs, "exit", {{"signal", last.signal}});
        }
        if (state && state->failed) {
            last.status = 1;
            break;
        }
        if (watch && !relaunch && asked.kind != sim::Window::EndRequest::Close && !sim::stopSignal() &&
            (!state || last.signal)) {
            // It could not start, or it crashed: the session waits for the next build of it.
            const std::string name = fs::path(program).filename().string();
            const std::string how = last.signal ? "ended by signal " + std::to_string(last.signal)
                                                : "ended with status " + std::to_string(last.status) +
                                                      " before it started the console";
            log.write(endNs, "relaunch_failed",
                      last.signal ? host::LogFields{{"program", program}, {"signal", last.signal}}
                                  : host::LogFields{{"program", program}, {"status", last.status}});
            std::fprintf(stderr, "vireo-sim: '%s' %s; waiting for it to be rebuilt\n", program.c_str(), how.c_str());
            window->setNote(name + " " + how + "; waiting for a rebuild");
            timeNs = endNs;
            if (!window->waitWithoutProgram([&] { return rebuilt(*watch, *window, log, timeNs); })) break;
            window->setNote("relaunched " + name + " at " + clockTime());
            continue;
        }
        if (relaunch) {
            // The same program at the same point of the loader cycle, shown if it was.
            timeNs = endNs;
            if (state) scriptState = state->scriptState;
            args = relaunchArguments(std::move(args), asked.shown);
            window->setNote("relaunched " + fs::path(program).filename().string() + " at " + clockTime());
            continue;
        }
        if (!o.loader || !state || state->stopped || last.signal || sim::stopSignal()) break;
        failures = last.status != 0 && status->frames.load() == framesBefore && asked.kind == sim::Window::EndRequest::None
                       ? failures + 1
                       : 0;
        if (failures >= RestartLimit) {
            const std::string name = fs::path(program).filename().string();
            const std::string why = "failed " + std::to_string(failures) +
                                    " times in a row without presenting a frame (status " +
                                    std::to_string(last.status) + ")";
            log.write(endNs, "stop",
                      {{"reason", "repeated-failure"}, {"program", program}, {"failures", failures}, {"status", last.status}});
            std::fprintf(stderr, "vireo-sim: '%s' %s; the loader cycle stops\n", name.c_str(), why.c_str());
            if (!window) break;
            // The window stays open with the reason in its title until it is closed (or, under
            // --watch, until the program is rebuilt).
            window->setNote(name + " " + why + "; the loader cycle stopped");
            timeNs = endNs;
            const bool again = watch ? window->waitWithoutProgram([&] { return rebuilt(*watch, *window, log, timeNs); })
                                     : (window->waitWithoutProgram([] { return false; }), false);
            if (!again) break;
            failures = 0;
            window->setNote("relaunched " + name + " at " + clockTime());
            continue;
        }
        timeNs = state->timeNs;
        scriptState = state->scriptState;
        // The loader cycle: the requested overlay next, or the menu again, waiting hidden.
        program = menu;
        args = {MenuProgram};
        if (state->hasNextLoad) {
            auto file = vireo::sim::cardPath(state->path, o.console.sdRoot);
            std::string name = file ? vireo::sim::hostProgramOf(*file) : "";
            std::string found = name.empty() ? "" : findProgram(name);
            if (found.empty()) {
                std::string why = !file ? "not a path on the SD card"
                                  : name.empty() ? "the file names no host program"
                                                 : "host program '" + name + "' not found";
                log.write(timeNs, "loader_error", {{"path", state->path}, {"reason", why}});
                std::fprintf(stderr, "vireo-sim: cannot start '%s': %s\n", state->path.c_str(), why.c_str());
            } else {
                program = found;
                args = vireo::sim::splitArguments(state->args);
                if (args.empty()) args = {name};
            }
        }
        if (program.empty()) break;
    }
    std::remove(statePath.c_str());
    if (std::string error; window && !window->finish(error)) {
        std::fprintf(stderr, "vireo-sim: %s\n", error.c_str());
        return host::ExitOutput;
    }
    if (!logFailure.empty()) {
        if (last.status != host::ExitOutput) std::fprintf(stderr, "vireo-sim: %s\n", logFailure.c_str());
        return host::ExitOutput;
    }
    if (const int signal = sim::stopSignal()) {
        std::fprintf(stderr, "vireo-sim: stopped by signal %d\n", signal);
        return 128 + signal;
    }
    return last.status;
}

}  // namespace

int main(int argc, char** argv) {
    // Catching the exception lets run() destroy its locals and the process exit normally.
    // Uncaught, it would abort, and the exit handler that removes the private card would not run.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vireo-sim: out of memory\n");
        return host::ExitUsage;
    }
}
