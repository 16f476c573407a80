// vireo used from another repository: installed into a prefix and found with find_package, or
// built as a subdirectory. In both, a project written by vireo-new-overlay builds, runs headless
// in the simulator and passes its own golden test; through the package under the console's
// toolchain it compiles for the console and is packed as an overlay file the menu lists.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vireo::test::makeTempDir;

namespace {

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Runs a shell command line with its output in `log`; its exit status. The goldens of the
/// projects built here are never rewritten, whatever the environment of the suite.
int shell(const std::string& command, const std::string& log) {
    const std::string line = "env -u VIREO_UPDATE_GOLDENS " + command + " >" + quote(log) + " 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

#define EXPECT_RUNS(command, log) \
    do { \
        const std::string logPath_ = (log); \
        ASSERT_EQ(shell((command), logPath_), 0) << (command) << "\n" << readFile(logPath_); \
    } while (0)

const std::string Cmake = quote(VIREO_CMAKE);
const std::string Ctest = quote(VIREO_CTEST);

/// A cross build's projects are built for the same target, with the same toolchain.
std::string configure(const std::string& project, const std::string& extra) {
    const std::string toolchain = VIREO_TOOLCHAIN;
    return Cmake + " -S " + quote(project) + " -B " + quote(project + "/build") + " -G " + quote(VIREO_GENERATOR) +
           " -DCMAKE_BUILD_TYPE=RelWithDebInfo " + (toolchain.empty() ? "" : "--toolchain " + quote(toolchain) + " ") +
           extra;
}

std::string build(const std::string& project) { return Cmake + " --build " + quote(project + "/build") + " -j2"; }

std::string test(const std::string& project) {
    return Ctest + " --test-dir " + quote(project + "/build") + " --output-on-failure";
}

/// A command line run in the folder `dir`.
std::string inDir(const std::string& dir, const std::string& command) {
    return "sh -c " + quote("cd " + quote(dir) + " && " + command);
}

/// Installs this build into `prefix`.
std::string install(const std::string& prefix) {
    return Cmake + " --install " + quote(VIREO_BINARY_DIR) + " --prefix " + quote(prefix);
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start && ::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

template <typename T>
T readLittle(const std::string& bytes, size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

/// `text` with every run of white space as one space: CMake folds the lines of its messages.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

/// A NUL-terminated text in a field of the file.
std::string fieldText(const std::string& bytes, size_t at, size_t size) {
    if (at + size > bytes.size()) return "<outside the file>";
    const std::string field = bytes.substr(at, size);
    return field.substr(0, field.find('\0'));
}

}  // namespace

TEST(Package, InstalledPrefixBuildsAGeneratedOverlayThatPassesItsGoldenTest) {
    const std::string dir = makeTempDir("vireo-package");
    const std::string prefix = dir + "/prefix", project = dir + "/clock";
    EXPECT_RUNS(Cmake + " --install " + quote(VIREO_BINARY_DIR) + " --prefix " + quote(prefix), dir + "/install.log");

    // The service API is installed; the host console's own headers are not, under any name.
    EXPECT_TRUE(fs::exists(prefix + "/include/vireo.hpp"));
    EXPECT_TRUE(fs::exists(prefix + "/include/vireo/platform.hpp"));
    for (const char* privateDir : {"/platform/console", "/platform/src"}) {
        for (const auto& header : fs::directory_iterator(std::string(VIREO_SOURCE_DIR) + privateDir)) {
            if (header.path().extension() != ".hpp") continue;
            const std::string text = readFile(header.path());
            for (const auto& entry : fs::recursive_directory_iterator(prefix + "/include")) {
                if (entry.is_regular_file()) {
                    EXPECT_NE(readFile(entry.path()), text) << entry.path() << " is " << header.path();
                }
            }
        }
    }

    // The example overlays the README runs by name are installed beside the simulator.
    for (const char* example : {"vireo-demo", "vireo-gallery", "vireo-hud"})
        EXPECT_TRUE(fs::exists(prefix + "/bin/" + example)) << example;

    EXPECT_RUNS(quote(prefix + "/bin/vireo-new-overlay") + " clock " + quote(project), dir + "/new.log");
    // Configured without a build type, the project takes one with line tables for backtraces.
    EXPECT_RUNS(Cmake + " -S " + quote(project) + " -B " + quote(dir + "/typeless") + " -DCMAKE_PREFIX_PATH=" + quote(prefix),
                dir + "/typeless.log");
    EXPECT_NE(readFile(dir + "/typeless/CMakeCache.txt").find("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo"), std::string::npos);
    EXPECT_RUNS(configure(project, "-DCMAKE_PREFIX_PATH=" + quote(prefix)), dir + "/configure.log");
    EXPECT_RUNS(build(project), dir + "/build.log");
    EXPECT_RUNS(test(project), dir + "/test.log");
    EXPECT_NE(readFile(dir + "/test.log").find("0 tests failed out of 1"), std::string::npos) << readFile(dir + "/test.log");

    // The golden test sees a change of what the screen draws.
    std::string source = readFile(project + "/main.cpp");
    const auto title = source.find("\"Hello\"");
    ASSERT_NE(title, std::string::npos);
    source.replace(title, 7, "\"Hullo\"");
    std::ofstream(project + "/main.cpp", std::ios::binary) << source;
    EXPECT_RUNS(build(project), dir + "/rebuild.log");
    EXPECT_NE(shell(test(project), dir + "/retest.log"), 0) << readFile(dir + "/retest.log");
    EXPECT_NE(readFile(dir + "/retest.log").find("differs from"), std::string::npos) << readFile(dir + "/retest.log");

    fs::remove_all(dir);
}

TEST(Package, AddSubdirectoryBuildsTheOverlayWithoutVireosOwnTests) {
    const std::string dir = makeTempDir("vireo-subdir");
    const std::string project = dir + "/panel";
    EXPECT_RUNS(quote(VIREO_BIN_DIR "/vireo-new-overlay") + " panel " + quote(project), dir + "/new.log");
    EXPECT_RUNS(configure(project, "-DVIREO_SOURCE_DIR=" + quote(VIREO_SOURCE_DIR) + " " VIREO_FONT_OPTIONS), dir + "/configure.log");
    EXPECT_RUNS(build(project), dir + "/build.log");
    EXPECT_RUNS(test(project), dir + "/test.log");
    // Only the project's own test: vireo's suite, benchmarks and fuzzers stay out.
    EXPECT_NE(readFile(dir + "/test.log").find("0 tests failed out of 1"), std::string::npos)
        << readFile(dir + "/test.log");
    EXPECT_FALSE(fs::exists(project + "/build/vireo/bin/test_elements"));

    // Options for the simulator reach it (here --frames, relative to the test's folder), and a
    // test that passes says nothing of the run.
    std::string lists = readFile(project + "/CMakeLists.txt");
    const auto args = lists.find("ARGS --skipCombo");
    ASSERT_NE(args, std::string::npos) << lists;
    lists.replace(args, 0, "SIM_ARGS --frames frames-out --lang ja ");
    std::ofstream(project + "/CMakeLists.txt", std::ios::binary) << lists;
    EXPECT_RUNS(build(project), dir + "/reconfigure.log");
    EXPECT_RUNS(Ctest + " --test-dir " + quote(project + "/build") + " -V", dir + "/verbose.log");
    const std::string verbose = readFile(dir + "/verbose.log");
    EXPECT_EQ(verbose.find("vireo-sim:"), std::string::npos) << verbose;
    EXPECT_TRUE(fs::exists(project + "/build/golden-actual/panel.first_screen/frames-out/000001.png")) << verbose;
    // A missing golden fails with the hint whole.
    fs::rename(project + "/test/golden/first_screen.png", dir + "/first_screen.png");
    EXPECT_NE(shell(test(project), dir + "/missing.log"), 0);
    EXPECT_NE(readFile(dir + "/missing.log").find("(VIREO_UPDATE_GOLDENS=1 writes it; look at it first)"), std::string::npos)
        << readFile(dir + "/missing.log");
    fs::rename(dir + "/first_screen.png", project + "/test/golden/first_screen.png");

    // A shot's file name in double quotes, as a script may write any word, names the golden.
    std::string script = readFile(project + "/test/first_screen.script");
    const auto shot = script.find("shot first_screen.png");
    ASSERT_NE(shot, std::string::npos);
    script.replace(shot, 21, "shot \"first \"\"screen\"\".png\"");
    std::ofstream(project + "/test/first_screen.script", std::ios::binary) << script;
    fs::rename(project + "/test/golden/first_screen.png", project + "/test/golden/first \"screen\".png");
    EXPECT_RUNS(test(project), dir + "/quoted.log");

    // Without VIREO_MAIN the link fails with an error that says what is missing.
    std::string source = readFile(project + "/main.cpp");
    const auto define = source.find("#define VIREO_MAIN");
    ASSERT_NE(define, std::string::npos);
    source.replace(define, 18, "");
    std::ofstream(project + "/main.cpp", std::ios::binary) << source;
    EXPECT_NE(shell(build(project), dir + "/unlinked.log"), 0);
    const std::string log = readFile(dir + "/unlinked.log");
    EXPECT_NE(log.find("undefined reference to `vireo_define_VIREO_MAIN_in_the_file_with_main'"), std::string::npos)
        << log;
    fs::remove_all(dir);
}

TEST(Package, NewOverlayRefusesABadNameBadFieldsAndAFolderInUse) {
    const std::string dir = makeTempDir("vireo-new");
    const std::string tool = quote(VIREO_BIN_DIR "/vireo-new-overlay");
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {"'9lives' " + quote(dir + "/a"), 2},
        {"'my clock' " + quote(dir + "/b"), 2},
        {"'x;y' " + quote(dir + "/c"), 2},
        // The overlay file's fields: one line each, within their room in the NACP.
        {"--title " + quote("two\nlines") + " ok " + quote(dir + "/d"), 2},
        {"--author " + quote(std::string(256, 'a')) + " ok " + quote(dir + "/e"), 2},
        {"--version 1.2.3-beta.45678 ok " + quote(dir + "/f"), 2},
        {"--title ok " + quote(dir + "/g"), 2},
        {"--colour red ok " + quote(dir + "/h"), 2},
        {"--version", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell(tool + " " + c.args, dir + "/log"), c.status) << c.args;
        const std::string log = readFile(dir + "/log");
        fs::remove(dir + "/log");
        EXPECT_TRUE(fs::is_empty(dir)) << c.args << ": " << log;
    }
    // At the limits, and a title with what CMake and sed would read: written as given.
    EXPECT_RUNS(tool + " --title " + quote("A \"quoted\" $title & more") + " --version 123456789012345 ok " +
                    quote(dir + "/ok"),
                dir + "/log");
    EXPECT_NE(readFile(dir + "/ok/CMakeLists.txt").find("TITLE \"A \\\"quoted\\\" \\$title & more\""), std::string::npos)
        << readFile(dir + "/ok/CMakeLists.txt");
    EXPECT_NE(readFile(dir + "/ok/CMakeLists.txt").find("AUTHOR \"A \\\"quoted\\\" \\$title & more authors\""),
              std::string::npos);
    EXPECT_NE(readFile(dir + "/ok/CMakeLists.txt").find("VERSION \"123456789012345\""), std::string::npos);
    fs::remove_all(dir + "/ok");

    // A folder that holds anything is left as it was.
    fs::create_directories(dir + "/used");
    std::ofstream(dir + "/used/main.cpp") << "mine";
    EXPECT_EQ(shell(tool + " ok " + quote(dir + "/used"), dir + "/log"), 1);
    EXPECT_EQ(readFile(dir + "/used/main.cpp"), "mine");
    EXPECT_FALSE(fs::exists(dir + "/used/CMakeLists.txt"));
    fs::remove_all(dir);
}

// The console build of an author's project, as far as this machine can take it: the generated
// project configured through the installed package with Debian's aarch64 cross compiler, every
// source compiled against libnx's headers (compile only: libnx cannot be linked here); then a
// stand-in aarch64 ELF in the console's segment layout packed by the project's own packing step
// with the console's nacptool and elf2nro, and the menu listing that file by its name and version.
// The only check of the menu's reader against files its own writer did not make.
TEST(Package, ConsoleBuildOfAGeneratedOverlayIsPackedAndListed) {
    const char* envLibnx = std::getenv("VIREO_LIBNX_INCLUDE");
    const std::string libnx = envLibnx && *envLibnx ? envLibnx : VIREO_SOURCE_DIR "/../shared/libnx/include";
    const std::string nacptool = VIREO_BINARY_DIR "/console-tools/nacptool";
    const std::string elf2nro = VIREO_BINARY_DIR "/console-tools/elf2nro";
    if (!onPath("aarch64-linux-gnu-g++") || !onPath("aarch64-linux-gnu-gcc")) {
        GTEST_SKIP() << "no aarch64 cross compiler (Debian: g++-aarch64-linux-gnu; ./dev deps console)";
    }
    if (!fs::exists(libnx + "/switch.h")) GTEST_SKIP() << "no libnx headers at " << libnx << " (VIREO_LIBNX_INCLUDE)";
    if (!fs::exists(nacptool) || !fs::exists(elf2nro)) {
        GTEST_SKIP() << "the console's packing tools were not built (their source: VIREO_CONSOLE_TOOLS_SOURCE; liblz4-dev)";
    }

    // Quotes, a dollar, a semicolon and a backslash pass through the generator, CMake and the tools.
    const std::string Author = "Session Timer contributors & \"friends\"; $HOME \\o/";
    const std::string dir = makeTempDir("vireo-console");
    const std::string prefix = dir + "/prefix", project = dir + "/session-timer";
    EXPECT_RUNS(install(prefix), dir + "/install.log");
    EXPECT_RUNS(quote(prefix + "/bin/vireo-new-overlay") +
                    " --title 'Session Timer' --author " + quote(Author) + " --version 0.3.0 session-timer " +
                    quote(project),
                dir + "/new.log");

    // The project's own preset for a build without the console's toolchain, with -Werror; without
    // libnx's headers it stops, naming the option.
    const std::string ninja = std::string(VIREO_GENERATOR) == "Ninja" ? " -G Ninja" : "";
    EXPECT_NE(shell(inDir(project, Cmake + " --preset console-check" + ninja + " -DVIREO_LIBNX_INCLUDE=" +
                                       quote(dir + "/nowhere")),
                    dir + "/unconfigured.log"),
              0);
    EXPECT_NE(oneLine(readFile(dir + "/unconfigured.log")).find("-DVIREO_LIBNX_INCLUDE=DIR"), std::string::npos)
        << readFile(dir + "/unconfigured.log");
    // A version longer than the overlay file's field is refused, not cut.
    const std::string listfile = readFile(project + "/CMakeLists.txt");
    std::ofstream(project + "/CMakeLists.txt", std::ios::binary)
        << std::string(listfile).replace(listfile.find("VERSION \"0.3.0\""), 15, "VERSION \"0.3.0-preview.12345\"");
    EXPECT_NE(shell(inDir(project, Cmake + " --preset console-check" + ninja + " -DVIREO_LIBNX_INCLUDE=" + quote(libnx)),
                    dir + "/long.log"),
              0);
    EXPECT_NE(oneLine(readFile(dir + "/long.log")).find("is 19 bytes; the overlay file holds at most 15"), std::string::npos)
        << readFile(dir + "/long.log");
    std::ofstream(project + "/CMakeLists.txt", std::ios::binary) << listfile;
    EXPECT_RUNS(inDir(project, Cmake + " --preset console-check" + ninja + " -DVIREO_LIBNX_INCLUDE=" + quote(libnx) +
                                   " -DVIREO_NACPTOOL=" + quote(nacptool) + " -DVIREO_ELF2NRO=" + quote(elf2nro)),
                dir + "/configure.log");
    EXPECT_RUNS(inDir(project, Cmake + " --build --preset console-check"), dir + "/build.log");
    EXPECT_TRUE(fs::exists(project + "/build-console-check/CMakeFiles/session-timer.dir/main.cpp.obj"))
        << readFile(dir + "/build.log");
    if (!ninja.empty()) {
        // The console's flags, and libnx's headers through the console's platform.hpp: the
        // installed prefix also holds the host's, beside the framework's headers.
        const std::string build = project + "/build-console-check";
        EXPECT_RUNS("ninja -C " + quote(build) + " -t commands session-timer", dir + "/commands.log");
        const std::string commands = readFile(dir + "/commands.log");
        for (const char* flag : {"-march=armv8-a+crc+crypto", "-mtune=cortex-a57", "-ffp-contract=off", "-Werror",
                                 "-D__SWITCH__"}) {
            EXPECT_NE(commands.find(flag), std::string::npos) << flag << " missing:\n" << commands;
        }
        EXPECT_RUNS("ninja -C " + quote(build) + " -t deps CMakeFiles/session-timer.dir/main.cpp.obj", dir + "/deps.log");
        const std::string deps = readFile(dir + "/deps.log");
        EXPECT_NE(deps.find("/share/vireo/console/include/vireo/platform.hpp"), std::string::npos) << deps;
        EXPECT_NE(deps.find("/switch.h"), std::string::npos) << deps;
        EXPECT_EQ(deps.find(prefix + "/include/vireo/platform.hpp"), std::string::npos) << deps;
    }

    // A stand-in for the linked program: three loadable segments and a bss, as libnx lays them out.
    const std::string standin = dir + "/standin.elf", standinSources = VIREO_SOURCE_DIR "/tests/package/console";
    EXPECT_RUNS("aarch64-linux-gnu-gcc -O2 -nostdlib -static -ffreestanding -fno-asynchronous-unwind-tables "
                "-Wl,--build-id=none -Wl,-z,norelro -Wl,-z,max-page-size=0x1000 -T " +
                    quote(standinSources + "/standin.ld") + " " + quote(standinSources + "/standin.c") + " -o " +
                    quote(standin),
                dir + "/standin.log");

    const std::string pack = quote(project + "/build-console-check/session-timer-pack.cmake");
    const std::string card = dir + "/sd", ovl = card + "/switch/.overlays/session-timer.ovl";
    EXPECT_RUNS(Cmake + " -DELF=" + quote(standin) + " -DOUTPUT=" + quote(ovl) + " -P " + pack, dir + "/pack.log");

    // The file as the console's tools wrote it: the NACP with the project's author, the icon.
    const std::string bytes = readFile(ovl);
    const auto assets = readLittle<uint32_t>(bytes, 0x18);
    EXPECT_EQ(bytes.substr(0x10, 4), "NRO0");
    EXPECT_EQ(bytes.substr(assets, 4), "ASET");
    const auto iconAt = assets + readLittle<uint64_t>(bytes, assets + 0x08);
    const auto iconSize = readLittle<uint64_t>(bytes, assets + 0x10);
    const auto nacp = assets + readLittle<uint64_t>(bytes, assets + 0x18);
    EXPECT_EQ(bytes.substr(iconAt, iconSize), readFile(project + "/icon.jpg"));
    EXPECT_EQ(fieldText(bytes, nacp + 0x200, 0x100), Author);

    // The menu lists it by the name and version in its NACP.
    const std::string script = dir + "/list.script";
    std::ofstream(script) << "wait 10\npress L DDOWN RS\nwait 20\nexpect focused \"Session Timer\"\n"
                             "expect value \"Session Timer\" 0.3.0\n";
    const vireo::test::SimRun run = vireo::test::runSimulator({"--sd", card, "--script", script});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 2u) << run.stderrText;

    // A packing input that is not a console program: one error saying what is wrong, no file.
    std::ofstream(dir + "/notes.txt") << "not a program";
    struct Case {
        std::string elf, message;
    } cases[] = {
        {dir + "/missing.elf", "the program '" + dir + "/missing.elf' does not exist"},
        {VIREO_BIN_DIR "/vireo-mkovl", "is not a 64-bit little-endian aarch64 ELF"},
        {dir + "/notes.txt", "is not an ELF file"},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/refused.ovl";
        EXPECT_NE(shell(Cmake + " -DELF=" + quote(c.elf) + " -DOUTPUT=" + quote(out) + " -P " + pack, dir + "/refused.log"), 0);
        const std::string log = oneLine(readFile(dir + "/refused.log"));
        EXPECT_NE(log.find("cannot pack session-timer.ovl"), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(out)) << c.elf;
    }
    fs::remove_all(dir);
}

// The web build of a generated project through the installed package, as its README gives it:
// the project's own CMakeLists (a C++ project with a golden test) plus one vireo_add_web_demo
// call builds the page and what it plays.
TEST(Package, WebBuildOfAGeneratedOverlayWritesItsPage) {
    if (!fs::exists("/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake") || !onPath("emcc")) {
        GTEST_SKIP() << "no emscripten (Debian: emscripten; ./dev deps web)";
    }
    if (!std::string(VIREO_TOOLCHAIN).empty()) GTEST_SKIP() << "a cross build: the web build takes the PC's package";
    const std::string dir = makeTempDir("vireo-web");
    const std::string prefix = dir + "/prefix", project = dir + "/clock";
    EXPECT_RUNS(install(prefix), dir + "/install.log");
    EXPECT_RUNS(quote(prefix + "/bin/vireo-new-overlay") + " --title 'My Clock' clock " + quote(project), dir + "/new.log");
    std::ofstream(project + "/CMakeLists.txt", std::ios::app)
        << "vireo_add_web_demo(clock OVERLAY clock TITLE \"My <clock> & \\\"co\\\"; </script>\" LANG en-US zh-CN)\n"
           "vireo_add_web_demo(clock-hidden OVERLAY clock ARGS)\n";

    // The README's web commands as written, all but the server's, which would not return.
    const std::string readme = readFile(project + "/README.md");
    const size_t section = readme.find("\n## In a web page\n");
    ASSERT_NE(section, std::string::npos) << readme;
    const size_t start = readme.find("```sh\n", section) + 6, end = readme.find("```\n", start);
    ASSERT_LT(start, end) << readme;
    std::string commands = readme.substr(start, end - start);
    const size_t serve = commands.find("python3 ");
    ASSERT_NE(serve, std::string::npos) << commands;
    EXPECT_NE(commands.find(prefix + "/share/vireo/web/serve.py build-web/site", serve), std::string::npos) << commands;
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/vireo/web/serve.py"));
    commands.erase(serve);
    std::ofstream(dir + "/web.sh") << "set -e\ncd " << quote(project) << "\n" << commands;
    EXPECT_RUNS("bash " + quote(dir + "/web.sh"), dir + "/web.log");

    const std::string site = project + "/build-web/site/";
    for (const char* file : {"clock.html", "clock.js", "clock.wasm", "clock.worker.js", "clock.card.data",
                             "clock.fonts.data", "vireo.js", "coi-sw.js", "game.png", "site.json"}) {
        EXPECT_TRUE(fs::is_regular_file(site + file)) << file << "\n" << readFile(dir + "/web.log");
    }
    EXPECT_NE(readFile(site + "site.json").find("\"clock\""), std::string::npos) << readFile(site + "site.json");
    // A second page of the same overlay, started hidden, shares its module.
    EXPECT_TRUE(fs::is_regular_file(site + "clock-hidden.html")) << readFile(dir + "/web.log");
    EXPECT_TRUE(fs::is_regular_file(site + "clock-hidden.card.data")) << readFile(dir + "/web.log");
    // The title is text on the page, whatever characters it holds: escaped in the HTML, and unable
    // to end the script block that carries the page's settings.
    const std::string html = readFile(site + "clock.html");
    EXPECT_NE(html.find("<h1>My &lt;clock&gt; &amp; &quot;co&quot;; &lt;/script&gt;</h1>"), std::string::npos) << html;
    size_t scriptEnds = 0;
    for (size_t at = html.find("</script>"); at != std::string::npos; at = html.find("</script>", at + 1)) ++scriptEnds;
    EXPECT_EQ(scriptEnds, 2u) << html;
    // The Chinese font came with the page's second language.
    EXPECT_NE(readFile(site + "clock.fonts.json").find("chinese-simplified"), std::string::npos);
    fs::remove_all(dir);
}

// ./dev console-check's script takes a relative --libnx from the caller's folder, and says which
// option to give when the folder does not hold libnx's headers.
TEST(Package, ConsoleCheckNamesTheOptionWhenLibnxIsNotThere) {
    const std::string dir = makeTempDir("vireo-check");
    fs::create_directories(dir + "/libnx/include");
    EXPECT_EQ(shell(inDir(dir, "python3 " + quote(VIREO_SOURCE_DIR "/tools/console/check.py") +
                                   " --libnx libnx/include --out out"),
                    dir + "/check.log"),
              2);
    const std::string log = readFile(dir + "/check.log");
    EXPECT_NE(log.find("no switch.h in --libnx " + fs::canonical(dir).string() + "/libnx/include"), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(dir + "/out"));
    fs::remove_all(dir);
}

// The README's console commands, run as they are written (in a copy of the tree whose build/ is
// this build, with a home folder of its own): every step before the one that needs the console's
// toolchain runs, and that one stops because devkitA64 is missing, not for a path.
TEST(Package, ReadmeConsoleCommandsRunAsWrittenUpToTheConsoleToolchain) {
    const char* devkitpro = std::getenv("DEVKITPRO");
    if (fs::exists(std::string(devkitpro ? devkitpro : "/opt/devkitpro") + "/devkitA64")) {
        GTEST_SKIP() << "devkitA64 is installed: the README's console commands are for it to run";
    }
    const std::string readme = readFile(VIREO_SOURCE_DIR "/README.md");
    const auto start = readme.find("\n## Building for the console\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);

    // Its shell blocks, each a list of command lines (a line ending in a backslash goes on).
    std::vector<std::vector<std::string>> blocks;
    for (size_t at = section.find("```sh\n"); at != std::string::npos; at = section.find("```sh\n", at)) {
        const size_t end = section.find("```\n", at + 6);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> lines;
        std::string pending;
        for (size_t line = at + 6; line < end;) {
            const size_t eol = section.find('\n', line);
            std::string text = section.substr(line, eol - line);
            line = eol + 1;
            if (!text.empty() && text.back() == '\\') {
                pending += text.substr(0, text.size() - 1);
                continue;
            }
            lines.push_back(pending + text);
            pending.clear();
        }
        blocks.push_back(lines);
        at = end + 4;
    }
    ASSERT_GE(blocks.size(), 2u) << section;

    const std::string dir = makeTempDir("vireo-readme");
    const std::string clone = dir + "/vireo", home = dir + "/home";
    fs::create_directories(clone);
    fs::create_directories(home);
    for (const auto& entry : fs::directory_iterator(VIREO_SOURCE_DIR)) {
        const std::string name = entry.path().filename();
        if (name.rfind("build", 0) != 0 && name != ".git") fs::create_symlink(entry.path(), clone + "/" + name);
    }
    fs::create_symlink(VIREO_BINARY_DIR, clone + "/build");

    for (const auto& block : blocks) {
        std::string script = "cd " + quote(clone) + "\n";
        for (size_t i = 0; i < block.size(); i++) {
            script += block[i] + "\nrc=$?; if [ $rc -ne 0 ]; then echo \"readme line " + std::to_string(i) +
                      " failed\"; exit 100; fi\n";
        }
        std::ofstream(dir + "/block.sh") << script;
        const int status = shell("env -u DEVKITPRO HOME=" + quote(home) + " bash " + quote(dir + "/block.sh"),
                                 dir + "/block.log");
        const std::string log = readFile(dir + "/block.log");
        ASSERT_EQ(status, 100) << script << log;
        size_t failed = 0;
        ASSERT_EQ(std::sscanf(log.substr(log.rfind("readme line ")).c_str(), "readme line %zu", &failed), 1) << log;
        EXPECT_TRUE(block[failed].find("--preset console") != std::string::npos ||
                    block[failed].find("--toolchain") != std::string::npos)
            << "stopped before the console's toolchain at: " << block[failed] << "\n" << log;
        EXPECT_NE(oneLine(log).find("The console's toolchain is not installed"), std::string::npos) << log;
        EXPECT_EQ(log.find("Could not find toolchain file"), std::string::npos) << log;
    }
    fs::remove_all(dir);
}
