// System version, debug output and UTF-8 decoding.
#include "services.hpp"

#include <cstdio>
#include <string>

using namespace vireo::host;

u32 hosversionGet(void) { return machine().config().systemVersion; }

// The framework's screen reports go to the script driver and the tree log. Its log lines start with their level in brackets ("[warning] ..."); the event
// carries it as a field of its own.
Result svcOutputDebugString(const char* str, u64 size) {
    if (str == nullptr && size != 0) return ResultInvalidArgument;
    if (machine().screenReport(str, size)) return 0;
    std::string text(str ? str : "", static_cast<std::size_t>(size));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    LogFields fields = LogFields::object();
    if (const auto close = text.find("] "); !text.empty() && text[0] == '[' && close != std::string::npos &&
                                            close < 16) {
        fields["level"] = text.substr(1, close - 1);
        fields["text"] = text.substr(close + 2);
    } else {
        fields["text"] = text;
    }
    logEvent("log", fields);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
ssize_t decode_utf8(uint32_t* out, const uint8_t* in) {
    if (!out || !in) return -1;
    const uint8_t b0 = in[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    int len;
    uint32_t cp, min;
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
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *out = cp;
    return len;
}
