// Feedback for long work: a progress bar (a label, a track filled to the share done and the
// percentage) and a spinner (dots turning beside a label while the share is not known). Neither
// takes the focus; both tell the screen report their label and value.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/style.hpp>

#include <cmath>
#include <string>
#include <utility>

namespace vro::elm {

class ProgressBar : public Element {
public:
    static constexpr s32 Height = 70;
    static constexpr s32 MarginX = 20;
    static constexpr s32 LabelBaseline = 28;
    static constexpr float LabelSize = 20;
    static constexpr s32 TrackTop = 44;
    static constexpr s32 TrackThickness = 8;

    explicit ProgressBar(std::string label) : m_label(std::move(label)) {}
    ~ProgressBar() override = default;

    /// The share done, 0 to 100 (more is taken as 100).
    void setProgress(u8 percent) {
        const u8 p = percent > 100 ? 100 : percent;
        if (p == m_percent) return;
        m_percent = p;
        markChanged();
    }
    u8 getProgress() const { return m_percent; }

    void setLabel(std::string label) {
        m_label = std::move(label);
        markChanged();
    }

    void draw(gfx::Renderer* renderer) override {
        const Theme& look = theme();
        const s32 x = getX() + MarginX, y = getY(), w = getWidth() - 2 * MarginX;
        const std::string value = valueText();
        const s32 valueWidth = static_cast<s32>(renderer->measureString(value.c_str(), false, LabelSize).first);
        renderer->drawString(m_shownLabel.fit(*renderer, m_label, LabelSize, w - valueWidth - MarginX).c_str(), false, x,
                             y + LabelBaseline, LabelSize, gfx::Renderer::a(look.text), 0);
        renderer->drawString(value.c_str(), false, x + w - valueWidth, y + LabelBaseline, LabelSize,
                             gfx::Renderer::a(look.accent), 0);
        if (w <= 0) return;
        renderer->drawRect(x, y + TrackTop, w, TrackThickness, gfx::Renderer::a(look.separator));
        renderer->drawRect(x, y + TrackTop, w * m_percent / 100, TrackThickness, gfx::Renderer::a(look.accent));
    }

    void layout(u16, u16, u16, u16) override { setBoundaries(getX(), getY(), getWidth(), Height); }

    void describe(Description& out) override {
        out.kind = "progress-bar";
        out.text = m_label;
        out.value = valueText();
    }

protected:
    /// The value and the label change through their setters, which mark it.
    bool changedSinceDrawn() const override { return false; }

private:
    std::string valueText() const { return std::to_string(m_percent) + " %"; }

    std::string m_label;
    u8 m_percent = 0;
    impl::FittedText m_shownLabel;
};

/// Twelve dots on a circle, the brightest one stepping on every few frames, and a label beside
/// them. It changes in every frame it is shown, so it is drawn in each.
class Spinner : public Element {
public:
    static constexpr s32 Height = 70;
    static constexpr s32 Dots = 12;
    static constexpr s32 Radius = 16;
    static constexpr u16 DotRadius = 3;
    static constexpr s32 FramesPerStep = 5;
    static constexpr s32 LabelX = 70;
    static constexpr s32 LabelBaseline = 43;
    static constexpr float LabelSize = 22;

    explicit Spinner(std::string label) : m_label(std::move(label)) {}
    ~Spinner() override = default;

    void setLabel(std::string label) { m_label = std::move(label); }

    void draw(gfx::Renderer* renderer) override {
        const Theme& look = theme();
        const s32 cx = getX() + 20 + Radius, cy = getY() + getHeight() / 2;
        const s32 lead = (m_frame++ / FramesPerStep) % Dots;
        for (s32 i = 0; i < Dots; i++) {
            const float angle = 6.2831853f * static_cast<float>(i) / Dots;
            const s32 dx = static_cast<s32>(std::lround(std::sin(angle) * Radius));
            const s32 dy = static_cast<s32>(std::lround(-std::cos(angle) * Radius));
            // The dots behind the lead one fade: the turning shows.
            const s32 behind = (lead - i + Dots) % Dots;
            Color c = look.accent;
            c.a = static_cast<u16>(behind == 0 ? c.a : c.a * (Dots - behind) / (2 * Dots));
            renderer->drawCircle(cx + dx, cy + dy, DotRadius, true, gfx::Renderer::a(c));
        }
        renderer->drawString(m_shownLabel.fit(*renderer, m_label, LabelSize, getWidth() - LabelX).c_str(), false,
                             getX() + LabelX, getY() + LabelBaseline, LabelSize, gfx::Renderer::a(look.text), 0);
    }

    void layout(u16, u16, u16, u16) override { setBoundaries(getX(), getY(), getWidth(), Height); }

    void describe(Description& out) override {
        out.kind = "spinner";
        out.text = m_label;
    }

private:
    std::string m_label;
    u32 m_frame = 0;
    impl::FittedText m_shownLabel;
};

}  // namespace vro::elm
