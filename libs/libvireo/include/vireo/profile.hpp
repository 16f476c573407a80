// The frame profiler: while it is on, the main loop times each shown frame's update, draw and
// input phases and, inside draw, every element, and writes them per frame to the debug output as
// trace events (the trace-event JSON format's complete events). The simulator's --profile
// switches it on and gathers them into one trace file. A frame's events lie at the frame's time on
// the console's clock; their durations are the host's measured time. Off (the default, and
// always on the console), each timed spot costs one null check.
#pragma once

#include <vireo/platform.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vro::impl {

inline void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace vro::impl

namespace vro::profile {

/// What the profiler's writes to the debug output start with.
inline constexpr std::string_view ProfileTag = "vireo-profile ";

class Trace {
public:
    using Clock = std::chrono::steady_clock;

    void beginFrame() {
        m_frameUs = static_cast<double>(armGetSystemTick()) / 19.2;
        m_start = Clock::now();
        m_events.assign(ProfileTag);
        ++m_frame;
    }

    /// The frame's own event, then the frame's events to the debug output.
    void endFrame() {
        add("frame " + std::to_string(m_frame), "frame", m_start, Clock::now(), "");
        svcOutputDebugString(m_events.data(), m_events.size());
    }

    /// One complete event from `start` to `end`; `args` is a JSON object's members, or empty.
    void add(std::string_view name, std::string_view category, Clock::time_point start, Clock::time_point end,
             std::string_view args) {
        char times[96];
        std::snprintf(times, sizeof times, ",\"ts\":%.3f,\"dur\":%.3f,\"pid\":1,\"tid\":1", at(start),
                      std::chrono::duration<double, std::micro>(end - start).count());
        m_events += ",\n{\"ph\":\"X\",\"name\":";
        impl::appendJsonString(m_events, name);
        m_events += ",\"cat\":";
        impl::appendJsonString(m_events, category);
        m_events += times;
        if (!args.empty()) {
            m_events += ",\"args\":{";
            m_events += args;
            m_events += '}';
        }
        m_events += '}';
    }

private:
    double at(Clock::time_point t) const {
        return m_frameUs + std::chrono::duration<double, std::micro>(t - m_start).count();
    }

    double m_frameUs = 0;
    Clock::time_point m_start{};
    u64 m_frame = 0;
    std::string m_events;
};

/// The running trace; null while the profiler is off.
inline Trace*& active() {
    static Trace* trace = nullptr;
    return trace;
}

/// Switches the profiler on when the host console asks for it (VIREO_PROFILE in the environment,
/// which nothing sets on the console).
inline void startIfAsked() {
    static Trace trace;
    const char* asked = std::getenv("VIREO_PROFILE");
    if (active() == nullptr && asked != nullptr && *asked != 0) active() = &trace;
}

/// Times the enclosing block as a phase of the frame.
class PhaseScope {
public:
    explicit PhaseScope(const char* name) : m_name(name) {
        if (active() != nullptr) m_start = Trace::Clock::now();
    }
    ~PhaseScope() {
        if (Trace* t = active()) t->add(m_name, "phase", m_start, Trace::Clock::now(), "");
    }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

private:
    const char* m_name;
    Trace::Clock::time_point m_start{};
};

}  // namespace vro::profile
