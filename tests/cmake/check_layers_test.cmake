# Runs the layer check on small trees, one per rule: each bad tree must fail and name the
# offending file, the good trees must pass. Run as
# `cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -DCXX=<c++> -DAR=<ar> -DNM=<nm>
#  -P check_layers_test.cmake`.
cmake_minimum_required(VERSION 3.20)
if(NOT CHECK OR NOT WORK OR NOT CXX OR NOT AR OR NOT NM)
  message(FATAL_ERROR "check_layers_test.cmake needs -DCHECK=, -DWORK=, -DCXX=, -DAR= and -DNM=")
endif()

# Each case: a name, whether the check must fail (red) or pass (green), then pairs of a file
# and its content. A red case must name its first file in the check's message. The trees of
# built_case are built as well, each folder's sources into a library of its own, and the check
# also reads those libraries.
set(case_names "")
# The contents are read one argument at a time (ARGV<n> of the calling function): code holds
# semicolons, which a list would split.
macro(store_case built count)
  set(case_names ${case_names} ${name} PARENT_SCOPE)
  set(verdict_${name} ${verdict} PARENT_SCOPE)
  set(built_${name} ${built} PARENT_SCOPE)
  set(paths "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 2 ${last} 2)
    math(EXPR j "${i} + 1")
    list(LENGTH paths k)
    list(APPEND paths "${ARGV${i}}")
    set(content_${name}_${k} "${ARGV${j}}" PARENT_SCOPE)
  endforeach()
  set(paths_${name} "${paths}" PARENT_SCOPE)
endmacro()
function(layer_case name verdict)
  set(count ${ARGC})
  store_case(FALSE ${count})
endfunction()
function(built_case name verdict)
  set(count ${ARGC})
  store_case(TRUE ${count})
endfunction()

layer_case(good_tree green
  "firmware/fw.cpp"         [=[#include "firmware/sim_host.h"]=]
  "firmware/fw.h"           [=[#include "opui/op_services.h"]=]
  "firmware/fw_adapter.h"   [=[#include "simlayer/SIM.h"]=]
  "runtime/fw.h"            [=[#include "gui/GUI.h"]=]
  "comm/com_links.cpp"      [=[#include "runtime/fw_main_state.h"]=]
  "blocks/io/ain.cpp"       [=[#include "runtime/fw_plant_provider.h"]=]
  "blocks/bus/bus.h"        [=[#include "comm/com_bus.h"]=]
  "opui/op_display.cpp"     [=[#include "blocks/page_records.h"]=]
  "shell/sim_main.cpp"      [=[#include "links/sim_links.h"]=]
  "opui/op_pages_ctrl.cpp"  [=[#include "blocks/ctrl/ctrl_page.h"]=]
  "opui/op_pages_prog.cpp"  [=[#include "blocks/prog/prog_page.h"]=]
  "simlayer/SIM.cpp"        [=[#include "gui/LCD.h"]=]
  "simlayer/LCDSIM.cpp"     [=[#include "LCDSIM.h"]=]
  "simlayer/LCDSIM.h"       [=[#include <stdint.h>]=]
  "blocks/ctrl/ctrl_page.h" [=[#include "runtime/fb_store.h"]=]
  "firmware/sim_host.h"     [=[#include "runtime/plant_records.h"]=]
  "shell/firmware_link.cpp" [=[#include "firmware/sim_host.h"]=]
  "blocks/io/ain_rows.inc"  [=[#include "runtime/fb_store.h"]=]
  "opui/op_pages_io.cpp"    [=[#include "blocks/io/../io/io_page.h"]=]
  "shell/main_window.cpp"   [=[#include <QMainWindow>]=]
  "shell/CMakeLists.txt"    [=[target_link_libraries(sim_shell_app PRIVATE Qt6::Widgets)]=]
  "trendview/lingsel/lingsel.cpp" [=[#include <QDialog>]=]
  "modpanel/main_frame.cpp" [=[#include <QtWidgets/QFrame>]=]
  "tools/frontgen/frontgen.cpp" [=[#include <QImage>]=]
  "tools/frontgen/CMakeLists.txt" [=[target_link_libraries(frontgen PRIVATE Qt6::Gui)]=]
  "host/CMakeLists.txt"     [=[sim_library(sim_host SOURCES ipc.cpp)  # no Qt6::Core here]=]
  "host/ipc.cpp"            [=[#include <queue>
#include <quadmath.h>]=]
  "tools/fontgen/fontgen.cpp" [=[#include <ft2build.h>
#include FT_FREETYPE_H]=]
  "runtime/fw_tick.cpp"     [=[#define FW_ROWS "runtime/fw_rows.inc"
#include FW_ROWS]=]
  "runtime/fw_rows.inc"     [=[#include "gui/GUI.h"]=]
  "trendview/graf.cpp"      [=[#include "host/ipc.h"]=]
  "tools/x/main.cpp"        [=[#include "shell/main_window.h"]=]
  "tests/x/x_test.cpp"      [=[#include "tools/x/main.h"]=]
  "mybuild/CMakeCache.txt"  [=[CMAKE_PROJECT_NAME:STATIC=sim74_2]=]
  "mybuild/shell/demo_engineering.cpp" [=[#include "shell/demo_project.h"]=]
  "blocks/io/names.cpp"     [=[__attribute__((unused)) static int weak_count void weakling()]=])
layer_case(comm_includes_shell red
  "comm/com_bus.h"          [=[#include "shell/main_window.h"]=])
layer_case(runtime_includes_opui red
  "runtime/fb_store.h"      [=[#include "opui/op_display.h"]=])
layer_case(runtime_includes_the_hosts_interface red
  "runtime/fb_store.cpp"    [=[#include "firmware/sim_host.h"]=])
# The host's interface is the firmware's: the protocols beneath it reach the shell only through
# their links, and no layer includes the shell's headers.
layer_case(comm_includes_the_hosts_interface red
  "comm/com_links.cpp"      [=[#include "firmware/sim_host.h"]=])
layer_case(firmware_includes_the_shell red
  "firmware/fw_adapter.cpp" [=[#include "shell/firmware_link.h"]=])
layer_case(blocks_include_the_firmware red
  "blocks/io/ain.cpp"       [=[#include "firmware/fw_plant.h"]=])
layer_case(comm_includes_the_firmware red
  "comm/com_modbus.cpp"     [=[#include "firmware/fw_main.h"]=])
layer_case(blocks_include_the_operating_interface red
  "blocks/info/info.h"      [=[#include "opui/op_services.h"]=])
layer_case(display_simulation_includes_runtime red
  "simlayer/SIM.cpp"        [=[#include "runtime/fw_main_state.h"]=])
# The display simulation lies beside the device's layers: only the firmware sits on it.
layer_case(runtime_includes_the_display_simulation red
  "runtime/fw_main_state.h" [=[#include "simlayer/SIM.h"]=])
layer_case(opui_includes_the_display_simulation red
  "opui/op_input.cpp"       [=[#include "simlayer/SIM.h"]=])
layer_case(folder_in_no_layer red
  "newlib/feature.cpp"      [=[#include "runtime/fb_store.h"]=])
layer_case(shell_includes_a_tool red
  "shell/project.cpp"       [=[#include "tools/engbuild/eng_builder.h"]=])
layer_case(host_includes_gui red
  "host/ipc.cpp"            [=[#include "gui/GUI.h"]=])
layer_case(trend_viewer_includes_gui red
  "trendview/graf.cpp"      [=[#include "gui/GUI.h"]=])
layer_case(opui_sees_more_of_the_controller red
  "opui/op_pages_ctrl.cpp"  [=[#include "blocks/ctrl/ctrl_blocks.h"]=])
layer_case(opui_sees_more_of_the_programmer red
  "opui/op_pages_prog.cpp"  [=[#include "blocks/prog/prog.h"]=])
layer_case(opui_sees_more_of_the_io_family red
  "opui/op_pages_ctrl.cpp"  [=[#include "blocks/io/io.h"]=])
layer_case(opui_sees_more_of_the_trig_family red
  "opui/op_objects_text.cpp" [=[#include "blocks/trig/trig.h"]=])
# A family the operating interface reads without a page contract and its narrowing row.
layer_case(opui_sees_a_family_without_a_page_contract red
  "opui/op_pages_newfam.cpp" [=[#include "blocks/newfam/newfam_page.h"]=]
  "blocks/newfam/newfam_page.h" [=[#include <cstdint>]=])
layer_case(service_header_from_an_unlisted_file red
  "shell/main_window.cpp"   [=[#include "links/sim_links.h"]=])
layer_case(links_outside_the_program_start red
  "shell/main_window.cpp"   [=[#include "links/sim_links.h"]=])
layer_case(relative_include red
  "comm/com_bus.cpp"        [=[#include "../shell/main_window.h"]=]
  "shell/main_window.h"     [=[#include <stdint.h>]=])
layer_case(angle_include red
  "runtime/fw_tick.cpp"     [=[#  include <opui/op_display.h>]=])
# Paths judged once normalised, wherever the include starts from.
layer_case(comm_includes_the_shell_past_a_dot_dot red
  "comm/com_bus.cpp"        [=[#include "runtime/../shell/main_window.h"]=])
layer_case(blocks_include_opui_past_a_dot_dot red
  "blocks/limit/limit.cpp"  [=[#include "blocks/../opui/op_display.h"]=])
# Every kind of file the compilers read, and any file included.
layer_case(source_of_another_kind red
  "comm/com_extra.cc"       [=[#include "shell/main_window.h"]=])
layer_case(header_of_another_kind red
  "runtime/fb_view.hxx"     [=[#include "opui/op_display.h"]=])
layer_case(fragment_of_another_kind red
  "blocks/io/io_rows.ipp"   [=[#include "opui/op_display.h"]=])
layer_case(included_file_of_any_name red
  "blocks/io/ain_rows.txt"  [=[#include "opui/op_display.h"]=]
  "blocks/io/ain.cpp"       [=[#include "ain_rows.txt"]=])
# An include through a macro is judged by what the macro names; a macro the project does not
# define is none of the libraries' own.
layer_case(comm_includes_the_shell_through_a_macro red
  "comm/com_bus.cpp"        [=[#define H "shell/main_window.h"
#include H]=])
layer_case(comm_includes_the_shell_through_a_macro_of_a_header red
  "comm/com_bus.cpp"        [=[#include "comm/com_paths.h"
#include COM_WINDOW_H]=]
  "comm/com_paths.h"        [=[#define COM_WINDOW_H <shell/main_window.h>]=])
layer_case(include_through_a_macro_defined_nowhere red
  "comm/com_bus.cpp"        [=[#include SHELL_WINDOW_HEADER]=])
# The toolkit's lower-case headers are the toolkit too.
layer_case(host_includes_a_lower_case_toolkit_header red
  "host/ipc.cpp"            [=[#include <qstring.h>]=])
layer_case(import_directive red
  "comm/com_bus.cpp"        [=[#import "shell/main_window.h"]=])
layer_case(include_next_directive red
  "runtime/fw_tick.cpp"     [=[#include_next <opui/op_display.h>]=])
# What a file reaches through the headers it includes.
layer_case(controller_page_contract_includes_the_family red
  "blocks/ctrl/ctrl_page.h" [=[#include "ctrl_blocks.h"]=]
  "blocks/ctrl/ctrl_blocks.h" [=[#include <cstdint>]=]
  "opui/op_pages_ctrl.cpp"  [=[#include "blocks/ctrl/ctrl_page.h"]=])
layer_case(opui_reaches_the_programmer_through_another_family red
  "blocks/visual/visual_pages.h" [=[#include "blocks/prog/prog.h"]=]
  "blocks/prog/prog.h"      [=[#include <cstdint>]=]
  "opui/op_pages_visual.cpp" [=[#include "blocks/visual/visual_pages.h"]=])
layer_case(opui_reaches_a_family_without_a_page_contract red
  "blocks/page_records.h"   [=[#include "blocks/newfam/newfam.h"]=]
  "blocks/newfam/newfam.h"  [=[#include <cstdint>]=]
  "opui/op_display.cpp"     [=[#include "blocks/page_records.h"]=])
layer_case(service_header_opens_a_layer_above_its_user red
  "links/sim_links.h"       [=[#include "tools/x/x.h"]=]
  "tools/x/x.h"             [=[#include <cstdint>]=]
  "shell/sim_main.cpp"      [=[#include "links/sim_links.h"]=])
layer_case(service_header_reached_from_an_unlisted_file red
  "shell/sim_app.cpp"       [=[#include "shell/sim_main.cpp"]=]
  "shell/sim_main.cpp"      [=[#include "links/sim_links.h"]=]
  "links/sim_links.h"       [=[#include <cstdint>]=])
# The desktop toolkit outside its folders.
layer_case(toolkit_in_host red
  "host/lingsel.cpp"        [=[#include <QDialog>]=])
layer_case(toolkit_module_header_in_runtime red
  "runtime/fw_text.cpp"     [=[#  include <QtCore/QString>]=])
layer_case(toolkit_found_by_host red
  "host/CMakeLists.txt"     [=[find_package(Qt6 COMPONENTS Widgets QUIET)]=])
layer_case(toolkit_linked_by_comm red
  "comm/CMakeLists.txt"     [=[  target_link_libraries(sim_comm PRIVATE Qt6::Core)]=])
layer_case(weak_attribute red
  "blocks/io/ain.cpp"       [=[__attribute__((weak)) void Foo()]=])
layer_case(weak_attribute_underscored red
  "blocks/io/ain.cpp"       [=[void Foo() __attribute__ ((visibility("default"), __weak__))]=])
layer_case(weak_standard_attribute red
  "blocks/io/ain.cpp"       [=[[[gnu::weak]] void Foo()]=])
layer_case(weakref_attribute red
  "comm/com_bus.cpp"        [=[static void Bar() [[ __gnu__::weakref("Foo") ]]]=])
layer_case(weak_pragma red
  "blocks/io/ain.cpp"       [=[#pragma weak Baz]=])
layer_case(weak_pragma_operator red
  "opui/op_menu.cpp"        [=[_Pragma("weak Baz")]=])
layer_case(weak_directive red
  "runtime/fw_main.cpp"     [=[asm(".weak Baz")]=])
layer_case(weak_in_tests red
  "tests/blocks/x_test.cpp" [=[__attribute__((weak)) int main()]=])

# The built libraries: what each one uses of the others.
built_case(built_tree green
  "firmware/sim_host.h"     [=[#include <string>
void SimLog(int code);  // the shell's log
std::string SimIniPath();]=]
  "shell/sim_log.cpp"       [=[#include "firmware/sim_host.h"
void SimLog(int) {}
std::string SimIniPath() { return "sim74-2.ini"; }]=]
  "firmware/fw_log.cpp"     [=[#include "firmware/sim_host.h"
void ComLog() { SimLog(static_cast<int>(SimIniPath().size())); }]=]
  "shell/main_window.cpp"   [=[void ComLog();
struct MainWindow { virtual ~MainWindow(); void show(); };
MainWindow::~MainWindow() {}
void MainWindow::show() { ComLog(); }]=]
  "tools/x/main.cpp"        [=[struct MainWindow { virtual ~MainWindow(); void show(); };
void ToolShow() { MainWindow* w = nullptr; if (w) { w->show(); delete w; } }]=]
  "blocks/ctrl/ctrl_page.h" [=[int CTRL_PageFind(int block);]=]
  "blocks/ctrl/ctrl_page.cpp" [=[#include "blocks/ctrl/ctrl_page.h"
int CTRL_PageFind(int block) { return block; }]=]
  "opui/op_pages_ctrl.cpp"  [=[#include "blocks/ctrl/ctrl_page.h"
int OpPageShow(int block) { return CTRL_PageFind(block); }]=]
  "links/sim_links.h"       [=[bool SIM_InstallLinks();]=]
  "links/all_links.cpp"     [=[#include "links/sim_links.h"
bool SIM_InstallLinks() { return true; }]=]
  "shell/sim_main.cpp"      [=[#include "links/sim_links.h"
int SimMain() { return SIM_InstallLinks() ? 0 : 1; }]=])
built_case(shell_function_declared_in_comm red
  "comm/com_bus.cpp"        [=[void MainWindowRefresh();
void ComBusRun() { MainWindowRefresh(); }]=]
  "shell/main_window.cpp"   [=[void MainWindowRefresh() {}]=])
built_case(shell_method_declared_in_comm red
  "comm/com_bus.cpp"        [=[struct MainWindow { void refresh(); };
void ComBusRun(MainWindow& w) { w.refresh(); }]=]
  "shell/main_window.cpp"   [=[struct MainWindow { void refresh(); };
void MainWindow::refresh() {}]=])
built_case(controller_internals_declared_in_opui red
  "opui/op_pages_ctrl.cpp"  [=[int CTRL_RunPid(int block);
int OpPageShow(int block) { return CTRL_RunPid(block); }]=]
  "blocks/ctrl/ctrl_pid.cpp" [=[int CTRL_RunPid(int block) { return block; }]=]
  "blocks/ctrl/ctrl_page.h" [=[int CTRL_PageFind(int block);  /* not CTRL_RunPid */  // nor CTRL_RunPid]=])
built_case(family_without_a_page_contract_declared_in_opui red
  "opui/op_pages_newfam.cpp" [=[int NEW_PageFind(int block);
int OpPageShow(int block) { return NEW_PageFind(block); }]=]
  "blocks/newfam/newfam.cpp" [=[int NEW_PageFind(int block) { return block; }]=])
# The host's interface names what the firmware and the layers above it use of the shell: not
# what a layer beneath uses, nor another function of the shell.
built_case(hosts_interface_used_beneath_the_firmware red
  "comm/com_remoteio.cpp"   [=[void SimLog(int code);
void ComRun() { SimLog(2); }]=]
  "firmware/sim_host.h"     [=[void SimLog(int code);]=]
  "shell/sim_log.cpp"       [=[void SimLog(int) {}]=])
built_case(shell_function_outside_the_hosts_interface red
  "firmware/fw_adapter.cpp" [=[void SimLog(int code);
void MainWindowRefresh();
void FwRun() { SimLog(2); MainWindowRefresh(); }]=]
  "firmware/sim_host.h"     [=[void SimLog(int code);]=]
  "shell/sim_log.cpp"       [=[void SimLog(int) {}
void MainWindowRefresh() {}]=])

# Builds the sources of the tree <top> into one library per folder under <libs> and writes
# the list of them the check reads (<libs>/libraries.txt).
function(build_tree top libs)
  file(REMOVE_RECURSE "${libs}")
  file(GLOB_RECURSE sources RELATIVE "${top}" "${top}/*.cpp")
  set(folders "")
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    get_filename_component(name "${source}" NAME)
    string(MAKE_C_IDENTIFIER "${folder}" lib)
    set(object "${libs}/${lib}/${name}.o")
    file(MAKE_DIRECTORY "${libs}/${lib}")
    execute_process(COMMAND "${CXX}" -std=c++20 -I${top} -c "${top}/${source}" -o "${object}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${source} does not compile:\n${err}")
    endif()
    list(APPEND objects_${lib} "${object}")
    if(NOT folder IN_LIST folders)
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  set(list "")
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" lib)
    execute_process(COMMAND "${AR}" qc "${libs}/lib${lib}.a" ${objects_${lib}} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${AR} failed on ${folder}")
    endif()
    string(APPEND list "${lib}|${folder}/|${libs}/lib${lib}.a\n")
  endforeach()
  file(WRITE "${libs}/libraries.txt" "${list}")
endfunction()

set(failures "")
foreach(name IN LISTS case_names)
  set(top "${WORK}/${name}")
  file(REMOVE_RECURSE "${top}")
  list(GET paths_${name} 0 first)
  set(k 0)
  foreach(path IN LISTS paths_${name})
    file(WRITE "${top}/${path}" "${content_${name}_${k}}\n")
    math(EXPR k "${k} + 1")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DTOP=${top} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(built_${name})
    build_tree("${top}" "${WORK}/${name}.libs")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DTOP=${top} -DLIBRARIES=${WORK}/${name}.libs/libraries.txt
                            -DNM=${NM} -P "${CHECK}"
                    RESULT_VARIABLE built_rc OUTPUT_VARIABLE built_out ERROR_VARIABLE built_err)
    string(APPEND out "${built_out}")
    string(APPEND err "${built_err}")
    if(rc EQUAL 0 AND NOT built_rc EQUAL 0)
      set(rc ${built_rc})
    endif()
  endif()
  if(verdict_${name} STREQUAL "green")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "Layers hold")
      list(APPEND failures "${name}: the check failed on a good tree:\n${err}")
    endif()
  else()
    string(FIND "${err}" "${first}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${name}: the check did not catch ${first} (exit ${rc}):\n${out}${err}")
    endif()
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH case_names count)
message(STATUS "The layer check holds on ${count} trees")
