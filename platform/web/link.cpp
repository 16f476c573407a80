// The link on the web: the page plays the simulator's window. Program and page share the
// module's memory, so the block is a static one that the page finds through vireo_link_layout;
// the page asks for it by setting VIREO_LINK=page. The run status carries the frame count of the
// loader cycle, which the page hands from program to program in VIREO_RUN_FRAMES.
#include "link.hpp"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vireo::host {

namespace {

LinkBlock g_link;  // zero-initialised: no 2 MB of zeros in the module's data
RunStatus g_status;

}  // namespace

LinkBlock* attachLink() {
    const char* page = std::getenv("VIREO_LINK");
    if (!page || std::strcmp(page, "page") != 0) return nullptr;
    g_link.magic = LinkMagic;
    return &g_link;
}

RunStatus* attachRunStatus() {
    const char* frames = std::getenv("VIREO_RUN_FRAMES");
    g_status.frames = frames ? std::strtoull(frames, nullptr, 10) : 0;
    return &g_status;
}

}  // namespace vireo::host

using vireo::host::LinkBlock;
using vireo::host::RunStatus;

/// Where the page finds the link's fields: byte addresses in the module's memory, in this order.
/// The page (vireo.js) reads the same list by name; a field added here is added there.
extern "C" EMSCRIPTEN_KEEPALIVE const u32* vireo_link_layout() {
    const auto at = [](size_t offset) { return static_cast<u32>(reinterpret_cast<uintptr_t>(&vireo::host::g_link) + offset); };
    static const u32 layout[] = {
        at(offsetof(LinkBlock, magic)),
        at(offsetof(LinkBlock, buttons)),
        at(offsetof(LinkBlock, sticks)),
        at(offsetof(LinkBlock, touch)),
        at(offsetof(LinkBlock, homePresses)),
        at(offsetof(LinkBlock, powerPresses)),
        at(offsetof(LinkBlock, closeRequested)),
        at(offsetof(LinkBlock, frameSeq)),
        at(offsetof(LinkBlock, frameNumber)),
        at(offsetof(LinkBlock, frameWidth)),
        at(offsetof(LinkBlock, frameHeight)),
        at(offsetof(LinkBlock, layerX)),
        at(offsetof(LinkBlock, layerY)),
        at(offsetof(LinkBlock, layerWidth)),
        at(offsetof(LinkBlock, layerHeight)),
        at(offsetof(LinkBlock, layerCreated)),
        at(offsetof(LinkBlock, gameReceivesInput)),
        at(offsetof(LinkBlock, frame)),
        static_cast<u32>(reinterpret_cast<uintptr_t>(&vireo::host::g_status) + offsetof(RunStatus, nowNs)),
        static_cast<u32>(reinterpret_cast<uintptr_t>(&vireo::host::g_status) + offsetof(RunStatus, frames)),
    };
    return layout;
}
