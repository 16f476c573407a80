// The background event poller: a second thread that polls the controllers, sticks and touch screen
// every 20 ms, publishes them to the main loop, wakes it on the launch combination (or on a launch
// shortcut), and asks it to hide the overlay on the combination, HOME or POWER while it is shown.
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/helpers.hpp>
#include <vireo/ini.hpp>
#include <vireo/platform.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vro {

/// A button combination that, pressed while the overlay is hidden, ends it at once with a
/// next-load request for the overlay file `path` (with "--skipCombo"), without showing it.
struct LaunchShortcut {
    u64 keys = 0;
    std::string path;
};

namespace impl {

/// The shortcuts the poller watches while the overlay is hidden. Its own lock, taken after
/// dataMutex by the poller and alone by setLaunchShortcuts.
struct ShortcutTable {
    std::mutex mutex;
    std::vector<LaunchShortcut> entries;
    /// Whether `entries` holds any, so that a poll without shortcuts takes no lock.
    std::atomic<bool> any{false};
};

inline ShortcutTable& shortcutTable() {
    static ShortcutTable table;
    return table;
}

/// While set, the launch combination does not hide the shown overlay (a screen that records a
/// combination sees its buttons instead); HOME and POWER still do.
inline std::atomic<bool> launchComboPaused{false};

/// The combination rule: every button of `keys` held, the last of them pressed since the last
/// poll. Extra buttons are allowed, and holding the buttons does not repeat it.
constexpr bool comboPressed(u64 keys, u64 held, u64 down) { return keys != 0 && (held & keys) == keys && (down & keys) != 0; }

}  // namespace impl

/// Replaces the launch shortcuts (none at start). Shortcuts with no buttons are dropped; where
/// two match one press, the first wins.
inline void setLaunchShortcuts(std::vector<LaunchShortcut> shortcuts) {
    std::erase_if(shortcuts, [](const LaunchShortcut& s) { return s.keys == 0; });
    impl::ShortcutTable& table = impl::shortcutTable();
    std::scoped_lock lock(table.mutex);
    table.any = !shortcuts.empty();
    table.entries = std::move(shortcuts);
}

/// Pauses the launch combination's hiding of the shown overlay (see impl::launchComboPaused).
inline void pauseLaunchCombo(bool paused) { impl::launchComboPaused = paused; }

}  // namespace vro

namespace vro::impl {

/// The record shared by the main loop and the poller; one for the process's lifetime.
struct SharedThreadData {
    /// Both loops run while set; cleared by the main loop, read by the poller once per poll.
    std::atomic<bool> running{false};
    /// Signalled (not auto-clearing) when the overlay is to be shown.
    Event comboEvent{};
    /// The overlay is shown, from the main loop's wake-up until its leave sequence or the poller's
    /// hide request. Guarded by dataMutex.
    bool overlayOpen = false;
    /// The poller wants the overlay hidden; the main loop calls hide() at its next frame
    /// boundary, so that the fade state and onHide stay on the main thread. Guarded by dataMutex.
    bool hideRequested = false;
    /// The system asked the program to end (appletMainLoop); the main loop closes the overlay at
    /// its next frame boundary, or at once when hidden. Guarded by dataMutex.
    bool exitRequested = false;
    /// A launch shortcut was pressed while hidden: the overlay file the main loop is to ask the
    /// loader for; empty when none. Guarded by dataMutex.
    std::string shortcutPath;
    /// Guards everything below, overlayOpen and hideRequested.
    std::mutex dataMutex;
    u64 keysDown = 0;
    u64 keysDownPending = 0;
    u64 keysHeld = 0;
    HidTouchScreenState touchState{};
    HidAnalogStickState joyStickPosLeft{};
    HidAnalogStickState joyStickPosRight{};
};

/// Wait time-out of one poll: 20 ms.
inline constexpr u64 PollPeriodNs = 20'000'000;

/// The poller's reaction to the combination, HOME or POWER while the overlay is shown.
/// Call with dataMutex held.
inline void requestHideLocked(SharedThreadData& shData) {
    if (shData.overlayOpen) {
        shData.hideRequested = true;
        shData.overlayOpen = false;
    }
}

/// While hidden: a launch shortcut pressed wakes the main loop to ask for its overlay. Call with
/// dataMutex held.
inline void watchShortcutsLocked(SharedThreadData& shData) {
    ShortcutTable& table = shortcutTable();
    std::scoped_lock lock(table.mutex);
    for (const LaunchShortcut& shortcut : table.entries) {
        if (!comboPressed(shortcut.keys, shData.keysHeld, shData.keysDown)) continue;
        shData.shortcutPath = shortcut.path;
        eventFire(&shData.comboEvent);
        return;
    }
}

/// The poller thread's entry; `args` is the main loop's SharedThreadData.
inline void backgroundEventPoller(void* args) {
    auto* shData = static_cast<SharedThreadData*>(args);

    Event homeButtonPressEvent{};
    hidsysAcquireHomeButtonEventHandle(&homeButtonPressEvent, false);
    eventClear(&homeButtonPressEvent);
    hlp::ScopeGuard homeButtonEventGuard([&] { eventClose(&homeButtonPressEvent); });

    Event powerButtonPressEvent{};
    hidsysAcquireSleepButtonEventHandle(&powerButtonPressEvent, false);
    eventClear(&powerButtonPressEvent);
    hlp::ScopeGuard powerButtonEventGuard([&] { eventClose(&powerButtonPressEvent); });

    parseOverlaySettings();

    padConfigureInput(8, HidNpadStyleSet_NpadStandard | HidNpadStyleTag_NpadSystemExt);
    PadState pad{};
    padInitializeAny(&pad);
    hidInitializeTouchScreen();
    // Buttons already held now do not count as pressed in the first poll.
    padUpdate(&pad);

    enum WaiterObject { WaiterObject_HomeButton, WaiterObject_PowerButton, WaiterObject_Count };
    Waiter objects[WaiterObject_Count];
    objects[WaiterObject_HomeButton] = waiterForEvent(&homeButtonPressEvent);
    objects[WaiterObject_PowerButton] = waiterForEvent(&powerButtonPressEvent);

    while (shData->running) {
        padUpdate(&pad);
        const bool exitRequested = !appletMainLoop();
        {
            std::scoped_lock lock(shData->dataMutex);
            if (exitRequested && !shData->exitRequested) {
                shData->exitRequested = true;
                eventFire(&shData->comboEvent);  // wakes a hidden overlay's main loop
            }
            shData->keysDown = padGetButtonsDown(&pad);
            shData->keysHeld = padGetButtons(&pad);
            shData->joyStickPosLeft = padGetStickPos(&pad, 0);
            shData->joyStickPosRight = padGetStickPos(&pad, 1);
            if (hidGetTouchScreenStates(&shData->touchState, 1) == 0) shData->touchState = {};

            if (comboPressed(cfg::launchCombo, shData->keysHeld, shData->keysDown)) {
                if (!shData->overlayOpen)
                    eventFire(&shData->comboEvent);
                else if (!launchComboPaused)
                    requestHideLocked(*shData);
            } else if (!shData->overlayOpen && shData->keysDown != 0 && shortcutTable().any) {
                watchShortcutsLocked(*shData);
            }
            shData->keysDownPending |= shData->keysDown;
        }

        s32 idx = 0;
        const Result rc = waitObjects(&idx, objects, WaiterObject_Count, PollPeriodNs);
        if (R_SUCCEEDED(rc)) {
            {
                std::scoped_lock lock(shData->dataMutex);
                requestHideLocked(*shData);
            }
            if (idx == WaiterObject_HomeButton) eventClear(&homeButtonPressEvent);
            if (idx == WaiterObject_PowerButton) eventClear(&powerButtonPressEvent);
        } else if (rc != KERNELRESULT(TimedOut)) {
            fatalThrow(rc);
        }
    }
}

}  // namespace vro::impl
