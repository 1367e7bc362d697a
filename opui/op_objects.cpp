// The frame every display object of the user pages shares: the number formats, the table of
// object kinds the user view makes windows for, the common state at the start of the work
// words, the steps of init, parameters and pending values, the one touch dialog an object may
// have open, page links and the touches of object windows. The objects themselves live in
// op_objects_text.cpp (TXTOBJ, PAROBJ), op_objects_drawn.cpp (IMGOBJ, PROOBJ, BAROBJ) and
// op_objects_trend.cpp (TRDOBJ).
#include "opui/op_objects.h"

#include <cstring>
#include <iterator>

#include "blocks/block_family.h"
#include "gui/draw/GUI_Font.h"
#include "opui/op_blockpage.h"
#include "opui/op_dialogs.h"
#include "opui/op_editor.h"
#include "opui/op_input.h"
#include "opui/op_links.h"
#include "opui/op_objects_drawn.h"
#include "opui/op_objects_internal.h"
#include "opui/op_objects_text.h"
#include "opui/op_userpage.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_types.h"
#include "runtime/fw_main_state.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_numeric.h"

// --- Number formats -----------------------------------------------------------------------------

const OpNumberFormat OP_NumberFormatTable[11] = {
    {999999.0f, -99999.0f, 0, 6, "++++++", "------"},  // every other code
    {9999.9f, -999.9f, 1, 6, "++++++", "------"},
    {999.9f, -99.9f, 2, 6, "++++++", "------"},
    {99.9f, -9.9f, 3, 6, "++++++", "------"},
    {99999.0f, -9999.0f, 0, 5, "+++++", "-----"},
    {999.9f, -99.9f, 1, 5, "+++++", "-----"},
    {99.9f, -9.9f, 2, 5, "+++++", "-----"},
    {9999.0f, -999.0f, 0, 4, "++++", "----"},
    {99.9f, -9.9f, 1, 4, "++++", "----"},
    {999.0f, -99.0f, 0, 3, "+++", "---"},
    {99.0f, -9.0f, 0, 2, "++", "--"},
};

// Picks the row by code: codes 1 to 10 index their own row, and 0, negatives and anything above 10
// fall back to row 0. For example, code 4 gives 5 digits, no decimals, 99999 to -9999, while code
// 11 gives the 6-digit row.
const OpNumberFormat& OP_NumberFormat(int code) {
  return OP_NumberFormatTable[code >= 1 && code <= 10 ? code : 0];
}

// --- Object kinds -------------------------------------------------------------------------------

namespace {

// Each row holds the block type, window callback, transparent, drawsNothing, standsAlone and
// extent function. Text and parameter windows are transparent and stand alone, the picture window
// is only transparent, and the trend window draws nothing itself.
const OpObjectKind kObjectKinds[] = {
    {BLK_TYPE_TXTOBJ, OP_TextObjectProc, 1, 0, 1, OP_TextObjectExtent},
    {BLK_TYPE_PAROBJ, OP_ParamObjectProc, 1, 0, 1, OP_ParamObjectExtent},
    {BLK_TYPE_IMGOBJ, OP_PictureObjectProc, 1, 0, 0, OP_PictureObjectExtent},
    {BLK_TYPE_PROOBJ, OP_ProgressObjectProc, 0, 0, 0, OP_ProgressObjectExtent},
    {BLK_TYPE_BAROBJ, OP_BarObjectProc, 0, 0, 0, OP_BarObjectExtent},
    {BLK_TYPE_TRDOBJ, OP_TrendObjectProc, 0, 1, 0, OP_TrendObjectExtent},
};

using ObjectDialog = OpObjectDialog;

}  // namespace

// A linear search over the six kinds; the first row with a matching type wins.
const OpObjectKind* OP_FindObjectKind(uint32_t type) {
  for (const OpObjectKind& k : kObjectKinds) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

// A missing instance or a block type outside the kind table gives false before any extent function
// is called.
bool OP_ObjectExtent(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize, int* ySize) {
  const uint16_t* inst = FB_GetInstance(block);
  const OpObjectKind* kind = inst ? OP_FindObjectKind(inst[FB_HDR_TYPE]) : nullptr;
  return kind && kind->extent(block, x, y, viewXSize, viewYSize, xSize, ySize);
}

// The record is laid over the start of the work area, so the block must be a display object and
// its work words (2 bytes each) must cover the whole record.
OpObjectState* OP_ObjectState(uint32_t block) {
  FbLayout L;
  if (!FB_GetLayout(block, &L) || !OP_FindObjectKind(L.type)) return nullptr;
  if (L.workWords * 2u < sizeof(OpObjectState)) return nullptr;
  return reinterpret_cast<OpObjectState*>(L.work);
}

// --- Helpers ------------------------------------------------------------------------------------

namespace {

// Length of a blank- or NUL-padded name of at most 16 characters, trailing blanks removed.
int nameLength(const char* name, int length) {
  // Stops at the first NUL or at the caller's length, whichever comes first, but never past
  // FB_TEXT_LEN; only then are trailing blanks trimmed.
  int n = 0;
  while (n < length && n < static_cast<int>(FB_TEXT_LEN) && name[n]) ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  return n;
}

}  // namespace

// Both names are trimmed the same way before comparing, so "ab" matches a record padded as "ab
// ". The first matching entry is returned, and entries without a record are skipped.
const FwPicture* OP_FindUserPicture(const char* name, int length) {
  if (!name) return nullptr;
  const int n = nameLength(name, length);
  if (n == 0) return nullptr;
  uint32_t count = 0;
  const FwPicture* table = OP_LinkUserPictures(&count);
  // Bounded by both the reported count and the table's fixed size, so an oversized count cannot
  // read past the table.
  for (uint32_t i = 0; table && i < count && i < FW_PICTURE_TABLE_SIZE; ++i) {
    const auto* rec = reinterpret_cast<const char*>(table[i].record);
    if (rec && nameLength(rec, FB_TEXT_LEN) == n && std::memcmp(rec, name, static_cast<size_t>(n)) == 0) {
      return &table[i];
    }
  }
  return nullptr;
}

void OP_DeviceTextChars(char* text, int n) {
  // Converts exactly n bytes and does not stop at a NUL; any other byte is left unchanged.
  for (int i = 0; text && i < n; ++i) {
    switch (static_cast<uint8_t>(text[i])) {
      case 96: text[i] = static_cast<char>(176); break;
      case 126: text[i] = static_cast<char>(179); break;
      case 127: text[i] = static_cast<char>(178); break;
      default: break;
    }
  }
}

// out is emptied first so that every early return leaves a valid empty string; otherwise at most
// FB_TEXT_LEN characters plus the terminator are written.
void OP_ObjectText(uint16_t block, uint16_t index, char* out) {
  out[0] = 0;
  char* text = nullptr;
  if (!FB_GetTextParamPtr(block, index, &text)) return;
  const int n = nameLength(text, FB_TEXT_LEN);
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
}

const GUI_FONT* OP_ObjectFont(int number) {
  static const GUI_FONT* const kFonts[] = {&GUI_FontProp16, &GUI_FontProp22, &GUI_FontProp24B,
                                           &GUI_FontProp32};
  // Valid numbers are 0 to 3, one per entry; anything else gives null, so callers keep their
  // current font.
  return number >= 0 && number < static_cast<int>(std::size(kFonts)) ? kFonts[number] : nullptr;
}

// Each value array holds the current values first and the pending ones right after them. With 3
// word values, wv[3..5] are copied into wv[0..2].
void OP_TakeOverValues(const FbLayout& L) {
  for (uint16_t i = 0; i < L.wordValues; ++i) L.wv[i] = L.wv[L.wordValues + i];
  for (uint16_t i = 0; i < L.longValues; ++i) L.lv[i] = L.lv[L.longValues + i].get();
}

uint8_t OP_BlockParam(FbParamRequest* request, uint16_t* badIndex,
                      uint16_t* (*pendingFlag)(const FbLayout& L)) {
  // Values are only handled once the standard handler has accepted the request; rejected requests
  // return its code unchanged.
  const uint8_t r = FB_StandardParam(request, badIndex);
  if (r != FB_OK) return r;
  const int16_t id = request->id();
  // Only requests that change word or 4-byte values, or all values at once, lead to a take-over or
  // a pending mark.
  if (!((id >= FB_ID_WORD_VALUE && id < FB_ID_WHOLE_SET) || id == FB_ID_ALL_VALUES)) return r;
  FbLayout L;
  if (!FB_GetLayout(request->block(), &L)) return r;
  // The flag finder runs before the running check. For display objects it also clears the made
  // flag, so the object is laid out anew whether or not the device is running.
  uint16_t* pending = pendingFlag ? pendingFlag(L) : nullptr;
  if (!FW_IsRunning()) {
    OP_TakeOverValues(L);
  } else if (pending) {
    *pending = 1;
  }
  return r;
}

// --- Steps every object shares -----------------------------------------------------------------

namespace {

void takeOverValues(const FbLayout& L) { OP_TakeOverValues(L); }

// Returns null for a block that is not a display object, so OP_BlockParam then neither marks nor
// defers anything.
uint16_t* objectPendingFlag(const FbLayout& L) {
  OpObjectState* obj = OP_ObjectState(L.block);
  if (!obj) return nullptr;
  obj->made = 0;  // the object is laid out anew with the values
  return &obj->valuesPending;
}

}  // namespace

// Fails if the scheduled block has fewer work words than the object needs, or if the request is
// too small to hold the common record.
bool OP_ObjectInit(FbLayout* L, uint16_t workWords) {
  if (!FB_CurrentLayout(L) || L->workWords < workWords || workWords * 2u < sizeof(OpObjectState)) return false;
  // The take-over must come before the memset: it writes the value arrays, while the memset clears
  // only the work words, made and valuesPending included.
  takeOverValues(*L);
  std::memset(L->work, 0, workWords * 2u);
  if (L->analogOutputs > 0) L->ao[0] = static_cast<float>(L->block);
  // A dialog left open for this block by an earlier run is forgotten, so its result cannot reach
  // the freshly cleared object.
  if (g_opUi.objectDialog.block == L->block) g_opUi.objectDialog = ObjectDialog{};
  return true;
}

uint8_t OP_ObjectParam(FbParamRequest* request, uint16_t* badIndex) {
  return OP_BlockParam(request, badIndex, objectPendingFlag);
}

// Pending floats are applied on every call. Pending word and 4-byte values are taken over only
// when the parameter handler marked them, and that also forces a new layout.
bool OP_ObjectTakePending(const FbLayout& L, OpObjectState& obj) {
  const bool floats = FB_ApplyPendingFloats(L.block) != FB_APPLY_NONE;
  if (!obj.valuesPending) return floats;
  obj.valuesPending = 0;
  takeOverValues(L);
  obj.made = 0;
  return true;
}

// --- Touch dialogs ----------------------------------------------------------------------------

namespace opobj {

// There is only one dialog record, so opening a dialog replaces any earlier one. For a list, the
// range doubles as the span of entry numbers that dialogStep feeds in later.
void openDialog(uint16_t block, uint8_t kind, float value, float minimum, float maximum,
                int decimals) {
  ObjectDialog& d = g_opUi.objectDialog;
  d = ObjectDialog{};
  d.block = block;
  d.kind = kind;
  d.value = value;
  d.minimum = minimum;
  d.maximum = maximum;
  d.listValue = FW_FloatToI32(value);
  d.fillNext = FW_FloatToI32(minimum);
  d.fillLast = FW_FloatToI32(maximum);
  WM_HWIN h = 0;
  if (kind == kDialogList) {
    h = OP_OpenListDialog(nullptr, &d.listValue, &d.done);
  } else if (kind == kDialogBits) {
    h = OP_OpenBitsDialog(&d.value, &d.done);
  } else {
    h = OP_OpenKeypad(kind, &d.value, minimum, maximum, decimals, &d.done);
  }
  // If no window could be opened, the record is cleared so that block 0 again means no dialog.
  if (!h) d = ObjectDialog{};
}

// Called on each run of the owner. A list is filled at most OP_EDIT_LIST_ROWS entries per call,
// entry numbers without text are skipped, and a full list ends the filling.
bool dialogStep(uint16_t block, ListEntryText entryText, float* result) {
  ObjectDialog& d = g_opUi.objectDialog;
  if (d.block == 0 || d.block != block) return false;
  if (d.kind == kDialogList && d.done == OP_DIALOG_OPEN) {
    for (int added = 0; added < OP_EDIT_LIST_ROWS && d.fillNext <= d.fillLast; ++d.fillNext) {
      char text[OP_OBJECT_TEXT_CHARS + 1];
      if (!entryText(block, d.fillNext, text)) continue;
      if (!OP_ListDialogAdd(text, d.fillNext)) {
        d.fillLast = d.fillNext - 1;
        break;
      }
      ++added;
    }
  }
  // The record is cleared before the result is examined, so a cancelled or finished dialog frees
  // the interface for the next one in either case.
  if (d.done == OP_DIALOG_OPEN) return false;
  const ObjectDialog ended = d;
  d = ObjectDialog{};
  if (ended.done != OP_DIALOG_OK) return false;
  float v = ended.kind == kDialogList ? static_cast<float>(ended.listValue) : ended.value;
  // The keypad does not limit what is entered: the object does.
  if (!(v >= ended.minimum)) v = ended.minimum;
  if (v > ended.maximum) v = ended.maximum;
  *result = v;
  return true;
}

}  // namespace opobj

void OP_ForgetObjectDialog() { g_opUi.objectDialog = ObjectDialog{}; }

bool OP_ObjectDialogAllowed() {
  // Objects may only open dialogs while a block page is current and no touch window, editor or
  // other object dialog is open.
  return !OP_TouchWindowOpen() && !OP_EditActive() && g_opUi.objectDialog.block == 0 &&
         g_opUi.page.current == OP_BlockPageProc;
}

// --- Page links, windows and touches ----------------------------------------------------------

bool OP_ObjectRequestPage(OpObjectState& obj, float value) {
  // The float is converted to a block number, so 12.0 asks for block 12. Out-of-range numbers, the
  // page already shown and blocks without an operating page are all refused.
  const int32_t b = FW_FloatToI32(value);
  if (b < 1 || b > FB_MAX_BLOCK || b == OpShownPageBlock) return false;
  const uint16_t* inst = FB_GetInstance(static_cast<uint32_t>(b));
  if (!inst || !OP_FindBlockPage(inst[FB_HDR_TYPE], static_cast<uint16_t>(b))) return false;
  obj.target = static_cast<uint16_t>(b);
  obj.request = OP_OBJ_REQ_PAGE;
  return true;
}

// Empty slots are skipped, and a match on either the slot's outer window or the inner widget
// identifies the object.
uint16_t OP_ObjectOfWindow(WM_HWIN h) {
  if (!h) return 0;
  for (const OpViewSlot& s : g_opUi.userView.slots) {
    if (s.block && (s.window == h || s.inner == h)) return s.block;
  }
  return 0;
}

void OP_ObjectTouch(uint16_t block, int code) {
  OpObjectState* obj = OP_ObjectState(block);
  if (!obj) return;
  // A release only counts after a press. A release arriving in any other state leaves touch as it
  // was, so the run sees at most one completed press.
  if (code == WM_NOTE_CLICKED) {
    obj->touch = OP_TOUCH_PRESSED;
  } else if (code == WM_NOTE_RELEASED && obj->touch == OP_TOUCH_PRESSED) {
    obj->touch = OP_TOUCH_RELEASED;
  }
}
