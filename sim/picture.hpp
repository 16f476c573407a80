// The window's picture work: the game picture, compositing a presented frame over it, and the
// geometry between window, screen and framebuffer. Plain functions without SDL, so that tests
// and the screenshot tool use exactly what the window shows.
#pragma once

#include <vireo/platform.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vireo::sim {

constexpr u32 ScreenWidth = 1920, ScreenHeight = 1080;

/// RGBA8 pixels, row after row.
struct Image {
    u32 width = 0, height = 0;
    std::vector<u8> pixels;
};

/// A rectangle in screen or window pixels.
struct Rect {
    s32 x = 0, y = 0, width = 0, height = 0;
};

/// The layer the console shows when no program has told otherwise: 672 x 1080 at 0, 0.
constexpr Rect DefaultLayer{0, 0, 672, 1080};
constexpr u32 DefaultFramebufferWidth = 448, DefaultFramebufferHeight = 720;

/// Reads the PNG at `path` as RGBA8. Its size is looked at before its pixels: when `fits` says
/// no, `image` holds only the size and `error` is empty; an unreadable file leaves libpng's
/// message in `error`. The one PNG reader of the simulator, its tools and its tests.
bool readPng(const std::string& path, Image& image, std::string& error,
             const std::function<bool(u32 width, u32 height)>& fits = {});

/// The built-in stand-in for a game: sky, sun, clouds, hills, ground and a score line; 1920 x 1080.
Image gamePicture();

/// Reads a PNG as the game picture, scaled to cover the 1920 x 1080 screen (aspect kept, the
/// overflow cut off evenly). False with `error` set when the file is not a usable PNG.
bool loadGamePicture(const std::string& path, Image& picture, std::string& error);

/// `picture` scaled (bilinear) to `width` x `height` so that it covers them, aspect kept, the
/// overflow cut off evenly; transparent parts show over black.
Image scaleToCover(const Image& picture, u32 width, u32 height);

/// One presented frame as the display shows it: linear RGBA4444 words and the layer it fills.
struct LayerFrame {
    u32 width = 0, height = 0;
    std::vector<u16> pixels;
    Rect layer = DefaultLayer;
};

/// The screen: `game` with the framebuffer scaled (bilinear) into its layer rectangle and
/// blended with its alpha, each 4-bit channel c counting as c x 17. The screen has the game
/// picture's size: 1920 x 1080 is the console's screen, any other size the same screen scaled
/// (the layer rectangle is in 1920 x 1080 pixels either way). Without a frame (`frame` null or
/// empty) the screen is the game picture alone.
void composite(const Image& game, const LayerFrame* frame, Image& screen);

/// Where the screen sits in a window of `width` x `height`: as large as fits, aspect kept,
/// centred between bars.
Rect fitScreen(s32 width, s32 height);

/// A window position as a screen position; nullopt in the bars. With `clamp`, positions in the
/// bars give the nearest screen pixel instead (a drag that leaves the screen).
std::optional<std::pair<s32, s32>> windowToScreen(s32 x, s32 y, const Rect& view, bool clamp);

/// A screen position as framebuffer pixels through the layer's rectangle: right of the layer
/// the coordinates go beyond the framebuffer (x >= 448), as the touch screen reports them.
/// nullopt left of or above the layer, where no framebuffer coordinate exists.
std::optional<std::pair<u32, u32>> screenToFramebuffer(s32 x, s32 y, const Rect& layer, u32 fbWidth, u32 fbHeight);

}  // namespace vireo::sim
