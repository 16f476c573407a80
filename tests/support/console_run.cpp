#include "console_run.hpp"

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

extern char** environ;

namespace vireo::test {

std::vector<nlohmann::json> ConsoleRun::events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : log)
        if (e.value("event", "") == name) out.push_back(e);
    return out;
}

std::string makeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

namespace {

/// The console booted in this process, and the link that stands for its card.
struct InProcess {
    bool booted = false;
    bool rendererOpen = false;
    std::filesystem::path linkDir;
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

ConsoleRun runInChild(host::ConsoleConfig config, const Program& program, const std::vector<std::string>& args) {
    if (inProcess().booted) {
        // The child would inherit this process's console and framework statics.
        ADD_FAILURE() << "runInChild in a test program whose console is booted in process: declare it RUNS CHILD";
        return {};
    }
    const std::string dir = makeTempDir("vireo-run");
    config.logPath = dir + "/log.jsonl";
    config.rawFramesPath = dir + "/frames.raw";
    config.stopWhenIdle = true;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(120);  // a hung run ends as a signal instead of hanging the test
        host::boot(config);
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
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);

    std::ifstream log(config.logPath);
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) run.log.push_back(nlohmann::json::parse(line, nullptr, false));

    std::ifstream raw(config.rawFramesPath, std::ios::binary);
    u32 header[2];
    while (raw.read(reinterpret_cast<char*>(header), sizeof header)) {
        run.width = header[0];
        run.height = header[1];
        std::vector<u16> frame(static_cast<size_t>(header[0]) * header[1]);
        if (!raw.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size() * 2))) break;
        run.frames.push_back(std::move(frame));
    }
    std::filesystem::remove_all(dir);
    return run;
}

void bootInProcess() {
    InProcess& state = inProcess();
    if (state.booted) return;
    state.booted = true;
    state.linkDir = makeTempDir("vireo-card-link");
    host::ConsoleConfig config = host::defaultConfig();
    const std::filesystem::path sample = config.sdRoot;
    config.sdRoot = (state.linkDir / "card").string();
    std::filesystem::create_directory_symlink(sample, config.sdRoot);
    host::boot(config);
    __appInit();
}

void useCardInProcess(const std::string& folder) {
    bootInProcess();
    const std::filesystem::path link = inProcess().linkDir / "card";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
}

void openInProcess() {
    bootInProcess();
    if (inProcess().rendererOpen) return;
    inProcess().rendererOpen = true;
    vro::gfx::Renderer::get().init();
}

CommandRun runCommand(const std::vector<std::string>& argv) {
    const std::string dir = makeTempDir("vireo-command");
    const std::string errPath = dir + "/stderr.txt";
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::fflush(nullptr);
    pid_t pid = 0;
    CommandRun run;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        run.status = 127;
    } else {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errPath, std::ios::binary);
    run.stderrText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

}  // namespace vireo::test
