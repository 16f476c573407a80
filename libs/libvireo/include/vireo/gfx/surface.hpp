// The framebuffer as the drawing code sees it: the block-linear offset tables, pixel areas, the
// current buffer with its tables (a canvas) walked in runs of eight consecutive words, and the
// 16-byte vector those runs are loaded into.
#pragma once

#include <vireo/platform.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vro::gfx::detail {

/// The block-linear byte offset is a sum of terms in x alone and terms in y alone, so a pixel's
/// word index is column[x] + row[y]. Rebuilt when the framebuffer size changes. A row of blocks
/// spans the buffer's stride, whole GOBs of 32 pixels, also when the width is not a multiple of 32.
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

/// Eight framebuffer words in one 16-byte vector (SSE2 on the host, NEON on the console): the
/// compiler applies each operator to all eight at once.
typedef u16 Words8 __attribute__((vector_size(16)));

/// Sixteen words, the runs of two rows that lie one after the other; on targets with 16-byte
/// vectors the compiler applies each operator to both halves.
typedef u16 Words16 __attribute__((vector_size(32)));

#if defined(__x86_64__)
/// The vector extensions beyond SSE2 that this x86-64 processor and its system run (the system
/// saves the wide registers): the drawing code has variants compiled for them.
struct ProcessorVectors {
    bool avx, avx2;
};

inline const ProcessorVectors& processorVectors() {
    static const ProcessorVectors vectors = [] {
        __builtin_cpu_init();
        return ProcessorVectors{__builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0};
    }();
    return vectors;
}
#endif

inline Words8 load8(const u16* words) {
    Words8 v;
    std::memcpy(&v, words, sizeof v);
    return v;
}
inline void store8(u16* words, Words8 v) { std::memcpy(words, &v, sizeof v); }

/// Four words as one 64-bit integer: eight words are compared as two of them, in integer
/// registers, one after the other.
inline u64 load4(const u16* words) {
    u64 v;
    std::memcpy(&v, words, sizeof v);
    return v;
}

/// All ones in the lanes [from, from + count) of a run, zero elsewhere: the part of a run that a
/// drawing call touches. The other lanes are loaded and stored back unchanged.
inline Words8 laneMask(s32 from, s32 count) {
    const Words8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const Words8 begin = Words8{} + static_cast<u16>(from), end = Words8{} + static_cast<u16>(from + count);
    return reinterpret_cast<Words8>((lanes >= begin) & (lanes < end));
}

/// `inside` where `mask` is set, `outside` elsewhere.
inline Words8 select(Words8 mask, Words8 inside, Words8 outside) { return (inside & mask) | (outside & ~mask); }

/// The current buffer and its offset tables, fetched once per drawing call.
struct Canvas {
    u16* fb;
    const u32* column;
    const u32* row;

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

}  // namespace vro::gfx::detail
