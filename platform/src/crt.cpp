// The program's start-up on the host: boots the console from the environment the simulator
// set, runs __appInit before main and __appExit after it, as the console's start-up code does.
// Linked with --wrap=main, so the program's main stays its entry point as written.
#include "services.hpp"

using namespace vireo::host;

extern "C" int __real_main(int argc, char** argv);
extern "C" const int vireo_define_VIREO_MAIN_in_the_file_with_main;  // see vireo/startup.hpp

extern "C" int __wrap_main(int argc, char** argv) {
    if (!vireo_define_VIREO_MAIN_in_the_file_with_main) return 1;  // never: the reference is the point
    vireo::host::boot(vireo::host::configFromEnvironment());
    LogFields args = LogFields::array();
    for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
    logEvent("start", {{"args", args},
                       {"applet_type", static_cast<int>(__nx_applet_type)},
                       {"fs_sessions", __nx_fs_num_sessions},
                       {"nv_transfer_memory", __nx_nv_transfermem_size},
                       {"stray_layer_flags", __nx_vi_stray_layer_flags}});
    __appInit();
    int status = __real_main(argc, argv);
    __appExit();
    vireo::host::shutdown(status);
}
