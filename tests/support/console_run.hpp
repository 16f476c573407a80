// Running programs on the host console from a test: a whole run in a forked child (the
// framework's statics live once per process, as on the console), the console booted in the
// test process itself for unit tests of drawing and elements, and the built programs
// (vireo-sim, vireo-mkovl) started as they are.
#pragma once

#include "console.hpp"
#include "files.hpp"
#include "loader.hpp"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vireo::test {

struct ConsoleRun {
    int status = -1;   ///< exit status of the child, -1 when it died of a signal
    int signal = 0;    ///< the signal that ended it, 0 when it exited
    std::vector<nlohmann::json> log;            ///< the event log, one object a line
    std::vector<std::vector<u16>> frames;       ///< every presented frame, linear RGBA4444
    u32 width = 0, height = 0;                  ///< size of the last frame
    std::vector<std::pair<u32, u32>> sizes;     ///< width and height of every frame
    std::optional<sim::LoaderState> loader;     ///< what the program left for the loader
    std::string stderrText;                     ///< the child's standard error, also passed on

    /// The log entries with "event" == name, in order.
    std::vector<nlohmann::json> events(const std::string& name) const { return eventsNamed(log, name); }
    /// A frame's pixel, as the display shows it.
    u16 pixel(size_t frame, u32 x, u32 y) const {
        return frames.at(frame).at(static_cast<size_t>(y) * sizes.at(frame).first + x);
    }
    /// The next-load path exactly as requested (the log shows invalid UTF-8 as U+FFFD).
    std::optional<std::string> nextLoadPath() const {
        if (loader && loader->hasNextLoad) return loader->path;
        return std::nullopt;
    }
};

struct ChildOptions {
    bool frames = true;           ///< keep every presented frame; long runs leave them out
    unsigned alarmSeconds = 120;  ///< a run still going then ends by SIGALRM, so a hang shows as signal 14
};

using Program = std::function<int(int argc, char** argv)>;

/// Boots the console with `config` in a forked child, runs __appInit, `program` and __appExit,
/// and collects what the child logged and presented. The run ends when the program returns,
/// at config.maxTimeMs, one virtual second after the script ends with nothing drawn once the
/// program has drawn or hidden, or (without maxTimeMs) DefaultScriptLimitMs after the script.
ConsoleRun runInChild(host::ConsoleConfig config, const Program& program,
                      const std::vector<std::string>& args = {"program"}, const ChildOptions& options = {});

/// Boots the console in this process (once) and runs __appInit, for unit tests. Its card is a
/// symbolic link, at first to the sample card: the card is looked up at every mount, so
/// useCardInProcess switches cards between screens.
void bootInProcess();
void useCardInProcess(const std::string& folder);
/// bootInProcess and the renderer opened (once): what a test program declared RUNS IN_PROCESS
/// gets before its first test.
void openInProcess();

struct CommandRun {
    int status = -1;          ///< exit status; 128 + N when signal N ended it, 127 when it could not start
    std::string stderrText;   ///< what it wrote to standard error
};

/// Runs the program `argv[0]` (a path) with `argv` to its end, its standard output discarded.
CommandRun runCommand(const std::vector<std::string>& argv);

struct SimRun {
    int status = -1;
    std::string stderrText;
    std::vector<nlohmann::json> log;
    std::vector<nlohmann::json> events(const std::string& name) const { return eventsNamed(log, name); }
};

/// Runs vireo-sim with `args` (its --log is added), standard output discarded; `env` holds
/// NAME=VALUE settings of its environment beyond this process's.
SimRun runSimulator(std::vector<std::string> args, const std::vector<std::string>& env = {});

struct ShellRun {
    int status = -1;      ///< exit status, -1 when a signal ended it
    std::string output;   ///< its standard output
};

/// Runs `command` with /bin/sh to its end.
ShellRun runShell(const std::string& command);

/// Whether `text` (a standard error) holds a report of a sanitizer.
bool hasSanitizerReport(const std::string& text);

/// A program started by startCommand, running until finish() has waited for it.
struct StartedCommand {
    pid_t pid = -1;
    std::string dir;  ///< holds its standard error until finish()
    CommandRun finish();
};

/// Starts the program `argv[0]` with `argv`, its standard output discarded.
StartedCommand startCommand(const std::vector<std::string>& argv);

}  // namespace vireo::test
