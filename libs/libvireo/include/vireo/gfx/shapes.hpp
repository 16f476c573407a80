// The shapes behind the renderer's drawing calls, on a canvas already clipped to what a call may
// touch: filled rectangles, midpoint circles, a whole-buffer fill and images blended pixel by pixel.
#pragma once

#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/surface.hpp>

#include <cstring>

namespace vro::gfx::detail {

/// setPixelBlendDst of `color` over every pixel of `area`, once.
inline void fillRect(const Canvas& canvas, const Area& area, Color color) {
    paint(color, [&](auto& runs) { canvas.forEachRun(area, runs); });
}

/// `word` stored into every pixel of `area`, whatever its alpha.
inline void storeRect(const Canvas& canvas, const Area& area, u16 word) {
    StoreRuns runs{word};
    canvas.forEachRun(area, runs);
}

/// Midpoint circle, every pixel blended; a filled disc blends rows reached twice twice, so its
/// spans are drawn in the order of the per-pixel rule.
inline void drawCircle(const Canvas& canvas, const Area& area, s64 cx, s64 cy, u16 radius, bool filled, Color color) {
    paint(color, [&](auto& runs) {
        // The inclusive span from x0 to x1 of row y, clipped.
        const auto span = [&](s64 x0, s64 x1, s64 y) {
            if (y < area.y0 || y >= area.y1) return;
            const s64 from = std::max<s64>(x0, area.x0), to = std::min<s64>(x1 + 1, area.x1);
            if (from < to)
                canvas.forEachRun(Area{static_cast<s32>(from), static_cast<s32>(y), static_cast<s32>(to),
                                       static_cast<s32>(y + 1)},
                                  runs);
        };
        const auto point = [&](s64 x, s64 y) {
            if (area.contains(x, y)) runs.word(canvas.word(static_cast<s32>(x), static_cast<s32>(y)));
        };
        if (filled) {
            s64 x = radius, y = 0;
            s64 radiusError = 0, xChange = 1 - 2 * s64(radius), yChange = 0;
            while (x >= y) {
                span(cx - x, cx + x, cy + y);
                span(cx - x, cx + x, cy - y);
                span(cx - y, cx + y, cy + x);
                span(cx - y, cx + y, cy - x);
                y++;
                radiusError += yChange;
                yChange += 2;
                if (2 * radiusError + xChange > 0) {
                    x--;
                    radiusError += xChange;
                    xChange += 2;
                }
            }
        } else {
            s64 x = radius, y = 0, err = 0;
            while (x >= y) {
                point(cx + x, cy + y);
                point(cx + y, cy + x);
                point(cx - y, cy + x);
                point(cx - x, cy + y);
                point(cx - x, cy - y);
                point(cx - y, cy - x);
                point(cx + y, cy - x);
                point(cx + x, cy - y);
                if (err <= 0) {
                    y++;
                    err += 2 * y + 1;
                } else {
                    x--;
                    err -= 2 * x + 1;
                }
            }
        }
    });
}

/// `count` words from `fb` on set to `color`.
inline void fillWords(u16* fb, size_t count, u16 color) {
    const Words8 eight = Words8{} + color;
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        store8(fb + i, eight);
        store8(fb + i + 8, eight);
        store8(fb + i + 16, eight);
        store8(fb + i + 24, eight);
    }
    for (; i < count; i++) fb[i] = color;
}

/// The pixels of a `width` × `height` image at (x, y) that lie in `area`, 4 bytes a pixel in the
/// memory order alpha, blue, green, red, each alpha scaled by `scaledAlpha`, blended as
/// setPixelBlendSrc does.
inline void blendImage(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width, const u8* pixels,
                       const u8 (&scaledAlpha)[16]) {
    // Local copies: the stores into the buffer could otherwise alias them for the compiler.
    u8 scaled[16];
    std::memcpy(scaled, scaledAlpha, sizeof scaled);
    const u32* const columns = canvas.column;
    for (s32 py = area.y0; py < area.y1; py++) {
        u16* const words = canvas.fb + canvas.row[py];
        const u8* p = pixels + ((s64(py) - y) * width + (s64(area.x0) - x)) * 4;
        for (s32 px = area.x0; px < area.x1; px++, p += 4) {
            const u8 alpha = scaled[p[0] >> 4];
            if (alpha == 0) continue;
            u16& word = words[columns[px]];
            word = blendSrc(static_cast<u16>(p[3] >> 4 | (p[2] & 0xF0) | (p[1] & 0xF0) << 4), alpha, word);
        }
    }
}

}  // namespace vro::gfx::detail
