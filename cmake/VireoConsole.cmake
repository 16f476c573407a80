# The console flavour of vireo's CMake functions and targets: the framework over libnx, and
# vireo_add_overlay packing each program as an overlay file with the console's nacptool and
# elf2nro. vireo's own console build (platform/libnx) and the installed package under a console
# toolchain include this file; the host flavour is VireoOverlay.cmake.
#
# The includer sets VIREO_FRAMEWORK_INCLUDE (the framework's headers) and VIREO_CONSOLE_FILES (the
# folder holding include/vireo/platform.hpp for libnx, stb_truetype.c, stb_image.c and shim/).
#
#   vireo_add_overlay(NAME SOURCES... [TITLE text] [AUTHOR text] [VERSION text] [ICON file.jpg])
#     NAME.elf linked with libnx and its start-up, packed as NAME.ovl in VIREO_OVL_DIR (default:
#     the build folder): an NRO whose asset section holds the application control data (NACP)
#     with TITLE (default NAME), AUTHOR (default the project's name) and VERSION (default the
#     project's version), and the icon when one is given. The packing is NAME-pack.cmake beside
#     the target's build files, which packs any ELF with these values:
#       cmake -DELF=program.elf [-DOUTPUT=NAME.ovl] -P NAME-pack.cmake
#     With VIREO_COMPILE_ONLY every source is compiled and nothing linked or packed (no console
#     toolchain needed); NAME-pack.cmake is written all the same.
#
#   vireo_add_golden_test(...)
#     Nothing: golden tests run in the host's simulator.

include_guard(GLOBAL)

option(VIREO_COMPILE_ONLY "Compile every source, link and pack nothing" OFF)

# libnx's headers: the option, else the environment's VIREO_LIBNX_INCLUDE, the includer's own
# place (VIREO_LIBNX_SEARCH), devkitPro's.
set(libnx_candidates "$ENV{VIREO_LIBNX_INCLUDE}" ${VIREO_LIBNX_SEARCH})
if(DEFINED DEVKITPRO)
  list(APPEND libnx_candidates ${DEVKITPRO}/libnx/include)
endif()
if(DEFINED ENV{DEVKITPRO})
  list(APPEND libnx_candidates $ENV{DEVKITPRO}/libnx/include)
endif()
list(APPEND libnx_candidates /opt/devkitpro/libnx/include)
list(REMOVE_ITEM libnx_candidates "")
set(libnx_default "")
foreach(candidate ${libnx_candidates})
  if(EXISTS ${candidate}/switch.h)
    get_filename_component(libnx_default ${candidate} ABSOLUTE)
    break()
  endif()
endforeach()
if(NOT VIREO_LIBNX_INCLUDE)
  unset(VIREO_LIBNX_INCLUDE CACHE)  # an empty entry, from a configure that found none, is looked for again
endif()
set(VIREO_LIBNX_INCLUDE "${libnx_default}" CACHE PATH "libnx's headers (the folder of switch.h)")
if(NOT EXISTS "${VIREO_LIBNX_INCLUDE}/switch.h")
  string(REPLACE ";" ", " looked "${libnx_candidates}")
  message(FATAL_ERROR "libnx's headers are not found (no switch.h in '${VIREO_LIBNX_INCLUDE}'; looked in: "
                      "${looked}). Give their folder with -DVIREO_LIBNX_INCLUDE=DIR (the folder of switch.h, "
                      "usually $DEVKITPRO/libnx/include), or in the environment variable VIREO_LIBNX_INCLUDE.")
endif()
set(VIREO_STB_DIR /usr/include/stb CACHE PATH "The folder of stb_truetype.h (Debian: libstb-dev)")
if(NOT EXISTS ${VIREO_STB_DIR}/stb_truetype.h)
  message(FATAL_ERROR "stb_truetype.h is not found in '${VIREO_STB_DIR}': give its folder with "
                      "-DVIREO_STB_DIR=DIR (Debian: libstb-dev)")
endif()

# stb's code (the font rasteriser and the picture decoder) is C; a project of C++ alone has not enabled it.
get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(NOT "C" IN_LIST languages)
  enable_language(C)
endif()
# stb_truetype from its own folder: the rest of the host's /usr/include must stay out of a console build.
set(stb_include ${CMAKE_BINARY_DIR}/vireo-stb-include)
file(MAKE_DIRECTORY ${stb_include})
file(CREATE_LINK ${VIREO_STB_DIR} ${stb_include}/stb SYMBOLIC)
add_library(vireo_stb STATIC ${VIREO_CONSOLE_FILES}/stb_truetype.c ${VIREO_CONSOLE_FILES}/stb_image.c)
target_include_directories(vireo_stb SYSTEM PUBLIC ${stb_include})

# The system services: libnx. Its headers name newlib's <sys/lock.h>, which the console toolchain
# has; a compile-only check with another C library takes the stand-in in shim/.
add_library(vireo_platform_api INTERFACE)
target_include_directories(vireo_platform_api INTERFACE ${VIREO_CONSOLE_FILES}/include)
target_include_directories(vireo_platform_api SYSTEM INTERFACE ${VIREO_LIBNX_INCLUDE})
if(VIREO_COMPILE_ONLY)
  target_include_directories(vireo_platform_api SYSTEM INTERFACE ${VIREO_CONSOLE_FILES}/shim)
endif()
add_library(vireo_platform INTERFACE)
target_link_libraries(vireo_platform INTERFACE vireo_platform_api)
if(NOT VIREO_COMPILE_ONLY)
  get_filename_component(libnx_lib ${VIREO_LIBNX_INCLUDE}/../lib ABSOLUTE)
  target_link_directories(vireo_platform INTERFACE ${libnx_lib})
  target_link_libraries(vireo_platform INTERFACE nx)
endif()
# libnx's own start-up (crt0, linked by the toolchain's settings file) runs __appInit and __appExit.
add_library(vireo_crt INTERFACE)

# The console's platform.hpp comes first on the include path: an installed prefix holds the host's
# beside the framework's headers.
add_library(vireo INTERFACE)
target_include_directories(vireo INTERFACE ${VIREO_CONSOLE_FILES}/include ${VIREO_FRAMEWORK_INCLUDE})
target_link_libraries(vireo INTERFACE vireo_platform_api vireo_stb)
target_compile_features(vireo INTERFACE cxx_std_20)
# The drawing rules truncate float results; the console's CPU has fused multiply-add, which rounds
# once instead of twice and would move pixels across a truncation. Required, not a tuning.
target_compile_options(vireo INTERFACE -ffp-contract=off)
add_library(vireo::vireo ALIAS vireo)
add_library(vireo::crt ALIAS vireo_crt)
add_library(vireo::platform ALIAS vireo_platform)

if(NOT VIREO_COMPILE_ONLY)
  find_program(VIREO_ELF2NRO elf2nro HINTS ${DEVKITPRO}/tools/bin $ENV{DEVKITPRO}/tools/bin /opt/devkitpro/tools/bin)
  find_program(VIREO_NACPTOOL nacptool HINTS ${DEVKITPRO}/tools/bin $ENV{DEVKITPRO}/tools/bin /opt/devkitpro/tools/bin)
  foreach(tool ELF2NRO NACPTOOL)
    if(NOT VIREO_${tool})
      string(TOLOWER ${tool} name)
      message(FATAL_ERROR "the console's ${name} is not found (devkitPro's tools, $DEVKITPRO/tools/bin): "
                          "install them, or give the program with -DVIREO_${tool}=FILE")
    endif()
  endforeach()
endif()
set(VIREO_OVL_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Where vireo_add_overlay writes the overlay files")
set(VIREO_PACK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/pack_overlay.cmake)

# A CMake bracket argument that holds `value` as it stands, whatever it contains.
function(_vireo_bracket out value)
  set(eq "")
  while(value MATCHES "\\]${eq}\\]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

function(vireo_add_overlay target)
  cmake_parse_arguments(PARSE_ARGV 1 O "" "TITLE;AUTHOR;VERSION;ICON" "")
  set(sources ${O_UNPARSED_ARGUMENTS})
  if(NOT DEFINED O_TITLE)
    set(O_TITLE ${target})
  endif()
  if(NOT DEFINED O_AUTHOR)
    set(O_AUTHOR ${PROJECT_NAME})
  endif()
  if(NOT DEFINED O_VERSION)
    set(O_VERSION "${PROJECT_VERSION}")
  endif()
  # nacptool cuts a longer text to its field without a word; refuse it here instead.
  foreach(field "TITLE|511" "AUTHOR|255" "VERSION|15")
    string(REPLACE "|" ";" field ${field})
    list(GET field 0 key)
    list(GET field 1 room)
    string(LENGTH "${O_${key}}" bytes)
    if(bytes GREATER room)
      message(FATAL_ERROR "vireo_add_overlay(${target}): ${key} \"${O_${key}}\" is ${bytes} bytes; the overlay "
                          "file holds at most ${room}")
    endif()
  endforeach()
  set(icon "")
  if(O_ICON)
    cmake_path(ABSOLUTE_PATH O_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE icon)
    if(NOT EXISTS ${icon})
      message(FATAL_ERROR "vireo_add_overlay(${target}): no ICON file '${icon}'")
    endif()
  endif()

  # The packing with this overlay's values, for the build below and for any ELF by hand.
  set(pack ${CMAKE_CURRENT_BINARY_DIR}/${target}-pack.cmake)
  set(text "# Packs an ELF as the overlay file ${target}.ovl: cmake -DELF=FILE [-DOUTPUT=FILE] -P ${target}-pack.cmake\n")
  foreach(pair "NAME|${target}" "TITLE|${O_TITLE}" "AUTHOR|${O_AUTHOR}" "VERSION|${O_VERSION}" "ICON|${icon}"
               "DEFAULT_OUTPUT|${VIREO_OVL_DIR}/${target}.ovl" "DEFAULT_NACPTOOL|${VIREO_NACPTOOL}"
               "DEFAULT_ELF2NRO|${VIREO_ELF2NRO}")
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} key)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${pair}" ${bar} -1 value)
    _vireo_bracket(quoted "${value}")
    string(APPEND text "set(${key} ${quoted})\n")
  endforeach()
  _vireo_bracket(script "${VIREO_PACK_SCRIPT}")
  string(APPEND text "include(${script})\n")
  # Rewritten only when it changes, so that a configure alone packs nothing again.
  file(WRITE ${pack}.new "${text}")
  configure_file(${pack}.new ${pack} COPYONLY)

  if(VIREO_COMPILE_ONLY)
    add_library(${target} OBJECT ${sources})
  else()
    add_executable(${target} ${sources})
    set_target_properties(${target} PROPERTIES SUFFIX ".elf")
    set(ovl ${VIREO_OVL_DIR}/${target}.ovl)
    add_custom_command(
      OUTPUT ${ovl}
      COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${target}> -DOUTPUT=${ovl} -P ${pack}
      DEPENDS ${target} ${pack} ${VIREO_PACK_SCRIPT} ${icon}
      COMMENT "Packing ${target}.ovl"
      VERBATIM)
    add_custom_target(${target}-ovl ALL DEPENDS ${ovl})
  endif()
  target_link_libraries(${target} PRIVATE vireo::vireo vireo::crt vireo::platform)
endfunction()

# Golden tests run in the host's simulator; a console build has none.
function(vireo_add_golden_test)
endfunction()
