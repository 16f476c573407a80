// A screen driven through the real input dispatch in this process: an overlay whose one screen is
// a titled frame over a list that the test fills, drawn and then given one frame of input at a time.
#pragma once

#include "elements_support.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace vireo::test {

class StageGui : public vro::Gui {
public:
    using Fill = std::function<void(vro::elm::List& list)>;
    /// Makes the list (a test's subclass that shows its state); null: a plain list.
    using MakeList = std::function<vro::elm::List*()>;
    /// Puts the frame under a root of the test's (a dialog); null: the frame is the root.
    using Wrap = std::function<Element*(Element* frame)>;
    explicit StageGui(Fill fill, MakeList make = nullptr, Wrap wrap = nullptr)
        : m_fill(std::move(fill)), m_make(std::move(make)), m_wrap(std::move(wrap)) {}

    Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Stage", "driven by the test");
        list = m_make ? m_make() : new vro::elm::List();
        m_fill(*list);
        frame->setContent(list);
        return m_wrap ? m_wrap(frame) : frame;
    }

    vro::elm::List* list = nullptr;

private:
    Fill m_fill;
    MakeList m_make;
    Wrap m_wrap;
};

class Stage : public vro::Overlay {
public:
    explicit Stage(StageGui::Fill fill, StageGui::MakeList make = nullptr, StageGui::Wrap wrap = nullptr)
        : m_fill(std::move(fill)), m_make(std::move(make)), m_wrap(std::move(wrap)) {
        vro::impl::dispatchState = {};
        changeTo(loadInitialGui());
        frame(0);  // commits the list and places the first focus
        frame(0);  // a frame with the focus and no key: a direction pressed next moves at once
    }

    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<StageGui>(m_fill, m_make, m_wrap); }

    StageGui& gui() { return static_cast<StageGui&>(*getCurrentGui()); }
    Element* focus() { return gui().getFocusedElement(); }

    /// Draws the screen, then dispatches one frame of input; `touch` set: a finger is down there.
    void frame(u64 keysDown, u64 keysHeld = 0, const HidTouchState* touch = nullptr) {
        gui().draw(&Renderer::get());
        handleInput(keysDown, keysHeld, touch != nullptr, touch != nullptr ? *touch : HidTouchState{}, {}, {});
    }

    /// A press of `keys` in one frame, released in the next.
    void press(u64 keys) {
        frame(keys, keys);
        frame(0);
    }

    /// A tap at (x, y): one frame down, one frame lifted.
    void tap(s32 x, s32 y) {
        const HidTouchState at = touchAt(x, y);
        frame(0, 0, &at);
        frame(0);
    }

    static HidTouchState touchAt(s32 x, s32 y) {
        HidTouchState t{};
        t.x = static_cast<u32>(x);
        t.y = static_cast<u32>(y);
        return t;
    }

private:
    StageGui::Fill m_fill;
    StageGui::MakeList m_make;
    StageGui::Wrap m_wrap;
};

}  // namespace vireo::test
