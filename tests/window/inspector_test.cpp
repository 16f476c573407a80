// The window's inspector: which element lies under a point, and what it draws where over the
// screen, through a layer that is neither at the screen's corner nor of its framebuffer's size.
#include "inspector.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vireo::sim;

namespace {

// A frame over the whole framebuffer; a list cuts its items off at y 600; the second item has
// the focus.
constexpr const char* Report =
    R"({"shown":true,"root":{"kind":"frame","x":0,"y":0,"w":448,"h":720,"focused":false,"children":[)"
    R"({"kind":"list","x":0,"y":100,"w":448,"h":500,"focused":false,"children":[)"
    R"({"kind":"item","x":0,"y":100,"w":448,"h":70,"text":"First","focused":false,"children":[]},)"
    R"({"kind":"item","x":0,"y":170,"w":448,"h":70,"text":"Second","value":"On","focused":true,"children":[]},)"
    R"({"kind":"item","x":0,"y":580,"w":448,"h":70,"text":"Third","focused":false,"children":[]}]}]}})";

std::string textOf(const vireo::host::ScreenNode* n) {
    if (n == nullptr) return "none";
    return n->kind + (n->text ? " " + *n->text : "");
}

struct Pixel {
    int r, g, b;
};

Pixel at(const Image& img, u32 x, u32 y) {
    const u8* p = &img.pixels[(size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST(WindowInspector, TheElementUnderAPointIsTheTopmostWhosePartThereIsVisible) {
    Inspector inspector;
    inspector.setReport(Report);
    EXPECT_EQ(inspector.elementCount(), 5u);
    EXPECT_EQ(inspector.summary(), "inspector: 5 elements");
    const struct {
        s32 x, y;
        const char* found;
    } cases[] = {
        {10, 10, "frame"},        {10, 120, "item First"}, {447, 239, "item Second"},
        {10, 590, "item Third"},  // its part inside the list
        {10, 620, "frame"},       // its part the list cuts off
        {448, 10, "none"},        {-1, 10, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(inspector.elementAt(c.x, c.y)), c.found) << c.x << ", " << c.y;

    inspector.setReport(R"({"shown":false})");
    EXPECT_EQ(inspector.summary(), "inspector: hidden");
    EXPECT_EQ(inspector.elementAt(10, 10), nullptr);
    for (const char* bad : {"", "{", "[1,2]", "{\"shown\":true,\"root\":{\"kind\":3}}"}) {
        inspector.setReport(bad);
        EXPECT_EQ(inspector.summary(), "inspector: no screen report") << bad;
        EXPECT_EQ(inspector.elementCount(), 0u);
    }
    inspector.setReport("", 5'000'000);
    EXPECT_EQ(inspector.summary(), "inspector: screen report too large");
}

TEST(WindowInspector, DrawsOutlinesFocusRedrawAndTheElementUnderTheMouseWhereTheLayerShowsThem) {
    Inspector inspector;
    inspector.setReport(Report);
    inspector.setRedraw({Redraw::Parts, {{200, 0, 100, 50}}});
    // The framebuffer scaled by 1.5 into a layer 300 pixels from the screen's left edge.
    LayerFrame frame;
    frame.width = 448;
    frame.height = 720;
    frame.pixels.assign(448 * 720, 0);
    frame.layer = {300, 0, 672, 1080};
    Image screen{ScreenWidth, ScreenHeight, std::vector<u8>(size_t(ScreenWidth) * ScreenHeight * 4, 128)};
    const Image before = screen;
    // The mouse over the first item: framebuffer (100, 130) is screen (450, 195).
    inspector.draw(screen, frame, std::pair<s32, s32>{450, 195});

    auto same = [&](u32 x, u32 y) {
        const Pixel a = at(screen, x, y), b = at(before, x, y);
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    // The focused item's top edge at framebuffer y 170 (screen 255): yellow.
    const Pixel focus = at(screen, 600, 256);
    EXPECT_TRUE(focus.r > 200 && focus.g > 180 && focus.b < 60) << focus.r << " " << focus.g << " " << focus.b;
    // The redrawn rectangle, framebuffer x 200-300 (screen 600-750), tinted red inside.
    const Pixel red = at(screen, 675, 40);
    EXPECT_TRUE(red.r > red.g + 40 && red.r > red.b + 40) << red.r << " " << red.g << " " << red.b;
    // The item under the mouse, tinted magenta.
    const Pixel hover = at(screen, 500, 200);
    EXPECT_TRUE(hover.r > hover.g + 30 && hover.b > hover.g + 30) << hover.r << " " << hover.g << " " << hover.b;
    // Left of the layer, and inside an element away from its edges and label, nothing is drawn.
    EXPECT_TRUE(same(100, 600));
    EXPECT_TRUE(same(600, 700));
    // The panel of what it shows lies on the side away from the mouse: the right.
    EXPECT_FALSE(same(ScreenWidth - 100, 40));
    EXPECT_TRUE(same(100, 40));

    // A frame drawn whole is framed in red at the layer's edge; without a shown screen only the
    // panel is drawn.
    inspector.setRedraw({Redraw::Whole, {}});
    screen = before;
    inspector.draw(screen, frame, std::nullopt);
    const Pixel edge = at(screen, 303, 540);
    EXPECT_TRUE(edge.r > 200 && edge.g < 120) << edge.r << " " << edge.g << " " << edge.b;
    inspector.setReport(R"({"shown":false})");
    screen = before;
    inspector.draw(screen, frame, std::nullopt);
    EXPECT_TRUE(same(303, 540));
    EXPECT_TRUE(same(600, 256));
    EXPECT_FALSE(same(ScreenWidth - 100, 40));
}
