// What the benchmarks share: the console booted in this process with the renderer initialised
// and a frame open, on a card that each benchmark picks.
#pragma once

#include "menu_screen.hpp"

#include <benchmark/benchmark.h>
#include <vireo.hpp>

#include <string>
#include <vector>

namespace vireo::bench {

/// The renderer with the console booted and a frame open for drawing, on the card `name`.
inline vro::gfx::Renderer& rendererOnCard(const std::string& name, const std::vector<test::OverlayEntry>& overlays) {
    test::SwitchableCard::get().use(name, overlays);
    vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();
    if (renderer.getCurrentFramebuffer() == nullptr) renderer.startFrame();
    vro::gfx::Renderer::setOpacity(1.0f);
    return renderer;
}

inline vro::gfx::Renderer& renderer() { return rendererOnCard("twelve", test::twelveOverlays()); }

/// Idle frames timed by idleFrames: whole turns (120 frames) of the pulse's colours.
inline constexpr int IdleFrameIterations = 120 * 50;

/// Times idle frames of the settled menu on the current card, the focus on its third entry
/// (menu_bench.cpp; its frames are drawn by drawIdleFrame, for callgrind).
void idleFrames(benchmark::State& state, vro::gfx::Renderer& renderer);

/// Set to a language tag, this environment variable makes vireo-bench draw BM_GlyphCacheBytes's
/// characters with that language's fonts instead of benchmarking, print the cache's bytes per
/// glyph pixel and its glyph pixels, and exit.
inline constexpr const char* GlyphCacheLanguage = "VIREO_BENCH_GLYPH_CACHE_LANGUAGE";
[[noreturn]] void glyphCacheRun(const char* language);

}  // namespace vireo::bench
