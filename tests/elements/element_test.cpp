// The element core: bounds, layout, focus state and the per-frame drawing sequence.
#include <vireo.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vro::elm::Element;
using vro::gfx::Renderer;

// Checks the base Element through Probe, a subclass whose overrides write down each call instead
// of drawing or laying anything out. The layout tests read the rectangles that invalidate passes
// on, and the input tests read what onClick and its relatives return. The frame test reads the
// order of the drawing steps together with the clip in force at each one. Clipped is the value
// getPixelOffset is compared with to tell that a point may not be drawn.
constexpr u32 Clipped = 0xFFFFFFFF;

/// Records its layout calls and, while drawing, whether a pixel outside a small caller's
/// scissor rectangle is drawable.
class Probe : public Element {
public:
    void draw(Renderer* renderer) override { steps.push_back(std::string("draw ") + clip(renderer)); }
    // Only records the arguments and leaves the element's own rectangle alone, so a test can tell
    // what invalidate passes from what layout would set.
    void layout(u16 x, u16 y, u16 w, u16 h) override { layouts.push_back({x, y, w, h}); }
    void drawFocusBackground(Renderer* renderer) override { steps.push_back(std::string("background ") + clip(renderer)); }
    void drawHighlight(Renderer* renderer) override { steps.push_back(std::string("highlight ") + clip(renderer)); }

    // Asks for the offset of (200, 200), which lies outside the 10 by 10 rectangle the frame test
    // enables, so the answer shows whether that rectangle applies at the moment of the call.
    static const char* clip(Renderer* renderer) { return renderer->getPixelOffset(200, 200) == Clipped ? "clipped" : "free"; }
    u8 clickProgress() const { return m_clickAnimationProgress; }

    std::vector<std::string> steps;
    std::vector<std::vector<u16>> layouts;
};

class ElementCore : public ::testing::Test {
protected:
    // An element without a parent is laid out in the whole framebuffer, so its size must be known
    // for the root to receive {0, 0, 448, 720}.
    void SetUp() override {
        vro::cfg::FramebufferWidth = 448;
        vro::cfg::FramebufferHeight = 720;
    }
};

TEST_F(ElementCore, BoundsIncludeAllFourEdges) {
    Probe e;
    e.setBoundaries(10, 20, 30, 40);
    EXPECT_EQ(e.getRightBound(), 40);
    EXPECT_EQ(e.getBottomBound(), 60);
    struct Case {
        s32 x, y;
        bool inside;
    };
    // The far edges count as inside: x 10 with width 30 gives the right bound 40, so 40 is a hit
    // and 41 is the first miss.
    const Case cases[] = {{10, 20, true},  {40, 60, true},  {40, 20, true}, {10, 60, true},  {9, 30, false},
                          {41, 30, false}, {20, 19, false}, {20, 61, false}, {25, 40, true}};
    for (const auto& c : cases) EXPECT_EQ(e.inBounds(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(ElementCore, InvalidateLaysOutInTheParentsRectangle) {
    Probe root, child;
    root.invalidate();
    ASSERT_EQ(root.layouts.size(), 1u);
    EXPECT_EQ(root.layouts[0], (std::vector<u16>{0, 0, 448, 720}));

    // Each value keeps its low 16 bits: 70000 becomes 4464, -1 becomes 65535 and 65541 becomes 5.
    // The child must then be given these numbers, not its own 1, 2, 3, 4.
    root.setBoundaries(70000, -1, 65536 + 5, 12);  // narrowed to 16 bits each
    child.setBoundaries(1, 2, 3, 4);
    child.setParent(&root);
    child.invalidate();
    ASSERT_EQ(child.layouts.size(), 1u);
    EXPECT_EQ(child.layouts[0], (std::vector<u16>{70000 - 65536, 65535, 5, 12}));
    EXPECT_EQ(child.getX(), 1) << "invalidate leaves the rectangle to layout";
}

TEST_F(ElementCore, FreshElementConsumesNothing) {
    Probe e;
    EXPECT_EQ(e.requestFocus(nullptr, vro::FocusDirection::Down), nullptr);
    for (u64 keys : {u64{0}, u64{HidNpadButton_A}, ~u64{0}}) EXPECT_FALSE(e.onClick(keys));
    EXPECT_FALSE(e.handleInput(HidNpadButton_A, HidNpadButton_A, HidTouchState{}, {}, {}));
    EXPECT_FALSE(e.onTouch(vro::elm::TouchEvent::Touch, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(e.getParent(), nullptr);
    EXPECT_EQ(e.getWidth(), 0);

    u64 seen = 0;
    e.setClickListener([&](u64 keys) {
        seen = keys;
        return true;
    });
    EXPECT_TRUE(e.onClick(HidNpadButton_X));
    EXPECT_EQ(seen, u64{HidNpadButton_X});
    e.setClickListener(nullptr);
    EXPECT_FALSE(e.onClick(HidNpadButton_A)) << "an empty listener consumes nothing";
}

// Listeners of every size and kind: kept inside the element or on the heap, each is called with
// its own state, an empty one consumes nothing, and a replaced one is destroyed.
TEST_F(ElementCore, ClickListenersOfEveryKindAreCalledAndReleased) {
    Probe e;
    auto held = std::make_shared<int>(0);
    int small = 0;
    // Runs for both keys but returns true only for A, so the count reaches 2 although the second
    // click is not consumed.
    e.setClickListener([&small](u64 keys) {
        small++;
        return keys == HidNpadButton_A;
    });
    EXPECT_TRUE(e.onClick(HidNpadButton_A));
    EXPECT_FALSE(e.onClick(HidNpadButton_B));
    EXPECT_EQ(small, 2);

    // Too big to be kept inside, with a destructor, and mutable: its count lives on in the listener.
    e.setClickListener([held, name = std::string(40, 'x'), calls = 0](u64) mutable {
        *held = ++calls;
        return name.size() == 40;
    });
    // One reference is the test's own and the other belongs to the capture stored in the element.
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_TRUE(e.onClick(0));
    EXPECT_TRUE(e.onClick(0));
    EXPECT_EQ(*held, 2);

    bool (*const plain)(u64) = [](u64 keys) { return keys != 0; };
    struct Case {
        const char* what;
        vro::elm::ClickListener listener;
        bool consumes;
    };
    Case cases[] = {
        {"a function pointer", plain, true},
        {"a null function pointer", static_cast<bool (*)(u64)>(nullptr), false},
        {"a std::function", std::function<bool(u64)>([held](u64) { return true; }), true},
        {"an empty std::function", std::function<bool(u64)>(), false},
    };
    // Moving matters for the final count: a copy would leave the std::function in the array
    // holding the shared pointer, and the count would end at 2 instead of 1.
    for (Case& c : cases) {
        e.setClickListener(std::move(c.listener));
        EXPECT_EQ(e.onClick(HidNpadButton_A), c.consumes) << c.what;
    }
    EXPECT_EQ(held.use_count(), 1) << "every replaced listener released what it held";
}

TEST_F(ElementCore, FocusChangeStopsTheClickFlash) {
    Probe e;
    e.triggerClickAnimation();
    EXPECT_EQ(e.clickProgress(), vro::style::ListItemHighlightLength);
    // A change of focus in either direction clears the progress, so each change needs a fresh
    // trigger before it.
    e.setFocused(true);
    EXPECT_EQ(e.clickProgress(), 0);
    e.triggerClickAnimation();
    e.setFocused(false);
    EXPECT_EQ(e.clickProgress(), 0);
    e.triggerClickAnimation();
    e.resetClickAnimation();
    EXPECT_EQ(e.clickProgress(), 0);
}

TEST_F(ElementCore, FrameLiftsTheCallersClipForTheFocusFeedbackOnly) {
    Renderer& renderer = Renderer::get();
    renderer.enableScissoring(0, 0, 10, 10);
    ASSERT_EQ(Probe::clip(&renderer), std::string("clipped"));

    Probe unfocused;
    unfocused.frame(&renderer);
    EXPECT_EQ(unfocused.steps, std::vector<std::string>{"draw clipped"});

    Probe focused;
    focused.setFocused(true);
    focused.frame(&renderer);
    EXPECT_EQ(focused.steps, (std::vector<std::string>{"background free", "draw clipped", "highlight free"}));

    EXPECT_EQ(Probe::clip(&renderer), std::string("clipped")) << "the caller's rectangle is on top again";
    // Takes away the one rectangle enabled above. The point reading free afterwards shows that
    // frame left no rectangle of its own behind.
    renderer.disableScissoring();
    EXPECT_EQ(Probe::clip(&renderer), std::string("free"));
}

}  // namespace
