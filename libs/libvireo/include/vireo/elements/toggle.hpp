// A list item with an on/off state shown as its value text; A (or a tap) flips it.
#pragma once

#include <vireo/elements/list_item.hpp>

#include <functional>
#include <string>
#include <utility>

namespace vro::elm {

class ToggleListItem : public ListItem {
public:
    ToggleListItem(const std::string& text, bool initialState, const std::string& onValue = "On",
                   const std::string& offValue = "Off")
        : ListItem(text), m_state(initialState), m_onValue(onValue), m_offValue(offValue) {
        ToggleListItem::setState(initialState);
    }
    ~ToggleListItem() override = default;

    bool onClick(u64 keys) override {
        // A flips the toggle; then every key goes on as on a list item: A and the direction keys
        // to its flash, and all of them (Y, X, ...) to the click listener.
        if (keys & HidNpadButton_A) {
            m_state = !m_state;
            setState(m_state);
            m_stateChangedListener(m_state);
        }
        return ListItem::onClick(keys);
    }

    virtual bool getState() { return m_state; }

    void describe(Description& out) override {
        ListItem::describe(out);
        out.kind = "toggle";
    }

    /// Sets the state without telling the listener; the off state shows in the faint colour.
    virtual void setState(bool state) {
        m_state = state;
        if (state) {
            setValue(m_onValue, false);
        } else {
            setValue(m_offValue, true);
        }
    }

    /// `listener` is told the new state after each flip; an empty one removes the listener.
    void setStateChangedListener(std::function<void(bool state)> listener) {
        if (listener) {
            m_stateChangedListener = std::move(listener);
        } else {
            m_stateChangedListener = [](bool) {};
        }
    }

protected:
    bool m_state;
    std::string m_onValue;
    std::string m_offValue;
    std::function<void(bool state)> m_stateChangedListener = [](bool) {};
};

}  // namespace vro::elm
