// The overlay menu: a screen listing the overlay files installed on the SD card, each under the
// name and version it carries; choosing one asks the loader to start it next. Its settings
// (screens.hpp) can mark favourites, hide entries and give them launch combinations of their own.
#pragma once

#include <vireo.hpp>

#include <memory>
#include <string>

/// The screen's root element; owned by the screen as its top element. Null until createUI.
extern vro::elm::HeaderOverlayFrame* rootFrame;

/// Scans the overlay directory and installs a fresh header and list (or the empty-state
/// message) in rootFrame, deleting the previous ones.
void rebuildUI();

class GuiMain : public vro::Gui {
public:
    GuiMain() = default;
    ~GuiMain() override = default;

    vro::elm::Element* createUI() override;
    void update() override;
    /// MINUS opens the settings screen.
    bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState& touchPos, HidAnalogStickState leftJoyStick,
                     HidAnalogStickState rightJoyStick) override;
};

class OverlayVireoMenu : public vro::Overlay {
public:
    OverlayVireoMenu() = default;
    ~OverlayVireoMenu() override = default;

    /// The time and battery services, when the header shows them.
    void initServices() override;
    void exitServices() override;
    /// Each showing rescans the directory, so files copied while hidden are listed.
    void onShow() override;
    std::unique_ptr<vro::Gui> loadInitialGui() override;
    /// An entry's own combination launches it like A does: noted in the launch history.
    void onLaunchShortcut(const std::string& path) override;
};
