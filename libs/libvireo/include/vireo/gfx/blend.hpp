// The blend kernels: the per-channel rules of setPixelBlendDst and setPixelBlendSrc done in
// integers for one word or eight at once, the runs that paint one colour, and the ink that draws
// glyph coverage.
#pragma once

#include <vireo/color.hpp>
#include <vireo/gfx/surface.hpp>

#include <algorithm>

namespace vro::gfx::detail {

/// The integer form of blendColor for all channels of one word (u16) or eight (Words8). After a
/// mask the even channels (red, blue) and the odd ones (green, alpha) sit one per byte, where
/// c × a + s × (15 − a) ≤ 225 cannot carry into the next byte, and n / 15 = (n + n / 16 + 1) / 16
/// for every n ≤ 225 stays inside the byte as well.
///
/// Every function that takes or gives vectors is always inlined: the drawing loops are compiled
/// for wider vectors on some processors (the Wide variant), and an out-of-line call between code
/// of two vector widths would not agree on how the vectors are passed.
struct Mix {
    template <typename W>
    [[gnu::always_inline]] static W divide15(W n) {
        return ((n + ((n >> 4) & 0x0F0F) + 0x0101) >> 4) & 0x0F0F;
    }
    /// n ≤ 30 to min(n, 15) in the low 4 bits: from 16 on, n is OR-ed with all ones.
    template <typename W>
    [[gnu::always_inline]] static W saturate15(W n) {
        return n | W(W{} - (n >> 4));
    }
    /// Red, green and blue of `s` blended with alpha a, alpha bits clear: `inverse` is 15 − a,
    /// `redBlue` (r | b << 8) × a and `green` g × a, either fixed (P = u16) or per word (P = W).
    template <typename W, typename P>
    [[gnu::always_inline]] static W channels(W s, P inverse, P redBlue, P green) {
        return divide15(W((s & 0x0F0F) * inverse + redBlue)) | divide15(W(((s >> 4) & 0x000F) * inverse + green)) << 4;
    }
    /// setPixelBlendDst: the alphas add up to at most 15.
    template <typename W, typename P>
    [[gnu::always_inline]] static W overDst(W s, P alpha, P inverse, P redBlue, P green) {
        return channels(s, inverse, redBlue, green) | saturate15(W((s >> 12) + alpha)) << 12;
    }
};

/// Blending one fixed colour.
struct Blend {
    u16 inverse = 15, redBlue = 0, green = 0, alpha = 0;  // alpha 0: every pixel stays as it was

    Blend() = default;
    explicit Blend(Color c)
        : inverse(static_cast<u16>(15 - c.a)),
          redBlue(static_cast<u16>((c.r | c.b << 8) * c.a)),
          green(static_cast<u16>(c.g * c.a)),
          alpha(c.a) {}

    template <typename W>
    W overDst(W s) const {
        return Mix::overDst(s, alpha, inverse, redBlue, green);
    }
    /// setPixelBlendSrc: the pixel keeps its alpha.
    template <typename W>
    W overSrc(W s) const {
        return Mix::channels(s, inverse, redBlue, green) | (s & 0xF000);
    }
};

/// setPixelBlendSrc's result for one word, the colour given as its red, green and blue bits
/// and an alpha of 1 to 15: an opaque colour is stored under the pixel's own alpha, a
/// translucent one blended.
inline u16 blendSrc(u16 rgb, u8 alpha, u16 word) {
    return alpha == 15 ? static_cast<u16>(rgb | (word & 0xF000))
                       : Blend(Color(static_cast<u16>(rgb | alpha << 12))).overSrc(word);
}

/// setPixelBlendDst of an opaque colour: the colour itself whatever the pixel was.
struct StoreRuns {
    u16 color;
    void row(s32) const {}
    void word(u16* w) const { *w = color; }
    void whole(u16* words, s32) const { store8(words, splat<Words8>(color)); }
    /// Fewer than eight words: stored as two stretches of 4, 2 or 1 words that overlap where
    /// `count` is not twice one of them, which for the narrow stretches that parts are (lines a
    /// pixel wide, the edges of rectangles) is cheaper than merging them into the run.
    void part(u16* words, s32, s32 count) const {
        const u64 four = 0x0001000100010001ull * color;
        if (count >= 4) {
            std::memcpy(words, &four, 8);
            std::memcpy(words + count - 4, &four, 8);
        } else if (count >= 2) {
            std::memcpy(words, &four, 4);
            std::memcpy(words + count - 2, &four, 4);
        } else if (count > 0) {
            *words = color;
        }
    }
};

/// setPixelBlendDst of a translucent colour. After a fill most runs hold the same eight words
/// as the run before them, so the last result is kept for them.
class BlendRuns {
public:
    explicit BlendRuns(Color c) : m_blend(c), m_lastResult(m_blend.overDst(Words8{})) {}

    void row(s32) const {}
    void word(u16* w) const { *w = m_blend.overDst(*w); }
    void whole(u16* words, s32) {
        if (load4(words) != m_lastLow || load4(words + 4) != m_lastHigh) {
            m_lastLow = load4(words);
            m_lastHigh = load4(words + 4);
            m_lastResult = m_blend.overDst(load8(words));
        }
        store8(words, m_lastResult);
    }
    void part(u16* words, s32 x, s32 count) const {
        u16* const run = words - (x & 7);
        const Words8 old = load8(run);
        store8(run, select(laneMask(x & 7, count), m_blend.overDst(old), old));
    }

private:
    Blend m_blend;
    u64 m_lastLow = 0, m_lastHigh = 0;  // the last run blended, initially all zero
    Words8 m_lastResult;
};

/// Calls draw(runs) with the runs that draw `color` as setPixelBlendDst does; alpha 0 leaves
/// every pixel as it was, so nothing is called.
template <typename Draw>
void paint(Color color, Draw&& draw) {
    if (color.a == 15) {
        StoreRuns runs{color.rgba};
        draw(runs);
    } else if (color.a != 0) {
        BlendRuns runs(color);
        draw(runs);
    }
}

/// How glyphs draw a text colour. Per pixel of 4-bit coverage v: v = 15 takes the colour as it
/// is, any other v blends the colour with its alpha scaled to trunc(a / 15 × v), which equals
/// a × v / 15 = (17 × a × v + 17) / 256 in integers for all 4-bit a and v; v = 0 thus leaves the
/// pixel as it was. For an opaque colour the scaled alpha is v itself and v = 15 blends to the
/// colour anyway, so two steps drop out. The factors are held as W, one word (u16) or eight
/// (Words8), so that eight-word runs find them ready in vector registers.
template <typename W, bool Opaque>
struct Ink {
    W word, alpha17, redBlue, green;

    explicit Ink(Color c)
        : word(W{} + c.rgba),
          alpha17(W{} + static_cast<u16>(17 * c.a)),
          redBlue(W{} + static_cast<u16>(c.r | c.b << 8)),
          green(W{} + static_cast<u16>(c.g)) {}

    /// The words `s` with the glyph pixels of coverage `level` drawn over them.
    [[gnu::always_inline]] W over(W s, W level) const {
        if constexpr (Opaque) {
            return Mix::overDst(s, level, W(15 - level), W(level * redBlue), W(level * green));
        } else {
            const W a = W((level * alpha17 + 17) >> 8);
            const W blended = Mix::overDst(s, a, W(15 - a), W(a * redBlue), W(a * green));
            return level == 15 ? word : blended;
        }
    }
};

}  // namespace vro::gfx::detail
