// What changed on screen from one frame to the next, as a small set of disjoint rectangles: the
// renderer clips every drawing call to it, so that a frame redraws only those pixels.
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/gfx/surface.hpp>

#include <algorithm>
#include <array>
#include <iterator>

namespace vro::gfx {

/// A set of pixels kept as at most Capacity disjoint rectangles; past that it grows to the
/// bounding box of everything added, which holds every pixel and more. Disjoint, so that a clipped
/// drawing call still blends each pixel once.
class Region {
public:
    static constexpr size_t Capacity = 24;

    Region() = default;
    // Only the rectangles in use are copied: a frame copies its damage a few times.
    Region(const Region& other) { *this = other; }
    Region& operator=(const Region& other) {
        std::copy_n(other.m_rects.begin(), other.m_count, m_rects.begin());
        m_count = other.m_count;
        m_bounds = other.m_bounds;
        return *this;
    }

    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }
    const detail::Area* begin() const { return m_rects.data(); }
    const detail::Area* end() const { return m_rects.data() + m_count; }

    void clear() { m_count = 0; }

    /// The bounding box of the region; meaningless while it is empty.
    const detail::Area& bounds() const { return m_bounds; }

    /// Adds the half-open rectangle [x0, x1) × [y0, y1), clipped to the framebuffer.
    void add(s64 x0, s64 y0, s64 x1, s64 y1) {
        const detail::Area screen{0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight};
        const detail::Area a = screen.intersect(x0, y0, x1, y1);
        if (!a.empty()) addArea(a);
    }

    void add(const Region& other) {
        for (const detail::Area& a : other) addArea(a);
    }

    /// Whether any pixel of [x0, x1) × [y0, y1) is in the region.
    bool intersects(s64 x0, s64 y0, s64 x1, s64 y1) const {
        if (m_count == 0 || x1 <= m_bounds.x0 || m_bounds.x1 <= x0 || y1 <= m_bounds.y0 || m_bounds.y1 <= y0) return false;
        for (const detail::Area& a : *this)
            if (x0 < a.x1 && a.x0 < x1 && y0 < a.y1 && a.y0 < y1) return true;
        return false;
    }

    /// Takes [a] out of the region, cutting the rectangles it meets into what lies beside it;
    /// false, leaving the region as it was, when the pieces would not fit.
    bool subtract(const detail::Area& a) {
        if (a.empty() || !intersects(a.x0, a.y0, a.x1, a.y1)) return true;
        std::array<detail::Area, Capacity> kept;
        size_t count = 0;
        for (const detail::Area& r : *this) {
            const detail::Area cut = r.intersect(a.x0, a.y0, a.x1, a.y1);
            if (cut.empty()) {
                if (count == Capacity) return false;
                kept[count++] = r;
                continue;
            }
            const detail::Area beside[4] = {{r.x0, r.y0, r.x1, cut.y0},
                                            {r.x0, cut.y1, r.x1, r.y1},
                                            {r.x0, cut.y0, cut.x0, cut.y1},
                                            {cut.x1, cut.y0, r.x1, cut.y1}};
            for (const detail::Area& piece : beside) {
                if (piece.empty()) continue;
                if (count == Capacity) return false;
                kept[count++] = piece;
            }
        }
        std::copy_n(kept.begin(), count, m_rects.begin());
        m_count = count;
        updateBounds();
        return true;
    }

    /// Hands f each rectangle that meets [a] and takes it out of the region.
    template <typename F>
    void extract(const detail::Area& a, F&& f) {
        if (a.empty() || !intersects(a.x0, a.y0, a.x1, a.y1)) return;
        size_t count = 0;
        for (size_t i = 0; i < m_count; i++) {
            const detail::Area r = m_rects[i];
            if (!r.intersect(a.x0, a.y0, a.x1, a.y1).empty())
                f(r);
            else
                m_rects[count++] = r;
        }
        m_count = count;
        updateBounds();
    }

    /// How many pixels the region holds.
    s64 pixels() const {
        s64 n = 0;
        for (const detail::Area& a : *this) n += s64(a.x1 - a.x0) * (a.y1 - a.y0);
        return n;
    }

private:
    /// `a` minus what the region holds already, as up to four pieces per rectangle in the way.
    void addArea(const detail::Area& a) {
        for (const detail::Area& o : *this)
            if (o.x0 <= a.x0 && o.y0 <= a.y0 && a.x1 <= o.x1 && a.y1 <= o.y1) return;  // held already
        detail::Area pieces[Capacity + 4];
        size_t count = 0;
        pieces[count++] = a;
        for (size_t r = 0; r < m_count && count > 0; r++) {
            const detail::Area o = m_rects[r];
            // Pieces that meet o are replaced by what lies above, below, left and right of it.
            for (size_t i = 0; i < count;) {
                const detail::Area p = pieces[i];
                if (p.x1 <= o.x0 || o.x1 <= p.x0 || p.y1 <= o.y0 || o.y1 <= p.y0) {
                    i++;
                    continue;
                }
                pieces[i] = pieces[--count];
                if (count + 4 > std::size(pieces)) return collapse(a);
                const s32 top = std::max(p.y0, o.y0), bottom = std::min(p.y1, o.y1);
                if (p.y0 < o.y0) pieces[count++] = {p.x0, p.y0, p.x1, o.y0};
                if (o.y1 < p.y1) pieces[count++] = {p.x0, o.y1, p.x1, p.y1};
                if (p.x0 < o.x0) pieces[count++] = {p.x0, top, o.x0, bottom};
                if (o.x1 < p.x1) pieces[count++] = {o.x1, top, p.x1, bottom};
                // The new pieces lie outside o: the scan goes on with the one moved to i.
            }
        }
        if (m_count + count > Capacity) return collapse(a);
        if (m_count == 0) m_bounds = a;
        m_bounds = {std::min(m_bounds.x0, a.x0), std::min(m_bounds.y0, a.y0), std::max(m_bounds.x1, a.x1),
                    std::max(m_bounds.y1, a.y1)};
        for (size_t i = 0; i < count; i++) m_rects[m_count++] = pieces[i];
    }

    void updateBounds() {
        if (m_count == 0) return;
        m_bounds = m_rects[0];
        for (const detail::Area& r : *this)
            m_bounds = {std::min(m_bounds.x0, r.x0), std::min(m_bounds.y0, r.y0), std::max(m_bounds.x1, r.x1),
                        std::max(m_bounds.y1, r.y1)};
    }

    /// The bounding box of the region and `a`, as the region's one rectangle.
    void collapse(const detail::Area& a) {
        detail::Area box = a;
        for (const detail::Area& r : *this) {
            box.x0 = std::min(box.x0, r.x0);
            box.y0 = std::min(box.y0, r.y0);
            box.x1 = std::max(box.x1, r.x1);
            box.y1 = std::max(box.y1, r.y1);
        }
        m_rects[0] = box;
        m_bounds = box;
        m_count = 1;
    }

    std::array<detail::Area, Capacity> m_rects{};
    size_t m_count = 0;
    detail::Area m_bounds{0, 0, 0, 0};
};

}  // namespace vro::gfx
