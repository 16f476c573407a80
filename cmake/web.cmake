# The web flavour's build under emcmake (Debian's emscripten): the same framework, console and
# programs as on the PC, compiled to WebAssembly with threads. Included by the top CMakeLists in
# place of its package look-ups: the libraries come from the sources and headers here.
#
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
#         -DVIREO_HOST_TOOLS=build/bin
#
# VIREO_HOST_TOOLS is a folder of the PC's build with the tools that run on the build machine
# (vireo-mkovl writes the sample card); `./dev web` builds them first. The installed package
# includes this file too (VireoWebPackage.cmake), with VIREO_WEB_ROOT at its copy of the sources.

if(NOT VIREO_WEB_ROOT)
  set(VIREO_WEB_ROOT ${PROJECT_SOURCE_DIR})
endif()
set(VIREO_BUILD_TESTS OFF)
set(VIREO_BUILD_BENCHMARKS OFF)
if(NOT DEFINED VIREO_HOST_TOOLS)
  set(VIREO_HOST_TOOLS "" CACHE PATH "The PC build's bin folder, with vireo-mkovl and vireo-compose")
endif()

# Every object is built for shared memory: the program's threads are web workers.
add_compile_options(-pthread)
add_link_options(-pthread)
# The shims for what this emscripten's libraries lack, in one header before every source.
add_compile_options("SHELL:-include ${VIREO_WEB_ROOT}/platform/web/compat.hpp")

# Header-only libraries from Debian. /usr/include also holds the PC's C library, so the
# compiler sees only their own folders, through links.
set(VIREO_WEB_INCLUDE ${PROJECT_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${VIREO_WEB_INCLUDE})
foreach(lib nlohmann stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing (Debian: nlohmann-json3-dev, libstb-dev)")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${VIREO_WEB_INCLUDE}/${lib} SYMBOLIC)
endforeach()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${VIREO_WEB_INCLUDE})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
endif()

# stb's font rasteriser and picture decoder compiled from their headers (Debian's libstb is the PC's).
# They are C, which an overlay project of C++ alone has not enabled.
if(NOT TARGET stb)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    enable_language(C)
  endif()
  set(stb_sources ${VIREO_WEB_ROOT}/platform/libnx/stb_truetype.c ${VIREO_WEB_ROOT}/platform/libnx/stb_image.c)
  add_library(stb STATIC ${stb_sources})
  target_include_directories(stb SYSTEM PUBLIC ${VIREO_WEB_INCLUDE})
  set_source_files_properties(${stb_sources} PROPERTIES COMPILE_OPTIONS -w)
endif()

if(NOT TARGET Threads::Threads)
  add_library(Threads::Threads INTERFACE IMPORTED)
endif()

# Where the page puts the fonts of the site's packages in the module's files.
set(VIREO_WEB_FONT_DEFINITIONS
    VIREO_FONT_STANDARD="/fonts/standard.ttf"
    VIREO_FONT_CHINESE_SIMPLIFIED="/fonts/chinese-simplified.ttf"
    VIREO_FONT_CHINESE_TRADITIONAL="/fonts/chinese-traditional.ttf"
    VIREO_FONT_KOREAN="/fonts/korean.ttf"
    VIREO_FONT_EXTENSION="/fonts/extension.ttf")

# emcc's linker runs JavaScript tools that need Debian's node modules (acorn), which a node not
# from Debian does not look for: every link gets NODE_PATH.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
