// Drawing of one's own: a custom drawer, colours from 8-bit values, and every colour passed
// through Renderer::a so that the fades reach it. Built by the test suite.
#define VIREO_MAIN
#include <vireo.hpp>

#include <memory>

namespace {

using vro::Color;
using vro::gfx::Renderer;

constexpr Color Accent = Color::fromRgba8(0x33, 0x99, 0xFF);  // rounded to 4-bit levels
constexpr Color Shade = Color::fromRgba4(0, 0, 0);              // opaque black, checked 4-bit channels

class Swatches : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(97);
        frame->setHeader(new vro::elm::CustomDrawer([](Renderer* r, s32 x, s32 y, s32 w, s32) {
            r->drawRect(x + 20, y + 20, w - 40, 60, Renderer::a(Shade));
            r->drawString("Swatches", false, x + 30, y + 60, 28, Renderer::a(Accent), 0);
        }));
        frame->setContent(new vro::elm::List());
        return frame;
    }
};

class DrawingOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<Swatches>(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<DrawingOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
