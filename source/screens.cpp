#include "screens.hpp"

#include "menu_settings.hpp"
#include "overlay_info.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char* OverlayDir = "sdmc:/switch/.overlays";
constexpr const char* SdmcDevice = "sdmc";
constexpr const char* ThemesFolder = "/config/vireo/themes";
constexpr const char* ThemeExtension = ".ini";

/// A row that shows a value and takes no focus. A value too wide to stand beside the text (an
/// author's name can be as long as the metadata holds) is cut with an ellipsis: a row's value is
/// drawn after the room its text keeps, and one wider than the row would run over the text.
class InfoItem : public vro::elm::ListItem {
public:
    InfoItem(const std::string& text, const std::string& value) : ListItem(text, value), m_label(text), m_full(value) {}
    Element* requestFocus(Element*, vro::FocusDirection) override { return nullptr; }

    void layout(u16 x, u16 y, u16 w, u16 h) override {
        ListItem::layout(x, y, w, h);
        if (getWidth() == m_fittedWidth) return;
        m_fittedWidth = getWidth();
        vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();
        const auto width = [&](const std::string& text, float size) {
            return static_cast<s32>(
                renderer.drawString(text.c_str(), false, 0, 0, size, vro::style::color::ColorTransparent, 0).first);
        };
        const s32 room = getWidth() - TextMargin - 2 * ValueMargin - width(m_label, TextSize);
        // The cut keeps a prefix narrower than it is given, then adds the ellipsis.
        std::string shown = width(m_full, ValueSize) <= room
                                ? m_full
                                : renderer.limitStringLength(m_full, false, ValueSize,
                                                             std::max(room - width("\u2026", ValueSize), 1));
        if (shown == m_shown) return;
        m_shown = std::move(shown);
        setValue(m_shown);
    }

private:
    std::string m_label, m_full, m_shown = m_full;
    s32 m_fittedWidth = -1;
};

/// A row that does `action` on A (or a tap).
vro::elm::ListItem* actionItem(const std::string& text, std::function<void()> action, const std::string& value = "") {
    auto* item = new vro::elm::ListItem(text, value);
    item->setClickListener([action = std::move(action)](u64 keys) {
        if ((keys & HidNpadButton_A) == 0) return false;
        action();
        return true;
    });
    return item;
}

std::string sizeText(u64 bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return text;
}

std::string comboValue(u64 keys) { return keys == 0 ? "None" : comboText(keys); }

void record(const std::string& fileName, const std::string& title) {
    if (vro::Overlay* overlay = vro::Overlay::get())
        overlay->changeTo(std::make_unique<ComboRecorderGui>(fileName, title));
}

const char* const SortChoices[] = {"File name", "Name", "Recently launched"};
/// The theme choice that stands for the framework's own look.
constexpr const char* DefaultTheme = "Default";

}  // namespace

std::string overlayPath(const std::string& fileName) { return std::string(OverlayDir) + "/" + fileName; }

void launchEntry(const std::string& fileName) {
    menuSettings().noteLaunched(fileName);
    vro::setNextOverlay(overlayPath(fileName));
    if (vro::Overlay* overlay = vro::Overlay::get()) overlay->close();
}

void updateLaunchShortcuts() {
    std::vector<vro::LaunchShortcut> shortcuts;
    const auto& combos = menuSettings().combos();
    if (!combos.empty()) {
        fsdevMountSdmc();
        vro::hlp::ScopeGuard unmount([] { fsdevUnmountDevice(SdmcDevice); });
        for (const auto& [file, keys] : combos) {
            std::error_code ec;
            const std::string path = overlayPath(file);
            if (std::filesystem::is_regular_file(path, ec)) shortcuts.push_back({keys, path});
        }
    }
    vro::setLaunchShortcuts(std::move(shortcuts));
}

std::vector<std::string> themeNames() {
    std::vector<std::string> names;
    fsdevMountSdmc();
    vro::hlp::ScopeGuard unmount([] { fsdevUnmountDevice(SdmcDevice); });
    std::error_code ec;
    std::filesystem::directory_iterator it(std::string("sdmc:") + ThemesFolder, ec);
    const std::string extension = ThemeExtension;
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        names.push_back(file.substr(0, file.size() - extension.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void applyTheme(const std::string& name) {
    if (name.empty()) {
        vro::setTheme(vro::Theme{});
        return;
    }
    // A file that is missing or unreadable leaves the framework's own, with a warning.
    vro::setTheme(vro::Theme::load((std::string(ThemesFolder) + "/" + name + ThemeExtension).c_str()));
}

// ---------------------------------------------------------------------------------------- details

vro::elm::Element* DetailsGui::createUI() {
    OverlayDetails details;
    {
        fsdevMountSdmc();
        vro::hlp::ScopeGuard unmount([] { fsdevUnmountDevice(SdmcDevice); });
        details = getOverlayDetails(overlayPath(m_fileName));
    }
    // The name as the title, the file and its size below it, and the rows of the metadata few
    // enough for the first action to be in view.
    const std::string title = details.name.empty() ? m_fileName : details.name;
    auto* frame = new vro::elm::OverlayFrame(title, m_fileName + "  \u00B7  " + sizeText(details.size));
    auto* list = new vro::elm::List();
    list->addItem(new InfoItem("Version", details.version));
    list->addItem(new InfoItem("Author", details.author));

    MenuSettings& settings = menuSettings();
    const std::string file = m_fileName;
    list->addItem(actionItem("Launch", [file] { launchEntry(file); }));
    m_favourite = new vro::elm::ToggleListItem("Favourite", settings.isFavourite(file), "Yes", "No");
    m_favourite->setStateChangedListener([file](bool on) { menuSettings().setFavourite(file, on); });
    list->addItem(m_favourite);
    m_hide = new vro::elm::ToggleListItem("Hide", settings.isHidden(file), "Yes", "No");
    m_hide->setStateChangedListener([file](bool on) { menuSettings().setHidden(file, on); });
    list->addItem(m_hide);
    m_combo = actionItem("Launch combination", [file, title] { record(file, title); }, comboValue(settings.comboOf(file)));
    list->addItem(m_combo);
    list->addItem(actionItem("Remove launch combination", [file] {
        menuSettings().setCombo(file, 0);
        updateLaunchShortcuts();
    }));
    m_generation = settings.generation();
    frame->setContent(list);
    return frame;
}

void DetailsGui::update() {
    const MenuSettings& settings = menuSettings();
    if (settings.generation() == m_generation) return;
    m_generation = settings.generation();
    m_favourite->setState(settings.isFavourite(m_fileName));
    m_hide->setState(settings.isHidden(m_fileName));
    m_combo->setValue(comboValue(settings.comboOf(m_fileName)));
}

// --------------------------------------------------------------------------------------- settings

vro::elm::Element* SettingsGui::createUI() {
    m_frame = new vro::elm::OverlayFrame("Settings", "Vireo Menu");
    fill(0);
    return m_frame;
}

void SettingsGui::fill(u32 focusIndex) {
    MenuSettings& settings = menuSettings();
    auto* list = new vro::elm::List();
    list->addItem(new vro::elm::CategoryHeader("Menu"));
    m_combo = actionItem("Launch combination", [] { record("", "Vireo Menu"); }, comboText(settings.launchCombo()));
    list->addItem(m_combo);

    const auto toggle = [list](const char* text, bool state, void (MenuSettings::*set)(bool)) {
        auto* item = new vro::elm::ToggleListItem(text, state);
        item->setStateChangedListener([set](bool on) { (menuSettings().*set)(on); });
        list->addItem(item);
    };
    toggle("Favourites and details", settings.entryActions(), &MenuSettings::setEntryActions);
    toggle("Show versions", settings.showVersions(), &MenuSettings::setShowVersions);
    auto* sort = new vro::elm::ChoiceListItem("Sort order", {std::begin(SortChoices), std::end(SortChoices)},
                                              static_cast<size_t>(settings.sortOrder()));
    sort->setChoiceChangedListener([](size_t index, const std::string&) {
        menuSettings().setSortOrder(static_cast<SortOrder>(index));
    });
    list->addItem(sort);
    std::vector<std::string> themes = themeNames();
    const auto current = std::find(themes.begin(), themes.end(), settings.theme());
    const size_t selected = current == themes.end() ? 0 : static_cast<size_t>(current - themes.begin()) + 1;
    themes.insert(themes.begin(), DefaultTheme);
    auto* theme = new vro::elm::ChoiceListItem("Theme", themes, selected);
    theme->setChoiceChangedListener([](size_t index, const std::string& name) {
        const std::string file = index == 0 ? "" : name;
        menuSettings().setTheme(file);
        applyTheme(file);
    });
    list->addItem(theme);
    auto* status = new vro::elm::ToggleListItem("Status in the header", settings.headerStatus());
    status->setStateChangedListener([](bool on) {
        if (on) vro::hlp::doWithSmSession([] { vro::sys::openServices(); });
        menuSettings().setHeaderStatus(on);
    });
    list->addItem(status);
    toggle("Show hidden overlays", settings.showHidden(), &MenuSettings::setShowHidden);
    list->addItem(actionItem("Reset to defaults", [this] {
        menuSettings().resetToDefaults();
        applyTheme("");
        m_refill = true;
    }));

    if (!settings.hiddenFiles().empty()) {
        list->addItem(new vro::elm::CategoryHeader("Hidden overlays"));
        for (const std::string& file : settings.hiddenFiles()) {
            list->addItem(actionItem(file, [this, file] {
                menuSettings().setHidden(file, false);
                m_refill = true;
            }, "Unhide"));
        }
    }
    m_list = list;
    m_frame->setContent(list);
    m_generation = settings.generation();
    m_refocus = focusIndex;
}

void SettingsGui::update() {
    if (m_refill) {
        m_refill = false;
        const s32 at = m_list->getIndexInList(getFocusedElement());
        removeFocus();
        fill(at < 0 ? 0 : static_cast<u32>(at));
        return;
    }
    // Back from recording the launch combination.
    if (menuSettings().generation() != m_generation) {
        m_generation = menuSettings().generation();
        m_combo->setValue(comboText(menuSettings().launchCombo()));
    }
    // The rows of a refilled list are in once it has been drawn: the focus goes back where it was.
    if (m_refocus > 0) {
        u32 index = static_cast<u32>(m_refocus);
        vro::elm::Element* item = nullptr;
        while (index > 0 && (item = m_list->getItemAtIndex(index)) == nullptr) index--;
        if (item == nullptr) return;
        for (u32 i = index;; i--) {
            if (vro::elm::Element* row = m_list->getItemAtIndex(i); row->requestFocus(nullptr, vro::FocusDirection::None)) {
                requestFocus(row, vro::FocusDirection::None, false);
                m_list->setFocusedIndex(i);
                markInitialFocusSet();
                break;
            }
            if (i == 0) break;
        }
    }
    m_refocus = -1;
}

// --------------------------------------------------------------------------------------- recorder

ComboRecorderGui::ComboRecorderGui(std::string fileName, std::string title)
    : m_fileName(std::move(fileName)), m_title(std::move(title)) {
    vro::pauseLaunchCombo(true);
}

ComboRecorderGui::~ComboRecorderGui() { vro::pauseLaunchCombo(false); }

vro::elm::Element* ComboRecorderGui::createUI() {
    auto* frame = new vro::elm::OverlayFrame("Launch combination", m_title);
    auto* list = new vro::elm::List();
    list->addItem(new vro::elm::TextBlock(
        "Hold the buttons of the new combination together for a second, then release them. "
        "B alone cancels."));
    m_held = new vro::elm::TextBlock(" ", vro::style::color::ColorText);
    list->addItem(m_held);
    m_message = new vro::elm::TextBlock(" ", vro::style::color::ColorHighlight);
    list->addItem(m_message);
    frame->setContent(list);
    return frame;
}

void ComboRecorderGui::showHeld(u64 keys) {
    const std::string text = keys == 0 ? " " : comboText(keys);
    if (m_held->getText() != text) m_held->setText(text);
}

bool ComboRecorderGui::handleInput(u64 keysDown, u64 keysHeld, const HidTouchState&, HidAnalogStickState,
                                   HidAnalogStickState) {
    // B newly down reaches the screen alone (as the footer's back does), without its held bit.
    const u64 held = comboButtons(keysHeld | (keysDown & HidNpadButton_B));
    if (m_captured != 0) {
        if (held != 0) return true;
        const u64 keys = m_captured;
        m_captured = 0;
        const std::string problem = menuSettings().clash(keys, m_fileName);
        if (!problem.empty()) {
            m_message->setText(problem + ". Try another.");
            showHeld(0);
            return true;
        }
        if (m_fileName.empty()) {
            menuSettings().setLaunchCombo(keys);
        } else {
            menuSettings().setCombo(m_fileName, keys);
            updateLaunchShortcuts();
        }
        if (vro::Overlay* overlay = vro::Overlay::get()) overlay->goBack();
        return true;
    }
    if (held == 0) {
        const bool cancel = m_onlyB;
        m_onlyB = false;
        m_lastHeld = 0;
        m_steadyFrames = 0;
        showHeld(0);
        if (cancel) {
            if (vro::Overlay* overlay = vro::Overlay::get()) overlay->goBack();
        }
        return true;
    }
    if (held == HidNpadButton_B) {
        if (m_lastHeld == 0) m_onlyB = true;
    } else {
        m_onlyB = false;
    }
    m_steadyFrames = held == m_lastHeld ? m_steadyFrames + 1 : 0;
    m_lastHeld = held;
    showHeld(held);
    if (m_steadyFrames >= HoldFrames && !m_onlyB) {
        m_captured = held;
        m_message->setText("Release the buttons");
    }
    return true;
}
