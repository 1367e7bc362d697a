# Checks that the libraries keep to their layers.
#
#   cmake -DTOP=<source top> -P check_layers.cmake
#     reads the sources: the include arrows between the layers, what a file reaches through
#     the headers it includes, the desktop toolkit's folders and weak symbols.
#   cmake -DTOP=<source top> -DLIBRARIES=<list file> [-DNM=<nm>] -P check_layers.cmake
#     reads the built static libraries instead: what each one leaves undefined and another
#     library of the project defines. This catches a function of a layer above declared by
#     hand, which no include shows. The list file has one line per library,
#     "<target>|<its folder, top-relative, with a closing slash>|<library file>".
#
# Either fails with the list of offences, else prints "Layers hold".
#
# The rules:
# - A file includes the headers of its own layer and of every layer beneath it (the layers it
#   sits on, and theirs, and so on). A header of a layer above only when the list of service
#   headers names it for the file; of a narrowed folder only the headers the narrowing lists;
#   of a subfolder of a folder it sees through contracts only, nothing without a narrowing.
# - An include is judged by the file it names. A quoted include that names a file beside the
#   including one is read from there, every other one from the top (as the compilers search:
#   the project's only include root is the top); the path is normalised and links are
#   followed, so "runtime/../shell/main_window.h" is judged as shell/main_window.h.
# - A file reaches what the headers it includes include, and so on: it may reach only headers
#   it may include itself. So a narrowing's header may include of its narrowed folder only
#   other headers the narrowing lists, and elsewhere only headers that reach nothing more of
#   the narrowed folder; and a service header may include only what every file it is listed
#   for may include.
# - Every file the compilers read counts, whatever its kind: the C, C++ and assembler sources
#   and headers (source_kinds below), and any file such a file includes, whatever its name.
# - The desktop toolkit appears only in the toolkit folders: no other folder includes its
#   headers or names its packages, targets or commands in its CMake files.
# - No file declares a weak symbol.
# - A built library uses of another library's definitions only those of its own layer and the
#   layers beneath it (a narrowed folder's only as far as the narrowing's headers name them;
#   a folder seen through contracts only and not narrowed, not at all)
#   and, of a layer above, only what a service header listed for its folder names, or what
#   an interface of its own layer or beneath names of the folder that implements it.
cmake_minimum_required(VERSION 3.20)
if(NOT TOP)
  message(FATAL_ERROR "check_layers.cmake needs -DTOP=<source top>")
endif()
file(REAL_PATH "${TOP}" TOP)

# name | folders (a file belongs to the layer with the longest matching folder) | sits on
#
#   base < host < gui < runtime < comm < blocks < opui < firmware < shell < links < tools
#
# with the display simulation on gui, beside the device's layers: of them only the firmware
# sits on it too, whose hardware adapter takes the cycle's input (SIM_CYCLE_INPUT) that the
# shell's cycle loop hands it. The runtime sits on gui for the display's types in the main
# cycle's state record. The trend viewer and the module panel, separate programs, sit on
# host, and the shell on both of them.
set(layers
  "base|base/|"
  "host|host/|base"
  "gui|gui/|host"
  "display simulation|simlayer/|gui"
  "runtime|runtime/|gui"
  "comm|comm/|runtime"
  "blocks|blocks/|comm"
  "opui|opui/|blocks"
  "firmware|firmware/|opui,display simulation"
  "trend viewer|trendview/|host"
  "module panel|modpanel/|host"
  "shell|shell/|firmware,trend viewer,module panel"
  "links|links/|shell"
  "tools|tools/|links")
# Folders above every layer (tests, benchmarks): they may include anything, and only the
# weak-symbol rule applies to them.
set(unlayered bench/ tests/)

# Headers a layer may include although they belong to a layer above it. Each is a service
# header: declarations only, whose definitions the program's start installs as hooks or the
# program's link resolves, so the lower layer calls up without depending on the upper one.
#   including folder or file | header
set(services
  # The program's start installs the links it includes.
  "shell/sim_main.cpp|links/sim_links.h")

# Interfaces a layer states for a layer above it to implement: the header belongs to the
# layer that uses it, so the include arrows point one way only, and the built libraries of
# that layer (and of those above it) may use what the header names of the implementing
# folder's library.
#   header | the folder that implements it
set(interfaces
  # The simulator's host as the firmware sees it: the state record, the plant's and the
  # module panels' calls, the restart.
  "firmware/sim_host.h|shell/")

# Narrowings: within a layer it may include, a folder sees only the headers listed.
#   including folder | narrowed folder | the headers it may include there
set(narrowings
  # The operating pages see of the controller blocks only their display records.
  "opui/|blocks/ctrl/|blocks/ctrl/ctrl_page.h"
  # The operating pages see of the programmers only their page records and page handlers.
  "opui/|blocks/prog/|blocks/prog/prog_page.h"
  # The calibration page sees of the I/O blocks only their calibration page records.
  "opui/|blocks/io/|blocks/io/io_page.h"
  # The display objects see of the text block only its inputs and state.
  "opui/|blocks/trig/|blocks/trig/trig_page.h"
  # The visualisation pages see of their blocks only the page records.
  "opui/|blocks/visual/|blocks/visual/visual_pages.h")

# Contracts only: a folder sees each subfolder of another only through a narrowing for that
# subfolder, and a subfolder without one not at all. So a block family that the operating
# interface reads gets a page contract and its narrowing row above, else the check fails.
#   including folder | the folder whose subfolders it sees only through narrowings
set(contracts_only
  "opui/|blocks/")

# The folders where the desktop toolkit appears: the simulator's windows, the trend viewer
# (with the language dialog that the simulator and the viewer share), the module panel, and
# the two artwork generators, which draw with the toolkit's painter at build time.
set(toolkit shell/ trendview/ modpanel/ tools/frontgen/ tools/splashgen/)
# The toolkit's headers (<QDialog>, <QtCore/QString>, <QtWidgets>) and what names it in CMake
# (its packages, its targets Qt6::..., its commands qt_add_...): each form a variable of its
# own, as a regular expression's brackets would confuse a list.
set(toolkit_header "^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*(/.*)?)$")
# Its lower-case headers (<qstring.h>, <qglobal.h>) too; of the compiler's and the system's
# headers only <quadmath.h> and its companion share the form.
set(toolkit_header_lower "^q[a-z0-9_]*[.]h$")
set(not_toolkit_header "^quadmath(_weak)?[.]h$")

# An include through a macro (#include NAME) is judged by the macro's definition in a file of
# the project (#define NAME "x.h" or <x.h>). A macro no file of the project defines is allowed
# only where a library's own headers define it: FreeType names its headers FT_..._H.
set(library_include_macro "^FT_[A-Z0-9_]+_H$")
set(toolkit_cmake "^[^#]*(Qt[0-9]*::|find_package[ \t]*[(][ \t]*Qt|(^|[^A-Za-z0-9_])qt[0-9]*_[a-z_]+[ \t]*[(]|AUTOMOC|AUTOUIC|AUTORCC)")

# The kinds of file the compilers read: C, C++ (with its module units), Objective-C, the
# preprocessed forms, assembler, and the headers and included fragments of each.
set(source_kinds "[.](c|C|cc|CC|cp|cpp|CPP|cxx|c[+][+]|cppm|ccm|cxxm|c[+][+]m|ixx|mxx|i|ii|m|mm|M|h|H|hh|HH|hp|hpp|HPP|hxx|h[+][+]|inc|inl|ipp|tcc|tpp|txx|s|S|sx)$")

# --- derived: every layer's reachable layers ----------------------------------------------------
set(names "")
foreach(entry IN LISTS layers)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 folders)
  list(LENGTH parts n)
  set(below "")
  if(n GREATER 2)
    list(GET parts 2 below)
  endif()
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(REPLACE "," ";" folders "${folders}")
  string(REPLACE "," ";" below "${below}")
  list(APPEND names "${name}")
  set(folders_${id} "${folders}")
  set(below_${id} "${below}")
endforeach()

# reach_<id>: the layer itself and every layer beneath it.
foreach(name IN LISTS names)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(reach "${name}")
  set(todo ${below_${id}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST names)
      message(FATAL_ERROR "check_layers.cmake: layer '${name}' sits on an unknown layer '${next}'")
    endif()
    if(next IN_LIST reach)
      continue()
    endif()
    list(APPEND reach "${next}")
    string(MAKE_C_IDENTIFIER "${next}" nid)
    list(APPEND todo ${below_${nid}})
  endwhile()
  set(reach_${id} "${reach}")
endforeach()

set(all_folders "")
foreach(name IN LISTS names)
  string(MAKE_C_IDENTIFIER "${name}" id)
  list(APPEND all_folders ${folders_${id}})
endforeach()
list(REMOVE_DUPLICATES all_folders)

# The service and narrowing entries, numbered: who_<kind><i>, and what each names.
set(service_ids "")
set(i 0)
foreach(entry IN LISTS services)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 who_s${i})
  list(GET parts 1 header_s${i})
  list(APPEND service_ids ${i})
  math(EXPR i "${i} + 1")
endforeach()
set(interface_ids "")
set(i 0)
foreach(entry IN LISTS interfaces)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 header_i${i})
  list(GET parts 1 implementer_i${i})
  list(APPEND interface_ids ${i})
  math(EXPR i "${i} + 1")
endforeach()
set(contract_ids "")
set(i 0)
foreach(entry IN LISTS contracts_only)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 who_c${i})
  list(GET parts 1 parent_c${i})
  list(APPEND contract_ids ${i})
  math(EXPR i "${i} + 1")
endforeach()
set(narrowing_ids "")
set(i 0)
foreach(entry IN LISTS narrowings)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 who_n${i})
  list(GET parts 1 narrowed_n${i})
  list(SUBLIST parts 2 -1 headers)
  string(REPLACE "," ";" headers_n${i} "${headers}")
  list(APPEND narrowing_ids ${i})
  math(EXPR i "${i} + 1")
endforeach()

# Sets <out> to TRUE when <text> starts with <prefix>.
macro(starts_with text prefix out)
  string(FIND "${text}" "${prefix}" _sw_at)
  if(_sw_at EQUAL 0)
    set(${out} TRUE)
  else()
    set(${out} FALSE)
  endif()
endmacro()

# Sets <out> to TRUE when <rel> lies in one of the folders of the list <folders>.
macro(in_folders rel folders out)
  set(${out} FALSE)
  foreach(_if_folder IN LISTS ${folders})
    starts_with("${rel}" "${_if_folder}" _if_hit)
    if(_if_hit)
      set(${out} TRUE)
    endif()
  endforeach()
endmacro()

# Sets <out> to TRUE when <rel> (a top-relative path or folder) lies in a subfolder of a folder
# that <who> sees through contracts only, and no narrowing for <who> covers that subfolder.
macro(outside_contracts who rel out)
  set(${out} FALSE)
  foreach(_oc_c IN LISTS contract_ids)
    starts_with("${who}" "${who_c${_oc_c}}" _oc_who)
    starts_with("${rel}" "${parent_c${_oc_c}}" _oc_under)
    if(_oc_who AND _oc_under)
      string(LENGTH "${parent_c${_oc_c}}" _oc_len)
      string(SUBSTRING "${rel}" ${_oc_len} -1 _oc_rest)
      if(_oc_rest MATCHES "/")
        set(${out} TRUE)
        foreach(_oc_n IN LISTS narrowing_ids)
          starts_with("${who}" "${who_n${_oc_n}}" _oc_nwho)
          starts_with("${rel}" "${narrowed_n${_oc_n}}" _oc_in)
          if(_oc_nwho AND _oc_in)
            set(${out} FALSE)
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
endmacro()

# Sets <out> to the layer of the top-relative path <rel> (longest folder wins), or "".
# Remembered per path: most headers are included many times.
macro(layer_of rel out)
  if(NOT DEFINED "layer|${rel}")
    set(_lo_best "")
    set(_lo_len 0)
    foreach(_lo_name IN LISTS names)
      string(MAKE_C_IDENTIFIER "${_lo_name}" _lo_id)
      foreach(_lo_folder IN LISTS folders_${_lo_id})
        starts_with("${rel}" "${_lo_folder}" _lo_hit)
        string(LENGTH "${_lo_folder}" _lo_flen)
        if(_lo_hit AND _lo_flen GREATER _lo_len)
          set(_lo_best "${_lo_name}")
          set(_lo_len ${_lo_flen})
        endif()
      endforeach()
    endforeach()
    set("layer|${rel}" "${_lo_best}")
  endif()
  set(_lo_key "layer|${rel}")
  set(${out} "${${_lo_key}}")
endmacro()

# Sets <out> to the key of what a file (or folder) <rel> may include: its layer and the
# service and narrowing entries that name it. Files of one key may include the same headers.
macro(key_of rel out)
  layer_of("${rel}" _ko_layer)
  set(${out} "${_ko_layer}")
  foreach(_ko_i IN LISTS service_ids)
    starts_with("${rel}" "${who_s${_ko_i}}" _ko_hit)
    if(_ko_hit)
      string(APPEND ${out} "|s${_ko_i}")
    endif()
  endforeach()
  foreach(_ko_i IN LISTS narrowing_ids)
    starts_with("${rel}" "${who_n${_ko_i}}" _ko_hit)
    if(_ko_hit)
      string(APPEND ${out} "|n${_ko_i}")
    endif()
  endforeach()
  foreach(_ko_i IN LISTS contract_ids)
    starts_with("${rel}" "${who_c${_ko_i}}" _ko_hit)
    if(_ko_hit)
      string(APPEND ${out} "|c${_ko_i}")
    endif()
  endforeach()
endmacro()

# Sets <out> to TRUE when a file of key <key> may include the top-relative header <target>.
# Remembered per key and header.
macro(may_include key target out)
  set(_mi_target "${target}")   # a variable: if() reads names, not a macro's arguments
  if(NOT DEFINED "may|${key}|${_mi_target}")
    string(REPLACE "|" ";" _mi_parts "${key}")
    list(POP_FRONT _mi_parts _mi_from)
    string(MAKE_C_IDENTIFIER "${_mi_from}" _mi_fid)
    layer_of("${target}" _mi_to)
    if(_mi_to STREQUAL "")
      set(_mi_ok TRUE)   # a system or library header, or one of the unlayered folders
    elseif(_mi_to IN_LIST reach_${_mi_fid})
      set(_mi_ok TRUE)
      foreach(_mi_part IN LISTS _mi_parts)
        if(_mi_part MATCHES "^n([0-9]+)$")
          set(_mi_n ${CMAKE_MATCH_1})
          starts_with("${target}" "${narrowed_n${_mi_n}}" _mi_in)
          if(_mi_in AND NOT _mi_target IN_LIST headers_n${_mi_n})
            set(_mi_ok FALSE)
          endif()
        elseif(_mi_part MATCHES "^c([0-9]+)$")
          outside_contracts("${who_c${CMAKE_MATCH_1}}" "${target}" _mi_out)
          if(_mi_out)
            set(_mi_ok FALSE)
          endif()
        endif()
      endforeach()
    else()
      set(_mi_ok FALSE)
      foreach(_mi_part IN LISTS _mi_parts)
        if(_mi_part MATCHES "^s([0-9]+)$")
          if(_mi_target STREQUAL header_s${CMAKE_MATCH_1})
            set(_mi_ok TRUE)
          endif()
        endif()
      endforeach()
    endif()
    set("may|${key}|${target}" ${_mi_ok})
  endif()
  set(_mi_memo "may|${key}|${target}")
  set(${out} ${${_mi_memo}})
endmacro()

# ==================================================================================================
# The built libraries
# ==================================================================================================
if(LIBRARIES)
  if(NOT NM)
    set(NM nm)
  endif()
  find_program(CXXFILT NAMES c++filt llvm-cxxfilt)
  if(NOT CXXFILT)
    message(FATAL_ERROR "check_layers.cmake needs c++filt to name the symbols it finds")
  endif()
  file(STRINGS "${LIBRARIES}" entries)
  set(libs "")
  set(archives "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 lib)
    list(GET parts 1 folder)
    list(GET parts 2 archive)
    layer_of("${folder}" layer)
    if(layer STREQUAL "")
      continue()   # the tests' and benchmarks' own libraries
    endif()
    if(NOT EXISTS "${archive}")
      message(FATAL_ERROR "check_layers.cmake: ${lib} is not built (${archive})")
    endif()
    list(APPEND libs ${lib})
    list(APPEND archives "${archive}")
    set("lib|${archive}" ${lib})
    set(folder_${lib} "${folder}")
    set(layer_${lib} "${layer}")
  endforeach()
  if(NOT archives)
    message(FATAL_ERROR "check_layers.cmake: no library of a layer in ${LIBRARIES}")
  endif()

  execute_process(COMMAND "${NM}" -A -g ${archives}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_layers.cmake: ${NM} failed:\n${err}")
  endif()
  # "<archive>:<object>:<value> <type> <symbol>"; mangled names hold no spaces or brackets.
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(undefined "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(.*):([^:]*):[ 0-9a-fA-F]*([A-Za-z]) ([^ ]+)$")
      continue()
    endif()
    set(k "lib|${CMAKE_MATCH_1}")
    set(lib "${${k}}")
    set(object "${CMAKE_MATCH_2}")
    set(type "${CMAKE_MATCH_3}")
    set(symbol "${CMAKE_MATCH_4}")
    if(type MATCHES "^[Uwv]$")
      list(APPEND undefined "${lib}|${object}|${symbol}")
    elseif(type MATCHES "^[TDBRGSCiu]$")
      # Strong definitions only: the weak ones are inline functions and template instances,
      # which every library that uses them carries itself.
      list(APPEND "defined|${symbol}" ${lib})
      set("in|${lib}|${symbol}" TRUE)
    endif()
  endforeach()

  # Each use of another library's definition: allowed outright, or allowed when a header
  # names it (a service header above, a narrowing's header), or an offence.
  set(pending "")
  foreach(use IN LISTS undefined)
    string(REPLACE "|" ";" parts "${use}")
    list(GET parts 0 lib)
    list(GET parts 1 object)
    list(GET parts 2 symbol)
    if(NOT DEFINED "defined|${symbol}" OR DEFINED "in|${lib}|${symbol}")
      continue()   # outside the project (system, toolkit), or the library's own
    endif()
    set(key "defined|${symbol}")
    set(definers "${${key}}")
    string(REGEX REPLACE "[.]o(bj)?$" "" source "${object}")
    set(user "${folder_${lib}}${source}")
    string(MAKE_C_IDENTIFIER "${layer_${lib}}" fid)
    set(ok FALSE)
    set(naming "")
    foreach(definer IN LISTS definers)
      if(layer_${definer} IN_LIST reach_${fid})
        set(narrowed FALSE)
        foreach(n IN LISTS narrowing_ids)
          starts_with("${user}" "${who_n${n}}" in_who)
          starts_with("${folder_${definer}}" "${narrowed_n${n}}" in_narrowed)
          if(in_who AND in_narrowed)
            set(narrowed TRUE)
            list(APPEND naming ${headers_n${n}})
          endif()
        endforeach()
        outside_contracts("${user}" "${folder_${definer}}" unseen)
        if(unseen)
          set(narrowed TRUE)   # no header may name it
        endif()
        if(NOT narrowed)
          set(ok TRUE)
          break()
        endif()
      else()
        foreach(s IN LISTS service_ids)
          starts_with("${user}" "${who_s${s}}" in_who)
          if(in_who)
            list(APPEND naming ${header_s${s}})
          endif()
        endforeach()
        foreach(i IN LISTS interface_ids)
          layer_of("${header_i${i}}" header_layer)
          starts_with("${folder_${definer}}" "${implementer_i${i}}" implements)
          if(implements AND header_layer IN_LIST reach_${fid})
            list(APPEND naming ${header_i${i}})
          endif()
        endforeach()
      endif()
    endforeach()
    if(NOT ok)
      list(REMOVE_DUPLICATES naming)
      string(REPLACE ";" "," naming "${naming}")
      list(GET definers 0 definer)
      list(APPEND pending "${lib}|${object}|${symbol}|${definer}|${naming}")
    endif()
  endforeach()

  # The pending uses by name: the symbols demangled in one call, each name looked up among
  # the words of the headers that may name it (comments left out).
  set(offences "")
  if(pending)
    set(symbols "")
    foreach(use IN LISTS pending)
      string(REPLACE "|" ";" parts "${use}")
      list(GET parts 2 symbol)
      list(APPEND symbols "${symbol}")
    endforeach()
    list(REMOVE_DUPLICATES symbols)
    execute_process(COMMAND "${CXXFILT}" ${symbols} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "check_layers.cmake: ${CXXFILT} failed")
    endif()
    # Demangled names may hold brackets, which a list would misread: walk the text instead.
    foreach(symbol IN LISTS symbols)
      string(FIND "${out}" "\n" at)
      if(at LESS 0)
        set(at 0)
      endif()
      string(SUBSTRING "${out}" 0 ${at} readable)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${out}" ${at} -1 out)
      set("readable|${symbol}" "${readable}")
      # The name: without "vtable for ", "guard variable for ", "thunk to " and such, without
      # parameters, ABI tags ("[abi:cxx11]") and template arguments, the last part of its
      # qualified name.
      string(REGEX REPLACE "^[a-zA-Z0-9# -]* (for|to) " "" name "${readable}")
      string(REGEX REPLACE "[( ].*$" "" name "${name}")
      string(REGEX REPLACE "[[][^]]*[]]" "" name "${name}")
      while(name MATCHES "<[^<>]*>")
        string(REGEX REPLACE "<[^<>]*>" "" name "${name}")
      endwhile()
      string(REGEX REPLACE "^.*::" "" name "${name}")
      set("name|${symbol}" "${name}")
    endforeach()
    foreach(use IN LISTS pending)
      string(REPLACE "|" ";" parts "${use}")
      list(GET parts 0 lib)
      list(GET parts 1 object)
      list(GET parts 2 symbol)
      list(GET parts 3 definer)
      list(GET parts 4 naming)
      string(REPLACE "," ";" naming "${naming}")
      set(k "name|${symbol}")
      set(name "${${k}}")
      set(k "readable|${symbol}")
      set(readable "${${k}}")
      set(named FALSE)
      foreach(header IN LISTS naming)
        if(NOT DEFINED "words|${header}")
          set("words|${header}" TRUE)
          if(EXISTS "${TOP}/${header}")
            file(READ "${TOP}/${header}" text)
            string(REGEX REPLACE "/[*]([^*]|[*]+[^*/])*[*]+/" " " text "${text}")
            string(REGEX REPLACE "//[^\n]*" " " text "${text}")
            string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${text}")
            foreach(word IN LISTS words)
              set("word|${header}|${word}" TRUE)
            endforeach()
          endif()
        endif()
        if(DEFINED "word|${header}|${name}")
          set(named TRUE)
        endif()
      endforeach()
      if(named)
        continue()
      endif()
      # The source behind the object, when the library's folder holds one of its name.
      string(REGEX REPLACE "[.]o(bj)?$" "" source "${object}")
      file(GLOB_RECURSE found "${TOP}/${folder_${lib}}${source}")
      list(LENGTH found count)
      if(count EQUAL 1)
        file(RELATIVE_PATH source "${TOP}" "${found}")
      else()
        set(source "${folder_${lib}}${source}")
      endif()
      set(why "")
      if(naming)
        list(JOIN naming ", " why)
        set(why ", not named in ${why}")
      else()
        outside_contracts("${folder_${lib}}" "${folder_${definer}}" unseen)
        if(unseen)
          set(why ", a folder seen only through page contracts: give it one and a narrowing row")
        endif()
      endif()
      list(APPEND offences "${source} (${lib}, ${layer_${lib}}) uses ${readable} of ${definer} (${layer_${definer}})${why}")
    endforeach()
  endif()
  if(offences)
    list(REMOVE_DUPLICATES offences)
    list(JOIN offences "\n  " text)
    message(FATAL_ERROR "Libraries using definitions against the layers:\n  ${text}")
  endif()
  list(LENGTH libs count)
  message(STATUS "Layers hold in the ${count} built libraries")
  return()
endif()

# ==================================================================================================
# The sources
# ==================================================================================================
set(offences "")

# Every source of the layered folders; the files they include join the list as they are found.
set(files "")
foreach(folder IN LISTS all_folders)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${TOP}/${folder}*")
  list(APPEND files ${found})
endforeach()
list(FILTER files INCLUDE REGEX "${source_kinds}")
list(REMOVE_DUPLICATES files)
list(SORT files)
set(todo "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel "${TOP}" "${f}")
  list(APPEND todo "${rel}")
  set("read|${rel}" TRUE)
endforeach()

# --- the macros that name a header ----------------------------------------------------------
# macro|<NAME> is the include line a macro stands for, from its definition in any file of the
# project: an include through it is judged as that line.
set(define_line "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+[\"<]")
set(defining_files ${files})
foreach(folder IN LISTS unlayered)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${TOP}/${folder}*")
  list(FILTER found INCLUDE REGEX "${source_kinds}")
  list(APPEND defining_files ${found})
endforeach()
foreach(f IN LISTS defining_files)
  file(STRINGS "${f}" lines REGEX "${define_line}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+([\"<][^\">]*[\">]).*$"
           "\\1;\\2" parts "${line}")
    list(GET parts 0 macro)
    list(GET parts 1 named)
    set("macro|${macro}" "#include ${named}")
  endforeach()
endforeach()

# --- the includes ----------------------------------------------------------------------------
# Each file's includes judged one by one; includes_<file> and includers_<file> keep the arrows
# between the project's files for what a file reaches.
set(read "")
set(include_line "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*[\"<]")
set(macro_include_line "^[ \t]*#[ \t]*(include|include_next|import)[ \t]+[A-Za-z_]")
while(todo)
  list(POP_FRONT todo rel)
  list(APPEND read "${rel}")
  layer_of("${rel}" from)
  key_of("${rel}" key)
  in_folders("${rel}" toolkit in_toolkit)
  get_filename_component(dir "${TOP}/${rel}" DIRECTORY)
  file(STRINGS "${TOP}/${rel}" lines REGEX "${include_line}")
  # An include through a macro stands for the include line of the macro's definition.
  file(STRINGS "${TOP}/${rel}" macro_lines REGEX "${macro_include_line}")
  foreach(line IN LISTS macro_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*[a-z_]+[ \t]+([A-Za-z_][A-Za-z0-9_]*).*$" "\\1" macro "${line}")
    if(DEFINED "macro|${macro}")
      set(k "macro|${macro}")
      list(APPEND lines "${${k}}")
    elseif(NOT macro MATCHES "${library_include_macro}")
      list(APPEND offences "${rel} (${from}): ${line} (an include through a macro that no file of the project defines)")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*[a-z_]+[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" target "${line}")
    set(quoted FALSE)
    if(line MATCHES "^[ \t]*#[ \t]*[a-z_]+[ \t]*\"")
      set(quoted TRUE)
    endif()
    set(memo "resolved|${quoted}|${dir}|${target}")
    if(NOT DEFINED "${memo}")
      if(quoted AND EXISTS "${dir}/${target}" AND NOT IS_DIRECTORY "${dir}/${target}")
        file(REAL_PATH "${dir}/${target}" abs)
        file(RELATIVE_PATH resolved "${TOP}" "${abs}")
      elseif(EXISTS "${TOP}/${target}" AND NOT IS_DIRECTORY "${TOP}/${target}")
        file(REAL_PATH "${TOP}/${target}" abs)
        file(RELATIVE_PATH resolved "${TOP}" "${abs}")
      else()
        cmake_path(NORMAL_PATH target OUTPUT_VARIABLE resolved)
      endif()
      set("${memo}" "${resolved}")
    endif()
    set(resolved "${${memo}}")
    layer_of("${resolved}" to)
    if(to STREQUAL "")
      if(NOT in_toolkit AND NOT EXISTS "${TOP}/${resolved}" AND
         (target MATCHES "${toolkit_header}" OR
          (target MATCHES "${toolkit_header_lower}" AND NOT target MATCHES "${not_toolkit_header}")))
        list(APPEND offences "${rel} (${from}): the desktop toolkit outside its folders: ${line}")
      endif()
      continue()
    endif()
    may_include("${key}" "${resolved}" ok)
    if(NOT ok)
      outside_contracts("${rel}" "${resolved}" unseen)
      if(unseen)
        list(APPEND offences "${rel} (${from}): ${line} (a folder seen only through page contracts: give it one and a narrowing row)")
      else()
        list(APPEND offences "${rel} (${from}): ${line}")
      endif()
    endif()
    list(APPEND "includes|${rel}" "${resolved}")
    list(APPEND "includers|${resolved}" "${rel}")
    if(NOT DEFINED "read|${resolved}" AND EXISTS "${TOP}/${resolved}")
      set("read|${resolved}" TRUE)
      list(APPEND todo "${resolved}")
    endif()
  endforeach()
endwhile()

# --- what a file reaches ---------------------------------------------------------------------
# Two kinds of header are reached otherwise than they may be included: those of a narrowed
# folder (or of a folder seen through contracts only) and the service headers. Any other
# header that a file reaches through includes each allowed lies in the file's layer or beneath
# it, as the order of the layers is transitive. So each header of the two kinds is followed
# back to every file that reaches it through another header, and the headers a service header
# reaches are judged for the files it is listed for.
set(watched "")
foreach(rel IN LISTS read)
  foreach(n IN LISTS narrowing_ids)
    starts_with("${rel}" "${narrowed_n${n}}" hit)
    if(hit)
      list(APPEND watched "${rel}")
    endif()
  endforeach()
  foreach(c IN LISTS contract_ids)
    outside_contracts("${who_c${c}}" "${rel}" hit)
    if(hit)
      list(APPEND watched "${rel}")
    endif()
  endforeach()
endforeach()
foreach(s IN LISTS service_ids)
  list(APPEND watched "${header_s${s}}")
endforeach()
list(REMOVE_DUPLICATES watched)
foreach(header IN LISTS watched)
  # Backwards from the header; via|<header>|<file> is the include the file reaches it through.
  set(k "includers|${header}")
  set(todo ${${k}})
  set(reached "")
  foreach(x IN LISTS todo)
    set("via|${header}|${x}" "${header}")
  endforeach()
  while(todo)
    list(POP_FRONT todo y)
    list(APPEND reached "${y}")
    set(k "includers|${y}")
    foreach(x IN LISTS ${k})
      if(NOT DEFINED "via|${header}|${x}" AND NOT x STREQUAL header)
        set("via|${header}|${x}" "${y}")
        list(APPEND todo "${x}")
      endif()
    endforeach()
  endwhile()
  foreach(x IN LISTS reached)
    set(k "via|${header}|${x}")
    set(via "${${k}}")
    if(via STREQUAL header)
      continue()   # included directly: judged above
    endif()
    key_of("${x}" key)
    may_include("${key}" "${header}" ok)
    if(NOT ok)
      layer_of("${x}" from)
      list(APPEND offences "${x} (${from}): reaches ${header} through ${via}")
    endif()
  endforeach()
endforeach()
foreach(s IN LISTS service_ids)
  set(header "${header_s${s}}")
  key_of("${who_s${s}}" key)
  set(k "includes|${header}")
  set(todo ${${k}})
  set(seen "${header}")
  while(todo)
    list(POP_FRONT todo y)
    if(y IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${y}")
    may_include("${key}" "${y}" ok)
    if(NOT ok)
      list(APPEND offences "${header} (the service header for ${who_s${s}}): reaches ${y}")
    endif()
    set(k "includes|${y}")
    list(APPEND todo ${${k}})
  endwhile()
endforeach()
list(REMOVE_DUPLICATES offences)

# --- the desktop toolkit in CMake ------------------------------------------------------------
# A library outside the toolkit folders neither finds the toolkit nor links it.
foreach(folder IN LISTS all_folders)
  in_folders("${folder}" toolkit in_toolkit)
  if(in_toolkit)
    continue()
  endif()
  file(GLOB_RECURSE cmakes "${TOP}/${folder}CMakeLists.txt" "${TOP}/${folder}*.cmake")
  foreach(f IN LISTS cmakes)
    file(RELATIVE_PATH rel "${TOP}" "${f}")
    in_folders("${rel}" toolkit in_toolkit)
    if(in_toolkit)
      continue()
    endif()
    file(STRINGS "${f}" hits REGEX "${toolkit_cmake}")
    foreach(line IN LISTS hits)
      string(STRIP "${line}" line)
      list(APPEND offences "${rel}: the desktop toolkit outside its folders: ${line}")
    endforeach()
  endforeach()
endforeach()

# --- weak symbols ----------------------------------------------------------------------------
# No library reaches another through a weak symbol: what a program does would then depend on
# what it happens to link. The links are installed by the program's start (links/). Every
# spelling counts: the GNU attribute (weak, __weak__, weakref, among other attributes), the
# standard attribute syntax ([[gnu::weak]]), the pragma in both forms and the assembler
# directive.
# Each form is a variable of its own: a regular expression's brackets would confuse a list.
set(weak_form_1 "__attribute__[ \t]*[(][(]([^{]*[^a-zA-Z0-9_])?_*weak(ref)?_*[^a-zA-Z0-9_]")
set(weak_form_2 "[[][ \t]*[[]([^]]*[^a-zA-Z0-9_])?_*weak(ref)?_*[ \t]*([]]|,|[(])")
set(weak_form_3 "#[ \t]*pragma[ \t]+weak")
set(weak_form_4 "_Pragma[ \t]*[(][ \t]*\"[ \t]*weak")
set(weak_form_5 "[.]weak(ref)?[ \t]")
set(weak "")
set(wfiles "")
foreach(rel IN LISTS read)
  list(APPEND wfiles "${TOP}/${rel}")
endforeach()
foreach(folder IN LISTS unlayered)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${TOP}/${folder}*")
  list(FILTER found INCLUDE REGEX "${source_kinds}")
  list(APPEND wfiles ${found})
endforeach()
list(REMOVE_DUPLICATES wfiles)
list(SORT wfiles)
foreach(f IN LISTS wfiles)
  file(STRINGS "${f}" lines REGEX "weak")   # every form has the word: most files end here
  if(NOT lines)
    continue()
  endif()
  foreach(form RANGE 1 5)
    file(STRINGS "${f}" lines REGEX "${weak_form_${form}}")
    if(lines)
      file(RELATIVE_PATH rel "${TOP}" "${f}")
      list(APPEND weak "${rel}")
      break()
    endif()
  endforeach()
endforeach()

# --- every source folder in a layer --------------------------------------------------------
# A top folder with sources that no layer names would escape the include rules unnoticed.
# Build folders (build, build-*, or any folder CMake configured, whatever its name: they hold
# generated sources) and hidden folders are not the project's sources.
set(unplaced "")
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${TOP}" "${TOP}/*")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${TOP}/${top}" OR top MATCHES "^(build|build-.*|[.].*)$" OR
     EXISTS "${TOP}/${top}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${TOP}/${top}/*")
  list(FILTER sources INCLUDE REGEX "${source_kinds}")
  if(NOT sources)
    continue()
  endif()
  set(placed FALSE)
  foreach(folder IN LISTS all_folders unlayered)
    string(FIND "${folder}" "${top}/" at)
    if(at EQUAL 0)
      set(placed TRUE)
    endif()
  endforeach()
  if(NOT placed)
    list(SORT sources)
    list(GET sources 0 first)
    file(RELATIVE_PATH first "${TOP}" "${first}")
    list(APPEND unplaced "${top}/ (${first}, ...)")
  endif()
endforeach()

if(unplaced)
  list(JOIN unplaced "\n  " text)
  message(FATAL_ERROR "Source folders in no layer (state them in the layers above):\n  ${text}")
endif()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
if(weak)
  list(JOIN weak "\n  " text)
  message(FATAL_ERROR "Weak symbols in place of installed links:\n  ${text}")
endif()
message(STATUS "Layers hold")
