// The frame the display objects of the user pages share: the number formats, the state every
// object keeps at the start of its work words, the table of object kinds the user view creates
// windows for, and the steps every object takes. The objects are declared in
// op_objects_text.h (TXTOBJ, PAROBJ) and op_objects_drawn.h (IMGOBJ, PROOBJ, BAROBJ, TRDOBJ).
//
// A display object is a block of its own. Its analog output 1 carries its block number, so
// that a user page (VUSER) binds it by wiring one of its slot inputs to that output. While
// the user page's view is open it creates an object window for every bound object at the
// object's place and clears the object's made flag; the object's own run then lays out what
// it shows inside that window (sized to its text) and, from then on, composes and shows its
// text every cycle and handles the touches that reach its window.
#pragma once

#include <cstdint>

#include "gui/GUI.h"
#include "gui/WM.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"

struct FbParamRequest;
struct FwPicture;

// --- Number formats -------------------------------------------------------------------------

// One format by code: the largest and smallest value shown, the decimals and field width of
// the number, and the texts shown above the largest and below the smallest value.
struct OpNumberFormat {
  float maximum;
  float minimum;
  uint8_t decimals;
  uint8_t width;
  const char* above;
  const char* below;
};
// Codes 1..10 at their index; index 0 is the row of every other code.
extern const OpNumberFormat OP_NumberFormatTable[11];
// The format of a code (a code outside 1..10 gives the last row: 6 digits, no decimals).
const OpNumberFormat& OP_NumberFormat(int code);

// --- Common state of the display objects ------------------------------------------------

// Touch states of an object (set by its window's callback, taken by its run).
enum : uint16_t { OP_TOUCH_IDLE = 0, OP_TOUCH_PRESSED = 1, OP_TOUCH_RELEASED = 2 };
// Requests of an object to the user view that shows it.
enum : uint16_t {
  OP_OBJ_REQ_NONE = 0,
  OP_OBJ_REQ_PAGE = 1,     // close the view and open the page of `target`
  OP_OBJ_REQ_TAKEN = 2,    // the view has served the page request
  OP_OBJ_REQ_REBUILD = 4,  // build the whole view anew
};

// The first work words of every display object. The user view reads and writes them; the
// windows themselves are kept by the view (no window handle lives in an instance).
struct OpObjectState {
  uint16_t made;     // the object's content is laid out in its window
  uint16_t touch;    // OP_TOUCH_*
  uint16_t request;  // OP_OBJ_REQ_*
  uint16_t target;   // the block whose page the object asks for
  uint16_t slot;     // its slot 1..16 in the open view, 0 while not shown
  uint16_t valuesPending;  // changed word or 4-byte values wait for the next run
};

// The common state of a display object, or null for a block that is none (a missing block,
// another type, an instance too small for the record).
OpObjectState* OP_ObjectState(uint32_t block);

// What the user view needs of an object type to show it: the callback of the object's
// window, whether the window takes the view's background as its own (text, picture and
// parameter windows do) and whether its callback draws at all.
// The touch dialog an object opened (one at a time): its owner, kind, value and range, and
// the list entries still to be added; a record of the operating interface's state
// (opui/op_state.h).
struct OpObjectDialog {
  uint16_t block;         // 0: none
  uint8_t kind;
  uint8_t done;
  float value;
  int32_t listValue;
  int32_t fillNext, fillLast;
  float minimum, maximum;
};

// The size of the window an object lays itself out to when a user page whose view is
// viewXSize × viewYSize places it at x, y of the view; false for a block of another type.
using OpObjectExtentFn = bool (*)(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize,
                                  int* ySize);

struct OpObjectKind {
  uint16_t type;
  WM_CALLBACK* proc;
  uint8_t transparent;
  // The window's procedure draws nothing on a paint (what the object shows is drawn by the
  // widget it made inside): its paints go without working out its visible rectangles.
  uint8_t drawsNothing;
  // The window stands alone where it meets no other object's window: it then draws the
  // view below it on a paint (OP_UserViewStandAlone), else nothing.
  uint8_t standsAlone;
  OpObjectExtentFn extent;
};
// A notification of an object's window or of what the object made in it (WM_NOTE_CLICKED,
// WM_NOTE_RELEASED): pressed, and released after a press.
void OP_ObjectTouch(uint16_t block, int code);

// The kind of a display-object type, null for any other type.
const OpObjectKind* OP_FindObjectKind(uint32_t type);

// The size of the window display object `block` lays itself out to at x, y of a user page's
// view of viewXSize × viewYSize: a text object's and a parameter field's widest text in their
// font, a picture object's larger picture (1 × 1 while neither of its pictures is loaded), a
// progress object's bar, a bar object's width and height, a trend object's graph from its
// place to the view's right and bottom edges. What it shows is taken from the block as it
// stands (its values, its wiring), so that it also answers for an engineering that has not
// run. False for a block that is no display object.
bool OP_ObjectExtent(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize, int* ySize);

// --- Helpers of the display objects -----------------------------------------------------

// The user picture whose name (the first 16 bytes of its record, blank- or NUL-padded)
// equals `name` without its trailing blanks (at most 16 characters are compared); null when
// there is none or the name is empty. Only the loaded entries of the picture table are read.
const FwPicture* OP_FindUserPicture(const char* name, int length = FB_TEXT_LEN);

// The device font's codes for three characters of engineering texts: the grave accent
// becomes the degree sign (176), the tilde superscript three (179) and code 127 superscript
// two (178). Converts `n` bytes in place.
void OP_DeviceTextChars(char* text, int n);

// A 16-character text parameter as a NUL-terminated text without trailing blanks (out holds
// at least 17 bytes); an empty text for a missing block or text.
void OP_ObjectText(uint16_t block, uint16_t index, char* out);

// The font of a font number 0..3, null for any other number (the font stays unchanged).
const GUI_FONT* OP_ObjectFont(int number);

// The parameter protocol of the operating interface's blocks: the standard handler; changed
// word and 4-byte values take effect at once while the device is stopped, else *pending (the
// flag `pendingFlag` finds in the block) is set and the block's next run takes them over.
uint8_t OP_BlockParam(FbParamRequest* request, uint16_t* badIndex,
                      uint16_t* (*pendingFlag)(const FbLayout& L));
// The pending word and 4-byte values of a block become its current ones.
void OP_TakeOverValues(const FbLayout& L);

// Steps every display object shares. Init: the pending values take effect, the first
// `workWords` work words are cleared, analog output 1 carries the block number; false when
// the block the schedulers run has fewer work words.
bool OP_ObjectInit(FbLayout* L, uint16_t workWords);
// The parameter handler of the display objects (OP_BlockParam): a changed value lays the
// object out anew.
uint8_t OP_ObjectParam(FbParamRequest* request, uint16_t* badIndex);
// Run: pending floats and values are taken over (values lay the object out anew); true when
// anything changed.
bool OP_ObjectTakePending(const FbLayout& L, OpObjectState& obj);
// A page link: asks the view to open the page of the block `value` names, when that block
// has an operating page and is not the one shown; false when nothing was asked.
bool OP_ObjectRequestPage(OpObjectState& obj, float value);
// The block whose object window (or what the object made inside it) is h, 0 none.
uint16_t OP_ObjectOfWindow(WM_HWIN h);

// Display objects lay out and show a text of at most this many characters.
constexpr int OP_OBJECT_TEXT_CHARS = 40;

// The operating interface is free for an object's touch dialog: no dialog, menu or value
// editor is open, and a block page is shown.
bool OP_ObjectDialogAllowed();
// Forgets an object's open dialog without touching a window (the display list is reset).
void OP_ForgetObjectDialog();
