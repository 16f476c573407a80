// Drawing of one's own: a custom drawer, colours from 8-bit values, every colour passed through
// Renderer::a so that the fades reach it, a dot that circles by time, not by frame, and a picture
// of the card decoded once. Built by the test suite.
#define VIREO_MAIN
#include <vireo.hpp>

#include <chrono>
#include <cmath>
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
        frame->setHeader(new vro::elm::CustomDrawer([this](Renderer* r, s32 x, s32 y, s32 w, s32) {
            r->drawRect(x + 20, y + 20, w - 40, 60, Renderer::a(Shade));
            r->drawString("Swatches", false, x + 30, y + 60, 28, Renderer::a(Accent), 0);
            // The same speed at any frame rate; a frame after a while hidden does not jump.
            m_angle += 90.0f * std::chrono::duration<float>(vro::time::frameDelta()).count();  // 90 degrees a second
            m_angle = std::fmod(m_angle, 360.0f);
            const float radians = m_angle * 3.14159265f / 180.0f;
            r->drawCircle(x + w - 60 + static_cast<s32>(15 * std::cos(radians)),
                          y + 50 + static_cast<s32>(15 * std::sin(radians)), 4, true, Renderer::a(Accent));
            m_badge.draw(*r, x + w - 140, y + 24);
        }));
        frame->setContent(new vro::elm::List());
        return frame;
    }

private:
    float m_angle = 0;  ///< degrees
    // Decoded once, drawn in every frame; empty, and drawing nothing, when the file is no picture.
    vro::Bitmap m_badge = vro::Bitmap::load("/config/drawing/badge.png");
};

class DrawingOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<Swatches>(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<DrawingOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
