// The machine's controllers and touch screen: what the script or the window holds, and the
// HOME and POWER buttons.
#include "machine.hpp"

namespace vireo::host {

namespace {

constexpr s32 StickDirectionThreshold = 16384;

}  // namespace

// ------------------------------------------------------------------ input

void Machine::systemButton(bool home) {
    m_log.write(m_now, home ? "home" : "power");
    for (Handle h : home ? m_homeEvents : m_sleepEvents) {
        auto it = m_events.find(h);
        if (it != m_events.end()) it->second.signalled = true;
    }
}

u64 Machine::heldButtons() {
    std::lock_guard lock(m_mutex);
    u64 b = m_input.buttons;
    const u64 dirs[2][4] = {
        {HidNpadButton_StickLLeft, HidNpadButton_StickLRight, HidNpadButton_StickLDown, HidNpadButton_StickLUp},
        {HidNpadButton_StickRLeft, HidNpadButton_StickRRight, HidNpadButton_StickRDown, HidNpadButton_StickRUp}};
    for (int i = 0; i < 2; ++i) {
        const auto& s = m_input.sticks[i];
        if (s.x <= -StickDirectionThreshold) b |= dirs[i][0];
        if (s.x >= StickDirectionThreshold) b |= dirs[i][1];
        if (s.y <= -StickDirectionThreshold) b |= dirs[i][2];
        if (s.y >= StickDirectionThreshold) b |= dirs[i][3];
    }
    return b;
}

HidAnalogStickState Machine::stick(int i) {
    std::lock_guard lock(m_mutex);
    return m_input.sticks[i & 1];
}

bool Machine::touchState(u32& x, u32& y, bool& initialized) {
    std::lock_guard lock(m_mutex);
    initialized = m_input.touchInitialized;
    x = m_input.touchX;
    y = m_input.touchY;
    return m_input.touching;
}

void Machine::initTouchScreen() {
    std::lock_guard lock(m_mutex);
    m_input.touchInitialized = true;
}

Handle Machine::acquireSystemEvent(bool home, bool autoclear) {
    Handle h = createEvent(autoclear);
    std::lock_guard lock(m_mutex);
    (home ? m_homeEvents : m_sleepEvents).push_back(h);
    return h;
}

// The window's controllers replace the script's; HOME and POWER presses and the window's
// closing arrive as counters and a flag. Called on the ticker, once per vsync.
void Machine::syncLink() {
    m_input.buttons = m_link->buttons.load();
    m_input.sticks[0] = {m_link->sticks[0].load(), m_link->sticks[1].load()};
    m_input.sticks[1] = {m_link->sticks[2].load(), m_link->sticks[3].load()};
    const u32 touch = m_link->touch.load();
    m_input.touching = (touch >> 31) != 0;
    m_input.touchX = touch & 0x7FFF;
    m_input.touchY = (touch >> 15) & 0x7FFF;
    auto fire = [&](const std::vector<Handle>& list, const char* name) {
        m_log.write(m_now, name);
        for (Handle h : list)
            if (auto it = m_events.find(h); it != m_events.end()) it->second.signalled = true;
    };
    if (u32 home = m_link->homePresses.load(); home != m_linkHome) {
        m_linkHome = home;
        fire(m_homeEvents, "home");
    }
    if (u32 power = m_link->powerPresses.load(); power != m_linkPower) {
        m_linkPower = power;
        fire(m_sleepEvents, "power");
    }
    // The program is asked to end (appletMainLoop) and ends through its own close path; the
    // window kills it if it does not within its grace time.
    if (const u32 reason = m_link->closeRequested.load(); reason != CloseNone && m_closeReason == CloseNone) {
        if (reason == CloseWindow) m_log.write(m_now, "window_closed");
        m_closeReason = reason;
    }
}

}  // namespace vireo::host
