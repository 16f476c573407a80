// HUD geometry: where on the screen a HUD is drawn and how large its framebuffer is. A HUD is a
// screen shown over the game without taking the controllers; its layer is as small as its box.
#pragma once

#include <vireo/platform.hpp>

#include <algorithm>

namespace vro {

/// The screen as a grid of 1280 × 720 framebuffer pixels: the compositor scales every layer by
/// 1.5 onto the 1920 × 1080 screen, and the touch screen reports its points on this grid.
inline constexpr s32 ScreenGridWidth = 1280;
inline constexpr s32 ScreenGridHeight = 720;

/// A corner of the screen, for HudGeometry::inCorner.
enum class ScreenCorner : u8 { TopLeft, TopRight, BottomLeft, BottomRight };

/// A box on the screen grid: its top-left corner and its size, in framebuffer pixels. The panel
/// of a normal screen is {0, 0, 448, 720}; a HUD strip at the top is {0, 0, 448, 48}.
struct HudGeometry {
    s32 x = 0, y = 0;
    s32 width = 0, height = 0;

    bool operator==(const HudGeometry&) const = default;

    /// A width × height box in `corner`, `margin` pixels from both of its edges.
    static constexpr HudGeometry inCorner(ScreenCorner corner, s32 width, s32 height, s32 margin = 0) {
        const bool right = corner == ScreenCorner::TopRight || corner == ScreenCorner::BottomRight;
        const bool bottom = corner == ScreenCorner::BottomLeft || corner == ScreenCorner::BottomRight;
        return HudGeometry{right ? ScreenGridWidth - width - margin : margin,
                           bottom ? ScreenGridHeight - height - margin : margin, width, height}
            .fitted();
    }

    /// The box made usable: its size cut to between 1 pixel and the whole screen, then moved
    /// (never shrunk) until it lies wholly on the screen.
    constexpr HudGeometry fitted() const {
        HudGeometry g;
        g.width = std::clamp(width, s32(1), ScreenGridWidth);
        g.height = std::clamp(height, s32(1), ScreenGridHeight);
        g.x = std::clamp(x, s32(0), ScreenGridWidth - g.width);
        g.y = std::clamp(y, s32(0), ScreenGridHeight - g.height);
        return g;
    }

    /// Whether the grid point (px, py) lies in the box.
    constexpr bool contains(s64 px, s64 py) const { return px >= x && px < s64(x) + width && py >= y && py < s64(y) + height; }
};

namespace impl {

/// Where a normal screen, which takes the controllers, is drawn: the left part of the screen.
inline constexpr HudGeometry PanelGeometry{0, 0, 448, 720};

/// A touch point of the touch screen (screen grid) as a point of the framebuffer in `box`;
/// false when it lies outside the box. The layer is the framebuffer scaled as the grid is, so
/// this is only a shift: for the panel at the origin it changes nothing.
inline bool touchInBox(const HidTouchState& touch, const HudGeometry& box, HidTouchState& out) {
    if (!box.contains(touch.x, touch.y)) return false;
    out = touch;
    out.x = touch.x - static_cast<u32>(box.x);
    out.y = touch.y - static_cast<u32>(box.y);
    return true;
}

}  // namespace impl

}  // namespace vro
