// Random input scripts for long runs: the same seed gives the same script on every machine (the
// generator and its draws are ours, not the standard library's, whose distributions differ
// between implementations). A script moves the focus, presses the buttons that change things,
// opens and hides the overlay with the launch combination (through the loader cycle, where the
// run has one), holds a direction, taps, and drags the finger across the list and up over the
// header.
#pragma once

#include <cstdint>
#include <string>

namespace vireo::test {

/// splitmix64: small, and good enough to pick inputs.
class ScriptRandom {
public:
    explicit ScriptRandom(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A number in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }

private:
    uint64_t m_state;
};

struct RandomScriptShape {
    int steps = 100;          ///< actions, each followed by a short wait
    int width = 448;          ///< the touch area the drags and taps land in (the panel)
    int height = 720;
    int headerBottom = 175;   ///< drags end above this row now and then: over the header
};

/// The script for `seed`; it begins by waiting for the first frames.
inline std::string randomScript(uint64_t seed, const RandomScriptShape& shape = {}) {
    ScriptRandom r(seed);
    std::string s = "# random script, seed " + std::to_string(seed) + "\nwait 20\n";
    const auto line = [&](const std::string& l) { s += l + "\n"; };
    const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    for (int step = 0; step < shape.steps; step++) {
        const int pick = r.between(0, 99);
        if (pick < 26) {
            line(r.between(0, 2) == 0 ? "press DUP" : "press DDOWN");
        } else if (pick < 35) {
            line(r.between(0, 1) == 0 ? "press DLEFT" : "press DRIGHT");
        } else if (pick < 45) {
            line("press A");
        } else if (pick < 49) {
            line("press B");
        } else if (pick < 57) {
            line("press L DDOWN RS");  // the launch combination: hide, or show again
            line("wait " + std::to_string(r.between(5, 40)));
        } else if (pick < 61) {
            static const char* const others[] = {"press X", "press Y", "press MINUS", "press PLUS", "press R", "press ZR"};
            line(others[r.between(0, 5)]);
        } else if (pick < 64) {
            line(r.between(0, 1) == 0 ? "hold DRIGHT" : "hold DDOWN");
            line("wait " + std::to_string(r.between(10, 60)));
            line("release");
        } else if (pick < 72) {
            line("touch " + at(r.between(0, shape.width - 1), r.between(0, shape.height - 1)));
            line("wait " + std::to_string(r.between(1, 4)));
            line("lift");
        } else if (pick < 92) {
            // A drag: from anywhere, in steps, often upward over the header, sometimes across.
            int x = r.between(0, shape.width - 1), y = r.between(shape.headerBottom - 40, shape.height - 1);
            line("touch " + at(x, y));
            const int moves = r.between(2, 12);
            const bool upOverHeader = r.between(0, 2) == 0;
            for (int m = 0; m < moves; m++) {
                line("wait " + std::to_string(r.between(1, 3)));
                if (upOverHeader) {
                    y -= r.between(10, 60);
                    if (y < 0) y = 0;
                } else {
                    y += r.between(-40, 40);
                    x += r.between(-40, 40);
                }
                x = x < 0 ? 0 : (x >= shape.width ? shape.width - 1 : x);
                y = y < 0 ? 0 : (y >= shape.height ? shape.height - 1 : y);
                line("touch " + at(x, y));
            }
            line("wait " + std::to_string(r.between(0, 3)));
            line("lift");
        } else if (pick < 94) {
            line(r.between(0, 1) == 0 ? "home" : "press L DDOWN RS");
        } else {
            line("wait " + std::to_string(r.between(10, 90)));
            continue;
        }
        line("wait " + std::to_string(r.between(1, 10)));
    }
    return s;
}

/// The frames a script of randomScript's lasts: its waits and 3 for each press.
inline int scriptFrames(const std::string& script) {
    int frames = 0;
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find('\n', at);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(at, end - at);
        if (line.rfind("wait ", 0) == 0) frames += std::stoi(line.substr(5));
        if (line.rfind("press ", 0) == 0) frames += 3;
        at = end + 1;
    }
    return frames;
}

}  // namespace vireo::test
