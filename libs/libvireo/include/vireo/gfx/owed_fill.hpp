// The deferred background fill: in a frame drawn by damage, a fill of the whole buffer is not
// stored at once but owed, and each drawing call stores the owed pieces it is about to touch.
#pragma once

#include <vireo/gfx/damage.hpp>
#include <vireo/gfx/shapes.hpp>
#include <vireo/gfx/surface.hpp>

#include <climits>

namespace vro::gfx::detail {

class OwedFill {
public:
    /// Everywhere: the whole buffer.
    static constexpr Area Everywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

    bool empty() const { return m_region.empty(); }

    /// `region` is to hold `word`, stored when something draws there or at the frame's end.
    void owe(const Region& region, u16 word) {
        m_region = region;
        m_word = word;
    }

    /// Nothing is owed: what was is about to be stored over.
    void forgive() { m_region.clear(); }

    /// `area` is about to be stored over whatever it holds: no fill is owed there any more. When
    /// the pieces left would not fit, the fill stays owed, and the drawing call settles what it meets.
    void cover(const Area& area) {
        if (!m_region.empty()) m_region.subtract(area);
    }

    /// `canvas` with the owed fill of the rectangles that meet `touched` stored: the only way the
    /// drawing calls reach the buffer, so that none draws under a fill still to come.
    [[gnu::always_inline]] Canvas settled(const Canvas& canvas, const Area& touched = Everywhere) {
        if (!m_region.empty()) [[unlikely]]
            settle(canvas, touched);
        return canvas;
    }

private:
    void settle(const Canvas& canvas, const Area& touched) {
        m_region.extract(touched, [&](const Area& r) { storeRect(canvas, r, m_word); });
    }

    Region m_region;  // inside the frame's damage
    u16 m_word = 0;
};

}  // namespace vro::gfx::detail
