// Track bars with a row above the track: a label on the left and the bar's current value on the
// right, over the track's end. LabelledTrackBar shows its value (0 to 100) through a formatter;
// NamedStepTrackBar has one name per step and shows the current step's name. Keys, touch and
// the listener are those of TrackBar and StepTrackBar.
#pragma once

#include <vireo/elements/common.hpp>
#include <vireo/elements/track_bar.hpp>
#include <vireo/style.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vro::elm {

/// The label row over any track bar `Bar`; what it shows as the value is valueText().
template <typename Bar>
class LabelledBar : public Bar {
public:
    template <typename... BarArgs>
    explicit LabelledBar(std::string label, BarArgs&&... barArgs)
        : Bar(std::forward<BarArgs>(barArgs)...), m_label(std::move(label)) {
        this->m_trackTop = style::TrackBarLabelHeight;
    }

    /// The text shown right of the label for the current value.
    virtual std::string valueText() = 0;

    void draw(gfx::Renderer* renderer) override {
        drawLabelRow(renderer);
        Bar::draw(renderer);
    }

    void setLabel(std::string label) {
        m_label = std::move(label);
        this->markChanged();
    }
    const std::string& getLabel() const { return m_label; }

    /// The label is the text and the value what the row shows.
    void describe(Description& out) override {
        Bar::describe(out);
        out.text = m_label;
        out.value = valueText();
    }

protected:
    /// Also a new value text (a formatter may show more than the value).
    bool changedSinceDrawn() const override {
        return Bar::changedSinceDrawn() || const_cast<LabelledBar*>(this)->valueText() != m_drawnValue;
    }

private:
    std::string m_label;
    std::string m_drawnValue;  // the value text the last draw showed
    impl::FittedText m_shownValue, m_shownLabel;

    /// The value ends over the track's end; the label takes what room is left before it.
    void drawLabelRow(gfx::Renderer* r) {
        using namespace style;
        const s32 x = this->getX(), y = this->getY();
        const s32 right = x + this->getWidth() - (Bar::TrackInset - Bar::TrackLeft);
        const s32 left = x + TrackBarLabelX, baseline = y + TrackBarLabelBaseline;
        m_drawnValue = valueText();
        const std::string& value = m_shownValue.fit(*r, m_drawnValue, TrackBarLabelSize, right - left);
        const s32 valueWidth = static_cast<s32>(m_shownValue.shownWidth());
        r->drawString(value.c_str(), false, right - valueWidth, baseline, TrackBarLabelSize,
                      gfx::Renderer::a(this->theme().accent), 0);
        const s32 room = right - valueWidth - (value.empty() ? 0 : TrackBarLabelGap) - left;
        r->drawString(m_shownLabel.fit(*r, m_label, TrackBarLabelSize, room).c_str(), false, left, baseline,
                      TrackBarLabelSize, gfx::Renderer::a(this->theme().text), 0);
    }
};

/// A track bar (0 to 100) with a label and its value, "42 %" unless a formatter says otherwise.
class LabelledTrackBar : public LabelledBar<TrackBar> {
public:
    using Formatter = std::function<std::string(u8 value)>;

    /// `icon` as for TrackBar (a literal, typically; none by default).
    explicit LabelledTrackBar(std::string label, const char* icon = "")
        : LabelledBar<TrackBar>(std::move(label), icon) {}

    std::string valueText() override {
        return m_formatter ? m_formatter(getProgress()) : std::to_string(getProgress()) + " %";
    }

    /// `formatter` turns the value into the text shown; an empty one restores "42 %".
    void setValueFormatter(Formatter formatter) {
        m_formatter = std::move(formatter);
    }

    void describe(Description& out) override {
        LabelledBar<TrackBar>::describe(out);
        out.kind = "labelled-track-bar";
    }

private:
    Formatter m_formatter;
};

/// A step track bar with a label and the name of its current step. It has one step per name
/// (with StepTrackBar's bounds: 2 to 101); a step without a name shows none.
class NamedStepTrackBar : public LabelledBar<StepTrackBar> {
public:
    NamedStepTrackBar(std::string label, std::vector<std::string> stepNames, const char* icon = "")
        : LabelledBar<StepTrackBar>(std::move(label), icon, stepNames.size()), m_names(std::move(stepNames)) {}

    std::string valueText() override {
        const u8 step = getProgress();
        return step < m_names.size() ? m_names[step] : std::string();
    }

    const std::vector<std::string>& getStepNames() const { return m_names; }

    void describe(Description& out) override {
        LabelledBar<StepTrackBar>::describe(out);
        out.kind = "named-step-track-bar";
    }

private:
    std::vector<std::string> m_names;
};

}  // namespace vro::elm
