// Running programs on the host console from a test: a whole run in a forked child (the
// framework's statics live once per process, as on the console), or the console booted in
// the test process itself for unit tests of drawing and elements.
#pragma once

#include "console.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vireo::test {

struct ConsoleRun {
    int status = -1;   ///< exit status of the child, -1 when it died of a signal
    int signal = 0;    ///< the signal that ended it, 0 when it exited
    std::vector<nlohmann::json> log;            ///< the event log, one object a line
    std::vector<std::vector<u16>> frames;       ///< every presented frame, linear RGBA4444
    u32 width = 0, height = 0;                  ///< size of the frames

    /// The log entries with "event" == name, in order.
    std::vector<nlohmann::json> events(const std::string& name) const;
    /// A frame's pixel, as the display shows it.
    u16 pixel(size_t frame, u32 x, u32 y) const { return frames.at(frame).at(static_cast<size_t>(y) * width + x); }
};

using Program = std::function<int(int argc, char** argv)>;

/// Boots the console with `config` in a forked child, runs __appInit, `program` and __appExit,
/// and collects what the child logged and presented. The run ends when the program returns,
/// at config.maxTimeMs, or one virtual second after the script ends with nothing drawn.
ConsoleRun runInChild(host::ConsoleConfig config, const Program& program,
                      const std::vector<std::string>& args = {"program"});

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

/// A fresh empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix = "vireo-test");

}  // namespace vireo::test
