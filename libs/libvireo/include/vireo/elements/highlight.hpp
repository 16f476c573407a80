// The default focus feedback of every element: the black backdrop, the click flash that fades
// out over it, the pulsing highlight frame, and the jolt of that frame after a refused focus move.
// The track bar (track_bar.hpp) draws its own variant with the same colours and shake.
#pragma once

#include <vireo/element.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vro::impl {

/// Pulse phase of the default highlight, one for the process; +0.1 per highlight drawn.
inline float highlightCounter = 0.0f;

/// How long a shake of the highlight lasts, measured on the system clock.
inline constexpr std::chrono::milliseconds HighlightShakeDuration{100};

/// The highlight colour at `pulse` (0 to 1): from the theme's light colour (by default light
/// cyan, 8, 15, 15) to its dark one (blue, 2, 8, 12).
inline Color highlightColor(const Theme& theme, float pulse, u8 alpha) {
    const Color l = theme.highlightLight, d = theme.highlightDark;
    const auto mix = [pulse](int from, int to) {
        return static_cast<u8>(static_cast<float>(from) - static_cast<float>(from - to) * pulse);
    };
    return Color(mix(l.r, d.r), mix(l.g, d.g), mix(l.b, d.b), alpha);
}

/// The highlight offset for a shake of `s` pixels toward `direction`, at most `amplitude` either way.
inline std::pair<s32, s32> shakeOffset(FocusDirection direction, s32 s, s32 amplitude) {
    s32 dx = 0, dy = 0;
    switch (direction) {
        case FocusDirection::Up: dy = -s; break;
        case FocusDirection::Down: dy = s; break;
        case FocusDirection::Left: dx = -s; break;
        case FocusDirection::Right: dx = s; break;
        default: break;
    }
    const auto clamp = [amplitude](s32 v) { return v < -amplitude ? -amplitude : (v > amplitude ? amplitude : v); };
    return {clamp(dx), clamp(dy)};
}

}  // namespace vro::impl

namespace vro::elm {

inline void Element::drawFocusBackground(gfx::Renderer* renderer) {
    renderer->drawRect(m_x, m_y, m_width, m_height, gfx::Renderer::a(theme().focusBackdrop));
    if (m_clickAnimationProgress > 0) {
        drawClickAnimation(renderer);
        m_clickAnimationProgress--;
    }
}

inline void Element::drawClickAnimation(gfx::Renderer* renderer) {
    const float left =
        static_cast<float>(m_clickAnimationProgress) / static_cast<float>(style::ListItemHighlightLength);
    const Color peak = theme().clickFlash;
    const auto fade = [left](int level) { return static_cast<u8>(static_cast<float>(level) * left); };
    const Color color(fade(peak.r), fade(peak.g), fade(peak.b), static_cast<u8>(peak.a));
    renderer->drawRect(m_x, m_y, m_width, m_height, gfx::Renderer::a(color));
}

inline Color Element::defaultHighlightColor() const {
    return impl::highlightColor(theme(), (std::sin(impl::highlightCounter) + 1.0f) / 2.0f, 15);
}

inline void Element::drawHighlight(gfx::Renderer* renderer) {
    m_defaultHighlightDrawn = true;
    const float pulse = (std::sin(impl::highlightCounter) + 1.0f) / 2.0f;
    const Theme& look = theme();
    const Color color = impl::highlightColor(look, pulse, 15);
    impl::highlightCounter += 0.1f;

    const auto [dx, dy] = shakeOffsetNow();

    const s32 x = m_x + dx, y = m_y + dy, w = m_width, h = m_height;
    const s32 t = look.highlightWidth;
    // The bars lie around the rectangle: a frame that redraws nothing there skips them.
    if (w >= 0 && h >= 0 && !renderer->needsDrawing(s64(x) - t, s64(y) - t, s64(x) + w + t, s64(y) + h + t)) return;
    const Color c = gfx::Renderer::a(color);
    renderer->drawRect(x - t, y - t, w + 2 * t, t, c);
    renderer->drawRect(x - t, y + h, w + 2 * t, t, c);
    renderer->drawRect(x - t, y, t, h, c);
    renderer->drawRect(x + w, y, t, h, c);
}

inline std::pair<s32, s32> Element::shakeOffsetNow() {
    if (!m_highlightShaking) return {0, 0};
    const auto t = SystemClock::now() - shakeStart();
    if (t >= impl::HighlightShakeDuration) {
        m_highlightShaking = false;
        if (m_shakeKept) dropShakeStart();
        return {0, 0};
    }
    const s32 amplitude = std::rand() % 5 + 5;
    const s32 s = shakeAnimation(t, static_cast<float>(amplitude));
    return impl::shakeOffset(m_highlightShakingDirection, s, amplitude);
}

inline s32 Element::shakeAnimation(SystemClock::duration t, float a) {
    // The sine sits in the exponent: the jolt swings between about `a` and almost nothing.
    constexpr float w = 0.2f;
    constexpr float tau = 0.05f;
    const auto ms = static_cast<float>(t.count() / 1'000'000);
    const float value = std::round(a * std::exp(-(tau * ms) * std::sin(w * ms)));
    // Far outside the shake's 100 ms the exponent can overflow the integer range.
    if (!(std::fabs(value) < 1e9f)) return value < 0 ? -1'000'000'000 : 1'000'000'000;
    return static_cast<s32>(value);
}

}  // namespace vro::elm
