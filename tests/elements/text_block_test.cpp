// The wrapped text block: where lines break (spaces, scripts without spaces, a word longer than
// the line, newlines, invalid UTF-8), the height a list lays it out with, and its drawing.
#include "stage.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

using vro::elm::TextBlock;
// Measuring and wrapping share this size; a width measured at another size would say nothing about
// where wrapText breaks.
constexpr float Size = vro::style::TextBlockSize;

class TextBlockTest : public ElementsTest {
protected:
    // Only the width of the measured pair is used. It is unsigned, so callers cast it before
    // passing it on as a signed line width or subtracting from it.
    u32 width(const std::string& s) { return renderer.measureString(s.c_str(), false, Size).first; }
    // Calls wrapText directly, so the break rules are tested without an element or a layout.
    std::vector<std::string> wrap(const std::string& text, s32 w) { return vro::impl::wrapText(renderer, text, Size, w); }
};

TEST_F(TextBlockTest, LinesBreakWhereTheyMust) {
    // The exact width of the whole text: at this width it must stay on one line, and at one pixel
    // less it must break at the space.
    const s32 aaa = static_cast<s32>(width("aaa bbb"));
    struct Case {
        const char* what;
        std::string text;
        s32 width;
        std::vector<std::string> lines;
    };
    // Empty text gives no lines at all, while a blank line inside a text gives an empty string. At
    // width 0 each line still takes one character, so wrapping moves on and ends. In the invalid
    // text the space after \x80 also ends the hex escape, which would otherwise swallow the
    // letters c as digits.
    const Case cases[] = {
        {"empty", "", 100, {}},
        {"fits", "aaa bbb", aaa, {"aaa bbb"}},
        {"one pixel short: the space at the break goes", "aaa bbb", aaa - 1, {"aaa", "bbb"}},
        {"spaces after a break go too", "aaa   bbb", static_cast<s32>(std::max(width("aaa"), width("bbb"))), {"aaa", "bbb"}},
        {"leading spaces of a paragraph stay", "  aaa", 200, {"  aaa"}},
        {"newlines, a blank line kept, a trailing newline adds none", "aaa\n\nbbb\n", 200, {"aaa", "", "bbb"}},
        {"invalid UTF-8 ends the text", "aaa b\x80 ccc", 200, {"aaa b"}},
        {"no room: one character a line", "ab c", 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap(c.text, c.width), c.lines) << c.what;
}

// Checks rules instead of fixed lines, since the exact breaks depend on the font: each line fits,
// the joined lines give the text back, and no line stops too early.
TEST_F(TextBlockTest, ParagraphLinesFitAndLoseNothing) {
    struct Case {
        const char* what;
        std::string text;
        std::string separator;  // what joins the lines back into the text
    };
    const Case cases[] = {
        {"words", "The quick brown fox jumps over the lazy dog and keeps running far beyond the hills", " "},
        {"a word longer than the line is cut between its characters",
         "https://example.org/downloads/overlays/latest/release-notes.txt", ""},
        // Chinese has no spaces: any two characters may part.
        {"Chinese", "\u6587\u672C\u5757\u6309\u5BBD\u5EA6\u81EA\u52A8\u6362\u884C\uFF0C\u4E2D\u6587\u6CA1\u6709"
                    "\u7A7A\u683C\u4E5F\u80FD\u5728\u4EFB\u610F\u4E24\u4E2A\u5B57\u4E4B\u95F4\u65AD\u884C",
         ""},
    };
    const s32 w = 150;
    for (const Case& c : cases) {
        const auto lines = wrap(c.text, w);
        // With fewer than three lines the loops below would prove little, so the test stops here.
        ASSERT_GT(lines.size(), 2u) << c.what;
        std::string joined;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_LE(width(lines[i]), static_cast<u32>(w)) << c.what << ": line " << i << " \"" << lines[i] << "\"";
            joined += (i == 0 ? "" : c.separator) + lines[i];
        }
        EXPECT_EQ(joined, c.text) << c.what;
        // Greedy: the next piece of text would not have fitted on a line.
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            // The next piece is the following line up to its first space. Where that line has no
            // space, find returns npos and substr takes the whole line.
            const std::string more = lines[i] + c.separator + lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(width(more), static_cast<u32>(w)) << c.what << ": line " << i << " could hold more";
        }
    }
}

TEST_F(TextBlockTest, HeightFollowsTheLinesAndTheListPlacesWhatFollows) {
    // Set by the fill function, which runs while the stage is being constructed, so the pointer
    // can be used as soon as the constructor returns.
    TextBlock* block = nullptr;
    Stage stage([&](vro::elm::List& list) {
        list.addItem(new vro::elm::ListItem("Above"));
        block = new TextBlock("A few words");
        list.addItem(block);
        list.addItem(new vro::elm::ListItem("Below"));
    });
    const Element* below = stage.gui().list->getItemAtIndex(2);
    using namespace vro::style;
    // Counts the lines anew at each call, so the same formula serves before and after the text
    // changes. One line takes baseline plus bottom margin; three lines add two line heights to
    // that.
    const auto expectedHeight = [&] {
        return TextBlockBaseline + static_cast<s32>(block->getLines().size() - 1) * TextBlockLineHeight +
               TextBlockMarginBottom;
    };
    ASSERT_EQ(block->getLines().size(), 1u);
    EXPECT_EQ(block->getWidth(), stage.gui().list->getWidth());
    EXPECT_EQ(block->getHeight(), expectedHeight());
    EXPECT_EQ(below->getY(), block->getY() + block->getHeight());

    // A longer text, set after the layout, lays the list out again.
    block->setText(std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z'));
    stage.frame(0);
    // A lower bound, because a run of 40 characters wider than the line is itself cut and adds
    // lines.
    EXPECT_GE(block->getLines().size(), 3u);
    EXPECT_EQ(block->getHeight(), expectedHeight());
    EXPECT_EQ(below->getY(), block->getY() + block->getHeight());

    // Focus passes over the block.
    EXPECT_EQ(stage.focus(), stage.gui().list->getItemAtIndex(0));
    stage.press(HidNpadButton_Down);
    EXPECT_EQ(stage.focus(), below);
}

TEST_F(TextBlockTest, DrawsEachLineAtItsBaseline) {
    using namespace vro::style;
    for (const auto align : {vro::gfx::Align::Left, vro::gfx::Align::Right}) {
        TextBlock block("one two three four five six seven eight nine ten", color::ColorText, align);
        // No list places this block, so the test gives it a position and width, then invalidates
        // it before reading its lines.
        block.setBoundaries(35, 100, 250, 0);
        block.invalidate();
        // A single line would leave the step from one baseline to the next untested.
        ASSERT_GT(block.getLines().size(), 1u);
        renderer.clearScreen();
        block.draw(&renderer);
        const auto drawn = snapshot();

        renderer.clearScreen();
        s32 baseline = 100 + TextBlockBaseline;
        for (const std::string& line : block.getLines()) {
            // The text area is the block's width less a margin on both sides; right-aligned lines
            // would show a wrong width here that left-aligned ones could hide.
            renderer.drawStringAligned(line.c_str(), false, 35 + TextBlockMarginX, baseline, 250 - 2 * TextBlockMarginX,
                                       TextBlockSize, Renderer::a(color::ColorText), align);
            baseline += TextBlockLineHeight;
        }
        EXPECT_EQ(drawn, snapshot());
        vro::elm::Description d;
        block.describe(d);
        EXPECT_STREQ(d.kind, "text-block");
        // The description holds the text as given, not the wrapped lines.
        EXPECT_EQ(d.text, "one two three four five six seven eight nine ten");
    }
}

}  // namespace
}  // namespace vireo::test
