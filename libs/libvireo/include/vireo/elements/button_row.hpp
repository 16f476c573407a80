// A row of buttons side by side ("Cancel", "OK"): one focusable element whose selected button
// moves with Left and Right; A, or a tap on a button, runs that button's action. It reports the
// selected button's label as its text, so that `expect focused "OK"` finds it.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/style.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vro::elm {

class ButtonRow : public Element {
public:
    struct Button {
        std::string label;
        std::function<void()> action;
    };

    static constexpr s32 Height = 70;
    static constexpr s32 Gap = 12;
    static constexpr s32 ButtonTop = 12, ButtonHeight = 46;
    static constexpr s32 LabelBaseline = 43;
    static constexpr float LabelSize = 21;

    explicit ButtonRow(std::vector<Button> buttons, size_t selected = 0) : m_buttons(std::move(buttons)) {
        select(selected);
    }
    ~ButtonRow() override = default;

    Element* requestFocus(Element*, FocusDirection) override { return m_buttons.empty() ? nullptr : this; }

    bool onClick(u64 keys) override {
        if (m_buttons.empty()) return Element::onClick(keys);
        if (keys & HidNpadButton_A) {
            triggerClickAnimation();
            if (const auto& action = m_buttons[m_selected].action) action();
            return true;
        }
        // Past the first or last button the press is not taken: the focus may move on.
        if ((keys & HidNpadButton_AnyLeft) && m_selected > 0) return select(m_selected - 1), true;
        if ((keys & HidNpadButton_AnyRight) && m_selected + 1 < m_buttons.size()) return select(m_selected + 1), true;
        return Element::onClick(keys);
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32, s32, s32 initialX, s32 initialY) override {
        if (event == TouchEvent::Touch) {
            m_touchOrigin = {currX, currY};
            m_touched = buttonAt(currX, currY);
            return m_touched >= 0;
        }
        if (event != TouchEvent::Release || m_touched < 0 || !m_touchOrigin.matches(initialX, initialY)) return false;
        const int touched = m_touched;
        m_touched = -1;
        if (buttonAt(currX, currY) != touched || getInputMode() != InputMode::Touch) return false;
        select(static_cast<size_t>(touched));
        if (const auto& action = m_buttons[m_selected].action) action();
        return true;
    }

    void draw(gfx::Renderer* renderer) override {
        const Theme& look = theme();
        for (size_t i = 0; i < m_buttons.size(); i++) {
            const auto [bx, bw] = buttonSpan(i);
            const s32 by = getY() + ButtonTop;
            renderer->drawRect(bx, by, bw, ButtonHeight, gfx::Renderer::a(i == m_selected ? look.accent : look.separator));
            const std::string& shown = m_shown[i].fit(*renderer, m_buttons[i].label, LabelSize, bw - 8);
            renderer->drawStringAligned(shown.c_str(), false, bx, getY() + LabelBaseline, bw, LabelSize,
                                        gfx::Renderer::a(i == m_selected ? look.focusBackdrop : look.text), gfx::Align::Center);
        }
    }

    void layout(u16, u16, u16, u16) override { setBoundaries(getX(), getY(), getWidth(), Height); }

    /// Selects button `index` (kept to the last one) without running its action.
    void select(size_t index) {
        const size_t to = m_buttons.empty() ? 0 : std::min(index, m_buttons.size() - 1);
        if (to != m_selected) markChanged();
        m_selected = to;
        m_shown.resize(m_buttons.size());
    }
    size_t selected() const { return m_selected; }

    void describe(Description& out) override {
        out.kind = "button-row";
        if (!m_buttons.empty()) out.text = m_buttons[m_selected].label;
        // Each button as a child of its own rectangle, so that scripts find and tap them all.
        while (m_described.size() < m_buttons.size()) m_described.push_back(std::make_unique<Described>());
        for (size_t i = 0; i < m_buttons.size(); i++) {
            const auto [bx, bw] = buttonSpan(i);
            m_described[i]->label = m_buttons[i].label;
            m_described[i]->setBoundaries(bx, getY() + ButtonTop, bw, ButtonHeight);
            out.children.push_back(m_described[i].get());
        }
    }

protected:
    /// Only a new selection changes the row, and select marks it.
    bool changedSinceDrawn() const override { return false; }

private:
    /// A button as the screen report shows it; never drawn.
    struct Described : Element {
        std::string label;
        void draw(gfx::Renderer*) override {}
        void layout(u16, u16, u16, u16) override {}
        void describe(Description& out) override {
            out.kind = "button";
            out.text = label;
        }
    };

    /// Button `i`'s left edge and width: the row shared out evenly, gaps between.
    std::pair<s32, s32> buttonSpan(size_t i) const {
        const s32 n = static_cast<s32>(m_buttons.size());
        const s32 w = (getWidth() - (n - 1) * Gap) / n;
        return {getX() + static_cast<s32>(i) * (w + Gap), w};
    }
    int buttonAt(s32 x, s32 y) const {
        if (y < getY() + ButtonTop || y >= getY() + ButtonTop + ButtonHeight) return -1;
        for (size_t i = 0; i < m_buttons.size(); i++) {
            const auto [bx, bw] = buttonSpan(i);
            if (x >= bx && x < bx + bw) return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<Button> m_buttons;
    std::vector<impl::FittedText> m_shown;
    std::vector<std::unique_ptr<Described>> m_described;
    size_t m_selected = 0;
    int m_touched = -1;
    TouchOrigin m_touchOrigin;
};

}  // namespace vro::elm
