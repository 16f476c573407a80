// The menu at any card size: the idle frame and the frame while the list scrolls, on cards of
// state.range(0) overlays, and the heap an entry takes once the menu is open with the peak while
// it opens. A frame that walks every entry, or an entry that grows, shows as a figure that grows
// with the card.
#include "bench_support.hpp"
#include "heap_tracker.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

/// The card "open-N" of N numbered overlays, shared with BM_MenuOpen.
vro::gfx::Renderer& rendererOnNumberedCard(int count) {
    return vireo::bench::rendererOnCard("open-" + std::to_string(count), vireo::test::numberedOverlays(count));
}

void BM_MenuIdleFrameOnCard(benchmark::State& state) {
    vireo::bench::idleFrames(state, rendererOnNumberedCard(static_cast<int>(state.range(0))));
}

/// One frame while the list scrolls, out of line for callgrind (--toggle-collect='*drawScrollFrame*').
[[gnu::noipa]] void drawScrollFrame(vireo::test::MenuScreen& screen) { screen.draw(); }

/// Frames of the D-pad moving the focus through the middle of the list, as a held direction
/// does: a move every fourth frame, twenty down then twenty up, the list gliding after each. The
/// move and the drawing are timed.
void BM_MenuScrollFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    vro::gfx::Renderer& r = rendererOnNumberedCard(count);
    vireo::test::MenuScreen screen;
    screen.focus(count / 2 - 10);
    for (int i = 0; i < 120; i++) screen.draw();
    long frame = 0;
    for (auto _ : state) {
        r.endFrame();
        r.startFrame();
        const auto start = std::chrono::steady_clock::now();
        if (frame % 4 == 0) {
            const bool down = (frame / 4) % 40 < 20;
            screen.gui().requestFocus(rootFrame, down ? vro::FocusDirection::Down : vro::FocusDirection::Up, false);
        }
        drawScrollFrame(screen);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        frame++;
    }
}

/// The heap of the open menu on a card of state.range(0) overlays, beyond that of the menu on a
/// card without any, per entry (steady_B_per_entry), and the most the opening (onShow through
/// its first frame, the list built at start-up still there before it) held beyond it, per entry
/// and as a share of the steady figure (peak_over_steady).
void BM_MenuHeapPerEntry(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto open = [](vireo::test::MenuScreen& screen) {
        screen.overlay().onShow();
        screen.draw();
    };
    for (auto _ : state) {
        {
            // The glyphs of the long card's first frame are cached before the empty card is measured.
            rendererOnNumberedCard(count);
            vireo::test::MenuScreen warm;
        }
        long long emptyHeap = 0;
        {
            vireo::bench::rendererOnCard("empty", {});
            vireo::test::MenuScreen screen;
            open(screen);
            emptyHeap = vireo::bench::heapInUse();
        }
        rendererOnNumberedCard(count);
        vireo::test::MenuScreen screen;
        vireo::bench::resetHeapPeak();
        open(screen);
        const long long steady = vireo::bench::heapInUse() - emptyHeap;
        const long long peak = vireo::bench::heapPeak() - emptyHeap;
        state.counters["steady_B_per_entry"] = static_cast<double>(steady) / count;
        state.counters["peak_B_per_entry"] = static_cast<double>(peak) / count;
        state.counters["peak_over_steady"] = static_cast<double>(peak) / static_cast<double>(steady);
    }
}

}  // namespace

BENCHMARK(BM_MenuIdleFrameOnCard)
    ->Name("BM_MenuIdleFrame")
    ->Arg(50)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(vireo::bench::IdleFrameIterations);
BENCHMARK(BM_MenuScrollFrame)->Arg(50)->Arg(5000)->Arg(20000)->Arg(100000)->UseManualTime()->Iterations(160 * 20);
BENCHMARK(BM_MenuHeapPerEntry)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
