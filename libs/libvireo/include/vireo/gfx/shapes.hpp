// The shapes behind the renderer's drawing calls, on a canvas already clipped to what a call may
// touch: filled rectangles, midpoint circles, a whole-buffer fill and images blended pixel by pixel.
#pragma once

#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/surface.hpp>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vro::gfx::detail {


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

/// `count` words from `fb` on set to `color`, 32 bytes a step from the first address that is a
/// multiple of 32 (stores that straddle two cache lines take twice as long), four cache lines a
/// loop turn; the compiler splits the stores into as many as the target's vectors need. Inlined
/// into each fillWords variant.
[[gnu::always_inline]] inline void fillWordsBody(u16* fb, size_t count, u16 color) {
    const Words16 sixteen = Words16{} + color;
    size_t i = 0;
    for (; i < count && (reinterpret_cast<uintptr_t>(fb + i) & 31) != 0; i++) fb[i] = color;
    for (; i + 128 <= count; i += 128) {
        std::memcpy(fb + i, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 16, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 32, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 48, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 64, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 80, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 96, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 112, &sixteen, sizeof sixteen);
    }
    for (; i + 64 <= count; i += 64) {
        std::memcpy(fb + i, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 16, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 32, &sixteen, sizeof sixteen);
        std::memcpy(fb + i + 48, &sixteen, sizeof sixteen);
    }
    for (; i + 8 <= count; i += 8) store8(fb + i, Words8{} + color);
    for (; i < count; i++) fb[i] = color;
}

/// fillWords with the vectors every processor of the target has (16 bytes on x86-64 and arm64).
inline void fillWordsPortable(u16* fb, size_t count, u16 color) { fillWordsBody(fb, count, color); }

#if defined(__x86_64__) && !defined(__AVX__)
/// fillWords with 32-byte stores, for x86-64 processors that have them (AVX): on a buffer held in
/// the L2 cache they fill in half the time of 16-byte ones, faster than memset.
[[gnu::target("avx")]] inline void fillWordsWide(u16* fb, size_t count, u16 color) {
    fillWordsBody(fb, count, color);
}

inline bool haveWideStores() { return processorVectors().avx; }
#endif

/// `count` words from `fb` on set to `color`, with the widest stores the processor has.
inline void fillWords(u16* fb, size_t count, u16 color) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (haveWideStores()) return fillWordsWide(fb, count, color);
#endif
    fillWordsPortable(fb, count, color);
}

/// `word` stored into every pixel of an `area` that lies inside one run of each row, a vertical
/// line a few pixels wide: the same stores in every row, picked once.
inline void storeColumn(const Canvas& canvas, const Area& area, u16 word) {
    u16* const at = canvas.fb + canvas.column[area.x0];
    const u32* const rows = canvas.row;
    const s32 n = area.x1 - area.x0;
    const auto each = [&](auto store) {
        // Row y + 1 lies 8 words after an even row y: a pair takes one look-up.
        s32 y = area.y0;
        if (y % 2 != 0) store(at + rows[y++]);
        for (; y + 1 < area.y1; y += 2) {
            u16* const w = at + rows[y];
            store(w);
            store(w + 8);
        }
        if (y < area.y1) store(at + rows[y]);
    };
    const u64 four = 0x0001000100010001ull * word;
    const u32 two = 0x00010001u * word;
    if (n >= 4)  // as StoreRuns::part: two stretches that overlap where n is not twice one of them
        each([&](u16* w) {
            std::memcpy(w, &four, 8);
            std::memcpy(w + n - 4, &four, 8);
        });
    else if (n >= 2)
        each([&](u16* w) {
            std::memcpy(w, &two, 4);
            std::memcpy(w + n - 2, &two, 4);
        });
    else
        each([&](u16* w) { *w = word; });
}

/// `word` stored into every pixel of `area`, whatever its alpha, two rows at a time from an even
/// one: the run of row y + 1 follows that of row y, so that the pair's sixteen words take one store
/// (two where vectors are 16 bytes). Most of what this stores are lines one or a few pixels high or
/// wide, where a row by itself would cost a loop turn for a store or two.
inline void storeRows(const Canvas& canvas, const Area& area, u16 word) {
    if (area.empty()) return;
    if (area.x0 >> 3 == (area.x1 - 1) >> 3) return storeColumn(canvas, area, word);
    StoreRuns runs{word};
    const Words16 sixteen = Words16{} + word;
    const u32* const columns = canvas.column;
    const s32 x0 = area.x0, x1 = area.x1;
    const s32 lead = std::min((x0 + 7) & ~7, x1);  // [x0, lead): the part of a run before the whole ones
    const s32 tail = lead + ((x1 - lead) & ~7);   // [tail, x1): the part after them
    s32 y = area.y0;
    if (y % 2 != 0 || y + 1 == area.y1) {
        canvas.forEachRun(Area{x0, y, x1, y + 1}, runs);
        y++;
    }
    for (; y + 1 < area.y1; y += 2) {
        u16* const words = canvas.fb + canvas.row[y];
        if (x0 < lead) {
            runs.part(words + columns[x0], x0, lead - x0);
            runs.part(words + columns[x0] + 8, x0, lead - x0);
        }
        for (s32 x = lead; x < tail; x += 8) std::memcpy(words + columns[x], &sixteen, sizeof sixteen);
        if (tail < x1) {
            runs.part(words + columns[tail], tail, x1 - tail);
            runs.part(words + columns[tail] + 8, tail, x1 - tail);
        }
    }
    if (y < area.y1) canvas.forEachRun(Area{x0, y, x1, y + 1}, runs);
}

/// `word` stored into every pixel of `area`, whatever its alpha. The block-linear layout keeps a
/// GOB, 32 × 8 pixels from a multiple of 32 and of 8, in 256 consecutive words, and the GOBs of one
/// 32-pixel column follow one another down a block of 128 rows: the GOBs that the area covers
/// whole are filled as such stretches of words, the edges around them by rows.
inline void storeRect(const Canvas& canvas, const Area& area, u16 word) {
    const s32 gx0 = (area.x0 + 31) & ~31, gx1 = area.x1 & ~31, gy0 = (area.y0 + 7) & ~7, gy1 = area.y1 & ~7;
    if (gx0 >= gx1 || gy0 >= gy1) return storeRows(canvas, area, word);
    for (s32 x = gx0; x < gx1; x += 32)
        for (s32 y = gy0; y < gy1;) {
            const s32 end = std::min(gy1, (y + 128) & ~127);
            fillWords(canvas.word(x, y), static_cast<size_t>(end - y) * 32, word);
            y = end;
        }
    storeRows(canvas, Area{area.x0, area.y0, area.x1, gy0}, word);
    storeRows(canvas, Area{area.x0, gy1, area.x1, area.y1}, word);
    storeRows(canvas, Area{area.x0, gy0, gx0, gy1}, word);
    storeRows(canvas, Area{gx1, gy0, area.x1, gy1}, word);
}

/// setPixelBlendDst of `color` over every pixel of `area`, once.
inline void fillRect(const Canvas& canvas, const Area& area, Color color) {
    if (color.a == 15) return storeRect(canvas, area, color.rgba);  // the colour itself, as a store
    paint(color, [&](auto& runs) { canvas.forEachRun(area, runs); });
}

/// The image pixel `p` (alpha, blue, green, red in memory) blended into `word` as setPixelBlendSrc
/// does with its alpha scaled by `scaled`.
inline void blendImagePixel(u16& word, const u8* p, const u8 (&scaled)[16]) {
    const u8 alpha = scaled[p[0] >> 4];
    if (alpha != 0) word = blendSrc(static_cast<u16>(p[3] >> 4 | (p[2] & 0xF0) | (p[1] & 0xF0) << 4), alpha, word);
}

/// Eight 32-bit lanes, each below 0x8000, as eight words.
inline Words8 narrowSmall(const u32 (&lanes)[8]) {
    typedef u32 Lanes4 __attribute__((vector_size(16)));
    Lanes4 low, high;
    std::memcpy(&low, lanes, sizeof low);
    std::memcpy(&high, lanes + 4, sizeof high);
#if defined(__SSE2__)
    // Packing with signed saturation keeps values below 0x8000 as they are (one instruction).
    return reinterpret_cast<Words8>(_mm_packs_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(high)));
#else
    typedef u32 Lanes8 __attribute__((vector_size(32)));
    Lanes8 all;
    std::memcpy(&all, lanes, sizeof all);
    return __builtin_convertvector(all, Words8);
#endif
}

/// Eight image pixels from `p` blended into the run `words` at once. Read as eight little-endian
/// words of 32 bits, a pixel holds its alpha in bits 4-7, blue in 12-15, green in 20-23 and red in
/// 28-31. setPixelBlendSrc's integer blend gives the colour itself at alpha 15 and the pixel as it
/// was at alpha 0, so every lane takes the same steps; a run of transparent pixels is left alone.
inline void blendImageRun(u16* words, const u8* p, const u8 (&scaled)[16], bool fullOpacity) {
    typedef u32 Lanes4 __attribute__((vector_size(16)));
    u32 alphas[8], colours[8];
    for (int half = 0; half < 2; half++) {
        Lanes4 v;
        std::memcpy(&v, p + 16 * half, sizeof v);
        const Lanes4 alpha = (v >> 4) & 0xF, rgb = (v >> 28) | ((v >> 16) & 0xF0) | ((v >> 4) & 0xF00);
        std::memcpy(alphas + 4 * half, &alpha, sizeof alpha);
        std::memcpy(colours + 4 * half, &rgb, sizeof rgb);
    }
    Words8 alpha = narrowSmall(alphas);
    if (!fullOpacity)
        for (int i = 0; i < 8; i++) alpha[i] = scaled[alpha[i]];
    typedef u64 Halves __attribute__((vector_size(16)));
    const Halves halves = reinterpret_cast<Halves>(alpha);
    if ((halves[0] | halves[1]) == 0) return;
    const Words8 rgb = narrowSmall(colours);
    const Words8 s = load8(words);
    store8(words, Mix::channels(s, Words8(15 - alpha), Words8((rgb & 0x0F0F) * alpha), Words8(((rgb >> 4) & 0xF) * alpha)) |
                      (s & 0xF000));
}

/// The pixels of a `width` × `height` image at (x, y) that lie in `area`, 4 bytes a pixel in the
/// memory order alpha, blue, green, red, each alpha scaled by `scaledAlpha`, blended as
/// setPixelBlendSrc does: in runs of eight where the pixels of a run are whole in the area.
inline void blendImage(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width, const u8* pixels,
                       const u8 (&scaledAlpha)[16]) {
    // Local copies: the stores into the buffer could otherwise alias them for the compiler.
    u8 scaled[16];
    std::memcpy(scaled, scaledAlpha, sizeof scaled);
    bool fullOpacity = true;
    for (u8 alpha = 0; alpha < 16; alpha++) fullOpacity = fullOpacity && scaled[alpha] == alpha;
    constexpr bool runs = std::endian::native == std::endian::little;  // the runs read pixels as words
    const u32* const columns = canvas.column;
    const s32 aligned = std::min((area.x0 + 7) & ~7, area.x1);
    for (s32 py = area.y0; py < area.y1; py++) {
        u16* const words = canvas.fb + canvas.row[py];
        const u8* const line = pixels + (s64(py) - y) * width * 4;
        const auto at = [&](s32 px) { return line + (s64(px) - x) * 4; };
        s32 px = area.x0;
        if (runs) {
            for (; px < aligned; px++) blendImagePixel(words[columns[px]], at(px), scaled);
            for (; px + 8 <= area.x1; px += 8) blendImageRun(words + columns[px], at(px), scaled, fullOpacity);
        }
        for (; px < area.x1; px++) blendImagePixel(words[columns[px]], at(px), scaled);
    }
}

}  // namespace vro::gfx::detail
