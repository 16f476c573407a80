// The titled frame and the category header: what they draw, texts cut to their room, what they
// describe, when they count as changed, and that the focus passes over a header.
#include "stage.hpp"

#include <string>

namespace vireo::test {
namespace {

using namespace vro::style;
using vro::elm::CategoryHeader;
using vro::elm::OverlayFrame;

const std::string Ellipsis = "\xE2\x80\xA6";

// Widths come from the renderer that also does the cutting, so the table holds for whichever font
// is loaded. Each result is compared with the expected string and, where there is room at all,
// measured again to show that the ellipsis stays inside the width.
TEST_F(ElementsTest, FitToWidthCutsWithTheEllipsisCounted) {
    const float size = 20;
    const auto w = [&](const std::string& s) { return static_cast<s32>(renderer.measureString(s.c_str(), false, size).first); };
    const std::string text = "ABCDEFGH";
    struct Case {
        const char* what;
        s32 width;
        std::string fitted;
    };
    const Case cases[] = {
        {"fits exactly", w(text), text},
        {"no room at all", 0, ""},
        {"room for the ellipsis alone", w(Ellipsis), Ellipsis},
        {"one pixel short", w(text) - 1, renderer.limitStringLength(text, false, size, w(text) - 1 - w(Ellipsis))},
    };
    for (const Case& c : cases) {
        const std::string fitted = vro::impl::fitToWidth(renderer, text, size, c.width);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        if (c.width > 0) {
            EXPECT_LE(w(fitted), c.width) << c.what;
        }
    }
    // Cut, the prefix is the longest that fits with the ellipsis.
    const std::string cut = vro::impl::fitToWidth(renderer, text, size, w("ABCD" + Ellipsis));
    EXPECT_EQ(cut, "ABC" + Ellipsis);
}

// Pins the header down to the pixel: the titled frame draws it once, plain drawString calls with
// the same style constants draw it again, and the framebuffers are compared. A changed constant
// moves both pictures, while a changed position, size or colour in the frame's own drawing breaks
// the equality.
TEST_F(ElementsTest, TitledFrameDrawsTitleAndSubtitleInItsHeader) {
    OverlayFrame frame("Settings", "Three screens of them");
    frame.invalidate();
    frame.draw(&renderer);
    const auto drawn = snapshot();

    {
        // The same header drawn by hand.
        vro::elm::HeaderOverlayFrame plain(TitledFrameHeaderHeight);
        plain.setHeader(new vro::elm::CustomDrawer([](Renderer* r, s32 x, s32 y, s32, s32) {
            r->drawString("Settings", false, x + TitleX, y + TitleBaseline, TitleSize, Renderer::a(color::ColorText), 0);
            r->drawString("Three screens of them", false, x + TitleX, y + SubtitleBaseline, SubtitleSize,
                          Renderer::a(color::ColorDescription), 0);
        }));
        plain.invalidate();
        // The first picture must go, or a text that the second drawing lacks could still stand in
        // the framebuffer and the two would agree.
        renderer.clearScreen();
        plain.draw(&renderer);
    }
    EXPECT_EQ(drawn, snapshot());

    vro::elm::Description d;
    frame.describe(d);
    EXPECT_STREQ(d.kind, "overlay-frame");
    EXPECT_EQ(d.text, "Settings");
    EXPECT_EQ(d.value, "Three screens of them");
    EXPECT_EQ(d.children.size(), 1u) << "the header drawer";
}

TEST_F(ElementsTest, TitledFrameRedrawsItsHeaderOnlyForANewText) {
    OverlayFrame frame("Title", "Subtitle");
    frame.setContent(new vro::elm::List());
    frame.invalidate();
    // Collects into a fresh region each time and probes a small spot near (20, 20), inside the
    // header, so damage elsewhere in the frame does not count. Drawing settles what has changed,
    // so each answer is about the time since the last frameAsRoot.
    const auto headerDamaged = [&] {
        vro::gfx::Region damage;
        frame.collectDamage(damage);
        return damage.intersects(20, 20, 21, 21);
    };
    frame.frameAsRoot(&renderer);  // as the screen draws its root
    EXPECT_FALSE(headerDamaged()) << "nothing changed";
    frame.setSubtitle("Another subtitle");
    EXPECT_TRUE(headerDamaged());
    frame.frameAsRoot(&renderer);
    EXPECT_FALSE(headerDamaged());
    // An extra drawer may show a live value: the header is then drawn in every frame.
    frame.setHeaderExtra([](Renderer*, s32, s32, s32, s32) {});
    // Drawn once after the extra was set, so the damage found next comes from the extra being
    // there and not from the act of setting it.
    frame.frameAsRoot(&renderer);
    EXPECT_TRUE(headerDamaged());
}

TEST_F(ElementsTest, LongTitlesAreCutToTheHeader) {
    const std::string title = "A title far too long to be shown in the header of the frame";
    // Title and subtitle get the same long text, so the scan of the right margin covers the cut of
    // both lines. The margin is as wide as the indent TitleX at the left.
    OverlayFrame frame(title, title);
    frame.invalidate();
    frame.draw(&renderer);
    // Nothing of the title reaches the margin at the right.
    for (s32 y = 0; y < TitledFrameHeaderHeight; y++)
        for (s32 x = vro::cfg::FramebufferWidth - TitleX; x < vro::cfg::FramebufferWidth - 1; x++)
            ASSERT_EQ(px(x, y), Color(color::ColorFrameBackground).rgba) << x << ", " << y;
    vro::elm::Description d;
    frame.describe(d);
    EXPECT_EQ(d.text, title) << "described whole";
}

TEST_F(ElementsTest, TitledFrameCutsANewTextAfresh) {
    const std::string longText = "A title far too long to be shown in the header of the frame";
    // Clears before drawing, since both frames share one framebuffer, and returns a copy of the
    // pixels. Each picture is then independent of the one before, so it does not matter in which
    // order the two calls inside the comparison are evaluated.
    const auto drawnBy = [&](OverlayFrame& frame) {
        frame.invalidate();
        renderer.clearScreen();
        frame.draw(&renderer);
        return snapshot();
    };
    struct Case {
        const char* what;
        void (OverlayFrame::*set)(std::string);
        std::string title, subtitle;  // after the change
    };
    const Case cases[] = {
        {"a short title after a long one", &OverlayFrame::setTitle, "Short", longText},
        {"a short subtitle after a long one", &OverlayFrame::setSubtitle, longText, "Short"},
    };
    for (const Case& c : cases) {
        OverlayFrame changed(longText, longText);
        // The picture is discarded, but drawing it makes the frame cut the long texts first.
        // Without that there would be no earlier cut for the setter to replace, and the comparison
        // would prove little.
        drawnBy(changed);
        (changed.*c.set)("Short");
        OverlayFrame fresh(c.title, c.subtitle);
        EXPECT_EQ(drawnBy(changed), drawnBy(fresh)) << c.what;
    }
}

TEST_F(ElementsTest, CategoryHeaderIsPassedOverAndDrawnWithItsBar) {
    // Set inside the fill callback, which the Stage constructor runs while it creates the screen,
    // so the pointer can be used from the next statement on. The list counts the header as an
    // item: First is at index 0, the header at 1, Second at 2.
    CategoryHeader* header = nullptr;
    Stage stage([&](vro::elm::List& list) {
        list.addItem(new vro::elm::ListItem("First"));
        header = new CategoryHeader("Section");
        list.addItem(header);
        list.addItem(new vro::elm::ListItem("Second"));
    });
    vro::elm::List& list = *stage.gui().list;
    EXPECT_EQ(header->getHeight(), static_cast<s32>(CategoryHeaderHeight));
    EXPECT_EQ(stage.focus(), list.getItemAtIndex(0));
    stage.press(HidNpadButton_Down);
    EXPECT_EQ(stage.focus(), list.getItemAtIndex(2)) << "Down passes over the header";
    stage.press(HidNpadButton_Up);
    EXPECT_EQ(stage.focus(), list.getItemAtIndex(0)) << "and Up too";

    // A tap on the header clicks nothing and takes no focus.
    stage.tap(header->getX() + 100, header->getY() + 30);
    EXPECT_NE(stage.focus(), header);

    header->setBoundaries(35, 200, 300, CategoryHeaderHeight);
    renderer.clearScreen();
    header->draw(&renderer);
    const auto drawn = snapshot();
    renderer.clearScreen();
    renderer.drawRect(35 + CategoryHeaderBarX, 200 + CategoryHeaderBarTop, CategoryHeaderBarWidth,
                      CategoryHeaderBarHeight, Renderer::a(color::ColorHighlight));
    renderer.drawString("Section", false, 35 + CategoryHeaderTextX, 200 + CategoryHeaderBaseline,
                        CategoryHeaderTextSize, Renderer::a(color::ColorText), 0);
    EXPECT_EQ(drawn, snapshot());
}

TEST_F(ElementsTest, CategoryHeaderCountsAsChangedOnlyForANewTitle) {
    CategoryHeader header("Old");
    header.setBoundaries(35, 200, 300, 0);
    header.invalidate();
    const auto damaged = [&] {
        vro::gfx::Region damage;
        header.collectDamage(damage);
        return !damage.empty();
    };
    // A first drawing settles the new header; without it, damage left from its creation would hide
    // whether setTitle adds any.
    header.frame(&renderer);
    EXPECT_FALSE(damaged());
    header.setTitle("New");
    EXPECT_TRUE(damaged());
    header.frame(&renderer);
    EXPECT_FALSE(damaged());
    vro::elm::Description d;
    header.describe(d);
    EXPECT_STREQ(d.kind, "category-header");
    EXPECT_EQ(d.text, "New");
}

}  // namespace
}  // namespace vireo::test
