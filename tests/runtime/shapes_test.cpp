// The shapes overlay as a program of its own under the simulator: it starts shown with
// "--skipCombo", draws, and B on its only screen ends it.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ShapesOverlay, RunsUnderTheSimulatorAndClosesOnB) {
    const std::string dir = vireo::test::makeTempDir("vireo-shapes");
    std::filesystem::create_directories(dir + "/sd");
    std::ofstream(dir + "/script") << "wait 20\npress B\nwait 10\n";
    const std::string command = std::string(VIREO_BIN_DIR) + "/vireo-sim --sd " + dir + "/sd --frames " + dir +
                                "/frames --log " + dir + "/log --script " + dir + "/script -- " + VIREO_BIN_DIR +
                                "/vireo-shapes --skipCombo";
    const int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);

    int frames = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/frames"))
        if (e.path().extension() == ".png") frames++;
    // The empty frame, about 20 drawn frames until B is seen, the leave sequence's empty frame.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 30);

    std::ifstream log(dir + "/log");
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    EXPECT_NE(last.find("\"event\":\"exit\""), std::string::npos) << last;
    std::filesystem::remove_all(dir);
}

}  // namespace
