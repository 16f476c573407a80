# Runs one golden test of vireo_add_golden_test: the overlay under vireo-sim with its script, in
# a fresh folder where the script's shots land, then each shot against its golden.
#   cmake -DSIM=... -DCOMPARE=... -DPROGRAM=... -DSCRIPT=... -DGOLDEN_DIR=... -DWORK_DIR=...
#         -DMAX_TIME=... -DARGS=... [-DSIM_ARGS=...] -P golden_check.cmake
# SIM_ARGS are vireo-sim's own options (--loader, --sd ...), placed before the program.
# Quiet when every frame matches; the simulator's own output is shown when something fails.

foreach(required SIM COMPARE PROGRAM SCRIPT GOLDEN_DIR WORK_DIR MAX_TIME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "golden_check.cmake needs -D${required}=...")
  endif()
endforeach()

file(STRINGS ${SCRIPT} shot_lines REGEX "^[ \t]*[Ss][Hh][Oo][Tt][ \t]")
if(NOT shot_lines)
  message(FATAL_ERROR "${SCRIPT} saves no frame: add a line 'shot NAME.png' where the frame to compare is drawn")
endif()

set(check_option "")
if(CHECK_DAMAGE)
  set(check_option --check-damage)
endif()
# The lists come escaped through the test's command line ("a\;b"): back to lists of words.
foreach(list SIM_ARGS ARGS)
  string(REPLACE "\\;" ";" ${list} "${${list}}")
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${SIM} ${check_option} --script ${SCRIPT} --log ${WORK_DIR}/log.jsonl --max-time ${MAX_TIME}
                        ${SIM_ARGS} -- ${PROGRAM} ${ARGS}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE sim_output ERROR_VARIABLE sim_output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${sim_output}vireo-sim ended with status ${status}; its event log is ${WORK_DIR}/log.jsonl")
endif()

# A text, not a list: a message may hold a semicolon.
set(failed "")
foreach(line IN LISTS shot_lines)
  # The file is one word or, as every script word may be, double-quoted with "" for a quote.
  if(line MATCHES "^[ \t]*[Ss][Hh][Oo][Tt][ \t]+\"((\"\"|[^\"])*)\"")
    string(REPLACE "\"\"" "\"" shot "${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE "^[ \t]*[Ss][Hh][Oo][Tt][ \t]+([^ \t#]+).*$" "\\1" shot "${line}")
  endif()
  cmake_path(ABSOLUTE_PATH shot BASE_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE actual)
  cmake_path(GET shot FILENAME name)
  set(golden ${GOLDEN_DIR}/${name})
  if(NOT EXISTS ${actual})
    string(APPEND failed "\n  ${name}: no frame was saved (did the script end before it?)")
  elseif("$ENV{VIREO_UPDATE_GOLDENS}" STREQUAL "1")
    file(MAKE_DIRECTORY ${GOLDEN_DIR})
    file(COPY_FILE ${actual} ${golden})
    message(STATUS "wrote ${golden}")
  elseif(NOT EXISTS ${golden})
    string(APPEND failed "\n  ${name}: no golden ${golden} (VIREO_UPDATE_GOLDENS=1 writes it; look at it first)")
  else()
    execute_process(COMMAND ${COMPARE} ${actual} ${golden} RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      string(APPEND failed "\n  ${name}: differs from ${golden}; the frame drawn is ${actual}")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${sim_output}golden frames:${failed}")
endif()
