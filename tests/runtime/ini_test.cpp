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

}  // namespace
