// Small pieces the text-showing elements share: a text compared a word at a time, and a text cut
// to a width with its ellipsis counted.
#pragma once

#include <vireo/renderer.hpp>

#include <cstring>
#include <string>

namespace vro::impl {

/// a == b, compared inline a word at a time (the last word overlapping the one before): an item
/// compares its texts in every frame.
inline bool sameText(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char *p = a.data(), *q = b.data();
    const auto word = [](const char* s) {
        u64 w;
        std::memcpy(&w, s, 8);
        return w;
    };
    const auto half = [](const char* s) {
        u32 w;
        std::memcpy(&w, s, 4);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(p + i) != word(q + i)) return false;
        return word(p + n - 8) == word(q + n - 8);
    }
    if (n >= 4) return half(p) == half(q) && half(p + n - 4) == half(q + n - 4);
    for (size_t i = 0; i < n; i++)
        if (p[i] != q[i]) return false;
    return true;
}

/// `text` when it is at most `width` pixels wide at `size`, else its longest prefix that fits
/// together with a trailing "…" ("…" alone when not even one character does; empty for no room).
inline std::string fitToWidth(gfx::Renderer& renderer, const std::string& text, float size, s32 width) {
    if (width <= 0) return "";
    if (renderer.measureString(text.c_str(), false, size).first <= static_cast<u32>(width)) return text;
    const s32 ellipsis = static_cast<s32>(renderer.measureString("\xE2\x80\xA6", false, size).first);
    return renderer.limitStringLength(text, false, size, width - ellipsis);
}

/// fitToWidth's result and its width, kept for as long as the text, the size and the width stay
/// the same: an element drawn in every frame cuts its text once rather than in each.
class FittedText {
public:
    const std::string& fit(gfx::Renderer& renderer, const std::string& text, float size, s32 width) {
        if (!m_valid || width != m_width || size != m_size || text != m_text) {
            m_shown = fitToWidth(renderer, text, size, width);
            m_shownWidth = renderer.measureString(m_shown.c_str(), false, size).first;
            m_text = text;
            m_size = size;
            m_width = width;
            m_valid = true;
        }
        return m_shown;
    }
    /// The pen movement of the text last fitted.
    u32 shownWidth() const { return m_shownWidth; }

private:
    std::string m_text, m_shown;
    float m_size = 0;
    s32 m_width = 0;
    u32 m_shownWidth = 0;
    bool m_valid = false;
};

}  // namespace vro::impl
