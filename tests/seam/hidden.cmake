# cmake -DCOMPILER=... -DPATHS=paths.cmake -DHEADER=name.hpp -DPROBE=probe.cpp -P hidden.cmake
# PATHS sets include_dirs, the include paths a framework user is built with.
include(${PATHS})
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${include_dirs})
  list(APPEND flags -I${dir})
endforeach()

execute_process(COMMAND ${COMPILER} ${flags} ${PROBE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the probe does not compile even without the host header:\n${err}")
endif()

execute_process(COMMAND ${COMPILER} ${flags} "-DPROBE_HEADER=\"${HEADER}\"" ${PROBE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${HEADER} of the host console is reachable from here")
endif()
string(FIND "${err}" "${HEADER}: No such file" missing)
if(missing EQUAL -1)
  message(FATAL_ERROR "the probe with ${HEADER} failed for another reason:\n${err}")
endif()
