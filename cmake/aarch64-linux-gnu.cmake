# Cross build for 64-bit Arm Linux: Debian's cross compiler and the :arm64 multiarch packages
# (libraries in /usr/lib/aarch64-linux-gnu, headers shared in /usr/include). The programs run
# under qemu-aarch64: CTest starts the test programs through it, and programs that start other
# programs (the simulator, the tests that run it, the sample card's writer) need binfmt_misc to
# hand arm64 executables to it.
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Packages are looked up only among the arm64 ones and the architecture-independent ones, never
# the build machine's own libraries.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# No -L: the arm64 libc from multiarch is the one the programs were linked against; the cross
# toolchain's own copy in /usr/aarch64-linux-gnu is another release.
find_program(VIREO_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VIREO_QEMU_AARCH64})
