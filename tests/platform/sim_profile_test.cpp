// The simulator's profiler: a trace of the menu's frames that parses as trace-event JSON, with
// the phases inside their frames and the rows' elements inside draw, however the run ends.
#include "cards.hpp"
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace {

using namespace vireo::test;
using nlohmann::json;

bool within(const json& inner, const json& outer) {
    const double slack = 0.002;  // the microseconds are written with three decimals
    return inner["ts"].get<double>() + slack >= outer["ts"].get<double>() &&
           inner["ts"].get<double>() + inner["dur"].get<double>() <=
               outer["ts"].get<double>() + outer["dur"].get<double>() + slack;
}

}  // namespace

TEST(SimProfile, MenuFramesPhasesAndRowsInAValidTrace) {
    Card card;
    card.addOverlay("b.ovl", "Clock", "1.2.0");
    card.addOverlay("c.ovl", "Vireo Demo", "0.3.0", "vireo-demo");
    // Ended by the script's close, by a time limit (the program killed mid-run), by a failed
    // expectation: the trace is whole every time.
    const struct {
        const char* how;
        const char* ending;
        std::vector<std::string> args;
    } cases[] = {
        {"close", "press DDOWN\nwait 5\nclose\n", {}},
        {"time limit", "press DDOWN\nwait 500\n", {"--max-time", "700"}},
        {"failed expectation", "press DDOWN\nwait 5\nexpect visible Nowhere\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string trace = card.root() + "/out/trace.json", script = card.root() + "/test.script";
        std::ofstream(script) << "wait 10\npress L DDOWN RS\nwait 20\n" << c.ending;
        std::vector<std::string> args = {"--sd", card.root(), "--script", script, "--profile", trace};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SimRun run = runSimulator(args);
        ASSERT_NE(run.status, -1) << run.stderrText;
        const json doc = json::parse(readFile(trace), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << readFile(trace);
        ASSERT_TRUE(doc["traceEvents"].is_array());

        // A frame's events come as a group that its own event closes: phases inside it, the
        // elements inside its draw phase.
        std::vector<json> frames, phases, elements;
        std::set<std::string> phaseNames, rows;
        for (const json& e : doc["traceEvents"]) {
            if (e["ph"] != "X") continue;
            for (const char* key : {"name", "cat", "ts", "dur", "pid", "tid"}) ASSERT_TRUE(e.contains(key)) << e.dump();
            const std::string cat = e["cat"];
            if (cat == "element") {
                elements.push_back(e);
                if (e["args"]["kind"] == "list-item") rows.insert(e["args"]["text"].get<std::string>());
                continue;
            }
            if (cat == "phase") {
                phaseNames.insert(e["name"]);
                if (e["name"] == "draw") {
                    for (const json& el : elements) EXPECT_TRUE(within(el, e)) << el.dump() << " in " << e.dump();
                    elements.clear();
                }
                phases.push_back(e);
                continue;
            }
            ASSERT_EQ(cat, "frame") << e.dump();
            EXPECT_TRUE(elements.empty()) << "elements outside draw before " << e.dump();
            for (const json& p : phases) EXPECT_TRUE(within(p, e)) << p.dump() << " in " << e.dump();
            phases.clear();
            frames.push_back(e);
        }
        ASSERT_GT(frames.size(), 10u);
        // Frames lie on the virtual clock's frames, in order: shown frames follow one another at
        // the vertical syncs, 1/60 s apart (the first one after the opening comes sooner).
        std::size_t oneFrameApart = 0;
        for (std::size_t i = 1; i < frames.size(); i++) {
            const double step = (frames[i]["ts"].get<double>() - frames[i - 1]["ts"].get<double>()) / (1e6 / 60);
            EXPECT_GT(step, 0);
            if (std::abs(step - 1) < 0.001) oneFrameApart++;
        }
        EXPECT_GE(oneFrameApart + 2, frames.size() - 1);
        EXPECT_EQ(phaseNames, (std::set<std::string>{"update", "draw", "input"}));
        EXPECT_TRUE(rows.count("Clock") && rows.count("Vireo Demo")) << testing::PrintToString(rows);
    }
}

TEST(SimProfile, AnUnwritableFileIsAUsageError) {
    const SimRun run = runSimulator({"--profile", "/proc/nowhere/trace.json", "--max-time", "100"});
    EXPECT_EQ(run.status, vireo::host::ExitUsage);
    EXPECT_NE(run.stderrText.find("vireo-sim: cannot write profile '/proc/nowhere/trace.json'"), std::string::npos)
        << run.stderrText;
    const SimRun full = runSimulator({"--profile", "/dev/full", "--max-time", "100"});
    EXPECT_EQ(full.status, vireo::host::ExitOutput);
    EXPECT_NE(full.stderrText.find("vireo-sim: cannot write the profile '/dev/full': No space left on device"),
              std::string::npos)
        << full.stderrText;
}
