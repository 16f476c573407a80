// What the hardening tests share beyond the common cards and runs: the menu shown at once on a
// card, in a child that keeps the event log and the loader's state but no frames (some runs
// last thousands of frames).
#pragma once

#include "cards.hpp"
#include "console_run.hpp"
#include "loader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hardening {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace vireo::test;

/// A whole run without its frames; still running after `alarmSeconds` it ends by SIGALRM.
inline ConsoleRun runQuiet(const vireo::host::ConsoleConfig& config, const Program& program,
                           const std::vector<std::string>& args, unsigned alarmSeconds = 240) {
    return runInChild(config, program, args, {.frames = false, .alarmSeconds = alarmSeconds});
}

/// The menu on `card`, shown at once, driven by `script`.
inline ConsoleRun runMenu(const std::string& card, const std::string& script, u64 maxTimeMs = 6000,
                          bool realClock = false, unsigned alarmSeconds = 240) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card;
    config.scriptText = script;
    config.maxTimeMs = maxTimeMs;
    config.realClock = realClock;
    return runQuiet(config, menuProgram, {"ovlmenu", "--skipCombo"}, alarmSeconds);
}

}  // namespace hardening
