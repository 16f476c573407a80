/*
 * Turns UTF-8 bytes into code points one character at a time and rejects malformed input. Both
 * string functions walk their text by the byte count decodeUtf8 returns: one stops at the first
 * failure, the other substitutes and goes on.
 */
#include "utf8.hpp"

namespace vireo::host {

ssize_t decodeUtf8(u32* out, const u8* in) {
    if (!out || !in) return -1;
    const u8 b0 = in[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    int len;
    u32 cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if ((in[i] & 0xC0) != 0x80) return -1;  // also stops at a NUL inside the sequence
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    // The bytes E0 80 AF pass the loop but give 0x2F, below the three-byte minimum 0x800, so they
    // fail here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *out = cp;
    return len;
}

bool isValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        u32 cp;
        const ssize_t n = decodeUtf8(&cp, reinterpret_cast<const u8*>(text.c_str() + i));
        if (n <= 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    const std::string copy(text);  // NUL-terminated, so that decoding stops at the end
    std::string out;
    for (size_t i = 0; i < copy.size();) {
        u32 cp;
        const ssize_t n = decodeUtf8(&cp, reinterpret_cast<const u8*>(copy.c_str() + i));
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            // Skipping a single byte lets decoding resume inside a broken sequence: E2 82 41
            // becomes two replacement characters, then "A".
            ++i;
        } else {
            out.append(copy, i, static_cast<size_t>(n));
            i += static_cast<size_t>(n);
        }
    }
    return out;
}

}  // namespace vireo::host
