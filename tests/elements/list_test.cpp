// The list: queued changes, layout, scrolling, the scroll bar, focus search, D-pad scrolling
// through content that takes no focus, and touch.
#include "author_elements.hpp"
#include "stage.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

namespace vireo::test {
namespace {

// Opens up the scroll state: m_offset is where the children are shown now, m_nextOffset the target
// it moves to, and m_listHeight the summed height of the committed children.
class TestList : public vro::elm::List {
public:
    using List::m_focusedIndex;
    using List::m_listHeight;
    using List::m_nextOffset;
    using List::m_offset;
};

// Holds one list at y 100, 300 wide and 450 high, filled with boxes of known height so that
// positions can be worked out by hand. Additions and removals are queued, so most tests call
// draw() to commit them before looking at the result.
class ListTest : public ElementsTest {
protected:
    std::vector<const Element*> deleted;  // outlives the list, whose children report here
    TestList list;

    void SetUp() override {
        ElementsTest::SetUp();
        place(0, 100, 300, 450);
    }

    void place(s32 x, s32 y, s32 w, s32 h) {
        list.setBoundaries(x, y, w, h);
        list.invalidate();
    }

    // The list takes ownership of the new box, which reports its deletion to the fixture's vector.
    // The 0 passed to addItem leaves the height to the box itself. The box is still pending on
    // return.
    Box* add(s32 height = 100, bool focusable = true, ssize_t index = -1) {
        auto* box = new Box(height, focusable);
        box->deletions = &deleted;
        list.addItem(box, 0, index);
        return box;
    }

    /// `n` committed children of `height` pixels.
    std::vector<Box*> fill(int n, s32 height = 100) {
        std::vector<Box*> boxes;
        for (int i = 0; i < n; i++) boxes.push_back(add(height));
        // Commits the queue, so the returned boxes have their indexes and positions.
        draw();
        return boxes;
    }

    void draw() { list.draw(&renderer); }

    // Walks the indexes until getItemAtIndex returns null past the last child, so pending
    // additions are not included.
    std::vector<Element*> children() {
        std::vector<Element*> out;
        for (u32 i = 0; Element* e = list.getItemAtIndex(i); i++) out.push_back(e);
        return out;
    }
};

TEST_F(ListTest, AdditionsStayPendingUntilTheNextDraw) {
    auto first = fill(1);
    Box* box = add();
    // The parent is set as soon as the item is added, while its index and its share of the list
    // height wait for the draw.
    EXPECT_EQ(box->getParent(), &list);
    EXPECT_EQ(list.getItemAtIndex(1), nullptr);
    EXPECT_EQ(list.getIndexInList(box), -1);
    EXPECT_EQ(list.m_listHeight, 100);
    EXPECT_EQ(list.requestFocus(nullptr, FocusDirection::None), nullptr) << "focus is refused while changes wait";

    draw();
    EXPECT_EQ(list.getItemAtIndex(1), box);
    EXPECT_EQ(list.getIndexInList(box), 1);
    EXPECT_EQ(list.m_listHeight, 200);
    EXPECT_EQ(list.requestFocus(nullptr, FocusDirection::None), first[0]);

    list.clear();
    EXPECT_EQ(list.requestFocus(nullptr, FocusDirection::None), nullptr) << "also while a clear waits";
}

TEST_F(ListTest, InsertsAtTheGivenIndexOrAppends) {
    // The list has three children, so 0 and 1 insert in front of one, while 3 (just past the end),
    // 7 (far past it) and -1 append.
    for (const ssize_t index : {ssize_t{0}, ssize_t{1}, ssize_t{3}, ssize_t{7}, ssize_t{-1}}) {
        TestList l;
        l.setBoundaries(0, 100, 300, 450);
        std::vector<Element*> boxes;
        for (int i = 0; i < 3; i++) {
            boxes.push_back(new Box(100));
            l.addItem(boxes.back());
        }
        l.draw(&renderer);
        auto* extra = new Box(100);
        l.addItem(extra, 0, index);
        l.draw(&renderer);
        const size_t at = index >= 0 && index < 3 ? static_cast<size_t>(index) : 3;
        boxes.insert(boxes.begin() + static_cast<std::ptrdiff_t>(at), extra);
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(l.getItemAtIndex(i), boxes[i]) << "index " << index << ", position " << i;
            EXPECT_EQ(l.getItemAtIndex(i)->getY(), 100 + 100 * static_cast<s32>(i)) << "children follow without gaps";
        }
    }
}

TEST_F(ListTest, LaysChildrenOutAtFullWidthFromTheScrolledTop) {
    auto boxes = fill(3, 80);
    // 100 - 30.7 = 69.3, so the first child starts at 69, and the others follow in whole steps of
    // 80.
    list.m_offset = 30.7f;
    // Lays the children out for the offset just set. A draw would also move the offset towards its
    // target and spoil the numbers.
    list.invalidate();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(boxes[i]->getX(), 0);
        EXPECT_EQ(boxes[i]->getWidth(), 300);
        EXPECT_EQ(boxes[i]->getY(), 69 + 80 * i) << "the first child's top is at list y - offset, truncated";
    }
}

TEST_F(ListTest, GivenHeightSizesAnElementWithoutLayoutOfItsOwn) {
    auto* drawer = new vro::elm::CustomDrawer([](Renderer*, s32, s32, s32, s32) {});
    // A CustomDrawer has no size of its own, so the 120 given here becomes its height; the next
    // child and the list height both build on it.
    list.addItem(drawer, 120);
    Box* below = add(100);
    draw();
    EXPECT_EQ(drawer->getHeight(), 120);
    EXPECT_EQ(below->getY(), 100 + 120);
    EXPECT_EQ(list.m_listHeight, 220);
}

TEST_F(ListTest, AdditionsRunBeforeRemovalsAndSurviveAClear) {
    auto boxes = fill(3);
    list.setFocusedIndex(2);
    Box* transient = add();
    // The box is still only queued here. Its removal is accepted because the next draw commits
    // additions before it handles removals.
    list.removeItem(transient);
    list.clear();
    // Added after the clear, so it belongs to the new content and has to outlast the draw that
    // carries the clear out.
    Box* survivor = add();
    draw();
    // Four deletions, each box once, although transient is covered by both removeItem and clear. A
    // second delete would be a double free.
    EXPECT_EQ(deleted, (std::vector<const Element*>{boxes[0], boxes[1], boxes[2], transient}));
    EXPECT_EQ(children(), std::vector<Element*>{survivor});
    EXPECT_EQ(list.m_focusedIndex, 0) << "a clear starts the focus over";
}

TEST_F(ListTest, RemovesOnlyCommittedChildren) {
    auto boxes = fill(3);
    // Lives on the stack, so a list that deleted it would free memory it doesn't own.
    Box stranger(100);
    list.removeItem(&stranger);
    list.removeItem(nullptr);
    // With three children the valid indexes are 0 to 2; index 3 is the first that must be ignored.
    list.removeIndex(3);
    draw();
    EXPECT_TRUE(deleted.empty()) << "an element that is not a child is neither removed nor deleted";
    EXPECT_EQ(children().size(), 3u);

    list.removeIndex(1);
    EXPECT_EQ(children().size(), 3u) << "a removal waits for the next draw";
    draw();
    EXPECT_EQ(deleted, std::vector<const Element*>{boxes[1]});
    EXPECT_EQ(children(), (std::vector<Element*>{boxes[0], boxes[2]}));
}

TEST_F(ListTest, RemovalsBeforeTheFocusedChildMoveTheFocusedIndexBack) {
    auto boxes = fill(4);
    list.setFocusedIndex(2);
    // The children become 0, 2, 3, so the focused box 2 moves from index 2 to 1 and the focused
    // index has to move with it.
    list.removeItem(boxes[1]);
    draw();
    EXPECT_EQ(list.m_focusedIndex, 1);
    list.removeItem(boxes[3]);
    draw();
    EXPECT_EQ(list.m_focusedIndex, 1) << "a removal after the focused child leaves it";
    list.setFocusedIndex(0);
    // The focused child is the first one. The index stays at 0, since stepping back from there
    // would leave the valid range.
    list.removeItem(boxes[0]);
    draw();
    EXPECT_EQ(list.m_focusedIndex, 0);
    list.setFocusedIndex(1);
    list.removeItem(boxes[2]);
    draw();
    EXPECT_EQ(list.m_focusedIndex, 0) << "removing the focused child itself moves the index back too";
}

TEST_F(ListTest, ScrollTargetKeepsTheFocusedChildAThirdDown) {
    fill(10);  // 1000 px in a 450 px list
    struct Case {
        u32 index;
        float target;
    };
    // The target is the child's top less a third of the list height: 3 * 100 - 150 = 150. Child 1
    // would give -50 and is held at 0. Child 9 would give 750 and is held at 600, which is 50
    // beyond the 550 where the content's end meets the list's bottom.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 150}, Case{5, 350}, Case{9, 600}}) {
        list.setFocusedIndex(c.index);
        EXPECT_FLOAT_EQ(list.m_nextOffset, c.target) << "child " << c.index;
    }
    list.setFocusedIndex(10);
    EXPECT_EQ(list.m_focusedIndex, 9) << "an index past the children is ignored";
}

TEST_F(ListTest, OffsetFollowsTheTargetByInputMode) {
    fill(10);
    list.setFocusedIndex(3);  // target 150

    // The first step covers a tenth of the 150 pixels to the target, which puts the first child at
    // 100 - 15 = 85.
    draw();
    EXPECT_FLOAT_EQ(list.m_offset, 15.0f) << "controller mode: 10 % of the distance per draw";
    EXPECT_EQ(list.getItemAtIndex(0)->getY(), 100 - 15) << "whole-pixel changes move the children";
    float previous = list.m_offset;
    // Each step is a share of what is left, so the offset nears the target ever more slowly and
    // must neither turn back nor pass it.
    for (int i = 0; i < 100; i++) {
        draw();
        EXPECT_GE(list.m_offset, previous);
        EXPECT_LE(list.m_offset, 150.0f) << "no overshoot";
        previous = list.m_offset;
    }

    // Moves just the shown offset; the target of 150 is still set, and the two touch modes below
    // are told apart by what they do with it.
    list.m_offset = 0;
    Element::setInputMode(InputMode::Touch);
    draw();
    EXPECT_FLOAT_EQ(list.m_offset, 0.0f) << "touch mode: the offset stays";

    Element::setInputMode(InputMode::TouchScroll);
    draw();
    EXPECT_FLOAT_EQ(list.m_offset, 150.0f) << "touch-scroll mode: the offset jumps to the target";
    EXPECT_EQ(list.getItemAtIndex(0)->getY(), 100 - 150);
}

TEST_F(ListTest, ListThatFitsHasNoScrollBarAndResetsItsOffsets) {
    fill(4);  // 400 px in 450
    // Stands for offsets left over from a time when the content was longer. At 400 pixels in 450
    // there is nothing to scroll, so both the offset and its target must go to 0.
    list.m_offset = 40;
    list.m_nextOffset = 40;
    list.updateScrollOffset();
    EXPECT_EQ(list.m_offset, 0.0f);
    EXPECT_EQ(list.m_nextOffset, 0.0f);

    renderer.clearScreen();
    draw();
    // Scans the strip right of the list, where a scrolling list has its bar at x 310 to 314, from
    // a little above the list to a little below it.
    for (s32 y = 90; y < 560; y++)
        for (s32 x = 300; x < 320; x++) ASSERT_EQ(px(x, y), 0) << "no scroll bar at " << x << "," << y;
}

TEST_F(ListTest, ScrollBarOfAThousandPixelsInFiveHundred) {
    place(0, 100, 300, 500);
    fill(10);
    renderer.clearScreen();
    draw();
    const u16 handle = vro::style::color::ColorHandle.rgba;
    // Bar 500 * 500 / 1000 = 250 px, drawn 200 px long at x 310..314 with caps of radius 2.
    for (s32 x = 310; x < 315; x++) {
        // The straight part is 200 pixels long, from row 100 to row 299, because the offset is 0
        // and the bar starts at the list's top.
        EXPECT_EQ(px(x, 100), handle) << x;
        EXPECT_EQ(px(x, 299), handle) << x;
    }
    EXPECT_EQ(px(309, 200), 0);
    EXPECT_EQ(px(315, 200), 0);
    // The cap is centred at row 100 with radius 2, so it reaches up to row 98.
    EXPECT_EQ(px(312, 98), handle) << "top cap";
    EXPECT_EQ(px(312, 97), 0);
    EXPECT_EQ(px(312, 302), handle) << "bottom cap, centred at 300";
    EXPECT_EQ(px(312, 303), 0);
}

TEST_F(ListTest, ScrollBarOfALongListKeepsALengthAndStaysInTheList) {
    // 200, 1,000 and 20,000 rows of 70 in 450: a share of the list far below the shortening.
    for (const int rows : {200, 1000, 20000}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        // A list of its own for each row count, hiding the fixture's list, so that each starts
        // without children or scroll offset.
        TestList list;
        list.setBoundaries(0, 100, 300, 450);
        for (int i = 0; i < rows; i++) list.addItem(new Box(70));
        list.draw(&renderer);
        Element::setInputMode(InputMode::Touch);  // keep each offset where it is set
        // The offset at which the content's end meets the list's bottom. For 200 rows that is
        // 14000 - 450 = 13550, and the bar's plain share would be 450 * 450 / 14000, about 14
        // pixels, less than the 50 it is shortened by. Without a minimum no length would be left.
        const float end = static_cast<float>(list.m_listHeight - list.getHeight());
        s32 lastTop = INT32_MIN;
        for (const float share : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, (end + vro::elm::List::Overscroll) / end}) {
            // Offset and target are set alike so that nothing is left to scroll. The last share
            // lies beyond 1, as far as the list lets itself be scrolled past its end.
            list.m_offset = list.m_nextOffset = end * share;
            renderer.clearScreen();
            list.draw(&renderer);
            // The bar's column, the whole framebuffer high.
            std::vector<s32> bar;
            for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
                if (px(312, y) != 0) bar.push_back(y);
            ASSERT_FALSE(bar.empty()) << "at " << share;
            // The first and last lit rows span exactly as many rows as were found, so there is no
            // hole between the bar and its caps.
            EXPECT_EQ(bar.back() - bar.front() + 1, static_cast<s32>(bar.size())) << "one piece at " << share;
            EXPECT_GE(bar.size(), 20u) << "at " << share;
            // The caps may reach into the rows above the list that its children's separators show in.
            EXPECT_GE(bar.front(), list.getY() - vro::elm::List::ClipAbove) << "at " << share;
            EXPECT_LE(bar.back(), list.getBottomBound()) << "at " << share;
            EXPECT_GE(bar.front(), lastTop) << "it moves down with the scroll, at " << share;
            // Strict movement is asked for only between positions inside the content. At 0 there
            // is no earlier bar to compare with, and past the end the bar may stay at its lowest
            // place.
            if (share > 0 && share <= 1) {
                EXPECT_GT(bar.front(), lastTop) << "at " << share;
            }
            lastTop = bar.front();
        }
        // The input mode is shared by all elements, so it is put back before the next list is
        // filled and drawn.
        Element::setInputMode(InputMode::Controller);
    }
}

TEST_F(ListTest, FocusSkipsRefusingChildrenAndNeverWraps) {
    Box* refuse0 = add(100, false);
    Box* a = add();
    add(100, false);
    Box* b = add();
    add(100, false);
    draw();
    (void)refuse0;

    // Child 0 refuses, so the search moves on to child 1 and the focused index follows the child
    // that accepted.
    EXPECT_EQ(list.requestFocus(nullptr, FocusDirection::None), a);
    EXPECT_EQ(list.m_focusedIndex, 1);
    EXPECT_EQ(list.requestFocus(a, FocusDirection::Down), b);
    EXPECT_EQ(list.m_focusedIndex, 3);
    EXPECT_EQ(list.requestFocus(b, FocusDirection::Down), b) << "no focusable child below: focus stays";
    EXPECT_EQ(list.m_focusedIndex, 3);
    // Sideways moves have no meaning in a vertical list; it answers with the old focus instead of
    // null, so the focus isn't lost.
    EXPECT_EQ(list.requestFocus(b, FocusDirection::Left), b);
    EXPECT_EQ(list.requestFocus(b, FocusDirection::Right), b);
    EXPECT_EQ(list.requestFocus(b, FocusDirection::Up), a);
    EXPECT_EQ(list.requestFocus(a, FocusDirection::Up), a) << "no wrap-around to the last child";
    EXPECT_EQ(list.m_focusedIndex, 1);
}

TEST_F(ListTest, ListOfRefusingChildrenGivesNoInitialFocus) {
    add(100, false);
    add(100, false);
    draw();
    EXPECT_EQ(list.requestFocus(nullptr, FocusDirection::None), nullptr);
    Box outside(100);
    // When no child accepts, the list hands back the old focus it was given, even though that
    // element is not one of its children.
    EXPECT_EQ(list.requestFocus(&outside, FocusDirection::None), &outside);
    TestList empty;
    EXPECT_EQ(empty.requestFocus(nullptr, FocusDirection::Down), nullptr);
    // A scrolled position in a list without children: the search that starts from the offset must
    // find nothing rather than read past the end.
    empty.m_offset = 10;
    EXPECT_EQ(empty.requestFocus(nullptr, FocusDirection::None), nullptr);
}

TEST_F(ListTest, InitialFocusAfterATouchScrollStartsAtTheScrolledPosition) {
    struct Case {
        s32 drag;
        u16 focused;
    };
    // Without an old focus, the search starts at the first child whose top is not above the view.
    // At 250 child 2 is cut in half, so child 3 is taken; at 200 child 2 starts exactly at the top
    // and is taken itself.
    for (const Case c : {Case{250, 3}, Case{200, 2}, Case{0, 0}}) {
        TestList l;
        l.setBoundaries(0, 100, 300, 450);
        std::vector<Element*> boxes;
        for (int i = 0; i < 10; i++) {
            boxes.push_back(new Box(100));
            l.addItem(boxes.back());
        }
        l.draw(&renderer);
        Element::setInputMode(InputMode::TouchScroll);
        // One event carries the whole drag: the target moves by previous y less current y, here
        // 500 - (500 - drag) = drag. The draw after it brings the offset to the target at once in
        // this mode.
        l.onTouch(TouchEvent::Scroll, 50, 500 - c.drag, 50, 500, 50, 500);
        l.draw(&renderer);
        EXPECT_FLOAT_EQ(l.m_offset, static_cast<float>(c.drag));
        Element::setInputMode(InputMode::Controller);
        EXPECT_EQ(l.requestFocus(nullptr, FocusDirection::None), boxes[c.focused]) << "scrolled by " << c.drag;
        EXPECT_EQ(l.m_focusedIndex, c.focused);
        Box other(100);
        EXPECT_EQ(l.requestFocus(&other, FocusDirection::None), boxes[0]) << "with an old focus the search starts at 0";
    }
}

TEST_F(ListTest, DragScrollsWithinTheClamps) {
    fill(10);  // target range 0..600
    Element::setInputMode(InputMode::TouchScroll);
    struct Case {
        s32 prevX, prevY, currY;
        float before, after;
    };
    // The finger moving up by 100 raises the target by 100, and moving down lowers it. 400 + 400
    // is held at 600 and 0 - 100 at 0. In the last two cases a previous coordinate of 0 stands for
    // no previous point, so the target stays at 50.
    for (const Case c : {Case{50, 300, 200, 0, 100}, Case{50, 200, 300, 100, 0}, Case{50, 300, 400, 0, 0},
                         Case{50, 500, 100, 400, 600}, Case{0, 300, 200, 50, 50}, Case{50, 0, 200, 50, 50}}) {
        list.m_nextOffset = c.before;
        EXPECT_TRUE(list.onTouch(TouchEvent::Scroll, 50, c.currY, c.prevX, c.prevY, 50, 500));
        EXPECT_FLOAT_EQ(list.m_nextOffset, c.after) << "from " << c.before << ", " << c.prevY << " -> " << c.currY;
    }
}

TEST_F(ListTest, ATouchReachesOnlyTheChildUnderItsFirstPoint) {
    auto boxes = fill(10);  // box i from y 100 + 100 i; the rows 200, 300, ... belong to two boxes
    struct Case {
        s32 y;
        int owner;
    };
    // Both edges of a box count as inside, so row 200 is the last of box 0 and the first of box 1.
    // The touch must go to one of them only, and the upper one gets it.
    for (const Case c : {Case{150, 0}, Case{200, 0} /* the upper of the two */, Case{201, 1}, Case{549, 4}}) {
        for (Box* b : boxes) b->touches.clear();
        Element::setInputMode(InputMode::Touch);
        list.onTouch(TouchEvent::Touch, 50, c.y, 0, 0, 50, c.y);
        Element::setInputMode(InputMode::TouchScroll);
        // The finger is now 40 pixels higher, for some cases over another box, but the event still
        // goes to the child the touch began on. With the touch before it and the release after it,
        // the owner counts three events.
        list.onTouch(TouchEvent::Scroll, 50, c.y - 40, 50, c.y, 50, c.y);
        // Lifted below the list: the release still reaches the child, to end its touch.
        list.onTouch(TouchEvent::Release, 50, 600, 50, 600, 50, c.y);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(boxes[i]->touches.size(), i == c.owner ? 3u : 0u) << "first point y " << c.y << ", child " << i;
    }

    for (Box* b : boxes) b->touches.clear();
    // The drags above moved the target. No draw has run since, so the boxes themselves are still
    // in their first places and just the target needs resetting.
    list.m_nextOffset = 0;
    list.onTouch(TouchEvent::Touch, 50, 50, 0, 0, 50, 50);  // the list's parent passes it on; it is outside
    EXPECT_TRUE(list.onTouch(TouchEvent::Scroll, 50, 250, 50, 300, 50, 50))
        << "a drag that began above the list and came into it scrolls it";
    EXPECT_FLOAT_EQ(list.m_nextOffset, 50.0f);
    EXPECT_FALSE(list.onTouch(TouchEvent::Release, 50, 250, 50, 250, 50, 50));
    for (Box* b : boxes) EXPECT_TRUE(b->touches.empty()) << "but reaches no child";
}

TEST_F(ListTest, AConsumedTouchDoesNotScrollAndScrollingNeedsADrag) {
    auto boxes = fill(10);
    boxes[0]->consumesTouch = true;
    Element::setInputMode(InputMode::TouchScroll);
    list.onTouch(TouchEvent::Touch, 50, 150, 0, 0, 50, 150);
    // Returns true because the child used the event; the target must not have moved by the 50
    // pixels of the drag.
    EXPECT_TRUE(list.onTouch(TouchEvent::Scroll, 50, 100, 50, 150, 50, 150));
    EXPECT_FLOAT_EQ(list.m_nextOffset, 0.0f) << "a consumed touch does not scroll";
    boxes[0]->consumesTouch = false;
    EXPECT_FALSE(list.onTouch(TouchEvent::Release, 50, 100, 50, 150, 50, 150));

    list.onTouch(TouchEvent::Touch, 50, 300, 0, 0, 50, 300);
    Element::setInputMode(InputMode::Touch);
    // The finger moved 20 pixels, but the mode is still Touch. Until it turns into TouchScroll,
    // the movement may yet end as a tap and must not scroll.
    EXPECT_FALSE(list.onTouch(TouchEvent::Hold, 50, 280, 50, 300, 50, 300)) << "no drag before the touch scrolls";
    EXPECT_FLOAT_EQ(list.m_nextOffset, 0.0f);

    Element::setInputMode(InputMode::TouchScroll);
    // The list covers x 0 to 300. Column 301 is outside, while 300 and the bottom row 550 in the
    // next line are inside.
    EXPECT_FALSE(list.onTouch(TouchEvent::Scroll, 301, 200, 301, 300, 50, 300)) << "outside the list";
    EXPECT_TRUE(list.onTouch(TouchEvent::Scroll, 300, 550, 300, 551, 50, 300)) << "the far edges count as inside";
}

TEST_F(ListTest, DrawsOnlyChildrenThatIntersectTheList) {
    auto boxes = fill(10);  // children at 100..1100, list 100..550
    // fill() has drawn once already, so the counters are cleared to count this one draw alone.
    for (Box* b : boxes) b->draws = 0;
    draw();
    // Child 4 lies at 500 to 600 and is partly in view. Child 5 starts at 600, below the list's
    // end at 550, and must not be drawn.
    for (int i = 0; i < 10; i++) EXPECT_EQ(boxes[i]->draws, i <= 4 ? 1 : 0) << "child " << i;
}

TEST_F(ListTest, ClipsChildrenFromFivePixelsAboveTheListDownToTheLastRow) {
    auto boxes = fill(10);
    for (Box* b : boxes) b->paints = true;
    // Puts the first box's top at 90, above the clip, so that the first painted row is set by the
    // clip and not by the box.
    list.m_offset = 10;
    list.invalidate();
    Element::setInputMode(InputMode::Touch);  // keep the offset where it is
    renderer.clearScreen();
    draw();
    EXPECT_EQ(px(50, 94), 0);
    EXPECT_EQ(px(50, 95), 0xFFFF) << "the clip starts 5 pixels above the list";
    EXPECT_EQ(px(50, 549), 0xFFFF) << "(y - 5) + (h + 4) is the list's last row, inclusive";
    EXPECT_EQ(px(50, 550), 0);
}

TEST_F(ListTest, FocusReachesEveryChildOfAListOfMoreThan65536) {
    auto boxes = fill(70000, 10);
    // The first index that does not fit in 16 bits. A narrower index would wrap to 0 and send the
    // focus back to the first child.
    list.setFocusedIndex(65536);
    EXPECT_EQ(list.m_focusedIndex, 65536u);
    EXPECT_EQ(list.requestFocus(boxes[65536], FocusDirection::Down), boxes[65537]);
    EXPECT_EQ(list.m_focusedIndex, 65537u);
    EXPECT_FLOAT_EQ(list.m_nextOffset, 65537 * 10 - 150) << "aimed at the child focused";
}

// A long list draws, and hands touches to, only the children in view, each at its row of now; the
// others move when they come into view, and a description shows every child where it lies.
TEST_F(ListTest, LongListsPlaceTheChildrenInViewAndDescribeEachWhereItLies) {
    // Even the shortest list has 50 * 70 = 3500 pixels of content, so the largest offset used,
    // 2030, can be reached in each of them.
    for (const int count : {50, 5000, 20000}) {
        TestList l;
        l.setBoundaries(0, 100, 300, 450);
        std::vector<Box*> boxes;
        for (int i = 0; i < count; i++) {
            boxes.push_back(new Box(70));
            l.addItem(boxes.back());
        }
        l.draw(&renderer);
        Element::setInputMode(InputMode::TouchScroll);
        // Three drags: to 2,000 px, a fraction of a row on, and back to 1,000.
        for (const s32 to : {2000, 2030, 1000}) {
            // Drags of at most 200 px, each inside the list.
            for (s32 left = to - static_cast<s32>(l.m_nextOffset); left != 0;) {
                // Steps stay within 200 pixels either way, so a drag that starts at y 300 ends
                // between 100 and 500, which is inside the list. A drag to 2000 takes ten of them.
                const s32 step = std::clamp(left, -200, 200);
                l.onTouch(TouchEvent::Scroll, 50, 300 - step, 50, 300, 50, 500);
                left -= step;
            }
            l.draw(&renderer);  // the offset jumps to the target: the children move after this draw
            // Drops the counts of the draw above, which brought the offset to its target. The
            // counted draw then runs with the scroll at rest.
            for (Box* b : boxes) b->draws = 0;
            l.draw(&renderer);
            for (int i = 0; i < count; i++) {
                const s32 y = 100 - to + 70 * i;
                // A child that merely touches an edge is out of view. At an offset of 2000, child
                // 28 lies at 60 to 130 and child 34 at 480 to 550, so exactly children 28 to 34
                // are drawn.
                const bool inView = y + 70 > 100 && y < 550;
                EXPECT_EQ(boxes[i]->draws, inView ? 1 : 0) << count << " children, child " << i << " at " << to;
                if (inView) {
                    EXPECT_EQ(boxes[i]->getY(), y) << count << " children, child " << i << " at " << to;
                }
            }
        }
        // Child 16 lies from 220 to 290 at an offset of 1,000.
        l.onTouch(TouchEvent::Touch, 50, 250, 0, 0, 50, 250);
        // 100 - 1000 + 16 * 70 = 220, so the touch at 250 falls on child 16. This holds only if
        // the touch search uses the positions for the current offset.
        EXPECT_EQ(boxes[16]->touches.size(), 1u) << count;
        EXPECT_EQ(boxes[15]->touches.size() + boxes[17]->touches.size(), 0u) << count;
        l.onTouch(TouchEvent::Release, 50, 250, 50, 250, 50, 250);

        vro::elm::Description d;
        // Describing hands out every child, so those outside the view, which drawing leaves where
        // they were, must be moved to their places first.
        l.describe(d);
        ASSERT_EQ(d.children.size(), static_cast<size_t>(count));
        // The step grows with the index, which checks the first children closely and samples the
        // rest. The last child is checked separately below, as the loop may step over it.
        for (int i = 0; i < count; i += 1 + i / 7)
            EXPECT_EQ(d.children[i]->getY(), 100 - 1000 + 70 * i) << count << " children, child " << i;
        EXPECT_EQ(d.children[count - 1]->getY(), 100 - 1000 + 70 * (count - 1));
        // Back to the shared default before the next list is filled and drawn.
        Element::setInputMode(InputMode::Controller);
    }
}

TEST(ListOwnership, DestructorDeletesChildrenAndPendingAdditions) {
    std::vector<const Element*> deleted;
    auto* list = new vro::elm::List();
    auto* pending = new Box(100);
    pending->deletions = &deleted;
    list->addItem(pending);
    // A null item must be dropped, both here and when the destructor goes through the queue.
    list->addItem(nullptr);
    // No draw has run, so the box never became a child. The destructor has to delete the queue as
    // well as the children, or the box would leak.
    delete list;
    EXPECT_EQ(deleted, std::vector<const Element*>{pending});
}

// A batch of additions is committed with one layout and one aim of the scroll; on random lists it
// ends as committing the additions one by one does: same children in the same places, same
// offset, target and height, in every input mode, also with children of height 0 or negative.
TEST_F(ListTest, AdditionsCommittedAtOnceEndAsItemByItem) {
    // A fixed seed gives the same lists on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(11);
    const InputMode modes[] = {InputMode::Controller, InputMode::Touch, InputMode::TouchScroll};
    const s32 heights[] = {0, 30, 70, 70, 100, 250, -1};
    for (int round = 0; round < 300; round++) {
        TestList batched, single;
        // The reference: this list commits each addition separately, with its own layout and aim,
        // and the batched list must end in the same state.
        single.commitItemByItem(true);
        const s32 h = 100 + static_cast<s32>(random() % 500);
        const auto box = [&](s32 height, s32 preset) {
            auto* b = new Box(height);
            // A box with a negative height doesn't set one in layout, so it keeps the preset given
            // here. The presets run from -60 to 139, which covers negative and zero heights too.
            if (height < 0) b->setBoundaries(0, 0, 0, preset);
            return b;
        };
        struct Add {
            s32 height, preset;
            ssize_t index;
        };
        const auto randomAdds = [&](int n, size_t size) {
            std::vector<Add> adds;
            for (int i = 0; i < n; i++) {
                const s32 height = heights[random() % std::size(heights)];
                const s32 preset = static_cast<s32>(random() % 200) - 60;
                // About a third of the additions append by -1. The others take an index from 0 to
                // two past the length the list will have by then, so some lie beyond the end and
                // append as well.
                const ssize_t index = random() % 3 == 0 ? -1 : static_cast<ssize_t>(random() % (size + i + 3));
                adds.push_back({height, preset, index});
            }
            return adds;
        };
        const auto apply = [&](TestList& l, const std::vector<Add>& adds) {
            // Each list gets boxes of its own, since a list owns and deletes its children; the
            // recorded numbers make the two sets equal.
            for (const Add& a : adds) l.addItem(box(a.height, a.preset), 0, a.index);
        };
        const std::vector<Add> first = randomAdds(static_cast<int>(random() % 8), 0);
        // Chosen without regard to how many children there are, so some rounds ask for an index
        // past the end, which both lists must ignore alike.
        const u32 focus = static_cast<u32>(random() % 8);
        // Fewer than a dozen draws usually leave the offset somewhere on its way to the target, so
        // the batch also arrives in the middle of a scroll.
        const int settle = static_cast<int>(random() % 12);
        const std::vector<Add> batch = randomAdds(1 + static_cast<int>(random() % 30), first.size());
        const InputMode mode = modes[random() % 3];
        const bool regrow = random() % 2 == 0;
        for (TestList* l : {&batched, &single}) {
            // The input mode is shared by both lists. It is set back here because the first pass
            // of this loop ends in the round's random mode.
            Element::setInputMode(InputMode::Controller);
            l->setBoundaries(0, 100, 300, h);
            l->invalidate();
            apply(*l, first);
            l->draw(&renderer);
            l->setFocusedIndex(focus);
            for (int i = 0; i < settle; i++) l->draw(&renderer);
            if (regrow) {  // taller: what was scrolled now fits, the offset stays until an aim
                l->setBoundaries(0, 100, 300, h + 400);
                l->invalidate();
            }
            apply(*l, batch);
            Element::setInputMode(mode);
            l->draw(&renderer);
        }
        // The first pass compares the state right after the commit, the second the state ten draws
        // later, when a difference in the target would have shown up in the offset.
        for (int step = 0; step < 2; step++) {
            ASSERT_EQ(batched.m_offset, single.m_offset) << "round " << round;
            ASSERT_EQ(batched.m_nextOffset, single.m_nextOffset) << "round " << round;
            ASSERT_EQ(batched.m_listHeight, single.m_listHeight) << "round " << round;
            for (u32 i = 0; Element* a = batched.getItemAtIndex(i); i++) {
                const Element* b = single.getItemAtIndex(i);
                // Checked before it is used, so a missing child in the reference list fails the
                // test instead of crashing it.
                ASSERT_NE(b, nullptr) << "round " << round;
                ASSERT_EQ(std::tuple(a->getX(), a->getY(), a->getWidth(), a->getHeight()),
                          std::tuple(b->getX(), b->getY(), b->getWidth(), b->getHeight()))
                    << "round " << round << ", child " << i;
            }
            for (int i = 0; i < 10; i++) {  // and as the scroll moves on
                batched.draw(&renderer);
                single.draw(&renderer);
            }
        }
    }
}

// D-pad moves past the last (or first) focusable child, through the real dispatch.

class ShakeItem : public vro::elm::ListItem {
public:
    using ListItem::ListItem;
    using ListItem::m_highlightShaking;
};

constexpr u64 Down = HidNpadButton_Down, Up = HidNpadButton_Up;
// How far one D-pad press scrolls when there is no further child to take the focus.
constexpr float Step = TestList::KeyScrollStep;

/// Long enough to reach well past any list's bottom.
std::string aboutText() {
    // Sixty sentences wrap to more than two list heights, which the tests check before they rely
    // on it.
    std::string text;
    for (int i = 0; i < 60; i++) text += "This line of the about text takes no focus and wraps on. ";
    return text;
}

/// A stage whose list is a TestList, filled by `fill`.
struct ScrollStage {
    // The second argument makes the stage build a TestList in place of its usual list; that is
    // what makes the downcast below valid.
    explicit ScrollStage(const StageGui::Fill& fill)
        : stage(fill, [] { return new TestList(); }),
          list(*static_cast<TestList*>(stage.gui().list)) {}
    // Has to stay declared before the reference, because members are initialised in this order and
    // the reference is taken from the finished stage.
    Stage stage;
    TestList& list;
    /// The scroll offset with the content's end at the list's bottom.
    float end() const { return static_cast<float>(list.m_listHeight - list.getHeight()); }
    /// After scrolling on: a press of `key` only brings the view back to `aim`, the next one
    /// moves the focus from `focused` to `next` as ever.
    void backToAimThenMove(u64 key, float aim, const Element* focused, const Element* next) {
        // The first press is used up by the return to the aim. Only when the view is back there
        // does the second press move the focus.
        stage.press(key);
        EXPECT_EQ(list.m_nextOffset, aim);
        EXPECT_EQ(stage.focus(), focused);
        stage.press(key);
        EXPECT_EQ(stage.focus(), next);
    }
};

TEST_F(ElementsTest, ATapClicksOnlyWhenLiftedOnTheEntryItBeganOn) {
    // Each kind of entry that clicks on release, first in its list (its top is the list's), the
    // touch begun 5 pixels into it and slid within the hold distance.
    using Make = std::function<Element*(int& clicks)>;
    const std::pair<const char*, Make> kinds[] = {
        {"item",
         [](int& clicks) {
             auto* item = new vro::elm::ListItem("Target");
             // Counts and reports the click as handled for the A key alone; the && keeps other
             // keys from raising the counter.
             item->setClickListener([&clicks](u64 keys) { return (keys & HidNpadButton_A) && ++clicks; });
             return item;
         }},
        {"toggle",
         [](int& clicks) {
             auto* toggle = new vro::elm::ToggleListItem("Target", false);
             toggle->setStateChangedListener([&clicks](bool) { clicks++; });
             return toggle;
         }},
        {"choice",
         [](int& clicks) {
             auto* choice = new vro::elm::ChoiceListItem("Target", {"One", "Two"});
             choice->setChoiceChangedListener([&clicks](size_t, const std::string&) { clicks++; });
             return choice;
         }},
    };
    // From and to, as offsets from the target's top-right corner.
    struct Lift {
        const char* where;
        s32 fromX, fromY, toX, toY;
        int clicks;
    };
    // The entries are 70 pixels high. The second touch slides from 5 below the target's top to 10
    // above it, the third from row 60 to row 80 and so into the next entry, and the last ends 15
    // pixels right of the list. None of them ends where it began.
    const Lift lifts[] = {
        {"on it", -10, 5, -10, 25, 1},
        {"in the header, 15 pixels up", -10, 5, -10, -10, 0},
        {"on the next entry", -10, 60, -10, 80, 0},
        {"beside the list", -10, 5, 15, 5, 0},
    };
    for (const auto& [kind, make] : kinds) {
        for (const Lift& lift : lifts) {
            SCOPED_TRACE(std::string(kind) + ", lifted " + lift.where);
            // Declared before the stage, so it outlives the entry whose listener holds a reference
            // to it.
            int clicks = 0;
            Element* target = nullptr;
            Stage stage([&](vro::elm::List& list) {
                list.addItem(target = make(clicks));
                for (int i = 0; i < 3; i++) list.addItem(new vro::elm::ListItem("Other"));
            });
            const vro::elm::List& list = *stage.gui().list;
            // The header case needs the target to be the topmost thing in the list: 10 pixels
            // above it must be outside the list and not over another child.
            ASSERT_EQ(target->getY(), list.getY());
            const s32 x = target->getRightBound(), y = target->getY();
            const HidTouchState start = Stage::touchAt(x + lift.fromX, y + lift.fromY),
                                end = Stage::touchAt(x + lift.toX, y + lift.toY);
            stage.frame(0, 0, &start);
            stage.frame(0, 0, &end);
            // A frame without a touch is the release. It carries no position, so the lift counts
            // at the point of the frame before.
            stage.frame(0);
            EXPECT_EQ(clicks, lift.clicks);
        }
    }
}

// Wraps the author's screen in a Gui, so that the test below can run it under an overlay with the
// real input handling.
class AuthorGui : public vro::Gui {
public:
    Element* createUI() override { return authorScreen(); }
};

// Only supplies the first Gui; the test puts it in place itself with changeTo and then drives the
// overlay frame by frame.
class AuthorOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<AuthorGui>(); }
};

// A focused row scrolled partly over the header draws its backdrop there (the list's clip does not
// cut the focus feedback). Dragged out of view for two frames drawn whole (a fade step) and one by
// damage, then back to the very place it was last drawn, with a shake: the row must count as
// changed, backdrop and all, or the buffer keeps the header where the row now is.
TEST_F(ElementsTest, AFocusedRowScrolledOutAndBackOverTheHeaderIsRedrawn) {
    std::vector<std::string> mismatches;
    renderer.setDamageCheck(true, [&](const std::string& m) { mismatches.push_back(m); });
    // The loop below opens and closes its own frames, so the one already open is ended first. A
    // frame is opened again after the loop.
    renderer.endFrame();
    // The dispatch state is global. Clearing it keeps a key or touch from an earlier test from
    // counting as still held in the first step.
    vro::impl::dispatchState = {};
    AuthorOverlay overlay;
    overlay.changeTo(overlay.loadInitialGui());
    vro::Gui& gui = *overlay.getCurrentGui();
    struct Step {
        u64 down = 0;
        s32 touchY = -1;  // the finger at (200, touchY); -1: lifted
        float opacity = 1;
    };
    std::vector<Step> steps(6, Step{HidNpadButton_Down});  // the focus down to the first count row
    steps.push_back({0, 420});
    steps.push_back({HidNpadButton_Down, 420});
    // The finger goes up by 18 pixels a step, which scrolls the list under it and leaves the
    // focused row moving towards the header.
    for (const s32 y : {420, 402, 384, 366, 348, 330}) steps.push_back({0, y});  // a drag up
    steps.push_back({HidNpadButton_Right, 330});  // the focus back, the finger still down
    for (const s32 y : {313, 295, 277, 259}) steps.push_back({0, y});
    steps.push_back({0, 259, 0.75f});         // the row out of view, drawn whole
    steps.push_back({0, 277, 0.75f});         // dragged back
    steps.push_back({HidNpadButton_Left, 277, 0.75f});  // a shake
    steps.push_back({0, 277, 0.75f});
    steps.push_back({0, 277, 0.75f});
    // Each step draws first and then sets the opacity and hands in the input, so what a step does
    // shows in the picture of the next one.
    for (const Step& step : steps) {
        renderer.startFrame();
        gui.draw(&renderer);
        renderer.endFrame();
        Renderer::setOpacity(step.opacity);
        HidTouchState at{};
        at.x = 200;
        // A lifted finger is stored as -1, which would become a huge number in the unsigned field,
        // so it is raised to 0. The touch flag below tells that there is no finger.
        at.y = static_cast<u32>(std::max(step.touchY, 0));
        overlay.handleInput(step.down, step.down, step.touchY >= 0, at, {}, {});
    }
    renderer.startFrame();
    // The check calls back into the local vector, so it has to be off before that vector goes out
    // of scope.
    renderer.setDamageCheck(false);
    // The message is built only when the expectation fails, and then there is a first entry to
    // show.
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
}

TEST_F(ElementsTest, DownScrollsOnThroughATextBlockAfterTheLastItemThenShakes) {
    ShakeItem* last = nullptr;
    Element* first = nullptr;
    vro::elm::TextBlock* about = nullptr;
    ScrollStage s([&](vro::elm::List& list) {
        list.addItem(first = new vro::elm::ListItem("First"));
        list.addItem(last = new ShakeItem("Last"));
        list.addItem(about = new vro::elm::TextBlock(aboutText()));
    });
    // Makes sure that it takes several presses to reach the end; with a short text the loop below
    // would prove little.
    ASSERT_GT(about->getHeight(), 2 * s.list.getHeight());
    s.stage.press(Down);
    ASSERT_EQ(s.stage.focus(), last);
    // The target that focusing the last item gave. Scrolling on leaves it behind, and the first
    // press in the other direction must come back to exactly this value.
    const float aim = s.list.m_nextOffset;
    ASSERT_LT(aim, s.end());

    // One row a press, focus and highlight staying, up to the end of the text.
    float expected = aim;
    while (expected < s.end()) {
        s.stage.press(Down);
        // Whole steps until the last one, which is cut off at the end. Key scrolling stops there
        // and doesn't use the extra room past the end that a drag has.
        expected = std::min(expected + Step, s.end());
        ASSERT_EQ(s.list.m_nextOffset, expected);
        ASSERT_EQ(s.stage.focus(), last);
        ASSERT_FALSE(last->m_highlightShaking) << "a scroll is no refused move";
    }
    // The shown offset closes a tenth of the gap per draw, so 200 frames are ample to bring it to
    // the target. The one pixel allowed below covers the rounding to whole pixels.
    for (int i = 0; i < 200; i++) s.stage.frame(0);
    EXPECT_LE(about->getBottomBound(), s.list.getBottomBound() + 1) << "the text's last row is in view";

    s.stage.press(Down);  // the end is in view: refused
    EXPECT_TRUE(last->m_highlightShaking);
    EXPECT_EQ(s.list.m_nextOffset, s.end());
    EXPECT_EQ(s.stage.focus(), last);

    s.backToAimThenMove(Up, aim, last, first);
}

TEST_F(ElementsTest, UpScrollsBackThroughContentBeforeTheFirstItemThenShakes) {
    ShakeItem* top = nullptr;
    Element* second = nullptr;
    ScrollStage s([&](vro::elm::List& list) {
        list.addItem(new vro::elm::TextBlock(aboutText()));
        list.addItem(new vro::elm::CategoryHeader("Settings"));
        list.addItem(top = new ShakeItem("Top"));
        list.addItem(second = new vro::elm::ListItem("Second"));
    });
    ASSERT_EQ(s.stage.focus(), top);
    const float aim = s.list.m_nextOffset;
    // More than one step above the view, so the loop scrolls at least twice and its last step is
    // cut off at 0.
    ASSERT_GT(aim, Step) << "the content before the item reaches above the view";

    float expected = aim;
    while (expected > 0) {
        s.stage.press(Up);
        expected = std::max(expected - Step, 0.0f);
        ASSERT_EQ(s.list.m_nextOffset, expected);
        ASSERT_EQ(s.stage.focus(), top);
        ASSERT_FALSE(top->m_highlightShaking);
    }
    // The top of the content is in view and no child above takes the focus, so nothing is left to
    // do but refuse the move.
    s.stage.press(Up);
    EXPECT_TRUE(top->m_highlightShaking);
    EXPECT_EQ(s.list.m_nextOffset, 0);

    s.backToAimThenMove(Down, aim, top, second);
}

TEST_F(ElementsTest, DpadMoveWithTheContentsEndInViewShakesAtOnce) {
    struct Case {
        const char* what;
        StageGui::Fill fill;
        int downs;  // presses onto the last item
    };
    const auto items = [](int n) {
        return [n](vro::elm::List& list) {
            for (int i = 0; i < n; i++) list.addItem(new ShakeItem("Item " + std::to_string(i)));
        };
    };
    // Two ways for the end to be in view already: content that fits, and a long list whose last
    // item is focused, where the aim has brought the end into view.
    const Case cases[] = {
        {"everything fits, a text block last",
         [](vro::elm::List& list) {
             list.addItem(new ShakeItem("Only"));
             list.addItem(new vro::elm::TextBlock("A short note."));
         },
         0},
        {"all focusable and taller than the view", items(20), 19},
    };
    for (const Case& c : cases) {
        ScrollStage s(c.fill);
        for (int i = 0; i < c.downs; i++) s.stage.press(Down);
        // The cast holds because the only entries here that take the focus are ShakeItems; the
        // text block doesn't take it.
        auto* last = static_cast<ShakeItem*>(s.stage.focus());
        ASSERT_EQ(s.list.getIndexInList(last), c.downs) << c.what;
        const float aim = s.list.m_nextOffset;
        s.stage.press(Down);
        EXPECT_TRUE(last->m_highlightShaking) << c.what;
        // The target may already lie past the content's end at this point, and the refused press
        // must not pull it back.
        EXPECT_EQ(s.list.m_nextOffset, aim) << c.what;
        EXPECT_EQ(s.stage.focus(), last) << c.what;
    }
    ScrollStage fits(cases[0].fill);
    auto* only = static_cast<ShakeItem*>(fits.stage.focus());
    fits.stage.press(Up);
    EXPECT_TRUE(only->m_highlightShaking) << "Up on the first item of a list that fits";
}

TEST_F(ElementsTest, HeldDownScrollsARowEveryRepeatThenShakes) {
    ShakeItem* last = nullptr;
    ScrollStage s([&](vro::elm::List& list) {
        list.addItem(last = new ShakeItem("Last"));
        list.addItem(new vro::elm::TextBlock(aboutText()));
    });
    ASSERT_EQ(s.stage.focus(), last);
    // Held: a step on the first frame, then every 4th frame past the 20-frame delay.
    float expected = s.list.m_nextOffset;
    int frame = 0;
    for (; expected < s.end(); frame++) {
        // The press itself acts on frame 0. The first multiple of 4 past the delay is frame 24, so
        // further steps come on frames 24, 28, 32 and so on.
        const bool repeats = frame == 0 || (frame > 20 && frame % 4 == 0);
        if (repeats) expected = std::min(expected + Step, s.end());
        // The key is newly down on frame 0 only and held on each frame; the later steps come from
        // the hold alone.
        s.stage.frame(frame == 0 ? Down : 0, Down);
        ASSERT_EQ(s.list.m_nextOffset, expected) << "frame " << frame;
        ASSERT_FALSE(last->m_highlightShaking) << "frame " << frame;
    }
    // Passing frame 28 means that at least the repeats on frames 24 and 28 took part, and not just
    // the first press.
    ASSERT_GT(frame, 28) << "several repeats were needed";
    // The next repeat finds the end in view: the one shake of this hold.
    for (; frame % 4 != 0; frame++) s.stage.frame(0, Down);
    // The frames up to the next multiple of 4 do nothing, so the item is still at rest right
    // before the repeat that is refused.
    EXPECT_FALSE(last->m_highlightShaking);
    s.stage.frame(0, Down);
    EXPECT_TRUE(last->m_highlightShaking);
    EXPECT_EQ(s.list.m_nextOffset, s.end());
}

}  // namespace
}  // namespace vireo::test
