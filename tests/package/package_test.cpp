// vireo used from another repository: installed into a prefix and found with find_package, or
// built as a subdirectory. In both, a project written by vireo-new-overlay builds, runs headless
// in the simulator and passes its own golden test.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

    EXPECT_RUNS(quote(prefix + "/bin/vireo-new-overlay") + " clock " + quote(project), dir + "/new.log");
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

TEST(Package, NewOverlayRefusesABadNameAndAFolderInUse) {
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
    };
    for (const Case& c : cases) EXPECT_EQ(shell(tool + " " + c.args, dir + "/log"), c.status) << c.args;

    // A folder that holds anything is left as it was.
    fs::create_directories(dir + "/used");
    std::ofstream(dir + "/used/main.cpp") << "mine";
    EXPECT_EQ(shell(tool + " ok " + quote(dir + "/used"), dir + "/log"), 1);
    EXPECT_EQ(readFile(dir + "/used/main.cpp"), "mine");
    EXPECT_FALSE(fs::exists(dir + "/used/CMakeLists.txt"));
    fs::remove_all(dir);
}
