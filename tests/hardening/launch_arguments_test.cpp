// The chosen overlay's file name reaches the next overlay as one argument, whatever spaces,
// tabs and quotes it holds, while the argument string of an ordinary name stays as it was.
#include "hardening_support.hpp"

using namespace hardening;

namespace {

// One child run makes a request per case, and the logged requests are then matched to the cases by
// index, so their order must agree.
TEST(LaunchArguments, FileNameIsQuotedOnlyWhenTheLoaderWouldSplitOrChangeIt) {
    struct Case {
        std::string file, args;
    };
    // A space, tab or double quote in the name puts it in double quotes, with each inner quote
    // doubled: "odd" becomes ""odd"". An apostrophe alone changes nothing.
    const std::vector<Case> cases = {
        {"clock.ovl", "clock.ovl  --skipCombo"},
        {"it's-fine.ovl", "it's-fine.ovl  --skipCombo"},
        {"", "  --skipCombo"},
        {"my clock.ovl", "\"my clock.ovl\"  --skipCombo"},
        {"tab\there.ovl", "\"tab\there.ovl\"  --skipCombo"},
        {"my \"odd\" clock.ovl", "\"my \"\"odd\"\" clock.ovl\"  --skipCombo"},
        {"\"quoted\".ovl", "\"\"\"quoted\"\".ovl\"  --skipCombo"},
        {" lead and trail .ovl", "\" lead and trail .ovl\"  --skipCombo"},
    };
    const ConsoleRun run = runQuiet(vireo::host::defaultConfig(), [&](int, char**) {
        for (const Case& c : cases) vro::setNextOverlay(OverlayDir + c.file);
        return 0;
    }, {"program"});
    const auto requests = run.events("next_load");
    ASSERT_EQ(requests.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].file);
        // The path keeps the raw name; quoting belongs to the argument string alone.
        EXPECT_EQ(requests[i].value("path", ""), OverlayDir + cases[i].file);
        EXPECT_EQ(requests[i].value("args", ""), cases[i].args);
        // An empty name leaves just the separating spaces in front of --skipCombo, which yield no
        // argument of their own.
        const std::vector<std::string> expected = cases[i].file.empty()
                                                      ? std::vector<std::string>{"--skipCombo"}
                                                      : std::vector<std::string>{cases[i].file, "--skipCombo"};
        // Splitting the expected string again proves that the quoting round-trips to the exact
        // file name.
        EXPECT_EQ(vireo::sim::splitArguments(cases[i].args), expected);
    }
}

TEST(LaunchArguments, NextOverlayStartsWithItsQuotedFileNameAsOneArgument) {
    Card card;
    const std::string file = "my \"odd\" 'clock'.ovl";
    card.addOverlay(file, "Odd Clock", "1.0", "vireo-noop");
    const std::string script = card.root() + "/launch.script";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the simulator starts. The card holds a single overlay, so A needs no move down first.
    std::ofstream(script) << "wait 30\npress L DDOWN RS\nwait 20\npress A\nwait 30\n";

    const SimRun run = runSimulator({"--loader", "--sd", card.root(), "--script", script, "--max-time", "4000"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(hasSanitizerReport(run.stderrText)) << run.stderrText;
    const auto starts = run.events("program_start");
    // Fatal on failure, because starts[1] is read below.
    ASSERT_GE(starts.size(), 3u) << "menu, the chosen overlay, the menu again";
    EXPECT_EQ(starts[1]["args"], Json::array({file, "--skipCombo"}));
    EXPECT_NE(starts[1].value("program", "").find("vireo-noop"), std::string::npos);
    EXPECT_TRUE(run.events("loader_error").empty());
}

}  // namespace
