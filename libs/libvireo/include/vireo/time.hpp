// Time: a steady clock on the console's system counter, the time between the frames an overlay
// draws, and the console's wall clock. On the host the counter follows the simulated console's
// clock, so that on the virtual clock every value is an exact number of frames.
#pragma once

#include <vireo/platform.hpp>

#include <chrono>
#include <ratio>

namespace vro {

/// The console's system counter as a clock: it ticks 19.2 million times a second from boot and
/// never goes back. 1/60 s is exactly 320,000 ticks.
struct SteadyClock {
    using rep = s64;
    using period = std::ratio<1, 19'200'000>;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<SteadyClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept { return time_point{duration{static_cast<rep>(armGetSystemTick())}}; }
};

/// The console's wall clock (calendar time), for a clock overlay. It can be set by the user and
/// jump: measure intervals with SteadyClock.
using WallClock = ::SystemClock;

namespace time {

namespace detail {
struct FrameTimes {
    SteadyClock::time_point last{};
    SteadyClock::duration delta{};
    bool started = false;
};
inline FrameTimes& frameTimes() {
    static FrameTimes times;
    return times;
}
}  // namespace detail

/// The time from the start of the previous frame to the start of this one; zero in the first frame
/// after the overlay is shown, so that the time it was hidden never reaches an animation.
inline SteadyClock::duration frameDelta() { return detail::frameTimes().delta; }

namespace detail {
/// Called by the main loop as a frame starts.
inline void beginFrame() {
    FrameTimes& t = frameTimes();
    const SteadyClock::time_point now = SteadyClock::now();
    t.delta = t.started ? now - t.last : SteadyClock::duration{};
    t.last = now;
    t.started = true;
}
/// Called by the main loop as the overlay is shown: the next frame is a first one.
inline void restartFrames() { frameTimes() = FrameTimes{}; }
}  // namespace detail

}  // namespace time

}  // namespace vro
