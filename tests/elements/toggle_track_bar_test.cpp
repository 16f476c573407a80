// The toggle item and the two track bars: keys, touch, and the track bar's focus feedback.
#include "elements_support.hpp"

#include <numbers>

namespace vireo::test {
namespace {

using vro::elm::StepTrackBar;
using vro::elm::ToggleListItem;
using vro::elm::TrackBar;

// One direction comes from the d-pad and the other from the right stick, so the bars are shown to
// answer to both sources.
constexpr u64 Left = HidNpadButton_Left;
constexpr u64 Right = HidNpadButton_StickRRight;

class TestToggle : public ToggleListItem {
public:
    using ToggleListItem::ToggleListItem;
    using ToggleListItem::m_clickAnimationProgress;
    using ToggleListItem::m_faint;
    using ToggleListItem::m_maxWidth;
    using ToggleListItem::m_value;
};

template <typename Bar>
class Testable : public Bar {
public:
    using Bar::Bar;
    using Bar::m_interactionLocked;
    using Bar::m_value;
    using Element::m_highlightShaking;

    // Runs one frame of input with the keys held and none newly pressed, and returns whether the
    // bar consumed it. The explicit this is needed because the base class depends on the template
    // parameter.
    bool hold(u64 keys) { return this->handleInput(0, keys, HidTouchState{}, {}, {}); }
};
using TestBar = Testable<TrackBar>;
using TestStepBar = Testable<StepTrackBar>;

TEST_F(ElementsTest, ToggleFlipsOnAOnlyAndPassesEveryKeyToItsListener) {
    TestToggle toggle("Wi-Fi", true, "Enabled", "Disabled");
    EXPECT_EQ(toggle.m_value, "Enabled");
    EXPECT_FALSE(toggle.m_faint);

    std::vector<bool> heard;
    toggle.setStateChangedListener([&](bool state) { heard.push_back(state); });
    // Captured by reference, so changing the variable later changes the listener's answer. The
    // second press is answered with false and still flips the state: the answer goes back to the
    // caller and does not veto the flip.
    bool clickResult = true;
    int clicks = 0;
    toggle.setClickListener([&](u64) {
        clicks++;
        return clickResult;
    });

    EXPECT_TRUE(toggle.onClick(HidNpadButton_A));
    EXPECT_FALSE(toggle.getState());
    EXPECT_EQ(toggle.m_value, "Disabled");
    EXPECT_TRUE(toggle.m_faint) << "the off state shows faint";
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_EQ(toggle.m_clickAnimationProgress, 22);

    clickResult = false;
    EXPECT_FALSE(toggle.onClick(HidNpadButton_A)) << "returns what the click listener returns";
    EXPECT_TRUE(toggle.getState());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(clicks, 2);

    // Other keys flip nothing but reach the click listener as on a list item (Y for a second
    // action), and a direction key ends the flash.
    std::vector<u64> keysHeard;
    toggle.setClickListener([&](u64 keys) {
        keysHeard.push_back(keys);
        return keys == HidNpadButton_Y;
    });
    // 5 is a marker for a flash under way: Y must leave it as it is, while a direction key must
    // clear it to 0.
    toggle.m_clickAnimationProgress = 5;
    EXPECT_TRUE(toggle.onClick(HidNpadButton_Y)) << "the listener's answer";
    EXPECT_EQ(toggle.m_clickAnimationProgress, 5);
    EXPECT_FALSE(toggle.onClick(HidNpadButton_AnyDown));
    EXPECT_EQ(toggle.m_clickAnimationProgress, 0);
    EXPECT_FALSE(toggle.onClick(0));
    EXPECT_TRUE(toggle.getState());
    EXPECT_EQ(keysHeard, (std::vector<u64>{HidNpadButton_Y, HidNpadButton_AnyDown, 0}));
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ElementsTest, TapFlipsTheToggle) {
    TestToggle toggle("Wi-Fi", false);
    toggle.setBoundaries(35, 175, 363, 70);
    std::vector<bool> heard;
    toggle.setStateChangedListener([&](bool state) { heard.push_back(state); });
    Element::setInputMode(InputMode::Touch);
    // After the event come the current, the previous and the initial position. The finger stays
    // inside the bounds, x 35 to 398 and y 175 to 245, and the listener hears true once, so touch
    // and release together make one flip.
    toggle.onTouch(TouchEvent::Touch, 100, 200, 0, 0, 100, 200);
    toggle.onTouch(TouchEvent::Release, 100, 200, 100, 200, 100, 200);
    EXPECT_TRUE(toggle.getState());
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(toggle.m_clickAnimationProgress, 0) << "a tap ends without the flash";
}

TEST_F(ElementsTest, ToggleSetStateShowsTheValueAgainWithoutTellingTheListener) {
    TestToggle toggle("Wi-Fi", true);
    int heard = 0;
    toggle.setStateChangedListener([&](bool) { heard++; });
    toggle.setBoundaries(35, 175, 363, 70);
    toggle.draw(&renderer);
    // Guards the check after setState: had drawing left the width at 0, that check would pass
    // without setState doing anything.
    ASSERT_NE(toggle.m_maxWidth, 0u);
    toggle.setState(true);
    EXPECT_EQ(toggle.m_maxWidth, 0u) << "the value is set again and measured at the next draw";
    EXPECT_EQ(toggle.m_value, "On");
    toggle.setState(false);
    EXPECT_EQ(toggle.m_value, "Off");
    EXPECT_EQ(heard, 0);

    toggle.setStateChangedListener(nullptr);
    EXPECT_NO_THROW(toggle.onClick(HidNpadButton_A)) << "an empty listener is replaced, not called";
    EXPECT_TRUE(toggle.getState());
}

TEST_F(ElementsTest, TrackBarMovesOneUnitPerFrameUntilItsEnds) {
    TestBar bar("\xEE\x84\xAC");
    std::vector<int> heard;
    bar.setValueChangedListener([&](u8 v) { heard.push_back(v); });
    struct Case {
        s16 from;
        u64 held;
        bool consumed;
        s16 to;
    };
    // Being consumed and moving the value are separate results. From 99, Right gives 100 and true;
    // from 100 it stays at 100 and gives false, so a key held against an end is not consumed. Left
    // and Right together are consumed although the value stays.
    for (const Case c : {Case{100, Right, false, 100}, Case{99, Right, true, 100}, Case{0, Left, false, 0},
                         Case{1, Left, true, 0}, Case{50, Left | Right, true, 50}, Case{50, 0, false, 50},
                         Case{50, HidNpadButton_A | HidNpadButton_Up, false, 50}}) {
        bar.m_value = c.from;
        heard.clear();
        EXPECT_EQ(bar.hold(c.held), c.consumed) << c.from << " held " << c.held;
        EXPECT_EQ(bar.m_value, c.to) << c.from << " held " << c.held;
        EXPECT_EQ(heard, c.to != c.from ? std::vector<int>{c.to} : std::vector<int>{});
    }
    bar.m_value = 10;
    for (int i = 0; i < 5; i++) bar.hold(Right);
    EXPECT_EQ(bar.getProgress(), 15) << "no initial delay";
    bar.setProgress(250);
    EXPECT_EQ(bar.getProgress(), 100);
}

TEST_F(ElementsTest, StepTrackBarStepsAtOnceThenRepeats) {
    TestStepBar bar("", 3);
    std::vector<int> heard;
    bar.setValueChangedListener([&](u8 step) { heard.push_back(step); });
    bar.hold(0);  // no direction: the shared repeat counter starts over

    std::vector<s16> values;
    for (int frame = 1; frame <= 25; frame++) {
        // The hold stands first in the condition, so the bar gets exactly one frame per pass
        // whatever it returns. The values are indexed from 0, so frame 22 is values[21].
        EXPECT_TRUE(bar.hold(Right) || bar.m_value == 100) << "frame " << frame;
        values.push_back(bar.m_value);
    }
    EXPECT_EQ(values[0], 50) << "the first frame moves one step";
    EXPECT_EQ(values[20], 50) << "frame 21 still waits";
    EXPECT_EQ(values[21], 100) << "the second step comes on frame 22";
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_FALSE(bar.hold(Right)) << "at the end a repeat frame is not consumed";

    bar.hold(0);
    // Both directions at once do not start the repeat wait either, so the Left that follows steps
    // in its very first frame, from 100 to 50.
    EXPECT_TRUE(bar.hold(Left | Right));
    EXPECT_EQ(bar.m_value, 100) << "both directions consume and change nothing";
    EXPECT_TRUE(bar.hold(Left)) << "the counter was reset: the step is immediate";
    EXPECT_EQ(bar.m_value, 50);
    EXPECT_TRUE(bar.hold(Left)) << "frames between steps are consumed";
    EXPECT_EQ(bar.m_value, 50);
}

TEST_F(ElementsTest, StepTrackBarKeysAndSetProgressLandOnTheSteps) {
    struct Case {
        size_t steps;
        std::vector<s16> positions;
    };
    // Steps are spaced by whole-number division: 7 steps leave 6 gaps of 100 / 6 = 16, which would
    // put the last at 96, yet the last is expected at 100. In the same way 4 steps give 33, 66 and
    // then 100.
    const Case cases[] = {{3, {0, 50, 100}}, {4, {0, 33, 66, 100}}, {7, {0, 16, 32, 48, 64, 80, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps");
        TestStepBar bar("", c.steps);
        std::vector<int> heard;
        bar.setValueChangedListener([&](u8 step) { heard.push_back(step); });
        const int last = static_cast<int>(c.steps) - 1;

        // One press per step to the end and back: each position once, each index heard once.
        std::vector<s16> visited;
        std::vector<int> indices;
        for (const u64 key : {Right, Left}) {
            bar.hold(0);
            // The empty frame after each step resets the repeat counter, so each hold(key) acts as
            // a new press and steps at once. The loop relies on the bar refusing the key at its
            // end: a bar that consumed it there would keep the loop running for ever.
            while (bar.hold(key)) {
                visited.push_back(bar.m_value);
                bar.hold(0);
            }
        }
        for (int i = 1; i <= last; i++) indices.push_back(i);
        for (int i = last - 1; i >= 0; i--) indices.push_back(i);
        std::vector<s16> expected;
        for (const int i : indices) expected.push_back(c.positions[static_cast<size_t>(i)]);
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(heard, indices);

        for (int i = 0; i <= last; i++) {
            bar.setProgress(static_cast<u8>(i));
            EXPECT_EQ(bar.m_value, c.positions[static_cast<size_t>(i)]);
            EXPECT_EQ(bar.getProgress(), i);
        }
        bar.setProgress(99);
        EXPECT_EQ(bar.getProgress(), last) << "a step past the last is the last";
    }
    TestStepBar bar("", 40);  // width 2: the last step, 100, is not 39 widths
    bar.setProgress(39);
    EXPECT_EQ(bar.m_value, 100);
    // 100 divided by the width of 2 would be 50, so the index of the last step cannot come from
    // that division alone. Left then lands on step 38, at 38 * 2 = 76, and not on 100 - 2 = 98.
    EXPECT_EQ(bar.getProgress(), 39);
    EXPECT_TRUE(bar.hold(Left));
    EXPECT_EQ(bar.m_value, 76);
}

TEST_F(ElementsTest, StepTrackBarKeepsAUsableNumberOfSteps) {
    // Counts for which 100 / (steps - 1) breaks down: 1 divides by zero, 0 wraps around in size_t,
    // and 102 and 300 give a width of 0, with which Left could not move. The bar must correct each
    // of them, and a step down from 100 shows that it did.
    for (const size_t steps : {size_t{0}, size_t{1}, size_t{102}, size_t{300}}) {
        TestStepBar bar("", steps);
        bar.m_value = 100;
        bar.hold(0);
        EXPECT_TRUE(bar.hold(Left)) << steps;
        EXPECT_LT(bar.m_value, 100) << steps;
        EXPECT_LE(bar.getProgress(), 100) << steps;
    }
}

class TrackBarTouchTest : public ElementsTest {
protected:
    // Track from x 62 + 35 = 97 over 363 - 95 = 268 pixels.
    static constexpr s32 X = 35, Y = 300, W = 363;
    static constexpr s32 TrackX = X + 62, TrackW = W - 95;

    // Does the part of a parent's layout. The height passed is 0 because the bar sets its own,
    // checked as 90 in the first test below.
    template <typename Bar>
    void place(Bar& bar) {
        bar.setBoundaries(X, Y, W, 0);
        bar.invalidate();
    }
};

TEST_F(TrackBarTouchTest, DraggingTheHandleSetsTheValueAndLocksTheBar) {
    TestBar bar("");
    place(bar);
    EXPECT_EQ(bar.getHeight(), 90);
    std::vector<int> heard;
    bar.setValueChangedListener([&](u8 v) { heard.push_back(v); });

    // The value is the distance along the track in percent, kept within 0 and 100: 134 of 268
    // pixels is 50, 67 is 25, a finger 40 pixels past the end gives 100, and X, 62 pixels before
    // the start, gives 0.
    EXPECT_TRUE(bar.onTouch(TouchEvent::Touch, TrackX + TrackW / 2, Y + 40, 0, 0, TrackX + TrackW / 2, Y + 40));
    EXPECT_TRUE(bar.m_interactionLocked);
    EXPECT_EQ(bar.getProgress(), 50);
    EXPECT_TRUE(bar.onTouch(TouchEvent::Scroll, TrackX + TrackW + 40, Y + 120, TrackX, Y, TrackX + TrackW / 2, Y + 40))
        << "the bar keeps the touch while the finger strays";
    EXPECT_EQ(bar.getProgress(), 100);
    EXPECT_TRUE(bar.onTouch(TouchEvent::Hold, TrackX + TrackW / 4, Y + 40, 0, 0, TrackX + TrackW / 2, Y + 40));
    EXPECT_EQ(bar.getProgress(), 25);
    EXPECT_TRUE(bar.onTouch(TouchEvent::Hold, X, Y + 40, 0, 0, TrackX + TrackW / 2, Y + 40));
    EXPECT_EQ(bar.getProgress(), 0);
    EXPECT_TRUE(bar.onTouch(TouchEvent::Release, X, Y + 40, X, Y + 40, TrackX + TrackW / 2, Y + 40));
    EXPECT_FALSE(bar.m_interactionLocked);
    EXPECT_EQ(heard, (std::vector<int>{50, 100, 25, 0}));

    EXPECT_FALSE(bar.onTouch(TouchEvent::Touch, TrackX, Y + 91, 0, 0, TrackX, Y + 91)) << "below the bar";
    EXPECT_FALSE(bar.onTouch(TouchEvent::Hold, TrackX + 100, Y + 40, 0, 0, TrackX, Y + 91));
    EXPECT_EQ(bar.getProgress(), 0) << "a touch that began elsewhere does not move the handle";
}

TEST_F(TrackBarTouchTest, AStaleLockDoesNotCatchATouchThatBeganElsewhere) {
    TestBar bar("");
    place(bar);
    bar.onTouch(TouchEvent::Touch, TrackX, Y + 40, 0, 0, TrackX, Y + 40);
    // The release happened outside the list, which never passed it on.
    EXPECT_FALSE(bar.onTouch(TouchEvent::Hold, TrackX + 200, Y + 40, 0, 0, TrackX + 200, Y + 200));
    // The finger's position alone would have given 74, from 200 * 100 / 268. The touch began at Y
    // + 200, outside the 90 pixel high bar, so the event is refused and the leftover lock dropped.
    EXPECT_EQ(bar.getProgress(), 0);
    EXPECT_FALSE(bar.m_interactionLocked);
}

TEST_F(TrackBarTouchTest, StepTrackBarSnapsToTheNearestStep) {
    TestStepBar bar("", 4);  // values 0, 33, 66, 100
    place(bar);
    std::vector<int> heard;
    bar.setValueChangedListener([&](u8 step) { heard.push_back(step); });
    struct Case {
        s32 x;
        s16 value;
    };
    bar.onTouch(TouchEvent::Touch, TrackX, Y + 40, 0, 0, TrackX, Y + 40);
    // The value changes over about halfway between two steps: 45 percent is 12 away from 33 and 21
    // from 66, while 55 percent is 11 away from 66 and 22 from 33.
    for (const Case c : {Case{TrackX + TrackW * 30 / 100, 33}, Case{TrackX + TrackW * 45 / 100, 33},
                         Case{TrackX + TrackW * 55 / 100, 66}, Case{TrackX + TrackW * 90 / 100, 100},
                         Case{TrackX - 30, 0}}) {
        EXPECT_TRUE(bar.onTouch(TouchEvent::Hold, c.x, Y + 40, 0, 0, TrackX, Y + 40));
        EXPECT_EQ(bar.m_value, c.value) << "x " << c.x;
    }
    // 33 is reached twice in a row and reported once, and the opening touch at 0 is not reported
    // because the value did not change.
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(TrackBarTouchTest, ListDoesNotScrollWhileTheHandleIsDragged) {
    vro::elm::List list;
    list.setBoundaries(X, 175, W, 200);
    auto* bar = new TestBar("");
    list.addItem(bar);
    for (int i = 0; i < 5; i++) list.addItem(new vro::elm::ListItem("Item"));
    list.draw(&renderer);
    const s32 barY = bar->getY();

    Element::setInputMode(InputMode::Touch);
    EXPECT_TRUE(list.onTouch(TouchEvent::Touch, TrackX, barY + 40, 0, 0, TrackX, barY + 40));
    Element::setInputMode(InputMode::TouchScroll);
    // The finger has moved 134 pixels right and 60 down. The 60 could scroll a list; the 134 of
    // the track's 268 pixels set the bar to 50.
    EXPECT_TRUE(list.onTouch(TouchEvent::Scroll, TrackX + 134, barY + 100, TrackX, barY + 40, TrackX, barY + 40));
    list.draw(&renderer);
    EXPECT_EQ(bar->getY(), barY) << "the list stood still";
    EXPECT_EQ(bar->getProgress(), 50);
}

TEST_F(TrackBarTouchTest, FocusedBarShowsPulsingRingsAroundTheHandleAndNoBackdrop) {
    constexpr float pi = std::numbers::pi_v<float>;
    TestBar bar("");
    place(bar);
    bar.setProgress(50);  // handle at 268 * 50 / 100 = 134
    EXPECT_EQ(bar.requestFocus(nullptr, FocusDirection::None), &bar);
    bar.setFocused(true);
    const s32 cx = TrackX + 134, cy = Y + 42;

    struct Case {
        float counter;
        Color colour;
    };
    // The colour follows a sine of the counter: 3 pi / 2 and pi / 2 are its two ends and 0 lies
    // halfway, where each channel is the mean of the ends rounded down, as 8 and 2 give 5, and 15
    // and 8 give 11. The counter is global and each drawing advances it by 0.1, so it is set anew
    // for each case.
    for (const Case c : {Case{3 * pi / 2, Color(8, 15, 15, 13)}, Case{pi / 2, Color(2, 8, 12, 6)},
                         Case{0, Color(5, 11, 13, 9)}}) {
        vro::impl::trackBarHighlightCounter = c.counter;
        renderer.clearScreen();
        bar.drawHighlight(&renderer);
        EXPECT_FLOAT_EQ(vro::impl::trackBarHighlightCounter, c.counter + 0.1f);
        // An outline draws its four axis points twice (as +0 and -0).
        const u16 expected = blendOver(Color(overClear(c.colour)), c.colour);
        for (s32 r = 16; r <= 19; r++) {
            EXPECT_EQ(px(cx + r, cy), expected) << "ring " << r << ", counter " << c.counter;
            EXPECT_EQ(px(cx, cy - r), expected) << "ring " << r << ", counter " << c.counter;
        }
        EXPECT_EQ(px(cx + 15, cy), 0);
        EXPECT_EQ(px(cx + 20, cy), 0);
        EXPECT_EQ(px(cx, cy), 0) << "outlines only";
    }

    renderer.clearScreen();
    bar.triggerClickAnimation();
    bar.frame(&renderer);
    // A spot inside the bar but away from the track and the handle, where a backdrop or a click
    // flash would show.
    EXPECT_EQ(px(X + 5, Y + 80), 0) << "no backdrop and no click flash";
    EXPECT_NE(px(cx, cy), 0) << "the handle";
}

TEST_F(TrackBarTouchTest, ShakenRingsMoveTowardTheRefusedDirection) {
    struct Case {
        FocusDirection direction;
        s32 sx, sy;
    };
    for (const Case c : {Case{FocusDirection::Right, 1, 0}, Case{FocusDirection::Left, -1, 0},
                         Case{FocusDirection::Up, 0, -1}, Case{FocusDirection::Down, 0, 1}}) {
        TestBar bar("");
        place(bar);
        bar.setProgress(50);
        bar.setFocused(true);
        bar.shakeHighlight(c.direction);
        const s32 cx = TrackX + 134, cy = Y + 42;
        renderer.clearScreen();
        bar.drawHighlight(&renderer);
        EXPECT_TRUE(bar.m_highlightShaking);
        // The outermost ring pixel from (x0, y0) along (dx, dy).
        const auto reachFrom = [&](s32 x0, s32 y0, s32 dx, s32 dy) {
            s32 far = 0;
            // Scans the whole distance instead of stopping at the first empty pixel, since the
            // space inside the rings is empty too. 40 pixels are enough: the largest shift allowed
            // below reaches 19 + 9 = 28.
            for (s32 d = 0; d < 40; d++)
                if (px(x0 + dx * d, y0 + dy * d) != 0) far = d;
            return far;
        };
        const auto reach = [&](s32 dx, s32 dy) { return reachFrom(cx, cy, dx, dy); };
        const s32 along = c.sx != 0 ? reach(c.sx, 0) : reach(0, c.sy);
        const s32 back = c.sx != 0 ? reach(-c.sx, 0) : reach(0, -c.sy);
        // The first shaken frame is offset by the full amplitude, 5 to 9 pixels.
        EXPECT_GE(along, 19 + 5);
        EXPECT_LE(along, 19 + 9);
        // At rest both sides reach 19. A shift of 7 makes them 26 and 12, still 38 together; rings
        // that grew instead of moving would change the sum.
        EXPECT_EQ(back, 38 - along) << "the rings moved as a whole";
        const s32 shift = along - 19;
        // Measured from the shifted centre; from the old one the line would cross the circles off
        // their middle and come out shorter than 19.
        const s32 across = c.sx != 0 ? reachFrom(cx + c.sx * shift, cy, 0, 1) : reachFrom(cx, cy + c.sy * shift, 1, 0);
        EXPECT_EQ(across, 19) << "nothing moved across the direction";
    }
}

}  // namespace
}  // namespace vireo::test
