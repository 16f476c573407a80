// Small utilities of the framework: a guard that runs an action when its scope ends, splitting
// a string at a delimiter, and running code inside a service-manager session.
#pragma once

#include <vireo/platform.hpp>

#include <string>
#include <utility>
#include <vector>

namespace vro::hlp {

/// Runs `f` when the scope holding the guard ends, unless dismissed. Guards run in reverse order
/// of their construction, so a handle opened later is closed first.
template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F f) : f(std::move(f)) {}
    ~ScopeGuard() {
        if (!canceled) f();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void dismiss() { canceled = true; }

private:
    F f;
    bool canceled = false;
};

/// The pieces of `str` between occurrences of `delim`; empty pieces are kept, so there is always
/// one piece more than there are delimiters.
static inline std::vector<std::string> split(const std::string& str, char delim) {
    std::vector<std::string> out;
    std::size_t previous = 0;
    std::size_t current = str.find(delim);
    while (current != std::string::npos) {
        out.push_back(str.substr(previous, current - previous));
        previous = current + 1;
        current = str.find(delim, previous);
    }
    out.push_back(str.substr(previous));
    return out;
}

/// Runs `f` with a service-manager session open; services are opened through it.
template <typename F>
static inline void doWithSmSession(F f) {
    smInitialize();
    f();
    smExit();
}

}  // namespace vro::hlp
