// Settings text: parseIni on arbitrary bytes, and comboStringToKeys on every value it yields and
// on the bytes themselves. Besides crashes, checks what must hold for any text: no white space
// survives in names or values, a parse survives being written out and read again, and a
// combination holds only bits of the button table, whatever the letter case.
#include "fuzz_support.hpp"

#include <vireo/ini.hpp>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    return 0;
}
