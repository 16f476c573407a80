// Labelled and named-step track bars: the label row above the track moves the track and its
// touch band down, the value shown follows keys and touch through the real dispatch, the names
// of the steps, and the row's drawing.
#include "stage.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

using namespace vro::style;
using vro::elm::LabelledTrackBar;
using vro::elm::NamedStepTrackBar;
using vro::elm::TrackBar;

// Asks the element to describe itself and returns the value part. An element that gives no value
// yields "(none)", so a missing value can't be mistaken for an empty one.
std::string describedValue(Element& e) {
    vro::elm::Description d;
    e.describe(d);
    return d.value.value_or("(none)");
}

TEST_F(ElementsTest, LabelledBarsTakeKeysAndShowTheirValue) {
    LabelledTrackBar* volume = nullptr;
    NamedStepTrackBar* quality = nullptr;
    // Both listeners write into this one vector. The quality bar adds 100 to its step, so a single
    // comparison at the end checks which bar reported, what it reported and in which order.
    std::vector<int> heard;
    Stage stage([&](vro::elm::List& list) {
        volume = new LabelledTrackBar("Volume");
        volume->setValueChangedListener([&](u8 v) { heard.push_back(v); });
        list.addItem(volume);
        quality = new NamedStepTrackBar("Quality", {"Low", "Medium", "High"});
        quality->setValueChangedListener([&](u8 v) { heard.push_back(100 + v); });
        list.addItem(quality);
    });
    EXPECT_EQ(volume->getHeight(), static_cast<s32>(TrackBarDefaultHeight) + TrackBarLabelHeight);
    EXPECT_EQ(describedValue(*volume), "0 %");
    EXPECT_EQ(describedValue(*quality), "Low");

    ASSERT_EQ(stage.focus(), volume);
    // The key is newly pressed on the first frame only and held on all five. The bar moves one
    // step per frame here, so five frames give the values 1 to 5; the empty frame after the loop
    // lets the key go.
    for (int i = 0; i < 5; i++) stage.frame(i == 0 ? u64{HidNpadButton_Right} : 0, HidNpadButton_Right);
    stage.frame(0);
    EXPECT_EQ(describedValue(*volume), "5 %");
    // The formatter changes just the text: the progress is still 5, shown as 5 * 2 = "10 dB", and
    // the listener hears nothing new.
    volume->setValueFormatter([](u8 v) { return std::to_string(v * 2) + " dB"; });
    EXPECT_EQ(describedValue(*volume), "10 dB");

    stage.press(HidNpadButton_Down);
    ASSERT_EQ(stage.focus(), quality);
    stage.press(HidNpadButton_Right);
    stage.press(HidNpadButton_Right);
    // The bar goes from step 0 to 1 and 2 on the first two presses. This third one leaves it at 2
    // and must not call the listener, which is why the list below ends at 102 with no second 102.
    stage.press(HidNpadButton_Right);
    EXPECT_EQ(describedValue(*quality), "High") << "stops at the last step";
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4, 5, 101, 102}));

    vro::elm::Description d;
    quality->describe(d);
    EXPECT_STREQ(d.kind, "named-step-track-bar");
    EXPECT_EQ(d.text, "Quality");
    // The same description object is filled a second time, so describe has to overwrite the kind
    // and text that the quality bar left in it.
    volume->describe(d);
    EXPECT_STREQ(d.kind, "labelled-track-bar");
    EXPECT_EQ(d.text, "Volume");
}

TEST_F(ElementsTest, LabelledBarTouchBandIsBelowTheLabel) {
    LabelledTrackBar* bar = nullptr;
    Stage stage([&](vro::elm::List& list) {
        bar = new LabelledTrackBar("Volume");
        bar->setProgress(50);
        list.addItem(bar);
    });
    // The track's centre line sits one label row lower than on a plain bar; the horizontal numbers
    // below are the same as a plain bar's.
    const s32 trackY = bar->getY() + TrackBarLabelHeight + TrackBar::TrackCenterY;
    const s32 trackLeft = bar->getX() + TrackBar::TrackLeft, trackWidth = bar->getWidth() - TrackBar::TrackInset;
    struct Case {
        const char* what;
        s32 x, y;
        int value;
    };
    // With the track starting at trackLeft, a tap a quarter along gives 25 and one at the far end
    // gives 100. The last tap is a full handle radius below the centre line, so the edge of the
    // touch band counts as inside.
    const Case cases[] = {
        {"a tap on the label row, where a plain bar's track is", trackLeft + trackWidth / 4,
         bar->getY() + TrackBar::TrackCenterY - TrackBarLabelHeight / 2, 50},
        {"a tap on the track below the label", trackLeft + trackWidth / 4, trackY, 25},
        {"a tap on the handle's edge", trackLeft + trackWidth, trackY + TrackBar::HandleRadius, 100},
    };
    for (const Case& c : cases) {
        // Back to 50 before each tap, so that an ignored tap reads as 50 and not as the result of
        // the case before.
        bar->setProgress(50);
        stage.tap(c.x, c.y);
        EXPECT_EQ(bar->getProgress(), c.value) << c.what;
    }
}

TEST_F(ElementsTest, NamedStepBarHasAStepPerName) {
    struct Case {
        std::vector<std::string> names;
        u8 step;
        std::string shown;
    };
    const Case cases[] = {
        {{"Low", "Medium", "High", "Ultra"}, 3, "Ultra"},
        {{"Low", "Medium", "High", "Ultra"}, 9, "Ultra"},  // kept to the last step
        {{"Only"}, 1, ""},                                 // two steps at least; the second has no name
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        NamedStepTrackBar bar("Quality", c.names);
        bar.setProgress(c.step);
        EXPECT_EQ(bar.valueText(), c.shown) << c.names.size() << " names";
        // The bar has max(names, 2) steps and the progress is kept to the last of them. Four names
        // with step 9 give min(9, 3) = 3, one name with step 1 gives min(1, 1) = 1, and no names
        // with step 0 give 0.
        EXPECT_EQ(bar.getProgress(), std::min<size_t>(c.step, std::max<size_t>(c.names.size(), 2) - 1));
    }
}

TEST_F(ElementsTest, LabelRowDrawsLabelLeftAndValueOverTheTrackEnd) {
    const s32 x = 35, y = 150, w = 363;
    LabelledTrackBar bar("Volume");
    bar.setProgress(42);
    bar.setBoundaries(x, y, w, 0);
    bar.invalidate();
    renderer.clearScreen();
    bar.draw(&renderer);
    // The picture has to be copied here, because the expected one is drawn into the same buffer
    // after a clear.
    const auto drawn = snapshot();

    // The same row by hand, over a plain bar drawn lower by the label row.
    renderer.clearScreen();
    // This is the track's right end: it starts at x + TrackLeft and is w - TrackInset wide. The
    // value is right-aligned to it by subtracting its measured width.
    const s32 right = x + w - (TrackBar::TrackInset - TrackBar::TrackLeft);
    const s32 valueWidth = static_cast<s32>(renderer.measureString("42 %", false, TrackBarLabelSize).first);
    renderer.drawString("42 %", false, right - valueWidth, y + TrackBarLabelBaseline, TrackBarLabelSize,
                        Renderer::a(color::ColorHighlight), 0);
    renderer.drawString("Volume", false, x + TrackBarLabelX, y + TrackBarLabelBaseline, TrackBarLabelSize,
                        Renderer::a(color::ColorText), 0);
    TrackBar plain("");
    plain.setProgress(42);
    plain.setBoundaries(x, y + TrackBarLabelHeight, w, 0);
    plain.invalidate();
    renderer.enableScissoring(x, y + TrackBarLabelHeight + 1, w, 200);  // without the plain bar's separator
    plain.draw(&renderer);
    renderer.disableScissoring();
    // The labelled bar has its separator at its own top, above the label. The plain bar's
    // separator would lie one label row lower, so the clip above leaves it out and this line
    // stands in its place.
    renderer.drawRect(x, y, w, 1, Renderer::a(color::ColorFrame));
    EXPECT_EQ(drawn, snapshot());

    // A label too long for the room left of the value is cut before the value.
    bar.setLabel("A label much too long to fit beside the value of the bar");
    renderer.clearScreen();
    bar.draw(&renderer);
    // The columns between the cut label and the value must stay empty. The scan starts at y + 1
    // because the separator fills row y across the whole width.
    const s32 gapStart = right - valueWidth - TrackBarLabelGap;
    for (s32 py = y + 1; py < y + TrackBarLabelHeight; py++)
        for (s32 px0 = gapStart; px0 < right - valueWidth; px0++) ASSERT_EQ(px(px0, py), 0) << px0 << ", " << py;
    // ...and drawn in its own letters: it reaches beyond where the old label ended.
    const s32 oldEnd =
        x + TrackBarLabelX + static_cast<s32>(renderer.measureString("Volume", false, TrackBarLabelSize).first);
    bool beyond = false;
    // Starts 4 pixels past the measured end of "Volume", so that a letter edge reaching slightly
    // over the measured width can't pass for the longer label.
    for (s32 py = y + 1; py < y + TrackBarLabelHeight; py++)
        for (s32 px0 = oldEnd + 4; px0 < gapStart; px0++) beyond = beyond || px(px0, py) != 0;
    EXPECT_TRUE(beyond);
}

TEST_F(ElementsTest, IdleTrackBarsReportNoChange) {
    // Borrowed pointers: the list owns the bars and deletes them together with the stage.
    std::vector<Element*> bars;
    Stage stage([&](vro::elm::List& list) {
        list.addItem(new vro::elm::ListItem("Focused"));
        bars = {new TrackBar("\xEE\x85\x90"), new vro::elm::StepTrackBar("\xEE\x85\x90", 4),
                new LabelledTrackBar("Volume"), new NamedStepTrackBar("Quality", {"Low", "High"})};
        for (Element* bar : bars) list.addItem(bar);
    });
    // Lets the first full draw and the start of the focus highlight pass before damage is
    // measured.
    for (int i = 0; i < 10; i++) stage.frame(0);
    // Forty idle frames: the focused row's pulse changes, none of the bars does.
    for (int i = 0; i < 40; i++) {
        vro::gfx::Region damage;
        stage.gui().getTopElement()->collectDamage(damage);
        // The checked area begins 8 rows below the bar's top, so damage from the row above that
        // reaches a little over the border is not charged to the bar.
        for (const Element* bar : bars)
            ASSERT_FALSE(damage.intersects(bar->getX(), bar->getY() + 8, bar->getRightBound(), bar->getBottomBound()))
                << "frame " << i << ": the bar at y " << bar->getY();
        stage.frame(0);
    }
    // A value change redraws its bar, and the frame after it nothing of it.
    const auto damaged = [&](const Element* e) {
        // Collects the damage pending at this moment without drawing a frame, so it can be asked
        // both before and after the change has been drawn.
        vro::gfx::Region damage;
        stage.gui().getTopElement()->collectDamage(damage);
        return damage.intersects(e->getX(), e->getY() + 8, e->getRightBound(), e->getBottomBound());
    };
    static_cast<TrackBar*>(bars[0])->setProgress(50);
    EXPECT_TRUE(damaged(bars[0]));
    stage.frame(0);
    EXPECT_FALSE(damaged(bars[0]));
}

}  // namespace
}  // namespace vireo::test
