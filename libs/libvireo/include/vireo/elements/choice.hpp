// A list item that shows a label and the current one of a list of choices as its value.
// A (or a tap) steps to the next choice and wraps from the last to the first, so that the one
// key reaches every choice. Left and Right step back and forth, repeating while held, and stop
// at the ends: there the key goes on as a refused focus move, which shakes the highlight.
#pragma once

#include <vireo/elements/common.hpp>
#include <vireo/elements/list_item.hpp>
#include <vireo/style.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vro::elm {

class ChoiceListItem : public ListItem {
public:
    using ChoiceChangedListener = std::function<void(size_t index, const std::string& choice)>;

    /// `selected` is kept to the last choice. Without choices the value is empty and no key
    /// changes anything.
    ChoiceListItem(const std::string& label, std::vector<std::string> choices, size_t selected = 0)
        : ListItem(label), m_choices(std::move(choices)) {
        setSelectedIndex(selected);
    }
    ~ChoiceListItem() override = default;

    bool onClick(u64 keys) override {
        const bool stepped = (keys & HidNpadButton_A) && step(1, true);
        return ListItem::onClick(keys) || stepped;
    }

    bool handleInput(u64, u64 keysHeld, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        const bool left = keysHeld & HidNpadButton_AnyLeft, right = keysHeld & HidNpadButton_AnyRight;
        if (left == right) {
            m_repeatTick = 0;
            return left;  // both held: taken, so that neither moves the focus
        }
        if (m_repeatTick == 0 ||
            (m_repeatTick > style::ChoiceRepeatDelay && m_repeatTick % style::ChoiceRepeatInterval == 0)) {
            if (!step(left ? -1 : 1, false)) return false;
        }
        m_repeatTick++;
        return true;
    }

    void setFocused(bool focused) override {
        m_repeatTick = 0;
        ListItem::setFocused(focused);
    }

    void draw(gfx::Renderer* renderer) override {
        // A new width (which already counts the row as changed) fits the value anew.
        if (m_fittedWidth != getWidth()) showChoice();
        ListItem::draw(renderer);
    }

    /// Selects choice `index` (kept to the last one) without telling the listener.
    void setSelectedIndex(size_t index) {
        m_selected = m_choices.empty() ? 0 : (index < m_choices.size() ? index : m_choices.size() - 1);
        showChoice();
    }

    /// Replaces the choices and selects `selected` of them, without telling the listener.
    void setChoices(std::vector<std::string> choices, size_t selected = 0) {
        m_choices = std::move(choices);
        setSelectedIndex(selected);
    }

    size_t getSelectedIndex() const { return m_selected; }
    /// The selected choice; empty without choices.
    const std::string& getSelectedChoice() const { return m_choices.empty() ? s_none : m_choices[m_selected]; }
    const std::vector<std::string>& getChoices() const { return m_choices; }

    /// `listener` is told the new index and choice after each step by a key or a tap; an empty
    /// one removes it.
    void setChoiceChangedListener(ChoiceChangedListener listener) { m_listener = std::move(listener); }

    /// The label is the text; the value is the whole selected choice, also where the row cuts it.
    void describe(Description& out) override {
        ListItem::describe(out);
        out.kind = "choice";
        if (m_choices.empty()) {
            out.value.reset();
        } else {
            out.value = getSelectedChoice();
        }
    }

private:
    std::vector<std::string> m_choices;
    size_t m_selected = 0;
    u32 m_repeatTick = 0;
    s32 m_fittedWidth = -1;
    ChoiceChangedListener m_listener;
    static inline const std::string s_none;

    /// One step by `delta`, wrapping around or stopping at the ends; false when nothing moved.
    bool step(int delta, bool wrap) {
        const size_t n = m_choices.size();
        if (n == 0) return false;
        size_t next = m_selected;
        if (delta > 0) {
            if (m_selected + 1 < n) next = m_selected + 1;
            else if (wrap) next = 0;
        } else if (m_selected > 0) {
            next = m_selected - 1;
        } else if (wrap) {
            next = n - 1;
        }
        if (next == m_selected) return false;
        m_selected = next;
        showChoice();
        if (m_listener) m_listener(m_selected, m_choices[m_selected]);
        return true;
    }

    /// Shows the selected choice as the value, cut to its share of the row once the row has a width.
    void showChoice() {
        const std::string& choice = getSelectedChoice();
        const s32 w = getWidth();
        m_fittedWidth = w;
        if (w <= 0) {
            setValue(choice);
            return;
        }
        const s32 room = w * style::ChoiceValueMaxPercent / 100 - ValueMargin;
        setValue(impl::fitToWidth(gfx::Renderer::get(), choice, ValueSize, room));
    }
};

}  // namespace vro::elm
