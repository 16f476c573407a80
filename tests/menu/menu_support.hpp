// Building SD cards and overlay files for the menu's tests.
#pragma once

#include "console_run.hpp"
#include "ovl_writer.hpp"
#include "overlay_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace menu_test {

inline void writeBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<u8> overlayBytes(const std::string& name, const std::string& version) {
    return ovl::buildOverlayFile({name, version, {}, ""});
}

/// The file offset of the asset header, as the NRO header gives it.
inline u32 imageSize(const std::vector<u8>& bytes) {
    u32 size;
    std::memcpy(&size, bytes.data() + ovl::StartBlockSize + offsetof(ovl::NroHeader, size), sizeof size);
    return size;
}

template <typename T>
void poke(std::vector<u8>& bytes, std::size_t offset, const T& value) {
    ASSERT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

inline void pokeString(std::vector<u8>& bytes, std::size_t offset, const std::string& text) {
    ASSERT_LE(offset + text.size(), bytes.size());
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

/// A temporary SD card folder with an overlay directory.
class Card {
public:
    Card() : m_root(vireo::test::makeTempDir("vireo-menu-card")) { std::filesystem::create_directories(overlays()); }
    ~Card() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    const std::string& root() const { return m_root; }
    std::filesystem::path overlays() const { return std::filesystem::path(m_root) / "switch" / ".overlays"; }

    void addOverlay(const std::string& file, const std::string& name, const std::string& version) const {
        writeBytes(overlays() / file, overlayBytes(name, version));
    }
    void addFile(const std::string& file, const std::string& text) const {
        writeBytes(overlays() / file, std::vector<u8>(text.begin(), text.end()));
    }

private:
    std::string m_root;
};

}  // namespace menu_test
