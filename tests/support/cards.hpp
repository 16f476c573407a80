// SD cards and overlay files for whole runs of the menu: a card in a temporary folder, overlay
// files as the writer makes them, the script that chooses an entry, and the menu as a program.
// Include it only from programs that link ovlmenu_core and vireo_ovl_writer.
#pragma once

#include "files.hpp"
#include "menu.hpp"
#include "overlay_file.hpp"
#include "ovl_writer.hpp"

#include <vireo.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vireo::test {

inline const std::string OverlayDir = "sdmc:/switch/.overlays/";

inline std::vector<u8> overlayBytes(const std::string& name, const std::string& version,
                                    const std::string& program = "") {
    return ovl::buildOverlayFile({name, version, {}, program});
}

/// The file offset of the asset header, as the NRO header gives it.
inline u32 imageSize(const std::vector<u8>& bytes) {
    u32 size;
    std::memcpy(&size, bytes.data() + ovl::StartBlockSize + offsetof(ovl::NroHeader, size), sizeof size);
    return size;
}

/// An SD card in a fresh temporary folder with an empty overlay folder; removed afterwards.
class Card {
public:
    Card() : m_root(makeTempDir("vireo-test-card")) { std::filesystem::create_directories(overlays()); }
    ~Card() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    const std::string& root() const { return m_root; }
    std::filesystem::path overlays() const { return std::filesystem::path(m_root) / "switch" / ".overlays"; }
    std::filesystem::path settings() const { return std::filesystem::path(m_root) / "config" / "vireo" / "config.ini"; }

    void addOverlay(const std::string& file, const std::string& name, const std::string& version,
                    const std::string& program = "") const {
        writeBytes(overlays() / file, overlayBytes(name, version, program));
    }
    void addFile(const std::string& file, const std::string& text) const { writeText(overlays() / file, text); }

private:
    std::string m_root;
};

/// Moves the focus `downs` times from the first item, then presses A.
inline std::string chooseScript(int downs) {
    std::string script = "wait 10\n";
    for (int i = 0; i < downs; i++) script += "press DDOWN\nwait 10\n";
    return script + "press A\nwait 30\n";
}

inline int menuProgram(int argc, char** argv) {
    return vro::loop<OverlayVireoMenu, vro::impl::LaunchFlags::None>(argc, argv);
}

}  // namespace vireo::test
