// Run-time styles: the colours (and a few safe sizes) the elements draw with, one active theme
// for the process that a screen switches at any time, an element's own theme for it and its
// children, and the reading of a theme from an INI file with every bad key left at its default.
//
//     vro::setTheme(vro::Theme::load("/config/myoverlay/theme.ini"));
#pragma once

#include <vireo/color.hpp>
#include <vireo/ini.hpp>
#include <vireo/log.hpp>
#include <vireo/platform.hpp>
#include <vireo/sdcard.hpp>
#include <vireo/style.hpp>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace vro {

struct Theme {
    // The defaults are the framework's own look; every golden frame is drawn with them.
    Color background = style::color::ColorFrameBackground;  // the screen behind everything
    Color edge = Color(2, 2, 2, 15);                         // the line down the right edge
    Color text = style::color::ColorText;                    // texts, the footer line, handles
    Color description = style::color::ColorDescription;      // subtitles, faint values, text blocks
    Color value = style::color::ColorHighlight;              // a list item's value
    Color accent = style::color::ColorHighlight;             // header bars, filled tracks, bar values
    Color separator = style::color::ColorFrame;              // lines between rows, empty tracks
    Color scrollBar = style::color::ColorHandle;
    Color focusBackdrop = Color(0, 0, 0, 15);                // under the focused element
    /// The click flash at its start; it fades its red, green and blue to nothing.
    Color clickFlash = Color(0, style::ListItemHighlightSaturation, style::ListItemHighlightSaturation, 15);
    Color touched = style::color::ColorClickAnimation;       // a row under a finger
    /// The focus highlight pulses between these two (the alpha is the element's own).
    Color highlightLight = Color(8, 15, 15, 15);
    Color highlightDark = Color(2, 8, 12, 15);

    /// Sizes that change nothing but the element's own box: the height of a list item's row (laid
    /// out again when the theme changes) and the thickness of the focus highlight's bars.
    u32 listItemHeight = style::ListItemDefaultHeight;
    s32 highlightWidth = 4;

    static constexpr u32 MinListItemHeight = 30, MaxListItemHeight = 300;
    /// The highlight may not grow past the margin around an element that redraws with it.
    static constexpr s32 MaxHighlightWidth = 4;
    /// A theme file holds a few lines; a larger one is not read.
    static constexpr s64 MaxFileSize = 64 * 1024;

    bool operator==(const Theme&) const = default;

    /// `text` as an INI theme: keys of the section [theme] (or before any section), colours as
    /// #RGB, #RGBA (the framebuffer's 4-bit levels), #RRGGBB or #RRGGBBAA (rounded to 4 bits). A
    /// key missing keeps `base`'s value; a bad value, an unknown key or a line that is no entry
    /// also does, with a warning naming `origin` and the line. Never fails.
    static Theme fromIni(const std::string& text, const Theme& base, const char* origin = "theme");
    static Theme fromIni(const std::string& text);

    /// fromIni on the card file `path`; a file that is missing, unreadable, too large or not
    /// text gives `base` with a warning.
    static Theme load(const char* path, const Theme& base);
    static Theme load(const char* path);

    /// A colour of the theme format; empty when `text` is none.
    static std::optional<Color> parseColor(const std::string& text);
};

namespace impl {

struct ThemeState {
    Theme active;
    /// Changes with every switch of the active theme or an element's own: a screen drawn before
    /// it is drawn whole again.
    u64 serial = 1;
};

inline ThemeState& themeState() {
    static ThemeState state;
    return state;
}

}  // namespace impl

/// The theme elements without one of their own draw with.
inline const Theme& activeTheme() { return impl::themeState().active; }

/// Makes `theme` the active one; the screen is drawn again with it in the next frame.
inline void setTheme(const Theme& theme) {
    auto& state = impl::themeState();
    if (state.active == theme) return;
    state.active = theme;
    state.serial++;
}

inline std::optional<Color> Theme::parseColor(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return std::nullopt;
    const std::string digits = text.substr(1);
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const auto nibble = [&](std::size_t i) { return static_cast<u8>(std::strtoul(digits.substr(i, 1).c_str(), nullptr, 16)); };
    const auto byte = [&](std::size_t i) { return static_cast<u8>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)); };
    switch (digits.size()) {
        case 3: return Color(nibble(0), nibble(1), nibble(2), 15);
        case 4: return Color(nibble(0), nibble(1), nibble(2), nibble(3));
        case 6: return Color::fromRgba8(byte(0), byte(2), byte(4));
        case 8: return Color::fromRgba8(byte(0), byte(2), byte(4), byte(6));
        default: return std::nullopt;
    }
}

namespace impl {

/// A whole decimal number within [lo, hi]; empty otherwise.
inline std::optional<long> parseBoundedInt(const std::string& text, long lo, long hi) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace impl

inline Theme Theme::fromIni(const std::string& text, const Theme& base, const char* origin) {
    Theme theme = base;
    const struct {
        const char* key;
        Color Theme::*field;
    } colors[] = {
        {"background", &Theme::background},         {"edge", &Theme::edge},
        {"text", &Theme::text},                     {"description", &Theme::description},
        {"value", &Theme::value},                   {"accent", &Theme::accent},
        {"separator", &Theme::separator},           {"scroll_bar", &Theme::scrollBar},
        {"focus_backdrop", &Theme::focusBackdrop},  {"click_flash", &Theme::clickFlash},
        {"touched", &Theme::touched},               {"highlight_light", &Theme::highlightLight},
        {"highlight_dark", &Theme::highlightDark},
    };
    // A bad line is reported once; a file of thousands of them says so at its first few.
    constexpr int MaxWarnings = 8;
    int warnings = 0, lineNumber = 0;
    const auto warn = [&](const char* what, const std::string& detail) {
        if (warnings++ < MaxWarnings) log::warning("%s:%d: %s \"%.64s\", the default kept", origin, lineNumber, what, detail.c_str());
    };
    std::string section;
    for (std::string line : hlp::split(text, '\n')) {
        lineNumber++;
        std::erase_if(line, hlp::ini::detail::isIniSpace);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // No theme value holds a ';': after a value it starts a comment.
        if (const auto semicolon = line.find(';'); semicolon != std::string::npos) line.resize(semicolon);
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section != "theme" && !section.empty()) continue;  // another section is someone else's
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            warn("not a key = value line:", line);
            continue;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        bool known = false, good = false;
        for (const auto& c : colors) {
            if (key != c.key) continue;
            known = true;
            if (const auto color = parseColor(value)) {
                theme.*c.field = *color;
                good = true;
            }
        }
        if (key == "list_item_height") {
            known = true;
            if (const auto v = impl::parseBoundedInt(value, MinListItemHeight, MaxListItemHeight)) {
                theme.listItemHeight = static_cast<u32>(*v);
                good = true;
            }
        } else if (key == "highlight_width") {
            known = true;
            if (const auto v = impl::parseBoundedInt(value, 1, MaxHighlightWidth)) {
                theme.highlightWidth = static_cast<s32>(*v);
                good = true;
            }
        }
        if (!known)
            warn("unknown key", key);
        else if (!good)
            warn(("bad value for " + key + ":").c_str(), value);
    }
    if (warnings > MaxWarnings) log::warning("%s: %d more bad lines", origin, warnings - MaxWarnings);
    return theme;
}

inline Theme Theme::fromIni(const std::string& text) { return fromIni(text, Theme{}); }
inline Theme Theme::load(const char* path) { return load(path, Theme{}); }

inline Theme Theme::load(const char* path, const Theme& base) {
    std::string text;
    s64 size = 0;
    switch (hlp::readSdCardFile(path, MaxFileSize, text, &size)) {
        case hlp::ReadStatus::Ok: break;
        case hlp::ReadStatus::Missing: log::warning("theme %s: no such file, the default theme kept", path); return base;
        case hlp::ReadStatus::TooLarge:
            log::warning("theme %s: %lld bytes, over the %lld-byte limit; the default theme kept", path,
                         static_cast<long long>(size), static_cast<long long>(MaxFileSize));
            return base;
        case hlp::ReadStatus::Failed:
        case hlp::ReadStatus::NoFileSystem:
            log::warning("theme %s: not readable, the default theme kept", path);
            return base;
    }
    if (text.find('\0') != std::string::npos) {
        log::warning("theme %s: not a text file, the default theme kept", path);
        return base;
    }
    return fromIni(text, base, path);
}

}  // namespace vro
