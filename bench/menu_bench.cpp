// The menu: one whole frame as it is shown with twelve overlays (through the fast renderer and
// through the per-pixel reference), and one rebuild of its list from a card of fifty overlays.
#include "bench_support.hpp"
#include "reference_renderer.hpp"

#include <benchmark/benchmark.h>

namespace {

/// The screen with the focus on the third item, settled: the list has scrolled to its target and
/// every glyph of the frame is cached.
struct SettledMenu {
    vireo::test::MenuScreen screen;
    SettledMenu() {
        screen.focus(2);
        for (int i = 0; i < 120; i++) screen.draw();
    }
};

/// One timed frame, kept out of line so that callgrind can count its instructions alone
/// (--toggle-collect='*drawMenuFrame*').
[[gnu::noinline]] void drawMenuFrame(vireo::test::MenuScreen& screen) { screen.draw(); }

void BM_MenuFrame(benchmark::State& state) {
    vireo::bench::renderer();
    SettledMenu menu;
    for (auto _ : state) {
        drawMenuFrame(menu.screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MenuFrame);

void BM_MenuFrameReference(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    SettledMenu menu;
    vireo::test::ReferenceDrawing reference(r);
    for (auto _ : state) {
        drawMenuFrame(menu.screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MenuFrameReference);

void BM_MenuRebuild(benchmark::State& state) {
    vireo::bench::rendererOnCard("fifty", vireo::test::numberedOverlays(50));
    vireo::test::MenuScreen screen;
    for (auto _ : state) rebuildUI();
}
BENCHMARK(BM_MenuRebuild);

}  // namespace
