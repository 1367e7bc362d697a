# What `./dev start` builds and what a build without Qt 6 says. Run as `cmake -DTOP=<source
# tree> -DBUILD=<the build folder> -DNINJA=<ninja> -DWORK=<scratch folder> -P programs_test.cmake`.
#   - The target `programs` of the build folder builds the five programs a user runs
#     (SIM74_2, Kurvan, tq500, pctool, engbuild) and no test or benchmark.
#   - A configuration that finds no Qt 6 names the programs it leaves out and why.
cmake_minimum_required(VERSION 3.20)
if(NOT TOP OR NOT BUILD OR NOT NINJA OR NOT WORK)
  message(FATAL_ERROR "programs_test.cmake needs -DTOP=, -DBUILD=, -DNINJA= and -DWORK=")
endif()

set(failures "")

execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands programs
  OUTPUT_VARIABLE commands ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(APPEND failures "\n  the build folder has no target 'programs': ${errors}")
endif()
foreach(program shell/SIM74_2 shell/Kurvan shell/tq500 tools/pctool tools/engbuild)
  string(FIND "${commands}" " -o ${program} " at)
  if(at EQUAL -1)
    string(APPEND failures "\n  'programs' does not build ${program}")
  endif()
endforeach()
string(REGEX MATCHALL " -o (tests|bench)/[^ ]+" extra "${commands}")
if(extra)
  list(LENGTH extra n)
  list(GET extra 0 first)
  string(APPEND failures "\n  'programs' builds ${n} files of the tests or benchmarks, the first:${first}")
endif()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${TOP} -B ${WORK} -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE
                        -DSIM_TESTS=OFF -DSIM_BENCH=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(APPEND failures "\n  the configuration without Qt 6 failed: ${said}")
endif()
foreach(expected "SIM74_2: needs Qt 6 Widgets" "Kurvan: needs Qt 6 Widgets and PrintSupport"
                 "tq500: needs Qt 6 Widgets")
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  without Qt 6 the configuration does not say \"${expected}\"")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
