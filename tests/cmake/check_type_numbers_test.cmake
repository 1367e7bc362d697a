# Runs the block-type check on small trees: each red tree must fail and name its file, the
# green one must pass. Run as `cmake -DCHECK=<check_type_numbers.cmake> -DWORK=<scratch folder>
# -P check_type_numbers_test.cmake`.
cmake_minimum_required(VERSION 3.20)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "check_type_numbers_test.cmake needs -DCHECK= and -DWORK=")
endif()

# name | green or red | file | its content (one line; no semicolon, which would split the list)
set(cases
  "named|green|runtime/fw_login.cpp|if (type == BLK_TYPE_VUSER || FB_TYPES_STORED[0].holds(type)) return 1"
  "the_table|green|runtime/fb_types.h|inline constexpr bool kVuser = type == 180"
  "another_kind_of_type|green|opui/op_format.cpp|if (type == 2 || type == 10) {"
  "a_comment|green|blocks/io/io.cpp|int x = 1  // as type == 90 would"
  "zero_for_none|green|tools/engbuild/eng_description.cpp|if (type == 0) return refuse()"
  "a_number|red|runtime/fw_login.cpp|if (type == 180) return locked ? 0 : 1"
  "a_range|red|runtime/fw_image.cpp|return (type >= 1 && type <= 129) || (type >= 150 && type <= 255)"
  "a_member|red|blocks/ctrl/ctrl.cpp|if (rec->type != 93) return"
  "the_number_first|red|comm/com_value.cpp|if (256 <= blockType) return false"
  "a_listed_file_but_another_name|red|opui/op_format.cpp|if (inst.type == 90) return")

set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 verdict)
  list(GET parts 2 file)
  list(GET parts 3 content)
  set(top "${WORK}/${name}")
  file(REMOVE_RECURSE "${top}")
  file(WRITE "${top}/${file}" "${content}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DTOP=${top} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(verdict STREQUAL "green")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: the check failed on a good tree:\n${err}")
    endif()
  else()
    string(FIND "${err}" "${file}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${name}: the check did not catch ${file} (exit ${rc}):\n${out}${err}")
    endif()
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases count)
message(STATUS "The block-type check holds on ${count} trees")
