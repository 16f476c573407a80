// The framebuffer as the drawing code sees it: the block-linear offset tables, pixel areas, the
// current buffer with its size and tables (a canvas) walked in runs of eight consecutive words.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/gfx/vectors.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vro::gfx::detail {

/// The block-linear byte offset is a sum of terms in x alone and terms in y alone, so a pixel's
/// word index is column[x] + row[y]. Rebuilt when the framebuffer size changes. A row of blocks
/// spans the buffer's stride, whole GOBs (groups of bytes: 32 × 8 pixels, 512 bytes) of 32 pixels
/// across, also when the width is not a multiple of 32.
struct Swizzle {
    u16 width = 0, height = 0;
    std::vector<u32> column, row;

    void build(u16 w, u16 h) {
        width = w;
        height = h;
        column.resize(width);
        row.resize(height);
        for (u32 x = 0; x < width; x++)
            column[x] = ((x / 32) * 8192 + ((x % 32) / 16) * 256 + ((x % 16) / 8) * 32 + (x % 8) * 2) / 2;
        for (u32 y = 0; y < height; y++)
            row[y] = ((y / 128) * ((width + 31) / 32u) * 8192 + ((y % 128) / 16) * 1024 + ((y % 16) / 8) * 512 +
                      ((y % 8) / 2) * 64 + (y % 2) * 16) /
                     2;
    }
};

/// Half-open pixel ranges [x0, x1) × [y0, y1).
struct Area {
    s32 x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool contains(s64 x, s64 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    Area intersect(s64 left, s64 top, s64 right, s64 bottom) const {
        const s64 l = std::max<s64>(left, x0), t = std::max<s64>(top, y0);
        const s64 r = std::max<s64>(std::min<s64>(right, x1), l), b = std::max<s64>(std::min<s64>(bottom, y1), t);
        return {static_cast<s32>(l), static_cast<s32>(t), static_cast<s32>(r), static_cast<s32>(b)};
    }
};

/// The current buffer, its size in pixels and its offset tables, fetched once per drawing call.
struct Canvas {
    u16* fb;
    const u32* column;
    const u32* row;
    s32 width, height;

    u16* word(s32 x, s32 y) const { return fb + column[x] + row[y]; }

    /// Hands each stretch of the area's rows that lies in consecutive words to runs.whole
    /// (eight words) or runs.part (fewer), with the stretch's first x, after runs.row(y) for
    /// its row: the layout keeps 8 horizontally adjacent pixels, starting at a multiple of 8, in
    /// 8 consecutive words. The runs work on a copy local to the loop, which the compiler can
    /// keep in registers across the stores into the buffer.
    template <typename Runs>
    void forEachRun(const Area& area, Runs& runs) const {
        Runs local = runs;
        u16* const buffer = fb;
        const u32* const columns = column;
        const s32 x0 = area.x0, x1 = area.x1;
        const s32 aligned = std::min((x0 + 7) & ~7, x1);
        for (s32 y = area.y0; y < area.y1; y++) {
            u16* const words = buffer + row[y];
            local.row(y);
            s32 x = x0;
            if (x < aligned) {
                local.part(words + columns[x], x, aligned - x);
                x = aligned;
            }
            // The four runs of a GOB's row lie 0, 16, 128 and 144 words from its first.
            for (; x + 8 <= x1 && x % 32 != 0; x += 8) local.whole(words + columns[x], x);
            for (; x + 32 <= x1; x += 32) {
                u16* const gob = words + columns[x];
                local.whole(gob, x);
                local.whole(gob + 16, x + 8);
                local.whole(gob + 128, x + 16);
                local.whole(gob + 144, x + 24);
            }
            for (; x + 8 <= x1; x += 8) local.whole(words + columns[x], x);
            if (x < x1) local.part(words + columns[x], x, x1 - x);
        }
        runs = local;
    }
};

/// The buffer `fb` laid out by `swizzle`, of its size.
inline Canvas canvasOf(u16* fb, const Swizzle& swizzle) {
    return {fb, swizzle.column.data(), swizzle.row.data(), swizzle.width, swizzle.height};
}

}  // namespace vro::gfx::detail
