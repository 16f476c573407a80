// Display: one display, managed layers whose properties the console records, the vertical
// sync event, and raw request 6000 (add a layer to a layer stack).
#include "services.hpp"

#include <cstring>

using namespace vireo::host;

// Keeps one display and at most one managed layer, whose state lives in the Machine so that the
// setters and the raw stack request act on the same record. The order is: initialize, open the
// display, create the managed layer, put its id in this variable, then create the ViLayer that the
// setters take. A ViLayer is only a ticket holding the id; the properties themselves are in the
// LayerState.
u64 __nx_vi_layer_id = 0;

namespace {
bool g_viOpen = false;
Service g_managerDisplay{ServiceKind_ViManager, 0, 0, 0};
constexpr s32 ZOrderCountMax = 255;
constexpr u64 DisplayId = 1;
// Starts at 1, so the initial 0 in __nx_vi_layer_id does not match the first layer.
u64 g_nextLayerId = 1;
}

Result viInitialize(ViServiceType service_type) {
    Result rc = openService("vi", g_viOpen);
    if (R_SUCCEEDED(rc)) logEvent("vi_service_type", {{"type", static_cast<int>(service_type)}});
    return rc;
}

void viExit(void) { closeService("vi", g_viOpen); }

Result viOpenDisplay(const char* display_name, ViDisplay* display) {
    if (!display || !display_name) return ResultInvalidArgument;
    if (!g_viOpen) return ResultNotInitialized;
    if (std::strcmp(display_name, "Default") != 0) return MAKERESULT(Module_Vi, 7);
    if (Result rc = machine().failureOf("vi.display")) return rc;
    std::memset(display, 0, sizeof *display);
    display->display_id = DisplayId;
    // Copies one byte less than the field holds; the memset above supplies the terminator even for
    // a name that fills it.
    std::strncpy(display->display_name.data, display_name, sizeof display->display_name.data - 1);
    display->initialized = true;
    return 0;
}

Result viCloseDisplay(ViDisplay* display) {
    if (!display || !display->initialized) return ResultInvalidHandle;
    display->initialized = false;
    return 0;
}

Result viGetDisplayVsyncEvent(ViDisplay* display, Event* event_out) {
    if (!display || !display->initialized || !event_out) return ResultInvalidHandle;
    *event_out = Event{machine().vsyncEvent(), 0, true};
    return 0;
}

Result viCreateManagedLayer(const ViDisplay* display, ViLayerFlags layer_flags, u64 aruid, u64* layer_id) {
    if (!display || !display->initialized || !layer_id) return ResultInvalidHandle;
    if (Result rc = machine().failureOf("vi.layer")) return rc;
    LayerState& l = machine().layer();
    if (l.created) return MAKERESULT(Module_Vi, 8);  // one overlay layer per process
    // Clears what a destroyed layer left behind, such as its position, size and stacks, before the
    // new id is set.
    l = LayerState{};
    // Ids are not reused: once layer 1 is destroyed the next is 2, so a ViLayer that still carries
    // 1 is refused.
    l.id = g_nextLayerId++;
    l.created = true;
    *layer_id = l.id;
    logEvent("layer_create", {{"layer", l.id}, {"flags", layer_flags}, {"aruid", aruid}});
    return 0;
}

Result viDestroyManagedLayer(ViLayer* layer) {
    LayerState& l = machine().layer();
    if (!layer || !l.created || layer->layer_id != l.id) return ResultInvalidHandle;
    // Only the created mark is dropped here; the other properties remain in the record until the
    // next layer is created.
    l.created = false;
    layer->initialized = false;
    logEvent("layer_destroy", {{"layer", layer->layer_id}});
    return 0;
}

Result viCreateLayer(const ViDisplay* display, ViLayer* layer) {
    if (!display || !display->initialized || !layer) return ResultInvalidHandle;
    const LayerState& l = machine().layer();
    // The global must already hold the managed layer's id, since this call has no parameter for
    // it.
    if (!l.created || __nx_vi_layer_id != l.id) return MAKERESULT(Module_Vi, 9);
    std::memset(layer, 0, sizeof *layer);
    layer->layer_id = __nx_vi_layer_id;
    layer->initialized = true;
    return 0;
}

// Gate for the property setters: returns the shared record only if the ViLayer is initialized and
// its id is that of the layer that exists now, otherwise null. Setters must use its result rather
// than the Machine's layer directly, or a stale ViLayer could change a newer layer.
static LayerState* layerOf(const ViLayer* layer) {
    LayerState& l = machine().layer();
    return (layer && layer->initialized && l.created && layer->layer_id == l.id) ? &l : nullptr;
}

Result viSetLayerScalingMode(ViLayer* layer, ViScalingMode scaling_mode) {
    LayerState* l = layerOf(layer);
    if (!l) return ResultInvalidHandle;
    l->scaling = scaling_mode;
    logEvent("layer_scaling", {{"layer", l->id}, {"mode", scaling_mode == ViScalingMode_FitToLayer ? "fit-to-layer" : "other"}});
    return 0;
}

Result viGetZOrderCountMax(ViDisplay* display, s32* z) {
    if (!display || !display->initialized || !z) return ResultInvalidHandle;
    *z = ZOrderCountMax;
    return 0;
}

Result viSetLayerZ(ViLayer* layer, s32 z) {
    LayerState* l = layerOf(layer);
    if (!l) return ResultInvalidHandle;
    // Both ends are allowed: 0 and 255 pass, while -1 and 256 are refused and the old z stays.
    if (z < 0 || z > ZOrderCountMax) return ResultInvalidArgument;
    l->z = z;
    logEvent("layer_z", {{"layer", l->id}, {"z", z}});
    return 0;
}

Result viSetLayerSize(ViLayer* layer, s32 width, s32 height) {
    LayerState* l = layerOf(layer);
    if (!l) return ResultInvalidHandle;
    // Checked before either field is written, so a bad height cannot leave a new width beside an
    // old height.
    if (width <= 0 || height <= 0) return ResultInvalidArgument;
    l->width = width;
    l->height = height;
    logEvent("layer_size", {{"layer", l->id}, {"width", width}, {"height", height}});
    return 0;
}

Result viSetLayerPosition(ViLayer* layer, float x, float y) {
    LayerState* l = layerOf(layer);
    if (!l) return ResultInvalidHandle;
    l->x = x;
    l->y = y;
    logEvent("layer_position", {{"layer", l->id}, {"x", x}, {"y", y}});
    return 0;
}

Service* viGetSession_IManagerDisplayService(void) { return &g_managerDisplay; }

namespace vireo::host {

// Reached through serviceDispatchImpl with the manager display session and request 6000. The
// 16-byte input holds the stack in bytes 0 to 3 and the layer id in bytes 8 to 15; bytes 4 to 7
// are not read.
Result viAddToLayerStackRequest(const void* in, size_t size) {
    if (!g_viOpen) return ResultNotInitialized;
    if (size != 16) return ResultInvalidArgument;
    const u8* bytes = static_cast<const u8*>(in);
    u32 stack;
    u64 layerId;
    std::memcpy(&stack, bytes, sizeof stack);
    std::memcpy(&layerId, bytes + 8, sizeof layerId);
    LayerState& l = machine().layer();
    if (!l.created || l.id != layerId) return ResultInvalidHandle;
    // Appends rather than replaces, so one layer can belong to several stacks.
    l.stacks.push_back(stack);
    logEvent("layer_stack", {{"layer", layerId}, {"stack", stack}});
    return 0;
}

}  // namespace vireo::host
