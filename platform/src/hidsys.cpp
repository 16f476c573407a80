// System input: the HOME and sleep-button events, and the per-process input permission set
// by raw request 503.
#include "services.hpp"

#include <cstring>

using namespace vireo::host;

namespace {
// Hands out the system button events and applies input permission requests, both through the
// shared Machine. A permission request travels from the session returned here through
// serviceDispatchImpl, which picks the handler by the kind stored in the session. The service must
// be open for either to work.
bool g_hidsysOpen = false;
Service g_hidsysSession{ServiceKind_Hidsys, 0, 0, 0};
}

Result hidsysInitialize(void) { return openService("hidsys", g_hidsysOpen); }
void hidsysExit(void) { closeService("hidsys", g_hidsysOpen); }

static Result acquire(Event* out, bool home, bool autoclear) {
    if (!out) return ResultInvalidArgument;
    if (!g_hidsysOpen) return ResultNotInitialized;
    Handle h = machine().acquireSystemEvent(home, autoclear);
    *out = Event{h, 0, autoclear};
    return 0;
}

Result hidsysAcquireHomeButtonEventHandle(Event* out_event, bool autoclear) { return acquire(out_event, true, autoclear); }
Result hidsysAcquireSleepButtonEventHandle(Event* out_event, bool autoclear) { return acquire(out_event, false, autoclear); }

Service* hidsysGetServiceSession(void) { return &g_hidsysSession; }

namespace vireo::host {

Result hidsysEnableInputRequest(const void* in, size_t size) {
    if (!g_hidsysOpen) return ResultNotInitialized;
    if (size != 16) return ResultInvalidArgument;
    const u8* bytes = static_cast<const u8*>(in);
    u64 aruid;
    // The id sits in bytes 8 to 15 and the flag in byte 0; memcpy avoids assuming that the buffer
    // is aligned.
    std::memcpy(&aruid, bytes + 8, sizeof aruid);
    machine().setInputPermission(aruid, bytes[0] != 0);
    return 0;
}

}  // namespace vireo::host
