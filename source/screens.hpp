// The menu's screens beyond its list: an entry's details with its actions, the settings screen,
// and the screen that records a button combination by holding it.
#pragma once

#include <vireo.hpp>

#include <string>
#include <vector>

/// The overlay directory's path of an overlay file name.
std::string overlayPath(const std::string& fileName);

/// Asks the loader for the overlay file and closes the menu; notes the launch for the
/// "recently launched" order.
void launchEntry(const std::string& fileName);

/// Gives the poller the entries' own launch combinations, for the files that are on the card.
void updateLaunchShortcuts();

/// The themes in the menu's themes folder (/config/vireo/themes), by the names of their ".ini"
/// files without it, sorted.
std::vector<std::string> themeNames();
/// Makes the theme file `name` the active theme; empty: the framework's own.
void applyTheme(const std::string& name);

/// An entry's file name, size, name, version and author, and what can be done with it.
class DetailsGui : public vro::Gui {
public:
    explicit DetailsGui(std::string fileName) : m_fileName(std::move(fileName)) {}
    vro::elm::Element* createUI() override;
    void update() override;

private:
    std::string m_fileName;
    u64 m_generation = 0;
    vro::elm::ToggleListItem* m_favourite = nullptr;
    vro::elm::ToggleListItem* m_hide = nullptr;
    vro::elm::ListItem* m_combo = nullptr;
};

/// The menu's options, and the hidden entries to unhide.
class SettingsGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override;
    void update() override;

private:
    /// The list for the current settings; the focus goes back to row `focusIndex`.
    void fill(u32 focusIndex);

    vro::elm::OverlayFrame* m_frame = nullptr;
    vro::elm::List* m_list = nullptr;
    vro::elm::ListItem* m_combo = nullptr;
    u64 m_generation = 0;
    bool m_refill = false;
    s64 m_refocus = -1;
};

/// Records a combination: the buttons held together, unchanged for a second. Once they are all
/// released it becomes the combination of the entry `fileName` (empty: the menu's launch
/// combination), unless it clashes, which the screen says. B pressed alone and released before
/// that, or the footer's back, cancels.
class ComboRecorderGui : public vro::Gui {
public:
    static constexpr u32 HoldFrames = 60;

    ComboRecorderGui(std::string fileName, std::string title);
    ~ComboRecorderGui() override;
    vro::elm::Element* createUI() override;
    bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState& touchPos, HidAnalogStickState leftJoyStick,
                     HidAnalogStickState rightJoyStick) override;

private:
    void showHeld(u64 keys);

    std::string m_fileName, m_title;
    vro::elm::TextBlock* m_held = nullptr;
    vro::elm::TextBlock* m_message = nullptr;
    u64 m_lastHeld = 0;
    u32 m_steadyFrames = 0;
    u64 m_captured = 0;   ///< the combination held long enough, waiting for the release
    bool m_onlyB = false;  ///< B alone went down and nothing else has been held since
};
