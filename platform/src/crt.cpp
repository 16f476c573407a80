// The program's start-up on the host: boots the console from the environment the simulator
// set, runs __appInit before main and __appExit after it, as the console's start-up code does.
// Linked with --wrap=main, so the program's main stays its entry point as written.
#include "startup.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    // Started by hand rather than by vireo-sim, it would wait hidden, taking a processor, for a
    // combination that no one can press: one line says how it is run, and it ends.
    if (std::getenv("VIREO_STATUS_FD") == nullptr) {
        const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "overlay";
        std::fprintf(stderr,
                     "%s: an overlay program for the host console; run it in the simulator, as "
                     "'vireo-sim --window %s --skipCombo' or 'vireo-sim --script FILE %s'\n",
                     name, name, name);
        return 2;
    }
    vireo::host::runProgram(argc, argv, __real_main);
}
