// The root frame's layout, drawing and touch routing, and the custom drawer's clipping.
#include "elements_support.hpp"

namespace vireo::test {
namespace {

using vro::elm::CustomDrawer;
using vro::elm::HeaderOverlayFrame;

// Tests HeaderOverlayFrame and CustomDrawer by their rectangles, by pixels read back from the
// framebuffer and by the touches a Box records. The fixture gives one frame a content box and a
// header, and both are laid out as soon as they are set. The footer tests draw a frame, change the
// hints, collect the damage and draw again in a cleared buffer to compare whole snapshots. The
// last tests build their own objects to check when replaced parts are deleted and how a drawer is
// clipped.
struct Rect {
    s32 x, y, w, h;
    bool operator==(const Rect&) const = default;
};

Rect rectOf(const Element& e) { return {e.getX(), e.getY(), e.getWidth(), e.getHeight()}; }

// GoogleTest finds this operator through the argument's namespace, so a failed comparison prints
// the four numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// The content and header are created with new and never deleted here, because the frame owns them
// once they are set and deletes them in its destructor.
class FrameTest : public ElementsTest {
protected:
    HeaderOverlayFrame frame{175};
    // The negative height makes Box keep the rectangle its container assigns, so the tests can
    // read the frame's own arithmetic from it.
    Box* content = new Box(-1);
    CustomDrawer* header = new CustomDrawer([](Renderer*, s32, s32, s32, s32) {});

    void SetUp() override {
        ElementsTest::SetUp();
        frame.setContent(content);
        frame.setHeader(header);
    }
};

TEST_F(FrameTest, LaysOutHeaderAndContentAroundTheFooter) {
    EXPECT_EQ(rectOf(frame), (Rect{0, 0, 448, 720}));
    // The content begins under the 175 pixel header and reaches 175 + 472 = 647, the row of the
    // footer separator. Its right bound is 35 + 363 = 398.
    EXPECT_EQ(rectOf(*content), (Rect{35, 175, 363, 472}));
    EXPECT_EQ(rectOf(*header), (Rect{0, 0, 448, 175}));
    EXPECT_EQ(content->getParent(), &frame);
    EXPECT_EQ(header->getParent(), &frame);
}

TEST_F(FrameTest, DrawsBackgroundEdgeLineAndFooterSeparator) {
    frame.frame(&renderer);
    const u16 background = vro::style::color::ColorFrameBackground.rgba;
    EXPECT_EQ(px(200, 100), background);
    EXPECT_EQ(px(447, 300), Color(2, 2, 2, 15).rgba) << "edge line";
    EXPECT_EQ(px(446, 300), background);
    EXPECT_EQ(px(14, 647), background);
    EXPECT_EQ(px(15, 647), 0xFFFF) << "separator starts at x 15";
    EXPECT_EQ(px(432, 647), 0xFFFF) << "separator ends at x 432";
    EXPECT_EQ(px(433, 647), background);
    EXPECT_EQ(px(200, 646), background);
    EXPECT_EQ(px(200, 648), background);

    // Accepts any pixel that differs from the background, so the check does not depend on the
    // shapes of the glyphs.
    bool footerText = false;
    for (s32 y = 670; y < 700; y++)
        for (s32 x = 30; x < 200; x++) footerText |= px(x, y) != background;
    EXPECT_TRUE(footerText) << "the Back and OK hints are drawn below the separator";
}

// A screen sets its own footer hints: the footer shows them in place of "Back" and "OK" (the
// rest of the screen unchanged), the change damages the screen so that the old hints go, and the
// defaults given back draw the frame exactly as before.
TEST_F(FrameTest, FooterHintsAreTheScreensToSet) {
    frame.frame(&renderer);
    const std::vector<u16> plain = snapshot();
    vro::gfx::Region damage;
    // Collected once before the change, so that damage reaching the footer in the second call can
    // be put down to the new hints.
    frame.collectDamage(damage);
    EXPECT_TRUE(damage.empty() || damage.bounds().y1 < 670) << "the hints' row has not changed yet";
    damage.clear();

    // The literals are split because a hex escape takes in every hex digit that follows. Without
    // the break, the c of "ck" and the f's of "ffnen" would be read as part of the escape.
    frame.setFooterHints("Zur\xc3\xbc" "ck", "\xc3\x96" "ffnen");
    EXPECT_EQ(frame.getFooterHints(), "\xEE\x83\xA1  Zur\xc3\xbc" "ck     \xEE\x83\xA0  \xc3\x96" "ffnen");
    frame.collectDamage(damage);
    ASSERT_FALSE(damage.empty());
    EXPECT_TRUE(damage.bounds().y1 >= 720 && damage.bounds().x0 == 0 && damage.bounds().x1 == 448)
        << "the footer is drawn anew";
    nextFrame();
    frame.frame(&renderer);
    const std::vector<u16> german = snapshot();
    // Holds the size of the snapshot while no difference is found. The snapshot runs row by row,
    // so dividing the index by 448 gives the row, and 648 is the first one below the separator.
    size_t firstDifference = german.size();
    for (size_t i = 0; i < german.size() && firstDifference == german.size(); ++i)
        if (german[i] != plain[i]) firstDifference = i;
    ASSERT_LT(firstDifference, german.size()) << "the hints changed";
    EXPECT_GE(firstDifference / 448, 648u) << "only below the footer's separator";

    // An empty text removes its whole hint, with the glyph and the spacing, so the string starts
    // directly with the OK glyph.
    frame.setFooterHints("", "OK");
    EXPECT_EQ(frame.getFooterHints(), "\xEE\x83\xA0  OK") << "no B hint";
    frame.setFooterHints("Back", "OK");
    nextFrame();
    frame.frame(&renderer);
    EXPECT_EQ(snapshot(), plain);
}

// A screen's further hints follow its Back and OK hints at a fixed gap wherever a language makes
// those end, and a change of them alone redraws the footer.
TEST_F(FrameTest, FurtherHintsFollowTheBackAndOkHints) {
    struct Case {
        std::optional<std::string> back, ok;
    };
    // Covers the default texts, longer translated ones and no Back or OK hint at all, because the
    // start of the further hints depends on the width of what precedes them.
    const Case cases[] = {{std::nullopt, std::nullopt}, {"Zur\xc3\xbc" "ck", "\xc3\x96" "ffnen"}, {"", ""}};
    const u16 background = vro::style::color::ColorFrameBackground.rgba;
    // Tells whether any footer pixel from x0 up to but not including x1 differs from the
    // background. An empty range gives false.
    const auto marked = [&](s32 x0, s32 x1) {
        for (s32 y = 650; y < 720; y++)
            for (s32 x = x0; x < x1; x++)
                if (px(x, y) != background) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back.value_or("(default)"));
        frame.setFooterHints(c.back, c.ok);
        nextFrame();
        frame.frame(&renderer);
        const std::vector<u16> without = snapshot();
        vro::gfx::Region before;
        frame.collectDamage(before);
        EXPECT_TRUE(before.empty() || before.bounds().y1 < 670) << "the footer has not changed yet";

        frame.setFooterHints(c.back, c.ok, "\xEE\x82\xA3 Star");
        EXPECT_EQ(frame.getMoreFooterHints(), "\xEE\x82\xA3 Star");
        vro::gfx::Region damage;
        frame.collectDamage(damage);
        EXPECT_TRUE(!damage.empty() && damage.bounds().y1 >= 720) << "the further hints alone damage the footer";
        nextFrame();
        frame.frame(&renderer);
        const std::string& hints = frame.getFooterHints();
        // The Back and OK hints end at HintsX plus their measured width at size 23. If both are
        // empty the width and the gap are dropped, so the further hints start at HintsX itself.
        const s32 end = HeaderOverlayFrame::HintsX +
                        (hints.empty() ? 0 : static_cast<s32>(renderer.measureString(hints.c_str(), false, 23).first));
        const s32 start = end + (hints.empty() ? 0 : HeaderOverlayFrame::MoreHintsGap);
        EXPECT_FALSE(marked(end, start)) << "the gap stays clear";
        EXPECT_TRUE(marked(start, start + 40)) << "the further hints start after the gap";
        const std::vector<u16> with = snapshot();
        // Everything left of the further hints must match the earlier snapshot over the full
        // height. ASSERT stops at the first mismatch instead of reporting thousands of pixels.
        for (s32 y = 0; y < 720; y++)
            for (s32 x = 0; x < start; x++)
                ASSERT_EQ(with[size_t(y) * 448 + size_t(x)], without[size_t(y) * 448 + size_t(x)]) << x << "," << y;
    }
}

TEST_F(FrameTest, RoutesTouchesInsideTheContentOnly) {
    struct Case {
        s32 x, y;
        bool forwarded;
    };
    content->consumesTouch = true;
    // The content's far edges are included: (398, 647) is its last corner and is forwarded, while
    // x 399 and x 34 fall just outside.
    for (const Case c : {Case{35, 175, true}, Case{398, 647, true}, Case{399, 300, false}, Case{34, 300, false},
                         Case{100, 50, false} /* header */, Case{100, 700, false} /* footer */}) {
        content->touches.clear();
        EXPECT_EQ(frame.onTouch(TouchEvent::Touch, c.x, c.y, 0, 0, c.x, c.y), c.forwarded) << c.x << "," << c.y;
        EXPECT_EQ(content->touches.size(), c.forwarded ? 1u : 0u) << c.x << "," << c.y;
    }
    content->touches.clear();
    // The last two arguments are where the touch began. This release began on the header, so it is
    // dropped, and the hold below is dropped although it began on the content, because its current
    // position is in the footer.
    EXPECT_FALSE(frame.onTouch(TouchEvent::Release, 100, 700, 100, 700, 100, 50));
    EXPECT_FALSE(frame.onTouch(TouchEvent::Hold, 100, 700, 100, 700, 100, 300));
    EXPECT_TRUE(content->touches.empty()) << "other phases outside the content are not delivered";
    EXPECT_TRUE(frame.onTouch(TouchEvent::Release, 100, 700, 100, 700, 100, 300));
    EXPECT_EQ(content->touches.size(), 1u) << "the release of a touch begun on the content reaches it anywhere";
}

TEST_F(FrameTest, ForwardsFocusRequestsToTheContent) {
    EXPECT_EQ(frame.requestFocus(nullptr, FocusDirection::None), content);
    HeaderOverlayFrame empty{175};
    EXPECT_EQ(empty.requestFocus(nullptr, FocusDirection::None), nullptr);
    EXPECT_FALSE(empty.onTouch(TouchEvent::Touch, 100, 300, 0, 0, 100, 300));
}

TEST_F(ElementsTest, ReplacedPartsLeaveTheTreeAtOnceAndAreDeletedAtTheNextDraw) {
    std::vector<const Element*> deleted;
    // Box can already report its deletion, but a CustomDrawer cannot, so this subclass adds the
    // same record for the headers.
    struct CountedDrawer : CustomDrawer {
        std::vector<const Element*>* deletions;
        explicit CountedDrawer(std::vector<const Element*>* d)
            : CustomDrawer([](Renderer*, s32, s32, s32, s32) {}), deletions(d) {}
        ~CountedDrawer() override { deletions->push_back(this); }
    };
    // Lives on the heap so that the test can delete it at a chosen moment and still read the list,
    // which must outlive all the elements.
    auto* frame = new HeaderOverlayFrame(175);
    auto* first = new Box(0);
    auto* second = new Box(0);
    first->deletions = second->deletions = &deleted;
    frame->setContent(first);
    frame->setContent(second);
    EXPECT_EQ(first->getParent(), nullptr) << "out of the tree at once";
    EXPECT_EQ(frame->requestFocus(nullptr, FocusDirection::None), second);
    EXPECT_TRUE(deleted.empty()) << "kept until the frame draws: a listener of it may still be running";
    frame->draw(&renderer);
    EXPECT_EQ(deleted, std::vector<const Element*>{first});
    // If the frame queued the current content as replaced, the next draw would delete it while it
    // is still in use and the count would become 2.
    frame->setContent(second);
    frame->draw(&renderer);
    EXPECT_EQ(deleted.size(), 1u) << "setting the same content again keeps it";

    auto* header = new CountedDrawer(&deleted);
    auto* replacedHeader = new CountedDrawer(&deleted);
    // No draw happens between the replacement and the delete, so the first header is still waiting
    // and the destructor has to release it.
    frame->setHeader(replacedHeader);
    frame->setHeader(header);
    delete frame;
    EXPECT_EQ(deleted, (std::vector<const Element*>{first, second, header, replacedHeader}))
        << "destruction deletes the content, the header, then what was replaced since the last draw";
}

TEST_F(ElementsTest, CustomDrawerCannotDrawOutsideItsRectangle) {
    Rect given{};
    // Notes the rectangle it is given and then paints the whole screen, so the clip alone decides
    // which pixels turn white.
    CustomDrawer drawer([&](Renderer* r, s32 x, s32 y, s32 w, s32 h) {
        given = {x, y, w, h};
        r->drawRect(0, 0, 448, 720, Color(0xFFFF));
    });
    drawer.setBoundaries(50, 60, 30, 20);
    drawer.invalidate();
    EXPECT_EQ(rectOf(drawer), (Rect{50, 60, 30, 20})) << "a custom drawer has no layout of its own";
    EXPECT_EQ(drawer.requestFocus(nullptr, FocusDirection::None), nullptr);

    drawer.frame(&renderer);
    EXPECT_EQ(given, (Rect{50, 60, 30, 20}));
    EXPECT_EQ(px(50, 60), 0xFFFF);
    EXPECT_EQ(px(80, 80), 0xFFFF) << "the far edges pass the inclusive scissor test";
    EXPECT_EQ(px(49, 60), 0);
    EXPECT_EQ(px(50, 59), 0);
    EXPECT_EQ(px(81, 70), 0);
    EXPECT_EQ(px(60, 81), 0);

    // This pixel is far outside the drawer's rectangle and would stay zero if that rectangle were
    // still in force.
    renderer.drawRect(200, 200, 1, 1, Color(0xFFFF));
    EXPECT_EQ(px(200, 200), 0xFFFF) << "the drawer pops its scissor rectangle";
}

}  // namespace
}  // namespace vireo::test
