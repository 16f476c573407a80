// The link between a program's console and the simulator's window, which outlives the
// programs of a loader cycle: one shared memory block that the window writes the controllers,
// the touch screen and the system buttons into, and the console writes its frames, its layer
// and its input permissions into. Every field is a lock-free atomic; the frame is published
// with a sequence counter (odd while it is written).
#pragma once

#include <vireo/platform.hpp>

#include <atomic>

namespace vireo::host {

constexpr u32 LinkMagic = 0x4B4E4C56;  // "VLNK"
/// The largest frame: a layer as large as the screen (1280 x 720 framebuffer pixels).
constexpr u32 LinkMaxWidth = 1280, LinkMaxHeight = 720;
/// The largest screen report the console hands the window's inspector (a larger one is told by
/// its size alone).
constexpr u32 LinkMaxReport = 1u << 20;
/// The most rectangles a frame's redrawn part is told in (the framework's damage has fewer).
constexpr u32 LinkMaxRedraw = 32;
/// LinkBlock::redrawCount for a frame drawn whole, and for one that told nothing of it.
constexpr u32 LinkRedrawWhole = 0xFFFFFFFF, LinkRedrawUnknown = 0xFFFFFFFE;
/// Input changes the console keeps for the window's recorder: at most one a frame, so minutes of
/// a window that does not read them.
constexpr u32 LinkDeliveredSlots = 8192;

/// What the console took from the window at one vertical sync: the controllers as they stood,
/// and the presses and the close request it acted on then.
struct LinkInput {
    std::atomic<u64> frame;       ///< the vertical sync, counted from the run's start
    std::atomic<u64> buttons;     ///< as LinkBlock::buttons
    std::atomic<s32> sticks[4];   ///< as LinkBlock::sticks
    std::atomic<u32> touch;       ///< as LinkBlock::touch
    std::atomic<u32> home, power; ///< 1: a HOME or POWER press was delivered at this frame
    std::atomic<u32> closed;      ///< the CloseReason delivered at this frame (CloseNone: none)
};

/// Why the window asks the program to end (LinkBlock::closeRequested).
enum CloseReason : u32 {
    CloseNone = 0,
    CloseWindow = 1,    ///< the window is closing
    CloseRelaunch = 2,  ///< the program's file was rebuilt: it ends to be started anew (--watch)
};

struct LinkBlock {
    u32 magic;

    // window -> console
    std::atomic<u64> buttons;        ///< held buttons (HidNpadButton bits, stick directions excluded)
    std::atomic<s32> sticks[4];      ///< left x, left y, right x, right y
    std::atomic<u32> touch;          ///< bit 31: finger down; bits 0-14 x, 15-29 y (framebuffer pixels)
    std::atomic<u32> homePresses;    ///< counts up on every HOME press
    std::atomic<u32> powerPresses;   ///< counts up on every POWER press
    std::atomic<u32> closeRequested; ///< a CloseReason other than CloseNone: end the program
    std::atomic<u32> inspecting;     ///< 1 while the inspector is shown: the console listens to the screen reports

    // console -> window
    std::atomic<u32> frameSeq;       ///< odd while a frame is being written
    std::atomic<u64> frameNumber;
    std::atomic<u32> frameWidth, frameHeight;
    std::atomic<s32> layerX, layerY, layerWidth, layerHeight, layerZ;
    std::atomic<u32> layerCreated;
    std::atomic<u32> gameReceivesInput;
    std::atomic<u32> programPid;
    std::atomic<u64> frameVsync;     ///< the vertical sync at which `frame` was presented (guarded by frameSeq)
    std::atomic<u64> vsyncFrame;     ///< the console's latest vertical sync
    /// Every change of the input the console took, in frame order: slot n % LinkDeliveredSlots
    /// is written before the count becomes n + 1. A program goes on from the last one.
    std::atomic<u64> deliveredCount;
    LinkInput delivered[LinkDeliveredSlots];
    /// What `frame` redrew, guarded by frameSeq: LinkRedrawWhole, LinkRedrawUnknown, or the count
    /// of its rectangles (x, y, width, height in framebuffer pixels).
    std::atomic<u32> redrawCount;
    std::atomic<s32> redraw[LinkMaxRedraw][4];
    u16 frame[LinkMaxWidth * LinkMaxHeight];  ///< linear RGBA4444, guarded by frameSeq
    /// The program's latest screen report (its text after the tag), published with reportSeq as
    /// the frame is with frameSeq; reportSize 0: none since the program started or stopped
    /// reporting (the window's inspector went away). A size over LinkMaxReport: too large, no text.
    std::atomic<u32> reportSeq;
    std::atomic<u32> reportSize;
    char report[LinkMaxReport];
};

/// Maps the link block whose descriptor the simulator passed in VIREO_LINK_FD; null without one.
LinkBlock* attachLink();

/// What the simulator reads of a program while it runs, headless or in the window, so that it
/// knows the console's time and frame count even after the program was killed. One block for the
/// whole loader cycle: the frame count goes on from program to program.
struct RunStatus {
    std::atomic<u64> nowNs;   ///< the console's time
    std::atomic<u64> frames;  ///< frames presented in the whole run so far
    std::atomic<unsigned long long> logNs; ///< on the wall clock: the time of the latest line of the shared event log
};

/// Maps the run status whose descriptor the simulator passed in VIREO_STATUS_FD; null without one.
RunStatus* attachRunStatus();

}  // namespace vireo::host
