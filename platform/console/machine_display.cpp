// The machine's display: vsync events and presented frames, handed to the window, the frame
// files, the script's shots and the raw frame stream.
#include "machine.hpp"

#include "frames.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIREO_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test is nested because a preprocessor that lacks __has_feature could not parse the
// call, even after a defined() check in the same condition.
#define VIREO_SANITIZER_HEAP 1
#endif
#endif
#ifdef VIREO_SANITIZER_HEAP
// From <sanitizer/allocator_interface.h>, which not every compiler installs.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vireo::host {

namespace {

/// Bytes the program has allocated and not yet freed. A sanitizer's allocator replaces malloc's,
/// so it is asked instead.
u64 allocatedBytes() {
#ifdef VIREO_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc maps directly, usually the large ones, so hblkhd is
    // added.
    return info.uordblks + info.hblkhd;
#endif
}


/// 64-bit FNV-1a of the pixels, in hexadecimal (a JSON number would lose bits).
std::string frameHash(const std::vector<u16>& pixels) {
    u64 h = 0xCBF29CE484222325ull;
    for (const u16 p : pixels) {
        // Low byte first, whatever the host's byte order: pixel 0x1234 feeds 0x34, then 0x12.
        h = (h ^ (p & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (p >> 8)) * 0x100000001B3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

// ------------------------------------------------------------------ display

Handle Machine::vsyncEvent() {
    Handle h = createEvent(true);
    std::lock_guard lock(m_mutex);
    m_vsyncEvents.push_back(h);
    return h;
}

void Machine::present(const u16* blockLinear, u32 width, u32 height, u32 stride) {
    u64 now = nowNs();
    std::vector<std::string> shots;
    std::vector<ScriptCommand> frameChecks;
    u64 number, vsync;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_frameCount;
        // The last vertical sync that has passed, 0 before the first. syncLink numbers its input
        // the same way, so frames and input can be matched.
        vsync = m_nextVsyncFrame - 1;
        if (m_status) m_status->frames = number;
        m_lastFrameNs = now;
        m_ready = true;
        // Swapping empties the pending lists under the lock, so this frame serves each request
        // once and the slow file work runs without m_mutex.
        shots.swap(m_pendingShots);
        frameChecks.swap(m_pendingFrameChecks);
    }
    // m_linear is reused from frame to frame and filled without the lock, so two calls of present
    // must not overlap.
    deswizzle(blockLinear, width, height, stride, m_linear);
    LogFields fields = {{"n", number}};
    if (!m_config.programName.empty()) fields["program"] = m_config.programName;
    if (m_config.hashFrames) fields["hash"] = frameHash(m_linear);
    m_log.write(now, "frame", fields);
    // Zero turns the heap log off and must be tested before the modulo; 60 logs frames 60, 120 and
    // so on.
    if (m_config.heapLogFrames != 0 && number % m_config.heapLogFrames == 0)
        m_log.write(now, "heap", {{"n", number}, {"bytes", allocatedBytes()}});
    if (m_link && width <= LinkMaxWidth && height <= LinkMaxHeight) {
        // The counter goes up before and after the copy: starting even, it is odd while the frame
        // is half written. A frame too large for the link is skipped, leaving the previous one
        // there.
        m_link->frameSeq.fetch_add(1);
        std::memcpy(m_link->frame, m_linear.data(), m_linear.size() * sizeof(u16));
        m_link->frameWidth = width;
        m_link->frameHeight = height;
        m_link->frameNumber = number;
        m_link->frameVsync = vsync;
        m_link->layerX = static_cast<s32>(m_layer.x);
        m_link->layerY = static_cast<s32>(m_layer.y);
        m_link->layerWidth = m_layer.width;
        m_link->layerHeight = m_layer.height;
        m_link->layerZ = m_layer.z;
        m_link->layerCreated = m_layer.created ? 1 : 0;
        m_link->redrawCount = m_redrawCount;
        // An unknown or oversized count is passed on without rectangles, which also keeps the loop
        // inside m_redraw.
        if (m_redrawCount <= LinkMaxRedraw)
            for (u32 i = 0; i < m_redrawCount; ++i)
                for (int k = 0; k < 4; ++k) m_link->redraw[i][k] = m_redraw[i][k];
        m_link->frameSeq.fetch_add(1);
    }
    m_redrawCount = LinkRedrawUnknown;  // the next frame tells its own
    PresentedFrame f{number, now, width, height, &m_linear};
    if (!m_config.framesDir.empty()) {
        char name[32];
        // Padded to six digits so names sort in frame order: frame 42 becomes /000042.png.
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
        writeShot(m_config.framesDir + name, f);
    }
    for (const auto& path : shots) writeShot(path, f);
    if (m_rawFrames) {
        // Each record is width and height as two u32, then the pixels, in host byte order; the
        // flush hands a reader whole frames.
        u32 header[2] = {width, height};
        if (std::fwrite(header, sizeof header, 1, m_rawFrames) != 1 ||
            std::fwrite(m_linear.data(), sizeof(u16), m_linear.size(), m_rawFrames) != m_linear.size() ||
            std::fflush(m_rawFrames) != 0)
            failOutput("cannot write frames to", m_config.rawFramesPath, std::strerror(errno));
    }
    for (const auto& cmd : frameChecks) judgeFrame(cmd, f);
    // stopFailed does not return, so it waits until the frame's files and stream are written.
    if (m_driver.failed()) stopFailed();
}

void Machine::writeShot(const std::string& path, const PresentedFrame& f) {
    std::string error;
    std::error_code ec;
    // The error code is ignored because writePng then fails and reports the path.
    if (auto parent = std::filesystem::path(path).parent_path(); !parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!writePng(path, *f.pixels, f.width, f.height, error)) failOutput("cannot write frame", path, error);
}

}  // namespace vireo::host
