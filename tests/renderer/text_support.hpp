// Helpers for the text tests: the console's shared fonts opened directly with stb_truetype, and
// the image that one glyph must leave on a cleared frame, derived from stb's own rasterisation.
#pragma once

#include "renderer_support.hpp"

#include <stb/stb_truetype.h>

#include <vector>

namespace vireo::test {

/// The first font of the shared font file of `type`, as the renderer opens it.
inline stbtt_fontinfo sharedFont(PlSharedFontType type) {
    PlFontData data{};
    stbtt_fontinfo font{};
    if (R_FAILED(plGetSharedFontByType(&data, type))) {
        ADD_FAILURE() << "shared font " << type << " not available";
        return font;
    }
    const auto* bytes = static_cast<const unsigned char*>(data.address);
    if (!stbtt_InitFont(&font, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)))
        ADD_FAILURE() << "shared font " << type << " unreadable";
    return font;
}

/// The frame after drawing `cp` opaque white at pen (x, y) on transparent black: fully covered
/// pixels white, partly covered ones white with the coverage's top 4 bits as alpha (and, blended
/// over black, as colour), the rest untouched.
inline std::vector<u16> expectedGlyph(const stbtt_fontinfo& font, u32 cp, float size, s32 x, s32 y) {
    const s32 w = vro::cfg::FramebufferWidth, h = vro::cfg::FramebufferHeight;
    std::vector<u16> out(static_cast<size_t>(w) * h, 0);
    const float scale = stbtt_ScaleForPixelHeight(&font, size);
    int bw = 0, bh = 0, xoff = 0, yoff = 0;
    unsigned char* bmp = stbtt_GetCodepointBitmap(&font, scale, scale, static_cast<int>(cp), &bw, &bh, &xoff, &yoff);
    for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++) {
            const s32 px = x + xoff + bx, py = y + yoff + by;
            const u16 v = bmp[by * bw + bx] >> 4;
            if (px >= 0 && py >= 0 && px < w && py < h && v != 0) out[static_cast<size_t>(py) * w + px] = v * 0x1111;
        }
    stbtt_FreeBitmap(bmp, nullptr);
    return out;
}

}  // namespace vireo::test
