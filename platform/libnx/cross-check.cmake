# Debian's aarch64 cross compiler (g++-aarch64-linux-gnu) standing in for the console's, for a
# compile-only build (VIREO_COMPILE_ONLY): the same CPU and code flags, nothing is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VIREO_CROSS_PREFIX aarch64-linux-gnu- CACHE STRING "The cross compiler's prefix")
set(CMAKE_C_COMPILER ${VIREO_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${VIREO_CROSS_PREFIX}g++)
find_program(vireo_cross_cxx ${VIREO_CROSS_PREFIX}g++)
if(NOT vireo_cross_cxx)
  message(FATAL_ERROR "no ${VIREO_CROSS_PREFIX}g++ (Debian: g++-aarch64-linux-gnu), or give another "
                      "cross compiler's prefix with -DVIREO_CROSS_PREFIX=PREFIX")
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# vireo's package and listfiles build the console flavour, compile-only: nothing can be linked.
set(VIREO_CONSOLE ON)
set(VIREO_COMPILE_ONLY ON CACHE BOOL "Compile every source, link and pack nothing")
set(arch "-march=armv8-a+crc+crypto -mtune=cortex-a57 -fPIE")
set(CMAKE_C_FLAGS_INIT "${arch} -D__SWITCH__ -ffunction-sections")
set(CMAKE_CXX_FLAGS_INIT "${arch} -D__SWITCH__ -ffunction-sections")
