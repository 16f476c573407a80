// The program's start-up on the host: boots the console from the environment the simulator
// set, runs __appInit before main and __appExit after it, as the console's start-up code does.
// Linked with --wrap=main, so the program's main stays its entry point as written.
#include "startup.hpp"

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) { vireo::host::runProgram(argc, argv, __real_main); }
