// vireo-shapes: an overlay with one custom element that draws the renderer's primitives —
// translucent rectangles, filled and outlined circles, and shapes clipped to a scissored box —
// all through the global opacity, so they fade with the overlay. B closes it.
#define VIREO_MAIN
#include <vireo.hpp>

namespace {

using vro::Color;
using vro::gfx::Renderer;

class ShapesElement : public vro::elm::Element {
public:
    void draw(Renderer* r) override {
        const s32 x = getX(), y = getY(), w = getWidth();
        r->fillScreen(Renderer::a(vro::style::color::ColorFrameBackground));
        r->drawString("Shapes", false, x + 20, y + 50, 30, Renderer::a(vro::style::color::ColorText), 0);

        // Three overlapping translucent rectangles: the overlaps show the blending.
        r->drawRect(x + 20, y + 80, 180, 120, Renderer::a(Color(15, 0, 0, 10)));
        r->drawRect(x + 110, y + 130, 180, 120, Renderer::a(Color(0, 15, 0, 10)));
        r->drawRect(x + 200, y + 180, 180, 120, Renderer::a(Color(0, 0, 15, 10)));
        r->drawRect(x + 20, y + 320, w - 40, 2, Renderer::a(vro::style::color::ColorFrame));

        // Circles: filled, outlined, and an outline around a filled one.
        r->drawCircle(x + 90, y + 420, 60, true, Renderer::a(vro::style::color::ColorHighlight));
        r->drawCircle(x + 224, y + 420, 60, false, Renderer::a(vro::style::color::ColorText));
        r->drawCircle(x + 358, y + 420, 45, true, Renderer::a(Color(15, 10, 0, 15)));
        r->drawCircle(x + 358, y + 420, 55, false, Renderer::a(Color(15, 10, 0, 15)));

        // A scissored box: diagonal stripes and a large disc, both cut at its edges.
        const s32 bx = x + 60, by = y + 520, bw = w - 120, bh = 150;
        r->drawRect(bx - 2, by - 2, bw + 5, bh + 5, Renderer::a(vro::style::color::ColorHandle));
        r->enableScissoring(bx, by, bw, bh);
        for (s32 i = -bh; i < bw; i += 24) {
            for (s32 j = 0; j < bh + 1; j++) r->drawRect(bx + i + j, by + j, 10, 1, Renderer::a(Color(0, 12, 15, 15)));
        }
        r->drawCircle(bx + bw / 2, by + bh / 2, 110, true, Renderer::a(Color(15, 15, 15, 8)));
        r->disableScissoring();
    }

    void layout(u16 parentX, u16 parentY, u16 parentWidth, u16 parentHeight) override {
        setBoundaries(parentX, parentY, parentWidth, parentHeight);
    }
};

class ShapesGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* root = new ShapesElement();
        root->invalidate();
        return root;
    }
};

class ShapesOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<ShapesGui>(); }
};

}  // namespace

int main(int argc, char** argv) {
    return vro::loop<ShapesOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
}
