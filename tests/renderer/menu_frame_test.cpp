// Whole frames of the menu's screen, drawn through the renderer and through the per-pixel
// reference, are the same buffer: focus feedback, scroll bar, logo, header and footer text, a
// shortened name and a focused name under its marquee scissor, fades, the empty state.
#include "fast_support.hpp"

#include <vireo/elements/highlight.hpp>

namespace {

using vireo::test::FastVsReference;
using vireo::test::MenuScreen;
using vireo::test::SwitchableCard;
using vro::gfx::Renderer;

class FastMenuFrame : public FastVsReference {
protected:
    /// The frame drawn twice from the same buffer; the pulse of the highlight, which moves with
    /// every frame drawn, is put back in between.
    void expectFrameSameAsReference(MenuScreen& screen, const std::string& what) {
        const float pulse = vro::impl::highlightCounter;
        expectSameAsReference(
            [&] {
                vro::impl::highlightCounter = pulse;
                screen.draw();
            },
            what);
    }
};

TEST_F(FastMenuFrame, TwelveOverlaysWithEachFocusAndOpacity) {
    SwitchableCard::get().use("twelve", vireo::test::twelveOverlays());
    MenuScreen screen;
    expectFrameSameAsReference(screen, "no focus");
    // The fifth item's name is too long for its row: shortened while another item has the focus,
    // under the marquee's scissor rectangle when it has it. Sixty frames let the list scroll to
    // the focus, within the 91 frames the marquee waits before it moves.
    for (int focus : {0, 2, 4, 11}) {
        screen.focus(focus);
        for (int i = 0; i < 60; i++) screen.draw();
        for (float opacity : {1.0f, 0.6f, 0.2f}) {
            Renderer::setOpacity(opacity);
            expectFrameSameAsReference(screen, "focus " + std::to_string(focus) + ", opacity " + std::to_string(opacity));
        }
        Renderer::setOpacity(1.0f);
    }
}

TEST_F(FastMenuFrame, EmptyState) {
    SwitchableCard::get().use("empty", {});
    MenuScreen screen;
    for (float opacity : {1.0f, 0.4f}) {
        Renderer::setOpacity(opacity);
        expectFrameSameAsReference(screen, "opacity " + std::to_string(opacity));
    }
}

}  // namespace
