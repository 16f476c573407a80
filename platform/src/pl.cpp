// Shared fonts: open fonts stand in for the console's; each file is loaded once and its bytes
// stay at the same address for the life of the process.
#include "services.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#ifndef VIREO_FONT_STANDARD
// Serves font files from the host's disk as shared fonts, with build-time paths that a build may
// override. A request goes from font type to path, then to a cache keyed by type, and the caller
// receives a pointer into the cached bytes rather than a copy. The service must be open when a
// font is requested.
#define VIREO_FONT_STANDARD "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf"
#endif
#ifndef VIREO_FONT_CHINESE_SIMPLIFIED
#define VIREO_FONT_CHINESE_SIMPLIFIED "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
#endif
#ifndef VIREO_FONT_CHINESE_TRADITIONAL
#define VIREO_FONT_CHINESE_TRADITIONAL "/usr/share/fonts/truetype/arphic-bsmi00lp/bsmi00lp.ttf"
#endif
#ifndef VIREO_FONT_KOREAN
#define VIREO_FONT_KOREAN "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
#endif
#ifndef VIREO_FONT_EXTENSION
#define VIREO_FONT_EXTENSION "data/fonts/vireo-ext.ttf"
#endif

using namespace vireo::host;

namespace {

bool g_plOpen = false;
std::mutex g_fontMutex;
std::map<u32, std::vector<unsigned char>>& fonts() {
    // Allocated and not deleted, so no static destructor frees the bytes while a caller still
    // holds an address during exit.
    static auto* f = new std::map<u32, std::vector<unsigned char>>();  // lives as long as the process
    return *f;
}

const char* fontPath(PlSharedFontType type) {
    switch (type) {
        case PlSharedFontType_Standard: return VIREO_FONT_STANDARD;
        case PlSharedFontType_ChineseSimplified:
        case PlSharedFontType_ExtChineseSimplified: return VIREO_FONT_CHINESE_SIMPLIFIED;
        case PlSharedFontType_ChineseTraditional: return VIREO_FONT_CHINESE_TRADITIONAL;
        case PlSharedFontType_KO: return VIREO_FONT_KOREAN;
        case PlSharedFontType_NintendoExt: {
            // An installed simulator names the copy of the font installed beside it.
            const char* installed = std::getenv("VIREO_FONT_EXTENSION");
            // A variable that is set but empty counts as unset and falls back to the built-in
            // path.
            return installed != nullptr && *installed != '\0' ? installed : VIREO_FONT_EXTENSION;
        }
        default: return nullptr;
    }
}

}  // namespace

Result plInitialize(PlServiceType service_type) {
    Result rc = openService("pl", g_plOpen);
    if (R_SUCCEEDED(rc)) logEvent("pl_service_type", {{"type", service_type == PlServiceType_User ? "user" : "system"}});
    return rc;
}

void plExit(void) { closeService("pl", g_plOpen); }

Result plGetSharedFontByType(PlFontData* font, PlSharedFontType type) {
    if (!font) return ResultInvalidArgument;
    if (!g_plOpen) return ResultNotInitialized;
    const char* path = fontPath(type);
    if (!path) return ResultInvalidArgument;
    // Held across the file read, so two threads asking for the same font cannot both fill its
    // entry.
    std::lock_guard lock(g_fontMutex);
    // Adding other fonts does not move a map entry, and a filled vector is not assigned again,
    // which keeps earlier addresses valid. A failed load leaves the entry empty, so the next
    // request tries the file again.
    auto& data = fonts()[type];
    if (data.empty()) {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data.empty()) {
            logEvent("error", {{"what", "shared font missing"}, {"path", path}});
            return MAKERESULT(Module_Host, 20);
        }
    }
    font->type = type;
    font->offset = 0;
    font->size = static_cast<u32>(data.size());
    font->address = data.data();
    return 0;
}
