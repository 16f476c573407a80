// System version, debug output and UTF-8 decoding.
#include "services.hpp"
#include "utf8.hpp"

#include <cstdio>
#include <string>

using namespace vireo::host;

u32 hosversionGet(void) { return machine().config().systemVersion; }

// The framework's screen reports go to the script driver, the tree log and the window's
// inspector, its redraw reports to the inspector, its profiler's frames to the trace file. Its
// log lines start with their level in brackets ("[warning] ..."); the event carries it as a field
// of its own.
Result svcOutputDebugString(const char* str, u64 size) {
    if (str == nullptr && size != 0) return ResultInvalidArgument;
    if (machine().screenReport(str, size) || machine().profileOutput(str, size) || machine().redrawReport(str, size))
        return 0;
    machine().damageReport(str, size);  // ends the run when it is one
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

ssize_t decode_utf8(uint32_t* out, const uint8_t* in) { return decodeUtf8(out, in); }
