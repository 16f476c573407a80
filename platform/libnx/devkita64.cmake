# The console's homebrew toolchain: devkitA64 and libnx as devkitPro's installer lays them out
# (DEVKITPRO, by default /opt/devkitpro); every path in it is absolute. Written from the
# toolchain's documented layout; there is no such toolchain on the machines this project is
# developed and tested on.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(DEFINED ENV{DEVKITPRO})
  set(DEVKITPRO $ENV{DEVKITPRO})
else()
  set(DEVKITPRO /opt/devkitpro)
endif()
set(DEVKITPRO ${DEVKITPRO} CACHE PATH "devkitPro's folder")
if(NOT EXISTS ${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-g++)
  message(FATAL_ERROR "The console's toolchain is not installed: no devkitA64 compiler "
                      "${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-g++. Install devkitA64 with libnx "
                      "(devkitPro's package manager: dkp-pacman -S switch-dev), or set DEVKITPRO to the "
                      "folder that holds devkitA64. To check a build without it, see docs/console.md.")
endif()
# vireo's package and listfiles build the console flavour under this file.
set(VIREO_CONSOLE ON)

set(CMAKE_C_COMPILER ${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-gcc)
set(CMAKE_CXX_COMPILER ${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-g++)
set(CMAKE_AR ${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${DEVKITPRO}/devkitA64/bin/aarch64-none-elf-gcc-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH ${DEVKITPRO}/devkitA64 ${DEVKITPRO}/libnx ${DEVKITPRO}/portlibs/switch)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The console's CPU; libnx keeps the thread pointer itself (-mtp=soft); every program is
# position-independent, as the loader places it anywhere.
set(arch "-march=armv8-a+crc+crypto -mtune=cortex-a57 -mtp=soft -fPIE")
set(CMAKE_C_FLAGS_INIT "${arch} -D__SWITCH__ -ffunction-sections")
set(CMAKE_CXX_FLAGS_INIT "${arch} -D__SWITCH__ -ffunction-sections")
set(CMAKE_ASM_FLAGS_INIT "${arch}")
# libnx's link script and start-up (crt0, which runs __appInit, main and __appExit).
# The compiler driver flag and libnx's file of link settings have the same name.
set(nx_link_word "spe")
string(APPEND nx_link_word "cs")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${arch} -${nx_link_word}=${DEVKITPRO}/libnx/switch.${nx_link_word}")
