// The display: the overlay's layer above the game, its two framebuffers, and the layer's box on
// the screen (the panel's or a HUD's, a heads-up display's). The renderer draws into the buffer that a frame begins.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/cfg.hpp>
#include <vireo/helpers.hpp>
#include <vireo/hud.hpp>

namespace vro::hlp {

/// Adds `layer` to one of the display's layer stacks (screen, screenshots, recordings, ...):
/// a raw request to the display manager, for which the system library has no wrapper.
inline Result viAddToLayerStack(ViLayer* layer, ViLayerStack stack) {
    struct {
        u32 stack;
        u32 padding;
        u64 layerId;
    } in = {static_cast<u32>(stack), 0, layer->layer_id};
    static_assert(sizeof(in) == 16);
    return serviceDispatchIn(viGetSession_IManagerDisplayService(), 6000, in);
}

}  // namespace vro::hlp

namespace vro::gfx::detail {

class Display {
public:
    /// Creates the layer and its buffers once (later calls only set the framebuffer globals
    /// again), then runs `alsoInSession()` in the same service-manager session; a failure there is
    /// fatal as the display's own are. Without its layer and buffers the overlay cannot
    /// run at all.
    template <typename Also>
    void open(Also&& alsoInSession) {
        // Once the layer exists the globals keep following it: a HUD's layer may be smaller than
        // the panel's, and drawing into it by the panel's size would write past its buffers.
        setGeometryGlobals(m_open ? m_geometry : impl::PanelGeometry);
        if (m_open) return;

        hlp::doWithSmSession([&] {
            check(viInitialize(ViServiceType_Manager));
            check(viOpenDisplay("Default", &m_display));
            check(viGetDisplayVsyncEvent(&m_display, &m_vsyncEvent));
            check(viCreateManagedLayer(&m_display, static_cast<ViLayerFlags>(0), 0, &__nx_vi_layer_id));
            check(viCreateLayer(&m_display, &m_layer));
            check(viSetLayerScalingMode(&m_layer, ViScalingMode_FitToLayer));

            // The highest Z order puts the overlay above the game; without the query the
            // default order is kept.
            s32 z = 0;
            if (R_SUCCEEDED(viGetZOrderCountMax(&m_display, &z)) && z > 0) check(viSetLayerZ(&m_layer, z));

            // Also in screenshots, recordings and every other output, not just the screen.
            for (ViLayerStack stack : {ViLayerStack_Default, ViLayerStack_Screenshot, ViLayerStack_Recording,
                                       ViLayerStack_Arbitrary, ViLayerStack_LastFrame, ViLayerStack_Null,
                                       ViLayerStack_ApplicationForDebug, ViLayerStack_Lcd})
                check(hlp::viAddToLayerStack(&m_layer, stack));

            check(viSetLayerSize(&m_layer, cfg::LayerWidth, cfg::LayerHeight));
            check(viSetLayerPosition(&m_layer, static_cast<float>(cfg::LayerPosX), static_cast<float>(cfg::LayerPosY)));
            check(nwindowCreateFromLayer(&m_window, &m_layer));
            createBuffers();
            check(alsoInSession());
        });

        m_open = true;
    }

    /// Moves the layer to `requested` (fitted to the screen), with buffers of the box's size when
    /// that changed; true when the buffers are new, and so hold none of the frames drawn before.
    /// Without the layer no frame can be shown: a failure is fatal, as in open.
    bool setGeometry(const HudGeometry& requested) {
        const HudGeometry box = requested.fitted();
        if (box == m_geometry) return false;
        const bool resized = box.width != m_geometry.width || box.height != m_geometry.height;
        m_geometry = box;
        setGeometryGlobals(box);
        if (!m_open) return false;
        if (resized) framebufferClose(&m_framebuffer);
        check(viSetLayerSize(&m_layer, cfg::LayerWidth, cfg::LayerHeight));
        check(viSetLayerPosition(&m_layer, static_cast<float>(cfg::LayerPosX), static_cast<float>(cfg::LayerPosY)));
        if (resized) createBuffers();
        return resized;
    }

    const HudGeometry& geometry() const { return m_geometry; }

    /// Releases what open created; results are ignored. The display is not opened again.
    void close() {
        if (!m_open) return;
        framebufferClose(&m_framebuffer);
        nwindowClose(&m_window);
        viDestroyManagedLayer(&m_layer);
        viCloseDisplay(&m_display);
        eventClose(&m_vsyncEvent);
        viExit();
    }

    /// The buffer the next frame is drawn into; its contents are what it last showed.
    void* beginFrame() { return framebufferBegin(&m_framebuffer, nullptr); }

    /// Queues the frame's buffer after a vertical sync, which paces the main loop.
    void endFrame() {
        waitForVSync();
        framebufferEnd(&m_framebuffer);
    }

    void waitForVSync() { eventWait(&m_vsyncEvent, UINT64_MAX); }

    /// Byte size of one buffer.
    size_t bufferSize() const { return m_framebuffer.fb_size; }

private:
    static void check(Result rc) {
        if (R_FAILED(rc)) fatalThrow(rc);
    }

    void createBuffers() {
        check(framebufferCreate(&m_framebuffer, &m_window, cfg::FramebufferWidth, cfg::FramebufferHeight,
                                PIXEL_FORMAT_RGBA_4444, 2));
    }

    /// The framebuffer is `box`'s size; the layer is it scaled by 1.5 onto the 1920 × 1080 screen.
    static void setGeometryGlobals(const HudGeometry& box) {
        cfg::FramebufferWidth = static_cast<u16>(box.width);
        cfg::FramebufferHeight = static_cast<u16>(box.height);
        cfg::LayerPosX = static_cast<u16>(box.x * 3 / 2);
        cfg::LayerPosY = static_cast<u16>(box.y * 3 / 2);
        cfg::LayerWidth = static_cast<u16>(box.width * 3 / 2);
        cfg::LayerHeight = static_cast<u16>(box.height * 3 / 2);
    }

    bool m_open = false;
    HudGeometry m_geometry = impl::PanelGeometry;
    ViDisplay m_display{};
    ViLayer m_layer{};
    Event m_vsyncEvent{};
    NWindow m_window{};
    Framebuffer m_framebuffer{};
};

}  // namespace vro::gfx::detail
