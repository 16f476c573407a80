// The script driver: runs an input script's commands on the console's clock. Most commands
// change the controllers at a fixed time; tap and select look at the screen and press until
// they are done, and the expectations judge the screen, so the driver keeps a cursor into the
// script rather than a timetable. A program started by the loader cycle goes on from the
// previous program's cursor.
#pragma once

#include "log.hpp"
#include "screen.hpp"
#include "script.hpp"

#include <vireo/platform.hpp>

#include <optional>
#include <string>

namespace vireo::host {

constexpr u64 NsPerFrame_num = 50'000'000;  // 1/60 s = 50,000,000 / 3 ns
constexpr u64 NsPerFrame_den = 3;
inline u64 frameTimeNs(u64 frame) { return frame * NsPerFrame_num / NsPerFrame_den; }

/// What the controllers and the touch screen report right now.
struct InputState {
    u64 buttons = 0;  ///< held buttons, without the stick directions
    HidAnalogStickState sticks[2] = {};
    bool touching = false;
    u32 touchX = 0, touchY = 0;
    bool touchInitialized = false;
};

/// What the driver reads from and does to the console.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual InputState& input() = 0;
    virtual void systemButton(bool home) = 0;
    /// The program is asked to end, as when the window closes.
    virtual void requestClose() = 0;
    virtual void shot(const std::string& path) = 0;
    /// Compares the next presented frame with the PNG at `path` (the expectation of `cmd`).
    virtual void expectFrame(const ScriptCommand& cmd) = 0;
    virtual const Screen& screen() = 0;
    /// The path of the last next-load request of the run; empty when there was none.
    virtual std::optional<std::string> lastNextLoad() = 0;
    /// A judged expectation (tap and select count as expecting their element).
    virtual void judged(const ScriptCommand& cmd, bool passed, const std::string& expected, const std::string& found) = 0;
    /// Writes or removes a card file (card write, card remove); the error, or empty.
    virtual std::string editCard(const ScriptCommand& cmd) = 0;
    /// Sets what a system service reports (battery, temperature, clock, timezone).
    virtual void setSystem(const ScriptCommand& cmd) = 0;
};

class ScriptDriver {
public:
    /// A select presses at most this many times, plus twice the number of elements between the
    /// focus and its element in the screen's tree.
    static constexpr int MinSelectPresses = 200;
    /// Drags a list at most this many times to bring a tap's element into view, plus one for each
    /// drag's length between the view and the element (a row thousands of entries down).
    static constexpr int MaxTapDrags = 16;

    ScriptDriver() = default;
    explicit ScriptDriver(Script script) : m_script(std::move(script)) {}

    bool readsScreen() const { return m_script.readsScreen; }
    /// The script's end has been reached (or an expectation failed).
    bool ended() const { return m_failed || m_pc >= m_script.commands.size(); }
    bool failed() const { return m_failed; }
    /// When the driver acts next; UINT64_MAX once it has ended.
    u64 nextDueNs() const { return ended() ? UINT64_MAX : frameTimeNs(m_frames); }
    /// The time at which the last command ran.
    u64 endNs() const { return frameTimeNs(m_frames); }

    /// Runs every command due at `nowNs`.
    void run(u64 nowNs, ScriptHost& host);

    /// The program has ended (or the run stopped) with commands left: the expectations among
    /// them are judged as the program left the console, the rest is dropped. `why` says what
    /// happened ("the program ended with status 0").
    void finishEarly(ScriptHost& host, const std::string& why);

    /// Fails the run at `cmd` (a frame expectation, judged when the frame comes).
    void failWith(const ScriptCommand& cmd, ScriptHost& host, const std::string& expected, const std::string& found) {
        fail(cmd, host, expected, found);
    }

    /// The cursor and the input as a program ending now hands them to the next one.
    LogFields saveState(const InputState& input) const;
    /// Goes on from a saved state; false when `state` is not one.
    bool restoreState(const LogFields& state, InputState& input);

private:
    /// One step of the current command; true when the command is done.
    bool step(const ScriptCommand& cmd, ScriptHost& host);
    bool tap(const ScriptCommand& cmd, ScriptHost& host);
    bool select(const ScriptCommand& cmd, ScriptHost& host);
    /// Judges an expectation; a failed one ends the run.
    void expect(const ScriptCommand& cmd, ScriptHost& host);
    void pass(const ScriptCommand& cmd, ScriptHost& host);
    bool fail(const ScriptCommand& cmd, ScriptHost& host, const std::string& expected, const std::string& found);

    Script m_script;
    size_t m_pc = 0;   ///< the command running or next
    int m_phase = 0;   ///< where the running command is
    int m_count = 0;   ///< presses or drags the running command has made
    int m_lastFocus = -1;  ///< select: the focused element's place in the tree before the last press
    std::string m_lastFocusName;  ///< select: how a message names that element
    s32 m_lastTargetY = 0;        ///< select: where its element was before the last press (the view)
    int m_limit = MinSelectPresses;  ///< the most presses (select) or drags (tap) for the running one
    s32 m_dragX = 0, m_dragY = 0, m_dragBy = 0;  ///< tap: the drag under way
    u64 m_button = 0;  ///< select: the direction being pressed
    u64 m_frames = 0;  ///< the script's clock in frames
    bool m_failed = false;
};

}  // namespace vireo::host
