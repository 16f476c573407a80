// The window's picture and geometry: compositing the layer over the game picture, fitting the
// screen into the window, mouse positions as touch points, the game picture from a PNG, and
// the key-map file.
#include "console_run.hpp"
#include "frames.hpp"
#include "window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vireo::sim;

namespace {

Image uniform(u32 w, u32 h, u8 r, u8 g, u8 b) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = 255;
    }
    return img;
}

const u8* at(const Image& img, u32 x, u32 y) { return &img.pixels[(size_t(y) * img.width + x) * 4]; }

LayerFrame frameOf(u16 word, Rect layer = DefaultLayer) {
    LayerFrame f;
    f.width = DefaultFramebufferWidth;
    f.height = DefaultFramebufferHeight;
    f.pixels.assign(size_t(f.width) * f.height, word);
    f.layer = layer;
    return f;
}

}  // namespace

TEST(WindowComposite, BlendsTheLayerWithItsAlphaAtCTimes17) {
    const Image game = uniform(ScreenWidth, ScreenHeight, 200, 100, 40);
    struct Case {
        u16 word;  // RGBA4444: r lowest nibble, alpha highest
        u8 r, g, b;
    } cases[] = {
        {0xF00F, 255, 0, 0},                       // opaque red replaces the game
        {0x0FFF, 200, 100, 40},                    // alpha 0 leaves it
        {0xD000, 27, 13, 5},                       // the frame's backdrop: black at 13/15
        // red and blue at full, green at 0, alpha 8: (S x 136 + D x 119) / 255, rounded
        {0x8F0F, (255 * 136 + 200 * 119 + 127) / 255, (100 * 119 + 127) / 255, (255 * 136 + 40 * 119 + 127) / 255},
    };
    Image screen;
    for (const Case& c : cases) {
        const LayerFrame f = frameOf(c.word);
        composite(game, &f, screen);
        for (auto [x, y] : {std::pair<u32, u32>{0, 0}, {335, 540}, {671, 1079}}) {
            const u8* p = at(screen, x, y);
            EXPECT_EQ(p[0], c.r) << std::hex << c.word << " at " << std::dec << x << "," << y;
            EXPECT_EQ(p[1], c.g) << std::hex << c.word;
            EXPECT_EQ(p[2], c.b) << std::hex << c.word;
            EXPECT_EQ(p[3], 255);
        }
        // Right of the 672-pixel layer the game shows unchanged.
        const u8* right = at(screen, 672, 500);
        EXPECT_EQ(right[0], 200);
        EXPECT_EQ(right[1], 100);
        EXPECT_EQ(right[2], 40);
    }
}

TEST(WindowComposite, ScalesTheFramebufferIntoTheLayerItWasGiven) {
    const Image game = uniform(ScreenWidth, ScreenHeight, 0, 0, 255);
    // A framebuffer whose left 100 columns are opaque white, the rest transparent, shown in a
    // layer that the program moved and resized to 896 x 1440 at (100, -200): scale 2.
    LayerFrame f = frameOf(0x0000, {100, -200, 896, 1440});
    for (u32 y = 0; y < f.height; ++y)
        for (u32 x = 0; x < 100; ++x) f.pixels[y * f.width + x] = 0xFFFF;
    Image screen;
    composite(game, &f, screen);
    EXPECT_EQ(at(screen, 99, 300)[2], 255) << "left of the layer";
    EXPECT_EQ(at(screen, 99, 300)[0], 0);
    EXPECT_EQ(at(screen, 100, 0)[0], 255) << "the layer's first column, its top cut off by the screen";
    EXPECT_EQ(at(screen, 297, 1079)[0], 255) << "column 98 of the framebuffer";
    EXPECT_EQ(at(screen, 302, 500)[0], 0) << "column 101: transparent";
    EXPECT_EQ(at(screen, 302, 500)[2], 255);
    // Where white meets transparent the picture goes from white to the game's blue, never
    // darker: interpolating straight colours with transparent black would dim the edge.
    for (u32 x = 296; x <= 304; ++x) {
        const u8* p = at(screen, x, 500);
        EXPECT_EQ(p[2], 255) << "x " << x;
        EXPECT_EQ(p[0], p[1]) << "x " << x;
    }
    EXPECT_GT(at(screen, 299, 500)[0], 0);
    EXPECT_LT(at(screen, 299, 500)[0], 255);
}

TEST(WindowComposite, AtTheWindowsSizeTheLayerScalesWithTheScreen) {
    // Half size: the 672-pixel layer covers 336 columns.
    const Image game = uniform(960, 540, 10, 20, 30);
    const LayerFrame f = frameOf(0xF0F0);
    Image screen;
    composite(game, &f, screen);
    ASSERT_EQ(screen.width, 960u);
    EXPECT_EQ(at(screen, 335, 539)[1], 255);
    EXPECT_EQ(at(screen, 336, 0)[1], 20);
    // No frame, an empty one, or a layer entirely off the screen: the game alone.
    const LayerFrame offScreen = frameOf(0xF0F0, {2000, 0, 672, 1080});
    LayerFrame empty;
    for (const LayerFrame* none : std::vector<const LayerFrame*>{nullptr, &empty, &offScreen}) {
        composite(game, none, screen);
        EXPECT_EQ(screen.pixels, game.pixels);
    }
}

TEST(WindowGeometry, ScreenFitsTheWindowBetweenBars) {
    struct Case {
        s32 w, h;
        Rect view;
    } cases[] = {
        {960, 540, {0, 0, 960, 540}},
        {1920, 1080, {0, 0, 1920, 1080}},
        {1200, 540, {120, 0, 960, 540}},  // too wide: bars left and right
        {960, 800, {0, 130, 960, 540}},   // too tall: bars above and below
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect r = fitScreen(c.w, c.h);
        EXPECT_EQ(r.x, c.view.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.view.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.view.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.view.height) << c.w << "x" << c.h;
    }
}

TEST(WindowGeometry, MousePositionsBecomeFramebufferTouches) {
    const Rect view = fitScreen(1200, 540);  // 960 x 540 at x 120
    auto touch = [&](s32 x, s32 y, bool drag = false) -> std::optional<std::pair<u32, u32>> {
        auto s = windowToScreen(x, y, view, drag);
        if (!s) return std::nullopt;
        return screenToFramebuffer(s->first, s->second, DefaultLayer, 448, 720);
    };
    EXPECT_EQ(touch(120, 0), (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(touch(120 + 335, 539), (std::pair<u32, u32>{446, 718}));  // the layer's last window pixel
    // Right of the layer (screen x 1000): beyond the framebuffer, as the touch screen reports it.
    const auto right = touch(120 + 500, 270);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->first, 666u);
    EXPECT_GE(right->first, 448u);
    EXPECT_EQ(touch(100, 270), std::nullopt) << "in the bar";
    EXPECT_EQ(touch(1100, 270), std::nullopt) << "in the bar";
    EXPECT_EQ(touch(100, 270, true), (std::pair<u32, u32>{0, 360})) << "a drag into the bar stays at the edge";

    // A layer the program moved: left of or above it there is no framebuffer coordinate.
    const Rect moved{600, 100, 672, 1080};
    EXPECT_EQ(screenToFramebuffer(599, 500, moved, 448, 720), std::nullopt);
    EXPECT_EQ(screenToFramebuffer(700, 99, moved, 448, 720), std::nullopt);
    EXPECT_EQ(screenToFramebuffer(600 + 3, 100 + 3, moved, 448, 720), (std::pair<u32, u32>{2, 2}));
    EXPECT_EQ(screenToFramebuffer(5, 5, {0, 0, 0, 0}, 448, 720), std::nullopt);
}

TEST(WindowGamePicture, PngCoversTheScreenAspectKept) {
    const std::string dir = vireo::test::makeTempDir("vireo-window");
    // 4 x 1: red, red, blue, blue. Covering 1920 x 1080 keeps the middle 1.78 columns: the left
    // half of the screen red, the right half blue.
    const std::vector<u8> rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    std::string error;
    ASSERT_TRUE(vireo::host::writePngRgba8(dir + "/bg.png", rgba, 4, 1, error)) << error;
    Image picture;
    ASSERT_TRUE(loadGamePicture(dir + "/bg.png", picture, error)) << error;
    ASSERT_EQ(picture.width, ScreenWidth);
    ASSERT_EQ(picture.height, ScreenHeight);
    EXPECT_EQ(at(picture, 0, 0)[0], 255);
    EXPECT_EQ(at(picture, 0, 1079)[2], 0);
    EXPECT_EQ(at(picture, 1919, 500)[2], 255);
    EXPECT_EQ(at(picture, 1919, 500)[0], 0);

    std::ofstream(dir + "/not.png") << "GIF89a, not a PNG";
    for (const std::string& bad : {dir + "/not.png", dir + "/missing.png", dir}) {
        error.clear();
        EXPECT_FALSE(loadGamePicture(bad, picture, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

#ifdef VIREO_WITH_SDL

TEST(WindowKeymap, DefaultMappingCoversEveryControl) {
    const Keymap map = defaultKeymap();
    const std::string text = map.describe();
    for (const char* line : {"A = X\n", "B = Z\n", "DDOWN = Down\n", "PLUS = Return\n", "LSUP = T\n", "RSLEFT = J\n",
                             "COMBO = F1\n", "HOME = Home\n", "POWER = End\n", "SCREENSHOT = F12\n",
                             "INSPECTOR = F2\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // Every control has a key, and the combination key holds L + D-pad down + RS.
    EXPECT_EQ(text.find(" = \n"), std::string::npos) << text;
    const auto combo = controlNamed("combo");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->buttons, HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR);
    EXPECT_EQ(controlNamed("SL")->buttons, u64(HidNpadButton_AnySL));
}

TEST(WindowKeymap, FileLinesRemapControls) {
    Keymap map = defaultKeymap();
    std::string error;
    const std::string text =
        "# my keys\n"
        "\n"
        "a = Return, Space   # PLUS loses Return\n"
        "  B=Escape\n"
        "HOME =\n";
    ASSERT_TRUE(parseKeymap(text, "keys.txt", map, error)) << error;
    const std::string d = map.describe();
    EXPECT_NE(d.find("A = Return, Space\n"), std::string::npos) << d;
    EXPECT_NE(d.find("PLUS = \n"), std::string::npos) << d;
    EXPECT_NE(d.find("B = Escape\n"), std::string::npos) << d;
    EXPECT_NE(d.find("HOME = \n"), std::string::npos) << d;
    EXPECT_NE(d.find("X = S\n"), std::string::npos) << "untouched controls keep their keys\n" << d;
}

TEST(WindowKeymap, BadLineNamesFileAndLine) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"A = x\nB\n", "keys.txt:2: expected 'NAME = Key'"},
        {"FIRE = x\n", "keys.txt:1: unknown control 'FIRE'"},
        {"A = NoSuchKey\n", "keys.txt:1: unknown key 'NoSuchKey'"},
        {"A = x,\n", "keys.txt:1: empty key name"},
        {"A = x\nB = y\n\nY = x\n", "keys.txt:4: key 'x' is already mapped on line 1"},
        {"A = x\nA = y\n", "keys.txt:2: A is already mapped on line 1"},
        {"A = x\0y\n"s, "keys.txt:1: NUL byte in line"},
        {"A = \x1b[31m\n", "keys.txt:1: unknown key '\\x1b[31m'"},
        {"\xEF\xBB\xBF" "A = x\nB = Nope\n", "keys.txt:2: unknown key 'Nope'"},
    };
    for (const Case& c : cases) {
        Keymap map = defaultKeymap();
        std::string error;
        EXPECT_FALSE(parseKeymap(c.text, "keys.txt", map, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

#endif
