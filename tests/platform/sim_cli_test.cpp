// The simulator's command line: bad usage gets one clear line and exit status 2.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

vireo::test::ShellRun sim(const std::string& args) {
    return vireo::test::runShell(std::string(VIREO_BIN_DIR) + "/vireo-sim " + args + " 2>&1");
}

}  // namespace

TEST(SimCommandLine, BadUsageIsOneLineAndStatusTwo) {
    const std::string dir = vireo::test::makeTempDir();
    std::ofstream(dir + "/bad.script") << "wait 2\npress A\nhold NOPE\n";
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--sd /nonexistent-card", "SD card folder '/nonexistent-card' does not exist"},
        {"--sd " + dir + " --script " + dir + "/missing", "cannot read script"},
        {"--sd " + dir + " --script " + dir + "/bad.script", dir + "/bad.script:3: unknown button 'NOPE'"},
        {"--sd " + dir + " --max-time 0", "--max-time takes a positive number"},
        {"--sd " + dir + " --lang xx-YY", "unknown language tag 'xx-YY'"},
        {"--sd " + dir + " --log", "option '--log' needs a value"},
        {"--sd " + dir + " -- " + dir + "/no-such-program", "not found or not executable"},
    };
    for (const auto& c : cases) {
        vireo::test::ShellRun r = sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << " -> " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    std::filesystem::remove_all(dir);
}
