// The renderer's primitives on one framebuffer, against a plain memset of that buffer, the
// fastest anything can touch every byte of it.
#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
extern const u8 logo_bin[];  // the menu's logo, 84 x 31 pixels
}

namespace {

using vro::Color;

void BM_BufferMemset(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    void* fb = r.getCurrentFramebuffer();
    for (auto _ : state) {
        std::memset(fb, 0xD0, r.getFramebufferSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.getFramebufferSize()));
}
BENCHMARK(BM_BufferMemset);

/// The framebuffer filled by plain stores of the widest vector register the processor has (32
/// bytes with AVX2 on x86-64, else 16), four cache lines a loop turn: the floor under any frame,
/// which glibc's memset of BM_BufferMemset does not reach on every machine.
template <typename Lanes>
[[gnu::always_inline]] inline void storeLanes(u8* p, std::size_t bytes) {
    Lanes v;
    std::memset(&v, 0xD0, sizeof v);
    constexpr std::size_t Turn = 256, Step = sizeof(Lanes);
    // Stores that straddle two cache lines take twice as long: the first ones bring the rest to
    // a whole register's alignment.
    std::size_t i = 0;
    for (; i < bytes && reinterpret_cast<std::uintptr_t>(p + i) % Step != 0; i++) p[i] = 0xD0;
    for (; i + Turn <= bytes; i += Turn) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < Turn; k += Step) *reinterpret_cast<Lanes*>(p + i + k) = v;
    }
    for (; i < bytes; i++) p[i] = 0xD0;
}
using Lanes16 = u8 __attribute__((vector_size(16), aligned(1)));
[[gnu::noipa]] void storeLanes16(u8* p, std::size_t bytes) { storeLanes<Lanes16>(p, bytes); }
#if defined(__x86_64__)
using Lanes32 = u8 __attribute__((vector_size(32), aligned(1)));
[[gnu::noipa, gnu::target("avx2")]] void storeLanes32(u8* p, std::size_t bytes) { storeLanes<Lanes32>(p, bytes); }
#endif

void BM_BufferStores(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    auto* fb = static_cast<u8*>(r.getCurrentFramebuffer());
    auto store = storeLanes16;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) store = storeLanes32;
#endif
    for (auto _ : state) {
        store(fb, r.getFramebufferSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.getFramebufferSize()));
}
BENCHMARK(BM_BufferStores);

void BM_FillScreen(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    for (auto _ : state) {
        r.fillScreen(vro::style::color::ColorFrameBackground);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.getFramebufferSize()));
}
BENCHMARK(BM_FillScreen);

void BM_FullScreenBlend(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    r.fillScreen(Color(0xF468));
    for (auto _ : state) {
        r.drawRect(0, 0, vro::cfg::FramebufferWidth, vro::cfg::FramebufferHeight, Color(12, 3, 9, 7));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullScreenBlend);

/// 20 lines of 40 characters at the list items' text size, over a filled screen.
void BM_TextFrame(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    const std::string pangram = "The quick brown fox jumps over a lazy dog. Pack my box with five dozen jugs! ";
    std::vector<std::string> lines;
    for (size_t i = 0; i < 20; i++) lines.push_back(pangram.substr(i * 3 % 37, 40));
    r.fillScreen(vro::style::color::ColorFrameBackground);
    const auto draw = [&] {
        for (size_t i = 0; i < lines.size(); i++)
            r.drawString(lines[i].c_str(), false, 4, 30 + static_cast<s32>(i) * 34, 18, vro::style::color::ColorText, 0);
    };
    draw();  // rasterises the glyphs
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextFrame);

/// The menu's logo, an 84 x 31 image of every alpha, at the menu's place (its left edge in the
/// middle of a run of eight pixels) over the frame's background, at the opacity in percent.
void BM_LogoImage(benchmark::State& state) {
    vro::gfx::Renderer& r = vireo::bench::renderer();
    r.fillScreen(vro::style::color::ColorFrameBackground);
    vro::gfx::Renderer::setOpacity(static_cast<float>(state.range(0)) / 100.0f);
    for (auto _ : state) {
        r.drawImageBlendSrc(20, 20, 84, 31, logo_bin);
        benchmark::ClobberMemory();
    }
    vro::gfx::Renderer::setOpacity(1.0f);
}
BENCHMARK(BM_LogoImage)->Arg(100)->Arg(60);

/// The glyph cache's heap bytes per glyph pixel (a counter, not a time) after 600 CJK characters
/// at size 23, one text line of 30 after another, from an empty cache, with the fonts of the system
/// language zh-CN (the Simplified Chinese font draws what the standard font lacks). The fonts are
/// chosen once per process, so the drawing runs in a fresh run of this program booted in zh-CN.
void BM_GlyphCacheBytes(benchmark::State& state) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        const vireo::test::ShellRun run =
            vireo::test::runShell(std::string(vireo::bench::GlyphCacheLanguage) + "=zh-CN '" + self + "'");
        double bytesPerPixel = 0, pixels = 0;
        if (run.status != 0 || std::sscanf(run.output.c_str(), "%lf %lf", &bytesPerPixel, &pixels) != 2) {
            state.SkipWithError("the zh-CN run did not report the glyph cache");
            return;
        }
        state.counters["bytes_per_pixel"] = bytesPerPixel;
        state.counters["glyph_pixels"] = pixels;
    }
}
BENCHMARK(BM_GlyphCacheBytes)->Iterations(1);

}  // namespace

namespace vireo::bench {

/// The text of glyphCacheRun, once: out of line for callgrind (--toggle-collect='*drawCjkTextFrame*').
[[gnu::noipa]] void drawCjkTextFrame(vro::gfx::Renderer& r, const std::vector<std::string>& lines) {
    for (size_t line = 0; line < lines.size(); line++)
        r.drawString(lines[line].c_str(), false, 0, 30 + static_cast<s32>(line) * 30, 23, vro::Color(0xFFFF), 0);
}

void glyphCacheRun(const char* language) {
    host::ConsoleConfig config = host::defaultConfig();
    config.language = language;
    host::boot(config);
    __appInit();
    vro::gfx::Renderer& r = vro::gfx::Renderer::get();
    r.init();
    r.startFrame();
    std::vector<std::string> lines;
    for (u32 line = 0; line < 20; line++) {
        std::string text;
        for (u32 i = 0; i < 30; i++) {
            const u32 cp = 0x4E00 + line * 30 + i;  // CJK unified ideographs, 3 bytes in UTF-8
            text += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        }
        lines.push_back(std::move(text));
    }
    // Every glyph rasterised; drawCjkTextFrame below draws them from the cache.
    for (size_t line = 0; line < lines.size(); line++)
        r.drawString(lines[line].c_str(), false, 0, 30 + static_cast<s32>(line) * 30, 23, vro::Color(0xFFFF), 0);
    std::printf("%.6f %zu\n", vro::gfx::Renderer::glyphCacheBytesPerPixel(),
                vro::gfx::detail::GlyphCache::get().pixels());
    std::fflush(stdout);
    drawCjkTextFrame(r, lines);  // a frame of cached Chinese text, which bench/budget.sh counts
    r.endFrame();
    __appExit();
    host::shutdown(0);
}

}  // namespace vireo::bench
