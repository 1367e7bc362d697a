# Checks that the device's sources name block types by the one table of types, never by a
# number of their own.
#
#   cmake -DTOP=<source top> -P check_type_numbers.cmake
#
# runtime/fb_types.h holds every type number: the table's rows, the BLK_TYPE_<NAME> constant
# of each, FB_TYPE_COUNT and the ranges the device gives a meaning (FB_TYPES_*). Elsewhere a
# comparison of a block type with a number (`type == 90`, `rec->type >= 113`, `256 > type`)
# is an offence: it names a type the table does not show. A comparison of something else
# called "type" (a text screen's, a module's, a format's) is listed below with what it is.
#
# Fails with the list of offences, else prints "Block types are named".
cmake_minimum_required(VERSION 3.20)
if(NOT TOP)
  message(FATAL_ERROR "check_type_numbers.cmake needs -DTOP=<source top>")
endif()
file(REAL_PATH "${TOP}" TOP)

# The folders of the device and its programs, and the one file that may write type numbers.
set(folders runtime comm blocks opui firmware shell links tools simlayer)
set(the_table runtime/fb_types.h)

# Comparisons of another kind of type: file | the expression | what it is.
set(other_types
  "opui/op_display.cpp|g_opTextScreen.type|the text screen's type (1..9)"
  "opui/op_display_textscreen.cpp|type|the text screen's type (1..9)"
  "opui/op_display_textscreen.cpp|s.type|the text screen's type (1..9)"
  "opui/op_format.cpp|type|the value format's type"
  "opui/op_info.cpp|type|an I/O card's or module's type"
  "opui/op_info.cpp|node.type|a system-bus node's type")

# What names a block type: a variable or member called type, blockType, typeNumber or fbType.
set(expression "([A-Za-z_][A-Za-z0-9_]*(->|[.]))?(type|blockType|typeNumber|fbType)")
set(number "[1-9][0-9]*")
set(operator "(==|!=|<=|>=|<|>)")
set(left "(^|[^A-Za-z0-9_>.])(${expression})[ \t]*${operator}[ \t]*(${number})([^0-9.xXA-Za-z_]|$)")
set(right "(^|[^A-Za-z0-9_.])(${number})[ \t]*${operator}[ \t]*(${expression})([^A-Za-z0-9_(]|$)")

set(offences "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${TOP}/${folder}/*")
  list(FILTER found INCLUDE REGEX "[.](c|cc|cpp|cxx|h|hh|hpp|hxx|inc|ipp)$")
  list(SORT found)
  foreach(f IN LISTS found)
    file(RELATIVE_PATH rel "${TOP}" "${f}")
    if(rel STREQUAL the_table)
      continue()
    endif()
    file(STRINGS "${f}" lines REGEX "${operator}[ \t]*[1-9]|[1-9][0-9]*[ \t]*${operator}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "//.*$" "" code "${line}")   # comments say what they like
      foreach(side IN ITEMS left right)
        set(rest "${code}")
        while(rest MATCHES "${${side}}")
          if(side STREQUAL "left")
            set(what "${CMAKE_MATCH_2}")
          else()
            set(what "${CMAKE_MATCH_5}")
          endif()
          set(match "${CMAKE_MATCH_0}")
          set(known FALSE)
          foreach(entry IN LISTS other_types)
            string(REPLACE "|" ";" parts "${entry}")
            list(GET parts 0 file)
            list(GET parts 1 name)
            if(file STREQUAL rel AND name STREQUAL what)
              set(known TRUE)
            endif()
          endforeach()
          if(NOT known)
            string(STRIP "${line}" shown)
            list(APPEND offences "${rel}: ${shown}")
          endif()
          string(FIND "${rest}" "${match}" at)
          string(LENGTH "${match}" n)
          math(EXPR at "${at} + ${n}")
          string(SUBSTRING "${rest}" ${at} -1 rest)
        endwhile()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(REMOVE_DUPLICATES offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Block types written as numbers (name them by runtime/fb_types.h: a BLK_TYPE_ "
                      "constant, FB_TYPE_COUNT or a range of FB_TYPES_*; a comparison of another "
                      "kind of type goes into other_types of cmake/check_type_numbers.cmake):\n  ${text}")
endif()
message(STATUS "Block types are named")
