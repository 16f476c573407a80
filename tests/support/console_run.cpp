/*
 * Runs console programs for tests in a forked child, in the test process itself, or as separate
 * commands. A forked run shares no memory with the test afterwards, so its log, frames, loader
 * state and standard error pass through files in a temporary folder, read once the child has ended
 * and then deleted. Booting in process is recorded in one shared state that is never reset, and
 * from then on forked runs are refused. Commands are started and finished in two steps, so a test
 * can act while one runs; the simulator runner builds on the same pair.
 */
#include "console_run.hpp"

#include <cerrno>

#include "vireo/renderer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program. startCommand passes it on, so a command gets this
// process's environment.
extern char** environ;

namespace vireo::test {

namespace {

/// The console booted in this process, and the link that stands for its card.
struct InProcess {
    bool booted = false;
    bool rendererOpen = false;
    std::filesystem::path linkDir;
    // Runs when the test program exits. remove_all deletes the link without following it, so the
    // card folder it points to stays.
    ~InProcess() {
        std::error_code ec;
        if (!linkDir.empty()) std::filesystem::remove_all(linkDir, ec);
    }
};

InProcess& inProcess() {
    static InProcess state;
    return state;
}

}  // namespace

// The config is a copy, so the paths and limits set here do not reach the caller's.
ConsoleRun runInChild(host::ConsoleConfig config, const Program& program, const std::vector<std::string>& args,
                      const ChildOptions& options) {
    if (inProcess().booted) {
        // The child would inherit this process's console and framework statics.
        ADD_FAILURE() << "runInChild in a test program whose console is booted in process: declare it RUNS CHILD";
        return {};
    }
    const std::string dir = makeTempDir("vireo-run");
    config.logPath = dir + "/log.jsonl";
    config.rawFramesPath = options.frames ? dir + "/frames.raw" : "";
    config.framesDir.clear();
    config.loaderStatePath = dir + "/loader.json";
    config.stopWhenIdle = true;
    const std::string errPath = dir + "/stderr.txt";
    // The default limit applies only when the caller set neither limit.
    if (!config.maxTimeMs && !config.scriptLimitMs) config.scriptLimitMs = host::DefaultScriptLimitMs;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        // Set before the boot, so that a hang while booting is ended too.
        alarm(options.alarmSeconds);
        host::boot(config);
        // The program takes writable argument strings, so it gets copies. The copy must not change
        // size once argv holds pointers into it.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        __appInit();
        int status = program(static_cast<int>(copy.size()), argv.data());
        __appExit();
        host::shutdown(status);
    }
    ConsoleRun run;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Only one of the two fields is set: exit code 3 gives status 3 and signal 0, while an abort
    // gives status -1 and signal 6.
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);

    run.log = readJsonLines(config.logPath);
    run.loader = sim::readLoaderState(config.loaderStatePath);
    run.stderrText = readFile(errPath);
    std::fputs(run.stderrText.c_str(), stderr);

    if (options.frames) {
        std::ifstream raw(config.rawFramesPath, std::ios::binary);
        u32 header[2];
        // Each frame is its width and height as two u32, then its pixels of two bytes each: 448 by
        // 720 means 8 bytes of header and 645120 of pixels. A frame cut short, as when the child
        // died while writing, is not kept and ends the reading.
        while (raw.read(reinterpret_cast<char*>(header), sizeof header)) {
            run.width = header[0];
            run.height = header[1];
            run.sizes.emplace_back(header[0], header[1]);
            std::vector<u16> frame(static_cast<size_t>(header[0]) * header[1]);
            if (!raw.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size() * 2))) break;
            run.frames.push_back(std::move(frame));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

void bootInProcess() {
    InProcess& state = inProcess();
    if (state.booted) return;
    state.booted = true;
    state.linkDir = makeTempDir("vireo-card-link");
    host::ConsoleConfig config = host::defaultConfig();
    const std::filesystem::path sample = config.sdRoot;
    // The console is given the link's path instead of the folder's, so the card can change later
    // without another boot. The link must exist before the boot.
    config.sdRoot = (state.linkDir / "card").string();
    std::filesystem::create_directory_symlink(sample, config.sdRoot);
    host::boot(config);
    __appInit();
}

void useCardInProcess(const std::string& folder) {
    bootInProcess();
    const std::filesystem::path link = inProcess().linkDir / "card";
    // Removes the link itself, not the card behind it. It has to go first, as creating a link
    // fails where one already exists.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
}

void openInProcess() {
    bootInProcess();
    if (inProcess().rendererOpen) return;
    inProcess().rendererOpen = true;
    vro::gfx::Renderer::get().init();
}

StartedCommand startCommand(const std::vector<std::string>& argv) {
    StartedCommand started;
    started.dir = makeTempDir("vireo-command");
    const std::string errPath = started.dir + "/stderr.txt";
    std::vector<char*> args;
    // posix_spawn wants non-const pointers but does not change the strings. They belong to the
    // caller's argv, which outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::fflush(nullptr);
    // No search through PATH takes place, so the first argument must be a path. On failure pid
    // becomes -1, which finish() reports as status 127.
    if (posix_spawn(&started.pid, args[0], &actions, nullptr, args.data(), environ) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Call it once for each started command: it reaps the process and deletes the folder with its
// standard error.
CommandRun StartedCommand::finish() {
    CommandRun run;
    if (pid <= 0) {
        run.status = 127;
    } else {
        int wstatus = 0;
        // A signal handled in this process can interrupt the wait, which is then simply repeated.
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        // Follows the shell's convention: a command ended by signal 11 gives 139.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::ifstream in(dir + "/stderr.txt", std::ios::binary);
    run.stderrText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

SimRun runSimulator(std::vector<std::string> args, const std::vector<std::string>& env) {
    const std::string dir = makeTempDir("vireo-sim-run");
    const std::string logPath = dir + "/log.jsonl";
    args.insert(args.begin(), {VIREO_BIN_DIR "/vireo-sim", "--log", logPath});
    if (!env.empty()) {
        // Everything is inserted at the front, so the last insertion comes first: /usr/bin/env,
        // the settings, vireo-sim, --log with its path, then the caller's arguments.
        args.insert(args.begin(), env.begin(), env.end());
        args.insert(args.begin(), "/usr/bin/env");
    }
    const CommandRun command = runCommand(args);
    SimRun run;
    run.status = command.status;
    run.stderrText = command.stderrText;
    run.log = readJsonLines(logPath);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

ShellRun runShell(const std::string& command) {
    std::fflush(nullptr);
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    // Reached only after the output has been read to its end, so the command is not cut off while
    // still writing.
    const int wstatus = pclose(pipe);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

bool hasSanitizerReport(const std::string& text) {
    // The last marker is the wording of UndefinedBehaviorSanitizer, whose reports carry no name as
    // the others do.
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               "runtime error:"})
        if (text.find(marker) != std::string::npos) return true;
    return false;
}
CommandRun runCommand(const std::vector<std::string>& argv) { return startCommand(argv).finish(); }

}  // namespace vireo::test
