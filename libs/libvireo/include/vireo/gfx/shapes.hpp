// The shapes behind the renderer's drawing calls, on a canvas already clipped to what a call may
// touch: filled rectangles, midpoint circles, a whole-buffer fill and images blended pixel by pixel.
#pragma once

#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/surface.hpp>

#include <bit>
#include <cstring>
#include <utility>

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
/// loop turn; the compiler splits the stores into as many as the variant's vectors need. With
/// 32-byte stores (Wide) a buffer held in the L2 cache fills in half the time of 16-byte ones,
/// faster than memset.
struct FillWords {
    /// `sixteen` at words 0, 16, 32, ... from `at`, one store after the other, unrolled.
    template <size_t... K>
    [[gnu::always_inline]] static void storeEach(u16* at, Words16 sixteen, std::index_sequence<K...>) {
        (store(at + 16 * K, sixteen), ...);
    }

    template <typename Vectors>
    [[gnu::always_inline]] static void run(u16* fb, size_t count, u16 color) {
        const Words16 sixteen = splat<Words16>(color);
        size_t i = 0;
        for (; i < count && (reinterpret_cast<uintptr_t>(fb + i) & 31) != 0; i++) fb[i] = color;
        for (; i + 128 <= count; i += 128) storeEach(fb + i, sixteen, std::make_index_sequence<8>{});
        for (; i + 64 <= count; i += 64) storeEach(fb + i, sixteen, std::make_index_sequence<4>{});
        for (; i + 8 <= count; i += 8) store8(fb + i, splat<Words8>(color));
        for (; i < count; i++) fb[i] = color;
    }
};

inline void fillWords(u16* fb, size_t count, u16 color) { runChosen<FillWords>(fb, count, color); }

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

/// Eight image pixels from `p` blended into the run `words` at once. Read as eight little-endian
/// words of 32 bits, a pixel holds its alpha in bits 4-7, blue in 12-15, green in 20-23 and red in
/// 28-31. setPixelBlendSrc's integer blend gives the colour itself at alpha 15 and the pixel as it
/// was at alpha 0, so every lane takes the same steps; a run of transparent pixels is left alone.
inline void blendImageRun(u16* words, const u8* p, const u8 (&scaled)[16], bool fullOpacity) {
    const Lanes4 first = load<Lanes4>(p), last = load<Lanes4>(p + 16);
    const auto alphaOf = [](Lanes4 v) { return Lanes4((v >> 4) & 0xF); };
    const auto colourOf = [](Lanes4 v) { return Lanes4((v >> 28) | ((v >> 16) & 0xF0) | ((v >> 4) & 0xF00)); };
    Words8 alpha = narrowSmall(alphaOf(first), alphaOf(last));
    if (!fullOpacity)
        for (int i = 0; i < 8; i++) alpha[i] = scaled[alpha[i]];
    if (!anySet(alpha)) return;
    const Words8 rgb = narrowSmall(colourOf(first), colourOf(last));
    const Words8 s = load8(words);
    store8(words, Mix::channels(s, Words8(15 - alpha), Words8((rgb & 0x0F0F) * alpha), Words8(((rgb >> 4) & 0xF) * alpha)) |
                      (s & 0xF000));
}

/// blendImage without byte lookups (x86-64's SSE2): in runs of eight where the pixels of a run are
/// whole in the area, pixel by pixel elsewhere.
inline void blendImageRuns(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width, const u8* pixels,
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

/// Whether a pixel of the 16 bytes has an alpha above 0.
[[gnu::always_inline]] inline bool anyAlpha(Bytes16 pixels) {
    const Halves h = as<Halves>(pixels);
    return ((h[0] | h[1]) & 0x000000F0000000F0ull) != 0;
}

#if defined(__aarch64__)
/// The eight image pixels of a run as its first four and its last four, 16 bytes each, the widest
/// vectors of arm64.
struct ImageRun {
    Bytes16 low, high;
    ImageRun operator|(const ImageRun& other) const { return {low | other.low, high | other.high}; }
};

[[gnu::always_inline]] inline ImageRun loadImageRun(const u8* p) { return {load<Bytes16>(p), load<Bytes16>(p + 16)}; }
[[gnu::always_inline]] inline Bytes16 firstFour(const ImageRun& run) { return run.low; }
[[gnu::always_inline]] inline Bytes16 lastFour(const ImageRun& run) { return run.high; }

/// A run that an area covers in part, its pixels moved into their lanes: a lookup in the run's 32
/// bytes for each half (one instruction each).
struct MovedRun {
    Bytes16 lowFrom, highFrom, lowInside, highInside;
    explicit MovedRun(const MovedLanes& move) {
        const Bytes16 bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, high = bytes + 16;
        lowFrom = (bytes + u8(4 * move.shift)) & 31;
        highFrom = (high + u8(4 * move.shift)) & 31;
        lowInside = as<Bytes16>((bytes >= u8(4 * move.begin)) & (bytes < u8(4 * move.end)));
        highInside = as<Bytes16>((high >= u8(4 * move.begin)) & (high < u8(4 * move.end)));
    }
    [[gnu::always_inline]] ImageRun operator()(const ImageRun& run) const {
        return {lookupBytes(run.low, run.high, lowFrom) & lowInside, lookupBytes(run.low, run.high, highFrom) & highInside};
    }
};
#else
/// The eight image pixels of a run, one 32-bit lane each: on x86-64 one vector (AVX2).
typedef Lanes8 ImageRun;

[[gnu::always_inline]] inline ImageRun loadImageRun(const u8* p) { return load<Lanes8>(p); }

/// A run that an area covers in part, its pixels moved into their lanes: one lane shuffle.
struct MovedRun {
    MovedLanes move;
    explicit MovedRun(const MovedLanes& m) : move(m) {}
    [[gnu::always_inline]] ImageRun operator()(ImageRun run) const { return move(run); }
};
#endif

[[gnu::always_inline]] inline bool anyAlpha(const ImageRun& run) { return anyAlpha(firstFour(run) | lastFour(run)); }

/// A run's image pixels as eight words of red | blue << 8, eight of their alphas scaled by
/// `scaled`, and eight with green in bits 12-15 (`alphaGreen`). Four pixels give their red and
/// blue as the bytes of four words and their alpha and green as the bytes of four more (one
/// shuffle of 16 bytes), and the halves of two such shuffles make the run's words.
template <bool FullOpacity>
[[gnu::always_inline]] inline void gatherImageRun(const ImageRun& run, const Bytes16& scaled, Words8& redBlue,
                                                   Words8& alpha, Words8& alphaGreen) {
    const Halves l = as<Halves>(sortPixelChannels(firstFour(run))), h = as<Halves>(sortPixelChannels(lastFour(run)));
    redBlue = (as<Words8>(__builtin_shufflevector(l, h, 0, 2)) >> 4) & 0x0F0F;
    alphaGreen = as<Words8>(__builtin_shufflevector(l, h, 1, 3));
    alpha = (alphaGreen >> 4) & 0xF;
    // A table of 16 bytes looked up by the alphas' bytes; the high bytes, 0, find scaled[0] = 0.
    if constexpr (!FullOpacity) alpha = as<Words8>(lookupBytes(scaled, as<Bytes16>(alpha)));
}

#if !defined(__aarch64__)
/// gatherImageRun for a run and the one below it as sixteen words, by shuffles of 32 bytes:
/// both rows' first four pixels, then both rows' last four.
template <bool FullOpacity>
[[gnu::always_inline]] inline void gatherImageRuns(ImageRun upper, ImageRun lower, const Bytes16& scaled,
                                                    Words16& redBlue, Words16& alpha, Words16& alphaGreen) {
    const Quarters l = as<Quarters>(sortPixelChannels(as<Bytes32>(firstFours(upper, lower))));
    const Quarters h = as<Quarters>(sortPixelChannels(as<Bytes32>(lastFours(upper, lower))));
    redBlue = (as<Words16>(__builtin_shufflevector(l, h, 0, 4, 2, 6)) >> 4) & 0x0F0F;
    alphaGreen = as<Words16>(__builtin_shufflevector(l, h, 1, 5, 3, 7));
    alpha = (alphaGreen >> 4) & 0xF;
    if constexpr (!FullOpacity) {
        const auto look = [&](Words8 a) __attribute__((always_inline)) {
            return as<Words8>(lookupBytes(scaled, as<Bytes16>(a)));
        };
        alpha = join(look(upperRun(alpha)), look(lowerRun(alpha)));
    }
}
#endif

/// The words `s` with the image pixels blended in as blendImageRun does, given their red | blue
/// << 8, alphas and green in bits 12-15: one run (W = Words8) or a run and the one below it
/// (Words16).
template <typename W>
[[gnu::always_inline]] inline W blendImageWords(W s, W redBlue, W alpha, W alphaGreen) {
    const W inverse = 15 - alpha;
    // Green alone in its word: n / 15 = (n + 1) × 17 / 256 for every n ≤ 225, taken 4 bits up.
    const W green = (alphaGreen >> 12) * alpha + ((s >> 4) & 0xF) * inverse;
    return Mix::divide15(W((s & 0x0F0F) * inverse + redBlue * alpha)) | (((green * 17 + 17) >> 4) & 0xF0) |
           (s & 0xF000);
}

/// blendImage with byte shuffles, a run and the one below it at once where both rows are in the
/// area (rows 2k and 2k + 1 of a run lie in 16 consecutive words). Areas narrower than a run are
/// drawn pixel by pixel.
template <bool FullOpacity>
[[gnu::always_inline]] inline void blendImageShuffled(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width,
                                                      const u8* pixels, const u8 (&scaledAlpha)[16], Bytes16 scaled) {
    const u32* const columns = canvas.column;
    const size_t stride = static_cast<size_t>(width) * 4;
    const auto line = [&](s32 py) { return pixels + (s64(py) - y) * s64(stride); };
    const auto at = [&](const u8* row, s32 px) __attribute__((always_inline)) { return row + (s64(px) - x) * 4; };
    if (area.x1 - area.x0 < 8) {
        for (s32 py = area.y0; py < area.y1; py++)
            for (s32 px = area.x0; px < area.x1; px++)
                blendImagePixel(canvas.fb[canvas.row[py] + columns[px]], at(line(py), px), scaledAlpha);
        return;
    }
    const auto one = [&](u16* words, const ImageRun& run) __attribute__((always_inline)) {
        Words8 redBlue, alpha, alphaGreen;
        gatherImageRun<FullOpacity>(run, scaled, redBlue, alpha, alphaGreen);
        store8(words, blendImageWords(load8(words), redBlue, alpha, alphaGreen));
    };
    // A run and the one below it, in the 16 words from `words`: on x86-64 as 32-byte vectors, on
    // arm64 (16-byte vectors) one after the other.
    const auto pair = [&](u16* words, const ImageRun& upper, const ImageRun& lower) __attribute__((always_inline)) {
        if (!anyAlpha(upper | lower)) return;
#if defined(__aarch64__)
        one(words, upper);
        one(words + 8, lower);
#else
        Words16 redBlue, alpha, alphaGreen;
        gatherImageRuns<FullOpacity>(upper, lower, scaled, redBlue, alpha, alphaGreen);
        store(words, blendImageWords(load<Words16>(words), redBlue, alpha, alphaGreen));
#endif
    };
    // The runs from x `from` to `to` (multiples of 8) of every row, each run's pixels as `pick`
    // reads them from the row and the run's x. A column at a time, so that the loops over whole
    // runs keep their constants in registers.
    const auto runs = [&](s32 from, s32 to, auto&& pick) __attribute__((always_inline)) {
        for (s32 py = area.y0; py < area.y1;) {
            u16* const words = canvas.fb + canvas.row[py];
            const u8* const top = line(py);
            if ((py & 1) == 0 && py + 1 < area.y1) {
                for (s32 px = from; px < to; px += 8) pair(words + columns[px], pick(top, px), pick(top + stride, px));
                py += 2;
            } else {
                for (s32 px = from; px < to; px += 8) {
                    const ImageRun run = pick(top, px);
                    if (anyAlpha(run)) one(words + columns[px], run);
                }
                py += 1;
            }
        }
    };
    runs((area.x0 + 7) & ~7, area.x1 & ~7,
         [&](const u8* row, s32 px) __attribute__((always_inline)) { return loadImageRun(at(row, px)); });
    // A run the area covers in part: the eight pixels that start (end) at the area's edge, all in
    // the image, moved into their lanes; the lanes outside the area get alpha 0 and stay as they were.
    const auto part = [&](s32 run, s32 start, const MovedRun& move) __attribute__((always_inline)) {
        runs(run, run + 8, [&](const u8* row, s32) __attribute__((always_inline)) {
            return move(loadImageRun(at(row, start)));
        });
    };
    if (const u32 first = static_cast<u32>(area.x0 & 7); first != 0)
        part(area.x0 & ~7, area.x0, MovedRun(MovedLanes{8 - first, first, 8}));
    if (const u32 last = static_cast<u32>(area.x1 & 7); last != 0)
        part(area.x1 & ~7, area.x1 - 8, MovedRun(MovedLanes{8 - last, 0, last}));
}

/// The pixels of a `width` × `height` image at (x, y) that lie in `area`, 4 bytes a pixel in the
/// memory order alpha, blue, green, red, each alpha scaled by `scaledAlpha`, blended as
/// setPixelBlendSrc does. With byte lookups in one instruction, a run's channels are sorted by
/// shuffles (at full opacity the table is not looked up); without, as blendImageRuns does.
struct BlendImage {
    template <typename Vectors>
    [[gnu::always_inline]] static void run(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width,
                                           const u8* pixels, const u8 (&scaledAlpha)[16]) {
        if constexpr (Vectors::byteLookup && std::endian::native == std::endian::little) {
            const Bytes16 scaled = load<Bytes16>(scaledAlpha);
            const Halves identity = as<Halves>(Bytes16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
            const Halves table = as<Halves>(scaled);
            if (table[0] == identity[0] && table[1] == identity[1])
                blendImageShuffled<true>(canvas, area, x, y, width, pixels, scaledAlpha, scaled);
            else
                blendImageShuffled<false>(canvas, area, x, y, width, pixels, scaledAlpha, scaled);
        } else {
            blendImageRuns(canvas, area, x, y, width, pixels, scaledAlpha);
        }
    }
};

inline void blendImage(const Canvas& canvas, const Area& area, s32 x, s32 y, s32 width, const u8* pixels,
                       const u8 (&scaledAlpha)[16]) {
    runChosen<BlendImage>(canvas, area, x, y, width, pixels, scaledAlpha);
}

}  // namespace vro::gfx::detail
