// The settings file on the SD card and what it does to the launch combination, through the
// file-system service of the host console.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr u64 Default = 0x8060;

/// The combination after parseOverlaySettings on a card holding `text` as the settings file
/// (nullopt: no file), or nullopt when the child did not end normally.
std::optional<u64> comboFor(const std::optional<std::string>& text) {
    const std::string card = vireo::test::makeTempDir("vireo-settings-sd");
    if (text) {
        std::filesystem::create_directories(card + "/config/vireo");
        std::ofstream(card + "/config/vireo/config.ini", std::ios::binary) << *text;
    }
    vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = card;
    const std::string result = card + "/result";
    const auto r = vireo::test::runInChild(c, [&](int, char**) {
        vro::impl::parseOverlaySettings();
        std::ofstream(result) << vro::cfg::launchCombo;
        return 0;
    });
    std::optional<u64> combo;
    u64 v = 0;
    if (r.status == 0 && (std::ifstream(result) >> v)) combo = v;
    std::filesystem::remove_all(card);
    return combo;
}

TEST(SettingsFile, LaunchCombination) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        u64 combo;
    };
    const Case cases[] = {
        {"example", "[vireo]\nkey_combo=ZL+ZR+DDOWN\n", 0x8300},
        {"spacing and case of button names", "[vireo]\nkey_combo = zl + zr + ddown\n", 0x8300},
        {"no final line break", "[vireo]\nkey_combo=ZL", 0x100},
        {"CR LF", "[vireo]\r\nkey_combo=ZL+ZR\r\n", 0x300},
        {"CR alone is no line break", "[vireo]\rkey_combo=ZL+ZR\r", Default},
        {"byte-order mark before the header", "\xEF\xBB\xBF[vireo]\nkey_combo=ZL\n", Default},
        {"repeated section, first value wins", "[vireo]\nkey_combo=L+R\n[other]\nx=1\n[vireo]\nkey_combo=A\n", 0xC0},
        {"key before any header", "key_combo=L+R\n[vireo]\n", Default},
        {"section name case", "[Vireo]\nkey_combo=L\n", Default},
        {"key case", "[vireo]\nKEY_COMBO=L\n", Default},
        {"empty value", "[vireo]\nkey_combo=\n", Default},
        {"unknown name", "[vireo]\nkey_combo=FOO\n", Default},
        {"plus alone", "[vireo]\nkey_combo=+\n", Default},
        {"two equals signs", "[vireo]\nkey_combo=L=R\n", Default},
        {"empty piece", "[vireo]\nkey_combo=L++R\n", 0xC0},
        {"SL names both", "[vireo]\nkey_combo=SL\n", 0x5000000},
        {"unknown piece beside a known one", "[vireo]\nkey_combo=L+FOO\n", 0x40},
        // Names compare as C strings, and the text after a NUL byte is still read.
        {"NUL byte", std::string("[vireo]\nkey_combo=L\0+R\n", 22), 0xC0},
        {"empty file", "", Default},
        {"no file", std::nullopt, Default},
        {"100 KiB", "[vireo]\nkey_combo=A\n" + std::string(100 * 1024, '#'), 0x1},
        {"larger than a settings file can be",
         "[vireo]\nkey_combo=A\n" + std::string(vro::hlp::ini::MaxSettingsFileSize, '#'), Default},
    };
    for (const auto& c : cases) EXPECT_EQ(comboFor(c.text), c.combo) << c.what;
}

}  // namespace
