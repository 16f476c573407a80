// The input dispatch and the focus logic of Gui, driven frame by frame on a test overlay().
#include "fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace rt;
using vro::InputMode;

constexpr u64 A = HidNpadButton_A, B = HidNpadButton_B, Down = HidNpadButton_Down, Up = HidNpadButton_Up,
              Left = HidNpadButton_Left, StickLDown = HidNpadButton_StickLDown;

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    /// A new overlay showing one screen with a list of `items`, and a fresh dispatch state.
    void fresh(int items = 3) {
        vro::cfg::FramebufferWidth = 448;
        vro::cfg::FramebufferHeight = 720;
        vro::impl::dispatchState = {};
        Element::setInputMode(InputMode::Controller);
        journal.lines.clear();
        owned = std::make_unique<TestOverlay>(journal, items);
        owned->changeTo(owned->loadInitialGui());
    }

    Screen* screen() { return overlay().screen(); }
    List* list() { return screen()->list; }
    Element* focus() { return screen()->getFocusedElement(); }
    int focusIndex() { return list()->indexOf(focus()); }

    /// Places the first focus on item 0 and releases everything, so the repeat counter is 0.
    void settle() {
        overlay().frame(0);
        overlay().frame(0);
        journal.lines.clear();
    }

    TestOverlay& overlay() { return *owned; }

    Journal journal;
    std::unique_ptr<TestOverlay> owned;
};

TEST_F(Dispatch, FirstFrameOfAScreenPlacesTheFocus) {
    overlay().frame(0);
    EXPECT_EQ(focusIndex(), 0);
    EXPECT_TRUE(screen()->initialFocusSet());
    EXPECT_TRUE(journal.contains("move 0"));  // asked of the top element, direction None
    // Clicks and input start with the next frame: the new focus was not yet the frame's focus.
    EXPECT_FALSE(journal.contains("click item0 0x0"));
    EXPECT_TRUE(journal.contains("hook 0x0 0x0"));
}

TEST_F(Dispatch, HeldDirectionRepeats) {
    // The press moves at once, then on the 24th, 28th, 32nd ... frame after it. When the press
    // itself had to place the first focus, the counter starts at 1 and the first move is on frame 24.
    struct Case {
        const char* what;
        bool focusedBefore;
        std::vector<int> moves;
    };
    const Case cases[] = {
        {"focused", true, {0, 24, 28, 32, 36}},
        {"no focus yet", false, {24, 28, 32, 36}},
    };
    for (const auto& c : cases) {
        fresh(50);
        if (c.focusedBefore) {
            settle();
        } else {
            overlay().frame(0);
            screen()->removeFocus();
        }
        std::vector<int> moves;
        int index = focusIndex();
        for (int frame = 0; frame < 40; frame++) {
            overlay().frame(frame == 0 ? Down : 0, Down);
            if (index >= 0 && focusIndex() != index) moves.push_back(frame);  // not the placement
            index = focusIndex();
        }
        EXPECT_EQ(moves, c.moves) << c.what;
        overlay().frame(0);
    }
}

TEST_F(Dispatch, StickDirectionsCountAsTheirGroup) {
    settle();
    overlay().frame(0, StickLDown);
    EXPECT_EQ(focusIndex(), 1);
    // D-pad and stick down together are still one group.
    overlay().frame(0, 0);
    overlay().frame(Down, Down | StickLDown);
    EXPECT_EQ(focusIndex(), 2);
}

TEST_F(Dispatch, TwoDirectionsMoveNothingAndResetTheRepeat) {
    settle();
    overlay().frame(Down, Down);
    ASSERT_EQ(focusIndex(), 1);
    for (int i = 0; i < 30; i++) overlay().frame(0, Down | Left);
    EXPECT_EQ(focusIndex(), 1);
    // Back to one group: the counter restarted, so it moves at once.
    overlay().frame(0, Up);
    EXPECT_EQ(focusIndex(), 0);
}

TEST_F(Dispatch, BackWithFocus) {
    auto* second = overlay().push(3);
    settle();
    ASSERT_EQ(screen(), second);

    // B while exactly one direction is held does not go back.
    overlay().frame(B, B | Down);
    EXPECT_EQ(screen(), second);
    // B with two directions held does.
    overlay().frame(B, B | Up | Left);
    EXPECT_NE(screen(), second);
    EXPECT_EQ(overlay().hides, 0);
}

TEST_F(Dispatch, BackWithFocusAsksTheHookWithTheWholeInput) {
    settle();
    screen()->hookResult = true;
    overlay().frame(B, B);
    EXPECT_EQ(overlay().hides, 0);
    EXPECT_EQ(journal.lines.back(), "hook 0x2 0x2");
    screen()->hookResult = false;
    overlay().frame(B, B);
    EXPECT_EQ(overlay().hides, 1);  // the only screen, without CloseOnExit: hide
}

TEST_F(Dispatch, BackWithoutFocusOffersBAlone) {
    overlay().frame(0);
    screen()->removeFocus();
    journal.lines.clear();
    screen()->hookResult = true;
    const HidTouchState finger = touchAt(10, 10);
    overlay().frame(B | A, B | A | Down, &finger);
    // The root is on every focus path, so it is offered B as a focused element's B would reach it.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"click list 0x2", "hook 0x2 0x0"}));
    EXPECT_EQ(screen()->lastHookTouch.x, 0u);
    EXPECT_EQ(screen()->lastHookTouch.y, 0u);
    EXPECT_EQ(overlay().hides, 0);
    EXPECT_TRUE(list()->touches.empty());  // the frame ends there
    EXPECT_EQ(focus(), nullptr);

    screen()->hookResult = false;
    overlay().frame(B, B);
    EXPECT_EQ(overlay().hides, 1);
}

TEST_F(Dispatch, DirectionWithoutFocusOnlyPlacesIt) {
    settle();
    overlay().frame(0, Down);  // held, but the press is long gone: the focus moved once
    overlay().frame(0);
    screen()->removeFocus();
    journal.lines.clear();
    overlay().frame(Down, Down);
    EXPECT_EQ(focusIndex(), 0);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"move 0", "focus item0", "hook 0x8000 0x8000"}));
}

TEST_F(Dispatch, ClickAndInputBubbleToTheRoot) {
    settle();
    overlay().frame(A, A);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"click item0 0x1", "click list 0x1", "input item0 0x1",
                                                       "input list 0x1", "hook 0x1 0x1"}));
}

TEST_F(Dispatch, ConsumedClickStopsEverythingButTheHook) {
    settle();
    list()->item(0)->setClickListener([](u64 keys) { return (keys & HidNpadButton_A) != 0; });
    overlay().frame(A | Down, A | Down);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"click item0 0x8001", "hook 0x8001 0x8001"}));
    EXPECT_EQ(focusIndex(), 0);
}

TEST_F(Dispatch, HookThatConsumesStopsNavigation) {
    settle();
    screen()->hookResult = true;
    overlay().frame(Down, Down);
    EXPECT_EQ(focusIndex(), 0);
}

TEST_F(Dispatch, RefusedMoveShakesOncePerPress) {
    settle();
    overlay().frame(Down, Down);
    overlay().frame(0);
    overlay().frame(Down, Down);
    overlay().frame(0);
    ASSERT_EQ(focusIndex(), 2);  // the last item
    Item* last = list()->item(2);
    ASSERT_FALSE(last->shaking());

    std::vector<int> shakes;
    for (int frame = 0; frame < 60; frame++) {
        overlay().frame(frame == 0 ? Down : 0, Down);
        if (last->shaking()) {
            shakes.push_back(frame);
            EXPECT_EQ(last->shakeDirection(), FocusDirection::Down);
            last->stopShaking();
        }
    }
    EXPECT_EQ(shakes, std::vector<int>{0});

    overlay().frame(0);
    overlay().frame(Down, Down);
    EXPECT_TRUE(last->shaking()) << "releasing re-arms the shake";
    last->stopShaking();

    // After a successful move, the next refusal shakes even while the direction stays held.
    overlay().frame(0);
    overlay().frame(Up, Up);
    ASSERT_EQ(focusIndex(), 1);
    Item* middle = list()->item(1);
    for (int frame = 1; frame < 30; frame++) overlay().frame(0, Up);  // moves at 24, refused at 28
    ASSERT_EQ(focusIndex(), 0);
    EXPECT_FALSE(middle->shaking());
    EXPECT_TRUE(list()->item(0)->shaking());
}

TEST_F(Dispatch, TouchPhasesAndThresholds) {
    // The distance from the first contact: 31 px (961) is still a hold, 32 px (1024) a scroll,
    // and a scroll stays one back at the start.
    struct Step {
        u32 x, y;
        TouchEvent event;
        InputMode mode;
    };
    const Step steps[] = {
        {100, 100, TouchEvent::Touch, InputMode::Touch},      {131, 100, TouchEvent::Hold, InputMode::Touch},
        {122, 122, TouchEvent::Hold, InputMode::Touch},       {100, 131, TouchEvent::Hold, InputMode::Touch},
        {132, 100, TouchEvent::Scroll, InputMode::TouchScroll}, {100, 100, TouchEvent::Scroll, InputMode::TouchScroll},
    };
    settle();
    ASSERT_NE(focus(), nullptr);
    s32 prevX = 0, prevY = 0;
    for (const auto& s : steps) {
        const HidTouchState t = touchAt(s.x, s.y);
        overlay().frame(0, 0, &t);
        ASSERT_FALSE(list()->touches.empty());
        const TouchRecord& r = list()->touches.back();
        EXPECT_EQ(r.event, s.event) << s.x << "," << s.y;
        EXPECT_EQ(Element::getInputMode(), s.mode) << s.x << "," << s.y;
        EXPECT_EQ(r.currX, static_cast<s32>(s.x));
        EXPECT_EQ(r.currY, static_cast<s32>(s.y));
        EXPECT_EQ(r.prevX, prevX);
        EXPECT_EQ(r.prevY, prevY);
        EXPECT_EQ(r.initialX, 100);
        EXPECT_EQ(r.initialY, 100);
        prevX = static_cast<s32>(s.x);
        prevY = static_cast<s32>(s.y);
    }
    EXPECT_EQ(focus(), nullptr) << "a touch drops the focus";

    const size_t before = list()->touches.size();
    overlay().frame(0);
    overlay().frame(0);
    ASSERT_EQ(list()->touches.size(), before + 1) << "one release";
    const TouchRecord& r = list()->touches.back();
    EXPECT_EQ(r.event, TouchEvent::Release);
    EXPECT_EQ(r.currX, 100);
    EXPECT_EQ(r.prevX, 100);
    EXPECT_EQ(r.initialX, 100);
    EXPECT_EQ(Element::getInputMode(), InputMode::Controller);

    // The next touch starts over as a tap.
    const HidTouchState t = touchAt(300, 300);
    overlay().frame(0, 0, &t);
    EXPECT_EQ(list()->touches.back().event, TouchEvent::Touch);
    EXPECT_EQ(list()->touches.back().prevX, 0);
}

TEST_F(Dispatch, FarApartTouchPointsDoNotOverflow) {
    settle();
    const HidTouchState a = touchAt(0, 0), b = touchAt(0xFFFFFFFFu, 0xFFFFFFFFu);
    overlay().frame(0, 0, &a);
    overlay().frame(0, 0, &b);
    EXPECT_EQ(list()->touches.back().event, TouchEvent::Scroll);
}

TEST_F(Dispatch, FooterTapGoesBack) {
    struct Case {
        const char* what;
        std::vector<HidTouchState> path;
        bool hookRefuses;
        int hides;
        bool rootTakesB = false;
    };
    const Case cases[] = {
        {"tap in the back area", {touchAt(100, 700)}, false, 1},
        {"hook refuses", {touchAt(100, 700)}, true, 0},
        {"the root takes B (a dialog)", {touchAt(100, 700)}, false, 0, true},
        {"edges are outside", {touchAt(150, 700)}, false, 0},
        {"top edge is outside", {touchAt(100, 647)}, false, 0},
        {"last pixel inside", {touchAt(149, 648)}, false, 1},
        {"drag into the area", {touchAt(300, 400), touchAt(100, 700)}, false, 0},
        {"drag out of the area", {touchAt(100, 700), touchAt(300, 400)}, false, 0},
        {"drag within the area", {touchAt(10, 660), touchAt(140, 715)}, false, 1},
    };
    for (const auto& c : cases) {
        fresh();
        settle();
        screen()->hookResult = c.hookRefuses;
        list()->clickResult = c.rootTakesB;
        for (const auto& t : c.path) overlay().frame(0, 0, &t);
        journal.lines.clear();
        overlay().frame(0);
        EXPECT_EQ(overlay().hides, c.hides) << c.what;
        if (c.hides || c.hookRefuses || c.rootTakesB) {
            EXPECT_TRUE(journal.contains("click list 0x2")) << c.what;
            EXPECT_TRUE(journal.contains("hook 0x2 0x0")) << c.what;
        }
        overlay().frame(0);
        EXPECT_EQ(overlay().hides, c.hides) << c.what << ": only once";
    }
}

TEST_F(Dispatch, TouchBesideTheOverlayHides) {
    struct Case {
        const char* what;
        std::vector<HidTouchState> path;
        int hides;
    };
    const Case cases[] = {
        {"first frame at the right edge", {touchAt(448, 300)}, 1},
        {"last column of the overlay", {touchAt(447, 300)}, 0},
        {"short move across the edge", {touchAt(430, 300), touchAt(460, 300)}, 1},
        {"drag that became a scroll", {touchAt(300, 300), touchAt(460, 300)}, 0},
    };
    for (const auto& c : cases) {
        fresh();
        settle();
        for (const auto& t : c.path) overlay().frame(0, 0, &t);
        EXPECT_EQ(overlay().hides, c.hides) << c.what;
    }
}

TEST_F(Dispatch, HandlerThatLeavesTheScreenEndsTheFrame) {
    // The listener goes back, which takes the screen with the listener's own element off the
    // stack, and still answers false: nothing of the old screen may be touched afterwards by the
    // dispatch. The screen is whole until the listener returns, and deleted with the dispatch.
    struct Dying : Screen {
        Dying(int items, Journal& j) : Screen(items, j), journal(j) {}
        ~Dying() override { journal.add("deleted"); }
        Journal& journal;
    };
    auto* second = static_cast<Screen*>(overlay().changeTo(std::make_unique<Dying>(2, journal)).get());
    settle();
    ASSERT_EQ(screen(), second);
    list()->item(0)->setClickListener([this, second](u64 keys) {
        if (!(keys & A)) return false;
        overlay().goBack();
        journal.add("left, item " + std::to_string(second->list->indexOf(second->list->item(1))));
        return false;
    });
    overlay().frame(A, A);
    EXPECT_NE(screen(), second);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"click item0 0x1", "left, item 1", "deleted"}));
}

TEST_F(Dispatch, AFocusLeftInReplacedFrameContentIsDroppedBeforeTheNextDispatch) {
    // Frames of input with no drawing between them: the frame frees the replaced list only when
    // it draws, and the next dispatch must neither click it nor keep the focus there.
    class FrameScreen : public vro::Gui {
    public:
        explicit FrameScreen(Journal& journal) : m_journal(journal) {}
        Element* createUI() override {
            frame = new vro::elm::HeaderOverlayFrame(175);
            frame->setContent(first = new List(2, m_journal));
            return frame;
        }
        vro::elm::HeaderOverlayFrame* frame = nullptr;
        List* first = nullptr;

    private:
        Journal& m_journal;
    };
    auto& gui = overlay().changeTo(std::make_unique<FrameScreen>(journal));
    auto* screen = static_cast<FrameScreen*>(gui.get());
    List* second = new List(2, journal);
    screen->first->item(0)->setClickListener([&](u64 keys) {
        if (keys & A) screen->frame->setContent(second);
        return (keys & A) != 0;
    });
    settle();
    overlay().frame(A, A);
    journal.lines.clear();
    overlay().frame(A, A);
    EXPECT_EQ(screen->getFocusedElement(), second->item(0)) << "a first focus placed in the new content";
    EXPECT_TRUE(screen->initialFocusSet());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"unfocus item0", "move 0", "focus item0"}))
        << "the old entry is neither clicked nor focused again";
}

TEST_F(Dispatch, NoScreenOrNoTopElement) {
    TestOverlay empty{journal};
    journal.lines.clear();
    empty.frame(B, B);  // no screen: nothing happens
    EXPECT_EQ(empty.hides, 0);

    class Bare : public vro::Gui {
    public:
        Element* createUI() override { return nullptr; }
    };
    empty.changeTo(std::make_unique<Bare>());
    const HidTouchState t = touchAt(500, 10);
    empty.frame(A | Down, Down, &t);
    EXPECT_EQ(empty.hides, 0);
    empty.frame(B);
    EXPECT_EQ(empty.hides, 1);
}

// Gui::requestFocus on its own.

TEST_F(Dispatch, RequestFocusWithoutElementOnlyShakes) {
    settle();
    Item* item = list()->item(0);
    screen()->requestFocus(nullptr, FocusDirection::Left, false);
    EXPECT_FALSE(item->shaking());
    EXPECT_TRUE(journal.lines.empty());
    screen()->requestFocus(nullptr, FocusDirection::Left, true);
    EXPECT_TRUE(item->shaking());
    EXPECT_EQ(item->shakeDirection(), FocusDirection::Left);
    EXPECT_EQ(focus(), item);
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(Dispatch, RequestFocusAnsweredWithTheSameElement) {
    settle();
    Item* item = list()->item(0);
    item->triggerClickAnimation();
    screen()->requestFocus(list(), FocusDirection::Up, true);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"move 1", "unfocus item0", "focus item0"}));
    EXPECT_TRUE(item->shaking());
    EXPECT_EQ(item->shakeDirection(), FocusDirection::Up);
    EXPECT_EQ(item->clickProgress(), 0);
}

TEST_F(Dispatch, RemoveFocus) {
    settle();
    Item* item = list()->item(0);
    screen()->removeFocus(list()->item(1));  // not the focused one: kept
    EXPECT_EQ(focus(), item);
    screen()->removeFocus();
    EXPECT_EQ(focus(), nullptr);
    EXPECT_FALSE(item->focused());
}

TEST_F(Dispatch, ChangeToAndGoBack) {
    settle();
    Screen* first = screen();
    list()->item(0)->triggerClickAnimation();
    Screen* second = overlay().push(1);
    EXPECT_EQ(first->list->item(0)->clickProgress(), 0) << "leaving a screen stops its click flash";
    EXPECT_EQ(second->getFocusedElement(), nullptr);
    EXPECT_NE(second->getTopElement(), nullptr);
    overlay().frame(0);
    EXPECT_EQ(second->list->indexOf(second->getFocusedElement()), 0);

    overlay().goBack();
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(first->list->indexOf(first->getFocusedElement()), 0) << "the lower screen keeps its focus";
    overlay().goBack();
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(overlay().hides, 1);
    EXPECT_FALSE(overlay().shouldClose());
}

}  // namespace
