// Numeric style constants shared by the elements: item heights, the footer and the click flash.
#pragma once

#include <vireo/platform.hpp>

namespace vro::style {

inline constexpr u32 ListItemDefaultHeight = 70;
inline constexpr u32 TrackBarDefaultHeight = 90;
/// Height of a screen's footer strip, below the content; the input dispatch's footer tap area
/// is the same strip.
inline constexpr s32 FooterHeight = 73;
/// Green and blue level of the click flash when it starts.
inline constexpr u8 ListItemHighlightSaturation = 6;
/// Length of the click flash in frames.
inline constexpr u8 ListItemHighlightLength = 22;

}  // namespace vro::style
