// The loader: the next-load request and the information text; and the applet's exit request.
#include "services.hpp"

using namespace vireo::host;

Result envSetNextLoad(const char* path, const char* argv) {
    if (!path || !argv) return ResultInvalidArgument;
    machine().setNextLoad(path, argv);
    return 0;
}

const char* envGetLoaderInfo(void) {
    const auto& info = machine().config().loaderInfo;
    return info ? info->c_str() : nullptr;
}

bool appletMainLoop(void) { return !machine().exitRequested(); }
