// Input scripts: one command a line, run on the console's clock.
//   wait N            N frames (N x 1/60 s) pass
//   hold NAME...      buttons go down and stay down
//   release [NAME...] buttons go up (no names: all)
//   press NAME...     buttons go down together, 3 frames pass, they go up
//   stick L|R X Y     a stick position, -32767 ... 32767
//   touch X Y         finger down, or moved while down (framebuffer pixels)
//   lift              finger up
//   home, power       the HOME or POWER button
//   close             the program is asked to end (as when the window closes)
//   shot FILE         save the next presented frame as PNG
//   tap TEXT          touch and lift the first element on screen with that text
//   select TEXT       move the focus to it with the D-pad
//   expect shown | hidden | focused TEXT | visible TEXT | absent TEXT | value TEXT VALUE | next-load FILE | frame PNG
//   card write PATH TEXT  replace (or make) the card file PATH ("/config/x.ini") with TEXT
//   card remove PATH      remove the card file or folder PATH
//   battery PERCENT [charging] | temperature soc|pcb C | clock cpu|gpu|mem MHZ | timezone NAME
//                     what the power, temperature, clock and time services report from now on
// '#' outside double quotes starts a comment; a UTF-8 byte-order mark at the start is skipped. A TEXT or FILE is one word, or double-quoted
// with "" standing for a quote inside, as in the loader's argument strings. Names are the
// settings file's button names in any case, plus stick directions (LSUP, LSDOWN, ...).
#pragma once

#include <vireo/platform.hpp>

#include <string>
#include <vector>

namespace vireo::host {

/// The longest script: about 31 years of console time, well within the clock's 64-bit nanoseconds.
constexpr u64 MaxScriptFrames = 60'000'000'000;

struct ScriptCommand {
    enum class Kind {
        Wait, Hold, Release, ReleaseAll, Press, Stick, Touch, Lift, Home, Power, Close, Shot, Tap, Select,
        ExpectShown, ExpectHidden, ExpectFocused, ExpectVisible, ExpectAbsent, ExpectValue, ExpectNextLoad, ExpectFrame,
        CardWrite, CardAppend, CardRemove, System,
    };
    Kind kind = Kind::Wait;
    int line = 0;
    u64 frames = 0;    ///< wait
    u64 buttons = 0;   ///< hold, release, press
    int stick = 0;     ///< stick: 0 left, 1 right
    s32 x = 0, y = 0;  ///< stick, touch
    std::string text;  ///< shot, tap, select and the expectations: the text or file named
    std::string value;  ///< expect value: the value the element shows; card write: the text
    std::vector<std::string> args;  ///< system: the words after the command's name (in text)
    std::string source;  ///< the line as written, without its comment
};

struct Script {
    std::vector<ScriptCommand> commands;
    /// Whether a command needs to know what is on screen (tap, select, expect shown ...).
    bool readsScreen = false;
};

/// Parses `text`; on an error returns false with `error` = "NAME:LINE: message".
bool parseScript(const std::string& text, const std::string& name, Script& out, std::string& error);

/// Whether `path` names a place inside the card: it starts with "/", and no part of it is "." or
/// ".." (a link inside the card that leads out is refused where the file is written).
bool isCardPath(const std::string& path);

/// The button bits of one name ("A", "ddown", "LSUP", ...); 0 when unknown.
u64 buttonByName(const std::string& name);

/// The script's names of the buttons in `bits` ("L DDOWN RS"), space-separated in the order of
/// the settings file's table; bits without a name of their own are left out.
std::string buttonNames(u64 bits);

/// `text` as one word of a script line: as it is, or double-quoted ("" for a quote) when it is
/// empty or holds a space, a tab, a quote or '#'.
std::string scriptWord(const std::string& text);

/// The quoting rule that script lines and a program's argument string share: words split at the
/// characters of `blanks` outside double quotes, "" inside quotes standing for one quote, and, with
/// `comments`, '#' outside quotes ending the text. Returns where the words end (the '#' or the
/// text's size); `closed` says whether every quote was closed.
size_t splitQuotedWords(const std::string& text, const char* blanks, bool comments, std::vector<std::string>& words,
                        bool& closed);

/// The words of a script line: split at spaces and tabs outside double quotes, "" inside quotes
/// standing for one quote, '#' outside quotes ending the line. False on an unclosed quote.
bool splitScriptLine(const std::string& line, std::vector<std::string>& words, std::string& source);

}  // namespace vireo::host
