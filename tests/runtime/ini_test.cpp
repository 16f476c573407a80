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
    // A text with n separators gives n + 1 pieces: "a++b" has two and gives three, the middle one
    // empty. The empty text has none and still gives one empty piece, so the result is never an
    // empty vector here.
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
    // White space goes from inside a value as well as around it, so "L + R" is read as "L+R"; tab,
    // form feed and vertical tab count as white space too. A header with no entries still creates
    // its section.
    const auto ini = parseIni(" [ vireo ] \n key_combo = L + R \n\tother=\f1\v\n[empty]\n");
    ASSERT_EQ(ini.size(), 2u);
    EXPECT_EQ(ini.at("vireo").at("key_combo"), "L+R");
    EXPECT_EQ(ini.at("vireo").at("other"), "1");
    EXPECT_TRUE(ini.at("empty").empty());
}

TEST(ParseIni, OddLines) {
    // Entries ahead of any header belong to the section named "". A line with two equals signs is
    // dropped whole, not split at the first one.
    const auto ini = parseIni("=v\nk=\na=b=c\nno equals\n[]\nx=1\n[\n]\n");
    EXPECT_EQ(ini.at("").at(""), "v");
    EXPECT_EQ(ini.at("").at("k"), "");
    EXPECT_FALSE(ini.at("").contains("a"));
    // Looked up without the space, because that is the form the key would have once white space is
    // removed.
    EXPECT_FALSE(ini.at("").contains("noequals"));
    // "[]" names the empty section again; "[" and "]" alone are not headers.
    EXPECT_EQ(ini.at("").at("x"), "1");
    EXPECT_EQ(ini.size(), 1u);
}

TEST(ParseIni, NonAsciiBytesAreNotWhiteSpace) {
    // The pair C2 A0 is a no-break space in UTF-8, and A0 alone is one in Latin-1. Removing either
    // byte would damage text in another encoding.
    const auto ini = parseIni("[s]\nk=\xC2\xA0v\xA0\n");
    EXPECT_EQ(ini.at("s").at("k"), "\xC2\xA0v\xA0");
}

// The button table against the libnx bit values written out, not against its own constants:
// a platform header that drifted from libnx would pass a check of the table against itself.
TEST(KeyCodes, TableHoldsTheLibnxBitsAndGlyphs) {
    struct Row {
        const char* name;
        u64 key;
        const char* glyph;
    };
    // The rows stand in the table's own order, since the two are compared index by index. SL and
    // SR each carry two bits: 0x5000000 is bits 24 and 26.
    const Row rows[] = {
        {"L", 0x40, "\xEE\x82\xA4"},          {"R", 0x80, "\xEE\x82\xA5"},
        {"ZL", 0x100, "\xEE\x82\xA6"},        {"ZR", 0x200, "\xEE\x82\xA7"},
        {"SL", 0x5000000, "\xEE\x82\xA8"},    {"SR", 0xA000000, "\xEE\x82\xA9"},
        {"DLEFT", 0x1000, "\xEE\x81\xBB"},    {"DUP", 0x2000, "\xEE\x81\xB9"},
        {"DRIGHT", 0x4000, "\xEE\x81\xBC"},   {"DDOWN", 0x8000, "\xEE\x81\xBA"},
        {"A", 0x1, "\xEE\x82\xA0"},           {"B", 0x2, "\xEE\x82\xA1"},
        {"X", 0x4, "\xEE\x82\xA2"},           {"Y", 0x8, "\xEE\x82\xA3"},
        {"LS", 0x10, "\xEE\x82\x8A"},         {"RS", 0x20, "\xEE\x82\x8B"},
        {"MINUS", 0x800, "\xEE\x82\xB6"},     {"PLUS", 0x400, "\xEE\x82\xB5"},
    };
    // Must hold before the loop, which uses one index for both arrays.
    ASSERT_EQ(std::size(vro::impl::KEYS_INFO), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        const auto& info = vro::impl::KEYS_INFO[i];
        EXPECT_STREQ(info.name, rows[i].name) << i;
        EXPECT_EQ(info.key, rows[i].key) << rows[i].name;
        EXPECT_STREQ(info.glyph, rows[i].glyph) << rows[i].name;
    }
}

TEST(KeyCodes, NamesInAnyCase) {
    for (const auto& info : vro::impl::KEYS_INFO) {
        std::string lower = info.name;
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(vro::hlp::stringToKeyCode(info.name), info.key) << info.name;
        EXPECT_EQ(vro::hlp::stringToKeyCode(lower), info.key) << lower;
    }
    // Zero is the answer for a text that names no button. Names must match whole: "DOWN" is not
    // "DDOWN", and the trailing space in "L " is not trimmed.
    EXPECT_EQ(vro::hlp::stringToKeyCode(""), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("FOO"), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("DOWN"), 0u);
    EXPECT_EQ(vro::hlp::stringToKeyCode("L "), 0u);
}

}  // namespace
