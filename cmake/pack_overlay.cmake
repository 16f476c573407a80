# Packs an aarch64 ELF as an overlay file with the console's own tools: nacptool writes the
# application control data (NACP) with the overlay's name, author and version, elf2nro turns the
# ELF into an NRO with the NACP (and the icon, when there is one) in its asset section.
# vireo_add_overlay writes NAME-pack.cmake, which sets NAME, TITLE, AUTHOR, VERSION, ICON and the
# defaults below, then includes this file:
#   cmake -DELF=FILE [-DOUTPUT=FILE] [-DNACPTOOL=FILE] [-DELF2NRO=FILE] -P NAME-pack.cmake
# The overlay file appears whole or not at all.

foreach(key OUTPUT NACPTOOL ELF2NRO)
  if(NOT ${key})
    set(${key} "${DEFAULT_${key}}")
  endif()
endforeach()
set(what "cannot pack ${NAME}.ovl")

if(NOT ELF)
  message(FATAL_ERROR "${what}: no ELF given (-DELF=FILE)")
endif()
if(NOT EXISTS "${ELF}" OR IS_DIRECTORY "${ELF}")
  message(FATAL_ERROR "${what}: the program '${ELF}' does not exist (link it first)")
endif()
# An ELF file for the console: 64-bit, little-endian, machine AArch64 (183).
file(READ "${ELF}" header LIMIT 20 HEX)
string(SUBSTRING "${header}00000000000000000000000000000000000000000" 0 40 header)
string(SUBSTRING "${header}" 0 8 magic)
string(SUBSTRING "${header}" 8 4 class_data)
string(SUBSTRING "${header}" 36 4 machine)
if(NOT magic STREQUAL "7f454c46")
  message(FATAL_ERROR "${what}: '${ELF}' is not an ELF file")
endif()
if(NOT class_data STREQUAL "0201" OR NOT machine STREQUAL "b700")
  message(FATAL_ERROR "${what}: '${ELF}' is not a 64-bit little-endian aarch64 ELF (class, byte order "
                      "and machine ${class_data}/${machine}; built with the console's toolchain?)")
endif()
foreach(tool NACPTOOL ELF2NRO)
  if(NOT EXISTS "${${tool}}" OR IS_DIRECTORY "${${tool}}")
    string(TOLOWER ${tool} name)
    message(FATAL_ERROR "${what}: no ${name} program at '${${tool}}' (-D${tool}=FILE)")
  endif()
endforeach()
if(ICON AND NOT EXISTS "${ICON}")
  message(FATAL_ERROR "${what}: no icon file '${ICON}'")
endif()

get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
set(nacp "${OUTPUT}.nacp")
set(partial "${OUTPUT}.partial")
execute_process(COMMAND "${NACPTOOL}" --create "${TITLE}" "${AUTHOR}" "${VERSION}" "${nacp}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  file(REMOVE "${nacp}")
  message(FATAL_ERROR "${what}: nacptool failed (${rc}): ${out}")
endif()
set(icon_option "")
if(ICON)
  set(icon_option "--icon=${ICON}")
endif()
execute_process(COMMAND "${ELF2NRO}" "${ELF}" "${partial}" "--nacp=${nacp}" ${icon_option}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE "${nacp}")
if(NOT rc EQUAL 0)
  file(REMOVE "${partial}")
  string(STRIP "${out}" out)
  message(FATAL_ERROR "${what}: elf2nro refused '${ELF}' (${rc}): ${out}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
