// Hand-over to the programs around the overlay: taking the controller input from the game and the
// system applets while the overlay is shown, and asking the loader to start another overlay next.
#pragma once

#include <vireo/platform.hpp>

#include <string>

namespace vro::hlp {

/// Permits or forbids controller input for the program with applet resource user id `aruid`.
static inline Result hidsysEnableAppletToGetInput(bool enable, u64 aruid) {
    const struct {
        u8 permitInput;
        u8 padding[7];
        u64 appletResourceUserId;
    } in = {static_cast<u8>(enable ? 1 : 0), {}, aruid};
    static_assert(sizeof(in) == 16);
    return serviceDispatchIn(hidsysGetServiceSession(), 503, in);
}

/// true: the system applets and the running game lose the controller input; false: they get it
/// back. Process ids serve as applet resource user ids; every Result is ignored.
static inline void requestForeground(bool enabled) {
    constexpr u64 FirstSystemAppletId = 0x0100000000001000;
    constexpr u64 EndSystemAppletId = 0x0100000000001020;

    for (u64 programId = FirstSystemAppletId; programId < EndSystemAppletId; programId++) {
        // Fresh for every lookup, so that a program that is not running is skipped rather than
        // repeating the previous applet's request.
        u64 appletAruid = 0;
        if (R_FAILED(pmdmntGetProcessId(&appletAruid, programId))) appletAruid = 0;
        if (appletAruid != 0) hidsysEnableAppletToGetInput(!enabled, appletAruid);
    }

    u64 applicationAruid = 0;
    if (R_FAILED(pmdmntGetApplicationProcessId(&applicationAruid))) applicationAruid = 0;
    hidsysEnableAppletToGetInput(!enabled, applicationAruid);

    hidsysEnableAppletToGetInput(true, 0);
}

/// `arg` as one argument of the loader's argument string, which the loader splits at spaces and
/// tabs outside double quotes and in which two quotes inside quotes stand for one. Unchanged
/// unless it holds a space, a tab or a quote; then quoted, with its quotes doubled.
static inline std::string quoteLoaderArgument(const std::string& arg) {
    if (arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    for (char c : arg) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace vro::hlp

namespace vro {

/// Asks the loader to start `ovlPath` once this process has ended; the new overlay gets its file
/// name (as one argument, quoted if need be), `origArgs` and "--skipCombo", so that it shows at
/// once. The caller closes afterwards.
inline void setNextOverlay(const std::string& ovlPath, std::string origArgs = "") {
    const std::size_t slash = ovlPath.find_last_of('/');
    std::string args = hlp::quoteLoaderArgument(slash == std::string::npos ? ovlPath : ovlPath.substr(slash + 1));
    args += " " + origArgs + " --skipCombo";
    envSetNextLoad(ovlPath.c_str(), args.c_str());
}

}  // namespace vro
