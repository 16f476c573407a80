// A modal dialog over a screen: the focus stays on its buttons, A picks the focused one, a tap
// picks the one under the finger, B cancels, nothing below sees the input, and once it is closed
// the screen looks as it did before, redrawn by its damage as a full drawing would be.
#include "stage.hpp"

namespace vireo::test {
namespace {

using vro::elm::Dialog;

struct DialogStage {
    Dialog* dialog = nullptr;
    vro::elm::ListItem* first = nullptr;
    vro::elm::ListItem* second = nullptr;
    int belowClicks = 0;
    std::vector<int> results;
    Stage stage{[this](vro::elm::List& list) {
                    list.addItem(first = new vro::elm::ListItem("First"));
                    list.addItem(second = new vro::elm::ListItem("Second"));
                    second->setClickListener([this](u64 keys) { return keys != 0 && ++belowClicks > 0; });
                },
                nullptr, [this](Element* frame) { return dialog = new Dialog(frame); }};

    void open(size_t selected = 0) {
        dialog->open("Delete it?\nFor good.", {"Cancel", "Keep", "Delete"}, [this](int r) { results.push_back(r); },
                     selected);
    }
};

TEST_F(ElementsTest, ADialogKeepsTheFocusOnItsButtonsAndAPicksTheFocusedOne) {
    DialogStage s;
    s.stage.press(HidNpadButton_Down);
    ASSERT_EQ(s.stage.focus(), s.second);
    s.open();
    s.stage.frame(0);  // the focus moves as the dialog is drawn
    ASSERT_TRUE(s.dialog->isOpen());
    ASSERT_EQ(s.stage.focus(), s.dialog->buttons());
    // No direction, nor a held one, nor A's neighbours, lead out of it or reach what is below.
    for (const u64 key : {HidNpadButton_Up, HidNpadButton_Down, HidNpadButton_Left, HidNpadButton_Right,
                          HidNpadButton_Right, HidNpadButton_Right, HidNpadButton_X, HidNpadButton_Y}) {
        s.stage.press(key);
        EXPECT_EQ(s.stage.focus(), s.dialog->buttons());
    }
    for (int i = 0; i < 40; i++) s.stage.frame(0, HidNpadButton_Down);
    s.stage.frame(0);
    EXPECT_EQ(s.stage.focus(), s.dialog->buttons());
    EXPECT_EQ(s.belowClicks, 0);
    EXPECT_EQ(s.dialog->buttons()->selected(), 2u);
    s.stage.press(HidNpadButton_Left);
    s.stage.press(HidNpadButton_A);
    EXPECT_EQ(s.results, std::vector<int>{1});
    EXPECT_FALSE(s.dialog->isOpen());
    // The focus is back where it was, and the keys reach the screen again.
    EXPECT_EQ(s.stage.focus(), s.second);
    s.stage.press(HidNpadButton_A);
    EXPECT_EQ(s.belowClicks, 1);
    EXPECT_EQ(s.results.size(), 1u);
}

TEST_F(ElementsTest, BCancelsADialogWithoutLeavingTheScreen) {
    DialogStage s;
    vro::Gui* screen = &s.stage.gui();
    s.open(2);
    s.stage.press(HidNpadButton_B);
    EXPECT_EQ(s.results, std::vector<int>{Dialog::Cancelled});
    EXPECT_EQ(&s.stage.gui(), screen);
    // B after a touch (which drops the focus) still cancels rather than going back.
    s.open();
    s.stage.tap(5, 5);
    s.stage.press(HidNpadButton_B);
    EXPECT_EQ(s.results, (std::vector<int>{Dialog::Cancelled, Dialog::Cancelled}));
    EXPECT_EQ(&s.stage.gui(), screen);
}

TEST_F(ElementsTest, ATapOnADialogButtonPicksItAndTouchesElsewhereReachNothingBelow) {
    DialogStage s;
    s.open();
    s.stage.frame(0);
    vro::elm::Description d;
    s.dialog->buttons()->describe(d);
    ASSERT_EQ(d.children.size(), 3u);
    s.stage.tap(s.second->getX() + 20, s.second->getY() + 20);  // under the dark backdrop
    EXPECT_EQ(s.belowClicks, 0);
    EXPECT_TRUE(s.results.empty());
    Element* remove = d.children[2];
    s.stage.tap(remove->getX() + remove->getWidth() / 2, remove->getY() + remove->getHeight() / 2);
    EXPECT_EQ(s.results, std::vector<int>{2});
}

class DialogDamageTest : public ElementsTest {
protected:
    void TearDown() override {
        vro::setTheme(vro::Theme{});
        renderer.setDamageTracking(true);
        ElementsTest::TearDown();
    }
    /// Presents the frame and opens the next without clearing it, as the main loop does.
    void present() {
        renderer.endFrame();
        renderer.startFrame();
    }
};

TEST_F(DialogDamageTest, TheScreenBelowADialogIsUnchangedOnceItCloses) {
    // A highlight of one colour, so that frames drawn apart compare.
    vro::Theme steady;
    steady.highlightDark = steady.highlightLight;
    vro::setTheme(steady);
    renderer.setDamageTracking(true);
    DialogStage s;
    const auto settle = [&] {
        for (int i = 0; i < 3; i++) {
            present();
            s.stage.frame(0);
        }
    };
    settle();
    const std::vector<u16> before = snapshot();
    s.open();
    settle();
    const std::vector<u16> open = snapshot();
    EXPECT_NE(open, before);
    renderer.setDamageTracking(false);
    present();
    s.stage.frame(0);
    EXPECT_EQ(snapshot(), open) << "the open dialog drawn by its damage differs from a full drawing";
    renderer.setDamageTracking(true);
    s.dialog->close(Dialog::Cancelled);
    settle();
    EXPECT_EQ(s.stage.focus(), s.first);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace vireo::test
