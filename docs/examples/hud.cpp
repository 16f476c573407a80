// A HUD: the frame rate and the battery's charge in a corner box over the game, which keeps the controllers; PLUS + MINUS
// opens a panel that takes them, and B there returns to the HUD. Built by the test suite
// (docs/examples/CMakeLists.txt).
#define VIREO_MAIN
#include <vireo.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using vro::gfx::Renderer;
namespace color = vro::style::color;

class PanelScreen : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(97);
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("B returns to the HUD"));
        frame->setContent(list);
        return frame;
    }
};

class FpsScreen : public vro::Gui {
public:
    // 160 x 48 framebuffer pixels, 10 from the top right corner of the 1280 x 720 screen grid.
    FpsScreen() { setHud(vro::HudGeometry::inCorner(vro::ScreenCorner::TopRight, 160, 48, 10)); }

    vro::elm::Element* createUI() override {
        // A HUD's root is laid out in its whole box.
        auto* drawer = new vro::elm::CustomDrawer([](Renderer* r, s32 x, s32 y, s32 w, s32 h) {
            const auto delta = std::chrono::duration<double>(vro::time::frameDelta()).count();
            char text[32];
            const auto battery = vro::sys::battery();  // empty while the power service is closed
            std::snprintf(text, sizeof text, "%.0f fps  %u %%", delta > 0 ? 1.0 / delta : 0.0,
                          battery ? battery->percent : 0);
            r->fillScreen(Renderer::a(vro::Color::fromRgba8(0, 0, 0, 160)));  // every frame draws it all
            r->drawStringAligned(text, false, x, y + h / 2 + 8, w, 24, Renderer::a(color::ColorText),
                                 vro::gfx::Align::Center);
        });
        // Pixels say nothing to a test script: the text does (expect visible "Battery 57 %").
        drawer->setDescription([](vro::elm::Description& out) {
            if (const auto battery = vro::sys::battery()) out.text = "Battery " + std::to_string(battery->percent) + " %";
        });
        return drawer;
    }

    // The game gets every key too; the HUD only watches.
    bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState&, HidAnalogStickState,
                     HidAnalogStickState) override {
        constexpr u64 Open = HidNpadButton_Plus | HidNpadButton_Minus;
        if ((keysHeld & Open) == Open && (keysDown & Open) != 0)
            vro::Overlay::get()->changeTo(std::make_unique<PanelScreen>());  // a panel: input taken
        return false;
    }
};

class FpsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<FpsScreen>(); }
    // The battery, temperature, clock and time services, opened as an overlay on the console does.
    void initServices() override { vro::sys::openServices(); }
    void exitServices() override { vro::sys::closeServices(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<FpsOverlay>(argc, argv); }
