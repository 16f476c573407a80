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

#include <cstdint>
#include <mutex>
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

}  // namespace impl

/// Runs a `TOverlay` until it closes; returns 0.
template <typename TOverlay, LaunchFlags launchFlags>
int loop(int argc, char** argv) {
    impl::SharedThreadData shData{};
    shData.running = true;

    eventCreate(&shData.comboEvent, false);

    Thread backgroundThread{};
    threadCreate(&backgroundThread, impl::backgroundEventPoller, &shData, nullptr, 0x1000, 0x2C, -2);
    threadStart(&backgroundThread);

    auto* overlay = new TOverlay();
    Overlay::s_overlayInstance = overlay;
    overlay->m_closeOnExit = hasFlag(launchFlags, LaunchFlags::CloseOnExit);

    hlp::doWithSmSession([&] { overlay->initServices(); });
    overlay->initScreen();
    overlay->changeTo(overlay->loadInitialGui());

    for (int i = 0; i < argc; i++) {
        if (argv[i] != nullptr && strcasecmp(argv[i], "--skipCombo") == 0) {
            eventFire(&shData.comboEvent);
            overlay->disableNextAnimation();
        }
    }

    while (shData.running) {
        eventWait(&shData.comboEvent, UINT64_MAX);
        eventClear(&shData.comboEvent);
        {
            std::scoped_lock lock(shData.dataMutex);
            shData.overlayOpen = true;
        }
        hlp::requestForeground(true);
        overlay->show();
        overlay->clearScreen();

        while (shData.running) {
            {
                // A hide asked for since the last dispatch fades this very frame.
                std::scoped_lock lock(shData.dataMutex);
                impl::applyHideRequest(shData, overlay);
            }
            overlay->loop();
            {
                std::scoped_lock lock(shData.dataMutex);
                // A hide asked for during the frame stops this frame's dispatch, as the fade does.
                impl::applyHideRequest(shData, overlay);
                if (!overlay->fadeAnimationPlaying()) {
                    overlay->handleInput(shData.keysDownPending, shData.keysHeld, shData.touchState.count != 0,
                                         shData.touchState.touches[0], shData.joyStickPosLeft,
                                         shData.joyStickPosRight);
                }
                shData.keysDownPending = 0;
            }
            // A close wins over a hide that ends in the same frame, so that it is never lost.
            if (overlay->shouldClose()) {
                shData.running = false;
                break;
            }
            if (overlay->shouldHide()) break;
        }

        overlay->clearScreen();
        overlay->resetFlags();
        hlp::requestForeground(false);
        {
            std::scoped_lock lock(shData.dataMutex);
            shData.overlayOpen = false;
            shData.hideRequested = false;
        }
        // A combination reported during the fade-out is dropped here.
        eventClear(&shData.comboEvent);
    }

    threadWaitForExit(&backgroundThread);
    threadClose(&backgroundThread);
    eventClose(&shData.comboEvent);
    overlay->exitScreen();
    overlay->exitServices();
    delete overlay;
    return 0;
}

}  // namespace vro
