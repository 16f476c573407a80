// The machine's controllers and touch screen: what the script or the window holds, and the
// HOME and POWER buttons.
#include "machine.hpp"

#include <cstring>

namespace vireo::host {

namespace {

constexpr s32 StickDirectionThreshold = 16384;

}  // namespace

// ------------------------------------------------------------------ input

void Machine::requestClose() { m_scriptClosed = true; }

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

namespace {

u32 packTouch(const InputState& in) {
    return in.touching ? (1u << 31) | (in.touchY & 0x7FFF) << 15 | (in.touchX & 0x7FFF) : 0;
}

void unpackTouch(u32 touch, InputState& in) {
    in.touching = (touch >> 31) != 0;
    in.touchX = touch & 0x7FFF;
    in.touchY = (touch >> 15) & 0x7FFF;
}

}  // namespace

// The window's controllers replace the script's; HOME and POWER presses and the window's
// closing arrive as counters and a flag. Called at every vertical sync, before threads run.
void Machine::syncLink() {
    const InputState before = m_input;
    m_input.buttons = m_link->buttons.load();
    m_input.sticks[0] = {m_link->sticks[0].load(), m_link->sticks[1].load()};
    m_input.sticks[1] = {m_link->sticks[2].load(), m_link->sticks[3].load()};
    unpackTouch(m_link->touch.load(), m_input);
    auto fire = [&](const std::vector<Handle>& list, const char* name) {
        m_log.write(m_now, name);
        for (Handle h : list)
            if (auto it = m_events.find(h); it != m_events.end()) it->second.signalled = true;
    };
    bool homes = false, powers = false;  // presses between two syncs are one
    if (u32 home = m_link->homePresses.load(); home != m_linkHome) {
        homes = true;
        m_linkHome = home;
        fire(m_homeEvents, "home");
    }
    if (u32 power = m_link->powerPresses.load(); power != m_linkPower) {
        powers = true;
        m_linkPower = power;
        fire(m_sleepEvents, "power");
    }
    // The program is asked to end (appletMainLoop) and ends through its own close path; the
    // window kills it if it does not within its grace time.
    u32 closed = CloseNone;
    if (const u32 reason = m_link->closeRequested.load(); reason != CloseNone && m_closeReason == CloseNone) {
        if (reason == CloseWindow) m_log.write(m_now, "window_closed");
        m_closeReason = reason;
        closed = reason;
    }
    const u64 frame = m_nextVsyncFrame - 1;
    m_link->vsyncFrame = frame;
    const bool changed = m_input.buttons != before.buttons || packTouch(m_input) != packTouch(before) ||
                         std::memcmp(m_input.sticks, before.sticks, sizeof m_input.sticks) != 0;
    if (!changed && !homes && !powers && !closed) return;
    const u64 n = m_link->deliveredCount.load(std::memory_order_relaxed);
    LinkInput& d = m_link->delivered[n % LinkDeliveredSlots];
    d.frame = frame;
    d.buttons = m_input.buttons;
    d.sticks[0] = m_input.sticks[0].x;
    d.sticks[1] = m_input.sticks[0].y;
    d.sticks[2] = m_input.sticks[1].x;
    d.sticks[3] = m_input.sticks[1].y;
    d.touch = packTouch(m_input);
    d.home = homes ? 1 : 0;
    d.power = powers ? 1 : 0;
    d.closed = closed;
    m_link->deliveredCount.store(n + 1, std::memory_order_release);
}

// A program of the loader cycle starts where the previous one left the controllers, as a
// script's next program does; the window's present input follows at the first vertical sync.
void Machine::resumeLinkInput() {
    const u64 n = m_link->deliveredCount.load(std::memory_order_acquire);
    if (n == 0) return;
    const LinkInput& d = m_link->delivered[(n - 1) % LinkDeliveredSlots];
    m_input.buttons = d.buttons;
    m_input.sticks[0] = {d.sticks[0].load(), d.sticks[1].load()};
    m_input.sticks[1] = {d.sticks[2].load(), d.sticks[3].load()};
    unpackTouch(d.touch, m_input);
}

}  // namespace vireo::host
