// The simulator's command line: bad usage gets one clear line and exit status 2.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// Both strings reach the shell unquoted, so spaces in args separate arguments, and before must
// bring its own separator, as in "ulimit -v 60000; ". The redirection covers the simulator alone
// and merges its error stream into the output the tests compare.
vireo::test::ShellRun sim(const std::string& args, const std::string& before = "") {
    return vireo::test::runShell(before + std::string(VIREO_BIN_DIR) + "/vireo-sim " + args + " 2>&1");
}

}  // namespace

TEST(SimCommandLine, BadUsageIsOneLineAndStatusTwo) {
    const std::string dir = vireo::test::makeTempDir();
    // The two lines ahead of the bad button make the expected position 3 rather than 1. The
    // temporary stream closes at the end of this statement, so the text is on disk before any run
    // reads it. The same file also serves as an --sd path that exists but is no folder.
    std::ofstream(dir + "/bad.script") << "wait 2\npress A\nhold NOPE\n";
    struct Case {
        std::string args;
        // Matched as a substring, so an entry may give just the stable part of the line.
        std::string message;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--sd /nonexistent-card", "SD card folder '/nonexistent-card' does not exist"},
        {"--sd " + dir + "/bad.script", "SD card folder '" + dir + "/bad.script' is not a folder"},
        {"--sd " + dir + " --script " + dir + "/missing", "cannot read script"},
        {"--sd " + dir + " --script " + dir + "/bad.script", dir + "/bad.script:3: unknown button 'NOPE'"},
        {"--sd " + dir + " --max-time 0", "--max-time takes a positive number"},
        {"--sd " + dir + " --date 2026-02-30T12:00:00Z", "--date takes a time like"},
        {"--sd " + dir + " --date 2026-01-01", "--date takes a time like"},
        {"--sd " + dir + " --lang xx-YY", "unknown language tag 'xx-YY'"},
        {"--sd " + dir + " --log", "option '--log' needs a value"},
        {"--sd " + dir + " -- " + dir + "/no-such-program", "not found or not executable"},
    };
    for (const auto& c : cases) {
        vireo::test::ShellRun r = sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << " -> " << r.output;
        // One newline means the message is terminated and nothing, such as a usage text, follows
        // it.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    std::filesystem::remove_all(dir);
}

// Under a low address-space limit the simulator says it ran out of memory, on one line, with
// status 2, instead of dying of an uncaught exception.
TEST(SimCommandLine, OutOfMemoryIsOneLineAndStatusTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves its shadow memory beyond any small ulimit -v";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves its shadow memory beyond any small ulimit -v";
#endif
#endif
#ifdef VIREO_UNDER_EMULATOR
    GTEST_SKIP() << "the emulator's code cache alone does not fit a small ulimit -v";
#endif
    // An emulator (qemu-user) reserves the guest's address space up front: nothing starts there.
    if (sim("--help", "ulimit -v 60000; ").status != 0)
        GTEST_SKIP() << "the simulator does not start at all under ulimit -v 60000 on this machine";
    const std::string dir = vireo::test::makeTempDir();
    {
        // The inner scope closes the stream, flushing the script before the simulator opens it.
        std::ofstream script(dir + "/long.script");
        // 2 + 97 + 1 makes 100 bytes a line, so 400,000 lines give 40,000,000 bytes. The limit of
        // 60000 KiB is about 61 MB: too little for two such copies.
        const std::string comment = "# " + std::string(97, 'x') + "\n";
        for (int i = 0; i < 400'000; ++i) script << comment;  // 40 MB, read whole and copied
    }
    vireo::test::ShellRun r = sim("--sd " + dir + " --script " + dir + "/long.script --max-time 100", "ulimit -v 60000; ");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output, "vireo-sim: out of memory\n");
    std::filesystem::remove_all(dir);
}

// An overlay program started by hand, not by vireo-sim, says in one line how it is run and ends
// (hidden, waiting for a combination no one can press, it would only take a processor); under
// the simulator it says nothing of the kind.
TEST(SimCommandLine, AProgramRunByHandSaysHowToRunItAndEnds) {
    const std::string program = std::string(VIREO_BIN_DIR) + "/vireo-demo";
    const vireo::test::ShellRun byHand = vireo::test::runShell("env -u VIREO_STATUS_FD timeout 60 " + program + " 2>&1");
    EXPECT_EQ(byHand.status, 2) << byHand.output;
    EXPECT_EQ(byHand.output, program + ": an overlay program for the host console; run it in the simulator, as "
                                       "'vireo-sim --window " + program + " --skipCombo' or 'vireo-sim --script FILE " +
                                 program + "'\n");
    const vireo::test::SimRun simulated = vireo::test::runSimulator({std::string(VIREO_BIN_DIR) + "/vireo-noop"});
    EXPECT_EQ(simulated.status, 0) << simulated.stderrText;
    EXPECT_EQ(simulated.stderrText.find("run it in the simulator"), std::string::npos) << simulated.stderrText;
}
