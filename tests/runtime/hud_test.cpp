// HUD mode: a screen shown in a layer of its own size and place while the game keeps the
// controllers, the switch between HUD and panel at run time, and the HUD example under the
// simulator.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vireo::host::ConsoleConfig;
using vireo::test::ConsoleRun;
using vro::HudGeometry;
using vro::ScreenCorner;

// A box whose width is not a multiple of 32 and whose height spans two rows of blocks: both
// have to be addressed by the buffer's own stride.
constexpr HudGeometry Box{100, 200, 200, 150};
constexpr u16 HudMark = 0xF0F0, PanelMark = 0xFF0F;
constexpr u64 ToPanel = HidNpadButton_X, ToHud = HidNpadButton_Y;
constexpr const char* Combo = "L DDOWN RS";

/// Fills the framebuffer and marks its corners, so that a frame shows its size was drawn whole;
/// takes the focus and logs every key and touch that reaches it.
class Mark : public vro::elm::Element {
public:
    Mark(const char* screen, u16 mark) : m_screen(screen), m_mark(mark) {}
    void draw(vro::gfx::Renderer* r) override {
        r->fillScreen(vro::Color(0xF222));
        const s32 right = getX() + getWidth() - 1, bottom = getY() + getHeight() - 1;
        for (auto [x, y] : {std::pair{getX(), getY()}, {right, getY()}, {getX(), bottom}, {right, bottom}})
            r->setPixel(x, y, vro::Color(m_mark));
    }
    void layout(u16, u16, u16, u16) override {}
    Element* requestFocus(Element*, vro::FocusDirection) override { return this; }
    bool onClick(u64 keys) override {
        if (keys == 0) return false;
        vro::log::info("%s element clicked %llx", m_screen, static_cast<unsigned long long>(keys));
        return true;
    }
    bool onTouch(vro::elm::TouchEvent, s32 x, s32 y, s32, s32, s32, s32) override {
        vro::log::info("%s element touched %d %d", m_screen, x, y);
        return true;
    }

private:
    const char* m_screen;
    u16 m_mark;
};

class Panel : public vro::Gui {
public:
    vro::elm::Element* createUI() override { return new Mark("panel", PanelMark); }
    bool handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        if (keysDown & ToHud) vro::Overlay::get()->goBack();
        return false;
    }
};

class Hud : public vro::Gui {
public:
    Hud() { setHud(Box); }
    vro::elm::Element* createUI() override { return new Mark("hud", HudMark); }
    void update() override {
        // A second init of the renderer must not take the globals back to the panel's size
        // while the buffers are the HUD's.
        if (++m_updates == 3) {
            vro::gfx::Renderer::get().init();
            vro::log::info("after init %u x %u", vro::cfg::FramebufferWidth, vro::cfg::FramebufferHeight);
        }
    }
    bool handleInput(u64 keysDown, u64, const HidTouchState& touch, HidAnalogStickState, HidAnalogStickState) override {
        if (keysDown != 0) vro::log::info("hud keys %llx", static_cast<unsigned long long>(keysDown));
        if (touch.x != 0 || touch.y != 0) vro::log::info("hud touch %u %u", touch.x, touch.y);
        if (keysDown & ToPanel) vro::Overlay::get()->changeTo(std::make_unique<Panel>());
        return false;
    }

private:
    int m_updates = 0;
};

class HudOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<Hud>(); }
    void onShow() override { vro::log::info("shown"); }
    void onHide() override { vro::log::info("hidden"); }
};

/// A text far right in a strip as wide as the screen, beyond the panel's width.
class FarLabel : public vro::elm::Element {
public:
    void draw(vro::gfx::Renderer* r) override { r->fillScreen(vro::Color(0xF222)); }
    void layout(u16, u16, u16, u16) override {}
    void describe(vro::elm::Description& out) override {
        out.kind = "label";
        out.text = "far right";
    }
};

class WideHud : public vro::Gui {
public:
    WideHud() { setHud({0, 620, 1280, 100}); }
    vro::elm::Element* createUI() override {
        m_label = new FarLabel();
        return m_label;
    }
    void update() override { m_label->setBoundaries(1000, 10, 200, 40); }

private:
    FarLabel* m_label = nullptr;
};

class WideHudOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<WideHud>(); }
};

template <typename TOverlay = HudOverlay>
ConsoleRun run(const std::string& script) {
    static const std::string card = vireo::test::makeTempDir("vireo-hud-sd");
    ConsoleConfig c = vireo::host::defaultConfig();
    c.sdRoot = card;
    c.scriptText = script;
    return vireo::test::runInChild(
        c, [](int argc, char** argv) { return vro::loop<TOverlay>(argc, argv); }, {"hud", "--skipCombo"});
}

/// The texts of the program's log lines, in order.
std::vector<std::string> lines(const ConsoleRun& r) {
    std::vector<std::string> out;
    for (const auto& e : r.events("log")) out.push_back(e.value("text", ""));
    return out;
}

size_t count(const std::vector<std::string>& v, const std::string& text) { return std::count(v.begin(), v.end(), text); }

/// The frame sizes as they change from frame to frame.
std::vector<std::pair<u32, u32>> sizeChanges(const ConsoleRun& r) {
    std::vector<std::pair<u32, u32>> out;
    for (const auto& s : r.sizes)
        if (out.empty() || out.back() != s) out.push_back(s);
    return out;
}

bool drawn(const ConsoleRun& r, size_t frame, u16 mark) {
    const auto [w, h] = r.sizes.at(frame);
    return r.pixel(frame, 0, 0) == mark && r.pixel(frame, w - 1, 0) == mark && r.pixel(frame, 0, h - 1) == mark &&
           r.pixel(frame, w - 1, h - 1) == mark && r.pixel(frame, 1, h - 1) == 0xF222;
}

TEST(HudGeometry, FittedOntoTheScreen) {
    struct Case {
        HudGeometry in, out;
    } cases[] = {
        {{0, 0, 448, 48}, {0, 0, 448, 48}},
        {{1200, 700, 200, 100}, {1080, 620, 200, 100}},  // moved back onto the screen, not shrunk
        {{-50, -10, 100, 40}, {0, 0, 100, 40}},
        {{0, 0, 0, -5}, {0, 0, 1, 1}},                   // at least one pixel
        {{10, 10, 5000, 5000}, {0, 0, 1280, 720}},       // at most the screen
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.fitted(), c.out) << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;

    EXPECT_EQ(HudGeometry::inCorner(ScreenCorner::TopLeft, 200, 80, 8), (HudGeometry{8, 8, 200, 80}));
    EXPECT_EQ(HudGeometry::inCorner(ScreenCorner::BottomRight, 200, 80, 8), (HudGeometry{1072, 632, 200, 80}));
    EXPECT_EQ(HudGeometry::inCorner(ScreenCorner::TopRight, 2000, 80), (HudGeometry{0, 0, 1280, 80}));
}

TEST(HudRun, DrawsInItsOwnLayerWhileTheGameKeepsItsInput) {
    // A and a touch inside the box while shown; a touch outside it; the combination hides and
    // shows the HUD.
    const ConsoleRun r = run(std::string("wait 10\npress A\nwait 3\ntouch 110 220\nwait 3\nlift\nwait 3\n") +
                             "touch 50 50\nwait 3\nlift\nwait 5\npress " + Combo + "\nwait 20\npress " + Combo +
                             "\nwait 20\n");
    ASSERT_EQ(r.signal, 0) << r.stderrText;

    EXPECT_TRUE(r.events("input_permission").empty()) << "the game never loses its input to a HUD";

    const auto fb = r.events("framebuffer_create");
    ASSERT_FALSE(fb.empty());
    EXPECT_EQ(fb.back()["width"], Box.width);
    EXPECT_EQ(fb.back()["height"], Box.height);
    // The layer is the box scaled by 1.5 onto the 1920 x 1080 screen.
    EXPECT_EQ(fb.back()["layer"]["x"], 150.0);
    EXPECT_EQ(fb.back()["layer"]["y"], 300.0);
    EXPECT_EQ(fb.back()["layer"]["width"], 300);
    EXPECT_EQ(fb.back()["layer"]["height"], 225);

    ASSERT_FALSE(r.frames.empty());
    EXPECT_EQ(sizeChanges(r), (std::vector<std::pair<u32, u32>>{{200, 150}}));
    size_t drawnFrames = 0;
    for (size_t i = 0; i < r.frames.size(); i++) drawnFrames += drawn(r, i, HudMark);
    EXPECT_GT(drawnFrames, 30u);

    const auto log = lines(r);
    EXPECT_EQ(count(log, "after init 200 x 150"), 1u);
    EXPECT_EQ(count(log, "hud keys 1"), 1u) << "the HUD sees A as the game does";
    for (const auto& l : log) {
        EXPECT_EQ(l.find("element"), std::string::npos) << "a HUD's elements take no input: " << l;
        if (l.starts_with("hud touch")) {
            EXPECT_EQ(l, "hud touch 10 20") << "touches reach it in its own pixels, inside its box";
        }
    }
    EXPECT_GT(count(log, "hud touch 10 20"), 0u);
    EXPECT_EQ(count(log, "shown"), 2u);
    EXPECT_EQ(count(log, "hidden"), 1u);
    const bool clearedBetween = std::any_of(r.frames.begin() + 1, r.frames.end() - 1, [](const std::vector<u16>& f) {
        return std::all_of(f.begin(), f.end(), [](u16 p) { return p == 0; });
    });
    EXPECT_TRUE(clearedBetween) << "hidden by the combination";
    EXPECT_TRUE(drawn(r, r.frames.size() - 1, HudMark)) << "shown again";
}

TEST(HudRun, SwitchingToThePanelHandsTheInputOverAndBack) {
    const ConsoleRun r = run("wait 10\npress A\nwait 3\npress X\nwait 10\npress A\nwait 3\npress Y\nwait 10\npress A\nwait 5\n");
    ASSERT_EQ(r.signal, 0) << r.stderrText;

    EXPECT_EQ(sizeChanges(r), (std::vector<std::pair<u32, u32>>{{200, 150}, {448, 720}, {200, 150}}));
    const auto panelAt = std::find(r.sizes.begin(), r.sizes.end(), std::pair<u32, u32>{448, 720}) - r.sizes.begin();
    EXPECT_TRUE(drawn(r, panelAt, PanelMark));
    EXPECT_TRUE(drawn(r, r.frames.size() - 1, HudMark));

    // The game's application (aruid 0x80) loses the controllers with the panel and gets them back
    // with the HUD, and nothing else asks for them.
    std::vector<bool> game;
    for (const auto& e : r.events("input_permission"))
        if (e.value("aruid", 0) == 0x80) game.push_back(e.value("permit", true));
    EXPECT_EQ(game, (std::vector<bool>{false, true}));

    const auto log = lines(r);
    EXPECT_EQ(count(log, "panel element clicked 1"), 1u) << "the panel's focused element takes A";
    EXPECT_EQ(count(log, "hud keys 1"), 2u) << "A before and after the panel reaches the HUD's hook";
    for (const auto& l : log) EXPECT_FALSE(l.starts_with("hud element")) << l;
}

TEST(HudRun, ScriptsSeeItsElementsWhereverItsBoxReaches) {
    // The label lies beyond the panel's 448 pixels: on screen all the same in a HUD that wide.
    const ConsoleRun r = run<WideHudOverlay>("wait 10\nexpect visible \"far right\"\n");
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.events("expect_passed").size(), 1u);
}

std::pair<u32, u32> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be = [&](int at) { return u32(header[at]) << 24 | u32(header[at + 1]) << 16 | u32(header[at + 2]) << 8 | header[at + 3]; };
    return {be(16), be(20)};
}

TEST(HudExample, UnderTheSimulator) {
    // Shown at once as a HUD with the battery's charge; the combination hides and shows it; ZL + ZR opens its panel, B
    // returns to the HUD.
    namespace fs = std::filesystem;
    const std::string dir = vireo::test::makeTempDir("vireo-hud-example");
    fs::create_directories(dir + "/sd");
    // The battery it shows follows the power service, set by the script.
    std::ofstream(dir + "/script") << "battery 57 charging\nwait 20\nexpect visible \"Battery 57 %, charging\"\n"
                                   << "battery 20\nwait 2\nexpect visible \"Battery 20 %\"\npress " << Combo << "\nwait 20\nexpect hidden\npress " << Combo
                                   << "\nwait 20\nexpect shown\npress ZL ZR\nwait 20\nexpect focused \"Back to the HUD\"\n"
                                   << "press B\nwait 20\n";
    const vireo::test::SimRun run = vireo::test::runSimulator({"--sd", dir + "/sd", "--frames", dir + "/frames", "--script",
                                                                dir + "/script", "--max-time", "3000", "--",
                                                                VIREO_BIN_DIR "/vireo-hud", "--skipCombo"});
    EXPECT_EQ(run.status, 0) << run.stderrText;

    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(dir + "/frames")) frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    std::vector<std::pair<u32, u32>> sizes;
    for (const auto& f : frames)
        if (sizes.empty() || sizes.back() != pngSize(f)) sizes.push_back(pngSize(f));
    EXPECT_EQ(sizes, (std::vector<std::pair<u32, u32>>{{448, 48}, {448, 720}, {448, 48}}));

    // No hand-over until the panel, one to it and one back from it.
    double panelAt = -1;
    std::vector<std::pair<double, bool>> game;
    for (const auto& e : run.log) {
        if (e.value("event", "") == "framebuffer_create" && e.value("height", 0) == 720 && e.value("t", 0.0) > 0)
            panelAt = e.value("t", 0.0);
        if (e.value("event", "") == "input_permission" && e.value("aruid", 0) == 0x80)
            game.emplace_back(e.value("t", 0.0), e.value("permit", true));
    }
    ASSERT_EQ(game.size(), 2u);
    EXPECT_FALSE(game[0].second);
    EXPECT_EQ(game[0].first, panelAt);
    EXPECT_TRUE(game[1].second);
    EXPECT_EQ(run.events("expect_passed").size(), 5u);
    fs::remove_all(dir);
}

}  // namespace
