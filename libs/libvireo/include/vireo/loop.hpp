// The framework's main loop: sets up the shared record, the poller thread, the overlay, its layer
// and first screen, then alternates between sleeping until the launch combination and showing the
// overlay one frame per vertical sync, until the overlay closes.
#pragma once

#include <vireo/enums.hpp>
#include <vireo/gui.hpp>
#include <vireo/handover.hpp>
#include <vireo/helpers.hpp>
#include <vireo/platform.hpp>
#include <vireo/poller.hpp>
#include <vireo/profile.hpp>
#include <vireo/report.hpp>
#include <vireo/time.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <strings.h>

namespace vro {

namespace impl {

/// Calls hide() for a hide the poller asked for. Call with dataMutex held.
inline void applyHideRequest(SharedThreadData& shData, Overlay* overlay) {
    if (shData.hideRequested) {
        shData.hideRequested = false;
        overlay->hide();
    }
}

/// The background poller, which watches the buttons and the touch screen for the main thread.
inline void startPoller(SharedThreadData& shData, Thread& thread) {
    shData.running = true;
    eventCreate(&shData.comboEvent, false);
    threadCreate(&thread, backgroundEventPoller, &shData, nullptr, 0x1000, 0x2C, -2);
    threadStart(&thread);
}

/// Waits for the poller, which ends once `running` is cleared.
inline void stopPoller(SharedThreadData& shData, Thread& thread) {
    threadWaitForExit(&thread);
    threadClose(&thread);
    eventClose(&shData.comboEvent);
}

/// The overlay's services, its layer and its first screen.
inline void setUpOverlay(Overlay& overlay) {
    profile::startIfAsked();
    hlp::doWithSmSession([&] { overlay.initServices(); });
    overlay.initScreen();
    overlay.changeTo(overlay.loadInitialGui());
}

/// `--skipCombo` (any letter case): shown at once, without the fade-in, as if launched.
inline void applyLaunchArguments(int argc, char** argv, SharedThreadData& shData, Overlay& overlay) {
    for (int i = 0; i < argc; i++) {
        if (argv[i] != nullptr && strcasecmp(argv[i], "--skipCombo") == 0) {
            eventFire(&shData.comboEvent);
            overlay.disableNextAnimation();
        }
    }
}

/// Ends the loop for what the poller woke it for besides the combination: the system's request
/// to end, or a launch shortcut, whose overlay the loader is asked for. The overlay closes; false
/// when neither came.
inline bool endOnRequest(SharedThreadData& shData, Overlay& overlay) {
    std::string shortcut;
    {
        std::scoped_lock lock(shData.dataMutex);
        if (!shData.exitRequested && shData.shortcutPath.empty()) return false;
        if (!shData.exitRequested) shortcut = shData.shortcutPath;
        overlay.close();
        shData.running = false;
    }
    if (shortcut.empty()) return true;
    setNextOverlay(shortcut);
    // Outside the lock: the overlay may write its files, and the poller goes on polling meanwhile.
    overlay.onLaunchShortcut(shortcut);
    return true;
}

/// Sleeps until the poller reports the launch combination. False when the system asked the
/// program to end, or for a launch shortcut: the overlay closes without being shown. Both are
/// looked at before the sleep too: the poller fires the event for each once, and one that came
/// during the last frame of a fade-out had its event cleared by the leave sequence.
inline bool waitForLaunch(SharedThreadData& shData, Overlay& overlay) {
    if (endOnRequest(shData, overlay)) return false;
    eventWait(&shData.comboEvent, UINT64_MAX);
    eventClear(&shData.comboEvent);
    return !endOnRequest(shData, overlay);
}

/// Whether the overlay has taken the controllers from the game. Main thread only.
inline bool inputTaken = false;

/// Shows the current screen as it asks: a panel takes the controllers and has the panel's layer,
/// a HUD leaves them to the game and has a layer of its own box. Called as the overlay opens and
/// between its frames, so that a switch from one to the other takes effect at the next frame.
inline void presentCurrentScreen(Overlay& overlay, bool opening) {
    Gui* gui = overlay.getCurrentGui().get();
    const bool hud = gui != nullptr && gui->isHud();
    gfx::Renderer::get().setGeometry(gui != nullptr ? gui->geometry() : PanelGeometry);
    if (gui != nullptr) gui->fitToFramebuffer();
    if (hud == !inputTaken) return;
    // A touch or a key repeat of the other mode does not go on into this one.
    if (!opening) dispatchState = DispatchState{};
    inputTaken = !hud;
    hlp::requestForeground(inputTaken);
}

/// Gives the controllers back to the game if the overlay has them.
inline void releaseInput() {
    if (!inputTaken) return;
    inputTaken = false;
    hlp::requestForeground(false);
}

/// Takes the input (unless the screen is a HUD) and the screen, and starts the fade-in.
inline void openOverlay(SharedThreadData& shData, Overlay& overlay) {
    {
        std::scoped_lock lock(shData.dataMutex);
        shData.overlayOpen = true;
    }
    presentCurrentScreen(overlay, true);
    overlay.show();
    overlay.clearScreen();
}

/// One frame of the shown overlay: drawn, then its input dispatched unless a fade plays. False
/// once the overlay has hidden or closed (a close also ends the loop).
inline bool showFrame(SharedThreadData& shData, Overlay& overlay) {
    time::detail::beginFrame();
    if (profile::Trace* trace = profile::active()) trace->beginFrame();
    {
        // A hide asked for since the last dispatch fades this very frame.
        std::scoped_lock lock(shData.dataMutex);
        applyHideRequest(shData, &overlay);
    }
    // The screen the last frame's input or update left in place may be a HUD, or no longer one.
    presentCurrentScreen(overlay, false);
    overlay.loop();
    {
        std::scoped_lock lock(shData.dataMutex);
        // A hide asked for during the frame stops this frame's dispatch, as the fade does.
        applyHideRequest(shData, &overlay);
        if (!overlay.fadeAnimationPlaying()) {
            profile::PhaseScope phase("input");
            overlay.handleInput(shData.keysDownPending, shData.keysHeld, shData.touchState.count != 0,
                                shData.touchState.touches[0], shData.joyStickPosLeft, shData.joyStickPosRight);
        }
        shData.keysDownPending = 0;
        // The system's request to end closes the overlay at this frame boundary.
        if (shData.exitRequested) overlay.close();
    }
    if (profile::Trace* trace = profile::active()) trace->endFrame();
    reportScreen(&overlay, true);
    // A close wins over a hide that ends in the same frame, so that it is never lost.
    if (overlay.shouldClose()) {
        shData.running = false;
        return false;
    }
    return !overlay.shouldHide();
}

/// Gives the screen and the input back to the game.
inline void closeOverlay(SharedThreadData& shData, Overlay& overlay) {
    overlay.clearScreen();
    reportScreen(&overlay, false);
    overlay.resetFlags();
    releaseInput();
    {
        std::scoped_lock lock(shData.dataMutex);
        shData.overlayOpen = false;
        shData.hideRequested = false;
        shData.shortcutPath.clear();
    }
    // A combination (or shortcut) reported during the fade-out is dropped here.
    eventClear(&shData.comboEvent);
}

inline void tearDownOverlay(Overlay* overlay) {
    overlay->exitScreen();
    overlay->exitServices();
    delete overlay;
}

}  // namespace impl

/// Runs a `TOverlay` until it closes; returns 0.
template <typename TOverlay, LaunchFlags launchFlags>
int loop(int argc, char** argv) {
    impl::SharedThreadData shData{};
    Thread poller{};
    impl::startPoller(shData, poller);

    auto* overlay = new TOverlay();
    Overlay::s_overlayInstance = overlay;
    overlay->m_closeOnExit = hasFlag(launchFlags, LaunchFlags::CloseOnExit);
    impl::setUpOverlay(*overlay);
    impl::applyLaunchArguments(argc, argv, shData, *overlay);

    while (shData.running) {
        if (!impl::waitForLaunch(shData, *overlay)) break;
        impl::openOverlay(shData, *overlay);
        time::detail::restartFrames();
        while (shData.running && impl::showFrame(shData, *overlay)) {
        }
        impl::closeOverlay(shData, *overlay);
    }

    impl::stopPoller(shData, poller);
    impl::tearDownOverlay(overlay);
    return 0;
}

}  // namespace vro
