// Text from a file that an error message quotes: control bytes escaped (a script or key map must
// not move the terminal's cursor or ring its bell), and a huge name cut to a readable length.
#pragma once

#include <cstdio>
#include <string>

namespace vireo::host {

inline std::string quote(const std::string& text, size_t maxBytes = 64) {
    // The bound is on what is shown, escapes included, and falls between the characters of
    // valid UTF-8.
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (out.size() > maxBytes && (!continuation || out.size() > maxBytes + 3)) {
            out += "'... (" + std::to_string(text.size()) + " bytes)";
            return out;
        }
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

/// The text after a UTF-8 byte-order mark, which editors may put at the start of a file.
inline std::string withoutByteOrderMark(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

}  // namespace vireo::host
