// Golden frames: whole screens of the menu, the gallery and the demo overlay, drawn by the
// simulator on the virtual clock and compared exactly with the PNG files in frames/. A mismatch
// leaves the frame drawn next to the build's other output (golden-actual/) and names the first
// pixel that differs. `./dev goldens` draws them anew; look at every one before committing it.
// Text is part of every frame, so the goldens hold for the font files they were drawn with:
// frames/fonts.txt records those, and another set of fonts skips the comparison with a message.
#include "console_run.hpp"
#include "picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path GoldenDir = fs::path(VIREO_SOURCE_DIR) / "tests/golden/frames";
const fs::path ActualDir = fs::path(VIREO_BINARY_DIR) / "golden-actual";

bool updating() {
    const char* v = std::getenv("VIREO_UPDATE_GOLDENS");
    return v != nullptr && std::string(v) == "1";
}

using vireo::sim::Image;

std::optional<Image> readPng(const fs::path& path) {
    Image image;
    std::string error;
    if (!vireo::sim::readPng(path.string(), image, error)) return std::nullopt;
    return image;
}

/// FNV-1a of a file's bytes, with its size: enough to tell one font release from another.
std::string fingerprint(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    u64 hash = 0xcbf29ce484222325ull, size = 0;
    for (char c; in.get(c); size++) hash = (hash ^ static_cast<u8>(c)) * 0x100000001b3ull;
    char text[48];
    std::snprintf(text, sizeof text, "%llu %016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

/// One line per font from the system's packages: its file name and fingerprint. The extension
/// font is the project's own: a change to it must show as a mismatch.
std::string fontManifest() {
    std::ostringstream out;
    for (const char* path : {VIREO_FONT_STANDARD, VIREO_FONT_CHINESE_SIMPLIFIED, VIREO_FONT_CHINESE_TRADITIONAL,
                             VIREO_FONT_KOREAN})
        out << fs::path(path).filename().string() << ' ' << fingerprint(path) << '\n';
    return out.str();
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Scene {
    const char* name;
    std::vector<std::string> options;  ///< for vireo-sim, before the script
    std::string script;                ///< without its final "shot"
    std::vector<std::string> program;  ///< empty: the menu
};

const std::string Combo = "press L DDOWN RS\n";
/// The menu opened and its favourites and details switched on in its settings screen.
const std::string EntryActions = "wait 30\n" + Combo + "wait 20\npress MINUS\nwait 10\n"
                                 "select \"Favourites and details\"\npress A\nwait 5\npress B\nwait 10\n";

/// The scenes; `emptyCard` has no overlays, `wallpaperCard` is the sample card with its
/// wallpaper chosen.
std::vector<Scene> scenes(const fs::path& emptyCard, const fs::path& wallpaperCard) {
    return {
        // Focus on the long name after its pause: header, logo, versions in the faint style, the
        // highlight and the marquee in one frame.
        {"menu-marquee", {}, "wait 30\n" + Combo + "wait 20\n" +
                                 "press DDOWN\nwait 5\npress DDOWN\nwait 5\npress DDOWN\nwait 5\npress DDOWN\nwait 150\n",
         {}},
        {"menu-zh-CN", {"--lang", "zh-CN"}, "wait 30\n" + Combo + "wait 40\n", {}},
        {"menu-empty", {"--sd", emptyCard.string()}, "wait 30\n" + Combo + "wait 40\n", {}},
        // The sample card's wallpaper behind the list, the focus on the second entry.
        {"menu-wallpaper", {"--sd", wallpaperCard.string()},
         "wait 30\n" + Combo + "wait 20\npress DDOWN\nwait 40\n", {}},
        // Two favourites marked, one of them launched through the loader and left: the menu
        // started again lists them first, with a star, and the footer hints the entry actions.
        {"menu-favourites", {"--loader"},
         EntryActions + "select \"Clock\"\npress Y\nwait 10\nselect \"Vireo Demo\"\npress Y\nwait 10\npress A\n"
                        "wait 60\nexpect next-load demo.ovl\npress B\nwait 60\n" + Combo + "wait 40\n",
         {}},
        {"menu-details", {}, EntryActions + "select \"Fan Control\"\npress X\nwait 30\n", {}},
        // A combination inside the menu's own, refused.
        {"menu-combo-refused", {},
         EntryActions + "select \"Clock\"\npress X\nwait 10\nselect \"Launch combination\"\npress A\nwait 10\n"
                        "hold L DDOWN\nwait 70\nrelease\nwait 30\n",
         {}},
        // The sample card's ocean theme chosen on the settings screen, the list drawn with it.
        {"menu-theme", {},
         "wait 30\n" + Combo + "wait 20\npress MINUS\nwait 10\nselect \"Theme\"\npress A\nwait 10\npress B\nwait 10\n"
                                "press DDOWN\nwait 40\n",
         {}},
        // The time and the battery (charging) in the header, switched on on the settings screen.
        {"menu-status", {"--battery", "57,charging"},
         "wait 30\n" + Combo + "wait 20\npress MINUS\nwait 10\nselect \"Status in the header\"\npress A\nwait 5\n"
                                "press B\nwait 40\n",
         {}},
        // The launch combination recorded anew on the settings screen.
        {"menu-settings", {},
         EntryActions + "press MINUS\nwait 10\nselect \"Launch combination\"\npress A\nwait 10\nhold ZL ZR\nwait 70\n"
                        "release\nwait 40\n",
         {}},
        // The toolkit under its titled frame: a toggle switched off and a choice stepped to its
        // last value and held against its end, with the focus on it; the long label and value
        // of the second choice cut.
        {"gallery-controls", {}, "wait 20\npress DDOWN\nwait 5\npress DDOWN\nwait 5\npress DDOWN\nwait 5\npress A\n"
                                  "wait 5\npress DDOWN\nwait 5\nhold DRIGHT\nwait 40\nrelease\nwait 10\n",
         {"vireo-gallery", "--skipCombo"}},
        // The track bars: the labelled one moved by held Right (focused), the named steps one
        // step on, a long label cut before its value.
        {"gallery-bars", {}, "wait 20\nselect \"Quality\"\npress DRIGHT\nwait 5\nselect \"Volume\"\nhold DRIGHT\n"
                              "wait 20\nrelease\nwait 40\n",
         {"vireo-gallery", "--skipCombo"}},
        // Wrapped text in Chinese (the local font) and in words with an address longer than a
        // line, dragged into view; the long category header cut.
        {"gallery-text", {"--lang", "zh-CN"}, "wait 20\nselect \"Entry 1\"\nwait 60\ntouch 200 300\nwait 2\n"
                                              "touch 200 340\nwait 2\ntouch 200 380\nwait 2\ntouch 200 420\nwait 2\n"
                                              "lift\nwait 10\n",
         {"vireo-gallery", "--skipCombo"}},
        {"demo", {}, "wait 40\n", {"vireo-demo", "--skipCombo"}},
        // X, then a screen with its own theme: its background, accent, values, separators and the
        // highlight's colours all the theme's, the toggle's row focused.
        {"gallery-themed", {}, "wait 20\npress X\nwait 10\nselect \"Themed screen\"\npress A\nwait 10\n"
                               "select Toggle\nwait 20\n",
         {"vireo-gallery", "--skipCombo"}},
        // The translated screen on a French console: its texts and the footer's Back from the
        // French table, the note missing there in English.
        {"gallery-translated", {"--lang", "fr"}, "wait 20\npress X\nwait 10\nselect \"Translated screen\"\npress A\n"
                                                 "wait 30\n",
         {"vireo-gallery", "--skipCombo"}},
        // A progress bar a third of the way, a spinner turning and the button row focused.
        {"gallery-progress", {}, "wait 20\npress X\nwait 10\nselect Progress\npress A\nwait 60\n",
         {"vireo-gallery", "--skipCombo"}},
        // A dialog of two lines and three buttons over the dimmed screen, its last button chosen
        // by Right and focused; the screen's own focus left below it.
        {"gallery-dialog", {}, "wait 20\npress X\nwait 10\nselect Dialog\npress A\nwait 10\n"
                               "select \"Delete the save\"\npress A\nwait 10\nexpect visible \"Keep a copy\"\n"
                               "press DRIGHT\nwait 5\npress DRIGHT\nwait 20\n",
         {"vireo-gallery", "--skipCombo"}},
        // A picture at its own size (its rounded corners transparent over the frame), the same
        // made smaller to 40 pixels high, and the placeholder of bytes that are no picture.
        {"gallery-pictures", {}, "wait 20\npress X\nwait 10\nselect Pictures\npress A\nwait 20\n"
                                 "expect value \"Landscape\" \"120 x 72\"\n",
         {"vireo-gallery", "--skipCombo"}},
    };
}

/// Where two images first differ, as a sentence; empty when they are the same.
std::string firstDifference(const Image& expected, const Image& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " instead of " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.pixels.size(); i += 4)
        if (std::memcmp(&expected.pixels[i], &actual.pixels[i], 4) != 0 && differing++ == 0) first = i;
    if (differing == 0) return "";
    const auto rgba = [](const Image& im, size_t i) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", im.pixels[i], im.pixels[i + 1], im.pixels[i + 2], im.pixels[i + 3]);
        return std::string(text);
    };
    const size_t pixel = first / 4;
    return std::to_string(differing) + " pixels differ; the first at (" + std::to_string(pixel % expected.width) + ", " +
           std::to_string(pixel / expected.width) + "): RGBA " + rgba(actual, first) + " instead of " +
           rgba(expected, first);
}

class GoldenFrames : public ::testing::TestWithParam<size_t> {};

TEST_P(GoldenFrames, ScreenMatchesItsGolden) {
    const fs::path manifestPath = GoldenDir / "fonts.txt";
    const std::string fonts = fontManifest();
    if (updating()) {
        fs::create_directories(GoldenDir);
        std::ofstream(manifestPath, std::ios::binary) << fonts;
    } else if (fs::exists(manifestPath) && readText(manifestPath) != fonts) {
        GTEST_SKIP() << "the goldens were drawn with other font files:\n"
                     << readText(manifestPath) << "this machine has:\n"
                     << fonts << "`./dev goldens` draws them with these";
    }

    const fs::path work = vireo::test::makeTempDir("vireo-golden");
    fs::create_directories(work / "empty-card/switch/.overlays");
    fs::copy(VIREO_SAMPLE_SD, work / "wallpaper-card", fs::copy_options::recursive);
    std::ofstream(work / "wallpaper-card/config/vireo/config.ini", std::ios::app)
        << "wallpaper=/config/vireo/wallpaper.png\n";
    const Scene scene = scenes(work / "empty-card", work / "wallpaper-card").at(GetParam());
    const fs::path shot = work / "shot.png", script = work / "scene.script";
    std::ofstream(script) << scene.script << "shot " << shot.string() << "\nwait 2\n";
    std::vector<std::string> args = {VIREO_BIN_DIR "/vireo-sim"};
    args.insert(args.end(), scene.options.begin(), scene.options.end());
    args.insert(args.end(), {"--script", script.string(), "--max-time", "10000"});
    if (!scene.program.empty()) {
        args.push_back("--");
        args.insert(args.end(), scene.program.begin(), scene.program.end());
    }
    const vireo::test::CommandRun sim = vireo::test::runCommand(args);
    EXPECT_EQ(sim.status, 0) << sim.stderrText;
    const std::optional<Image> actual = readPng(shot);
    ASSERT_TRUE(actual.has_value()) << "no frame was saved: " << sim.stderrText;

    const fs::path golden = GoldenDir / (std::string(scene.name) + ".png");
    if (updating()) {
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    } else if (const std::optional<Image> expected = readPng(golden); !expected) {
        ADD_FAILURE() << "no golden " << golden << "; `./dev goldens` draws it";
    } else if (const std::string difference = firstDifference(*expected, *actual); !difference.empty()) {
        fs::create_directories(ActualDir);
        const fs::path kept = ActualDir / (std::string(scene.name) + ".png");
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << difference << "; the frame drawn is " << kept;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenFrames, ::testing::Range<size_t>(0, scenes("", "").size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = scenes("", "").at(info.param).name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
