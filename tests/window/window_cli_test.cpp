// The window's options on the simulator's command line: bad files are one line and status 2,
// found before any window opens or program starts.
#include "console_run.hpp"
#include "frames.hpp"
#include "picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace {

vireo::test::ShellRun sim(const std::string& args) {
    // No display: none of these may get as far as opening the window.
    return vireo::test::runShell("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VIREO_BIN_DIR) + "/vireo-sim " + args + " 2>&1");
}

}  // namespace

TEST(WindowCommandLine, BadWindowOptionsAreOneLineAndStatusTwo) {
    const std::string dir = vireo::test::makeTempDir("vireo-window-cli");
    std::ofstream(dir + "/keys.txt") << "A = x\n# fine so far\nFIRE = space\n";
    std::ofstream(dir + "/picture.png") << "not a picture";
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--background " + dir + "/picture.png", "--background, --keymap, --shots and --record need --window"},
        {"--shots " + dir, "--background, --keymap, --shots and --record need --window"},
        {"--window --background", "option '--background' needs a value"},
        {"--watch", "--watch needs --window"},
        {"--window --watch --record " + dir + "/rec.script", "--record and --watch do not go together"},
        {"--record " + dir + "/rec.script", "--background, --keymap, --shots and --record need --window"},
        {"--window --record " + dir + "/rec.script --script " + dir + "/keys.txt", "--record and --script do not go together"},
#ifdef VIREO_WITH_SDL
        {"--window --keymap " + dir + "/keys.txt", dir + "/keys.txt:3: unknown control 'FIRE'"},
        {"--window --keymap " + dir + "/missing.txt", "cannot read key map '" + dir + "/missing.txt'"},
        {"--window --keymap " + dir, "cannot read key map '" + dir + "'"},
        {"--window --background " + dir + "/picture.png", "cannot read background '" + dir + "/picture.png'"},
        {"--window --shots /proc/vireo-shots", "cannot write screenshots to '/proc/vireo-shots'"},
#else
        {"--window", "--window is not available"},
#endif
    };
    for (const auto& c : cases) {
        const vireo::test::ShellRun r = sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find("vireo-sim: " + c.message), std::string::npos) << c.args << " -> " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    // A recording that cannot be written: the output's status, before a window opens.
    for (const std::string& file : {std::string("/proc/vireo.script"), std::string("/dev/full")}) {
        const vireo::test::ShellRun r = sim("--window --record " + file);
        EXPECT_EQ(r.status, 74) << file;
        EXPECT_EQ(r.output.rfind("vireo-sim: cannot write the recording '" + file + "': ", 0), 0u) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
#ifdef VIREO_WITH_SDL
    // Good options but nowhere to show the window: no program starts, nothing runs unseen.
    const vireo::test::ShellRun r = sim("--window --log " + dir + "/log.jsonl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "vireo-sim: cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY)\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/log.jsonl") && std::filesystem::file_size(dir + "/log.jsonl") > 0);
    // A display named but not there is named in the message.
    const vireo::test::ShellRun gone =
        vireo::test::runShell("env -u WAYLAND_DISPLAY DISPLAY=:997 " + std::string(VIREO_BIN_DIR) + "/vireo-sim --window 2>&1");
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.output.find("vireo-sim: cannot open the window: the display ':997' cannot be opened\n"),
              std::string::npos) << gone.output;
#endif
    std::filesystem::remove_all(dir);
}

// vireo-compose puts a HUD's frame where its box is: the frame scaled by 1.5, its corner at the
// box's corner on the 1280 x 720 grid; the game picture everywhere else.
TEST(WindowCommandLine, ComposePlacesAFrameAtItsBox) {
    const std::string dir = vireo::test::makeTempDir("vireo-compose");
    std::string error;
    ASSERT_TRUE(vireo::host::writePng(dir + "/frame.png", std::vector<u16>(4 * 2, 0xFFFF), 4, 2, error)) << error;
    const std::string compose = std::string(VIREO_BIN_DIR) + "/vireo-compose ";
    ASSERT_EQ(vireo::test::runShell(compose + "--at 100,10 " + dir + "/frame.png " + dir + "/out.png").status, 0);
    vireo::sim::Image out;
    ASSERT_TRUE(vireo::sim::readPng(dir + "/out.png", out, error)) << error;
    const vireo::sim::Image game = vireo::sim::gamePicture();
    auto at = [](const vireo::sim::Image& img, u32 x, u32 y) {
        const u8* p = &img.pixels[(size_t(y) * img.width + x) * 4];
        return std::vector<u8>(p, p + 3);
    };
    // The layer: 6 x 3 screen pixels from (150, 15).
    for (u32 y = 15; y < 18; ++y)
        for (u32 x = 150; x < 156; ++x) EXPECT_EQ(at(out, x, y), (std::vector<u8>{255, 255, 255})) << x << "," << y;
    for (auto [x, y] : {std::pair<u32, u32>{149, 15}, {156, 15}, {150, 14}, {150, 18}, {0, 0}})
        EXPECT_EQ(at(out, x, y), at(game, x, y)) << x << "," << y;

    const auto bad = vireo::test::runShell(compose + "--at 1280,0 " + dir + "/frame.png " + dir + "/out.png 2>&1");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--at takes X,Y"), std::string::npos) << bad.output;
    std::filesystem::remove_all(dir);
}
