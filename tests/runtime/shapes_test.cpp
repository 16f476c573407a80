// The shapes overlay as a program of its own under the simulator: it starts shown with
// "--skipCombo", draws, and B on its only screen ends it.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ShapesOverlay, RunsUnderTheSimulatorAndClosesOnB) {
    const std::string dir = vireo::test::makeTempDir("vireo-shapes");
    std::filesystem::create_directories(dir + "/sd");
    std::ofstream(dir + "/script") << "wait 20\npress B\nwait 10\n";
    const vireo::test::SimRun run = vireo::test::runSimulator({"--sd", dir + "/sd", "--frames", dir + "/frames", "--script",
                                                                dir + "/script", "--", VIREO_BIN_DIR "/vireo-shapes", "--skipCombo"});
    EXPECT_EQ(run.status, 0) << run.stderrText;

    int frames = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/frames"))
        if (e.path().extension() == ".png") frames++;
    // The empty frame, about 20 drawn frames until B is seen, the leave sequence's empty frame.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 30);

    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back().value("event", ""), "exit") << run.log.back();
    std::filesystem::remove_all(dir);
}

}  // namespace
