// The list item: text and value placement, shortening, the marquee, clicks and taps.
#include "elements_support.hpp"

#include <string>

namespace vireo::test {
namespace {

using vro::elm::ListItem;
using namespace vro::style::color;

// Makes the item's inner state public for the tests: the measured widths, the shortened text, the
// marquee's offset and counter, and the flash and touch state. It adds no behaviour, so what is
// tested is the real ListItem.
class TestItem : public ListItem {
public:
    using ListItem::ListItem;
    using ListItem::m_clickAnimationProgress;
    using ListItem::m_cut;
    using ListItem::m_maxWidth;
    using ListItem::m_scrollAnimationCounter;
    using ListItem::m_scrollOffset;
    using ListItem::m_textWidth;
    using ListItem::m_touched;
    using ListItem::m_trunctuated;
};

// Wider at size 23 than the 323 pixels a row of width 363 leaves for text, so an item with this
// text gets shortened and scrolls when focused.
const std::string LongText = "A rather long overlay name that cannot fit into one row";

class ListItemTest : public ElementsTest {
protected:
    static constexpr s32 X = 35, Y = 175, W = 363;

    // Measures by drawing in the transparent colour and taking the width that drawString returns,
    // so the numbers come from the same code that places the visible text.
    u32 width(const std::string& s, float size) {
        return renderer.drawString(s.c_str(), false, 0, 0, size, ColorTransparent, 0).first;
    }

    // The height is passed as 0 because the item sets its own in layout. invalidate makes the new
    // boundaries count before the first draw.
    void place(ListItem& item, s32 w = W) {
        item.setBoundaries(X, Y, w, 0);
        item.invalidate();
    }

    /// Draws the item alone on a cleared buffer and returns the picture.
    std::vector<u16> render(ListItem& item) {
        renderer.clearScreen();
        item.draw(&renderer);
        return snapshot();
    }

    // Pictures are compared pixel by pixel, and a translucent line drawn over itself blends to
    // another colour than one drawn once. The number of passes here therefore has to match what
    // the item produces.
    void drawSeparator() {
        renderer.drawRect(X, Y, W, 1, Renderer::a(ColorFrame));
        renderer.drawRect(X, Y, W, 1, Renderer::a(ColorFrame));
    }

    /// The marquee as it must look at `offset`, drawn straight with the renderer.
    std::vector<u16> marqueeAt(const TestItem& item, s32 offset) {
        renderer.clearScreen();
        drawSeparator();
        // m_maxWidth + 40 is the full item width again, 323 + 40 = 363 for a row without a value,
        // so the marquee may use the margins that the resting text keeps free.
        renderer.enableScissoring(X, Y, static_cast<s32>(item.m_maxWidth) + 40, 70);
        const std::string marquee = LongText + "        " + LongText;
        // Moving the doubled text left by the offset is the whole marquee. ColorText is passed
        // without Renderer::a, so this reference ignores the global opacity; the fade test relies
        // on that.
        renderer.drawString(marquee.c_str(), false, X + 20 - offset, Y + 45, 23, ColorText, 0);
        renderer.disableScissoring();
        return snapshot();
    }
};

TEST_F(ListItemTest, TakesItsDefaultHeightWhateverTheContainerProposes) {
    TestItem item("Name");
    item.setBoundaries(10, 20, 300, 500);
    // The proposed area differs from the item's boundaries in every number, which shows that
    // layout keeps x, y and width and replaces just the height of 500 with 70.
    item.layout(0, 0, 448, 720);
    EXPECT_EQ(item.getX(), 10);
    EXPECT_EQ(item.getY(), 20);
    EXPECT_EQ(item.getWidth(), 300);
    EXPECT_EQ(item.getHeight(), 70);
    EXPECT_EQ(item.requestFocus(nullptr, FocusDirection::Down), &item);
}

TEST_F(ListItemTest, TextAreaLeavesRoomForTheValue) {
    TestItem plain("Name");
    place(plain);
    plain.draw(&renderer);
    EXPECT_EQ(plain.m_maxWidth, 323u) << "20-pixel margins without a value";

    TestItem versioned("Name", "v1.2.3");
    place(versioned);
    versioned.draw(&renderer);
    // A value costs its own width at size 20 plus 70 pixels for margins and the space between,
    // where a row without a value gives up 40.
    EXPECT_EQ(versioned.m_maxWidth, 363u - width("v1.2.3", 20) - 70u);
}

TEST_F(ListItemTest, DrawsSeparatorTextAndRightAlignedValue) {
    for (const bool faint : {true, false}) {
        TestItem item("Name");
        item.setValue("v1.2.3", faint);
        place(item);
        const auto drawn = render(item);

        renderer.clearScreen();
        drawSeparator();
        renderer.drawString("Name", false, X + 20, Y + 45, 23, Renderer::a(ColorText), 0);
        // The value ends 25 pixels before the item's right edge.
        const s32 valueX = X + W - 25 - static_cast<s32>(width("v1.2.3", 20));
        renderer.drawString("v1.2.3", false, valueX, Y + 45, 20,
                            Renderer::a(faint ? ColorDescription : ColorHighlight), 0);
        EXPECT_EQ(drawn, snapshot()) << (faint ? "faint" : "highlighted") << " value";
    }
}

TEST_F(ListItemTest, ShortensTextOnePixelWiderThanItsArea) {
    const u32 tw = width(LongText, 23);
    struct Case {
        s32 itemWidth;
        bool truncated;
    };
    // The text area is the item width less 40. At tw + 40 it is exactly as wide as the text, which
    // still fits; at tw + 39 it is one pixel short.
    for (const Case c : {Case{static_cast<s32>(tw) + 40, false}, Case{static_cast<s32>(tw) + 39, true}}) {
        TestItem item(LongText);
        place(item, c.itemWidth);
        item.draw(&renderer);
        EXPECT_EQ(item.m_trunctuated, c.truncated) << "item width " << c.itemWidth << ", text " << tw;
    }
}

TEST_F(ListItemTest, ValueWiderThanTheRowLeavesTheTextUnshortened) {
    // Sixty wide letters leave 363 - width - 70 below zero, so there is no real text area to
    // shorten to. The text is then left as it is.
    TestItem item(LongText, std::string(60, 'W'));
    place(item);
    item.draw(&renderer);
    EXPECT_FALSE(item.m_trunctuated);
}

TEST_F(ListItemTest, UnfocusedTruncatedItemShowsTheShortenedText) {
    TestItem item(LongText);
    place(item);
    const auto drawn = render(item);
    ASSERT_TRUE(item.m_trunctuated);
    ASSERT_TRUE(item.m_cut);
    const std::string& ellipsis = item.m_cut->ellipsisText;
    EXPECT_EQ(ellipsis, renderer.limitStringLength(LongText, false, 22, 323));
    EXPECT_EQ(ellipsis.substr(ellipsis.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(item.m_cut->scrollText, "") << "the marquee text waits for the focus";
    // The stored width includes the eight spaces of the gap. That makes it the distance between
    // the two copies in the marquee, and so the length of one scroll period.
    EXPECT_EQ(item.m_textWidth, width(LongText + "        ", 23));

    renderer.clearScreen();
    drawSeparator();
    renderer.drawString(ellipsis.c_str(), false, X + 20, Y + 45, 23, Renderer::a(ColorText), 0);
    EXPECT_EQ(drawn, snapshot());
}

TEST_F(ListItemTest, MarqueePausesFor91FramesThenScrollsOnePeriod) {
    TestItem item(LongText);
    place(item);
    item.draw(&renderer);
    item.setFocused(true);
    const s32 tw = static_cast<s32>(item.m_textWidth);
    // 91 draws at rest, then one pixel per draw for tw draws. At offset tw the second copy stands
    // where the first one began, so the jump back to 0 can't be seen.
    const s32 period = 91 + tw;

    // Draw n (from 1) shows the text moved by n - 91 pixels once the pause is over.
    for (s32 n = 1; n <= period + 95; n++) {
        // Folds the draw number into 1..period. Draws 1 to 91 expect offset 0, draw 92 expects 1,
        // the last of the period expects tw, and the next one is draw 1 again.
        const s32 inCycle = (n - 1) % period + 1;
        const s32 expected = inCycle <= 91 ? 0 : inCycle - 91;
        // Checked before the draw, since each draw uses the offset it finds and then moves it on
        // for the next.
        ASSERT_EQ(item.m_scrollOffset, expected) << "draw " << n;
        item.draw(&renderer);
    }

    // What is drawn at a moving offset: the doubled text under the marquee's clip.
    item.setFocused(true);
    for (int n = 0; n < 90 + 37; n++) item.draw(&renderer);  // after n > 90 draws the offset is n - 90
    // The 127 draws of the loop make this one draw 128 of the restarted cycle, so its offset is
    // 128 - 91 = 37. render draws once itself, which is why the next line expects 38.
    EXPECT_EQ(render(item), marqueeAt(item, 37));
    EXPECT_EQ(render(item), marqueeAt(item, 38));
}

TEST_F(ListItemTest, LosingFocusShowsTheShortenedTextAgainAndRegainingRestartsThePause) {
    TestItem item(LongText);
    place(item);
    const auto unfocused = render(item);
    item.setFocused(true);
    // After 120 draws the offset is 120 - 90 = 30, so the item is really in mid-scroll when it
    // loses the focus.
    for (int n = 0; n < 120; n++) item.draw(&renderer);
    EXPECT_GT(item.m_scrollOffset, 0);
    EXPECT_EQ(item.m_cut->scrollText, LongText + "        " + LongText);

    item.setFocused(false);
    // clear() alone would keep the buffer. Equal capacity with a fresh string shows that the
    // memory was given back too, without assuming how large a library's small-string buffer is.
    EXPECT_EQ(item.m_cut->scrollText.capacity(), std::string().capacity()) << "the marquee text goes with the focus";
    EXPECT_EQ(render(item), unfocused);
    item.setFocused(true);
    EXPECT_EQ(item.m_scrollOffset, 0);
    EXPECT_EQ(item.m_scrollAnimationCounter, 0);
    EXPECT_EQ(render(item), marqueeAt(item, 0));
}

TEST_F(ListItemTest, MarqueeStaysOpaqueDuringAFade) {
    TestItem item(LongText);
    place(item);
    // The opacity is global to the renderer, so it is put back to 1 before the reference picture
    // is drawn.
    Renderer::setOpacity(0.0f);
    const auto unfocused = render(item);
    EXPECT_EQ(unfocused, std::vector<u16>(unfocused.size(), 0)) << "at opacity 0 nothing of the item shows";

    item.setFocused(true);
    const auto focused = render(item);
    Renderer::setOpacity(1.0f);
    const auto opaque = marqueeAt(item, 0);
    for (size_t i = 0; i < opaque.size(); i++) {
        // The separator fades away; the marquee text does not.
        if (i / vro::cfg::FramebufferWidth == static_cast<size_t>(Y)) continue;
        ASSERT_EQ(focused[i], opaque[i]) << "pixel " << i;
    }
}

TEST_F(ListItemTest, SetValueShortensTheTextAreaAtTheNextDraw) {
    TestItem item("Name", "1");
    place(item);
    item.draw(&renderer);
    const u32 before = item.m_maxWidth;
    item.setValue("1.0.0-beta", true);
    // Zero marks the text area as not yet measured. setValue has no renderer at hand, so the
    // measuring is left to the next draw.
    EXPECT_EQ(item.m_maxWidth, 0u);
    item.draw(&renderer);
    EXPECT_EQ(item.m_maxWidth, 363u - width("1.0.0-beta", 20) - 70u);
    EXPECT_LT(item.m_maxWidth, before);
}

TEST_F(ListItemTest, AStartsTheFlashBeforeTheListenerAndDirectionsCancelIt) {
    TestItem item("Name");
    std::vector<std::pair<u64, int>> calls;  // keys, flash progress seen by the listener
    bool result = true;
    item.setClickListener([&](u64 keys) {
        // Records the flash progress at the moment of the call; a flash started after the listener
        // would show up here as 0.
        calls.emplace_back(keys, item.m_clickAnimationProgress);
        return result;
    });

    EXPECT_TRUE(item.onClick(HidNpadButton_A));
    EXPECT_EQ(calls.back(), std::make_pair(u64{HidNpadButton_A}, 22));

    result = false;
    EXPECT_FALSE(item.onClick(HidNpadButton_StickLDown));
    EXPECT_EQ(item.m_clickAnimationProgress, 0) << "a focus move cancels the flash";

    item.triggerClickAnimation();
    EXPECT_FALSE(item.onClick(HidNpadButton_B));
    EXPECT_EQ(item.m_clickAnimationProgress, 22) << "other keys leave the flash running";
    EXPECT_FALSE(item.onClick(0));
    EXPECT_EQ(calls.size(), 4u) << "the listener hears every click";
}

TEST_F(ListItemTest, TapClicksButDragsAndTouchesFromOutsideDoNot) {
    TestItem item("Name");
    place(item);
    int clicks = 0;
    item.setClickListener([&](u64 keys) {
        // Counts only calls with exactly the A key, so this also checks that a tap reaches the
        // listener as a press of A.
        clicks += keys == HidNpadButton_A;
        return true;
    });
    const s32 inX = X + 10, inY = Y + 10;

    // A tap: touch and release inside without moving far.
    Element::setInputMode(InputMode::Touch);
    // The coordinates are the current point, the previous one and the point where the touch began.
    // Touch only marks the item; the click waits for the release, so both results are checked.
    EXPECT_FALSE(item.onTouch(TouchEvent::Touch, inX, inY, 0, 0, inX, inY));
    EXPECT_TRUE(item.m_touched);
    renderer.clearScreen();
    item.draw(&renderer);
    EXPECT_EQ(px(X + 5, Y + 60), ColorClickAnimation.rgba) << "a touched item is lit";
    EXPECT_TRUE(item.onTouch(TouchEvent::Release, inX, inY, inX, inY, inX, inY));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(item.m_clickAnimationProgress, 0) << "a tap ends without the flash";
    EXPECT_FALSE(item.m_touched);

    // A drag: the same touch, turned into a scroll before the release.
    EXPECT_FALSE(item.onTouch(TouchEvent::Touch, inX, inY, 0, 0, inX, inY));
    Element::setInputMode(InputMode::TouchScroll);
    EXPECT_FALSE(item.onTouch(TouchEvent::Scroll, inX, inY + 40, inX, inY, inX, inY));
    // The release at Y + 50 is still inside the 70-pixel row. Position alone would make it a
    // click, so it is the touch-scroll mode that prevents it.
    EXPECT_FALSE(item.onTouch(TouchEvent::Release, inX, inY + 40, inX, inY + 40, inX, inY));
    EXPECT_EQ(clicks, 1);

    // A touch that starts outside and ends inside.
    Element::setInputMode(InputMode::Touch);
    EXPECT_FALSE(item.onTouch(TouchEvent::Touch, inX, Y + 71, 0, 0, inX, Y + 71));
    EXPECT_FALSE(item.onTouch(TouchEvent::Hold, inX, inY, inX, Y + 71, inX, Y + 71));
    // Released inside, but the touch began at Y + 71, one row below the last one that counts as
    // inside. The starting point decides.
    EXPECT_FALSE(item.onTouch(TouchEvent::Release, inX, inY, inX, inY, inX, Y + 71));
    EXPECT_EQ(clicks, 1);

    // The bottom edge row counts as inside.
    EXPECT_FALSE(item.onTouch(TouchEvent::Touch, X + W, Y + 70, 0, 0, X + W, Y + 70));
    EXPECT_TRUE(item.onTouch(TouchEvent::Release, X + W, Y + 70, X + W, Y + 70, X + W, Y + 70));
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace vireo::test
