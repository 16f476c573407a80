// A row of buttons: Left and Right move between its buttons and past its ends leave it to the
// focus, A and a tap run a button's action, and it reports the selected button.
#include "stage.hpp"

namespace vireo::test {
namespace {

using vro::elm::ButtonRow;

TEST_F(ElementsTest, AButtonRowMovesBetweenItsButtonsAndRunsTheChosenOne) {
    std::vector<std::string> ran;
    ButtonRow* row = nullptr;
    Stage stage([&](vro::elm::List& list) {
        list.addItem(row = new ButtonRow({{"Cancel", [&] { ran.push_back("Cancel"); }},
                                          {"Retry", [&] { ran.push_back("Retry"); }},
                                          {"OK", [&] { ran.push_back("OK"); }}}));
    });
    ASSERT_EQ(stage.focus(), row);
    EXPECT_EQ(row->getHeight(), ButtonRow::Height);
    stage.press(HidNpadButton_Right);
    stage.press(HidNpadButton_Right);
    EXPECT_EQ(row->selected(), 2u);
    stage.press(HidNpadButton_Right);  // past the last: not taken, the row keeps its choice
    EXPECT_EQ(row->selected(), 2u);
    EXPECT_EQ(stage.focus(), row);
    stage.press(HidNpadButton_A);
    stage.press(HidNpadButton_Left);
    vro::elm::Description d;
    row->describe(d);
    EXPECT_STREQ(d.kind, "button-row");
    EXPECT_EQ(d.text, "Retry");

    // A tap on the first button runs it; one that leaves the button before the lift does not.
    const s32 y = row->getY() + ButtonRow::ButtonTop + 10;
    stage.tap(row->getX() + 10, y);
    const HidTouchState down = Stage::touchAt(row->getX() + 10, y), moved = Stage::touchAt(row->getRightBound() - 10, y);
    stage.frame(0, 0, &down);
    stage.frame(0, 0, &moved);
    stage.frame(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(row->selected(), 0u);
}

}  // namespace
}  // namespace vireo::test
