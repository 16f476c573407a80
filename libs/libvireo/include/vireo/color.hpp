// The 16-bit RGBA4444 pixel value that the framebuffer stores, and the style colours the
// elements draw with.
#pragma once

#include <vireo/platform.hpp>

#include <type_traits>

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

    /// A colour from 8-bit channels (0-255, as colour pickers give them), each rounded to the
    /// nearest of the framebuffer's 16 levels: fromRgba8(128, 0, 0) is a mid red.
    static constexpr Color fromRgba8(u8 red, u8 green, u8 blue, u8 alpha = 255) {
        return Color(level8(red), level8(green), level8(blue), level8(alpha));
    }

    /// A colour from 4-bit channels, 0-15 each. A channel above 15 does not compile in a
    /// constant expression and is taken as 15 at run time, where the plain constructor would
    /// keep only its low 4 bits.
    constexpr bool operator==(const Color& other) const { return rgba == other.rgba; }

    static constexpr Color fromRgba4(u8 red, u8 green, u8 blue, u8 alpha = 15) {
        return Color(level4(red), level4(green), level4(blue), level4(alpha));
    }

private:
    static constexpr u8 level8(u8 v) { return static_cast<u8>((v * 15 + 127) / 255); }
    static constexpr u8 level4(u8 v) {
        if (v <= 15) return v;
        if (std::is_constant_evaluated()) channelAbove15();
        return 15;
    }
    /// Not constexpr: reaching it while evaluating a constant makes the program ill-formed.
    static void channelAbove15() {}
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
