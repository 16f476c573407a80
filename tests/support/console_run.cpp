#include "console_run.hpp"

#include "vireo/renderer.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

ConsoleRun runInChild(host::ConsoleConfig config, const Program& program, const std::vector<std::string>& args) {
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

void bootInProcess(const host::ConsoleConfig& config) {
    static bool booted = false;
    if (booted) return;
    booted = true;
    host::boot(config);
    __appInit();
}

void RendererBoot::SetUp() {
    bootInProcess();
    vro::gfx::Renderer::get().init();
}

}  // namespace vireo::test
