// The fatal-error screen: on the host, a log line and the process ends with ExitFatal.
#include "services.hpp"

#include <cstdio>

using namespace vireo::host;

void fatalThrow(Result err) {
    std::fprintf(stderr, "fatal error: result 0x%X (module %u, description %u)\n", err, R_MODULE(err), R_DESCRIPTION(err));
    logEvent("fatal", {{"result", err}});
    machine().finish(ExitFatal, false);
}
