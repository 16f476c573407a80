/*
 * Ties the window's controls to SDL keys through one table of names, controls and default keys.
 * Lookup by name, the default mapping, the printed description and the key-map parser all walk
 * that table, so a control added there reaches all of them. A Keymap is stored from key to
 * control: a key works one control at most, while a control may have several keys or none.
 */
#include "keymap.hpp"

#include "messages.hpp"

#include <SDL.h>
#include <strings.h>

#include <sstream>
#include <vector>

namespace vireo::sim {

namespace {

// One row of the table. The name is matched without regard to case, and defaultKeys goes through
// the same splitKeys as the values of a key-map file.
struct NamedControl {
    const char* name;
    Control control;
    const char* defaultKeys;  ///< SDL key names, comma separated
};

constexpr u64 LaunchCombo = HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR;

// The order here is the order of describe's lines. Names must differ, since findControl returns
// the first match, and so must default keys, since a later row would take the key from an earlier
// one.
const NamedControl Controls[] = {
    {"A", {Control::Buttons, HidNpadButton_A}, "x"},
    {"B", {Control::Buttons, HidNpadButton_B}, "z"},
    {"X", {Control::Buttons, HidNpadButton_X}, "s"},
    {"Y", {Control::Buttons, HidNpadButton_Y}, "a"},
    {"L", {Control::Buttons, HidNpadButton_L}, "q"},
    {"R", {Control::Buttons, HidNpadButton_R}, "w"},
    {"ZL", {Control::Buttons, HidNpadButton_ZL}, "1"},
    {"ZR", {Control::Buttons, HidNpadButton_ZR}, "2"},
    {"SL", {Control::Buttons, HidNpadButton_AnySL}, "3"},
    {"SR", {Control::Buttons, HidNpadButton_AnySR}, "4"},
    {"DLEFT", {Control::Buttons, HidNpadButton_Left}, "Left"},
    {"DUP", {Control::Buttons, HidNpadButton_Up}, "Up"},
    {"DRIGHT", {Control::Buttons, HidNpadButton_Right}, "Right"},
    {"DDOWN", {Control::Buttons, HidNpadButton_Down}, "Down"},
    {"LS", {Control::Buttons, HidNpadButton_StickL}, "c"},
    {"RS", {Control::Buttons, HidNpadButton_StickR}, "v"},
    {"PLUS", {Control::Buttons, HidNpadButton_Plus}, "Return"},
    {"MINUS", {Control::Buttons, HidNpadButton_Minus}, "Backspace"},
    {"LSLEFT", {Control::Buttons, HidNpadButton_StickLLeft}, "f"},
    {"LSUP", {Control::Buttons, HidNpadButton_StickLUp}, "t"},
    {"LSRIGHT", {Control::Buttons, HidNpadButton_StickLRight}, "h"},
    {"LSDOWN", {Control::Buttons, HidNpadButton_StickLDown}, "g"},
    {"RSLEFT", {Control::Buttons, HidNpadButton_StickRLeft}, "j"},
    {"RSUP", {Control::Buttons, HidNpadButton_StickRUp}, "i"},
    {"RSRIGHT", {Control::Buttons, HidNpadButton_StickRRight}, "l"},
    {"RSDOWN", {Control::Buttons, HidNpadButton_StickRDown}, "k"},
    {"COMBO", {Control::Combo, LaunchCombo}, "F1"},
    {"HOME", {Control::Home, 0}, "Home"},
    {"POWER", {Control::Power, 0}, "End"},
    {"SCREENSHOT", {Control::Screenshot, 0}, "F12"},
    {"INSPECTOR", {Control::Inspector, 0}, "F2"},
};

// The result points into the static table, so it stays valid and callers may compare or keep it.
const NamedControl* findControl(const std::string& name) {
    for (const NamedControl& c : Controls)
        if (strcasecmp(c.name, name.c_str()) == 0) return &c;
    return nullptr;
}

}  // namespace

std::optional<Control> controlNamed(const std::string& name) {
    const NamedControl* c = findControl(name);
    if (!c) return std::nullopt;
    return c->control;
}

namespace {

// Both fields count: button controls share a kind and differ in their bits, while HOME, POWER and
// the other window keys have no bits and differ only in kind.
bool sameControl(const Control& a, const Control& b) { return a.kind == b.kind && a.buttons == b.buttons; }

// The carriage return is included so that files with CRLF line ends parse the same: " Left\r"
// becomes "Left".
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

/// The comma-separated key names of a value; empty names are kept (a mistake to report).
std::vector<std::string> splitKeys(const std::string& value) {
    // A blank value means no keys, not one empty name, so a line "A =" takes all keys from A.
    if (trim(value).empty()) return {};
    std::vector<std::string> keys;
    // Each round adds one name, and the round that finds no comma is the last. "x, ,Left" gives
    // "x", "" and "Left"; "x," gives "x" and "".
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        keys.push_back(trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return keys;
        start = comma + 1;
    }
}

// The name is copied into a string at once, because SDL may reuse its buffer for the next name.
std::string keyName(s32 key) {
    const char* n = SDL_GetKeyName(key);
    return n && *n ? n : "?";
}

}  // namespace

Keymap defaultKeymap() {
    Keymap map;
    for (const NamedControl& c : Controls)
        for (const std::string& k : splitKeys(c.defaultKeys)) map.keys[SDL_GetKeyFromName(k.c_str())] = c.control;
    return map;
}

// Searches the map backwards, from control to keys, so the keys of a line come in order of their
// key codes. A control without keys still gets its line, with nothing after the equals sign.
std::string Keymap::describe() const {
    std::string out;
    for (const NamedControl& c : Controls) {
        std::string keys;
        for (const auto& [key, control] : this->keys)
            if (sameControl(control, c.control)) keys += (keys.empty() ? "" : ", ") + keyName(key);
        out += std::string(c.name) + " = " + keys + "\n";
    }
    return out;
}

// Works on keymap line by line: when a bad line returns false, the lines before it have already
// been applied.
bool parseKeymap(const std::string& text, const std::string& name, Keymap& keymap, std::string& error) {
    std::map<std::string, int> controlLine;  // control name -> line that set it
    std::map<s32, int> keyLine;              // key -> line that gave it
    std::istringstream in(host::withoutByteOrderMark(text));
    int lineNo = 0;
    auto fail = [&](const std::string& message) {
        error = name + ":" + std::to_string(lineNo) + ": " + message;
        return false;
    };
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        // SDL's key names end at a NUL byte: "x\0y" would quietly be "x".
        if (raw.find('\0') != std::string::npos) return fail("NUL byte in line");
        std::string line = raw;
        // A '#' starts a comment anywhere in the line, so it cannot be used as a key name here.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // Only the first equals sign separates, so "A = =" maps the '=' key.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected 'NAME = Key', not " + host::quote(line));
        const std::string control = trim(line.substr(0, eq));
        const NamedControl* c = findControl(control);
        if (!c) return fail("unknown control " + host::quote(control));
        // Looked up by the table's spelling, so "plus" and "PLUS" count as the same control.
        if (auto it = controlLine.find(c->name); it != controlLine.end())
            return fail(std::string(c->name) + " is already mapped on line " + std::to_string(it->second));
        controlLine[c->name] = lineNo;

        // Keys are collected and checked first, so a line with a bad key changes nothing in
        // keymap.
        std::vector<s32> keys;
        for (const std::string& k : splitKeys(line.substr(eq + 1))) {
            if (k.empty()) return fail("empty key name");
            const s32 key = SDL_GetKeyFromName(k.c_str());
            if (key == SDLK_UNKNOWN) return fail("unknown key " + host::quote(k) + " (SDL key names: 'x', 'Return', 'Left', 'F1', ...)");
            // This also catches a key given twice on one line, as in "A = x, x".
            if (auto it = keyLine.find(key); it != keyLine.end())
                return fail("key " + host::quote(k) + " is already mapped on line " + std::to_string(it->second));
            keyLine[key] = lineNo;
            keys.push_back(key);
        }
        // The control gets exactly these keys; a key taken from another control leaves it.
        for (auto it = keymap.keys.begin(); it != keymap.keys.end();)
            it = sameControl(it->second, c->control) ? keymap.keys.erase(it) : std::next(it);
        // Must follow the removal above, which would otherwise take out the new keys too. Over the
        // defaults, "B = x" first drops z, then moves x from A to B and leaves A without a key.
        for (s32 key : keys) keymap.keys[key] = c->control;
    }
    return true;
}

}  // namespace vireo::sim
