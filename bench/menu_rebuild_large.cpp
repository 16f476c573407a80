// The menu on large cards: one rebuild of its list (the folder scanned, every file read, an item
// made for each), alone and followed by the draw that commits the items, and the whole opening.
#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int LargeCardOverlays = 5000;

/// One opening, out of line for callgrind (--toggle-collect='*openMenu*').
[[gnu::noipa]] void openMenu(vireo::test::MenuScreen& screen) {
    screen.overlay().onShow();
    screen.draw();
}

void BM_MenuRebuildLarge(benchmark::State& state) {
    vireo::bench::rendererOnCard("five-thousand", vireo::test::numberedOverlays(LargeCardOverlays));
    vireo::test::MenuScreen screen;
    for (auto _ : state) rebuildUI();
}
BENCHMARK(BM_MenuRebuildLarge)->Unit(benchmark::kMillisecond);

void BM_MenuRebuildLargeCommitted(benchmark::State& state) {
    vireo::bench::rendererOnCard("five-thousand", vireo::test::numberedOverlays(LargeCardOverlays));
    vireo::test::MenuScreen screen;
    for (auto _ : state) {
        rebuildUI();
        screen.draw();  // the list applies its 5,000 additions, each with a layout of the whole list
    }
}
BENCHMARK(BM_MenuRebuildLargeCommitted)->Unit(benchmark::kMillisecond);

/// Opening the menu: onShow (which rescans the card and rebuilds the list) through the first frame
/// drawn, on a card of state.range(0) overlay files; a second opening follows the first.
void BM_MenuOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    vireo::bench::rendererOnCard("open-" + std::to_string(count), vireo::test::numberedOverlays(count));
    vireo::test::MenuScreen screen;
    for (auto _ : state) openMenu(screen);
}
BENCHMARK(BM_MenuOpen)->Arg(500)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
