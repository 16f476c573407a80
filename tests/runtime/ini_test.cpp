// The settings file: splitting, INI parsing, button names and combinations, reading the file.
#include <vireo.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vro::hlp::split;
using vro::hlp::ini::parseIni;

TEST(Split, KeepsEveryPiece) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {""}},
        {"abc", {"abc"}},
        {"a+b", {"a", "b"}},
        {"+a", {"", "a"}},
        {"a+", {"a", ""}},
        {"a++b", {"a", "", "b"}},
        {"+", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, '+'), c.pieces) << '"' << c.text << '"';
}

TEST(ParseIni, SectionsKeysAndValues) {
    const auto ini = parseIni(" [ vireo ] \n key_combo = L + R \n\tother=\f1\v\n[empty]\n");
    ASSERT_EQ(ini.size(), 2u);
    EXPECT_EQ(ini.at("vireo").at("key_combo"), "L+R");
    EXPECT_EQ(ini.at("vireo").at("other"), "1");
    EXPECT_TRUE(ini.at("empty").empty());
}

TEST(ParseIni, OddLines) {
    const auto ini = parseIni("=v\nk=\na=b=c\nno equals\n[]\nx=1\n[\n]\n");
    EXPECT_EQ(ini.at("").at(""), "v");
    EXPECT_EQ(ini.at("").at("k"), "");
    EXPECT_FALSE(ini.at("").contains("a"));
    EXPECT_FALSE(ini.at("").contains("noequals"));
    // "[]" names the empty section again; "[" and "]" alone are not headers.
    EXPECT_EQ(ini.at("").at("x"), "1");
    EXPECT_EQ(ini.size(), 1u);
}

TEST(ParseIni, NonAsciiBytesAreNotWhiteSpace) {
    const auto ini = parseIni("[s]\nk=\xC2\xA0v\xA0\n");
    EXPECT_EQ(ini.at("s").at("k"), "\xC2\xA0v\xA0");
}

TEST(KeyCodes, NamesInAnyCase) {
    EXPECT_EQ(std::size(vro::impl::KEYS_INFO), 18u);
    for (const auto& info : vro::impl::KEYS_INFO) {
        std::string lower = info.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(vro::hlp::stringToKeyCode(info.name), info.key) << info.name;
        EXPECT_EQ(vro::hlp::stringToKeyCode(lower), info.key) << lower;
        EXPECT_EQ(std::string(info.glyph).size(), 3u) << info.name;
    }
    EXPECT_EQ(vro::hlp::stringToKeyCode(""), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("FOO"), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("DOWN"), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("L "), 0u);
}

// What the whole settings text does to the launch combination (default 0x8060).
TEST(SettingsText, LaunchCombination) {
    constexpr u64 Default = 0x8060;
    struct Case {
        const char* what;
        std::string text;
        u64 combo;
    };
    const Case cases[] = {
        {"example", "[vireo]\nkey_combo=ZL+ZR+DDOWN\n", 0x8300},
        {"spacing and case of button names", "[vireo]\nkey_combo = zl + zr + ddown\n", 0x8300},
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
        {"button named twice", "[vireo]\nkey_combo=A+a\n", 0x1},
        {"empty text", "", Default},
    };
    for (const auto& c : cases) {
        const auto ini = parseIni(c.text);
        std::string value;
        if (auto s = ini.find("vireo"); s != ini.end())
            if (auto k = s->second.find("key_combo"); k != s->second.end()) value = k->second;
        const u64 keys = vro::hlp::comboStringToKeys(value);
        EXPECT_EQ(keys != 0 ? keys : Default, c.combo) << c.what;
    }
}

}  // namespace
