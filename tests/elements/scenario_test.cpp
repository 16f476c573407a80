// Whole runs on the host console: a track bar at the top of a scrolling list, driven through
// the real input dispatch by held keys and by touch drags.
#include "console_run.hpp"
#include "elements_support.hpp"

#include <climits>
#include <string>

namespace vireo::test {
namespace {

// Observed in the child and reported through its exit status: the bar's value, plus 128 when
// the list moved at any time.
int g_value = 0;
bool g_scrolled = false;
s32 g_firstY = INT_MIN;

class SliderGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        m_list = new vro::elm::List();
        for (int i = 0; i < 2; i++) m_list->addItem(new vro::elm::ListItem("Item " + std::to_string(i)));
        auto* bar = new vro::elm::TrackBar("");
        bar->setValueChangedListener([](u8 value) { g_value = value; });
        m_list->addItem(bar);
        for (int i = 2; i < 10; i++) m_list->addItem(new vro::elm::ListItem("Item " + std::to_string(i)));
        frame->setContent(m_list);
        return frame;
    }

    void update() override {
        const Element* first = m_list->getItemAtIndex(0);
        if (first == nullptr) return;
        if (g_firstY == INT_MIN) g_firstY = first->getY();
        g_scrolled |= first->getY() != g_firstY;
    }

private:
    vro::elm::List* m_list = nullptr;
};

class SliderOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<SliderGui>(); }
};

/// Runs the slider screen with `script` (B at its end closes it) and returns what it observed.
int observe(const std::string& script) {
    host::ConsoleConfig config = host::defaultConfig();
    config.sdRoot = makeTempDir("vireo-elements-sd");
    config.scriptText = script + "press B\nwait 10\n";
    config.maxTimeMs = 20'000;
    const ConsoleRun r = runInChild(
        config,
        [](int argc, char** argv) {
            vro::loop<SliderOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv);
            return g_value + (g_scrolled ? 128 : 0);
        },
        {"slider", "--skipCombo"});
    EXPECT_EQ(r.signal, 0);
    return r.status;
}

// Frame layout: list at (35, 175, 363, 472); the bar is its third row (y 315 to 405), its track
// runs from x 97 to 365 at y 357.

TEST(ElementScenario, HeldRightRaisesTheFocusedBarEveryFrame) {
    const int status = observe("wait 20\npress DDOWN\nwait 3\npress DDOWN\nwait 3\nhold DRIGHT\nwait 30\nrelease\nwait 5\n");
    EXPECT_FALSE(status & 128) << "the list stays";
    EXPECT_GE(status & 127, 25) << "about one unit per frame held";
    EXPECT_LE(status & 127, 35);
}

TEST(ElementScenario, DraggingTheHandleMovesTheBarNotTheList) {
    const int status = observe(
        "wait 20\ntouch 97 357\nwait 2\ntouch 150 330\nwait 2\ntouch 250 280\nwait 2\ntouch 365 200\nwait 2\n"
        "lift\nwait 5\n");
    EXPECT_EQ(status, 100) << "the handle followed the finger up to the end; the list did not scroll";
}

TEST(ElementScenario, DraggingAnItemScrollsTheList) {
    const int status = observe("wait 20\ntouch 200 560\nwait 2\ntouch 200 500\nwait 2\ntouch 200 400\nwait 2\nlift\nwait 5\n");
    EXPECT_EQ(status, 128) << "the list scrolled, the bar kept its value";
}

}  // namespace
}  // namespace vireo::test
