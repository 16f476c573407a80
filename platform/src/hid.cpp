// Controllers and touch screen: one combined controller state and the touch points, as the
// console's input state holds them.
#include "services.hpp"

#include <cstring>

using namespace vireo::host;

namespace {
// Copies the host console's button, stick and touch state from the shared Machine into structures
// the caller owns. A PadState has to go through padInitializeWithMask before padUpdate, because
// the update shifts the previous buttons inside it and reads its mask fields.
bool g_hidOpen = false;
}

Result hidInitialize(void) { return openService("hid", g_hidOpen); }
void hidExit(void) { closeService("hid", g_hidOpen); }

void padConfigureInput(u32 max_players, u32 style_set) {
    logEvent("pad_configure", {{"players", max_players}, {"styles", style_set}});
}

void padInitializeWithMask(PadState* pad, u64 mask) {
    if (!pad) return;
    std::memset(pad, 0, sizeof *pad);
    pad->id_mask = static_cast<u8>(mask & 0xFF);     // players 1-8
    pad->read_handheld = ((mask >> 32) & 1) != 0;    // handheld mode
}

void padUpdate(PadState* pad) {
    if (!pad) return;
    Machine& m = machine();
    // Must run before the new read: comparing old with current shows what changed, so old 0 and
    // current 1 is a fresh press.
    pad->buttons_old = pad->buttons_cur;
    pad->buttons_cur = pad->id_mask || pad->read_handheld ? m.heldButtons() : 0;
    pad->sticks[0] = m.stick(0);
    pad->sticks[1] = m.stick(1);
}

void hidInitializeTouchScreen(void) { machine().initTouchScreen(); }

size_t hidGetTouchScreenStates(HidTouchScreenState* states, size_t count) {
    if (!states || count == 0) return 0;
    u32 x, y;
    bool initialized;
    bool touching = machine().touchState(x, y, initialized);
    if (!initialized) return 0;
    std::memset(&states[0], 0, sizeof states[0]);
    if (touching) {
        states[0].count = 1;
        states[0].touches[0].x = x;
        states[0].touches[0].y = y;
        states[0].touches[0].diameter_x = 15;
        states[0].touches[0].diameter_y = 15;
    }
    // One state is filled however large count is; an initialized screen with no finger on it still
    // returns 1, with a touch count of 0.
    return 1;
}
