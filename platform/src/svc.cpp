// Kernel information: the host console plays the debugger that listens to the program's screen
// reports whenever a test script, the tree log or the window's inspector needs them.
#include "services.hpp"

using namespace vireo::host;

Result svcGetInfo(u64* out, u32 id0, Handle handle, u64 id1) {
    if (!out) return ResultInvalidArgument;
    if (id0 == InfoType_DebuggerAttached && handle == INVALID_HANDLE && id1 == 0) {
        *out = machine().debuggerAttached() ? 1 : 0;
        return 0;
    }
    return ResultUnknownRequest;
}
