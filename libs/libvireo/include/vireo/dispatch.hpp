// The input dispatch: one frame of buttons, sticks and touch turned into calls on the current
// screen's element tree, in a fixed order: clicks, input, the screen's hook, focus moves with key
// repeat, back on B, touch phases, and the two touch gestures (footer tap, touch beside the overlay).
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/element.hpp>
#include <vireo/enums.hpp>
#include <vireo/gui.hpp>
#include <vireo/platform.hpp>

namespace vro::impl {

/// Dispatch state carried from frame to frame; one for the process, which runs one overlay.
struct DispatchState {
    HidTouchState initialTouchPos{};
    HidTouchState oldTouchPos{};
    bool oldTouchDetected = false;
    elm::TouchEvent touchEvent = elm::TouchEvent::Touch;
    u32 repeatTick = 0;
    bool shouldShake = true;
};

inline DispatchState dispatchState;

/// Frames during which a held direction never repeats, and the repeat period after them.
inline constexpr u32 KeyRepeatDelay = 20;
inline constexpr u32 KeyRepeatInterval = 4;
/// Squared distance from the first contact point beyond which a touch is a scroll.
inline constexpr u64 TouchScrollDistanceSquared = 1000;
/// The footer's back area: x below this, y below the framebuffer's height minus the other.
inline constexpr u32 FooterBackAreaWidth = 150;
inline constexpr u32 FooterBackAreaHeight = 73;

inline constexpr u64 DirectionMasks[] = {HidNpadButton_AnyUp, HidNpadButton_AnyDown, HidNpadButton_AnyLeft,
                                         HidNpadButton_AnyRight};
inline constexpr FocusDirection DirectionOfMask[] = {FocusDirection::Up, FocusDirection::Down,
                                                     FocusDirection::Left, FocusDirection::Right};
inline constexpr u64 AllDirections =
    HidNpadButton_AnyUp | HidNpadButton_AnyDown | HidNpadButton_AnyLeft | HidNpadButton_AnyRight;

/// dx² + dy² > 1000 between the two points, for any coordinates the touch screen reports.
inline bool beyondScrollDistance(const HidTouchState& from, const HidTouchState& to) {
    const u64 dx = from.x > to.x ? from.x - to.x : to.x - from.x;
    const u64 dy = from.y > to.y ? from.y - to.y : to.y - from.y;
    // Either distance alone beyond the limit decides it, before the squares could overflow.
    if (dx > TouchScrollDistanceSquared || dy > TouchScrollDistanceSquared) return true;
    return dx * dx + dy * dy > TouchScrollDistanceSquared;
}

inline bool inFooterBackArea(const HidTouchState& p) {
    return p.x < FooterBackAreaWidth && p.y > static_cast<u32>(cfg::FramebufferHeight - FooterBackAreaHeight);
}

}  // namespace vro::impl

namespace vro {

inline void Overlay::handleInput(u64 keysDown, u64 keysHeld, bool touchDetected, const HidTouchState& touchPos,
                                 HidAnalogStickState joyStickPosLeft, HidAnalogStickState joyStickPosRight) {
    using elm::Element;
    using elm::TouchEvent;
    auto& st = impl::dispatchState;
    constexpr HidTouchState noTouch{};
    constexpr HidAnalogStickState noStick{};

    Gui* gui = getCurrentGui().get();
    if (gui == nullptr) return;
    const u64 generation = m_guiGeneration;
    // A handler may replace or leave the screen; nothing of the old one is touched after that.
    const auto screenLeft = [&] { return m_guiGeneration != generation; };
    // Back navigation as B alone: the screen's hook may refuse it.
    const auto offerBack = [&] {
        if (!gui->handleInput(HidNpadButton_B, 0, noTouch, noStick, noStick) && !screenLeft()) goBack();
    };

    // Touch coordinates reach the elements as the s32 of their rectangles.
    const auto px = [](u32 v) { return static_cast<s32>(v); };

    Element* currentFocus = gui->getFocusedElement();
    Element* topElement = gui->getTopElement();

    if (currentFocus == nullptr) {
        if (keysDown & HidNpadButton_B) {
            offerBack();
            return;
        }
        if (topElement == nullptr) return;
        if (!gui->initialFocusSet() || (keysDown & impl::AllDirections)) {
            gui->requestFocus(topElement, FocusDirection::None, true);
            gui->markInitialFocusSet();
            st.repeatTick = 1;
        }
    }

    bool handled = false;
    for (Element* e = currentFocus; e != nullptr && !handled; e = e->getParent()) {
        handled = e->onClick(keysDown);
        if (screenLeft()) return;
    }
    for (Element* e = currentFocus; e != nullptr && !handled; e = e->getParent()) {
        handled = e->handleInput(keysDown, keysHeld, touchPos, joyStickPosLeft, joyStickPosRight);
        if (screenLeft()) return;
    }

    if (gui->handleInput(keysDown, keysHeld, touchPos, joyStickPosLeft, joyStickPosRight)) handled = true;
    if (screenLeft()) return;

    if (!handled && currentFocus != nullptr) {
        int groupsHeld = 0;
        FocusDirection direction = FocusDirection::None;
        for (int i = 0; i < 4; i++) {
            if (keysHeld & impl::DirectionMasks[i]) {
                groupsHeld++;
                direction = impl::DirectionOfMask[i];
            }
        }
        if (groupsHeld == 1) {
            if (st.repeatTick == 0 ||
                (st.repeatTick > impl::KeyRepeatDelay && st.repeatTick % impl::KeyRepeatInterval == 0)) {
                gui->requestFocus(currentFocus->getParent(), direction, st.shouldShake);
                st.shouldShake = gui->getFocusedElement() != currentFocus;
            }
            st.repeatTick++;
        } else {
            if (keysDown & HidNpadButton_B) goBack();
            st.repeatTick = 0;
            st.shouldShake = true;
        }
    }

    if (!touchDetected) {
        if (st.oldTouchDetected && !screenLeft() && topElement != nullptr) {
            topElement->onTouch(TouchEvent::Release, px(st.oldTouchPos.x), px(st.oldTouchPos.y), px(st.oldTouchPos.x),
                                px(st.oldTouchPos.y), px(st.initialTouchPos.x), px(st.initialTouchPos.y));
        }
        if (impl::inFooterBackArea(st.oldTouchPos) && impl::inFooterBackArea(st.initialTouchPos) && !screenLeft())
            offerBack();
        Element::setInputMode(InputMode::Controller);
        st.oldTouchPos = noTouch;
        st.initialTouchPos = noTouch;
    } else {
        if (!st.oldTouchDetected) {
            st.initialTouchPos = touchPos;
            Element::setInputMode(InputMode::Touch);
            if (!screenLeft()) gui->removeFocus();
            st.touchEvent = TouchEvent::Touch;
        } else {
            if (impl::beyondScrollDistance(st.initialTouchPos, touchPos)) {
                Element::setInputMode(InputMode::TouchScroll);
                st.touchEvent = TouchEvent::Scroll;
            } else if (st.touchEvent != TouchEvent::Scroll) {
                st.touchEvent = TouchEvent::Hold;
            }
        }
        if (!screenLeft() && topElement != nullptr) {
            topElement->onTouch(st.touchEvent, px(touchPos.x), px(touchPos.y), px(st.oldTouchPos.x),
                                px(st.oldTouchPos.y), px(st.initialTouchPos.x), px(st.initialTouchPos.y));
        }
        st.oldTouchPos = touchPos;
        if (touchPos.x >= static_cast<u32>(cfg::FramebufferWidth) && Element::getInputMode() == InputMode::Touch) {
            st.oldTouchPos = noTouch;
            st.initialTouchPos = noTouch;
            hide();
        }
    }

    st.oldTouchDetected = touchDetected;
}

}  // namespace vro
