// Geometry of the screen, the layer and the framebuffer, and the launch combination.
// The layer and framebuffer values are zero until the renderer's init assigns them.
#pragma once

#include <vireo/platform.hpp>

#include <atomic>

namespace vro::cfg {

/// The console's system language code as the fonts read it at start-up (the tag's ASCII bytes,
/// first byte lowest); 0 before that.
inline u64 systemLanguageCode = 0;

inline constexpr u32 ScreenWidth = 1920;
inline constexpr u32 ScreenHeight = 1080;

/// The drawable size in pixels; clipping, layouts and touch coordinates all use it.
inline u16 FramebufferWidth = 0;
inline u16 FramebufferHeight = 0;
/// The framebuffer is scaled by 1.5 onto a layer of this size at the screen's left edge.
inline u16 LayerWidth = 0;
inline u16 LayerHeight = 0;
inline u16 LayerPosX = 0;
inline u16 LayerPosY = 0;

/// Buttons that open the overlay: L + D-pad down + right stick click unless the settings say
/// otherwise. Read by the poller at every poll; an overlay may change it at run time (a menu's
/// settings screen), so it is atomic.
inline std::atomic<u64> launchCombo = HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR;

static_assert((HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR) == 0x8060);

}  // namespace vro::cfg
