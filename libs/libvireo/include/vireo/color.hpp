// The 16-bit RGBA4444 pixel value that the framebuffer stores, and the style colours the
// elements draw with.
#pragma once

#include <vireo/platform.hpp>

namespace vro {

/// One framebuffer pixel: 4 bits each of red (lowest), green, blue and alpha (highest).
/// Alpha 15 is opaque; the in-memory word is exactly `rgba`.
union Color {
    u16 rgba;
    struct {
        u16 r : 4;
        u16 g : 4;
        u16 b : 4;
        u16 a : 4;
    };

    constexpr Color(u16 raw) : rgba(raw) {}
    /// Only the low 4 bits of each channel are kept; callers with 8-bit channels shift by 4 first.
    constexpr Color(u8 red, u8 green, u8 blue, u8 alpha)
        : rgba(static_cast<u16>((red & 0xF) | (green & 0xF) << 4 | (blue & 0xF) << 8 | (alpha & 0xF) << 12)) {}
};

static_assert(sizeof(Color) == 2, "a colour is one 16-bit framebuffer word");

namespace style::color {

inline constexpr Color ColorFrameBackground = Color(0xD000);
inline constexpr Color ColorTransparent = Color(0x0000);
inline constexpr Color ColorHighlight = Color(0xFDF0);
inline constexpr Color ColorFrame = Color(0xF777);
inline constexpr Color ColorHandle = Color(0xF555);
inline constexpr Color ColorText = Color(0xFFFF);
inline constexpr Color ColorDescription = Color(0xFAAA);
inline constexpr Color ColorHeaderBar = Color(0xFCCC);
inline constexpr Color ColorClickAnimation = Color(0xF220);

}  // namespace style::color

}  // namespace vro
