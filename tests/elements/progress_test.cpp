// The progress bar and the spinner: what they draw and report, and that a bar redrawn by its
// damage looks as one drawn whole.
#include "stage.hpp"

namespace vireo::test {
namespace {

using vro::elm::ProgressBar;
using vro::elm::Spinner;

TEST_F(ElementsTest, AProgressBarFillsItsTrackToTheShareDone) {
    ProgressBar bar("Copying");
    bar.setBoundaries(0, 100, 400, 0);
    bar.invalidate();
    EXPECT_EQ(bar.getHeight(), ProgressBar::Height);
    const vro::Theme& t = vro::activeTheme();
    const s32 x0 = ProgressBar::MarginX, w = 400 - 2 * ProgressBar::MarginX, row = 100 + ProgressBar::TrackTop + 2;
    // 250 lies above the range and must behave as 100. The ends matter too: at 0 there is no
    // filled pixel to check, at 100 no unfilled one.
    for (const u8 percent : {u8(0), u8(40), u8(100), u8(250)}) {
        bar.setProgress(percent);
        nextFrame();
        bar.frame(&renderer);
        // The division rounds down, so the fill covers x0 to x0 + filled - 1 and the track's own
        // colour starts at x0 + filled. Checking both neighbours pins the edge to the pixel.
        const s32 filled = w * std::min<s32>(percent, 100) / 100;
        if (filled > 0) {
            EXPECT_EQ(px(x0 + filled - 1, row), t.accent.rgba) << int(percent);
        }
        if (filled < w) {
            EXPECT_EQ(px(x0 + filled, row), t.separator.rgba) << int(percent);
        }
        vro::elm::Description d;
        bar.describe(d);
        EXPECT_STREQ(d.kind, "progress-bar");
        EXPECT_EQ(d.text, "Copying");
        EXPECT_EQ(d.value, std::to_string(std::min<int>(percent, 100)) + " %");
    }
    // The last value set was 250, so the getter reports the clamped value as well.
    EXPECT_EQ(bar.getProgress(), 100);
}

TEST_F(ElementsTest, AProgressBarRedrawnByItsDamageLooksAsOneDrawnWhole) {
    ProgressBar* bar = nullptr;
    Stage stage([&](vro::elm::List& list) { list.addItem(bar = new ProgressBar("Downloading")); });
    // Frames at the old progress come first, so that both buffers already hold the bar and the
    // change below is all that is left to redraw.
    for (int i = 0; i < 3; i++) {
        renderer.endFrame();
        renderer.startFrame();
        stage.frame(0);
    }
    bar->setProgress(65);
    for (int i = 0; i < 2; i++) {  // both buffers
        renderer.endFrame();
        renderer.startFrame();
        stage.frame(0);
    }
    const std::vector<u16> damaged = snapshot();
    // The same state drawn once without damage tracking is the reference; a pixel the damage
    // missed would differ here.
    renderer.setDamageTracking(false);
    renderer.endFrame();
    renderer.startFrame();
    stage.frame(0);
    renderer.setDamageTracking(true);
    EXPECT_EQ(snapshot(), damaged);
}

TEST_F(ElementsTest, ASpinnerTurnsAndSaysItsLabel) {
    Spinner spinner("Searching");
    spinner.setBoundaries(0, 0, 300, 0);
    spinner.invalidate();
    spinner.frame(&renderer);
    const std::vector<u16> first = snapshot();
    for (int i = 0; i < Spinner::FramesPerStep; i++) {
        nextFrame();
        spinner.frame(&renderer);
    }
    EXPECT_NE(snapshot(), first) << "the lead dot has stepped on";
    // With the step above this makes FramesPerStep * Dots frames since the first snapshot, one
    // step for each dot.
    for (int i = 0; i < Spinner::FramesPerStep * (Spinner::Dots - 1); i++) {
        nextFrame();
        spinner.frame(&renderer);
    }
    EXPECT_EQ(snapshot(), first) << "a whole turn later it is where it began";
    vro::elm::Description d;
    spinner.describe(d);
    EXPECT_STREQ(d.kind, "spinner");
    EXPECT_EQ(d.text, "Searching");
    // Null means that the spinner takes no focus.
    EXPECT_EQ(spinner.requestFocus(nullptr, vro::FocusDirection::Down), nullptr);
}

}  // namespace
}  // namespace vireo::test
