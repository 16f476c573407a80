// How the window shows one button (or the touch screen) to the console, which polls every 20 ms:
// a press is shown at least MinPressNs of the console's time, even when the key went down and up
// between two of the window's turns; a new press while one is still shown is kept, and shown after a gap of its own
// once the console has seen the first, so that two fast taps stay two presses.
#pragma once

#include <vireo/platform.hpp>

namespace vireo::sim {

class PressLatch {
public:
    static constexpr u64 MinPressNs = 120'000'000;
    /// Two of the console's polls: long enough for it to see a press, or a release.
    static constexpr u64 SeenNs = 40'000'000;

    /// The key went down at `now`. True when this press is shown at once, false when it waits.
    bool press(u64 now) {
        if (!m_shown && now >= m_gapUntil && m_queued == 0) {
            m_shown = true;
            m_since = now;
            return true;
        }
        ++m_queued;
        return false;
    }

    /// Whether the console is to see the button down at `now`, while the key is `held`. Call on
    /// every turn. `started` is set when a waiting press begins to show.
    bool down(bool held, u64 now, bool* started = nullptr) {
        if (m_shown) {
            const u64 shown = now - m_since;
            // A waiting press cuts this one short once the console has seen it.
            const bool ends = m_queued ? shown >= SeenNs : !held && shown >= MinPressNs;
            if (ends) {
                m_shown = false;
                m_gapUntil = now + SeenNs;
            }
        }
        if (!m_shown && m_queued && now >= m_gapUntil) {
            --m_queued;
            m_shown = true;
            m_since = now;
            if (started) *started = true;
        }
        // A key held without a press the window saw (held while it lacked the focus) still counts.
        return m_shown || (held && m_queued == 0 && now >= m_gapUntil);
    }

private:
    bool m_shown = false;
    u64 m_since = 0;
    u64 m_gapUntil = 0;
    u32 m_queued = 0;
};

}  // namespace vireo::sim
