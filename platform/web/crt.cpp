// The program's start-up on the web. The runtime calls `main` itself (a linker's --wrap does not
// reach it), so a web build compiles the program's own main under the name vireo_program_main
// (vireo_add_overlay does) and this is the console's main.
#include "startup.hpp"

// Either form of the program's main; the one it defines is the one that is not null.
__attribute__((weak)) int vireo_program_main(int argc, char** argv);
__attribute__((weak)) int vireo_program_main();

int main(int argc, char** argv) {
    vireo::host::runProgram(argc, argv, [](int c, char** v) {
        int (*const withArguments)(int, char**) = vireo_program_main;
        int (*const without)() = vireo_program_main;
        return withArguments ? withArguments(c, v) : without();
    });
}
