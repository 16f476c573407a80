// The menu on a card of 5,000 overlay files: one rebuild of its list (the folder scanned, 5,000
// files read, 5,000 items made), alone and followed by the draw that commits the items.
#include "bench_support.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr int LargeCardOverlays = 5000;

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

}  // namespace
