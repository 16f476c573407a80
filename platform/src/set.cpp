// System settings: the system language, as the console reports it.
#include "services.hpp"

#include <algorithm>
#include <cstring>

using namespace vireo::host;

namespace {
// Reports the configured language as a tag packed into a 64-bit code and turns such a code back
// into a language index. The two services have separate open flags.
bool g_setsysOpen = false;
bool g_setOpen = false;
}

Result setsysInitialize(void) { return openService("setsys", g_setsysOpen); }
void setsysExit(void) { closeService("setsys", g_setsysOpen); }
Result setInitialize(void) { return openService("set", g_setOpen); }
void setExit(void) { closeService("set", g_setOpen); }

Result setGetSystemLanguage(u64* LanguageCode) {
    if (!LanguageCode) return ResultInvalidArgument;
    if (!g_setOpen) return ResultNotInitialized;
    const std::string& tag = machine().config().language;
    u64 code = 0;
    // Copies at most 8 bytes and leaves the rest zero: "en-US" becomes 0x53552D6E65 on a
    // little-endian machine.
    std::memcpy(&code, tag.data(), std::min<size_t>(tag.size(), 8));
    *LanguageCode = code;
    return 0;
}

Result setMakeLanguage(u64 LanguageCode, SetLanguage* Language) {
    if (!Language) return ResultInvalidArgument;
    // The ninth byte stays zero, so a tag that uses all 8 bytes is still terminated.
    char tag[9] = {};
    std::memcpy(tag, &LanguageCode, 8);
    int index = languageIndex(tag);
    if (index < 0) return ResultUnknownLanguage;
    *Language = static_cast<SetLanguage>(index);
    return 0;
}
