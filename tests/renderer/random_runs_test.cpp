// Long runs of random input (seeded: the same script every run) with every frame drawn by damage
// checked against the frame drawn whole: the menu, the demo, the gallery and the HUD example in
// the simulator's loader cycle (hidden and shown again by the launch combination, overlays
// started and left), and a screen of unusual elements of an author's own, run whole and by
// damage and compared frame for frame (which also sees an element wrongly skipped, where the
// check, drawing everything, cannot).
//
// The default suite runs a short version. VIREO_RANDOM_RUNS=N runs N seeds of each (from
// VIREO_RANDOM_SEED, default 1) with longer scripts; a failing run writes its script to the
// temporary folder and names it, for `vireo-sim --loader --check-damage --script FILE`.
#include "console_run.hpp"
#include "files.hpp"
#include "author_elements.hpp"
#include "random_script.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

struct Plan {
    int runs = 1;       ///< seeds per program
    uint64_t first = 1; ///< the first seed
    int steps = 50;     ///< actions per script
};

Plan plan() {
    Plan p;
    if (const char* n = std::getenv("VIREO_RANDOM_RUNS"); n != nullptr && std::atoi(n) > 0) {
        p.runs = std::atoi(n);
        p.steps = 250;
    }
    if (const char* s = std::getenv("VIREO_RANDOM_SEED"); s != nullptr) p.first = std::strtoull(s, nullptr, 10);
    return p;
}

/// Keeps a failing script where it can be replayed; returns its path.
std::string keepScript(const std::string& name, uint64_t seed, const std::string& script) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vireo-random-" + name + "-" + std::to_string(seed) + ".script");
    std::ofstream(path) << script;
    return path.string();
}

/// The first frame whose hash differs between two runs' logs, described; empty: none.
std::string firstDifference(const std::vector<nlohmann::json>& whole, const std::vector<nlohmann::json>& damaged) {
    if (whole.size() != damaged.size())
        return std::to_string(whole.size()) + " frames drawn whole, " + std::to_string(damaged.size()) + " by damage";
    for (size_t f = 0; f < whole.size(); f++)
        if (whole[f].value("hash", "") != damaged[f].value("hash", ""))
            return "frame " + std::to_string(f + 1) + " (" + whole[f].value("program", "") + ") differs";
    return "";
}

// ---- The framework's programs in the simulator ----

struct Program {
    const char* name;
    std::vector<std::string> command;  ///< after "--"; empty: the menu, hidden at first
};

/// Three runs of each script: with the check (which names the element of a first difference),
/// and drawn whole and by damage without it, their frames compared by hash (which also sees an
/// element skipped where it should have been drawn: while checking, nothing is skipped).
TEST(RandomRuns, ProgramsInTheLoaderCycleDrawByDamageAsWhole) {
    const Plan p = plan();
    const Program programs[] = {
        {"menu", {}},
        {"demo", {"vireo-demo", "--skipCombo"}},
        {"gallery", {"vireo-gallery", "--skipCombo"}},
        {"hud", {"vireo-hud", "--skipCombo"}},
    };
    const std::string dir = makeTempDir("vireo-random-runs");
    for (const Program& program : programs) {
        for (int i = 0; i < p.runs; i++) {
            const uint64_t seed = p.first + static_cast<uint64_t>(i);
            SCOPED_TRACE(std::string(program.name) + ", seed " + std::to_string(seed));
            std::string script = randomScript(seed, {.steps = p.steps});
            // The menu starts hidden: the launch combination opens it first.
            if (program.command.empty()) script = "wait 20\npress L DDOWN RS\n" + script;
            const std::string file = dir + "/" + program.name + ".script";
            std::ofstream(file) << script;
            const auto run = [&](const std::vector<std::string>& env) {
                std::vector<std::string> args = {"--loader", "--script", file, "--after-script", "60"};
                if (!program.command.empty()) {
                    args.push_back("--");
                    args.insert(args.end(), program.command.begin(), program.command.end());
                }
                return runSimulator(args, env);
            };
            const SimRun checked = run({"VIREO_CHECK_DAMAGE=1"});
            const SimRun whole = run({"VIREO_CHECK_DAMAGE=0", "VIREO_HASH_FRAMES=1", "VIREO_DAMAGE_TRACKING=0"});
            const SimRun damaged = run({"VIREO_CHECK_DAMAGE=0", "VIREO_HASH_FRAMES=1"});
            const std::string difference = firstDifference(whole.events("frame"), damaged.events("frame"));
            const bool failed = checked.status != 0 || !checked.events("damage_mismatch").empty() || whole.status != 0 ||
                                damaged.status != 0 || whole.events("frame").size() < 100 || !difference.empty();
            EXPECT_FALSE(failed) << "checked: status " << checked.status << ", " << checked.stderrText << "drawn whole: status "
                                 << whole.status << ", " << whole.events("frame").size() << " frames; by damage: status "
                                 << damaged.status << "; " << difference
                                 << "\nreplay: vireo-sim --loader --check-damage --script "
                                 << keepScript(program.name, seed, script);
            if (failed) break;
        }
    }
    std::filesystem::remove_all(dir);
}

// ---- Elements of an author's own ----

class AuthorGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override { return authorScreen(); }
};

class AuthorOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<AuthorGui>(); }
};

TEST(RandomRuns, AuthorElementsDrawByDamageAsWhole) {
    const Plan p = plan();
    for (int i = 0; i < p.runs; i++) {
        const uint64_t seed = p.first + static_cast<uint64_t>(i);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string script = randomScript(seed, {.steps = p.steps});
        const auto run = [&](bool tracking, bool check) {
            host::ConsoleConfig config = host::defaultConfig();
            config.scriptText = script;
            config.checkDamage = check;
            config.hashFrames = true;
            // The glow pulses while focused: the run never falls idle, it ends after the script.
            config.maxTimeMs = (static_cast<u64>(scriptFrames(script)) + 60) * 1000 / 60;
            return runInChild(
                config,
                [tracking](int argc, char** argv) {
                    vro::gfx::Renderer::get().setDamageTracking(tracking);
                    return vro::loop<AuthorOverlay, vro::impl::LaunchFlags::None>(argc, argv);
                },
                {"author", "--skipCombo"}, {.frames = false});
        };
        const ConsoleRun checked = run(true, true), whole = run(false, false), damaged = run(true, false);
        EXPECT_EQ(checked.status, 0) << checked.stderrText;
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(damaged.status, 0);
        EXPECT_GT(whole.events("frame").size(), 100u);
        const std::string difference = firstDifference(whole.events("frame"), damaged.events("frame"));
        EXPECT_EQ(difference, "") << "replay the script " << keepScript("author", seed, script);
        if (!difference.empty()) break;
    }
}

}  // namespace
}  // namespace vireo::test
