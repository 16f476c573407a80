// Sliders: a track bar for a value from 0 to 100, moved one unit per frame while Left or Right
// is held, and a step track bar with a fixed number of positions and its own key repeat. Both
// follow a finger that touches the bar. A 90-pixel row: an icon on the left, then the track with
// its handle; the focus highlight is a set of rings around the handle.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/highlight.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace vro::impl {

/// Pulse phase of the track bars' highlight, separate from the default one.
inline float trackBarHighlightCounter = 0.0f;

/// Frames a direction has been held on a step track bar; shared by all of them.
inline u32 stepTrackBarTick = 0;

}  // namespace vro::impl

namespace vro::elm {

class TrackBar : public Element {
public:
    /// The track starts this far right of the bar's left edge...
    static constexpr s32 TrackLeft = 62;
    /// ...and is this much shorter than the bar.
    static constexpr s32 TrackInset = 95;
    /// Vertical centre of the track and the handle, from the bar's top.
    static constexpr s32 TrackCenterY = 42;
    static constexpr u16 HandleRadius = 14;
    /// The track is a bar this thick, centred on TrackCenterY.
    static constexpr s32 TrackThickness = 5;
    /// The icon: pen position from the bar's corner, and size.
    static constexpr s32 IconX = 15;
    static constexpr s32 IconBaseline = 52;
    static constexpr float IconSize = 30;
    /// The focus highlight: rings of these radii, one pixel apart, around the handle.
    static constexpr u16 RingFirstRadius = 16;
    static constexpr u16 RingLastRadius = 19;

    /// `icon` is shown left of the track; the text must outlive the bar (a literal, typically).
    explicit TrackBar(const char* icon) : m_icon(icon != nullptr ? icon : "") {}
    ~TrackBar() override = default;

    Element* requestFocus(Element*, FocusDirection) override { return this; }

    bool handleInput(u64, u64 keysHeld, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        const bool left = keysHeld & HidNpadButton_AnyLeft;
        const bool right = keysHeld & HidNpadButton_AnyRight;
        if (left && right) return true;
        if (left) {
            if (m_value <= 0) return false;
            m_value--;
            m_valueChangedListener(static_cast<u8>(m_value));
            return true;
        }
        if (right) {
            if (m_value >= 100) return false;
            m_value++;
            m_valueChangedListener(static_cast<u8>(m_value));
            return true;
        }
        return false;
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32, s32, s32 initialX, s32 initialY) override {
        return followTouch(event, currX, currY, initialX, initialY, [](s32 value) { return value; });
    }

    void draw(gfx::Renderer* renderer) override {
        const Theme& look = theme();
        const s32 x = getX(), y = getY(), w = getWidth();
        const s32 trackWidth = w - TrackInset;
        const s32 handleX = x + TrackLeft + handlePos();
        const s32 cy = trackCenterY();
        m_drawn = drawnNow();

        renderer->drawRect(x, y, w, 1, gfx::Renderer::a(look.separator));
        renderer->drawString(m_icon, false, x + IconX, y + m_trackTop + IconBaseline, IconSize,
                             gfx::Renderer::a(look.text), 0);
        if (trackWidth > 0) {
            const s32 trackTop = cy - TrackThickness / 2;
            renderer->drawRect(x + TrackLeft, trackTop, trackWidth, TrackThickness, gfx::Renderer::a(look.separator));
            renderer->drawRect(x + TrackLeft, trackTop, handlePos(), TrackThickness, gfx::Renderer::a(look.accent));
        }
        renderer->drawCircle(handleX, cy, HandleRadius, true, gfx::Renderer::a(look.text));
    }

    void layout(u16, u16, u16, u16) override {
        setBoundaries(getX(), getY(), getWidth(), static_cast<s32>(style::TrackBarDefaultHeight) + m_trackTop);
    }

    /// No backdrop, and with it no click flash: the highlight alone marks a focused bar.
    void drawFocusBackground(gfx::Renderer*) override {}

    void drawHighlight(gfx::Renderer* renderer) override {
        const float pulse = (std::sin(impl::trackBarHighlightCounter) + 1.0f) / 2.0f;
        const Color color = impl::highlightColor(theme(), pulse, static_cast<u8>(13.0f - 7.0f * pulse));
        impl::trackBarHighlightCounter += 0.1f;

        const auto [dx, dy] = shakeOffsetNow();

        const s32 cx = getX() + TrackLeft + dx + handlePos();
        const s32 cy = trackCenterY() + dy;
        const Color c = gfx::Renderer::a(color);
        for (u16 radius = RingFirstRadius; radius <= RingLastRadius; radius++) renderer->drawCircle(cx, cy, radius, false, c);
    }

    virtual u8 getProgress() { return static_cast<u8>(m_value); }

    /// Sets the value (at most 100) without telling the listener.
    virtual void setProgress(u8 value) { m_value = value > 100 ? 100 : value; }

    /// The icon is the bar's text; its value is what getProgress reports.
    void describe(Description& out) override {
        out.kind = "track-bar";
        if (*m_icon != '\0') out.text = m_icon;
        out.value = std::to_string(getProgress());
    }

    /// `listener` is told the new value after each change; an empty one removes the listener.
    void setValueChangedListener(std::function<void(u8 value)> listener) {
        if (listener) {
            m_valueChangedListener = std::move(listener);
        } else {
            m_valueChangedListener = [](u8) {};
        }
    }

protected:
    const char* m_icon;
    s16 m_value = 0;
    /// Set while a touch that began on the track or the handle drags the handle: the bar then
    /// takes every phase of that touch, so the list around it does not scroll.
    bool m_interactionLocked = false;
    std::function<void(u8 value)> m_valueChangedListener = [](u8) {};
    /// Rows above the icon and the track, for bars that show more there (a label); the bar is
    /// that much taller.
    s32 m_trackTop = 0;

    s32 trackCenterY() const { return getY() + m_trackTop + TrackCenterY; }

    /// What the bar's drawing reads, beyond its rectangle: the value, the icon, the label's room.
    struct Drawn {
        bool drawn = false;
        s16 value = 0;
        const char* icon = nullptr;
        s32 trackTop = 0;
        bool operator==(const Drawn&) const = default;
    };
    Drawn drawnNow() const { return {true, m_value, m_icon, m_trackTop}; }
    bool changedSinceDrawn() const override { return !(drawnNow() == m_drawn); }

    /// The handle's offset along the track for the current value.
    u16 handlePos() const {
        const float pos = static_cast<float>(getWidth() - TrackInset) * static_cast<float>(m_value) / 100.0f;
        return pos > 0 ? static_cast<u16>(static_cast<u32>(pos)) : 0;
    }

    /// The value (0 to 100) under the track position `touchX`, or -1 when the bar has no track.
    s32 valueAt(s32 touchX) const {
        const s32 trackWidth = getWidth() - TrackInset;
        if (trackWidth <= 0) return -1;
        const s32 value = static_cast<s32>(
            std::lround(static_cast<double>(touchX - getX() - TrackLeft) * 100.0 / static_cast<double>(trackWidth)));
        return value < 0 ? 0 : (value > 100 ? 100 : value);
    }

    /// On the track or the handle: the band as high as the handle along the whole track, its
    /// ends widened by the handle's radius. The icon and the rest of the row are not.
    bool onTrack(s32 touchX, s32 touchY) const {
        const s32 left = getX() + TrackLeft - HandleRadius;
        const s32 right = getX() + TrackLeft + std::max(getWidth() - TrackInset, 0) + HandleRadius;
        const s32 cy = trackCenterY();
        return touchX >= left && touchX <= right && touchY >= cy - HandleRadius && touchY <= cy + HandleRadius;
    }

    /// Sets the value and tells the listener, as `getProgress()`, when it changed.
    void changeValue(s32 value) {
        if (value == m_value) return;
        m_value = static_cast<s16>(value);
        m_valueChangedListener(getProgress());
    }

    /// Locks the bar to a touch that begins on its track or handle and moves the handle under the
    /// finger, passing each new value through `snap`. A touch that turns into a mostly vertical
    /// drag is the list's: the bar lets go and returns to the value it had before the touch.
    template <typename Snap>
    bool followTouch(TouchEvent event, s32 currX, s32 currY, s32 initialX, s32 initialY, Snap snap) {
        if (event == TouchEvent::Touch) {
            m_interactionLocked = onTrack(currX, currY);
            m_touchOrigin = {currX, currY};
            m_dragDirectionKnown = false;
            m_valueBeforeTouch = m_value;
        } else if (!m_touchOrigin.matches(initialX, initialY)) {
            // A lock left from a touch whose release this bar never heard must not catch a new one.
            m_interactionLocked = false;
        }
        if (!m_interactionLocked) return false;

        if (event == TouchEvent::Release) {
            m_interactionLocked = false;
            return true;
        }
        if (event == TouchEvent::Scroll && !m_dragDirectionKnown) {
            m_dragDirectionKnown = true;
            if (std::abs(s64(currY) - initialY) > std::abs(s64(currX) - initialX)) {
                m_interactionLocked = false;
                changeValue(m_valueBeforeTouch);
                return false;
            }
        }

        const s32 raw = valueAt(currX);
        if (raw >= 0) changeValue(snap(raw));
        return true;
    }

private:
    Drawn m_drawn;
    TouchOrigin m_touchOrigin;
    bool m_dragDirectionKnown = false;
    s16 m_valueBeforeTouch = 0;
};

class StepTrackBar : public TrackBar {
public:
    /// `numSteps` is kept to 2 to 101 positions, so that every step is at least one unit wide.
    StepTrackBar(const char* icon, size_t numSteps)
        : TrackBar(icon), m_numSteps(static_cast<u8>(numSteps < 2 ? 2 : (numSteps > 101 ? 101 : numSteps))) {}
    ~StepTrackBar() override = default;

    bool handleInput(u64, u64 keysHeld, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        u32& tick = impl::stepTrackBarTick;
        const bool left = keysHeld & HidNpadButton_AnyLeft;
        const bool right = keysHeld & HidNpadButton_AnyRight;
        if (left && right) {
            tick = 0;
            return true;
        }
        if (!left && !right) {
            tick = 0;
            return false;
        }
        if (tick == 0 || (tick > 20 && tick % 3 == 0)) {
            // One step along the positions themselves: stepping by the width from the last one,
            // which sits at 100, would land between them.
            const u8 index = getProgress();
            if (left && index > 0) {
                m_value = static_cast<s16>(stepValue(static_cast<u8>(index - 1)));
            } else if (right && index + 1 < m_numSteps) {
                m_value = static_cast<s16>(stepValue(static_cast<u8>(index + 1)));
            } else {
                return false;
            }
            m_valueChangedListener(getProgress());
        }
        tick++;
        return true;
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32, s32, s32 initialX, s32 initialY) override {
        return followTouch(event, currX, currY, initialX, initialY, [this](s32 raw) {
            // The nearest step position.
            s32 best = 0;
            for (u8 i = 0; i < m_numSteps; i++) {
                const s32 value = stepValue(i);
                if (std::abs(value - raw) < std::abs(best - raw)) best = value;
            }
            return best;
        });
    }

    /// The index of the current step; the last one also where the width does not divide 100.
    u8 getProgress() override {
        const s32 index = m_value / stepWidth();
        return static_cast<u8>(std::min<s32>(index, m_numSteps - 1));
    }

    void describe(Description& out) override {
        TrackBar::describe(out);
        out.kind = "step-track-bar";
    }

    /// Moves to step `step` (at most the last one) without telling the listener.
    void setProgress(u8 step) override {
        m_value = static_cast<s16>(stepValue(step >= m_numSteps ? static_cast<u8>(m_numSteps - 1) : step));
    }

protected:
    u8 m_numSteps;

    s16 stepWidth() const { return static_cast<s16>(100 / (m_numSteps - 1)); }

    /// The value of step `index`; the last step sits at the end of the track.
    s32 stepValue(u8 index) const { return index + 1 >= m_numSteps ? 100 : index * stepWidth(); }
};

}  // namespace vro::elm
