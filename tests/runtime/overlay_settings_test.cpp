// Settings an overlay keeps: the INI document that keeps what it does not know, and saving on
// the SD card through the file-system service, across runs and across a crash mid-save.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IniDocument, KeepsTheTextItDoesNotChange) {
    const char* texts[] = {
        "",
        "\n",
        "; comment\n# another\n\n[a]\nx = 1\n  y=2  \nnot an entry\n[b]\n=no key\n",
        "[a]\r\nx=1\r\n",
        "[a]\nx=1",  // no final line break
        "\xEF\xBB\xBFtop=1\n[ spaced ]\nk=v=w\n",
    };
    for (const char* text : texts) EXPECT_EQ(vro::IniDocument::parse(text).text(), text) << text;
}

TEST(IniDocument, ReadsEntriesAsTheyStand) {
    const auto doc = vro::IniDocument::parse("top=0\n[a]\n x = 1 \nx=2\nk=v=w\n;c=3\n[ b ]\ny=\n[a]\nz=4\n");
    EXPECT_EQ(doc.get("", "top"), "0");
    EXPECT_EQ(doc.get("a", "x"), "1");  // the first of two equal keys
    EXPECT_EQ(doc.get("a", "k"), "v=w");
    EXPECT_EQ(doc.get("a", ";c"), std::nullopt);
    EXPECT_EQ(doc.get("b", "y"), "");
    EXPECT_EQ(doc.get("a", "z"), "4");  // a section may come back
    EXPECT_EQ(doc.get("c", "x"), std::nullopt);
}

TEST(IniDocument, ChangesOnlyWhatIsSet) {
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"value in place, spacing kept", "; c\n[a]\nx = 1\ny=2\n", "a", "x", "10", "; c\n[a]\nx = 10\ny=2\n"},
        {"CR LF line", "[a]\r\nx=1\r\n", "a", "x", "2", "[a]\r\nx=2\r\n"},
        {"new key after the section's last entry", "[a]\nx=1\n\n; b follows\n[b]\ny=2\n", "a", "n", "3",
         "[a]\nx=1\nn=3\n\n; b follows\n[b]\ny=2\n"},
        {"new key in an empty section", "[a]\n[b]\n", "a", "n", "3", "[a]\nn=3\n[b]\n"},
        {"new section at the end", "[a]\nx=1", "b", "n", "3", "[a]\nx=1\n\n[b]\nn=3\n"},
        {"into an empty file", "", "a", "n", "3", "[a]\nn=3\n"},
        {"top-level key above the first header", "; c\n[a]\n", "", "n", "3", "n=3\n; c\n[a]\n"},
        {"the first of two equal keys", "[a]\nx=1\nx=2\n", "a", "x", "5", "[a]\nx=5\nx=2\n"},
    };
    for (const Case& c : cases) {
        auto doc = vro::IniDocument::parse(c.before);
        EXPECT_TRUE(doc.set(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(doc.text(), c.after) << c.what;
    }
}

TEST(IniDocument, RefusesWhatTheFileCouldNotHold) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"a", "", "1"},   {"a", "k=v", "1"}, {"a", "[k", "1"},    {"a", ";k", "1"}, {"a", "#k", "1"},
        {"a", " k", "1"}, {"a", "k\n", "1"}, {"a", "k", "1\n2"}, {"a", "k", "1\r"}, {"a]", "k", "1"},
        {"a\n", "k", "1"}, {"a", "k", " 1"},
    };
    for (const Case& c : cases) {
        auto doc = vro::IniDocument::parse("[a]\nk=0\n");
        EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.section << "|" << c.key << "|" << c.value;
        EXPECT_EQ(doc.text(), "[a]\nk=0\n");
    }
}

/// A card folder with an overlay's settings file holding `text` (none for nullopt).
struct Card {
    std::string root = vireo::test::makeTempDir("vireo-overlay-settings");
    std::string file = root + "/config/clock/settings.ini";
    explicit Card(const std::optional<std::string>& text = std::nullopt) {
        if (!text) return;
        fs::create_directories(root + "/config/clock");
        std::ofstream(file, std::ios::binary) << *text;
    }
    ~Card() { fs::remove_all(root); }
};

/// One run of an overlay that counts its runs in its settings and saves them; its exit status
/// is 0 when save() succeeded, 1 when it failed, 137 when the run crashed.
int countRun(const Card& card, const char* crashAt = nullptr) {
    vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = card.root;
    if (crashAt) setenv("VIREO_CRASH_AT", crashAt, 1);
    const auto r = vireo::test::runInChild(c, [](int, char**) {
        vro::Settings settings("clock");
        const s64 runs = settings.getInt("clock", "runs", 0);
        settings.setInt("clock", "runs", runs + 1);
        settings.setBool("clock", "seconds", runs % 2 == 0);
        settings.setString("clock", "face", "round");
        return settings.save() ? 0 : 1;
    });
    unsetenv("VIREO_CRASH_AT");
    return r.signal ? 128 + r.signal : r.status;
}

TEST(OverlaySettings, RoundTripAcrossRunsKeepsWhatItDoesNotKnow) {
    const Card card("; written by hand\n[clock]\nruns = 4\ncolour=teal\n\n[other overlay's]\nkeep=me\n");
    ASSERT_EQ(countRun(card), 0);
    EXPECT_EQ(readFile(card.file),
              "; written by hand\n[clock]\nruns = 5\ncolour=teal\nseconds=true\nface=round\n\n[other overlay's]\nkeep=me\n");
    ASSERT_EQ(countRun(card), 0);
    EXPECT_EQ(readFile(card.file),
              "; written by hand\n[clock]\nruns = 6\ncolour=teal\nseconds=false\nface=round\n\n[other overlay's]\nkeep=me\n");
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(card.root + "/config/clock"), fs::directory_iterator()), 1);
}

TEST(OverlaySettings, FirstSaveMakesTheFolders) {
    const Card card;
    ASSERT_EQ(countRun(card), 0);
    EXPECT_EQ(readFile(card.file), "[clock]\nruns=1\nseconds=true\nface=round\n");
}

TEST(OverlaySettings, TypedGettersFallBackOnMissingOrForeignText) {
    const Card card("[t]\nn=12\nneg=-3\nbad=12x\nbig=99999999999999999999\nf=2.5\nyes=Yes\noff=OFF\nmaybe=perhaps\n");
    vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = card.root;
    const auto r = vireo::test::runInChild(c, [](int, char**) {
        const vro::Settings s("clock");
        int wrong = 0;
        wrong += s.getInt("t", "n", 0) != 12;
        wrong += s.getInt("t", "neg", 0) != -3;
        wrong += s.getInt("t", "bad", 7) != 7;
        wrong += s.getInt("t", "big", 7) != 7;
        wrong += s.getInt("t", "none", 7) != 7;
        wrong += s.getFloat("t", "f", 0) != 2.5;
        wrong += s.getFloat("t", "bad", 1.5) != 1.5;
        wrong += s.getBool("t", "yes", false) != true;
        wrong += s.getBool("t", "off", true) != false;
        wrong += s.getBool("t", "maybe", true) != true;
        wrong += s.getString("t", "none", "dflt") != "dflt";
        return wrong;
    });
    EXPECT_EQ(r.status, 0) << r.status << " getters answered wrongly";
}

TEST(OverlaySettings, AnUnreadableFileIsNeverReplaced) {
    // Larger than a settings file may be: not read, so not overwritten with what little is known.
    const std::string big = "[clock]\nruns=1\n; " + std::string(vro::Settings::MaxFileSize, 'x') + "\n";
    const Card card(big);
    EXPECT_EQ(countRun(card), 1);
    EXPECT_EQ(readFile(card.file), big);
}

TEST(OverlaySettings, ACrashMidSaveLeavesAWholeFile) {
    const std::string old = "[clock]\nruns=4\n";
    // The calls of one save, in order: delete .new, create .new, open, write, delete .ready,
    // rename .new -> .ready, delete the file, rename .ready -> the file.
    struct Case {
        const char* crashAt;
        bool oldFileStays;  ///< the file on the card is still the old one, byte for byte
        s64 runsAfter;      ///< what the next run reads (and then counts on from)
    } cases[] = {
        {"fsFileWrite", true, 4},
        {"fsFsDeleteFile:2", true, 4},   // written, not yet renamed
        {"fsFsRenameFile", true, 4},     // between write and rename
        {"fsFsDeleteFile:3", true, 5},   // the new text is complete as .ready
        {"fsFsRenameFile:2", false, 5},  // the old file deleted, the new one not in place yet
    };
    for (const Case& c : cases) {
        const Card card(old);
        EXPECT_EQ(countRun(card, c.crashAt), 137) << c.crashAt;
        if (c.oldFileStays)
            EXPECT_EQ(readFile(card.file), old) << c.crashAt;
        else
            EXPECT_FALSE(fs::exists(card.file)) << c.crashAt;
        // The next run reads a whole file, counts on from it, and leaves no temporary behind.
        ASSERT_EQ(countRun(card), 0) << c.crashAt;
        const auto runs = vro::IniDocument::parse(readFile(card.file)).get("clock", "runs");
        EXPECT_EQ(runs, std::to_string(c.runsAfter + 1)) << c.crashAt;
        EXPECT_FALSE(fs::exists(card.file + ".new")) << c.crashAt;
        EXPECT_FALSE(fs::exists(card.file + ".ready")) << c.crashAt;
    }
}

/// What a reader of the card finds for the clock's runs: the ".ready" copy when it is a whole
/// file, else the file; nullopt when neither holds a count.
std::optional<s64> runsOnCard(const Card& card) {
    const std::string ready = card.file + ".ready";
    const std::string& at = fs::is_regular_file(ready) ? ready : card.file;
    if (!fs::is_regular_file(at)) return std::nullopt;
    const auto runs = vro::IniDocument::parse(readFile(at)).get("clock", "runs");
    if (!runs) return std::nullopt;
    return std::stoll(*runs);
}

TEST(OverlaySettings, TwoCrashesInARowAtAnyStepsLoseNoSave) {
    // Each step of a save that a crash can cut (a save that finishes one a crash interrupted
    // makes more calls), crashed at in one run and then at another in the next.
    const char* const points[] = {"fsFileWrite",      "fsFsDeleteFile:1", "fsFsDeleteFile:2", "fsFsDeleteFile:3",
                                  "fsFsDeleteFile:4", "fsFsRenameFile:1", "fsFsRenameFile:2", "fsFsRenameFile:3"};
    for (const char* first : points) {
        for (const char* second : points) {
            SCOPED_TRACE(std::string(first) + ", then " + second);
            const Card card("[clock]\nruns=4\n");
            s64 before = 4;
            for (const char* crashAt : {first, second}) {
                const int status = countRun(card, crashAt);
                ASSERT_TRUE(status == 137 || status == 0) << status;
                const auto runs = runsOnCard(card);
                ASSERT_TRUE(runs.has_value()) << "a whole file is left after the crash at " << crashAt;
                EXPECT_TRUE(*runs == before || *runs == before + 1) << *runs;
                before = *runs;
            }
            ASSERT_EQ(countRun(card), 0);
            EXPECT_EQ(runsOnCard(card), before + 1) << "the next run counts on from the newest save";
            EXPECT_FALSE(fs::exists(card.file + ".new"));
            EXPECT_FALSE(fs::exists(card.file + ".ready"));
        }
    }
}

TEST(OverlaySettings, OddFilesOnTheCard) {
    struct Case {
        const char* what;
        std::function<void(const Card&)> make;
        int status;           ///< of the run that counts and saves
        std::string content;  ///< the settings file afterwards; empty: left as it was
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"a byte-order mark", [&](const Card& c) { std::ofstream(c.file) << bom << "[clock]\nruns=4\n"; }, 0,
         bom + "[clock]\nruns=5\nseconds=true\nface=round\n"},
        {"a NUL in a value", [&](const Card& c) { std::ofstream(c.file) << std::string("[clock]\nruns=8\0junk\n", 20); },
         0, "[clock]\nruns=1\nseconds=true\nface=round\n"},
        {"a folder in the place of the ready copy",
         [](const Card& c) {
             std::ofstream(c.file) << "[clock]\nruns=4\n";
             fs::create_directory(c.file + ".ready");
         },
         0, "[clock]\nruns=5\nseconds=true\nface=round\n"},
        {"a link in the place of the file",
         [](const Card& c) {
             std::ofstream(c.root + "/config/clock/real.ini") << "[clock]\nruns=4\n";
             fs::remove(c.file);
             fs::create_symlink("real.ini", c.file);
         },
         1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Card card("");
        c.make(card);
        const std::string before = fs::is_symlink(card.file) ? "" : readFile(card.file);
        EXPECT_EQ(countRun(card), c.status);
        if (c.content.empty()) {
            EXPECT_TRUE(fs::is_symlink(card.file)) << "left as it was";
            EXPECT_EQ(readFile(card.root + "/config/clock/real.ini"), "[clock]\nruns=4\n");
        } else {
            EXPECT_EQ(readFile(card.file), c.content);
        }
        EXPECT_FALSE(fs::exists(card.file + ".new"));
        EXPECT_FALSE(fs::is_regular_file(card.file + ".ready"));
    }
}

TEST(OverlaySettings, AFullCardLeavesNoTemporaryBehind) {
    const Card card("[clock]\nruns=4\n");
    setenv("VIREO_CARD_FULL", "1", 1);
    const int status = countRun(card);
    unsetenv("VIREO_CARD_FULL");
    EXPECT_EQ(status, 1) << "the save fails";
    EXPECT_EQ(readFile(card.file), "[clock]\nruns=4\n");
    EXPECT_FALSE(fs::exists(card.file + ".new"));
    EXPECT_FALSE(fs::exists(card.file + ".ready"));
}

/// Made before main, before the console's file system is up, as an author may make it.
vro::Settings g_madeBeforeMain("clock");

TEST(OverlaySettings, SettingsMadeBeforeMainReadAndSaveOnceTheFileSystemIsUp) {
    const Card card("[clock]\nruns=4\n");
    vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = card.root;
    const auto r = vireo::test::runInChild(c, [](int, char**) {
        const s64 runs = g_madeBeforeMain.getInt("clock", "runs", 0);
        g_madeBeforeMain.setInt("clock", "runs", runs + 1);
        return runs == 4 && g_madeBeforeMain.save() ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(readFile(card.file), "[clock]\nruns=5\n");
}

TEST(OverlaySettings, NamesThatAreNoFolderAreRefused) {
    for (const char* name : {"", ".", "..", "a/b", "../vireo"}) {
        const Card card;
        vireo::host::ConsoleConfig c = vireo::host::defaultConfig();
        c.sdRoot = card.root;
        const std::string n = name;
        const auto r = vireo::test::runInChild(c, [n](int, char**) {
            vro::Settings s(n);
            s.setInt("a", "b", 1);
            return s.save() ? 0 : 1;
        });
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_FALSE(fs::exists(card.root + "/config")) << name;
    }
}

}  // namespace
