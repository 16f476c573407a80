#include "menu.hpp"

#include "overlay_catalogue.hpp"

#include <cstddef>
#include <string>
#include <string_view>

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

bool launchOverlay(std::size_t file, u64 keys) {
    if ((keys & HidNpadButton_A) == 0) return false;
    if (file >= catalogue.size()) return false;
    vro::setNextOverlay(std::string(OVERLAY_DIR) + "/" + std::string(catalogue.fileName(file)));
    if (vro::Overlay* overlay = vro::Overlay::get()) overlay->close();
    return true;
}

void drawHeader(vro::gfx::Renderer* renderer, s32, s32, s32, s32) {
    // The build checks the block's size; this keeps a wrong one from being read past its end.
    if (logo_bin_end - logo_bin >= LogoBytes) renderer->drawImageBlendSrc(LogoX, LogoY, LogoWidth, LogoHeight, logo_bin);

    if (const char* info = envGetLoaderInfo()) {
        renderer->drawString(info, false, LoaderInfoX, LoaderInfoBaseline, LoaderInfoSize,
                             vro::gfx::Renderer::a(vro::style::color::ColorText), 0);
    }
}

void drawEmptyState(vro::gfx::Renderer* renderer, s32, s32, s32, s32) {
    using vro::gfx::Renderer;
    namespace color = vro::style::color;
    renderer->drawString(EmptyStateGlyph, false, (vro::cfg::FramebufferWidth - EmptyGlyphSize) / 2, EmptyGlyphBaseline,
                         EmptyGlyphSize, Renderer::a(color::ColorText), 0);
    renderer->drawString("No Overlays found!", false, EmptyTitleX, EmptyTitleBaseline, EmptyTitleSize,
                         Renderer::a(color::ColorText), 0);
    renderer->drawString("Place your .ovl files in /switch/.overlays", false, EmptyHintX, EmptyHintBaseline,
                         EmptyHintSize, Renderer::a(color::ColorDescription), 0);
}

}  // namespace

void rebuildUI() {
    auto* list = new vro::elm::List();
    auto* header = new vro::elm::CustomDrawer(drawHeader);
    auto* emptyState = new vro::elm::CustomDrawer(drawEmptyState);
    // Both draw the same in every frame: only a change around them redraws them.
    header->setAnimated(false);
    emptyState->setAnimated(false);

    {
        fsdevMountSdmc();
        vro::hlp::ScopeGuard unmount([] { fsdevUnmountDevice(SDMC_DEVICE); });
        catalogue.scan(OVERLAY_DIR, isCandidate);
    }

    for (std::size_t file = 0; file < catalogue.size(); file++) {
        if (!catalogue.readable(file)) continue;
        auto* item = new vro::elm::ListItem(std::string(catalogue.name(file)));
        item->setValue(std::string(catalogue.version(file)), true);
        item->setClickListener([file](u64 keys) { return launchOverlay(file, keys); });
        list->addItem(item);
    }

    rootFrame->setHeader(header);
    if (catalogue.size() == 0) {
        rootFrame->setContent(emptyState);
        delete list;
    } else {
        rootFrame->setContent(list);
        delete emptyState;
    }
}

vro::elm::Element* GuiMain::createUI() {
    rootFrame = new vro::elm::HeaderOverlayFrame(HeaderHeight);
    rebuildUI();
    return rootFrame;
}

void OverlayVireoMenu::onShow() {
    if (rootFrame == nullptr) return;
    auto& gui = getCurrentGui();
    if (gui) gui->removeFocus();
    // The loop shows the menu, not a handler of the list: the old list can go before the new one
    // is built, so that an opening needs no room for both.
    rootFrame->setContent(nullptr);
    rootFrame->deleteReplaced();
    rebuildUI();
    rootFrame->invalidate();
    if (gui) gui->requestFocus(rootFrame, vro::FocusDirection::None, true);
}

std::unique_ptr<vro::Gui> OverlayVireoMenu::loadInitialGui() { return initially<GuiMain>(); }
