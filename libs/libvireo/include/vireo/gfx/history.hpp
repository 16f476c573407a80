// The frame history: what each recent frame changed and which frame each buffer last showed, so
// that a frame drawn into a buffer redraws only what that buffer lacks.
#pragma once

#include <vireo/gfx/damage.hpp>

namespace vro::gfx::detail {

class FrameHistory {
public:
    /// A frame begins: until a screen says what changed, all of it did.
    void startFrame() {
        m_serial++;
        m_tracked = false;
        m_changed.clear();
        m_fullyChanged = true;
    }

    /// What a frame is drawn into and how: its buffer, the opacity and the framebuffer's size.
    struct Target {
        const void* buffer;
        float opacity;
        u16 width, height;
    };

    /// The screen `owner` draws the frame into `target`, which differs from the frame before only
    /// in `changed`; true when `lacking` then holds all that the buffer lacks (this frame's change
    /// and those since the buffer was last drawn). False, everything is drawn: with `whole`, in
    /// the first frame of a screen, after an opacity or size change, after a frame that no screen
    /// drew (a cleared one), in a second screen draw within one frame, and where the buffer's
    /// frames are not all known.
    bool beginScreen(u64 owner, const Region& changed, bool whole, const Target& target, Region& lacking) {
        const bool everything = whole || m_tracked || target.buffer == nullptr || owner != m_lastOwner ||
                                target.opacity != m_last.opacity || target.width != m_last.width ||
                                target.height != m_last.height;
        m_tracked = true;
        m_lastOwner = owner;
        m_fullyChanged = everything;
        m_changed = changed;
        return !everything && bufferDamage(target.buffer, lacking);
    }

    /// At the end of a frame drawn into `target`: what it changed, and whether its buffer now
    /// shows a screen's frame.
    void recordFrame(const Target& target) {
        FrameChange& f = m_history[m_serial % History];
        f.serial = m_serial;
        f.everything = m_fullyChanged;
        f.changed = m_changed;
        if (!m_tracked) m_lastOwner = 0;
        m_last = target;
        BufferState* slot = &m_buffers[0];
        for (BufferState& b : m_buffers) {
            if (b.buffer == target.buffer) {
                slot = &b;
                break;
            }
            if (b.serial < slot->serial) slot = &b;
        }
        slot->buffer = target.buffer;
        slot->serial = m_tracked ? m_serial : 0;
    }

    /// New buffers hold none of the frames drawn before.
    void forgetBuffers() {
        for (BufferState& b : m_buffers) b = BufferState{};
    }

private:
    /// The frames whose change a buffer lacks: at most this many back.
    static constexpr u64 History = 3;

    struct FrameChange {
        u64 serial = 0;
        bool everything = true;
        Region changed;
    };

    struct BufferState {
        const void* buffer = nullptr;
        u64 serial = 0;  // of the last frame drawn into it by a screen; 0: none that counts
    };

    /// What `buffer` lacks: this frame's change and those of the frames since the buffer was last
    /// drawn. False when that is unknown or everything.
    bool bufferDamage(const void* buffer, Region& out) const {
        const BufferState* state = nullptr;
        for (const BufferState& b : m_buffers)
            if (b.buffer == buffer) state = &b;
        if (state == nullptr || state->serial == 0 || m_serial - state->serial > History) return false;
        out = m_changed;
        for (u64 serial = state->serial + 1; serial < m_serial; serial++) {
            const FrameChange& f = m_history[serial % History];
            if (f.serial != serial || f.everything) return false;
            out.add(f.changed);
        }
        return true;
    }

    u64 m_serial = 0;
    bool m_tracked = false;       // a screen has begun drawing this frame
    bool m_fullyChanged = true;   // this frame changed everything
    Region m_changed;             // else what it changed
    FrameChange m_history[History];
    BufferState m_buffers[4];
    u64 m_lastOwner = 0;
    Target m_last{nullptr, -1.0f, 0, 0};  // how the frame before was drawn
};

}  // namespace vro::gfx::detail
