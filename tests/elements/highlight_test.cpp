// The default focus feedback: click flash, pulse colours, highlight geometry and shake.
#include "elements_support.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace vireo::test {
namespace {

using namespace std::chrono_literals;

// Tests the default focus feedback by setting an element's state, drawing it and reading pixels
// around it. Most tests share one 20 by 20 box, and the pulse counter, which is global, is set
// back before each test so that the bar colour is known. The shake tests step through virtual time
// with nextFrame and compare each drawn position with the resting one. Black is the word the
// backdrop leaves, which the helpers must tell apart from the highlight.
constexpr u16 Black = 0xF000;

class HighlightTest : public ElementsTest {
protected:
    /// An element at (100, 100, 20, 20); the highlight frame spans 96..123 both ways.
    Box box{20};

    void SetUp() override {
        ElementsTest::SetUp();
        box.setBoundaries(100, 100, 20, 20);
        // At counter 0 the pulse is 0.5 and the bars are Color(5, 11, 13, 15). Each drawn
        // highlight moves the counter, so a value left by an earlier test would change the
        // expected colours.
        vro::impl::highlightCounter = 0.0f;
    }

    // Counts a pixel that is neither cleared nor backdrop. A click flash with colour in it would
    // count too, so the callers measure with no flash running.
    bool isHighlight(s32 x, s32 y) {
        const u16 p = px(x, y);
        return p != 0 && p != Black;
    }

    /// The offset of the drawn highlight from its resting place: its top bar's first row along
    /// the middle column, its left bar's first column along the middle row.
    std::pair<s32, s32> highlightOffset() {
        // 1000 stands for not found and ends each scan at its first hit. A highlight that is
        // missing therefore gives an offset no check accepts, instead of passing as unmoved.
        s32 dx = 1000, dy = 1000;
        for (s32 x = 80; x < 140 && dx == 1000; x++)
            if (isHighlight(x, 110)) dx = x - 96;
        for (s32 y = 80; y < 140 && dy == 1000; y++)
            if (isHighlight(110, y)) dy = y - 96;
        return {dx, dy};
    }
};

TEST_F(HighlightTest, FlashSaturationFollowsRemainingProgress) {
    // Remaining progress -> green and blue level of the flash.
    const std::vector<std::pair<u8, u8>> table = {
        {22, 6}, {21, 5}, {19, 5}, {18, 4}, {15, 4}, {14, 3}, {11, 3}, {10, 2},
        {8, 2},  {7, 1},  {4, 1},  {3, 0},  {1, 0},
    };
    for (const auto& [progress, saturation] : table) {
        renderer.clearScreen();
        box.m_clickAnimationProgress = progress;
        // Called directly, so neither focus nor the other drawing steps affect the pixel, and the
        // progress comes from the table.
        box.drawClickAnimation(&renderer);
        EXPECT_EQ(px(110, 110), Color(0, saturation, saturation, 15).rgba) << "progress " << int(progress);
        EXPECT_EQ(px(99, 110), 0) << "the flash covers only the element";
    }
}

TEST_F(HighlightTest, FlashStartsAtFullSaturationAndFadesToTheBackdropIn22Frames) {
    // Focus has to come before the trigger, because setFocused clears the progress.
    box.setFocused(true);
    box.triggerClickAnimation();
    box.frame(&renderer);
    EXPECT_EQ(px(110, 110), Color(0, 6, 6, 15).rgba) << "the frame after the click shows saturation 6";
    // The flash is drawn with the progress as it stands and lowered afterwards, so the first frame
    // shows 22 and leaves 21.
    EXPECT_EQ(box.m_clickAnimationProgress, 21);

    // Starts at 1 because one frame is already drawn. The 21 more bring the progress from 21 to 0.
    for (int i = 1; i < 22; i++) {
        nextFrame();
        box.frame(&renderer);
    }
    EXPECT_EQ(box.m_clickAnimationProgress, 0);
    nextFrame();
    box.frame(&renderer);
    EXPECT_EQ(px(110, 110), Black) << "after the flash only the backdrop remains";
}

TEST_F(HighlightTest, FlashPausesWhileUnfocusedAndFocusChangesEndIt) {
    box.triggerClickAnimation();
    box.frame(&renderer);
    // The progress stays at its full 22, since only frames drawn with focus use it up.
    EXPECT_EQ(box.m_clickAnimationProgress, 22) << "an unfocused element draws no feedback";
    EXPECT_EQ(px(110, 110), 0);

    box.setFocused(true);
    EXPECT_EQ(box.m_clickAnimationProgress, 0);
}

TEST_F(HighlightTest, PulseColoursRunFromLightCyanToBlue) {
    constexpr float pi = std::numbers::pi_v<float>;
    // Counter -> pulse (sin + 1) / 2 -> colour of the highlight bars.
    const std::vector<std::pair<float, Color>> table = {
        {0.0f, Color(5, 11, 13, 15)},        // pulse 0.5
        {pi / 2, Color(2, 8, 12, 15)},       // pulse 1
        {3 * pi / 2, Color(8, 15, 15, 15)},  // pulse 0
    };
    box.setFocused(true);
    for (const auto& [counter, colour] : table) {
        renderer.clearScreen();
        vro::impl::highlightCounter = counter;
        box.frame(&renderer);
        EXPECT_EQ(px(98, 98), colour.rgba) << "counter " << counter;
        EXPECT_FLOAT_EQ(vro::impl::highlightCounter, counter + 0.1f) << "the counter steps after the colour is taken";
    }
}

TEST_F(HighlightTest, HighlightIsAFourPixelFrameOutsideTheElement) {
    box.drawHighlight(&renderer);
    const u16 c = Color(5, 11, 13, 15).rgba;
    // The element covers 100 to 119, and four pixels on each side give 96 to 123. The probes at 95
    // and 124 catch a bar that is one pixel too wide.
    for (s32 i = 96; i < 124; i++) {
        EXPECT_EQ(px(i, 96), c) << "top bar, x " << i;
        EXPECT_EQ(px(i, 123), c) << "bottom bar, x " << i;
        EXPECT_EQ(px(96, i), c) << "left bar, y " << i;
        EXPECT_EQ(px(123, i), c) << "right bar, y " << i;
        EXPECT_EQ(px(i, 95), 0);
        EXPECT_EQ(px(i, 124), 0);
        EXPECT_EQ(px(95, i), 0);
        EXPECT_EQ(px(124, i), 0);
    }
    EXPECT_EQ(px(100, 100), 0) << "the element itself is left alone";
    EXPECT_EQ(px(119, 119), 0);
}

TEST_F(HighlightTest, TranslucentBarsDoNotOverlapAtTheCorners) {
    // Half opacity is what makes an overlap visible: at full alpha a second pass would leave the
    // same colour, but here a corner blended twice would differ from the rest.
    Renderer::setOpacity(0.5f);
    box.drawHighlight(&renderer);
    const u16 once = overClear(Renderer::a(Color(5, 11, 13, 15)));
    for (s32 y = 96; y < 124; y++) {
        for (s32 x = 96; x < 124; x++) {
            // The frame is the 28 pixel square without the 20 pixel square of the element inside
            // it.
            const bool inFrame = x < 100 || x >= 120 || y < 100 || y >= 120;
            ASSERT_EQ(px(x, y), inFrame ? once : 0) << x << "," << y << ": every pixel is blended once";
        }
    }
}

TEST_F(HighlightTest, ZeroSizedElementGetsAnEightPixelSquare) {
    Box dot{0};
    dot.setBoundaries(200, 200, 0, 0);
    dot.drawHighlight(&renderer);
    for (s32 y = 190; y < 210; y++) {
        for (s32 x = 190; x < 210; x++) {
            // With no size of its own, the element leaves only the four pixel margins, from 200 -
            // 4 = 196 up to but not including 204.
            const bool inside = x >= 196 && x < 204 && y >= 196 && y < 204;
            EXPECT_EQ(px(x, y) != 0, inside) << x << "," << y;
        }
    }
}

TEST_F(HighlightTest, NothingShowsAtZeroOpacity) {
    // The test relies on the cleared buffer being all zero: blending at alpha 0 adds neither
    // colour nor alpha, so the pixels stay 0.
    Renderer::setOpacity(0.0f);
    box.setFocused(true);
    box.triggerClickAnimation();
    box.frame(&renderer);
    EXPECT_EQ(px(110, 110), 0) << "backdrop and flash at alpha 0";
    EXPECT_EQ(px(97, 97), 0) << "highlight at alpha 0";
}

TEST_F(HighlightTest, ShakeWithoutDirectionMovesNothingAndEndsAfter100Ms) {
    box.setFocused(true);
    box.shakeHighlight(FocusDirection::None);
    const auto start = SystemClock::now();
    int frames = 0;
    // The limit of 100 frames keeps a shake that fails to end from hanging the test.
    while (box.m_highlightShaking && frames < 100) {
        // Taken before the frame is drawn, because the frame decides by this time whether the
        // shake is over. Frames at 0 to about 83 ms still shake, and the one near 100 ms ends it.
        const auto elapsed = SystemClock::now() - start;
        box.frame(&renderer);
        EXPECT_EQ(highlightOffset(), std::make_pair(0, 0));
        EXPECT_EQ(box.m_highlightShaking, elapsed < 100ms) << "at " << elapsed.count() << " ns";
        nextFrame();
        frames++;
    }
    EXPECT_FALSE(box.m_highlightShaking);
    EXPECT_GE(frames, 6) << "100 ms are six frames at 60 Hz";
    EXPECT_LE(frames, 7);
}

// Each element's shake runs on its own time: one begun later ends later.
TEST_F(HighlightTest, ShakesOfTwoElementsEachEndOnTheirOwnTime) {
    Box other{20};
    other.setBoundaries(200, 200, 20, 20);
    for (Box* b : {&box, &other}) b->setFocused(true);
    box.shakeHighlight(FocusDirection::Down);
    const auto start = SystemClock::now();
    bool otherStarted = false;
    for (int frame = 0; frame < 20 && (box.m_highlightShaking || other.m_highlightShaking); frame++) {
        const auto elapsed = SystemClock::now() - start;
        // With about 16.7 ms a frame, the first frame at or past 40 ms comes near 50 ms, so this
        // shake should end near 150 ms.
        if (!otherStarted && elapsed >= 40ms) {
            other.shakeHighlight(FocusDirection::Up);
            otherStarted = true;
        }
        box.frame(&renderer);
        other.frame(&renderer);
        EXPECT_EQ(box.m_highlightShaking, elapsed < 100ms) << "at " << elapsed.count() << " ns";
        // The second shake starts no earlier than 40 ms and lasts 100 ms, so it must still be
        // running anywhere in this window. With a shared start time it would stop together with
        // the first.
        if (elapsed >= 100ms && elapsed < 140ms) {
            EXPECT_TRUE(other.m_highlightShaking) << "the later shake runs on";
        }
        nextFrame();
    }
    EXPECT_TRUE(otherStarted);
    EXPECT_FALSE(other.m_highlightShaking);
}

TEST_F(HighlightTest, ShakeMovesOnlyTowardTheRefusedDirection) {
    struct Case {
        FocusDirection direction;
        s32 sx, sy;  // sign of the allowed movement on each axis
    };
    for (const Case c : {Case{FocusDirection::Up, 0, -1}, Case{FocusDirection::Down, 0, 1},
                         Case{FocusDirection::Left, -1, 0}, Case{FocusDirection::Right, 1, 0}}) {
        box.setFocused(true);
        box.shakeHighlight(c.direction);
        s32 furthest = 0;
        while (box.m_highlightShaking) {
            renderer.clearScreen();
            box.frame(&renderer);
            const auto [dx, dy] = highlightOffset();
            // Multiplying by the sign makes movement toward the direction positive: for Up, a dy
            // of -7 with sy -1 gives 7. The other axis must stay at 0.
            const s32 along = c.sx != 0 ? dx * c.sx : dy * c.sy;
            const s32 across = c.sx != 0 ? dy : dx;
            EXPECT_EQ(across, 0) << "the shake never moves sideways";
            EXPECT_GE(along, 0) << "never away from the direction";
            EXPECT_LE(along, 9) << "bounded by the amplitude";
            // The offset changes from frame to frame, so the largest one is kept and checked once
            // the shake has ended.
            furthest = std::max(furthest, along);
            nextFrame();
        }
        EXPECT_GE(furthest, 5) << "the first shaken frame jumps the full amplitude (5 to 9)";
    }
}

// Calls the easing directly with chosen times, so it needs neither the fixture nor an open frame.
TEST(ShakeAnimation, StartsAtTheAmplitudeStaysPositiveAndOvershoots) {
    Box box;
    EXPECT_EQ(box.shakeAnimation(0ns, 7.0f), 7);
    EXPECT_EQ(box.shakeAnimation(999'999ns, 7.0f), 7) << "time is taken in whole milliseconds";
    s32 highest = 0;
    // Covers each whole millisecond of the shake's 100 ms, since the frames of a drawn shake
    // sample only a few of them.
    for (int ms = 0; ms < 100; ms++) {
        const s32 s = box.shakeAnimation(std::chrono::milliseconds(ms), 9.0f);
        EXPECT_GE(s, 0) << ms << " ms";
        highest = std::max(highest, s);
    }
    EXPECT_GT(highest, 100) << "the easing overshoots far beyond the amplitude (clamped when drawn)";
}

}  // namespace
}  // namespace vireo::test
