// Text: drawString and limitStringLength on arbitrary bytes, at any font size (NaN, infinite,
// negative and huge ones included), anywhere, with and without a width limit and a scissor
// rectangle, into the real framebuffer between startFrame and endFrame. The system language is
// Simplified Chinese, so that the standard, the local and the extension font are all in play.
// Besides crashes: measuring must give what drawing gives, and a shortened text must be a
// prefix of the text followed by the ellipsis.
#define VIREO_MAIN
#include "fuzz_support.hpp"

#include <cmath>
#include <limits>

namespace {

using vireo::fuzz::ByteReader;
using vireo::fuzz::require;
using vro::Color;
using vro::gfx::Renderer;

float fontSize(ByteReader& in) {
    static const float sizes[] = {15.0f, 20.0f, 23.0f, 25.0f, 90.0f, 1.0f, 0.5f, 0.0f, -1.0f,
                                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 2048.0f, 2049.0f,
                                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    const u8 selector = in.take<u8>();
    switch (selector % 4) {
        case 0: return sizes[(selector / 4) % std::size(sizes)];
        case 1: return in.take<float>();                              // any bit pattern
        case 2: return static_cast<float>(in.take<u8>()) / 2.0f;      // 0 to 127.5
        default: return static_cast<float>(in.take<u16>()) / 16.0f;  // 0 to 4096
    }
}

constexpr size_t MaxCachedGlyphs = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vireo::fuzz::bootConsole("zh-CN");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const u8 flags = in.take<u8>();
    const bool monospace = flags & 1, limitWidth = flags & 2, scissor = flags & 4, wideCoordinates = flags & 8;
    const float fs = fontSize(in);
    const s32 x = wideCoordinates ? in.take<s32>() : in.take<s16>();
    const s32 y = wideCoordinates ? in.take<s32>() : in.take<s16>();
    const ssize_t maxWidth = limitWidth ? in.take<s32>() : 0;
    const Color color(in.take<u16>());
    const float opacity = static_cast<float>(in.take<u8>()) / 200.0f;  // up to 1.275: stored as 1
    const s32 maxLength = in.take<s32>();
    s32 clip[4] = {};
    if (scissor)
        for (s32& v : clip) v = in.take<s16>();
    // Glyphs of huge sizes take megabytes and milliseconds each: keep such texts short.
    std::string text = in.bytes(std::isfinite(fs) && fs > 256.0f ? 8 : 1024);

    Renderer& renderer = Renderer::get();
    Renderer::setOpacity(opacity);
    renderer.startFrame();
    if (scissor) renderer.enableScissoring(clip[0], clip[1], clip[2], clip[3]);

    const auto measured =
        renderer.drawString(text.c_str(), monospace, x, y, fs, vro::style::color::ColorTransparent, maxWidth);
    const auto drawn = renderer.drawString(text.c_str(), monospace, x, y, fs, Renderer::a(color), maxWidth);
    require(measured == drawn);
    renderer.drawString(text.c_str(), monospace, x, y, fs, color, maxWidth);

    if (scissor) renderer.disableScissoring();
    renderer.endFrame();

    const std::string shortened = renderer.limitStringLength(text, monospace, fs, maxLength);
    if (text.size() < 2) {
        require(shortened == text);
    } else {
        const std::string ellipsis = "\xE2\x80\xA6";
        require(shortened.size() >= ellipsis.size() && shortened.size() - ellipsis.size() <= text.size());
        require(shortened.compare(shortened.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0);
        require(text.compare(0, shortened.size() - ellipsis.size(), shortened, 0, shortened.size() - ellipsis.size()) == 0);
    }

    // Rasterising is most of the work, so the cache is kept across inputs, within bounds.
    if (Renderer::cachedGlyphCount() > MaxCachedGlyphs || !(fs <= 256.0f)) Renderer::clearGlyphCache();
    return 0;
}
