// Drawing only what changed: whole runs of the menu and of a screen of every element, once with
// each frame drawn whole and once redrawing only the changed pixels, must present the same
// frames, one for one. Focus moves, the highlight's pulse and shake, the click flash, the marquee,
// scrolling by keys and by touch, a toggle, a slider, animated and still custom drawers, a
// screen change and the fades all happen in them.
#include "author_elements.hpp"
#include "console_run.hpp"
#include "menu.hpp"
#include "ovl_writer.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace vireo::test {
namespace {

/// Frames a screen's header drew with only part of the frame to redraw.
int g_partialFrames = 0;
int g_counterShown = 0;

/// Runs `program` in a child on `config` twice, drawn whole and by damage, and compares the
/// frames; returns the exit status of the run by damage.
int expectSameFrames(const host::ConsoleConfig& config, const Program& program, const std::vector<std::string>& args) {
    const auto run = [&](bool tracking) {
        return runInChild(
            config,
            [&](int argc, char** argv) {
                vro::gfx::Renderer::get().setDamageTracking(tracking);
                return program(argc, argv);
            },
            args);
    };
    const ConsoleRun whole = run(false), damaged = run(true);
    EXPECT_EQ(whole.signal, 0);
    EXPECT_EQ(damaged.signal, 0);
    EXPECT_GT(whole.frames.size(), 100u);
    EXPECT_EQ(whole.frames.size(), damaged.frames.size());
    const size_t frames = std::min(whole.frames.size(), damaged.frames.size());
    for (size_t f = 0; f < frames; f++) {
        const auto& a = whole.frames[f];
        const auto& b = damaged.frames[f];
        if (a == b) continue;
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
        ADD_FAILURE() << "frame " << f + 1 << " differs first at (" << i % whole.width << ", " << i / whole.width
                      << "): " << std::hex << a.at(i) << " drawn whole, " << b.at(i) << " by damage";
        break;
    }
    EXPECT_EQ(whole.status, 0) << "drawn whole, every frame is drawn whole";
    return damaged.status;
}

TEST(Damage, TheMenuLooksTheSameDrawnWholeAndByDamage) {
    host::ConsoleConfig config = host::defaultConfig();
    config.sdRoot = makeTempDir("vireo-damage-sd");
    const std::filesystem::path dir = std::filesystem::path(config.sdRoot) / "switch" / ".overlays";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 20; i++) {
        char file[32];
        std::snprintf(file, sizeof file, "o%02d.ovl", i);
        const std::string name = i == 3 ? "An Overlay Whose Name Is Far Too Long For Its Row" : "Overlay " + std::to_string(i);
        ASSERT_FALSE(ovl::writeOverlayFile((dir / file).string(), {name, "1." + std::to_string(i), {}, ""}));
    }
    config.stopWhenIdle = true;
    config.maxTimeMs = 60'000;
    config.scriptText =
        "wait 10\npress L DDOWN RS\nwait 40\n"                          // fade in, pulse
        "press DLEFT\nwait 10\npress DRIGHT\nwait 10\n"                  // refused sideways: shake
        "press DDOWN\nwait 3\npress DDOWN\nwait 3\npress DDOWN\nwait 200\n"  // to the long name: marquee
        "press DUP\nwait 2\npress DUP\nwait 2\npress DUP\nwait 2\npress DUP\nwait 20\n"  // refused at the top: shake
        "hold DDOWN\nwait 60\nrelease\nwait 80\n"                           // key repeat, scrolling down
        "touch 200 500\nwait 2\ntouch 200 420\nwait 2\ntouch 200 300\nwait 2\nlift\nwait 30\n"  // drag
        "touch 200 300\nwait 1\ntouch 200 312\nwait 1\ntouch 200 324\nwait 1\ntouch 200 336\nwait 1\ntouch 200 348\nwait 1\ntouch 200 360\nwait 1\ntouch 200 372\nwait 1\ntouch 200 384\nwait 1\ntouch 200 396\nwait 1\ntouch 200 408\nwait 1\ntouch 200 420\nwait 1\ntouch 200 432\nwait 1\ntouch 200 444\nwait 1\ntouch 200 456\nwait 1\ntouch 200 468\nwait 1\ntouch 200 480\nwait 1\ntouch 200 492\nwait 1\ntouch 200 504\nwait 1\ntouch 200 516\nwait 1\ntouch 200 528\nwait 1\ntouch 200 540\nwait 1\ntouch 200 552\nwait 1\ntouch 200 564\nwait 1\ntouch 200 576\nwait 1\ntouch 200 588\nwait 1\ntouch 200 600\nwait 1\ntouch 200 612\nwait 1\ntouch 200 624\nwait 1\ntouch 200 636\nwait 1\ntouch 200 648\nwait 1\ntouch 200 660\nwait 1\ntouch 200 672\nwait 1\ntouch 200 684\nwait 1\ntouch 200 696\nwait 1\n" "lift\nwait 30\n"  // a slow drag down: the focused row leaves at the bottom
        "press DDOWN\nwait 40\n"
        "press B\nwait 20\npress L DDOWN RS\nwait 30\npress B\nwait 20\n";  // hide and show again
    expectSameFrames(
        config, [](int argc, char** argv) { return vro::loop<OverlayVireoMenu, vro::impl::LaunchFlags::None>(argc, argv); },
        {"ovlmenu"});
    std::filesystem::remove_all(config.sdRoot);
}

/// A screen of every element: a header drawer that animates, a list with items, a toggle, a
/// slider, a still drawer that changes on A, and an element that keeps the default damage.
class EverythingGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        frame->setHeader(new vro::elm::CustomDrawer([](vro::gfx::Renderer* r, s32 x, s32 y, s32, s32) {
            static int step = 0;
            if (r->damage() != nullptr) g_partialFrames++;
            r->drawRect(x + 20 + step++ % 200, y + 60, 30, 30, vro::gfx::Renderer::a(vro::Color(15, 8, 0, 9)));
        }));
        auto* list = new vro::elm::List();
        auto* counter = new vro::elm::ListItem("Counter");
        counter->setClickListener([counter, this](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            m_still->markChanged();
            counter->setValue(std::to_string(++g_counterShown));
            return true;
        });
        list->addItem(counter);
        list->addItem(new vro::elm::ToggleListItem("Toggle", false));
        list->addItem(new vro::elm::TrackBar("\xEE\x85\x90"));
        m_still = new vro::elm::CustomDrawer([](vro::gfx::Renderer* r, s32 x, s32 y, s32 w, s32) {
            r->drawRect(x + 10, y + 10, (g_counterShown * 37) % (w - 20) + 1, 20,
                        vro::gfx::Renderer::a(vro::Color(0, 15, 4, 12)));
        });
        m_still->setAnimated(false);
        list->addItem(m_still, 40);
        list->addItem(new vro::elm::ListItem("A text that does not fit into its row at all, so it scrolls"));
        for (int i = 0; i < 12; i++) list->addItem(new vro::elm::ListItem("Item " + std::to_string(i), "v" + std::to_string(i)));
        frame->setContent(list);
        return frame;
    }

private:
    vro::elm::CustomDrawer* m_still = nullptr;
};

class EverythingOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<EverythingGui>(); }
};

TEST(Damage, EveryElementLooksTheSameDrawnWholeAndByDamage) {
    host::ConsoleConfig config = host::defaultConfig();
    config.stopWhenIdle = true;
    config.maxTimeMs = 60'000;
    config.scriptText =
        "wait 20\npress A\nwait 10\npress A\nwait 30\n"              // click flash, value and drawer change
        "press DDOWN\nwait 5\npress A\nwait 10\n"                     // the toggle
        "press DDOWN\nwait 5\nhold DRIGHT\nwait 30\nrelease\nwait 5\n"  // the slider
        "press DDOWN\nwait 200\n"                                     // the marquee
        "hold DDOWN\nwait 50\nrelease\nwait 60\npress DDOWN\nwait 20\n"  // to the end, refused: shake
        "touch 200 300\nwait 2\ntouch 200 420\nwait 2\ntouch 200 600\nwait 2\nlift\nwait 20\n"
        "touch 150 260\nwait 3\nlift\nwait 30\n"                      // a tap
        "press B\nwait 30\n";                                         // fade out: closes
    const int status = expectSameFrames(
        config,
        [](int argc, char** argv) {
            vro::loop<EverythingOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv);
            return std::min(g_partialFrames, 255);
        },
        {"everything", "--skipCombo"});
    EXPECT_GT(status, 200) << "most frames redraw only part of the screen";
}

/// A thousand rows: a scroll bar far shorter than its shortening.
class LongListGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        auto* list = new vro::elm::List();
        for (int i = 0; i < 1000; i++) list->addItem(new vro::elm::ListItem("Row " + std::to_string(i)));
        frame->setContent(list);
        return frame;
    }
};

class LongListOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<LongListGui>(); }
};

TEST(Damage, ALongListsScrollBarLooksTheSameDrawnWholeAndByDamage) {
    host::ConsoleConfig config = host::defaultConfig();
    config.stopWhenIdle = true;
    config.maxTimeMs = 60'000;
    config.scriptText =
        "wait 20\nhold DDOWN\nwait 150\nrelease\nwait 60\n"  // keys: the bar moves down
        "touch 200 600\nwait 2\ntouch 200 400\nwait 2\ntouch 200 200\nwait 2\nlift\nwait 30\n"  // a drag on
        "touch 200 200\nwait 2\ntouch 200 500\nwait 2\ntouch 200 640\nwait 2\nlift\nwait 30\n"  // and back
        "press B\nwait 30\n";
    expectSameFrames(
        config,
        [](int argc, char** argv) {
            vro::loop<LongListOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv);
            return 0;
        },
        {"long-list", "--skipCombo"});
}

/// An element of an author's own, with the default damage, that draws a badge 30 pixels above its
/// row (over the row before) whose width grows with every frame.
class BadgeElement : public vro::elm::Element {
public:
    void draw(vro::gfx::Renderer* r) override {
        r->drawRect(getX() + 10, getY() + 10, getWidth() - 20, 20, vro::gfx::Renderer::a(vro::Color(0, 8, 15, 15)));
        r->drawRect(getX() + 40, getY() - 30, 10 + m_step++ % 80, 14, vro::gfx::Renderer::a(vro::Color(15, 0, 0, 15)));
    }
    void layout(u16, u16, u16, u16) override {}

private:
    int m_step = 0;
};

/// A list of author items beside the framework's: the count item, a plain item, the badge.
class AuthorItemsGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Author items", "");
        auto* list = new vro::elm::List();
        list->addItem(new CountItem());
        list->addItem(new vro::elm::ListItem("Under the badge"));
        list->addItem(new BadgeElement(), 60);
        list->addItem(new vro::elm::ListItem("Last"));
        frame->setContent(list);
        return frame;
    }
};

class AuthorItemsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<AuthorItemsGui>(); }
};

TEST(Damage, AuthorItemsLookTheSameDrawnWholeAndByDamage) {
    host::ConsoleConfig config = host::defaultConfig();
    config.stopWhenIdle = true;
    config.maxTimeMs = 60'000;
    config.scriptText =
        "wait 20\npress A\nwait 10\npress A\nwait 10\npress A\nwait 10\npress A\nwait 40\n"  // Count 4
        "press DDOWN\nwait 30\npress B\nwait 30\n";
    expectSameFrames(
        config,
        [](int argc, char** argv) { return vro::loop<AuthorItemsOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv); },
        {"author-items", "--skipCombo"});
}

/// An item whose damage rule is broken on purpose: it never reports its own change.
class SilentItem : public vro::elm::ListItem {
public:
    using ListItem::ListItem;
    void collectDamage(vro::gfx::Region&) override {}
};

class SilentItemGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Broken damage", "");
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("Above"));
        auto* silent = new SilentItem("Silent", "0");
        list->addItem(silent);
        auto* trigger = new vro::elm::ListItem("Trigger");
        trigger->setClickListener([silent](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            silent->setValue("1");
            return true;
        });
        list->addItem(trigger);
        frame->setContent(list);
        return frame;
    }
};

class SilentItemOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<SilentItemGui>(); }
};

TEST(Damage, TheCheckFailsTheRunAtAFrameThatDiffersFromItsWholeDrawing) {
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "checked" : "unchecked");
        host::ConsoleConfig config = host::defaultConfig();
        config.checkDamage = check;
        config.stopWhenIdle = true;
        config.maxTimeMs = 20'000;
        // Down twice to the trigger (the silent item takes the focus on the way), A, then B.
        config.scriptText = "wait 20\npress DDOWN\nwait 10\npress DDOWN\nwait 10\npress A\nwait 20\npress B\nwait 30\n";
        const ConsoleRun run = runInChild(
            config,
            [](int argc, char** argv) { return vro::loop<SilentItemOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv); },
            {"silent", "--skipCombo"});
        const auto mismatches = run.events("damage_mismatch");
        if (!check) {
            EXPECT_EQ(run.status, 0) << run.stderrText;
            EXPECT_TRUE(mismatches.empty());
            continue;
        }
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(mismatches.size(), 1u) << run.stderrText;
        const std::string text = mismatches[0]["text"];
        EXPECT_NE(text.find("list-item \"Silent\""), std::string::npos) << text;
        // The first frame it fails to report (the focus reaching it), which is not presented.
        const u64 frame = mismatches[0]["frame"];
        EXPECT_EQ(frame, run.frames.size() + 1) << text;
        EXPECT_NE(run.stderrText.find("vireo-sim: frame " + std::to_string(frame) + ": drawn by damage, pixel ("),
                  std::string::npos)
            << run.stderrText;
    }
}

}  // namespace
}  // namespace vireo::test
