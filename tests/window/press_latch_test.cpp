// Fast taps in the window: every press the keyboard or mouse makes reaches the console's 20 ms
// poll as a press of its own, however short it was and however soon the next one came.
#include "press_latch.hpp"

#include <gtest/gtest.h>

#include <vector>

using vireo::sim::PressLatch;

namespace {

constexpr u64 Ms = 1'000'000;

/// Key-down and key-up times in ms; the window's turns every 4 ms publish the latch, the
/// console polls every 20 ms (3 ms after the window's turn). Returns the presses the console sees
/// and the polls at which it saw the button down.
std::pair<int, int> seenByConsole(const std::vector<std::pair<u64, u64>>& taps) {
    PressLatch latch;
    bool published = false, seenDown = false;
    int presses = 0, downPolls = 0;
    size_t nextDown = 0;
    for (u64 t = 0; t <= 2000; ++t) {
        if (t % 4 == 0) {
            bool held = false;
            for (; nextDown < taps.size() && taps[nextDown].first <= t; ++nextDown) latch.press(taps[nextDown].first * Ms);
            for (size_t i = 0; i < nextDown; ++i) held |= t < taps[i].second;
            published = latch.down(held, t * Ms);
        }
        if (t % 20 == 3) {
            if (published && !seenDown) ++presses;
            if (published) ++downPolls;
            seenDown = published;
        }
    }
    return {presses, downPolls};
}

}  // namespace

TEST(WindowPresses, EveryTapIsAPressOfItsOwn) {
    struct Case {
        const char* what;
        std::vector<std::pair<u64, u64>> taps;  // down, up (ms)
        int presses;
    } cases[] = {
        {"one short tap", {{100, 104}}, 1},
        {"two taps 40 ms apart", {{100, 104}, {140, 144}}, 2},
        {"three taps within 100 ms", {{100, 104}, {132, 136}, {164, 168}}, 3},
        {"two taps far apart", {{100, 110}, {600, 610}}, 2},
        {"a second tap while the first is held", {{100, 300}, {200, 204}}, 2},
        {"held 500 ms", {{100, 600}}, 1},
    };
    for (const Case& c : cases) {
        const auto [presses, downPolls] = seenByConsole(c.taps);
        EXPECT_EQ(presses, c.presses) << c.what;
        EXPECT_GE(downPolls, 2 * c.presses) << c.what << ": each press lasts at least two polls";
    }
    // A long hold is shown for as long as it lasts.
    EXPECT_GE(seenByConsole({{100, 600}}).second, 500 / 20 - 1);
}
