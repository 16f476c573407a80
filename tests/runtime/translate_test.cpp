// String tables and vro::tr: INI and JSON tables, the lookup from the console's language through
// its main language to the default one, missing keys logged once, and card files that are no
// table at all giving the texts there were without them.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace i18n = vro::i18n;

// What one child leaves for the assertions: the value its body returned as exit status, and the
// texts of its logged warnings in order. The status stays -1 when a signal ended the child.
struct ChildRun {
    int status = -1;
    std::vector<std::string> warnings;
};

/// Runs `body` in a child with the console's language `lang` on `card` (empty: a fresh one).
ChildRun inChild(const std::function<int()>& body, const std::string& lang = "en-US", const std::string& card = "") {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.language = lang;
    if (!card.empty()) config.sdRoot = card;
    // Each body runs in a forked process, so tables added or a language set in one case are gone
    // in the next. Only the exit status and the log come back: a gtest expectation failing inside
    // the body would not be recorded here, which is why bodies return 0 or 1.
    const auto run = vireo::test::runInChild(config, [&](int, char**) { return body(); });
    ChildRun out{run.status, {}};
    // Warnings from any source in the run are kept, so the tests that check exact counts also fail
    // on an unrelated one.
    for (const auto& e : run.events("log"))
        if (e["level"] == "warning") out.warnings.push_back(e["text"]);
    return out;
}

TEST(Translations, TablesReadInIniAndJson) {
    const struct {
        const char* what;
        i18n::Format format;
        // A std::string rather than a C string, since the binary case holds a NUL: its explicit
        // length 5 keeps all of a, =, b, NUL and c.
        std::string text;
        // No value means that parse must refuse the text, which differs from an empty table: " {}
        // " is valid and gives a table without entries. In the first case the key "first" stands
        // twice under [menu], and "1", the earlier value, must win.
        std::optional<i18n::Table> expected;
    } cases[] = {
        {"ini", i18n::Format::Ini, "; c\ngreeting =  Hello, world  \n[menu]\nrefresh=Refresh\nhint = Y: details\nfirst=1\nfirst=2\n"
                                   "lines = one\\ntwo\nempty =\n",
         i18n::Table{{"greeting", "Hello, world"}, {"menu.refresh", "Refresh"}, {"menu.hint", "Y: details"},
                     {"menu.first", "1"}, {"menu.lines", "one\ntwo"}, {"menu.empty", ""}}},
        {"ini with a byte-order mark and CRLF", i18n::Format::Ini, "\xEF\xBB\xBFok = Yes\r\n", i18n::Table{{"ok", "Yes"}}},
        {"json", i18n::Format::Json,
         R"({"greeting": "Hello \"you\"", "menu": {"refresh": "Refresh", "deep": {"x": "\u00e9\ud83d\ude00"}}})",
         i18n::Table{{"greeting", "Hello \"you\""}, {"menu.refresh", "Refresh"}, {"menu.deep.x", "\xC3\xA9\xF0\x9F\x98\x80"}}},
        {"json empty", i18n::Format::Json, " {} ", i18n::Table{}},
        {"json with a number", i18n::Format::Json, R"({"a": 1})", std::nullopt},
        {"json unclosed", i18n::Format::Json, R"({"a": "b")", std::nullopt},
        {"json trailing text", i18n::Format::Json, R"({"a": "b"} x)", std::nullopt},
        {"json lone surrogate", i18n::Format::Json, R"({"a": "\ud800"})", std::nullopt},
        {"json too deep", i18n::Format::Json, std::string(100, '{') + std::string(100, '}'), std::nullopt},
        {"json array", i18n::Format::Json, R"(["a"])", std::nullopt},
        {"binary", i18n::Format::Ini, std::string("a=b\0c", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        const ChildRun run = inChild([&] {
            const auto table = i18n::parse(c.text, c.format, "t");
            return table == c.expected ? 0 : 1;
        });
        EXPECT_EQ(run.status, 0) << c.what;
        // A refused text must log exactly one warning and an accepted one none.
        EXPECT_EQ(run.warnings.size(), c.expected ? 0u : 1u) << c.what;
    }
}

TEST(Translations, LookupFallsBackThroughTheLanguagesAndLogsAMissingKeyOnce) {
    const ChildRun run = inChild(
        [] {
            // "greeting" stands in all three tables and "vireo.back" in fr alone, so the answers
            // "Allo" and "Retour" show which table was reached. No table here has "vireo.ok", yet
            // it must give "OK".
            i18n::add("fr", "greeting = Bonjour\nvireo.back = Retour\n");
            i18n::add("fr-CA", "greeting = Allo\n");
            i18n::add("en-US", "greeting = Hello\nonly.english = Only in English\n");
            const bool ok = i18n::language() == "fr-CA" && vro::tr("greeting") == "Allo" &&
                            vro::tr("vireo.back") == "Retour" && vro::tr("vireo.ok") == "OK" &&
                            vro::tr("only.english") == "Only in English" && vro::tr("nowhere") == "nowhere" &&
                            vro::tr("nowhere") == "nowhere";
            // No table is added for de, so "greeting" must now come from en-US and "vireo.back"
            // must no longer give the French text.
            i18n::setLanguage("de");
            const bool german = vro::tr("greeting") == "Hello" && vro::tr("vireo.back") == "Back";
            return ok && german ? 0 : 1;
        },
        "fr-CA");
    EXPECT_EQ(run.status, 0);
    // "nowhere" is looked up twice but logged once, and texts found through a fallback log
    // nothing. The ASSERT also guards the index below.
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0], "no text for \"nowhere\" in fr-CA");
}

TEST(Translations, CardTablesThatAreNoTablesAreSkippedWithAWarning) {
    const std::string card = vireo::test::makeTempDir("vireo-strings");
    const std::string dir = card + "/lang";
    vireo::test::writeText(dir + "/fr.json", R"({"greeting": "Bonjour", "broken": )");  // malformed: not used
    vireo::test::writeText(dir + "/fr.ini", "greeting = Salut\n");  // the JSON file stands for fr
    std::string huge = "greeting = Hallo\n";
    // One byte over the limit, 262145 for 262144. The file begins with a good entry, so its size
    // alone is the reason to refuse it.
    huge.resize(i18n::MaxFileSize + 1, '#');
    vireo::test::writeText(dir + "/de.ini", huge);
    // The explicit length carries the text past its NUL: 12 characters, the NUL, the byte 0xFF and
    // the literal's own closing NUL make 15.
    vireo::test::writeText(dir + "/ja.ini", std::string("greeting = x\0\xff", 15));
    // The bad second line costs only itself: "greeting" from the first line is the "Hello" that
    // every case below expects. The language it has no file of its own, so its first warning is
    // the one about this line.
    vireo::test::writeText(dir + "/en-US.ini", "greeting = Hello\nthis line is no entry\n");
    std::filesystem::create_directories(dir + "/ko.json");  // a folder
    const struct {
        const char* lang;
        const char* greeting;
        const char* warning;
    } cases[] = {
        {"fr", "Hello", "fr.json: not a JSON string table"},
        {"de", "Hello", "de.ini: 262145 bytes, over the 262144-byte limit"},
        {"ja", "Hello", "ja.ini: not a text file"},
        {"ko", "Hello", "ko.json: not readable"},
        {"it", "Hello", "en-US.ini:2: not a key = value line"},
    };
    for (const auto& c : cases) {
        const ChildRun run = inChild(
            [&] {
                i18n::load("/lang");
                return vro::tr("greeting") == c.greeting ? 0 : 1;
            },
            c.lang, card);
        EXPECT_EQ(run.status, 0) << c.lang;
        ASSERT_FALSE(run.warnings.empty()) << c.lang;
        // Only the first warning is compared, as reading en-US.ini for the fallback can add its
        // own after that of the chosen language.
        EXPECT_NE(run.warnings[0].find(c.warning), std::string::npos) << c.lang << ": " << run.warnings[0];
    }
    std::filesystem::remove_all(card);
}

}  // namespace
