// The two base classes of every overlay program: vro::Gui, one screen with its element tree and
// its focus, and vro::Overlay, the overlay itself with its stack of screens, its fades and the
// flags through which the main loop is told to hide the overlay or end the process.
#pragma once

#include <vireo/element.hpp>
#include <vireo/enums.hpp>
#include <vireo/hud.hpp>
#include <vireo/inspect.hpp>
#include <vireo/platform.hpp>
#include <vireo/profile.hpp>
#include <vireo/renderer.hpp>

#include <list>
#include <memory>
#include <optional>
#include <stack>
#include <string>
#include <utility>
#include <vector>

namespace vro {

class Gui;
class Overlay;

template <typename TOverlay, LaunchFlags launchFlags = LaunchFlags::None>
int loop(int argc, char** argv);

class Gui {
public:
    Gui() = default;
    virtual ~Gui() { delete m_topElement; }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    /// Builds the screen's element tree and returns its root; the screen owns it.
    virtual elm::Element* createUI() = 0;
    /// Called once per frame before drawing.
    virtual void update() {}
    /// The screen's own input hook; true when consumed.
    virtual bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState& touchPos,
                             HidAnalogStickState leftJoyStick, HidAnalogStickState rightJoyStick) {
        (void)keysDown;
        (void)keysHeld;
        (void)touchPos;
        (void)leftJoyStick;
        (void)rightJoyStick;
        return false;
    }

    elm::Element* getTopElement() { return m_topElement; }
    elm::Element* getFocusedElement() { return m_focusedElement; }

    /// Moves the focus to what `element` answers for the current focus and `direction`. When the
    /// focus ends where it was, the move was refused unless the element moved its view instead
    /// (viewMovedInstead); a refused move shakes the highlight when `shake` is set. A null
    /// `element` leaves the focus alone, so it only shakes. True when the focus or a view moved.
    bool requestFocus(elm::Element* element, FocusDirection direction, bool shake = true) {
        elm::Element* oldFocus = m_focusedElement;
        s_viewMoved = false;
        if (element != nullptr) {
            m_focusedElement = element->requestFocus(oldFocus, direction);
            if (oldFocus != nullptr) oldFocus->setFocused(false);
            if (m_focusedElement != nullptr) m_focusedElement->setFocused(true);
        }
        const bool moved = m_focusedElement != oldFocus || s_viewMoved;
        s_viewMoved = false;
        if (shake && !moved && m_focusedElement != nullptr) m_focusedElement->shakeHighlight(direction);
        return moved;
    }

    /// Called by an element asked to move the focus that keeps it where it is but scrolls its
    /// view instead (a list showing content that takes no focus): the move is not refused.
    static void viewMovedInstead() { s_viewMoved = true; }

    /// Drops the focus. Given an element, only when that element holds it.
    void removeFocus(elm::Element* element = nullptr) {
        if (m_focusedElement == nullptr) return;
        if (element != nullptr && element != m_focusedElement) return;
        m_focusedElement->setFocused(false);
        m_focusedElement = nullptr;
    }

    /// Lets the dispatch place the first focus again.
    void restoreFocus() { m_initialFocusSet = false; }

    /// Shows this screen as a HUD in `box` (fitted to the screen): drawn every frame into a layer
    /// of that size and place, while the game keeps the controllers. Its elements get no focus,
    /// keys or touches; its handleInput still sees every frame's input, as the game does. Takes
    /// effect from the next frame, also while the screen is shown; the launch combination, HOME
    /// and POWER hide a HUD as they hide a panel.
    void setHud(const HudGeometry& box) { m_hud = box.fitted(); }
    /// Shows this screen as a normal panel again, which takes the controllers.
    void setPanel() { m_hud.reset(); }
    bool isHud() const { return m_hud.has_value(); }
    /// The HUD's box; the panel's when the screen is not a HUD.
    HudGeometry geometry() const { return m_hud.value_or(impl::PanelGeometry); }

    /// Drops a focus that has left the element tree (a frame's replaced content) and lets the
    /// dispatch place the first focus again, as on a new screen. Called before every draw and
    /// dispatch, so that the focus never outlives what it points to.
    void dropFocusOutsideTree() {
        if (m_focusedElement == nullptr) return;
        const elm::Element* root = m_focusedElement;
        while (root->getParent() != nullptr) root = root->getParent();
        if (root == m_topElement) return;
        removeFocus();
        restoreFocus();
    }

    // Framework internals.
    /// Draws the screen, redrawing only what changed since the current buffer showed it.
    void draw(gfx::Renderer* renderer) {
        if (m_topElement == nullptr) return;
        dropFocusOutsideTree();
        s_drawing = this;
        gfx::Region changed;
        followTheme(changed);
        m_topElement->collectDamage(changed);
        renderer->beginDamage(m_serial, changed);
        if (impl::inspectorAsked()) [[unlikely]]
            impl::reportRedraw(renderer->damage());
        m_topElement->frameAsRoot(renderer);
        renderer->endDamage();
        s_drawing = nullptr;
    }
    /// The screen whose elements are being drawn, null between draws: a list that deletes a
    /// child when its draw applies the queued changes moves this screen's focus off it.
    static Gui* drawing() { return s_drawing; }
    bool initialFocusSet() { return m_initialFocusSet; }
    void markInitialFocusSet() { m_initialFocusSet = true; }
    /// Lays the element tree out in the whole framebuffer when its size is not the one the tree
    /// was laid out in: a HUD's first frame (so that a custom drawer as its root gets the whole
    /// box), a screen built while a layer of another size was shown, or one switched between HUD
    /// and panel.
    void fitToFramebuffer() {
        const u16 w = cfg::FramebufferWidth, h = cfg::FramebufferHeight;
        if (w == m_laidOutWidth && h == m_laidOutHeight) return;
        m_laidOutWidth = w;
        m_laidOutHeight = h;
        if (m_topElement == nullptr) return;
        m_topElement->setBoundaries(0, 0, w, h);
        m_topElement->invalidate();
    }

private:
    friend class Overlay;

    /// After a theme switch the whole screen is drawn again, and laid out again when a size
    /// changed.
    void followTheme(gfx::Region& changed) {
        const auto& state = impl::themeState();
        if (m_themeSerial == state.serial) return;
        const bool first = m_themeSerial == 0;
        m_themeSerial = state.serial;
        const Theme& now = state.active;
        if (!first && now.listItemHeight != m_themeListItemHeight) {
            // A list places its rows by the heights they had before its layout lays them out:
            // the second pass places them by their new ones.
            m_topElement->invalidate();
            m_topElement->invalidate();
        }
        m_themeListItemHeight = now.listItemHeight;
        if (!first) changed.add(0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight);
    }

    elm::Element* m_focusedElement = nullptr;
    elm::Element* m_topElement = nullptr;
    bool m_initialFocusSet = false;
    std::optional<HudGeometry> m_hud;
    // The framebuffer size the element tree was laid out in (set as createUI builds it).
    u16 m_laidOutWidth = 0, m_laidOutHeight = 0;
    u64 m_themeSerial = 0;  // the theme state the screen was last drawn with; 0: never drawn
    u32 m_themeListItemHeight = 0;
    static inline Gui* s_drawing = nullptr;
    static inline bool s_viewMoved = false;  // set during a focus request by viewMovedInstead
    // Tells the renderer which screen a frame shows; never 0, never reused.
    static inline u64 s_lastSerial = 0;
    u64 m_serial = ++s_lastSerial;
};

class Overlay {
protected:
    Overlay() = default;

public:
    virtual ~Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    virtual void initServices() {}
    virtual void exitServices() {}
    virtual void onShow() {}
    virtual void onHide() {}
    virtual std::unique_ptr<Gui> loadInitialGui() = 0;
    /// A launch shortcut (setLaunchShortcuts) was pressed while hidden: the loader is asked for
    /// the overlay file `path` next and this overlay closes without being shown. Main thread.
    virtual void onLaunchShortcut(const std::string& path) { (void)path; }

    /// The screen on top of the stack; empty when there is none.
    std::unique_ptr<Gui>& getCurrentGui() {
        if (m_guiStack.empty()) {
            m_noGui.reset();
            return m_noGui;
        }
        return m_guiStack.top();
    }

    /// Starts the fade-in (or shows at once after disableNextAnimation) and re-arms the first focus.
    void show() {
        if (m_disableNextAnimation) {
            m_animationCounter = 5;
            m_disableNextAnimation = false;
        } else {
            m_fadeInAnimationPlaying = true;
            m_animationCounter = 0;
        }
        onShow();
        if (auto& gui = getCurrentGui()) gui->restoreFocus();
    }

    /// Starts the fade-out, also over a running fade-in. Main thread only: the background poller
    /// hands its hide requests to the main loop, which calls this.
    void hide() {
        // The fade-out ended this frame and the loop is leaving: a second hide (B, HOME, a touch
        // beside the overlay in the same frame) would outlive the hiding and undo the next show.
        if (m_shouldHide) return;
        m_fadeOutAnimationPlaying = true;
        m_animationCounter = 5;
        onHide();
    }

    bool fadeAnimationPlaying() { return m_fadeInAnimationPlaying || m_fadeOutAnimationPlaying; }

    /// Ends the process after the current frame, whatever the fade state.
    void close() { m_shouldClose = true; }

    static Overlay* get() { return s_overlayInstance; }

    template <typename T, typename... Args>
    static std::unique_ptr<T> initially(Args&&... args) {
        return std::make_unique<T>(std::forward<Args>(args)...);
    }

    // Framework internals: the main loop and the input dispatch.
    void initScreen() { gfx::Renderer::get().init(); }
    void exitScreen() { gfx::Renderer::get().exit(); }
    bool shouldHide() { return m_shouldHide; }
    bool shouldClose() { return m_shouldClose; }

    /// One step of the fade; the global opacity follows the counter in steps of 0.2.
    void animationLoop() {
        if (m_fadeInAnimationPlaying) {
            m_animationCounter++;
            if (m_animationCounter >= 5) m_fadeInAnimationPlaying = false;
        }
        if (m_fadeOutAnimationPlaying) {
            m_animationCounter--;
            if (m_animationCounter == 0) {
                m_fadeOutAnimationPlaying = false;
                m_shouldHide = true;
            }
        }
        gfx::Renderer::setOpacity(static_cast<float>(0.2 * m_animationCounter));
    }

    /// One frame: fade step, update, draw, present at the next vertical sync.
    void loop() {
        auto& renderer = gfx::Renderer::get();
        renderer.startFrame();
        animationLoop();
        // The stack is only ever empty after a close, which ends the loop after this frame.
        if (auto& gui = getCurrentGui()) {
            profile::PhaseScope phase("update");
            gui->update();
        }
        if (auto& gui = getCurrentGui()) {
            profile::PhaseScope phase("draw");
            gui->draw(&renderer);
        }
        renderer.endFrame();
        freeLeftScreens();
    }

    void handleInput(u64 keysDown, u64 keysHeld, bool touchDetected, const HidTouchState& touchPos,
                     HidAnalogStickState joyStickPosLeft, HidAnalogStickState joyStickPosRight);

    /// One frame that shows nothing.
    void clearScreen() {
        auto& renderer = gfx::Renderer::get();
        renderer.startFrame();
        renderer.clearScreen();
        renderer.endFrame();
    }

    void resetFlags() {
        m_shouldHide = false;
        m_shouldClose = false;
    }

    void disableNextAnimation() { m_disableNextAnimation = true; }

    /// Pushes `gui` and builds its element tree; its first focus is placed by the dispatch.
    std::unique_ptr<Gui>& changeTo(std::unique_ptr<Gui>&& gui) {
        if (!gui) return getCurrentGui();
        if (auto& current = getCurrentGui(); current && current->getFocusedElement() != nullptr)
            current->getFocusedElement()->resetClickAnimation();
        gui->m_topElement = gui->createUI();
        // A HUD is laid out in its own box at its first frame; a panel's root laid itself out.
        if (!gui->isHud()) {
            gui->m_laidOutWidth = cfg::FramebufferWidth;
            gui->m_laidOutHeight = cfg::FramebufferHeight;
        }
        m_guiStack.push(std::move(gui));
        m_guiGeneration++;
        return m_guiStack.top();
    }

    /// Leaves the current screen: hides on the last one unless CloseOnExit, closes when none is left.
    void goBack() {
        if (!m_closeOnExit && m_guiStack.size() == 1) {
            hide();
            return;
        }
        if (!m_guiStack.empty()) {
            // Deleted once the frame's dispatch or update is over: a handler of the screen, such
            // as the click listener of one of its entries, may be what leaves it and still runs.
            m_leftGuis.push_back(std::move(m_guiStack.top()));
            m_guiStack.pop();
            m_guiGeneration++;
        }
        if (m_guiStack.empty()) close();
    }

private:
    template <typename TOverlay, LaunchFlags launchFlags>
    friend int loop(int argc, char** argv);

    void freeLeftScreens() { m_leftGuis.clear(); }

    std::stack<std::unique_ptr<Gui>, std::list<std::unique_ptr<Gui>>> m_guiStack;
    static inline Overlay* s_overlayInstance = nullptr;
    bool m_fadeInAnimationPlaying = true;
    bool m_fadeOutAnimationPlaying = false;
    u8 m_animationCounter = 0;
    bool m_shouldHide = false;
    bool m_shouldClose = false;
    bool m_disableNextAnimation = false;
    bool m_closeOnExit = false;

    // Changes whenever a screen is pushed or popped, so that the dispatch notices a handler that
    // left its screen even when a new screen happens to reuse the old one's address.
    u64 m_guiGeneration = 0;
    // What getCurrentGui refers to while the stack is empty.
    std::unique_ptr<Gui> m_noGui;
    // Screens popped during the current dispatch or update (see goBack).
    std::vector<std::unique_ptr<Gui>> m_leftGuis;
};

}  // namespace vro

// Overlay::handleInput is defined with the rest of the input dispatch; included last so that
// this header stands on its own.
#include <vireo/dispatch.hpp>
