// The enumerations shared by the runtime, the input dispatch and the element toolkit, and the
// launch flags with which an overlay program starts its main loop.
#pragma once

#include <vireo/platform.hpp>

namespace vro {

/// Direction of a focus move; None places focus without a move (the first focus of a screen).
enum class FocusDirection : u32 { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

/// The four direction groups together, each the D-pad direction and the same direction of both
/// sticks: a focus move as the dispatch and the list items see it.
inline constexpr u64 AnyDirection =
    HidNpadButton_AnyUp | HidNpadButton_AnyDown | HidNpadButton_AnyLeft | HidNpadButton_AnyRight;
static_assert(AnyDirection == 0xFFF000);

/// How the user interacts right now: buttons, a finger resting near its start, or a drag.
enum class InputMode : u32 { Controller = 0, Touch = 1, TouchScroll = 2 };

namespace elm {

/// Phase of one touch as delivered to onTouch.
enum class TouchEvent : u32 { Touch = 0, Hold = 1, Scroll = 2, Release = 3 };

}  // namespace elm

/// How an overlay program runs, given to vro::loop.
enum class LaunchFlags : u8 {
    None = 0,
    /// Backing out of the last screen ends the process instead of hiding the overlay.
    CloseOnExit = 1,
};

constexpr LaunchFlags operator|(LaunchFlags a, LaunchFlags b) {
    return static_cast<LaunchFlags>(static_cast<u8>(a) | static_cast<u8>(b));
}

constexpr bool hasFlag(LaunchFlags flags, LaunchFlags flag) {
    return (static_cast<u8>(flags) & static_cast<u8>(flag)) != 0;
}

namespace impl {

// The flags' first home; programs written against it keep compiling.
using LaunchFlags = vro::LaunchFlags;
using vro::hasFlag;

}  // namespace impl

}  // namespace vro
