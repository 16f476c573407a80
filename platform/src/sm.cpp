// Service manager and raw requests.
#include "services.hpp"

#include <atomic>
#include <cstring>

namespace vireo::host {

namespace {
// Holds the open, close and logging steps that the services share, counts service-manager
// sessions, and routes raw requests to their handlers. Each service passes in its own open flag,
// which the helpers here change.
std::atomic<int> g_smSessions{0};
}

int smSessions() { return g_smSessions.load(); }

void logEvent(const char* event, const LogFields& fields) { machine().log().write(machine().nowNs(), event, fields); }

Result openService(const char* name, bool& open) {
    // A configured failure returns before the flag is touched, so a service that was closed stays
    // closed.
    if (Result rc = machine().failureOf(name)) {
        logEvent("service_open_failed", {{"service", name}, {"result", rc}});
        return rc;
    }
    if (smSessions() == 0) logEvent("warning", {{"what", "service opened outside a service-manager session"}, {"service", name}});
    // A flag, not a count: after two opens, a single close shuts the service.
    open = true;
    logEvent("service_open", {{"service", name}});
    return 0;
}

void closeService(const char* name, bool& open) {
    if (!open) return;
    open = false;
    logEvent("service_close", {{"service", name}});
}

}  // namespace vireo::host

using namespace vireo::host;

Result smInitialize(void) {
    g_smSessions.fetch_add(1);
    return 0;
}

void smExit(void) {
    if (g_smSessions.load() > 0) g_smSessions.fetch_sub(1);
}

Result serviceDispatchImpl(Service* s, u32 request_id, const void* in, u32 in_size, void*, u32, SfDispatchParams) {
    if (!s) return ResultInvalidHandle;
    // Session kind and request id must both match; 503 on a display manager session ends as an
    // unknown request.
    if (s->session == ServiceKind_Hidsys && request_id == 503) return hidsysEnableInputRequest(in, in_size);
    if (s->session == ServiceKind_ViManager && request_id == 6000) return viAddToLayerStackRequest(in, in_size);
    logEvent("warning", {{"what", "unknown raw request"}, {"service", s->session}, {"request", request_id}});
    return ResultUnknownRequest;
}
