# The functions an overlay project calls, the same in vireo's own tree, under add_subdirectory and
# from the installed package (vireoConfig.cmake includes this file).
#
#   vireo_add_overlay(NAME SOURCES... [TITLE text] [AUTHOR text] [VERSION text] [ICON file.jpg])
#     A host overlay program: the framework, the system services of the host console, and the
#     start-up that runs __appInit before main and __appExit after it. vireo-sim runs it. TITLE,
#     AUTHOR, VERSION and ICON are what a console build writes into the overlay file
#     (VireoConsole.cmake); the host program has no use for them.
#
#   vireo_add_golden_test(NAME TEST OVERLAY TARGET SCRIPT FILE GOLDEN_DIR DIR
#                         [MAX_TIME MS] [NO_DAMAGE_CHECK] [SIM_ARGS SIMULATOR_OPTIONS...]
#                         [ARGS PROGRAM_ARGS...])
#     A test that runs TARGET headless in vireo-sim with the input script FILE and compares every
#     frame the script saves ("shot NAME.png") with DIR/NAME.png, pixel by pixel. SIM_ARGS are
#     options of vireo-sim (--sd DIR, --lang TAG, --date ISO-DATE, ...), ARGS the program's own.
#     It prints nothing when every frame matches. With the environment variable
#     VIREO_UPDATE_GOLDENS=1 the test writes the goldens instead. Every frame drawn by damage is
#     also drawn whole and compared (vireo-sim --check-damage): a difference fails the test;
#     NO_DAMAGE_CHECK leaves that out.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/VireoWeb.cmake)

function(vireo_add_overlay target)
  cmake_parse_arguments(PARSE_ARGV 1 O "" "TITLE;AUTHOR;VERSION;ICON" "")
  add_executable(${target} ${O_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE vireo::vireo vireo::crt vireo::platform)
  if(EMSCRIPTEN)
    # The module's main is the console's start-up (platform/web/crt.cpp); the program's own is
    # renamed. The program's threads are workers, its main one among them, so that the page's
    # thread stays free to draw; the page creates one module per program of the loader cycle.
    target_compile_definitions(${target} PRIVATE main=vireo_program_main)
    target_link_options(${target} PRIVATE
      -sPROXY_TO_PTHREAD -sEXIT_RUNTIME=1 -sPTHREAD_POOL_SIZE=4
      -sMODULARIZE=1 -sEXPORT_NAME=vireoProgram -sENVIRONMENT=web,worker
      -sINITIAL_MEMORY=96MB -sFORCE_FILESYSTEM=1
      "-sEXPORTED_FUNCTIONS=_main,_vireo_link_layout"
      "-sEXPORTED_RUNTIME_METHODS=FS,ENV,callMain")
  endif()
endfunction()

function(vireo_add_golden_test)
  # Golden tests run in the PC's simulator; a web build has none (the page's check is its own).
  if(EMSCRIPTEN)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 G "NO_DAMAGE_CHECK" "NAME;OVERLAY;SCRIPT;GOLDEN_DIR;MAX_TIME" "SIM_ARGS;ARGS")
  foreach(required NAME OVERLAY SCRIPT GOLDEN_DIR)
    if(NOT G_${required})
      message(FATAL_ERROR "vireo_add_golden_test needs ${required}")
    endif()
  endforeach()
  if(NOT G_MAX_TIME)
    set(G_MAX_TIME 60000)
  endif()
  cmake_path(ABSOLUTE_PATH G_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(ABSOLUTE_PATH G_GOLDEN_DIR BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  string(REPLACE ";" "\\;" args "${G_ARGS}")
  string(REPLACE ";" "\\;" sim_args "${G_SIM_ARGS}")
  set(check ON)
  if(G_NO_DAMAGE_CHECK)
    set(check OFF)
  endif()
  add_test(NAME ${G_NAME}
           COMMAND ${CMAKE_COMMAND}
                   -DSIM=$<TARGET_FILE:vireo::sim>
                   -DCOMPARE=$<TARGET_FILE:vireo::framecmp>
                   -DPROGRAM=$<TARGET_FILE:${G_OVERLAY}>
                   -DSCRIPT=${G_SCRIPT}
                   -DGOLDEN_DIR=${G_GOLDEN_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/golden-actual/${G_NAME}
                   -DMAX_TIME=${G_MAX_TIME}
                   "-DSIM_ARGS=${sim_args}"
                   "-DARGS=${args}"
                   -DCHECK_DAMAGE=${check}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden_check.cmake)
endfunction()
