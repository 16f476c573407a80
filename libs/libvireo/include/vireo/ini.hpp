// The settings file and the launch combination: an INI-style parser, the table of button names,
// and the translation of a text such as "L+DDOWN+RS" into button bits.
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/helpers.hpp>
#include <vireo/sdcard.hpp>
#include <vireo/platform.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <strings.h>

namespace vro::hlp::ini {

/// Section name -> (key -> value); names compare byte by byte.
using IniData = std::map<std::string, std::map<std::string, std::string>>;

inline constexpr const char* CONFIG_FILE = "/config/vireo/config.ini";

/// The settings file holds a few lines; a file over 8 MiB is treated as unreadable (with a warning
/// on standard error) rather than letting a stray file take the memory of a resident process.
inline constexpr s64 MaxSettingsFileSize = 8 * 1024 * 1024;

namespace detail {

// Only the six ASCII white-space bytes: bytes above 0x7F are never white space, whatever the locale.
constexpr bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace detail

/// Parses settings text. White space is removed from every line wherever it stands; a line
/// "[name]" opens (or continues) a section; a line with exactly one "=" is a key and value,
/// the first occurrence of a key winning; every other line is ignored.
static inline IniData parseIni(const std::string& str) {
    IniData iniData;
    std::string lastHeader;
    for (std::string line : split(str, '\n')) {
        std::erase_if(line, detail::isIniSpace);
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            lastHeader = line.substr(1, line.size() - 2);
            iniData.try_emplace(lastHeader);
            continue;
        }
        auto pieces = split(line, '=');
        if (pieces.size() == 2) iniData[lastHeader].try_emplace(pieces[0], pieces[1]);
    }
    return iniData;
}

/// Reads and parses CONFIG_FILE from the SD card; empty when it cannot be read whole.
static inline IniData readOverlaySettings() {
    std::string configFileData;
    s64 size = 0;
    const ReadStatus status = readSdCardFile(CONFIG_FILE, MaxSettingsFileSize, configFileData, &size);
    if (status == ReadStatus::TooLarge)
        std::fprintf(stderr, "vireo: %s is %lld bytes, over the %lld-byte limit of a settings file; it is not read\n",
                     CONFIG_FILE, static_cast<long long>(size), static_cast<long long>(MaxSettingsFileSize));
    if (status != ReadStatus::Ok) return {};
    return parseIni(configFileData);
}

}  // namespace vro::hlp::ini

namespace vro::impl {

/// One button of the settings file: its bits, its name, and its pictogram in the system font.
struct KeyInfo {
    u64 key;
    const char* name;
    const char* glyph;
};

inline constexpr KeyInfo KEYS_INFO[] = {
    {HidNpadButton_L, "L", "\uE0A4"},          {HidNpadButton_R, "R", "\uE0A5"},
    {HidNpadButton_ZL, "ZL", "\uE0A6"},        {HidNpadButton_ZR, "ZR", "\uE0A7"},
    {HidNpadButton_AnySL, "SL", "\uE0A8"},     {HidNpadButton_AnySR, "SR", "\uE0A9"},
    {HidNpadButton_Left, "DLEFT", "\uE07B"},   {HidNpadButton_Up, "DUP", "\uE079"},
    {HidNpadButton_Right, "DRIGHT", "\uE07C"}, {HidNpadButton_Down, "DDOWN", "\uE07A"},
    {HidNpadButton_A, "A", "\uE0A0"},          {HidNpadButton_B, "B", "\uE0A1"},
    {HidNpadButton_X, "X", "\uE0A2"},          {HidNpadButton_Y, "Y", "\uE0A3"},
    {HidNpadButton_StickL, "LS", "\uE08A"},    {HidNpadButton_StickR, "RS", "\uE08B"},
    {HidNpadButton_Minus, "MINUS", "\uE0B6"},  {HidNpadButton_Plus, "PLUS", "\uE0B5"},
};

}  // namespace vro::impl

namespace vro::hlp {

/// The bits of one button name in any letter case; 0 for a name not in the table.
static inline u64 stringToKeyCode(const std::string& value) {
    for (const auto& keyInfo : impl::KEYS_INFO) {
        if (strcasecmp(value.c_str(), keyInfo.name) == 0) return keyInfo.key;
    }
    return 0;
}

/// The buttons of a combination text, names joined with "+"; unknown and empty names add nothing.
static inline u64 comboStringToKeys(const std::string& value) {
    u64 keyCombo = 0;
    for (const std::string& key : split(value, '+')) keyCombo |= stringToKeyCode(key);
    return keyCombo;
}

}  // namespace vro::hlp

namespace vro::impl {

/// Sets the launch combination from the settings file when it names at least one button.
static inline void parseOverlaySettings() {
    const hlp::ini::IniData parsedConfig = hlp::ini::readOverlaySettings();
    std::string comboText;
    if (auto section = parsedConfig.find("vireo"); section != parsedConfig.end()) {
        if (auto key = section->second.find("key_combo"); key != section->second.end()) comboText = key->second;
    }
    const u64 decodedKeys = hlp::comboStringToKeys(comboText);
    if (decodedKeys != 0) cfg::launchCombo = decodedKeys;
}

}  // namespace vro::impl
