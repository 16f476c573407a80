// The choice item through the real dispatch: A and taps step forward and wrap, Left and Right
// step and stop at the ends (where the refused move shakes), held keys repeat, the listener, an
// empty choice list, and a value cut to its share of the row.
#include "stage.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vireo::test {
namespace {

using vro::elm::ChoiceListItem;

constexpr u64 A = HidNpadButton_A, Left = HidNpadButton_Left, Right = HidNpadButton_Right,
              Down = HidNpadButton_Down;

class TestChoice : public ChoiceListItem {
public:
    using ChoiceListItem::ChoiceListItem;
    using ChoiceListItem::m_highlightShaking;
    using ChoiceListItem::m_value;
};

struct Picked {
    size_t index;
    std::string choice;
    bool operator==(const Picked& o) const { return index == o.index && choice == o.choice; }
};

/// A stage whose list holds an item, then the choice under test, then another item.
struct ChoiceStage {
    explicit ChoiceStage(std::vector<std::string> choices, size_t selected = 0)
        : stage([&](vro::elm::List& list) {
              list.addItem(new vro::elm::ListItem("Above"));
              choice = new TestChoice("Difficulty", std::move(choices), selected);
              choice->setChoiceChangedListener(
                  [this](size_t index, const std::string& c) { picked.push_back({index, c}); });
              list.addItem(choice);
              list.addItem(new vro::elm::ListItem("Below"));
          }) {
        stage.press(Down);  // onto the choice
    }
    // Before the stage, which fills them as it builds the screen.
    TestChoice* choice = nullptr;
    std::vector<Picked> picked;
    Stage stage;
};

const std::vector<std::string> Three = {"Easy", "Normal", "Hard"};

TEST_F(ElementsTest, ChoiceKeysStepWrapOrStop) {
    struct Case {
        const char* what;
        size_t start;
        std::vector<u64> presses;
        std::vector<size_t> picked;  // indices the listener heard, in order
        bool shaken;                 // a step refused at an end shook the highlight
    };
    const Case cases[] = {
        {"A steps forward and wraps to the first", 1, {A, A, A}, {2, 0, 1}, false},
        {"Right steps forward and stops at the last", 1, {Right, Right, Right}, {2}, true},
        {"Left steps back and stops at the first", 1, {Left, Left}, {0}, true},
        {"Left at the first shakes and stays", 0, {Left}, {}, true},
        {"Right then Left come back", 0, {Right, Left}, {1, 0}, false},
    };
    for (const Case& c : cases) {
        ChoiceStage s(Three, c.start);
        ASSERT_EQ(s.stage.focus(), s.choice);
        std::vector<size_t> picked;
        for (const u64 keys : c.presses) s.stage.press(keys);
        for (const Picked& p : s.picked) {
            picked.push_back(p.index);
            EXPECT_EQ(p.choice, Three[p.index]) << c.what;
        }
        EXPECT_EQ(picked, c.picked) << c.what;
        EXPECT_EQ(s.choice->getSelectedIndex(), c.picked.empty() ? c.start : c.picked.back()) << c.what;
        EXPECT_EQ(s.choice->m_highlightShaking, c.shaken) << c.what;
        EXPECT_EQ(s.stage.focus(), s.choice) << c.what << ": Left and Right never move the focus";
    }
}

TEST_F(ElementsTest, ChoiceHeldDirectionRepeatsAfterAPause) {
    ChoiceStage s({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    // Steps on the first frame held, then on the 24th and 28th (ticks past the 20-frame delay
    // that are multiples of 4).
    std::vector<int> stepsAt;
    for (int frame = 0; frame < 30; frame++) {
        const size_t before = s.choice->getSelectedIndex();
        s.stage.frame(frame == 0 ? Right : 0, Right);
        if (s.choice->getSelectedIndex() != before) stepsAt.push_back(frame);
    }
    EXPECT_EQ(stepsAt, (std::vector<int>{0, 24, 28}));
    s.stage.frame(0);
    // Released and pressed again: a fresh step at once.
    s.stage.press(Left);
    EXPECT_EQ(s.choice->getSelectedIndex(), 2u);
    EXPECT_EQ(s.picked.size(), 4u);
}

TEST_F(ElementsTest, ChoiceUpAndDownStillMoveTheFocus) {
    ChoiceStage s(Three);
    s.stage.press(Down);
    EXPECT_NE(s.stage.focus(), s.choice);
    EXPECT_TRUE(s.picked.empty());
}

TEST_F(ElementsTest, ChoiceTapStepsOnlyForATouchBegunOnIt) {
    ChoiceStage s(Three, 2);
    const s32 x = s.choice->getX() + 50, y = s.choice->getY() + 35;
    s.stage.tap(x, y);
    EXPECT_EQ(s.picked, (std::vector<Picked>{{0, "Easy"}})) << "a tap is A: it wraps";

    // A touch that begins on the item above and is lifted over the choice clicks neither.
    const Element* above = s.stage.gui().list->getItemAtIndex(0);
    const HidTouchState start = Stage::touchAt(x, above->getY() + 35), end = Stage::touchAt(x, y);
    s.stage.frame(0, 0, &start);
    s.stage.frame(0, 0, &end);
    s.stage.frame(0);
    EXPECT_EQ(s.picked.size(), 1u);
    EXPECT_EQ(s.choice->getSelectedIndex(), 0u);
}

TEST_F(ElementsTest, ChoiceWithoutChoicesIgnoresEveryKey) {
    ChoiceStage s({});
    for (const u64 keys : {A, Right, Left}) s.stage.press(keys);
    s.stage.tap(s.choice->getX() + 50, s.choice->getY() + 35);
    EXPECT_TRUE(s.picked.empty());
    EXPECT_EQ(s.choice->getSelectedChoice(), "");
    EXPECT_EQ(s.choice->m_value, "");
    vro::elm::Description d;
    s.choice->describe(d);
    EXPECT_STREQ(d.kind, "choice");
    EXPECT_EQ(d.text, "Difficulty");
    EXPECT_FALSE(d.value.has_value());

    // Choices given later work as usual.
    s.choice->setChoices(Three, 7);
    EXPECT_EQ(s.choice->getSelectedIndex(), 2u) << "kept to the last";
    s.stage.tap(s.choice->getX() + 50, s.choice->getY() + 35);
    EXPECT_EQ(s.picked, (std::vector<Picked>{{0, "Easy"}}));
}

TEST_F(ElementsTest, ChoiceSettersDoNotTellTheListener) {
    ChoiceStage s(Three);
    s.choice->setSelectedIndex(2);
    s.choice->setSelectedIndex(99);
    EXPECT_EQ(s.choice->getSelectedIndex(), 2u);
    EXPECT_EQ(s.choice->m_value, "Hard");
    EXPECT_TRUE(s.picked.empty());
}

TEST_F(ElementsTest, ChoiceValueIsCutToHalfTheRowButDescribedWhole) {
    const std::string longChoice = "A value far too long to be shown whole in the row";
    ChoiceStage s({longChoice, "Short"});
    const s32 half = s.choice->getWidth() / 2 - 25;
    const std::string shown = s.choice->m_value;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(renderer.measureString(shown.c_str(), false, 20).first, static_cast<u32>(half));
    vro::elm::Description d;
    s.choice->describe(d);
    EXPECT_EQ(d.value, longChoice);

    s.stage.press(Right);
    EXPECT_EQ(s.choice->m_value, "Short") << "a choice that fits is shown whole";
}

TEST_F(ElementsTest, ChoiceStepRedrawsItsRowAndNothingElse) {
    ChoiceStage s(Three);
    for (int i = 0; i < 3; i++) s.stage.frame(0);
    const Element* below = s.stage.gui().list->getItemAtIndex(2);
    const auto damaged = [&](const Element* e) {
        vro::gfx::Region damage;
        s.stage.gui().getTopElement()->collectDamage(damage);
        return damage.intersects(e->getX() + 200, e->getY() + 30, e->getX() + 201, e->getY() + 31);
    };
    EXPECT_FALSE(damaged(s.choice)) << "an idle row is not redrawn";
    s.stage.frame(Right, Right);
    EXPECT_TRUE(damaged(s.choice));
    EXPECT_FALSE(damaged(below));
    s.stage.frame(0);
    EXPECT_FALSE(damaged(s.choice));
}

}  // namespace
}  // namespace vireo::test
