# Fails when the test processes of the run left shared memory or semaphores in /dev/shm.
#   cmake -DLIST=<the run's list of test process ids> -DSHM=/dev/shm -P shared_memory_left.cmake
# Every name a test process gives (and gives the programs it starts) begins with "sim", a word
# and the process's id, then a dot ("simtest4711.", "simguard4711.9."); semaphores carry "sem."
# in front. A name of an id that runs now belongs to a process of someone else (ids come
# round again), so only ids of this run whose process has ended count.
cmake_minimum_required(VERSION 3.16)

if(NOT EXISTS "${LIST}")
  message(STATUS "no test process of this run noted itself; nothing to check")
  return()
endif()
file(STRINGS "${LIST}" ids REGEX "^[0-9]+$")
list(REMOVE_DUPLICATES ids)
file(GLOB names RELATIVE "${SHM}" "${SHM}/*")
set(left "")
foreach(name IN LISTS names)
  if(NOT name MATCHES "^(sem\\.)?sim[a-z]+([0-9]+)\\.")
    continue()
  endif()
  set(id ${CMAKE_MATCH_2})
  if(NOT id IN_LIST ids OR EXISTS "/proc/${id}")
    continue()
  endif()
  list(APPEND left "${name}")
endforeach()
list(LENGTH ids processes)
if(left)
  list(LENGTH left count)
  list(JOIN left "\n  " shown)
  message(FATAL_ERROR "the test run left ${count} names in ${SHM}:\n  ${shown}")
endif()
message(STATUS "${processes} test processes, nothing of theirs left in ${SHM}")
