// Shared fixture of the element tests: the console booted once in this process, one open frame
// per test on a cleared buffer, and small elements whose behaviour the tests control.
#pragma once

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vireo::test {

using vro::Color;
using vro::FocusDirection;
using vro::InputMode;
using vro::elm::Element;
using vro::elm::TouchEvent;
using vro::gfx::Renderer;

/// Every test starts with an open frame on a cleared buffer, full opacity and controller mode.
class ElementsTest : public ::testing::Test {
protected:
    Renderer& renderer = Renderer::get();

    void SetUp() override {
        Renderer::setOpacity(1.0f);
        Element::setInputMode(InputMode::Controller);
        renderer.startFrame();
        renderer.clearScreen();
    }

    void TearDown() override {
        renderer.endFrame();
        Renderer::setOpacity(1.0f);
        Element::setInputMode(InputMode::Controller);
    }

    /// Presents the frame (one vsync of virtual time passes) and opens a cleared one.
    void nextFrame() {
        renderer.endFrame();
        renderer.startFrame();
        renderer.clearScreen();
    }

    u16 px(s32 x, s32 y) {
        return static_cast<const u16*>(renderer.getCurrentFramebuffer())[renderer.getPixelOffset(x, y)];
    }

    /// The visible area of the current buffer, row by row.
    std::vector<u16> snapshot() {
        std::vector<u16> out;
        for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
            for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++) out.push_back(px(x, y));
        return out;
    }
};

/// A drawing-free element of fixed height (negative: whatever its container gives it) that
/// records what reaches it.
class Box : public Element {
public:
    explicit Box(s32 height = 100, bool focusable = true) : m_boxHeight(height), m_focusable(focusable) {}
    ~Box() override {
        if (deletions != nullptr) deletions->push_back(this);
    }

    Element* requestFocus(Element*, FocusDirection) override { return m_focusable ? this : nullptr; }
    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32, s32, s32, s32) override {
        touches.push_back({event, currX, currY});
        return consumesTouch;
    }
    void draw(Renderer* renderer) override {
        draws++;
        if (paints) renderer->drawRect(getX(), getY(), getWidth(), getHeight(), Color(0xFFFF));
    }
    void layout(u16, u16, u16, u16) override {
        if (m_boxHeight >= 0) setBoundaries(getX(), getY(), getWidth(), m_boxHeight);
    }

    // Made public for the tests.
    using Element::m_clickAnimationProgress;
    using Element::m_focused;
    using Element::m_highlightShaking;

    struct Touch {
        TouchEvent event;
        s32 x, y;
    };
    std::vector<Touch> touches;
    bool consumesTouch = false;
    bool paints = false;  ///< fill the rectangle white when drawn
    int draws = 0;
    std::vector<const Element*>* deletions = nullptr;

private:
    s32 m_boxHeight;
    bool m_focusable;
};

/// The framebuffer word that blending `c` over the pixel `under` leaves: channels mixed by c's
/// alpha, alphas added.
inline u16 blendOver(Color under, Color c) {
    const auto ch = [&](unsigned below, unsigned over) {
        return static_cast<u8>((below * (15u - c.a) + over * c.a) / 15u);
    };
    return Color(ch(under.r, c.r), ch(under.g, c.g), ch(under.b, c.b),
                 static_cast<u8>(std::min(15u, static_cast<unsigned>(under.a + c.a))))
        .rgba;
}

/// The framebuffer word that drawing `c` over a cleared (all-zero) pixel leaves.
inline u16 overClear(Color c) { return blendOver(Color(0), c); }

}  // namespace vireo::test
