// What the hardening tests share: SD cards in a temporary folder, whole runs of a program on the
// host console that keep the event log and the loader's state but no frames (some runs last
// thousands of frames), and runs of vireo-sim itself with its standard error kept.
#pragma once

#include "console_run.hpp"
#include "loader.hpp"
#include "menu.hpp"
#include "overlay_file.hpp"
#include "ovl_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace hardening {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::vector<Json> readLog(const std::string& path) {
    std::vector<Json> log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) log.push_back(Json::parse(line, nullptr, false));
    return log;
}

inline std::vector<Json> eventsNamed(const std::vector<Json>& log, const std::string& name) {
    std::vector<Json> out;
    for (const auto& e : log)
        if (e.is_object() && e.value("event", "") == name) out.push_back(e);
    return out;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct QuietRun {
    int status = -1;  ///< exit status, -1 when a signal ended the child
    int signal = 0;
    std::vector<Json> log;
    std::optional<vireo::sim::LoaderState> loader;  ///< what the program left for the loader
    std::string stderrText;                          ///< the child's standard error, also passed on

    std::vector<Json> events(const std::string& name) const { return eventsNamed(log, name); }
    /// The next-load path exactly as requested (the log shows invalid UTF-8 as U+FFFD).
    std::optional<std::string> nextLoadPath() const {
        if (loader && loader->hasNextLoad) return loader->path;
        return std::nullopt;
    }
};

/// Boots the console with `config` in a forked child and runs `program` there, as
/// vireo::test::runInChild does, but without collecting frames. A child still running after
/// `alarmSeconds` is ended by SIGALRM, so a hang shows as signal 14. The child's standard error
/// is kept (a sanitizer reports there) and copied to this process's.
inline QuietRun runQuiet(vireo::host::ConsoleConfig config, const vireo::test::Program& program,
                    const std::vector<std::string>& args, unsigned alarmSeconds = 240) {
    const std::string dir = vireo::test::makeTempDir("vireo-hardening-run");
    config.logPath = dir + "/log.jsonl";
    config.loaderStatePath = dir + "/loader.json";
    config.rawFramesPath.clear();
    config.framesDir.clear();
    const std::string errPath = dir + "/stderr.txt";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        alarm(alarmSeconds);
        vireo::host::boot(config);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        __appInit();
        const int status = program(static_cast<int>(copy.size()), argv.data());
        __appExit();
        vireo::host::shutdown(status);
    }
    QuietRun run;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    run.log = readLog(config.logPath);
    run.loader = vireo::sim::readLoaderState(config.loaderStatePath);
    run.stderrText = readFile(errPath);
    std::fputs(run.stderrText.c_str(), stderr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}

inline int menuProgram(int argc, char** argv) {
    return vro::loop<OverlayVireoMenu, vro::impl::LaunchFlags::None>(argc, argv);
}

/// The menu on `card`, shown at once, driven by `script`.
inline QuietRun runMenu(const std::string& card, const std::string& script, u64 maxTimeMs = 6000,
                   bool realClock = false, unsigned alarmSeconds = 240) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card;
    config.scriptText = script;
    config.maxTimeMs = maxTimeMs;
    config.realClock = realClock;
    return runQuiet(config, menuProgram, {"ovlmenu", "--skipCombo"}, alarmSeconds);
}

/// Moves the focus `downs` times from the first item, then presses A.
inline std::string chooseScript(int downs) {
    std::string script = "wait 10\n";
    for (int i = 0; i < downs; i++) script += "press DDOWN\nwait 6\n";
    return script + "press A\nwait 30\n";
}

inline const std::string OverlayDir = "sdmc:/switch/.overlays/";

inline std::vector<u8> overlayBytes(const std::string& name, const std::string& version,
                                    const std::string& program = "") {
    return ovl::buildOverlayFile({name, version, {}, program});
}

inline void writeBytes(const fs::path& path, const std::vector<u8>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

/// An SD card in a fresh temporary folder, with an empty overlay folder; removed afterwards.
class Card {
public:
    Card() : m_root(vireo::test::makeTempDir("vireo-hardening-card")) { fs::create_directories(overlays()); }
    ~Card() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    const std::string& root() const { return m_root; }
    fs::path overlays() const { return fs::path(m_root) / "switch" / ".overlays"; }
    fs::path settings() const { return fs::path(m_root) / "config" / "vireo" / "config.ini"; }

    void addOverlay(const std::string& file, const std::string& name, const std::string& version,
                    const std::string& program = "") const {
        writeBytes(overlays() / file, overlayBytes(name, version, program));
    }

private:
    std::string m_root;
};

struct SimRun {
    int status = -1;
    std::string stderrText;
    std::vector<Json> log;
    std::vector<Json> events(const std::string& name) const { return eventsNamed(log, name); }
};

/// Runs vireo-sim with `args` (its --log is added), standard output discarded.
inline SimRun runSim(std::vector<std::string> args) {
    const std::string dir = vireo::test::makeTempDir("vireo-hardening-sim");
    const std::string logPath = dir + "/log.jsonl";
    args.insert(args.begin(), {VIREO_BIN_DIR "/vireo-sim", "--log", logPath});
    const vireo::test::CommandRun command = vireo::test::runCommand(args);
    SimRun run;
    run.status = command.status;
    run.stderrText = command.stderrText;
    run.log = readLog(logPath);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}

/// Whether standard error holds a report of a sanitizer.
inline bool hasSanitizerReport(const std::string& text) {
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               "runtime error:"})
        if (text.find(marker) != std::string::npos) return true;
    return false;
}

}  // namespace hardening
