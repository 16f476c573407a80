// The menu's screen built in this process on a generated SD card, for drawing comparisons and
// benchmarks. Include it only from programs that link ovlmenu_core and vireo_ovl_writer.
#pragma once

#include "console_run.hpp"
#include "menu.hpp"
#include "ovl_writer.hpp"

#include <vireo.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vireo::test {

struct OverlayEntry {
    std::string file, name, version;
};

/// Seven overlays of the bundled sample card (a name too long for its row, one in Chinese, one
/// without version) and five more: twelve entries, sorted by file name.
inline std::vector<OverlayEntry> twelveOverlays() {
    return {{"battery.ovl", "电池状态", "1.1"},
            {"clock.ovl", "Clock", "1.2.0"},
            {"demo.ovl", "Vireo Demo", "0.1.0"},
            {"fan.ovl", "Fan Control", "1.0.4"},
            {"frametime.ovl", "Frame Time Graph and FPS Counter with Per-Core Load", "0.8.1"},
            {"notes.ovl", "Quick Notes", ""},
            {"screenshot.ovl", "Screenshot Tools", "3.0.2"},
            {"sleep.ovl", "Sleep Timer", "1.4"},
            {"sysmon.ovl", "System Monitor", "2.1.3"},
            {"tempmon.ovl", "Temperature Monitor", "0.9.7"},
            {"volume.ovl", "Volume Mixer", "2.0.0"},
            {"wifi.ovl", "Wi-Fi Signal", "1.3.1"}};
}

/// `count` overlays named "Overlay 1", "Overlay 2", ... in files o001.ovl, o002.ovl, ...
inline std::vector<OverlayEntry> numberedOverlays(int count) {
    std::vector<OverlayEntry> out;
    for (int i = 1; i <= count; i++) {
        char file[32];
        std::snprintf(file, sizeof file, "o%03d.ovl", i);
        out.push_back({file, "Overlay " + std::to_string(i), "1." + std::to_string(i % 10) + ".0"});
    }
    return out;
}

/// Generated cards for the console booted in this process, switched between screens.
class SwitchableCard {
public:
    static SwitchableCard& get() {
        static SwitchableCard card;
        return card;
    }

    /// Makes the card called `name` the console's card, writing it first if it is new: `overlays`,
    /// the menu's own file and a file that is not an overlay.
    void use(const std::string& name, const std::vector<OverlayEntry>& overlays) {
        auto [it, isNew] = m_cards.try_emplace(name);
        if (isNew) {
            it->second = makeTempDir("vireo-test-card");
            const std::filesystem::path dir = it->second / "switch" / ".overlays";
            std::filesystem::create_directories(dir);
            write(dir / "ovlmenu.ovl", {"ovlmenu.ovl", "Vireo Menu", "1.0.0"});
            for (const OverlayEntry& e : overlays) write(dir / e.file, e);
            if (std::FILE* readme = std::fopen((dir / "readme.txt").c_str(), "w")) std::fclose(readme);
        }
        useCardInProcess(it->second.string());
    }

    ~SwitchableCard() {
        std::error_code ec;
        for (const auto& [name, card] : m_cards) std::filesystem::remove_all(card, ec);
    }

private:
    SwitchableCard() { openInProcess(); }

    static void write(const std::filesystem::path& path, const OverlayEntry& e) {
        if (auto error = ovl::writeOverlayFile(path.string(), {e.name, e.version, {}, ""})) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error->c_str());
            std::abort();
        }
    }

    std::map<std::string, std::filesystem::path> m_cards;
};

/// The menu's one screen as the main loop would show it, drawn on demand into an open frame.
class MenuScreen {
public:
    MenuScreen() {
        m_overlay.changeTo(m_overlay.loadInitialGui());
        vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();
        renderer.startFrame();
        draw();  // the list commits its items at its first draw
    }
    ~MenuScreen() {
        vro::gfx::Renderer::get().endFrame();
        rootFrame = nullptr;  // deleted with the overlay's screens
    }
    MenuScreen(const MenuScreen&) = delete;
    MenuScreen& operator=(const MenuScreen&) = delete;

    vro::Gui& gui() { return *m_overlay.getCurrentGui(); }
    OverlayVireoMenu& overlay() { return m_overlay; }

    /// The focus on the item with this index (0: the first), as the D-pad moves it.
    void focus(int index) {
        gui().requestFocus(rootFrame, vro::FocusDirection::None, false);
        for (int i = 0; i < index; i++) gui().requestFocus(rootFrame, vro::FocusDirection::Down, false);
    }

    /// One frame of the screen into the current buffer, the whole buffer being painted.
    void draw() {
        gui().update();
        gui().draw(&vro::gfx::Renderer::get());
    }

private:
    OverlayVireoMenu m_overlay;
};

}  // namespace vireo::test
