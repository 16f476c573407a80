// What the framework's elements report as changed: nothing while they are left alone, their
// rectangle after a setter of what they show, and nothing again once that has been drawn. The
// screen's root included, whose change is the whole screen.
#include "stage.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

using vro::elm::ButtonRow;
using vro::elm::CategoryHeader;
using vro::elm::Dialog;
using vro::elm::ProgressBar;
using vro::elm::TextBlock;

// Elements of the screen under test, null until the callbacks in SetUp store them while the stage
// builds its screen. They point into that screen, so use them only while the stage exists.
struct Fixture {
    TextBlock* text = nullptr;
    CategoryHeader* header = nullptr;
    ProgressBar* progress = nullptr;
    ButtonRow* buttons = nullptr;
    Dialog* dialog = nullptr;
};

class ChangeTest : public ElementsTest {
protected:
    Fixture f;
    std::unique_ptr<Stage> stage;

    // The stage is made here rather than as a plain member because the fixture's constructor runs
    // before the base SetUp, which must come first.
    void SetUp() override {
        ElementsTest::SetUp();
        stage = std::make_unique<Stage>(
            [this](vro::elm::List& list) {
                // This row comes first so that it takes the focus and the elements under test, the
                // button row included, stay unfocused.
                list.addItem(new vro::elm::ListItem("Focused"));
                list.addItem(f.header = new CategoryHeader("Section"));
                list.addItem(f.text = new TextBlock("Some words wrapped to the width of the list"));
                list.addItem(f.progress = new ProgressBar("Copying"));
                list.addItem(f.buttons = new ButtonRow({{"One", nullptr}, {"Two", nullptr}}));
            },
            nullptr, [this](Element* frame) { return f.dialog = new Dialog(frame); });
        // Lets the first drawing pass, so that its damage is not taken for a change made by a
        // test.
        for (int i = 0; i < 4; i++) stage->frame(0);
    }

    // Asks the root for what has changed since the last drawing. Call it after a change and before
    // the next frame, which draws the change and so ends the report.
    vro::gfx::Region damage() {
        vro::gfx::Region d;
        stage->gui().getTopElement()->collectDamage(d);
        return d;
    }
    // True if the damage touches the element's inside, 5 pixels in from each edge, so a
    // neighbour's damage at the border does not count: an element from y 200 to 260 is probed from
    // 205 to 255. A partial overlap is enough.
    static bool covers(const vro::gfx::Region& d, const Element* e) {
        return d.intersects(e->getX() + 5, e->getY() + 5, e->getRightBound() - 5, e->getBottomBound() - 5);
    }
    /// The footer's left corner, which only a change of the whole screen reaches.
    static bool wholeScreen(const vro::gfx::Region& d) { return d.intersects(1, 705, 4, 710); }
};

TEST_F(ChangeTest, ElementsLeftAloneReportNothing) {
    // The focused row and the dialog are left out; only the whole-screen check applies to them.
    const std::vector<const Element*> passive = {f.header, f.text, f.progress, f.buttons};
    for (int i = 0; i < 30; i++) {
        const vro::gfx::Region d = damage();
        ASSERT_FALSE(wholeScreen(d)) << "frame " << i;
        for (const Element* e : passive) ASSERT_FALSE(covers(d, e)) << "frame " << i << ": the element at y " << e->getY();
        stage->frame(0);
    }
}

TEST_F(ChangeTest, ASetterReportsItsElementOnceDrawn) {
    const struct Case {
        const char* name;
        std::function<void()> change;
        std::function<const Element*()> element;
    } cases[] = {
        {"text block", [&] { f.text->setText("Other words"); }, [&] { return f.text; }},
        {"category header", [&] { f.header->setTitle("Renamed"); }, [&] { return f.header; }},
        {"progress value", [&] { f.progress->setProgress(40); }, [&] { return f.progress; }},
        {"progress label", [&] { f.progress->setLabel("Moving"); }, [&] { return f.progress; }},
        {"button selection", [&] { f.buttons->select(1); }, [&] { return f.buttons; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Taken once, before the frame, so both checks below judge the same report.
        const vro::gfx::Region d = damage();
        EXPECT_TRUE(covers(d, c.element()));
        EXPECT_FALSE(wholeScreen(d));
        stage->frame(0);
        EXPECT_FALSE(covers(damage(), c.element()));
    }
}

// The cases share one stage and run in order: the dialog closed by the second is the one opened by
// the first.
TEST_F(ChangeTest, TheRootReportsTheWholeScreenForANewPartOrADialog) {
    // The cast is unchecked and relies on the list's direct parent being the stage's frame.
    auto* frame = static_cast<vro::elm::HeaderOverlayFrame*>(stage->gui().list->getParent());
    const struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"dialog opened", [&] { f.dialog->open("Sure?", {"Yes", "No"}, [](int) {}); }},
        {"dialog closed", [&] { f.dialog->close(1); }},
        {"new header", [&] { frame->setHeader(new vro::elm::CustomDrawer([](Renderer*, s32, s32, s32, s32) {})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(wholeScreen(damage()));
        // Two frames, since the focus moves while a dialog is drawn and the screen needs another
        // frame to settle.
        stage->frame(0);
        stage->frame(0);
        EXPECT_FALSE(wholeScreen(damage()));
    }
}

}  // namespace
}  // namespace vireo::test
