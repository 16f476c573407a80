// Small elements, screens and an overlay for driving the input dispatch and the focus logic
// directly, frame by frame, without the main loop.
#pragma once

#include <vireo.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

using vro::FocusDirection;
using vro::elm::Element;
using vro::elm::TouchEvent;

/// What the elements and the screen hook saw, in order ("click item0 0x1", "input list", ...).
struct Journal {
    // Entries stay in call order, so tests compare the whole vector to prove both what ran and in
    // which sequence.
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
    // Matches whole entries only: "click item0 0x1" is not found in "click item0 0x10".
    bool contains(const std::string& s) const {
        for (const auto& l : lines)
            if (l == s) return true;
        return false;
    }
};

// Writes lower-case digits without padding, so 0 becomes "0x0" and A with Down becomes "0x8001";
// expected journal lines must be spelled that way.
inline std::string hex(u64 v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// List::onTouch fills this by position, so the fields must keep the order of that method's
// parameters.
struct TouchRecord {
    TouchEvent event;
    s32 currX, currY, prevX, prevY, initialX, initialY;
};

/// A leaf that takes the focus and records what reaches it.
class Item : public Element {
public:
    // Keeps a reference to the journal, which therefore has to outlive the item.
    Item(std::string name, Journal& journal) : m_name(std::move(name)), m_journal(journal) {}

    Element* requestFocus(Element*, FocusDirection) override { return this; }
    // Journals before calling the base class, so whatever a click listener adds comes after the
    // click entry.
    bool onClick(u64 keys) override {
        m_journal.add("click " + m_name + " " + hex(keys));
        return Element::onClick(keys);
    }
    // Answers false so that the input goes on to the parent list and then to the screen's hook.
    bool handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        m_journal.add("input " + m_name + " " + hex(keysDown));
        return false;
    }
    // Each call is journalled, even one that repeats the current state; focusing the same item
    // again shows as "unfocus item0", "focus item0".
    void setFocused(bool focused) override {
        m_journal.add(std::string(focused ? "focus " : "unfocus ") + m_name);
        Element::setFocused(focused);
    }
    void draw(vro::gfx::Renderer*) override {}
    void layout(u16, u16, u16, u16) override {}

    bool shaking() const { return m_highlightShaking; }
    FocusDirection shakeDirection() const { return m_highlightShakingDirection; }
    // Lowers the flag by hand, so a test can tell a new shake from one it has already counted.
    void stopShaking() { m_highlightShaking = false; }
    bool focused() const { return m_focused; }
    u8 clickProgress() const { return m_clickAnimationProgress; }

private:
    std::string m_name;
    Journal& m_journal;
};

/// A vertical list of items: Up and Down move within it, other directions and the ends refuse.
class List : public Element {
public:
    // Names restart at "item0" in every list, so with two lists a test has to tell items apart by
    // pointer. The parent link is what lets a click climb from an item to the list.
    List(int count, Journal& journal) : m_journal(journal) {
        for (int i = 0; i < count; i++) {
            auto* item = new Item("item" + std::to_string(i), journal);
            item->setParent(this);
            m_items.push_back(item);
        }
    }
    ~List() override {
        for (auto* item : m_items) delete item;
    }

    // The old focus is only compared by address, never dereferenced; null or a foreign element
    // gives index -1 and so the first item. Returning the old focus means refusal: with three
    // items, Down on index 2 fails 2 + 1 < 3 and gives item 2 back.
    Element* requestFocus(Element* oldFocus, FocusDirection direction) override {
        m_journal.add("move " + std::to_string(static_cast<int>(direction)));
        if (m_items.empty()) return nullptr;
        int i = indexOf(oldFocus);
        if (i < 0) return m_items.front();
        if (direction == FocusDirection::Down && i + 1 < static_cast<int>(m_items.size())) return m_items[i + 1];
        if (direction == FocusDirection::Up && i > 0) return m_items[i - 1];
        return oldFocus;
    }
    // Does not call the base class; the answer is whatever the test put in clickResult.
    bool onClick(u64 keys) override {
        m_journal.add("click list " + hex(keys));
        return clickResult;
    }
    bool handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        m_journal.add("input list " + hex(keysDown));
        return false;
    }
    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32 prevX, s32 prevY, s32 initialX, s32 initialY) override {
        touches.push_back({event, currX, currY, prevX, prevY, initialX, initialY});
        return false;
    }
    void draw(vro::gfx::Renderer*) override {}
    void layout(u16, u16, u16, u16) override {}

    Item* item(int i) { return m_items.at(i); }
    int indexOf(Element* e) const {
        for (size_t i = 0; i < m_items.size(); i++)
            if (m_items[i] == e) return static_cast<int>(i);
        return -1;
    }

    // Kept apart from the journal, so touches do not disturb exact comparisons of its lines.
    std::vector<TouchRecord> touches;
    bool clickResult = false;  ///< what onClick answers

private:
    std::vector<Item*> m_items;
    Journal& m_journal;
};

/// A screen holding one List; its hook records every call and answers `hookResult`.
class Screen : public vro::Gui {
public:
    Screen(int items, Journal& journal) : m_items(items), m_journal(journal) {}
    // The screen's list pointer is null until this has run.
    Element* createUI() override { return list = new List(m_items, m_journal); }
    bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState& touchPos, HidAnalogStickState l,
                     HidAnalogStickState r) override {
        m_journal.add("hook " + hex(keysDown) + " " + hex(keysHeld));
        lastHookTouch = touchPos;
        lastHookSticks[0] = l;
        lastHookSticks[1] = r;
        return hookResult;
    }

    List* list = nullptr;
    bool hookResult = false;
    HidTouchState lastHookTouch{};
    HidAnalogStickState lastHookSticks[2]{};

private:
    int m_items;
    Journal& m_journal;
};

class TestOverlay : public vro::Overlay {
public:
    explicit TestOverlay(Journal& journal, int items = 3) : m_journal(journal), m_items(items) {}
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<Screen>(m_items, m_journal); }
    void onHide() override { hides++; }

    // The cast is unchecked: call this only while the current screen is a Screen, not another Gui
    // type.
    Screen* screen() { return static_cast<Screen*>(getCurrentGui().get()); }
    Screen* push(int items) {
        return static_cast<Screen*>(changeTo(std::make_unique<Screen>(items, m_journal)).get());
    }

    /// One frame of input; `touch` with x, y set means a finger is down.
    void frame(u64 keysDown, u64 keysHeld = 0, const HidTouchState* touch = nullptr) {
        // Without a finger the position is all zero, but the separate flag decides, so a touch at
        // 0,0 still counts as one.
        HidTouchState t{};
        if (touch) t = *touch;
        handleInput(keysDown, keysHeld, touch != nullptr, t, {}, {});
    }

    int hides = 0;

private:
    Journal& m_journal;
    int m_items;
};

inline HidTouchState touchAt(u32 x, u32 y) {
    HidTouchState t{};
    t.x = x;
    t.y = y;
    return t;
}

}  // namespace rt
