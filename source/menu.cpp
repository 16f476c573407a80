#include "menu.hpp"

#include "menu_settings.hpp"
#include "overlay_catalogue.hpp"
#include "screens.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
extern const u8 logo_bin[];
extern const u8 logo_bin_end[];
}

vro::elm::HeaderOverlayFrame* rootFrame = nullptr;

namespace {

constexpr const char* OVERLAY_DIR = "sdmc:/switch/.overlays";
constexpr const char* MENU_FILE_NAME = "ovlmenu.ovl";
constexpr const char* OVERLAY_EXTENSION = ".ovl";
constexpr const char* SDMC_DEVICE = "sdmc";

constexpr u16 HeaderHeight = 175;

constexpr s32 LogoX = 20, LogoY = 20, LogoWidth = 84, LogoHeight = 31;
constexpr std::ptrdiff_t LogoBytes = LogoWidth * LogoHeight * 4;

/// The loader's information text under the logo: pen position and size.
constexpr s32 LoaderInfoX = 20, LoaderInfoBaseline = 68;
constexpr float LoaderInfoSize = 15;

/// U+E150, the extension font's warning sign.
constexpr const char* EmptyStateGlyph = "\xEE\x85\x90";
/// The empty state at fixed places: the sign centred across the screen, taken as wide as its
/// size, and two lines of text whose x positions are fixed rather than measured.
constexpr s32 EmptyGlyphSize = 90, EmptyGlyphBaseline = 300;
constexpr s32 EmptyTitleX = 105, EmptyTitleBaseline = 380;
constexpr float EmptyTitleSize = 25;
constexpr s32 EmptyHintX = 82, EmptyHintBaseline = 410;
constexpr float EmptyHintSize = 15;

/// Extension as the menu understands it: from the last dot; a leading dot alone does not count.
bool hasOverlayExtension(std::string_view fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return fileName.substr(dot) == OVERLAY_EXTENSION;
}

bool isCandidate(std::string_view fileName) { return fileName != MENU_FILE_NAME && hasOverlayExtension(fileName); }

/// The overlay files as the last rebuild found them; kept between rebuilds, so that a file that has
/// not changed since is not read again. The entries' launch listeners hold their file's index.
OverlayCatalogue catalogue;

/// The menu's list of entries.
class EntryList : public vro::elm::List {
public:
    /// Puts the focus on `row` of a list built anew with the view at its aim at once, as a new
    /// screen shows its focus, rather than scrolling there from the top with the row out of view.
    void focusRowAtOnce(vro::Gui& gui, u32 row) {
        Element* item = getItemAtIndex(row);
        if (item == nullptr) return;
        gui.requestFocus(item, vro::FocusDirection::None, false);
        setFocusedIndex(row);
        if (getInputMode() != vro::InputMode::Controller) return;
        m_offset = m_nextOffset;
        invalidate();
    }
};

/// The catalogue's files in the order of the list's rows; each row's listener holds its file's
/// index in the catalogue.
std::vector<u32> listedFiles;
EntryList* shownList = nullptr;
/// The settings the list was built from.
u64 builtGeneration = 0;
/// The file whose row takes the focus once the rebuilt list is in (a favourite moves).
std::optional<u32> refocusFile;

/// Favourites first, in file-name order among themselves (the catalogue's order); the others in
/// the settings' order.
void orderFiles(std::vector<u32>& files, const MenuSettings& settings) {
    const auto fileName = [](u32 i) { return std::string(catalogue.fileName(i)); };
    const auto rest = std::stable_partition(files.begin(), files.end(),
                                            [&](u32 i) { return settings.isFavourite(fileName(i)); });
    if (settings.sortOrder() == SortOrder::Name) {
        std::stable_sort(rest, files.end(), [](u32 a, u32 b) { return catalogue.name(a) < catalogue.name(b); });
    } else if (settings.sortOrder() == SortOrder::Recent) {
        const auto rank = [&](u32 i) { return settings.recentRank(fileName(i)).value_or(SIZE_MAX); };
        std::stable_sort(rest, files.end(), [&](u32 a, u32 b) { return rank(a) < rank(b); });
    }
}

/// A row's keys: A launches; with the entry actions on, Y marks or unmarks a favourite and X
/// opens the details.
bool entryKeys(u32 file, u64 keys) {
    if (file >= catalogue.size()) return false;
    const std::string fileName(catalogue.fileName(file));
    if (keys & HidNpadButton_A) {
        launchEntry(fileName);
        return true;
    }
    MenuSettings& settings = menuSettings();
    if (!settings.entryActions()) return false;
    if (keys & HidNpadButton_Y) {
        settings.setFavourite(fileName, !settings.isFavourite(fileName));
        return true;
    }
    if (keys & HidNpadButton_X) {
        if (vro::Overlay* overlay = vro::Overlay::get()) overlay->changeTo(std::make_unique<DetailsGui>(fileName));
        return true;
    }
    return false;
}

/// Y, X and MINUS after the footer's Back and OK while the entry actions are on, each a tap away.
std::vector<vro::elm::FooterAction> entryHints() {
    return {{HidNpadButton_Y, "\u2605"}, {HidNpadButton_X, "Info"}, {HidNpadButton_Minus, "Settings"}};
}

/// The header's status (local time and battery) as last read; empty while it is off.
std::string statusText;
vro::elm::CustomDrawer* shownHeader = nullptr;
/// Frames between two readings of the status, which shows minutes.
constexpr u32 StatusPeriod = 60;
u32 statusFrames = 0;
/// The status line: right-aligned on the logo's row, between the header's margins.
constexpr s32 StatusBaseline = 45;
constexpr float StatusSize = 18;

std::string readStatus() {
    std::string text;
    if (const auto t = vro::sys::localTime()) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02u:%02u", static_cast<unsigned>(t->time.hour),
                      static_cast<unsigned>(t->time.minute));
        text = clock;
    }
    if (const auto b = vro::sys::battery()) {
        if (!text.empty()) text += "   ";
        text += std::to_string(b->percent) + " %" + (b->charging ? " charging" : "");
    }
    return text;
}

void drawHeader(vro::gfx::Renderer* renderer, s32, s32, s32, s32) {
    if (!statusText.empty())
        renderer->drawStringAligned(statusText.c_str(), false, LoaderInfoX, StatusBaseline,
                                    vro::cfg::FramebufferWidth - 2 * LoaderInfoX, StatusSize,
                                    vro::gfx::Renderer::a(vro::activeTheme().text), vro::gfx::Align::Right);
    // The build checks the block's size; this keeps a wrong one from being read past its end.
    if (logo_bin_end - logo_bin >= LogoBytes) renderer->drawImageBlendSrc(LogoX, LogoY, LogoWidth, LogoHeight, logo_bin);

    if (const char* info = envGetLoaderInfo()) {
        renderer->drawString(info, false, LoaderInfoX, LoaderInfoBaseline, LoaderInfoSize,
                             vro::gfx::Renderer::a(vro::activeTheme().text), 0);
    }
}

void drawEmptyState(vro::gfx::Renderer* renderer, s32, s32, s32, s32) {
    using vro::gfx::Renderer;
    const vro::Theme& theme = vro::activeTheme();
    renderer->drawString(EmptyStateGlyph, false, (vro::cfg::FramebufferWidth - EmptyGlyphSize) / 2, EmptyGlyphBaseline,
                         EmptyGlyphSize, Renderer::a(theme.text), 0);
    renderer->drawString("No Overlays found!", false, EmptyTitleX, EmptyTitleBaseline, EmptyTitleSize,
                         Renderer::a(theme.text), 0);
    renderer->drawString("Place your .ovl files in /switch/.overlays", false, EmptyHintX, EmptyHintBaseline,
                         EmptyHintSize, Renderer::a(theme.description), 0);
}

/// Every readable entry hidden: said in the list's place, centred, with where to unhide them (U+E0B6, the
/// extension font's MINUS).
constexpr const char* AllHiddenTitle = "All overlays are hidden";
constexpr const char* AllHiddenHint = "Unhide them on the settings screen (\uE0B6)";

void drawAllHidden(vro::gfx::Renderer* renderer, s32, s32, s32, s32) {
    using vro::gfx::Renderer;
    const vro::Theme& theme = vro::activeTheme();
    renderer->drawStringAligned(AllHiddenTitle, false, 0, EmptyTitleBaseline, vro::cfg::FramebufferWidth, EmptyTitleSize,
                                Renderer::a(theme.text), vro::gfx::Align::Center);
    renderer->drawStringAligned(AllHiddenHint, false, 0, EmptyHintBaseline, vro::cfg::FramebufferWidth, EmptyHintSize,
                                Renderer::a(theme.description), vro::gfx::Align::Center);
}

/// The picture behind the list, at its size on the screen, and the setting it was loaded for.
vro::Bitmap wallpaper;
std::optional<std::string> wallpaperPath;

void drawWallpaper(vro::gfx::Renderer* renderer) {
    wallpaper.draw(*renderer, (vro::cfg::FramebufferWidth - wallpaper.width()) / 2,
                   (vro::cfg::FramebufferHeight - wallpaper.height()) / 2);
}

/// The settings' wallpaper behind the list, loaded when it is not the one shown: as large as its
/// proportions let it be on the screen, centred. One that cannot be shown (missing, neither PNG
/// nor JPEG, past the size limits) leaves none, with the warning the loading logs.
void showWallpaper(const std::string& path) {
    if (wallpaperPath == path) return;
    wallpaperPath = path;
    wallpaper = vro::Bitmap();
    if (!path.empty()) {
        vro::Bitmap picture = vro::Bitmap::load(path.c_str());
        if (!picture.empty()) {
            const s64 screenW = vro::cfg::FramebufferWidth, screenH = vro::cfg::FramebufferHeight;
            const s64 w = picture.width(), h = picture.height();
            s64 width = screenW, height = screenH;
            if (w * screenH > h * screenW) {
                height = std::max<s64>(1, h * screenW / w);
            } else {
                width = std::max<s64>(1, w * screenH / h);
            }
            wallpaper = width == w && height == h ? std::move(picture)
                                                  : picture.scaled(static_cast<s32>(width), static_cast<s32>(height));
            if (wallpaper.empty()) vro::log::warning("wallpaper %s: no memory to scale it, none shown", path.c_str());
        }
    }
    rootFrame->setBackdrop(wallpaper.empty() ? vro::elm::HeaderOverlayFrame::BackdropFunc() : drawWallpaper);
}

/// The list of the catalogue's files as the settings say; the header drawn anew.
void buildList() {
    MenuSettings& settings = menuSettings();
    builtGeneration = settings.generation();
    auto* list = new EntryList();
    auto* header = new vro::elm::CustomDrawer(drawHeader);
    header->setDescription([](vro::elm::Description& out) {
        if (!statusText.empty()) out.text = statusText;
    });
    shownHeader = header;
    statusText = settings.headerStatus() ? readStatus() : "";
    statusFrames = 0;
    auto* emptyState = new vro::elm::CustomDrawer(drawEmptyState);
    // Both draw the same in every frame: only a change around them redraws them.
    header->setAnimated(false);
    emptyState->setAnimated(false);

    listedFiles.clear();
    bool hiddenLeftOut = false;
    for (u32 file = 0; file < catalogue.size(); file++) {
        if (!catalogue.readable(file)) continue;
        if (!settings.showHidden() && settings.isHidden(std::string(catalogue.fileName(file)))) {
            hiddenLeftOut = true;
            continue;
        }
        listedFiles.push_back(file);
    }
    orderFiles(listedFiles, settings);

    const std::optional<u32> focusFile = refocusFile;
    refocusFile.reset();
    list->reserveAdditions(listedFiles.size());
    for (const u32 file : listedFiles) {
        const std::string fileName(catalogue.fileName(file));
        if (focusFile == file) refocusFile = file;
        // U+2605, a black star, before a favourite's name.
        const std::string name(catalogue.name(file));
        auto* item = new vro::elm::ListItem(settings.isFavourite(fileName) ? "\u2605 " + name : name);
        std::string value = settings.showVersions() ? std::string(catalogue.version(file)) : "";
        if (settings.isHidden(fileName)) value += value.empty() ? "hidden" : "  hidden";
        if (!value.empty()) item->setValue(value, true);
        item->setClickListener([file](u64 keys) { return entryKeys(file, keys); });
        list->addItem(item);
    }

    rootFrame->setFooterActions(std::nullopt, std::nullopt,
                                settings.entryActions() ? entryHints() : std::vector<vro::elm::FooterAction>{});
    showWallpaper(settings.wallpaper());
    rootFrame->setHeader(header);
    if (catalogue.size() == 0) {
        rootFrame->setContent(emptyState);
        shownList = nullptr;
        delete list;
    } else if (listedFiles.empty() && hiddenLeftOut) {
        auto* allHidden = new vro::elm::CustomDrawer(drawAllHidden);
        allHidden->setAnimated(false);
        allHidden->setDescription([](vro::elm::Description& out) { out.text = AllHiddenTitle; });
        rootFrame->setContent(allHidden);
        shownList = nullptr;
        delete list;
        delete emptyState;
    } else {
        rootFrame->setContent(list);
        shownList = list;
        delete emptyState;
    }
}

}  // namespace

void rebuildUI() {
    {
        fsdevMountSdmc();
        vro::hlp::ScopeGuard unmount([] { fsdevUnmountDevice(SDMC_DEVICE); });
        catalogue.scan(OVERLAY_DIR, isCandidate);
    }
    buildList();
    updateLaunchShortcuts();
}

vro::elm::Element* GuiMain::createUI() {
    applyTheme(menuSettings().theme());
    rootFrame = new vro::elm::HeaderOverlayFrame(HeaderHeight);
    wallpaperPath.reset();  // a new frame: its backdrop too
    rebuildUI();
    return rootFrame;
}

void GuiMain::update() {
    // Back from a screen that changed the settings, or after Y: the list as they say now, the
    // focus staying with its entry. The files are those of the last scan.
    if (menuSettings().generation() != builtGeneration) {
        if (shownList != nullptr) {
            const s32 row = shownList->getIndexInList(getFocusedElement());
            if (row >= 0 && static_cast<std::size_t>(row) < listedFiles.size()) refocusFile = listedFiles[row];
        }
        removeFocus();
        // Not a handler of the list: the old one can go before the new one is built.
        rootFrame->setContent(nullptr);
        rootFrame->deleteReplaced();
        buildList();
        updateLaunchShortcuts();
        rootFrame->invalidate();
        // An entry no longer listed: the first one takes the focus, as on a new screen.
        if (!refocusFile) restoreFocus();
        return;
    }
    // The status in the header, read now and then; the header is drawn again when it changes.
    if (menuSettings().headerStatus() && ++statusFrames >= StatusPeriod) {
        statusFrames = 0;
        if (std::string now = readStatus(); now != statusText) {
            statusText = std::move(now);
            if (shownHeader != nullptr) shownHeader->markChanged();
        }
    }
    // The rebuilt list's rows are in once it has been drawn.
    if (refocusFile && shownList != nullptr) {
        const auto row = std::find(listedFiles.begin(), listedFiles.end(), *refocusFile) - listedFiles.begin();
        if (shownList->getItemAtIndex(static_cast<u32>(row)) != nullptr) {
            shownList->focusRowAtOnce(*this, static_cast<u32>(row));
            markInitialFocusSet();
            refocusFile.reset();
        }
    }
}

bool GuiMain::handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) {
    if ((keysDown & HidNpadButton_Minus) == 0) return false;
    if (vro::Overlay* overlay = vro::Overlay::get()) overlay->changeTo(std::make_unique<SettingsGui>());
    return true;
}

void OverlayVireoMenu::onShow() {
    if (rootFrame == nullptr) return;
    auto& gui = getCurrentGui();
    if (gui) gui->removeFocus();
    refocusFile.reset();
    // The loop shows the menu, not a handler of the list: the old list can go before the new one
    // is built, so that an opening needs no room for both.
    rootFrame->setContent(nullptr);
    rootFrame->deleteReplaced();
    rebuildUI();
    rootFrame->invalidate();
    if (gui) gui->requestFocus(rootFrame, vro::FocusDirection::None, true);
}

void OverlayVireoMenu::initServices() {
    if (menuSettings().headerStatus()) vro::sys::openServices();
}

void OverlayVireoMenu::exitServices() { vro::sys::closeServices(); }

std::unique_ptr<vro::Gui> OverlayVireoMenu::loadInitialGui() { return initially<GuiMain>(); }

void OverlayVireoMenu::onLaunchShortcut(const std::string& path) {
    menuSettings().noteLaunched(path.substr(path.find_last_of('/') + 1));
}
