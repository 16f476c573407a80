// Native windows and framebuffers: buffers in the GPU's block-linear layout (block height
// 16 GOBs); framebufferEnd presents the drawn buffer to the console's display.
#include "services.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using namespace vireo::host;

namespace {
// Owns the pixels, keyed by the Framebuffer's address: a copied or moved struct is not found here,
// so it must stay in place until closed.
std::map<Framebuffer*, std::vector<std::vector<u16>>> g_buffers;
Handle g_nextWindow = 1;
}

Result nwindowCreateFromLayer(NWindow* nw, const ViLayer* layer) {
    if (!nw || !layer || !layer->initialized) return ResultInvalidHandle;
    nw->handle = g_nextWindow++;
    nw->layer_id = layer->layer_id;
    return 0;
}

void nwindowClose(NWindow* nw) {
    if (nw) nw->handle = 0;
}

Result framebufferCreate(Framebuffer* fb, NWindow* win, u32 width, u32 height, u32 format, u32 num_fbs) {
    if (!fb || !win || !win->handle) return ResultInvalidHandle;
    if (format != PIXEL_FORMAT_RGBA_4444 || width == 0 || height == 0 || width > 4096 || height > 4096 || num_fbs == 0 ||
        num_fbs > 3)
        return ResultInvalidArgument;
    if (Result rc = machine().failureOf("framebuffer")) return rc;
    // A window's size cannot change while buffers are registered with it: a new size needs the
    // old framebuffer closed first.
    for (const auto& [other, bufs] : g_buffers)
        if (other->win == win) return ResultInvalidArgument;
    // Also sets `current` to 0, so drawing starts with the first buffer.
    std::memset(fb, 0, sizeof *fb);
    fb->win = win;
    fb->width = width;
    fb->height = height;
    // Two bytes a pixel, rounded up to 64-byte GOB rows: width 450 needs 900 bytes and gets a
    // stride of 960, or 480 pixels.
    fb->stride = (width * 2 + 63) / 64 * 64;
    fb->width_aligned = fb->stride / 2;
    // A block is 16 GOBs of 8 rows, so 720 rows become 768.
    fb->height_aligned = (height + 127) / 128 * 128;
    fb->num_fbs = num_fbs;
    fb->fb_size = fb->stride * fb->height_aligned;
    auto& bufs = g_buffers[fb];
    bufs.assign(num_fbs, std::vector<u16>(fb->fb_size / 2, 0));
    fb->buf = bufs[0].data();
    const LayerState& l = machine().layer();
    logEvent("framebuffer_create",
             {{"width", width}, {"height", height}, {"buffers", num_fbs}, {"size", fb->fb_size},
              {"layer", {{"id", l.id}, {"width", l.width}, {"height", l.height}, {"x", l.x}, {"y", l.y}, {"z", l.z}, {"stacks", l.stacks}}}});
    return 0;
}

void framebufferClose(Framebuffer* fb) {
    if (!fb) return;
    // Frees the pixels, so pointers from framebufferBegin dangle afterwards; it also lets the
    // window take a new framebuffer.
    g_buffers.erase(fb);
    fb->buf = nullptr;
    fb->num_fbs = 0;
}

// Does not advance: repeated calls return the same buffer until framebufferEnd.
void* framebufferBegin(Framebuffer* fb, u32* out_stride) {
    auto it = g_buffers.find(fb);
    if (it == g_buffers.end()) return nullptr;
    if (out_stride) *out_stride = fb->stride;
    fb->buf = it->second[fb->current].data();
    return fb->buf;
}

void framebufferEnd(Framebuffer* fb) {
    auto it = g_buffers.find(fb);
    if (it == g_buffers.end()) return;
    machine().present(it->second[fb->current].data(), fb->width, fb->height, fb->stride);
    // Moves on only after presenting; two buffers alternate 0, 1, 0. A closed framebuffer has
    // returned above, so its zero `num_fbs` never divides here.
    fb->current = (fb->current + 1) % fb->num_fbs;
}
