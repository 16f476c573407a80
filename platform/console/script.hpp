// Input scripts: one command a line, run on the console's clock.
//   wait N            N frames (N x 1/60 s) pass
//   hold NAME...      buttons go down and stay down
//   release [NAME...] buttons go up (no names: all)
//   press NAME...     buttons go down together, 3 frames pass, they go up
//   stick L|R X Y     a stick position, -32767 ... 32767
//   touch X Y         finger down, or moved while down (framebuffer pixels)
//   lift              finger up
//   home, power       the HOME or POWER button
//   shot FILE         save the next presented frame as PNG
// '#' starts a comment; a UTF-8 byte-order mark at the start is skipped; names are the settings file's button names in any case, plus stick
// directions (LSUP, LSDOWN, LSLEFT, LSRIGHT, RSUP, ...).
#pragma once

#include <vireo/platform.hpp>

#include <string>
#include <vector>

namespace vireo::host {

struct ScriptStep {
    enum class Kind { Hold, Release, ReleaseAll, Stick, Touch, Lift, Home, Power, Shot };
    u64 timeNs = 0;
    Kind kind = Kind::Hold;
    u64 buttons = 0;
    int stick = 0;
    s32 x = 0, y = 0;
    std::string path;
};

/// The longest script: about 31 years of console time, well within the clock's 64-bit nanoseconds.
constexpr u64 MaxScriptFrames = 60'000'000'000;

struct Script {
    std::vector<ScriptStep> steps;  ///< in time order
    u64 endNs = 0;                  ///< when the last command has run
};

/// Parses `text`; on an error returns false with `error` = "NAME:LINE: message".
bool parseScript(const std::string& text, const std::string& name, Script& out, std::string& error);

/// The button bits of one name ("A", "ddown", "LSUP", ...); 0 when unknown.
u64 buttonByName(const std::string& name);

}  // namespace vireo::host
