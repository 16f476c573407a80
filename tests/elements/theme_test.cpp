// Themes at run time: a switch redraws the whole screen as a full drawing would, and an element's
// own theme reaches it and its children while the rest keeps the active one.
#include "stage.hpp"

namespace vireo::test {
namespace {

using vro::Theme;
using vro::elm::ListItem;

class ThemeTest : public ElementsTest {
protected:
    void TearDown() override {
        vro::setTheme(Theme{});
        renderer.setDamageTracking(true);
        ElementsTest::TearDown();
    }

    /// Presents the frame and opens the next without clearing it, as the main loop does.
    void present() {
        renderer.endFrame();
        renderer.startFrame();
    }

    static Theme loud() {
        Theme t;
        t.background = Color(3, 0, 0, 15);
        t.separator = Color(0, 9, 0, 15);
        t.text = Color(15, 15, 0, 15);
        t.highlightLight = t.highlightDark = Color(15, 0, 15, 15);
        t.highlightWidth = 2;
        return t;
    }
};

TEST_F(ThemeTest, ASwitchRedrawsTheScreenAsAFullDrawingWould) {
    Stage stage([](vro::elm::List& list) {
        for (const char* name : {"One", "Two", "Three"}) list.addItem(new ListItem(name, "v"));
    });
    for (int i = 0; i < 4; i++) {
        present();
        stage.frame(0);
    }
    const Element* first = stage.focus();
    ASSERT_NE(first, nullptr);
    auto* second = static_cast<ListItem*>(stage.gui().list->getItemAtIndex(1));

    vro::setTheme(loud());
    for (int i = 0; i < 2; i++) {  // both buffers
        present();
        stage.frame(0);
    }
    const std::vector<u16> damaged = snapshot();
    EXPECT_EQ(px(5, 300), loud().background.rgba);
    EXPECT_EQ(px(second->getX() + 100, second->getY()), loud().separator.rgba);
    // The highlight, two pixels thick now, in the theme's one colour.
    EXPECT_EQ(px(first->getX() + 50, first->getY() - 1), loud().highlightLight.rgba);
    EXPECT_EQ(px(first->getX() + 50, first->getY() - 2), loud().highlightLight.rgba);
    EXPECT_NE(px(first->getX() + 50, first->getY() - 3), loud().highlightLight.rgba);

    renderer.setDamageTracking(false);
    present();
    stage.frame(0);  // the highlight's one colour does not pulse
    EXPECT_EQ(snapshot(), damaged);

    // Back to the default: the screen is the default one again.
    renderer.setDamageTracking(true);
    vro::setTheme(Theme{});
    for (int i = 0; i < 2; i++) {
        present();
        stage.frame(0);
    }
    EXPECT_EQ(px(5, 300), vro::style::color::ColorFrameBackground.rgba);
    EXPECT_EQ(px(second->getX() + 100, second->getY()), vro::style::color::ColorFrame.rgba);
}

TEST_F(ThemeTest, AnElementsOwnThemeReachesItsChildrenOnly) {
    Stage stage([](vro::elm::List& list) {
        for (const char* name : {"One", "Two"}) list.addItem(new ListItem(name));
    });
    auto* list = stage.gui().list;
    auto* two = list->getItemAtIndex(1);
    Theme own;
    own.separator = Color(0, 0, 15, 15);
    list->setTheme(own);
    EXPECT_EQ(two->theme().separator, own.separator);
    EXPECT_EQ(stage.gui().getTopElement()->theme().separator, vro::style::color::ColorFrame);
    for (int i = 0; i < 2; i++) {
        present();
        stage.frame(0);
    }
    EXPECT_EQ(px(two->getX() + 100, two->getY()), own.separator.rgba);
    EXPECT_EQ(px(5, 300), vro::style::color::ColorFrameBackground.rgba);

    // The active theme changes what the list's own does not say... and nothing it does.
    vro::setTheme(loud());
    EXPECT_EQ(two->theme().separator, own.separator);
    list->clearTheme();
    EXPECT_EQ(two->theme().separator, loud().separator);
}

TEST_F(ThemeTest, ATallerRowHeightLaysTheScreenOutAgain) {
    Stage stage([](vro::elm::List& list) {
        for (const char* name : {"One", "Two", "Three"}) list.addItem(new ListItem(name));
    });
    auto* list = stage.gui().list;
    Theme tall;
    tall.listItemHeight = 100;
    vro::setTheme(tall);
    present();
    stage.frame(0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(list->getItemAtIndex(i)->getHeight(), 100) << i;
        EXPECT_EQ(list->getItemAtIndex(i)->getY(), list->getY() + 100 * i) << i;
    }
}

}  // namespace
}  // namespace vireo::test
