// The input dispatch: one frame of buttons, sticks and touch turned into calls on the current
// screen's element tree, in a fixed order: clicks, input, the screen's hook, focus moves with key
// repeat, back on B, touch phases, and the two touch gestures (footer tap, touch beside the overlay).
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/element.hpp>
#include <vireo/enums.hpp>
#include <vireo/gui.hpp>
#include <vireo/platform.hpp>
#include <vireo/style.hpp>

#include <utility>

namespace vro::impl {

/// Dispatch state carried from frame to frame; one for the process, which runs one overlay.
struct DispatchState {
    HidTouchState initialTouchPos{};
    HidTouchState oldTouchPos{};
    bool oldTouchDetected = false;
    elm::TouchEvent touchEvent = elm::TouchEvent::Touch;
    u32 repeatTick = 0;
    bool shouldShake = true;
    /// The button of the footer hint the touch began on, while it stays on it; 0: none.
    u64 touchedHint = 0;
    /// A footer hint's button tapped in the last frame, pressed in this one on that screen.
    u64 tappedButton = 0;
    u64 tappedGeneration = 0;
};

inline DispatchState dispatchState;

/// Frames during which a held direction never repeats, and the repeat period after them.
inline constexpr u32 KeyRepeatDelay = 20;
inline constexpr u32 KeyRepeatInterval = 4;
/// Squared distance from the first contact point beyond which a touch is a scroll.
inline constexpr u64 TouchScrollDistanceSquared = 1000;
/// The footer's back area: x below this, in the footer strip.
inline constexpr u32 FooterBackAreaWidth = 150;

inline constexpr u64 DirectionMasks[] = {HidNpadButton_AnyUp, HidNpadButton_AnyDown, HidNpadButton_AnyLeft,
                                         HidNpadButton_AnyRight};
inline constexpr FocusDirection DirectionOfMask[] = {FocusDirection::Up, FocusDirection::Down,
                                                     FocusDirection::Left, FocusDirection::Right};

/// dx² + dy² > 1000 between the two points, for any coordinates the touch screen reports.
inline bool beyondScrollDistance(const HidTouchState& from, const HidTouchState& to) {
    const u64 dx = from.x > to.x ? from.x - to.x : to.x - from.x;
    const u64 dy = from.y > to.y ? from.y - to.y : to.y - from.y;
    // Either distance alone beyond the limit decides it, before the squares could overflow.
    if (dx > TouchScrollDistanceSquared || dy > TouchScrollDistanceSquared) return true;
    return dx * dx + dy * dy > TouchScrollDistanceSquared;
}

inline bool inFooterBackArea(const HidTouchState& p) {
    return p.x < FooterBackAreaWidth && p.y > static_cast<u32>(cfg::FramebufferHeight - style::FooterHeight);
}

/// One frame of the dispatch, run as its steps in order. Each handler may replace or leave the
/// screen; the frame then ends at once, and nothing of the old screen is touched after that.
class FrameDispatch {
public:
    struct Input {
        u64 keysDown;
        u64 keysHeld;
        bool touchDetected;
        const HidTouchState& touchPos;
        HidAnalogStickState left;
        HidAnalogStickState right;
    };

    FrameDispatch(Overlay& overlay, Gui& gui, const u64& guiGeneration, const Input& in)
        : m_overlay(overlay),
          m_gui(gui),
          m_guiGeneration(guiGeneration),
          m_generation(guiGeneration),
          m_in(in),
          m_focus(gui.getFocusedElement()),
          m_top(gui.getTopElement()) {}

    void run() {
        if (m_focus == nullptr && !placeFirstFocus()) return;
        if (!bubbleClick() || !bubbleInput() || !askScreen()) return;
        if (!m_handled && m_focus != nullptr) navigateFocus();
        if (m_in.touchDetected) {
            followTouch();
        } else {
            endTouch();
        }
        m_st.oldTouchDetected = m_in.touchDetected;
    }

private:
    using Element = elm::Element;
    using TouchEvent = elm::TouchEvent;
    static constexpr HidTouchState NoTouch{};
    static constexpr HidAnalogStickState NoStick{};

    bool screenLeft() const { return m_guiGeneration != m_generation; }

    /// Back navigation as B alone, where no focus leads B up the tree: the root, which is on
    /// every focus path (a dialog over the screen cancels on B), then the screen's hook, which is
    /// asked whatever the root did, may take it.
    void offerBack() {
        bool taken = m_top != nullptr && m_top->onClick(HidNpadButton_B);
        if (screenLeft()) return;
        if (m_gui.handleInput(HidNpadButton_B, 0, NoTouch, NoStick, NoStick)) taken = true;
        if (!taken && !screenLeft()) m_overlay.goBack();
    }

    /// Without a focused element: B goes back, and the first focus (or the one a touch dropped)
    /// is placed; it takes part in this frame no further. False: the frame ends here.
    bool placeFirstFocus() {
        if (m_in.keysDown & HidNpadButton_B) {
            offerBack();
            return false;
        }
        if (m_top == nullptr) return false;
        if (!m_gui.initialFocusSet() || (m_in.keysDown & AnyDirection)) {
            m_gui.requestFocus(m_top, FocusDirection::None, true);
            m_gui.markInitialFocusSet();
            m_st.repeatTick = 1;
        }
        return true;
    }

    /// The frame's keys offered from the focused element up to the root, until one takes them.
    bool bubbleClick() {
        for (Element* e = m_focus; e != nullptr && !m_handled; e = e->getParent()) {
            m_handled = e->onClick(m_in.keysDown);
            if (screenLeft()) return false;
        }
        return true;
    }

    /// The whole input along the same path, when no click was taken.
    bool bubbleInput() {
        for (Element* e = m_focus; e != nullptr && !m_handled; e = e->getParent()) {
            m_handled = e->handleInput(m_in.keysDown, m_in.keysHeld, m_in.touchPos, m_in.left, m_in.right);
            if (screenLeft()) return false;
        }
        return true;
    }

    /// The screen's own hook, asked every frame whatever the elements did.
    bool askScreen() {
        if (m_gui.handleInput(m_in.keysDown, m_in.keysHeld, m_in.touchPos, m_in.left, m_in.right)) m_handled = true;
        return !screenLeft();
    }

    /// One direction group held: a focus move now and then with key repeat, the highlight
    /// shaking once when it is refused. Otherwise B goes back and the repeat starts over.
    void navigateFocus() {
        int groupsHeld = 0;
        FocusDirection direction = FocusDirection::None;
        for (int i = 0; i < 4; i++) {
            if (m_in.keysHeld & DirectionMasks[i]) {
                groupsHeld++;
                direction = DirectionOfMask[i];
            }
        }
        if (groupsHeld == 1) {
            if (m_st.repeatTick == 0 ||
                (m_st.repeatTick > KeyRepeatDelay && m_st.repeatTick % KeyRepeatInterval == 0)) {
                // A move, or a scroll in its place, arms the shake for the next refusal.
                const bool moved = m_gui.requestFocus(m_focus->getParent(), direction, m_st.shouldShake);
                m_st.shouldShake = moved || m_gui.getFocusedElement() != m_focus;
            }
            m_st.repeatTick++;
        } else {
            if (m_in.keysDown & HidNpadButton_B) m_overlay.goBack();
            m_st.repeatTick = 0;
            m_st.shouldShake = true;
        }
    }

    /// The button of the footer hint under the touch; the Back area is never one.
    u64 footerButtonAt(const HidTouchState& p) const {
        if (screenLeft() || m_top == nullptr || inFooterBackArea(p)) return 0;
        return m_top->footerButtonAt(px(p.x), px(p.y));
    }

    /// No finger: the release of the touch that just ended, the footer taps, back to controller mode.
    void endTouch() {
        if (m_st.oldTouchDetected && !screenLeft() && m_top != nullptr) {
            m_top->onTouch(TouchEvent::Release, px(m_st.oldTouchPos.x), px(m_st.oldTouchPos.y),
                           px(m_st.oldTouchPos.x), px(m_st.oldTouchPos.y), px(m_st.initialTouchPos.x),
                           px(m_st.initialTouchPos.y));
        }
        if (inFooterBackArea(m_st.oldTouchPos) && inFooterBackArea(m_st.initialTouchPos) && !screenLeft()) offerBack();
        // A hint's button goes through the next frame's whole dispatch, as if pressed then.
        if (m_st.touchedHint != 0 && footerButtonAt(m_st.oldTouchPos) == m_st.touchedHint) {
            m_st.tappedButton = m_st.touchedHint;
            m_st.tappedGeneration = m_generation;
        }
        m_st.touchedHint = 0;
        Element::setInputMode(InputMode::Controller);
        m_st.oldTouchPos = NoTouch;
        m_st.initialTouchPos = NoTouch;
    }

    /// A finger down: its phase (a new touch drops the focus), delivered to the top element; a
    /// touch beside the overlay that has not become a drag hides it.
    void followTouch() {
        const HidTouchState& touch = m_in.touchPos;
        if (!m_st.oldTouchDetected) {
            m_st.initialTouchPos = touch;
            Element::setInputMode(InputMode::Touch);
            // On a footer hint the focus stays: its button will act there.
            m_st.touchedHint = footerButtonAt(touch);
            if (!screenLeft() && m_st.touchedHint == 0) m_gui.removeFocus();
            m_st.touchEvent = TouchEvent::Touch;
        } else if (beyondScrollDistance(m_st.initialTouchPos, touch)) {
            Element::setInputMode(InputMode::TouchScroll);
            m_st.touchEvent = TouchEvent::Scroll;
        } else if (m_st.touchEvent != TouchEvent::Scroll) {
            m_st.touchEvent = TouchEvent::Hold;
        }
        // Slid off the hint it began on: a touch like any other from here.
        if (m_st.touchedHint != 0 && footerButtonAt(touch) != m_st.touchedHint) {
            m_st.touchedHint = 0;
            if (!screenLeft()) m_gui.removeFocus();
        }
        if (!screenLeft() && m_top != nullptr) {
            m_top->onTouch(m_st.touchEvent, px(touch.x), px(touch.y), px(m_st.oldTouchPos.x), px(m_st.oldTouchPos.y),
                           px(m_st.initialTouchPos.x), px(m_st.initialTouchPos.y));
        }
        m_st.oldTouchPos = touch;
        if (touch.x >= static_cast<u32>(cfg::FramebufferWidth) && Element::getInputMode() == InputMode::Touch) {
            m_st.oldTouchPos = NoTouch;
            m_st.initialTouchPos = NoTouch;
            m_overlay.hide();
        }
    }

    /// Touch coordinates reach the elements as the s32 of their rectangles.
    static s32 px(u32 v) { return static_cast<s32>(v); }

    Overlay& m_overlay;
    Gui& m_gui;
    const u64& m_guiGeneration;
    const u64 m_generation;
    const Input& m_in;
    DispatchState& m_st = dispatchState;
    Element* const m_focus;
    Element* const m_top;
    bool m_handled = false;
};

}  // namespace vro::impl

namespace vro {

inline void Overlay::handleInput(u64 keysDown, u64 keysHeld, bool touchDetected, const HidTouchState& touchPos,
                                 HidAnalogStickState joyStickPosLeft, HidAnalogStickState joyStickPosRight) {
    Gui* gui = getCurrentGui().get();
    if (gui == nullptr) return;
    if (gui->isHud()) {
        impl::dispatchState.tappedButton = 0;
        // The game has the controllers: the HUD only watches them. Touches reach it in its own
        // framebuffer's pixels, and only inside its box.
        HidTouchState touch{};
        if (!touchDetected || !impl::touchInBox(touchPos, gfx::Renderer::get().geometry(), touch)) touch = {};
        gui->handleInput(keysDown, keysHeld, touch, joyStickPosLeft, joyStickPosRight);
        freeLeftScreens();
        return;
    }
    gui->dropFocusOutsideTree();
    // A footer hint tapped in the last frame on this screen: its button pressed now.
    if (const u64 tapped = std::exchange(impl::dispatchState.tappedButton, 0);
        tapped != 0 && impl::dispatchState.tappedGeneration == m_guiGeneration) {
        keysDown |= tapped;
        keysHeld |= tapped;
    }
    const impl::FrameDispatch::Input input{keysDown, keysHeld, touchDetected, touchPos, joyStickPosLeft, joyStickPosRight};
    impl::FrameDispatch(*this, *gui, m_guiGeneration, input).run();
    freeLeftScreens();
}

}  // namespace vro
