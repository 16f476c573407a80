// Settings files that are not what they should be: far too large, full of NUL bytes, a folder,
// a FIFO, a dangling link, a link out of the card. The menu's poller reads the file at start-up;
// whatever it finds, the menu starts and answers either the file's combination or the default
// one, never both, and never hangs.
#include "hardening_support.hpp"

#include <sys/stat.h>

#include <functional>

using namespace hardening;

namespace {

enum class Opens { ByFileCombo, ByDefaultCombo };

/// The menu starts hidden; ZL+ZR (the files' combination) is pressed at 0.5 s, the default
/// L+DDOWN+RS at 1.55 s. The first frame tells which of them opened it.
std::optional<Opens> whichComboOpens(const Card& card, std::string* stderrText) {
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card.root();
    config.scriptText = "wait 30\npress ZL ZR\nwait 60\npress L DDOWN RS\nwait 30\n";
    config.maxTimeMs = 2500;
    const ConsoleRun run = runQuiet(config, menuProgram, {"ovlmenu"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    *stderrText = run.stderrText;
    const auto frames = run.events("frame");
    if (frames.empty()) return std::nullopt;
    return frames.front().value("t", 0.0) < 1500 ? Opens::ByFileCombo : Opens::ByDefaultCombo;
}

/// A settings file beside the card's folder, where the file service must not follow a link.
fs::path outside(const Card& card) { return card.root() + "-outside.ini"; }

TEST(HostileSettings, EveryFileGivesOneCombinationAndTheMenuStarts) {
    const std::string combo = "[vireo]\nkey_combo=ZL+ZR\n";
    struct Case {
        const char* what;
        std::function<void(const Card&)> make;
        Opens expected;
        bool warned = false;  ///< over the size limit: said so on standard error
    };
    auto padded = [&](size_t size) {
        std::string text = combo;
        while (text.size() < size) text += "# padding padding padding padding padding\n";
        return text;
    };
    const std::vector<Case> cases = {
        {"plain file", [&](const Card& c) { writeText(c.settings(), combo); }, Opens::ByFileCombo},
        {"1 MB, the combination first", [&](const Card& c) { writeText(c.settings(), padded(1 << 20)); },
         Opens::ByFileCombo},
        {"10 MB, over the limit", [&](const Card& c) { writeText(c.settings(), padded(10 << 20)); },
         Opens::ByDefaultCombo, true},
        {"NUL bytes after the combination", [&](const Card& c) { writeText(c.settings(), combo + std::string(4096, '\0')); },
         Opens::ByFileCombo},
        {"NUL byte in the section name",
         [&](const Card& c) { writeText(c.settings(), std::string("[vi\0reo]\nkey_combo=ZL+ZR\n", 25)); },
         Opens::ByDefaultCombo},
        {"nothing but NUL bytes", [&](const Card& c) { writeText(c.settings(), std::string(65536, '\0')); },
         Opens::ByDefaultCombo},
        {"a folder", [&](const Card& c) { fs::create_directories(c.settings()); }, Opens::ByDefaultCombo},
        {"a FIFO",
         [&](const Card& c) {
             fs::create_directories(c.settings().parent_path());
             ASSERT_EQ(mkfifo(c.settings().c_str(), 0644), 0);
         },
         Opens::ByDefaultCombo},
        {"a dangling link",
         [&](const Card& c) {
             fs::create_directories(c.settings().parent_path());
             fs::create_symlink(c.settings().parent_path() / "gone.ini", c.settings());
         },
         Opens::ByDefaultCombo},
        {"a link to a file outside the card",
         [&](const Card& c) {
             writeText(outside(c), combo);
             fs::create_directories(c.settings().parent_path());
             fs::create_symlink(outside(c), c.settings());
         },
         Opens::ByDefaultCombo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        card.addOverlay("clock.ovl", "Clock", "1.0");
        c.make(card);
        std::string stderrText;
        EXPECT_EQ(whichComboOpens(card, &stderrText), c.expected);
        EXPECT_EQ(stderrText.find("over the 8388608-byte limit of a settings file") != std::string::npos, c.warned)
            << stderrText;
        std::error_code ec;
        fs::remove(outside(card), ec);
    }
}

}  // namespace
