// Text: how a UTF-8 string is laid out glyph by glyph (pen movement, line breaks, the width
// limit), how a text is cut to fit with an ellipsis, and how one glyph's coverage is drawn in runs.
#pragma once

#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/fonts.hpp>
#include <vireo/gfx/surface.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vro::gfx {

/// Where a text goes across a box: against its left edge, in its middle, or against its right edge.
enum class Align : u8 { Left, Center, Right };

/// The x at which a text `textWidth` pixels wide starts in the box [x, x + boxWidth). A text
/// wider than the box starts at x whatever the alignment, so that its beginning stays visible.
constexpr s32 alignedX(Align align, s32 x, s32 boxWidth, u32 textWidth) {
    const s64 room = static_cast<s64>(boxWidth) - static_cast<s64>(textWidth);
    if (room <= 0 || align == Align::Left) return x;
    return static_cast<s32>(x + (align == Align::Center ? room / 2 : room));
}

}  // namespace vro::gfx

namespace vro::gfx::detail {

/// Walks UTF-8 `string` with its first baseline at y, lines `fontSize` apart, calling
/// onGlyph(glyph, penX, penY) for every character but line breaks, and returns the widest
/// line's pen movement and the distance from the first to the last baseline. With `maxWidth` > 0
/// the walk stops before the first character that starts more than `maxWidth` pixels right of x.
/// Invalid UTF-8 ends the text.
template <typename OnGlyph>
std::pair<u32, u32> layoutText(Fonts& fonts, const char* string, bool monospace, s32 x, s32 y, float fontSize,
                               ssize_t maxWidth, OnGlyph&& onGlyph) {
    // Sizes that are not a positive finite number (or absurdly large ones) would feed
    // stb_truetype negative or overflowing bitmap sizes; at size 0 the text measures (0, 0).
    if (string == nullptr || !usableFontSize(fontSize) || !fonts.loaded()) return {0, 0};

    const s64 startX = x, startY = y;
    s64 currX = startX, currY = startY, maxX = startX;
    const u8* pos = reinterpret_cast<const u8*>(string);
    GlyphCache::Lookup glyphs(GlyphCache::get(), fontSize, monospace);

    while (true) {
        if (maxWidth > 0 && maxWidth < currX - startX) break;

        u32 cp = *pos;
        if (cp >= 0x80) {  // ASCII is its own code; longer sequences never decode to 0
            const ssize_t length = decode_utf8(&cp, pos);
            if (length <= 0) break;
            pos += length;
        } else {
            if (cp == 0) break;
            pos++;
        }

        if (cp == '\n') {
            maxX = std::max(maxX, currX);
            currX = startX;
            currY = static_cast<s64>(static_cast<float>(currY) + fontSize);
        } else {
            const Glyph& glyph = glyphs.find(fonts, cp);
            onGlyph(glyph, currX, currY);
            currX += glyph.advance;
        }
    }

    return {static_cast<u32>(std::max(maxX, currX) - startX), static_cast<u32>(currY - startY)};
}

/// A copy of `string` cut to the longest prefix narrower than `maxLength`, followed by "…".
/// Meant for texts already known to be too wide: it always drops at least the last character.
inline std::string limitStringLength(Fonts& fonts, std::string string, bool monospace, float fontSize,
                                     s32 maxLength) {
    if (string.size() < 2) return string;

    s64 currX = 0;
    size_t strPos = 0;
    ssize_t codepointWidth = 0;
    do {
        u32 cp = 0;
        codepointWidth = decode_utf8(&cp, reinterpret_cast<const u8*>(string.c_str()) + strPos);
        if (codepointWidth <= 0) break;
        strPos += static_cast<size_t>(codepointWidth);

        if (usableFontSize(fontSize) && fonts.loaded()) {
            stbtt_fontinfo* font = fonts.fontFor(cp);
            int advance = 0;
            stbtt_GetCodepointHMetrics(font, monospace ? 'W' : static_cast<int>(cp), &advance, nullptr);
            currX += static_cast<s64>(stbtt_ScaleForPixelHeight(font, fontSize) * static_cast<float>(advance));
        }
    } while (string[strPos] != '\0' && string[strPos] != '\n' && currX < maxLength);

    return string.substr(0, static_cast<size_t>(static_cast<ssize_t>(strPos) - codepointWidth)) + "\xE2\x80\xA6";
}

/// The visible glyphs of one text line, waiting to be drawn together in one pass over the runs
/// they cover (see drawLine).
class GlyphLine {
public:
    static constexpr size_t Capacity = 64;

    struct Placed {
        const Glyph* glyph;
        s64 left, top;  // the bitmap's first pixel
        s64 right() const { return left + glyph->width; }
        s64 bottom() const { return top + glyph->height; }
    };

    bool empty() const { return m_count == 0; }
    bool full() const { return m_count == Capacity; }
    const Placed* begin() const { return m_placed; }
    const Placed* end() const { return m_placed + m_count; }
    /// The union of the glyphs' bitmaps; meaningless while the line is empty.
    s64 x0() const { return m_x0; }
    s64 y0() const { return m_y0; }
    s64 x1() const { return m_x1; }
    s64 y1() const { return m_y1; }

    void clear() {
        m_count = 0;
        m_x0 = m_y0 = INT64_MAX;
        m_x1 = m_y1 = INT64_MIN;
    }

    /// A glyph with a bitmap whose first pixel is (left, top); the line must not be full.
    void add(const Glyph& glyph, s64 left, s64 top) {
        const Placed p{&glyph, left, top};
        m_x0 = std::min(m_x0, p.left), m_y0 = std::min(m_y0, p.top);
        m_x1 = std::max(m_x1, p.right()), m_y1 = std::max(m_y1, p.bottom());
        m_placed[m_count++] = p;
    }

private:
    Placed m_placed[Capacity];
    size_t m_count = 0;
    s64 m_x0 = INT64_MAX, m_y0 = INT64_MAX, m_x1 = INT64_MIN, m_y1 = INT64_MIN;
};

/// Where a line's levels are gathered, eight to a run, one byte each in memory order: two layers
/// of Band rows of `stride` runs, run k of a row holding the pixels from the line's first x + 8k
/// on. All zero between uses, each pass clearing the runs it drew. The glyphs' levels are OR-ed
/// into whole aligned runs, so that every load of a run finds the store before it at the same
/// address and of the same size.
struct LineRuns {
    static constexpr s32 Band = 32;  // rows, even: row pairs are drawn together
    s32 stride = 0;
    std::vector<u64> runs;

    void prepare(s32 framebufferWidth) {
        stride = framebufferWidth / 8 + 2;
        const size_t needed = 2 * Band * static_cast<size_t>(stride);
        if (runs.size() < needed) runs.assign(needed, 0);
    }
};

/// The top bit of each byte of `v` that is not 0, all else clear; the bytes are levels (at most 15).
inline u64 coveredBits(u64 v) { return (v + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull; }

/// Two runs of levels, one byte each, as sixteen words: `top` the first eight, `bottom` the rest.
[[gnu::always_inline]] inline Words16 widenLevels(u64 top, u64 bottom) { return widen(bytesOf(top, bottom)); }

/// What the ink makes of sixteen words that all hold one colour, for each of the 16 levels: a
/// table looked up a byte at a time, where processors look bytes up by an index vector in one
/// instruction. Glyphs mostly lie on a plain fill or a plain highlight, so that one table serves
/// most runs of a line.
template <bool Opaque>
struct InkTable {
    Words16 under{};  // the colour, in every word
    bool valid = false;
    Bytes16 low{}, high{};  // the results' low and high bytes, by level

    [[gnu::always_inline]] void build(const Ink<Words16, Opaque>& ink, u16 word) {
        const Words16 levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        const Bytes32 drawn = as<Bytes32>(ink.over(splat<Words16>(word), levels));
        low = evenBytes(drawn);
        high = oddBytes(drawn);
        under = splat<Words16>(word);
        valid = true;
    }

    /// The sixteen words with the levels `top` (the first eight) and `bottom` drawn, or false
    /// where they do not all hold one colour.
    [[gnu::always_inline]] bool over(Words16 words, u64 top, u64 bottom, const Ink<Words16, Opaque>& ink,
                                     Words16& drawn) {
        if (!valid || !allEqual(words, under)) {
            if (!allEqual(words, splat<Words16>(words[0]))) return false;
            build(ink, words[0]);
        }
        const Bytes16 levels = bytesOf(top, bottom);
        drawn = as<Words16>(interleaveBytes(lookupBytes(low, levels), lookupBytes(high, levels)));
        return true;
    }
};

/// The line's glyphs in `box` (inside the framebuffer), coverage reduced to 4 bits: full pixels
/// take the colour, empty ones stay, edges are blended.
///
/// A band of rows at a time, the glyphs' levels are gathered into two layers of runs: a glyph's
/// level goes to the first layer, or to the second where an earlier glyph of the line covers the
/// pixel already (antialiased edges that meet). Each pair of rows from an even one, whose runs lie
/// in 16 consecutive words, is then blended a pair of runs at once wherever they hold any level,
/// the first layer before the second. Per pixel that is drawing the glyphs one after the other, as
/// coverage 0 leaves a pixel as it was; so are the lanes outside the box. A band where three glyphs
/// cover one pixel is drawn a glyph at a time. Pixels of a last run that the framebuffer's width
/// cuts, and a last row that its height leaves unpaired, go one by one.
template <bool Opaque, bool Lookup>
[[gnu::always_inline]] inline void drawLineRows(const Canvas& canvas, const Area& box, const GlyphLine& line,
                                                Color color, LineRuns& buffer) {
    constexpr s32 Band = LineRuns::Band;
    const Ink<u16, Opaque> one(color);
    const Ink<Words16, Opaque> pair(color);
    [[maybe_unused]] InkTable<Opaque> table;
    const s32 stride = buffer.stride;
    u64* const layers[2] = {buffer.runs.data(), buffer.runs.data() + Band * stride};
    const s32 first = box.x0 & ~7;
    const s32 count = (box.x1 - first + 7) / 8;
    const s32 whole = std::clamp((canvas.width & ~7) - first, 0, count * 8) / 8;  // inside the width
    const u64 headMask = ~u64{0} << (8 * (box.x0 - first));
    const u64 tailMask = ~u64{0} >> (8 * (first + 8 * count - box.x1));
    const u32* const columns = canvas.column;

    // The levels of the glyphs [from, to) in rows [band, bandEnd); false where a third would be needed.
    const auto gather = [&](const GlyphLine::Placed* from, const GlyphLine::Placed* to, s32 band, s32 bandEnd,
                            bool& layered) __attribute__((always_inline)) {
        bool fits = true;
        s64 reach = INT64_MIN;  // right of every pixel the glyphs so far put in the band
        for (const GlyphLine::Placed* p = from; p != to; p++) {
            const s64 r0 = std::max<s64>({p->top, box.y0, band}), r1 = std::min<s64>(p->bottom(), bandEnd);
            const s64 x0 = std::max<s64>(p->left, box.x0), x1 = std::min<s64>(p->right(), box.x1);
            if (r0 >= r1 || x0 >= x1) continue;
            // A glyph right of all those before it shares no pixel with them: its levels are OR-ed
            // into the first layer as they are. Most glyphs of a line are such.
            const bool apart = x0 >= reach;
            reach = std::max(reach, x1);
            const s64 width = p->glyph->width;
            const u8* const levels = p->glyph->levels.get() + (r0 - p->top) * width;
            for (s64 k = (x0 - first) / 8; k <= (x1 - 1 - first) / 8; k++) {
                // The run's eight levels in each row: read from the same column of every row (the levels
                // end in slack for a read past the last), shifted and masked where the run passes an
                // edge of the bitmap. Lanes are bytes in memory order.
                const s64 at = first + 8 * k - p->left;
                const s64 offset = std::max<s64>(at, 0);
                const s32 shift = static_cast<s32>(8 * (offset - at));
                const s64 inside = width - at;
                const u64 mask = inside < 8 ? ~u64{0} >> (8 * (8 - inside)) : ~u64{0};
                const u8* row = levels + offset;
                u64* under = layers[0] + (r0 - band) * stride + k;
                if (apart) {
                    for (s64 r = r0; r < r1; r++, row += width, under += stride) {
                        u64 v;
                        std::memcpy(&v, row, sizeof v);
                        *under |= (v << shift) & mask;
                    }
                    continue;
                }
                for (s64 r = r0; r < r1; r++, row += width, under += stride) {
                    u64 v;
                    std::memcpy(&v, row, sizeof v);
                    v = (v << shift) & mask;
                    if (*under == 0) {  // most runs hold one glyph
                        *under = v;
                        continue;
                    }
                    const u64 shared = coveredBits(v) & coveredBits(*under);
                    if (shared == 0) {
                        *under |= v;
                        continue;
                    }
                    const u64 lanes = (shared >> 7) * 0xFF;
                    u64& over = under[Band * stride];
                    if ((coveredBits(over) & shared) != 0) fits = false;
                    *under |= v & ~lanes;
                    over |= v & lanes;
                    layered = true;
                }
            }
        }
        return fits;
    };

    // One pixel of a layer's row by itself.
    const auto pixel = [&](u64* runs, s32 x, s32 y) __attribute__((always_inline)) {
        const u16 level = (runs[(x - first) / 8] >> (8 * ((x - first) % 8))) & 0xFF;
        u16& word = canvas.fb[canvas.row[y] + columns[x]];
        if (level != 0) word = one.over(word, level);
    };

    // Blends the gathered rows [band, bandEnd) and clears them.
    // Lambdas inlined, so that they are compiled for the target of the caller (the variant).
    const auto blend = [&](s32 band, s32 bandEnd, bool layered) __attribute__((always_inline)) {
        const s32 rows = bandEnd - band;
        for (s32 l = 0; l < (layered ? 2 : 1); l++)  // the second layer holds nothing otherwise
            for (s32 r = 0; r < rows; r++) {
                layers[l][r * stride] &= headMask;
                layers[l][r * stride + count - 1] &= tailMask;
            }
        for (s32 r = 0; r < rows; r += 2) {
            const s32 y = band + r;
            for (s32 l = 0; l < (layered ? 2 : 1); l++) {
                u64* const top = layers[l] + r * stride;
                u64* const bottom = top + stride;
                if (y + 1 >= canvas.height) {  // a last row without its pair
                    for (s32 x = first; x < box.x1; x++) pixel(top, x, y);
                    std::fill(top, top + count, 0);
                    continue;
                }
                u16* const words = canvas.fb + canvas.row[y];  // row y + 1 follows each run of row y
                for (s32 k = 0; k < whole; k++) {
                    if ((top[k] | bottom[k]) == 0) continue;
                    u16* const at = words + columns[first + 8 * k];
                    Words16 under;
                    std::memcpy(&under, at, sizeof under);
                    Words16 drawn;
                    bool looked = false;
                    if constexpr (Lookup) looked = table.over(under, top[k], bottom[k], pair, drawn);
                    if (!looked) drawn = pair.over(under, widenLevels(top[k], bottom[k]));
                    std::memcpy(at, &drawn, sizeof drawn);
                    top[k] = bottom[k] = 0;
                }
                for (s32 k = whole; k < count; k++) {
                    for (s32 x = first + 8 * k; x < std::min(first + 8 * k + 8, box.x1); x++) {
                        pixel(top, x, y);
                        pixel(bottom, x, y + 1);
                    }
                    top[k] = bottom[k] = 0;
                }
            }
        }
    };

    for (s32 band = box.y0 & ~1; band < box.y1; band += Band) {
        const s32 bandEnd = std::min(band + Band, box.y1);
        bool layered = false;
        if (gather(line.begin(), line.end(), band, bandEnd, layered)) {
            blend(band, bandEnd, layered);
            continue;
        }
        for (u64* layer : layers) std::fill(layer, layer + (bandEnd - band) * stride, 0);
        for (const GlyphLine::Placed& p : line) {
            bool unused = false;
            gather(&p, &p + 1, band, bandEnd, unused);
            blend(band, bandEnd, false);
        }
    }
}

/// setPixel / setPixelBlendDst of the glyphs' levels; the ink's tables where the variant looks
/// bytes up in one instruction.
struct DrawLine {
    template <typename Vectors>
    [[gnu::always_inline]] static void run(const Canvas& canvas, const Area& box, const GlyphLine& line, Color color,
                                           LineRuns& runs) {
        if (color.a == 15)
            drawLineRows<true, Vectors::byteLookup>(canvas, box, line, color, runs);
        else
            drawLineRows<false, Vectors::byteLookup>(canvas, box, line, color, runs);
    }
};

/// The line's glyphs clipped to `area`, in one pass over the runs they cover.
inline void drawLine(const Canvas& canvas, const Area& area, const GlyphLine& line, Color color, LineRuns& runs) {
    if (line.empty()) return;
    const Area box = area.intersect(line.x0(), line.y0(), line.x1(), line.y1());
    if (box.empty()) return;
    runChosen<DrawLine>(canvas, box, line, color, runs);
}

}  // namespace vro::gfx::detail
