// What the window's inspector asks of the framework changes no frame: a run whose framework tells
// what each frame redraws, with the screen listened to throughout, presents the frames of one
// that does not, byte for byte, and neither report leaks into the log as debug text.
#include "console_run.hpp"
#include "files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace vireo::test;
namespace fs = std::filesystem;

}  // namespace

TEST(SimInspect, TellingTheRedrawChangesNoFrame) {
    const std::string dir = makeTempDir("vireo-inspect");
    const std::string script = dir + "/test.script";
    // Focus moves (frames by damage), a toggle flips, the second screen opens.
    std::ofstream(script) << "wait 10\nexpect focused \"Show swatch\"\npress DDOWN\nwait 6\npress A\nwait 6\n"
                             "press DDOWN DDOWN DDOWN DDOWN\nwait 6\npress A\nwait 10\nclose\n";
    auto frames = [&](const char* name, bool inspect) {
        const std::string out = dir + "/" + name;
        if (inspect) setenv("VIREO_INSPECT", "1", 1);
        const SimRun run = runSimulator({"--check-damage", "--script", script, "--frames", out,
                                         std::string(VIREO_BIN_DIR) + "/vireo-demo", "--skipCombo"});
        unsetenv("VIREO_INSPECT");
        EXPECT_EQ(run.status, 0) << run.stderrText;
        for (const auto& e : run.events("log"))
            EXPECT_EQ(e.value("text", "").find("vireo-"), std::string::npos) << e.dump();
        std::vector<std::string> files;
        for (const auto& f : fs::directory_iterator(out)) files.push_back(f.path().filename().string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> pixels;
        for (const auto& f : files) pixels.push_back(readFile(out + "/" + f));
        return pixels;
    };
    const auto plain = frames("plain", false), inspected = frames("inspected", true);
    ASSERT_GT(plain.size(), 40u);
    ASSERT_EQ(inspected.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(inspected[i] == plain[i]) << "frame " << i + 1;
    if (!HasFailure()) fs::remove_all(dir);
}
