#include "script.hpp"

#include "machine.hpp"
#include "messages.hpp"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vireo::host {

namespace {

struct NamedButton {
    const char* name;
    u64 bits;
};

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

u64 buttonByName(const std::string& name) {
    for (const auto& b : Buttons)
        if (strcasecmp(b.name, name.c_str()) == 0) return b.bits;
    return 0;
}

bool parseScript(const std::string& text, const std::string& name, Script& out, std::string& error) {
    out = Script{};
    u64 frames = 0;  // script time in frames; commands take effect at frameTimeNs(frames)
    std::istringstream in(withoutByteOrderMark(text));
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& msg) {
        error = name + ":" + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    // The script's time is capped where the console's nanoseconds are still far from overflowing.
    auto addFrames = [&](u64 n) {
        if (n > MaxScriptFrames - frames)
            return fail("the script's waits add up to more than " + std::to_string(MaxScriptFrames) + " frames");
        frames += n;
        return true;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.find('\0') != std::string::npos) return fail("NUL byte in line");
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        std::string cmd = w[0];
        for (auto& c : cmd) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ScriptStep step;
        step.timeNs = frameTimeNs(frames);
        auto buttonsFrom = [&](size_t first, u64& bits) {
            bits = 0;
            for (size_t i = first; i < w.size(); ++i) {
                u64 b = buttonByName(w[i]);
                if (!b) return fail("unknown button " + quote(w[i]));
                bits |= b;
            }
            return true;
        };
        if (cmd == "wait") {
            long long n;
            if (w.size() != 2 || !parseInt(w[1], 0, 1'000'000'000, n))
                return fail("'wait' takes one frame count (0 ... 1000000000)");
            if (!addFrames(static_cast<u64>(n))) return false;
            continue;
        } else if (cmd == "hold" || cmd == "press") {
            if (w.size() < 2) return fail("'" + cmd + "' takes at least one button name");
            if (!buttonsFrom(1, step.buttons)) return false;
            step.kind = ScriptStep::Kind::Hold;
            out.steps.push_back(step);
            if (cmd == "press") {
                if (!addFrames(3)) return false;
                ScriptStep up = step;
                up.kind = ScriptStep::Kind::Release;
                up.timeNs = frameTimeNs(frames);
                out.steps.push_back(up);
            }
            continue;
        } else if (cmd == "release") {
            if (w.size() == 1) {
                step.kind = ScriptStep::Kind::ReleaseAll;
            } else {
                if (!buttonsFrom(1, step.buttons)) return false;
                step.kind = ScriptStep::Kind::Release;
            }
        } else if (cmd == "stick") {
            long long x, y;
            std::string which = w.size() > 1 ? w[1] : "";
            if (w.size() != 4 || (strcasecmp(which.c_str(), "L") != 0 && strcasecmp(which.c_str(), "R") != 0) ||
                !parseInt(w[2], -32767, 32767, x) || !parseInt(w[3], -32767, 32767, y))
                return fail("'stick' takes L or R and two positions (-32767 ... 32767)");
            step.kind = ScriptStep::Kind::Stick;
            step.stick = strcasecmp(which.c_str(), "R") == 0 ? 1 : 0;
            step.x = static_cast<s32>(x);
            step.y = static_cast<s32>(y);
        } else if (cmd == "touch") {
            long long x, y;
            if (w.size() != 3 || !parseInt(w[1], 0, 4095, x) || !parseInt(w[2], 0, 4095, y))
                return fail("'touch' takes two coordinates (0 ... 4095)");
            step.kind = ScriptStep::Kind::Touch;
            step.x = static_cast<s32>(x);
            step.y = static_cast<s32>(y);
        } else if (cmd == "lift" || cmd == "home" || cmd == "power") {
            if (w.size() != 1) return fail("'" + cmd + "' takes no arguments");
            step.kind = cmd == "lift" ? ScriptStep::Kind::Lift
                        : cmd == "home" ? ScriptStep::Kind::Home
                                        : ScriptStep::Kind::Power;
        } else if (cmd == "shot") {
            if (w.size() != 2) return fail("'shot' takes one file name (without spaces)");
            step.kind = ScriptStep::Kind::Shot;
            step.path = w[1];
        } else {
            return fail("unknown command " + quote(w[0]));
        }
        out.steps.push_back(step);
    }
    out.endNs = frameTimeNs(frames);
    return true;
}

bool checkScript(const std::string& text, const std::string& name, std::string& error) {
    Script s;
    return parseScript(text, name, s, error);
}

}  // namespace vireo::host
