// The program's life on the host console, the same under every start-up (crt.cpp on the PC,
// web/crt.cpp in a browser): boot the console from the environment, log the start, __appInit,
// the program's own main, __appExit, and the console's end of the process.
#pragma once

#include "services.hpp"

#include <cstdlib>

extern "C" const int vireo_define_VIREO_MAIN_in_the_file_with_main;  // see vireo/startup.hpp

namespace vireo::host {

template <class ProgramMain>
[[noreturn]] void runProgram(int argc, char** argv, ProgramMain programMain) {
    if (!vireo_define_VIREO_MAIN_in_the_file_with_main) std::abort();  // never: the reference is the point
    boot(configFromEnvironment());
    LogFields args = LogFields::array();
    for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
    logEvent("start", {{"args", args},
                       {"applet_type", static_cast<int>(__nx_applet_type)},
                       {"fs_sessions", __nx_fs_num_sessions},
                       {"nv_transfer_memory", __nx_nv_transfermem_size},
                       {"stray_layer_flags", __nx_vi_stray_layer_flags}});
    __appInit();
    const int status = programMain(argc, argv);
    __appExit();
    shutdown(status);
}

}  // namespace vireo::host
