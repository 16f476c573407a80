// Settings text: parseIni on arbitrary bytes, and comboStringToKeys on every value it yields and
// on the bytes themselves. Besides crashes, checks what must hold for any text: no white space
// survives in names or values, a parse survives being written out and read again, and a
// combination holds only bits of the button table, whatever the letter case. The same text read
// as the menu's settings (favourites, hidden entries, their launch combinations, the options)
// gives only values the menu can use: no combination clashes with the launch combination or
// another, every file name is one usable path component, and a wallpaper is a card path.
#include "fuzz_support.hpp"
#include "menu_settings.hpp"

#include <vireo/ini.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using vireo::fuzz::require;
using vro::hlp::ini::IniData;

bool hasIniSpace(const std::string& s) {
    for (char c : s)
        if (vro::hlp::ini::detail::isIniSpace(c)) return true;
    return false;
}

/// The parse as a file again: the keys of the unnamed section first, then every section.
std::string serialize(const IniData& data) {
    std::string out;
    if (auto unnamed = data.find(""); unnamed != data.end()) {
        if (unnamed->second.empty()) out += "[]\n";
        for (const auto& [key, value] : unnamed->second) out += key + "=" + value + "\n";
    }
    for (const auto& [section, pairs] : data) {
        if (section.empty()) continue;
        out += "[" + section + "]\n";
        for (const auto& [key, value] : pairs) out += key + "=" + value + "\n";
    }
    return out;
}

u64 allButtons() {
    u64 all = 0;
    for (const auto& info : vro::impl::KEYS_INFO) all |= info.key;
    return all;
}

void checkCombo(const std::string& text) {
    const u64 keys = vro::hlp::comboStringToKeys(text);
    require((keys & ~allButtons()) == 0);
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    require(vro::hlp::comboStringToKeys(upper) == keys);
}

bool usableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') return false;
    return true;
}

void checkMenuSettings(const std::string& text) {
    MenuSettings settings(false);
    settings.apply(vro::IniDocument::parse(text));
    const u64 launch = settings.launchCombo();
    require(launch != 0 && (launch & ~allButtons()) == 0);
    const auto clash = [](u64 a, u64 b) { return (a & b) == a || (a & b) == b; };
    for (const auto& [file, keys] : settings.combos()) {
        require(usableName(file) && keys != 0 && (keys & ~allButtons()) == 0 && !clash(keys, launch));
        require(comboButtons(vro::hlp::comboStringToKeys(comboText(keys))) == keys);
        for (const auto& [other, otherKeys] : settings.combos()) require(other == file || !clash(keys, otherKeys));
    }
    for (const std::string& file : settings.hiddenFiles()) require(usableName(file) && settings.isHidden(file));
    require(settings.theme().empty() || usableName(settings.theme()));
    // A wallpaper is a path from the card's root, without control characters.
    const std::string& wallpaper = settings.wallpaper();
    require(wallpaper.empty() || (wallpaper.front() == '/' && wallpaper.size() <= 768 &&
                                  std::none_of(wallpaper.begin(), wallpaper.end(), [](char c) {
                                      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                                  })));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The menu's warnings about unusable values would flood the fuzzer's output.
    vro::log::threshold() = vro::log::Level::Error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const IniData parsed = vro::hlp::ini::parseIni(text);

    for (const auto& [section, pairs] : parsed) {
        require(!hasIniSpace(section));
        for (const auto& [key, value] : pairs) {
            require(!hasIniSpace(key) && !hasIniSpace(value));
            require(key.find('=') == std::string::npos && value.find('=') == std::string::npos);
            checkCombo(value);
        }
    }
    require(vro::hlp::ini::parseIni(serialize(parsed)) == parsed);
    checkCombo(text);
    checkMenuSettings(text);
    return 0;
}
