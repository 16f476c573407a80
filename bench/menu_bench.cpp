// The menu: one whole frame as it is shown with twelve overlays (through the fast renderer and
// through the per-pixel reference), the idle menu frame after frame, and one rebuild of its list
// from a card of fifty overlays.
#include "bench_support.hpp"
#include "reference_renderer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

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

/// One timed frame, kept out of line and apart from identical code so that callgrind can count
/// its instructions alone (--toggle-collect='*drawMenuFrame*').
[[gnu::noipa]] void drawMenuFrame(vireo::test::MenuScreen& screen) { screen.draw(); }

/// One idle frame, out of line for callgrind as well (--toggle-collect='*drawIdleFrame*').
[[gnu::noipa]] void drawIdleFrame(vireo::test::MenuScreen& screen) { screen.draw(); }

/// One frame of a fade, out of line for callgrind as well (--toggle-collect='*drawFadeFrame*').
[[gnu::noipa]] void drawFadeFrame(vireo::test::MenuScreen& screen) { screen.draw(); }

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

/// The whole menu frame at 60 % opacity, as a fade draws it: every colour is blended.
void BM_MenuFadeFrame(benchmark::State& state) {
    vireo::bench::renderer();
    SettledMenu menu;
    vro::gfx::Renderer::setOpacity(0.6f);
    for (auto _ : state) {
        drawFadeFrame(menu.screen);
        benchmark::ClobberMemory();
    }
    vro::gfx::Renderer::setOpacity(1.0f);
}
BENCHMARK(BM_MenuFadeFrame);

}  // namespace

namespace vireo::bench {

/// The shown, idle menu as the main loop draws it, one frame per iteration into the two buffers in
/// turn; only the drawing is timed, not the platform's presenting. The focus pulses, so every
/// frame redraws the highlight and what lies under it.
void idleFrames(benchmark::State& state, vro::gfx::Renderer& r) {
    SettledMenu menu;
    const auto nextFrame = [&] {
        r.endFrame();
        r.startFrame();
    };
    for (int i = 0; i < 4; i++) {  // both buffers hold the settled menu
        nextFrame();
        drawIdleFrame(menu.screen);
    }
    for (auto _ : state) {
        nextFrame();
        const auto start = std::chrono::steady_clock::now();
        drawIdleFrame(menu.screen);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace vireo::bench

namespace {

void BM_MenuIdleFrame(benchmark::State& state) { vireo::bench::idleFrames(state, vireo::bench::renderer()); }
// A multiple of 120 consecutive frames: whole turns of the pulse's colours are averaged.
BENCHMARK(BM_MenuIdleFrame)->UseManualTime()->Iterations(vireo::bench::IdleFrameIterations);

void BM_MenuRebuild(benchmark::State& state) {
    vireo::bench::rendererOnCard("fifty", vireo::test::numberedOverlays(50));
    vireo::test::MenuScreen screen;
    for (auto _ : state) rebuildUI();
}
BENCHMARK(BM_MenuRebuild);

}  // namespace
