// Text: how a UTF-8 string is laid out glyph by glyph (pen movement, line breaks, the width
// limit), how a text is cut to fit with an ellipsis, and how one glyph's coverage is drawn in runs.
#pragma once

#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/fonts.hpp>
#include <vireo/gfx/surface.hpp>

#include <vireo/cfg.hpp>

#include <algorithm>
#include <cstring>
#include <cwctype>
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
/// onGlyph(glyph, penX, penY, cp) for every character but line breaks, and returns the widest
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

    while (true) {
        if (maxWidth > 0 && maxWidth < currX - startX) break;

        u32 cp = *pos;
        if (cp >= 0x80) {  // ASCII is its own code
            const ssize_t length = decode_utf8(&cp, pos);
            if (length <= 0) break;
            pos += length;
        } else {
            pos++;
        }
        if (cp == 0) break;

        if (cp == '\n') {
            maxX = std::max(maxX, currX);
            currX = startX;
            currY = static_cast<s64>(static_cast<float>(currY) + fontSize);
        } else {
            const Glyph& glyph = GlyphCache::get().find(fonts, cp, fontSize, monospace);
            onGlyph(glyph, currX, currY, cp);
            currX += static_cast<s64>(static_cast<float>(glyph.xAdvance) * glyph.currFontSize);
        }

        if (*pos == '\0') break;
    }

    return {static_cast<u32>(std::max(maxX, currX) - startX), static_cast<u32>(currY - startY)};
}

/// Whether a laid-out character leaves marks: spaces and characters without a bitmap do not.
inline bool visibleGlyph(const Glyph& glyph, u32 cp) {
    if (!glyph.hasBitmap()) return false;
    // White space in ASCII is the same in every locale: space and \t to \r.
    if (cp < 0x80) return cp != ' ' && (cp < '\t' || cp > '\r');
    return !std::iswspace(static_cast<wint_t>(cp));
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

/// A glyph drawn into runs: framebuffer pixel (x, y) takes the level of bitmap pixel
/// (x - left, y - top); pixels beside the bitmap read level 0, which leaves them as they are.
template <bool Opaque>
struct GlyphRuns {
    Ink<u16, Opaque> one;
    Ink<Words8, Opaque> eight;
    const u8* levels;
    s32 width;
    s64 left, top;
    const u8* rowLevels = nullptr;

    void row(s32 y) { rowLevels = levels + static_cast<size_t>(y - top) * static_cast<size_t>(width); }
    /// The eight levels from bitmap column `from` on, one a byte: read as one integer (the levels
    /// end in slack for that) and shifted and masked where the run passes an edge of the row.
    u64 eightLevels(s64 from) const {
        u64 v;
        if (from >= 0) {
            std::memcpy(&v, rowLevels + from, sizeof v);
        } else {
            std::memcpy(&v, rowLevels, sizeof v);
            v <<= 8 * -from;  // lanes are bytes in memory order
        }
        const s64 inside = width - from;
        if (inside < 8) v &= inside <= 0 ? 0 : ~u64{0} >> (8 * (8 - inside));
        return v;
    }
    void whole(u16* words, s32 x) const {
        const u64 level = eightLevels(x - left);
        if (level == 0) return;
        store8(words, eight.over(load8(words), widen(level)));
    }
    /// Eight levels, one a byte, as eight words.
    static Words8 widen(u64 bytes) {
        typedef u8 Bytes8 __attribute__((vector_size(8)));
        Bytes8 b;
        std::memcpy(&b, &bytes, sizeof b);
        return __builtin_convertvector(b, Words8);
    }
    void part(u16* words, s32 x, s32 count) const {
        for (s32 i = 0; i < count; i++) {
            const s64 at = x + i - left;
            words[i] = one.over(words[i], at >= 0 && at < width ? u16{rowLevels[at]} : u16{0});
        }
    }
};

/// The glyph's bitmap with its first pixel at (left, top), clipped to `area`. Coverage reduced to
/// 4 bits: full pixels take the colour, empty ones stay, edges are blended. Rows the glyph covers
/// entirely in x are widened to whole runs, whose extra pixels read coverage 0 and keep their value.
inline void drawGlyph(const Canvas& canvas, const Area& area, const Glyph& glyph, s64 left, s64 top, Color color) {
    const Area box = area.intersect(left, top, left + glyph.width, top + glyph.height);
    if (box.empty() || !glyph.hasBitmap()) return;

    // Widening reaches at most 7 pixels left of the bitmap and 7 right of it, which read level 0.
    Area span = box;
    if (box.x0 == left && box.x1 == left + glyph.width) {
        span.x0 &= ~7;
        span.x1 = std::min<s32>((span.x1 + 7) & ~7, cfg::FramebufferWidth);
    }
    const auto draw = [&](auto runs) { canvas.forEachRun(span, runs); };
    if (color.a == 15)
        draw(GlyphRuns<true>{Ink<u16, true>(color), Ink<Words8, true>(color), glyph.levels.get(), glyph.width, left,
                             top});
    else
        draw(GlyphRuns<false>{Ink<u16, false>(color), Ink<Words8, false>(color), glyph.levels.get(), glyph.width,
                              left, top});
}

}  // namespace vro::gfx::detail
