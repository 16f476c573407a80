// The window's controls and the keyboard keys that work them: the default mapping and the
// key-map file of --keymap. The key names are SDL's, so the mapping needs SDL.
#pragma once

#include <vireo/platform.hpp>

#include <map>
#include <optional>
#include <string>

namespace vireo::sim {

/// What a key can do in the window.
struct Control {
    enum Kind { Buttons, Combo, Home, Power, Screenshot, Inspector } kind = Buttons;
    /// The buttons it holds (Buttons, Combo), stick directions as the HidNpadButton_Stick* bits.
    u64 buttons = 0;
};

/// The name of a control as the settings file writes it ("A", "DDOWN", "LSUP", "COMBO", ...) or
/// a key of the window's own ("HOME", "SCREENSHOT", "INSPECTOR"), in any letter case; nullopt for
/// an unknown name.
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

}  // namespace vireo::sim
