/*
 * Turns script text into a list of checked ScriptCommands; nothing here runs them. parseScript
 * takes the text line by line: splitScriptLine cuts a line into words with splitQuotedWords, the
 * first word picks a branch, and that branch checks the arguments and fills the command. The first
 * error ends the parse with the script's name and line number. The button table serves both
 * directions, names to bits and bits to names, and scriptWord writes text so that the splitter
 * reads it back as one word.
 */
#include "script.hpp"

#include "machine.hpp"
#include "messages.hpp"
#include "utf8.hpp"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vireo::host {

namespace {

struct NamedButton {
    const char* name;
    u64 bits;
};

// The order here is the order in which buttonNames lists names. SL and SR stand for two bits each,
// the left and the right controller's.
constexpr NamedButton Buttons[] = {
    {"L", HidNpadButton_L},           {"R", HidNpadButton_R},
    {"ZL", HidNpadButton_ZL},         {"ZR", HidNpadButton_ZR},
    {"SL", HidNpadButton_AnySL},      {"SR", HidNpadButton_AnySR},
    {"DLEFT", HidNpadButton_Left},    {"DUP", HidNpadButton_Up},
    {"DRIGHT", HidNpadButton_Right},  {"DDOWN", HidNpadButton_Down},
    {"A", HidNpadButton_A},           {"B", HidNpadButton_B},
    {"X", HidNpadButton_X},           {"Y", HidNpadButton_Y},
    {"LS", HidNpadButton_StickL},     {"RS", HidNpadButton_StickR},
    {"MINUS", HidNpadButton_Minus},   {"PLUS", HidNpadButton_Plus},
    {"LSLEFT", HidNpadButton_StickLLeft}, {"LSUP", HidNpadButton_StickLUp},
    {"LSRIGHT", HidNpadButton_StickLRight}, {"LSDOWN", HidNpadButton_StickLDown},
    {"RSLEFT", HidNpadButton_StickRLeft}, {"RSUP", HidNpadButton_StickRUp},
    {"RSRIGHT", HidNpadButton_StickRRight}, {"RSDOWN", HidNpadButton_StickRDown},
};

// Takes the whole word or nothing: "12a" stops at the 'a' and fails. errno is cleared first
// because strtoll sets it on overflow but does not reset it on success. On failure out keeps its
// value.
bool parseInt(const std::string& word, long long lo, long long hi, long long& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

// Checks the path part by part between slashes. "/config//x.ini" fails on its empty middle part,
// while "/config/" passes because an empty part is allowed at the very end. "/" alone is too
// short, and a backslash is refused anywhere.
bool isCardPath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 1;
    // With <= the loop also looks at the empty part after a trailing slash, where start equals the
    // size.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == ".." || (part.empty() && end != path.size())) return false;
        start = end + 1;
    }
    return true;
}

u64 buttonByName(const std::string& name) {
    for (const auto& b : Buttons)
        if (strcasecmp(b.name, name.c_str()) == 0) return b.bits;
    return 0;
}

// A name needs all of its entry's bits, so the left SL bit without the right one yields no name.
// The result follows the table, not the script: R and A held together give "R A".
std::string buttonNames(u64 bits) {
    std::string out;
    for (const auto& b : Buttons)
        if ((bits & b.bits) == b.bits) {
            out += (out.empty() ? "" : " ") + std::string(b.name);
            bits &= ~b.bits;
        }
    return out;
}

// The counterpart of splitQuotedWords: a"b becomes "a""b", and empty text becomes "", which would
// otherwise vanish between the blanks.
std::string scriptWord(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\r\"#") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Quotes switch the quoted state without ending a word, so a"b c"d is the one word ab cd. inWord
// is kept apart from current so that "" counts as an empty word. A NUL stays an ordinary
// character: strchr would find the terminator of blanks for it, hence the extra test.
size_t splitQuotedWords(const std::string& text, const char* blanks, bool comments, std::vector<std::string>& words,
                        bool& closed) {
    words.clear();
    std::string current;
    bool inWord = false, quoted = false;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Doubling counts inside quotes alone; outside, the first quote opens and the second
            // closes.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if (!quoted && comments && c == '#') {
            // A '#' in the middle of a word ends it as well: a#b gives the word a and the end 1.
            end = i;
            break;
        } else if (!quoted && std::strchr(blanks, c) != nullptr && c != '\0') {
            if (inWord) words.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) words.push_back(current);
    closed = !quoted;
    return end;
}

// source keeps its quotes as written; just the comment and the outer blanks go, including the '\r'
// that getline leaves on lines ending in CR LF. It is filled in even when a quote is left open.
bool splitScriptLine(const std::string& line, std::vector<std::string>& words, std::string& source) {
    bool closed = false;
    const size_t end = splitQuotedWords(line, " \t\r", true, words, closed);
    source = line.substr(0, end);
    while (!source.empty() && (source.back() == ' ' || source.back() == '\t' || source.back() == '\r')) source.pop_back();
    size_t lead = source.find_first_not_of(" \t");
    source.erase(0, lead == std::string::npos ? source.size() : lead);
    return closed;
}

// out is reset first, and on failure it holds the commands read before the bad line, so callers
// must go by the return value.
bool parseScript(const std::string& text, const std::string& name, Script& out, std::string& error) {
    out = Script{};
    u64 frames = 0;  // the timed commands' total; tap and select add a bounded number of frames each
    std::istringstream in(withoutByteOrderMark(text));
    std::string line;
    int lineNo = 0;
    // Returns false so that a branch can report and leave in one statement.
    auto fail = [&](const std::string& msg) {
        error = name + ":" + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    // The script's time is capped where the console's nanoseconds are still far from overflowing.
    auto addFrames = [&](u64 n) {
        // Compared by subtraction, which cannot wrap because frames stays at or below the cap.
        // Sixty waits of 1000000000 reach the cap exactly; one more frame fails.
        if (n > MaxScriptFrames - frames)
            return fail("the script's waits add up to more than " + std::to_string(MaxScriptFrames) + " frames");
        frames += n;
        return true;
    };
    using K = ScriptCommand::Kind;
    std::vector<std::string> w;
    while (std::getline(in, line)) {
        ++lineNo;
        // The C string functions used below stop at a NUL and would accept a word for its first
        // part alone.
        if (line.find('\0') != std::string::npos) return fail("NUL byte in line");
        ScriptCommand cmd;
        cmd.line = lineNo;
        if (!splitScriptLine(line, w, cmd.source)) return fail("a double quote is not closed");
        // Blank and comment lines make no command but have been counted, so later line numbers
        // stay right.
        if (w.empty()) continue;
        std::string word = w[0];
        for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Succeeds with no bits when there are no names from first on, so the callers check the
        // word count beforehand.
        auto buttonsFrom = [&](size_t first, u64& bits) {
            bits = 0;
            for (size_t i = first; i < w.size(); ++i) {
                u64 b = buttonByName(w[i]);
                if (!b) return fail("unknown button " + quote(w[i]));
                bits |= b;
            }
            return true;
        };
        // The one text or file a command names, valid UTF-8 so that it can match what is drawn.
        auto utf8At = [&](size_t index, std::string& to) {
            if (!isValidUtf8(w[index])) return fail(quote(w[index]) + " is not valid UTF-8");
            to = w[index];
            return true;
        };
        // The text must be the last word: an unquoted tap Save as has three words instead of two
        // and gets the usage message.
        auto textAt = [&](size_t index, const std::string& usage) {
            if (w.size() != index + 1) return fail(usage);
            return utf8At(index, cmd.text);
        };
        if (word == "wait") {
            long long n;
            if (w.size() != 2 || !parseInt(w[1], 0, 1'000'000'000, n))
                return fail("'wait' takes one frame count (0 ... 1000000000)");
            if (!addFrames(static_cast<u64>(n))) return false;
            cmd.kind = K::Wait;
            cmd.frames = static_cast<u64>(n);
        } else if (word == "hold" || word == "press") {
            if (w.size() < 2) return fail("'" + word + "' takes at least one button name");
            if (!buttonsFrom(1, cmd.buttons)) return false;
            // The frames a press lasts count towards the script's total; hold takes no time of its
            // own.
            if (word == "press" && !addFrames(3)) return false;
            cmd.kind = word == "hold" ? K::Hold : K::Press;
        } else if (word == "release") {
            if (w.size() == 1) {
                cmd.kind = K::ReleaseAll;
            } else {
                if (!buttonsFrom(1, cmd.buttons)) return false;
                cmd.kind = K::Release;
            }
        } else if (word == "stick") {
            long long x, y;
            std::string which = w.size() > 1 ? w[1] : "";
            // The count is tested first, which keeps w[2] and w[3] from being read when they are
            // not there.
            if (w.size() != 4 || (strcasecmp(which.c_str(), "L") != 0 && strcasecmp(which.c_str(), "R") != 0) ||
                !parseInt(w[2], -32767, 32767, x) || !parseInt(w[3], -32767, 32767, y))
                return fail("'stick' takes L or R and two positions (-32767 ... 32767)");
            cmd.kind = K::Stick;
            cmd.stick = strcasecmp(which.c_str(), "R") == 0 ? 1 : 0;
            cmd.x = static_cast<s32>(x);
            cmd.y = static_cast<s32>(y);
        } else if (word == "touch") {
            long long x, y;
            // 4095 is the last pixel of the largest size, 4096, that parseScreenReport accepts.
            if (w.size() != 3 || !parseInt(w[1], 0, 4095, x) || !parseInt(w[2], 0, 4095, y))
                return fail("'touch' takes two coordinates (0 ... 4095)");
            cmd.kind = K::Touch;
            cmd.x = static_cast<s32>(x);
            cmd.y = static_cast<s32>(y);
        } else if (word == "lift" || word == "home" || word == "power" || word == "close") {
            if (w.size() != 1) return fail("'" + word + "' takes no arguments");
            cmd.kind = word == "lift" ? K::Lift : word == "home" ? K::Home : word == "power" ? K::Power : K::Close;
        } else if (word == "shot") {
            if (!textAt(1, "'shot' takes one file name (in double quotes when it holds spaces)")) return false;
            cmd.kind = K::Shot;
        } else if (word == "tap" || word == "select") {
            if (!textAt(1, "'" + word + "' takes one text (in double quotes when it holds spaces)")) return false;
            cmd.kind = word == "tap" ? K::Tap : K::Select;
            out.readsScreen = true;
        } else if (word == "expect") {
            const std::string usage =
                "'expect' takes shown, hidden, focused TEXT, visible TEXT, absent TEXT, value TEXT VALUE, next-load FILE "
                "or frame PNG";
            std::string what = w.size() > 1 ? w[1] : "";
            for (auto& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (what == "shown" || what == "hidden") {
                if (w.size() != 2) return fail(usage);
                cmd.kind = what == "shown" ? K::ExpectShown : K::ExpectHidden;
            } else if (what == "value") {
                if (w.size() != 4) return fail(usage);
                if (!utf8At(2, cmd.text) || !utf8At(3, cmd.value)) return false;
                cmd.kind = K::ExpectValue;
            } else if (what == "focused" || what == "visible" || what == "absent" || what == "next-load" ||
                       what == "frame") {
                if (!textAt(2, usage)) return false;
                cmd.kind = what == "focused"   ? K::ExpectFocused
                           : what == "visible" ? K::ExpectVisible
                           : what == "absent"  ? K::ExpectAbsent
                           : what == "frame"   ? K::ExpectFrame
                                               : K::ExpectNextLoad;
            } else {
                return fail(usage);
            }
            // A next-load or frame expectation names a file and does not look at the element tree.
            if (cmd.kind != K::ExpectNextLoad && cmd.kind != K::ExpectFrame) out.readsScreen = true;
        } else if (word == "card") {
            const std::string usage =
                "'card' takes write PATH TEXT, append PATH TEXT or remove PATH, PATH inside the card (\"/config/x.ini\")";
            // Unlike the command word and the words after 'expect', these are compared in the case
            // they were written in.
            const std::string what = w.size() > 1 ? w[1] : "";
            if (!(((what == "write" || what == "append") && w.size() == 4) || (what == "remove" && w.size() == 3)))
                return fail(usage);
            if (!utf8At(2, cmd.text)) return false;
            if (!isCardPath(cmd.text)) return fail(quote(cmd.text) + " is not a path inside the card; " + usage);
            cmd.kind = what == "write" ? K::CardWrite : what == "append" ? K::CardAppend : K::CardRemove;
            // The text to write is taken byte for byte, without the UTF-8 check that the path
            // gets.
            if (cmd.kind != K::CardRemove) cmd.value = w[3];
        } else if (word == "battery" || word == "temperature" || word == "clock" || word == "timezone") {
            cmd.args.assign(w.begin() + 1, w.end());
            // Tries the arguments on a throwaway record, so that a bad value is reported with its
            // line now instead of when the command runs. The command keeps the words, not the
            // parsed value.
            SystemInfo scratch;
            std::string why;
            if (!setSystemInfo(scratch, word, cmd.args, why)) return fail(why);
            cmd.kind = K::System;
            cmd.text = word;
        } else {
            return fail("unknown command " + quote(w[0]));
        }
        out.commands.push_back(std::move(cmd));
    }
    return true;
}

bool checkScript(const std::string& text, const std::string& name, std::string& error) {
    Script s;
    return parseScript(text, name, s, error);
}

}  // namespace vireo::host
