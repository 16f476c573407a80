// The soak: vireo-sim drives the menu on the sample card through the loader cycle with a long
// seeded random input script (the combination, HOME, POWER, directions and held directions, A,
// B, taps and drags anywhere, idle spells). Every overlay file names vireo-noop, so a launch
// comes straight back to the menu. Nothing may report an error, no process may leak or end
// badly, and each menu process's heap, sampled every few hundred frames, stays flat once every
// character of the card has been drawn.
//
// The test suite runs a short soak; `./dev soak [FRAMES]` runs a long one (VIREO_SOAK_FRAMES).
#include "hardening_support.hpp"
#include "overlay_info.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

using namespace hardening;

namespace {

constexpr u64 ShortSoakFrames = 10000;
constexpr u64 HeapLogFrames = 120;
/// Samples of a menu process's heap before it counts as warmed up (every row drawn once).
constexpr size_t WarmUpSamples = 2;

u64 soakFrames() {
    const char* v = std::getenv("VIREO_SOAK_FRAMES");
    const u64 frames = v ? std::strtoull(v, nullptr, 10) : 0;
    return frames != 0 ? frames : ShortSoakFrames;
}

/// A random script lasting at least `frames` frames; the same seed gives the same script.
std::string soakScript(u32 seed, u64 frames) {
    std::mt19937 rng(seed);
    const auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
    const char* directions[] = {"DUP", "DDOWN", "DLEFT", "DRIGHT", "LSUP", "LSDOWN", "RSUP", "RSDOWN"};
    std::ostringstream out;
    u64 total = 0;
    const auto wait = [&](u64 n) {
        out << "wait " << n << "\n";
        total += n;
    };
    wait(30);
    while (total < frames) {
        const u32 roll = pick(100);
        if (roll < 10) {
            out << "press L DDOWN RS\n";
            total += 3;
        } else if (roll < 13) {
            out << "home\n";
        } else if (roll < 16) {
            out << "power\n";
        } else if (roll < 46) {
            out << "press " << directions[pick(8)] << "\n";
            total += 3;
        } else if (roll < 51) {  // held long enough for the key repeat
            out << "hold " << directions[pick(4)] << "\n";
            wait(20 + pick(60));
            out << "release\n";
        } else if (roll < 57) {
            out << "press A\n";
            total += 3;
        } else if (roll < 65) {
            out << "press B\n";
            total += 3;
        } else if (roll < 75) {  // a tap anywhere, beside the overlay and on the footer included
            out << "touch " << pick(520) << " " << pick(760) << "\n";
            wait(1 + pick(8));
            out << "lift\n";
        } else if (roll < 85) {  // a drag of a few steps
            out << "touch " << pick(448) << " " << pick(720) << "\n";
            for (u32 steps = 1 + pick(6); steps > 0; steps--) {
                wait(1 + pick(3));
                out << "touch " << pick(448) << " " << pick(720) << "\n";
            }
            wait(1 + pick(3));
            out << "lift\n";
        } else {
            wait(10 + pick(300));
        }
        wait(2 + pick(40));
    }
    return out.str();
}

/// The sample card with every overlay file naming vireo-noop, the menu's own file aside.
void noopCopyOfTheSampleCard(const Card& card) {
    const fs::path sample = VIREO_BINARY_DIR "/sdcard";
    ASSERT_TRUE(fs::is_directory(sample / "switch" / ".overlays")) << "the sample card is built with the project";
    fs::copy(sample, card.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(card.overlays())) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".ovl" || file == "ovlmenu.ovl") continue;
        const auto [result, name, version] = getOverlayInfo(entry.path().string());
        ASSERT_EQ(result, ResultSuccess) << file;
        card.addOverlay(file, name, version, "vireo-noop");
    }
}

struct HeapFigures {
    size_t processes = 0, samples = 0;
    u64 minBytes = UINT64_MAX, maxBytes = 0;
    s64 largestGrowth = 0;  ///< of a menu process after its warm-up, last sample minus first
    u64 largestSpread = 0;  ///< of a menu process after its warm-up, highest minus lowest
};

TEST(Soak, LongRandomSessionThroughTheLoaderCycleStaysCleanAndFlat) {
    Card card;
    noopCopyOfTheSampleCard(card);
    const u64 frames = soakFrames();
    const std::string script = card.root() + "/soak.script";
    std::ofstream(script) << soakScript(20240601, frames);
    const u64 maxTimeMs = frames * 1000 / 60 + 2000;

    const SimRun run = runSimulator({"--loader", "--sd", card.root(), "--script", script, "--heap-log",
                               std::to_string(HeapLogFrames), "--max-time", std::to_string(maxTimeMs)});
    EXPECT_EQ(run.status, 0) << run.stderrText.substr(0, 4000);
    EXPECT_FALSE(hasSanitizerReport(run.stderrText)) << run.stderrText.substr(0, 4000);
    EXPECT_TRUE(run.events("loader_error").empty());
    EXPECT_TRUE(run.events("error").empty());
    for (const auto& e : run.events("exit")) EXPECT_EQ(e.value("status", -1), 0) << e.dump();
    const auto stops = run.events("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_GE(stops[0].value("t", 0.0), static_cast<double>(frames) * 1000 / 60) << "the script ran to its end";

    // The log's events in order; a program_start begins a new process.
    HeapFigures figures;
    std::vector<u64> samples;
    bool menu = false;
    size_t launches = 0;
    const auto endProcess = [&] {
        if (menu && samples.size() > WarmUpSamples) {
            const auto warm = samples.begin() + WarmUpSamples;
            const auto [lo, hi] = std::minmax_element(warm, samples.end());
            figures.largestSpread = std::max(figures.largestSpread, *hi - *lo);
            figures.largestGrowth =
                std::max(figures.largestGrowth, static_cast<s64>(samples.back()) - static_cast<s64>(*warm));
        }
        samples.clear();
    };
    for (const auto& e : run.log) {
        const std::string event = e.value("event", "");
        if (event == "program_start") {
            endProcess();
            menu = e.value("program", "").find("ovlmenu") != std::string::npos;
            figures.processes += menu;
            launches += !menu;
        } else if (event == "heap") {
            const u64 bytes = e.value("bytes", u64{0});
            samples.push_back(bytes);
            figures.samples++;
            figures.minBytes = std::min(figures.minBytes, bytes);
            figures.maxBytes = std::max(figures.maxBytes, bytes);
        }
    }
    endProcess();

    std::cout << "soak: " << frames << " frames, " << run.events("frame").size() << " presented, "
              << figures.processes << " menu processes, " << launches << " launches, " << figures.samples
              << " heap samples from " << figures.minBytes << " to " << figures.maxBytes
              << " bytes; after warm-up a process grew by at most " << figures.largestGrowth
              << " bytes and varied by at most " << figures.largestSpread << " bytes\n";
    EXPECT_GT(launches, 0u);
    EXPECT_GT(figures.samples, 0u);
    // Flat: every character of the sample card is on screen from the first frame, so after the
    // warm-up nothing may grow beyond a few glyphs' worth (a leak that loses its last pointer is
    // the leak checker's at each process's exit).
    EXPECT_LE(figures.largestGrowth, 4 * 1024);
    EXPECT_LE(figures.largestSpread, 16 * 1024);
}

}  // namespace
