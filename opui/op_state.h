// The operating pages' state between cycles, one record: the cycle's input as the key reading
// took it and the pointer state it last queued, the key state, the page manager, the pending
// page action, the overlays of the menus, the menu page, the block pages and their jumps, the
// field and value editors, the values the pages' fields edit and their limits, the menus and
// lists, the info pages, the visualisation pages, the touch dialogs and the pointers into their
// callers' values, the display objects' dialog and trend graphs, the message blocks' box, the
// answers of the requests the pages posted, and the display's records (the top bar's
// indicators and status icon, the windows and devices, the text screen and its rows, the touch
// list, the start picture and the window a direct draw selected). The modules that keep these
// parts work on the record's members; the one reset puts the whole record back. Some members
// point into the record itself (a limit record at its own decimals, an edit descriptor at its
// value): the record is renewed in its place, never assigned or copied.
//
// What stays global beside it, all in these places, and why:
// - blocks/page_records.h: the records the blocks share with the pages (the touch of the cycle,
//   the page shown and the page asked for, the idle screen, the display switches, the alarm
//   flags). The blocks lie beneath the operating interface and cannot see this record; they
//   read and write these by the names the device gives them.
// - opui/op_links.h: g_opDeviceState, the device state no other module keeps and the values read
//   while the links are not installed, which tests set; g_links, the hooks the program installs
//   once.
// - opui/op_blockpage_types.h: g_opBlockPageTypes, the page types' table, which tests substitute.
// - File scope beside each module's reset: what a function builds at each call (the run-time
//   menus of op_menu.cpp, op_lists.cpp and op_info.cpp with the value entries they point at,
//   the list pages of op_lists.cpp, a list row's text, the trend strip's and the trend
//   object's curve points), what the drawing remembers of its last frame (the rows and bar
//   values the text screen drew, what the top bar and the body last painted, whether a paint
//   runs), the tests' switch that repaints every update whole (g_repaintAll), and the constant
//   tables (the key handlers, the page types, the screen templates, the edit descriptors of the
//   block pages' fields, which point at this record's values), which are never written.
#pragma once

#include <cstdint>

#include "opui/op_blockpage.h"
#include "opui/op_dialogs.h"
#include "opui/op_display.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_input.h"
#include "opui/op_keys.h"
#include "opui/op_links.h"
#include "opui/op_menu.h"
#include "opui/op_objects_drawn.h"
#include "opui/op_pages.h"
#include "opui/op_pages_ctrl.h"
#include "opui/op_pages_prog.h"
#include "opui/op_pages_visual.h"
#include "opui/op_userpage.h"
#include "opui/op_valarm.h"

struct OpUiState {
  OpInputState      input;                     // the cycle's input as the key reading took it
  OpKeyState        keys;                      // presses, holds and repeats of the front keys
  OpPageManager     page;                      // the page procedure, its page and block
  OpPendingAction   pending;                   // the page action due at the next cycle
  OpOverlayState    overlay;                   // the dialogs, lists and editors over menus
  OpMenuPageState   menuPage;                  // the menu page's rows, cursor, watched state
  OpJumpRecord      jump;                      // the jumps between block pages and their ways back
  uint8_t           touchEditState;            // 9: the value editor's touch-key edit state
  uint8_t           touchEditLine;             // the edit list's line a touch button chose
  OpBlockPageState  blockPage;                 // the block page shown: block, screen, fields
  OpFieldEditor     fieldEditor;               // the block page's field editor
  OpMenuState       menu;                      // the menu shown: items, cursor, stack
  OpListPages       listPages;                 // the list pages' pages and rows
  OpServiceRequests serviceRequests;           // what the service menus asked for
  OpPageTitle       pageTitle;                 // the page's title and its rotation
  OpEditState       edit;                      // the value editor
  OpCtrlPageState   ctrlPage;                  // the controller overview's mode state
  OpTunePageState   tunePage;                  // the tuning page's fields
  OpCtrlFieldValues ctrlFields;                // the controller pages' edited values and limits
  OpSegmentTable    segmentTable;              // the programmer's segment table
  OpProgPageState   progPage;                  // the programmer page's fields
  OpProgFieldValues progFields;                // the programmer page's edited values and limits
  OpUserView        userView;                  // the user page's view
  OpListState       listState;                 // the parameter, signal and I/O lists
  OpInfoState       info;                      // the info and status pages
  OpAlarmCollector  alarms;                    // the alarms the blocks collected
  OpAlarmPageState  alarmList;                 // the alarm page
  OpBarPageState    barPage;                   // the bar pages
  OpValuePageState  valuePage;                 // the value page's pause and line
  OpValuePageFields valueFields;               // the value page's fields and edited values
  OpTrendPageState  trendPage;                 // the trend page
  OpIndicator       indicators[OP_INDICATORS]; // the top bar's key indicators
  OpDisplayState    display;                   // the display's windows, devices, counters
  OpStatusIcon      statusIcon;                // the top bar's status icon
  WM_HWIN           touchList;                 // the touch list over a menu (0 none)
  OpMenuRows        menuRows;                  // the menu screen's rows
  OpPageRows        pageRows;                  // the page screens' rows
  OpTextScreen      textScreen;                // the text screen shown and what it drew
  OpDialogsState    dialogs;                   // the touch dialogs open and the callers' values
  OpObjectDialog    objectDialog;              // the touch dialog a display object opened
  OpTrendGraph      trendGraphs[OP_VIEW_SLOTS]; // the trend objects' graphs, by view slot
  OpMessageBlockBox messageBlockBox;           // the message box a message block opened
  OpQueuedPointer   queuedPointer;             // the pointer state last queued to the input
  OpLinkState       linkState;                 // the start picture, the window before a direct draw
  uint8_t           commitAnswer;              // the last committed parameter request's answer
  uint8_t           onlineAnswer;              // the online/offline request's answer
};
extern OpUiState g_opUi;
