// vireo-sim --window: the console's screen as a desktop window. The window lives in the
// simulator and outlives the programs of the loader cycle; each program's console talks to it
// through the shared link block (platform/console/link.hpp). The picture work (game picture,
// compositing, window and touch geometry) and the key mapping are plain functions, so that
// tests and the screenshot tool use exactly what the window shows.
#pragma once

#include <vireo/platform.hpp>

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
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

/// What a key can do in the window.
struct Control {
    enum Kind { Buttons, Combo, Home, Power, Screenshot } kind = Buttons;
    /// The buttons it holds (Buttons, Combo), stick directions as the HidNpadButton_Stick* bits.
    u64 buttons = 0;
};

/// The name of a control as the settings file writes it ("A", "DDOWN", "LSUP", "COMBO", ...),
/// in any letter case; nullopt for an unknown name.
std::optional<Control> controlNamed(const std::string& name);

/// Keyboard keys (SDL key codes) to controls.
struct Keymap {
    std::map<s32, Control> keys;
    /// One line per control, "NAME = Key[, Key...]", in the table's order: the documentation.
    std::string describe() const;
};

/// The default mapping (docs/window.md shows it).
Keymap defaultKeymap();

/// Applies the lines of a key-map file ("NAME = Key[, Key...]", SDL key names, '#' comments)
/// over `keymap`: each line gives the control exactly these keys. False with
/// "FILE:LINE: message" in `error` on the first bad line. Needs SDL (its key names).
bool parseKeymap(const std::string& text, const std::string& name, Keymap& keymap, std::string& error);

struct WindowOptions {
    std::string background;  ///< PNG for the game picture; empty: the built-in one
    std::string keymapFile;  ///< key-map file; empty: the default mapping
    std::string shotsDir;    ///< where F12 saves screenshots; empty: the current folder
};

class Window {
public:
    /// Reads the options' files (a bad one: `error`, `usage` set) and opens the window with its
    /// link block (no display or no SDL in this build: `error`).
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error, bool& usage);
    virtual ~Window() = default;

    /// In the forked child, before exec: hands it the link and ties its life to the simulator's.
    virtual void prepareChild() = 0;
    /// Runs the window until program `pid` has ended and returns its wait status. Closing the
    /// window asks the program to end, and ends it after a grace time if it does not.
    /// `loaderStatePath` is where the program leaves its next-load request (shown in the title).
    virtual int waitForProgram(pid_t pid, const std::string& loaderStatePath) = 0;
};

}  // namespace vireo::sim
