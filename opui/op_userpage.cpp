/*
 * Implements two block types of the operating interface: VUSER, whose page shows a view window
 * holding display objects named by the block's analog inputs and placed by its word values, and
 * VMSG, which opens a message box when its trigger rises. The view lives in g_opUi.userView.
 * OP_UserViewOpen creates the window, binds the slots and creates each object's child window;
 * OP_CloseBlockView unbinds the objects and deletes the window. FB_VUSER_Run opens, rebuilds or
 * closes the view depending on whether its page is shown and on the requests its objects post.
 * FB_VMSG_Run keeps at most one box open, in g_opUi.messageBlockBox.
 */
#include "opui/op_userpage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "blocks/block_family.h"
#include "opui/op_dialogs.h"
#include "opui/op_display.h"
#include "opui/op_input.h"
#include "opui/op_links.h"
#include "opui/op_objects.h"
#include "opui/op_services.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_types.h"
#include "runtime/fw_main_state.h"
#include "runtime/fw_numeric.h"

// --- VUSER: the view ------------------------------------------------------------------------------

namespace {

// The view area by the bars shown.
constexpr OpRect kFullScreen{0, 0, 320, 240};
// The view starts at the body's top edge, so that it sits right under the top bar.
constexpr OpRect kBelowTopBar{0, OP_BODY_Y, 320, OP_BODY_HEIGHT};
// The view starts one pixel below the title line and reaches the bottom of the screen.
constexpr OpRect kBelowTitle{0, OP_TITLE_LINE_Y + 1, 320, 240 - (OP_TITLE_LINE_Y + 1)};

// Callers must check get() before using s. It checks the type, the text count and the work area's
// size, so the later reads of the picture text and of the work state stay inside the block.
struct UserPage {
  FbLayout L;
  UserPageState* s = nullptr;
  bool get(uint32_t block) {
    if (!FB_GetLayout(block, &L) || L.type != BLK_TYPE_VUSER || L.texts < VUSER_TEXT_PICTURE ||
        L.workWords < BLK_WorkWordsOf<UserPageState>()) {
      return false;
    }
    s = &BLK_WorkState<UserPageState>(L);
    return true;
  }
  // Word values are numbered from 1. Index 0 or an index past wordValues reads 0, so a missing bar
  // switch or place counts as off or as 0.
  uint16_t word(uint16_t i) const { return i >= 1 && i <= L.wordValues ? L.wv[i - 1] : 0; }
};

// The page's draw routine, run once after the page was selected: the block's view.
int openViewOfPage() {
  // The view is rebuilt only when it belongs to another block or none is open, so selecting the
  // same page again keeps the objects it has.
  if (g_opUi.userView.block != g_opUi.blockPage.block) OP_UserViewOpen(g_opUi.blockPage.block);
  return 0;
}

// The user page of `block` is the page shown.
bool pageShown(uint16_t block) {
  return g_opUi.page.current == OP_BlockPageProc && g_opUi.blockPage.page == &g_opUserPage &&
         g_opUi.blockPage.block == block;
}

// Hands OP_BlockParam the pending word only when the work area holds the whole state, counting two
// bytes per work word. Otherwise it returns null.
uint16_t* userPagePending(const FbLayout& L) {
  return L.workWords * 2u >= sizeof(UserPageState) ? &BLK_WorkState<UserPageState>(L).valuesPending
                                                    : nullptr;
}

}  // namespace

const OpBlockPage g_opUserPage{.screen = 10, .open = openViewOfPage};

// Both switches on, and the title alone, both give kBelowTitle. Only the top bar alone gives
// kBelowTopBar, and neither switch gives the whole screen.
OpRect OP_UserViewArea(bool topBar, bool title) {
  if (!topBar && !title) return kFullScreen;
  return topBar && !title ? kBelowTopBar : kBelowTitle;
}

// The full-screen mark counts only while a view is open.
bool OP_UserViewFullScreen() { return g_opUi.userView.block != 0 && g_opUi.userView.fullScreen; }

// Finds the object's slot from the slot number in its state. The result is null when the block has
// no object state or that slot holds another block.
OpViewSlot* OP_UserViewSlotOf(uint16_t block) {
  const OpObjectState* obj = OP_ObjectState(block);
  return obj ? OP_ObjectSlot(obj->slot, block) : nullptr;
}

OpViewSlot* OP_ObjectSlot(uint16_t slot, uint16_t block) {
  // Slots are numbered from 1 so that 0 can mean unbound. While no view is open, no slot matches.
  if (slot < 1 || slot > OP_VIEW_SLOTS || !g_opUi.userView.block) return nullptr;
  OpViewSlot& s = g_opUi.userView.slots[slot - 1];
  return s.block == block ? &s : nullptr;
}

// The answer is true only when the stored key has the same length and the same bytes. Otherwise
// the new key is stored and the answer is false, so a second call with the same key answers true.
// A length of 0 or one above OP_SLOT_KEY_BYTES never matches and clears the stored key.
bool OP_ObjectSameKey(OpViewSlot& slot, const void* key, int n) {
  if (n > 0 && n <= OP_SLOT_KEY_BYTES && slot.keySize == n && std::memcmp(slot.key, key, static_cast<size_t>(n)) == 0) {
    return true;
  }
  slot.keySize = n > 0 && n <= OP_SLOT_KEY_BYTES ? static_cast<uint8_t>(n) : 0;
  if (slot.keySize) std::memcpy(slot.key, key, slot.keySize);
  return false;
}

// The cached state pointer is used only while the block's instance is still the one recorded at
// binding. Otherwise the state is looked up again.
OpObjectState* OP_SlotState(const OpViewSlot& slot) {
  if (!slot.block) return nullptr;
  if (slot.state && FB_GetInstance(slot.block) == slot.instance) return slot.state;
  return OP_ObjectState(slot.block);
}

// Makes the next OP_UserViewStandAlone call measure the objects' places again.
void OP_UserViewPlaced() { g_opUi.userView.placesChanged = 1; }

// Binds slot k from analog input k, for as many slots as the block has inputs. The block's bound
// count is kept as 0, 1 or 2: three objects bound give v.bound 3 and s->bound 2.
int OP_UserViewBind(uint16_t block) {
  OpUserView& v = g_opUi.userView;
  UserPage p;
  if (!p.get(block)) return 0;
  int bound = 0;
  for (int k = 0; k < OP_VIEW_SLOTS; ++k) {
    OpViewSlot& s = v.slots[k];
    // Each slot is emptied first, so slots past the input count stay empty.
    s = OpViewSlot{};
    if (k >= p.L.analogInputs) continue;
    // The input carries a block number; it must name a display object not bound already.
    const int32_t b = FW_FloatToI32(BLK_AnalogIn(p.L, static_cast<unsigned>(k)));
    // The input is converted to an integer; a value outside 1..FB_MAX_BLOCK leaves the slot empty.
    if (b < 1 || b > FB_MAX_BLOCK) continue;
    OpObjectState* obj = OP_ObjectState(static_cast<uint32_t>(b));
    // A block already bound to an earlier slot is skipped, so each object appears at most once.
    if (!obj || OP_UserViewSlotOf(static_cast<uint16_t>(b))) continue;
    s.block = static_cast<uint16_t>(b);
    s.type = FB_GetInstance(s.block)[FB_HDR_TYPE];
    s.instance = FB_GetInstance(s.block);
    s.state = obj;
    // Stored counting from 1, which matches OP_ObjectSlot's numbering.
    obj->slot = static_cast<uint16_t>(k + 1);
    // The object lays itself out again, with no touch and no request left over from before.
    obj->made = 0;
    obj->touch = OP_TOUCH_IDLE;
    obj->request = OP_OBJ_REQ_NONE;
    ++bound;
  }
  v.bound = static_cast<uint8_t>(bound);
  p.s->bound = static_cast<uint16_t>(bound > 1 ? 2 : bound);
  return bound;
}

// Returns 0 when the slot is empty, its type has no object kind, or the view window is gone. Slot
// 2, for example, takes its x and y from words VUSER_WORD_FIRST_PLACE + 4 and + 5.
WM_HWIN OP_UserViewCreateObject(int slot) {
  OpUserView& v = g_opUi.userView;
  UserPage p;
  if (slot < 0 || slot >= OP_VIEW_SLOTS || !p.get(v.block) || !OP_WinExists(v.window)) return 0;
  OpViewSlot& s = v.slots[slot];
  const OpObjectKind* kind = OP_FindObjectKind(s.type);
  if (!s.block || !kind) return 0;
  const int x = p.word(static_cast<uint16_t>(VUSER_WORD_FIRST_PLACE + 2 * slot));
  const int y = p.word(static_cast<uint16_t>(VUSER_WORD_FIRST_PLACE + 2 * slot + 1));
  // The object sizes its window to what it shows when it lays itself out.
  const uint32_t flags = WM_CF_SHOW | (kind->transparent ? uint32_t{WM_CF_HASTRANS} : 0u) |
                        (kind->drawsNothing ? uint32_t{WM_CF_LATE_CLIP} : 0u);
  // The x and y are relative to the view window, which is the object's parent.
  s.window = WM_CreateWindowAsChild(x, y, 1, 1, v.window, flags, kind->proc, 0);
  // A new object changes the layout, so the overlaps are measured again.
  OP_UserViewPlaced();
  return s.window;
}

// Any view already open is closed first and the record is renewed. The picture is looked up by the
// block's picture text. The view is full-screen when its area starts above OP_BODY_Y, and the
// picture covers it when it is at least as wide and as tall as the area.
int OP_UserViewOpen(uint16_t block) {
  UserPage p;
  if (!p.get(block)) return 0;
  OpUserView& v = g_opUi.userView;
  if (v.block) OP_CloseBlockView(v.block);
  v = OpUserView{};
  const FwPicture* picture = OP_FindUserPicture(p.L.text + (VUSER_TEXT_PICTURE - 1) * FB_TEXT_LEN);
  v.picture = picture ? picture->memdev : 0;
  const OpRect area = OP_UserViewArea(p.word(VUSER_WORD_TOPBAR) != 0, p.word(VUSER_WORD_TITLE) != 0);
  v.x = area.x, v.y = area.y, v.xSize = area.xSize, v.ySize = area.ySize;
  v.fullScreen = area.y < OP_BODY_Y ? 1 : 0;
  v.pictureCovers = picture && picture->xSize >= area.xSize && picture->ySize >= area.ySize ? 1 : 0;
  // Below the top bar the view is a child of the body, under the dialogs (children of the
  // body); over the whole screen it covers the body and the dialogs open in the view instead.
  const WM_HWIN body = OP_WinExists(g_opUi.display.body) ? g_opUi.display.body : 0;
  const WM_HWIN parent = v.fullScreen || !body ? 0 : body;
  // As a child of the body, the view's y is given in body coordinates: kBelowTopBar, for example,
  // gives y 0.
  const int y = parent ? area.y - OP_BODY_Y : area.y;
  v.window = WM_CreateWindowAsChild(area.x, y, area.xSize, area.ySize, parent, WM_CF_SHOW, OP_UserViewProc, 0);
  // When the window cannot be created, the record is renewed again, so no half-built view stays,
  // and the call returns 0.
  if (!v.window) {
    v = OpUserView{};
    return 0;
  }
  // The block is set before binding, since OP_ObjectSlot, which the binding uses to skip
  // duplicates, finds nothing while no view block is set.
  v.block = block;
  p.s->open = 1;
  OP_UserViewBind(block);
  for (int k = 0; k < OP_VIEW_SLOTS; ++k) OP_UserViewCreateObject(k);
  // Over the whole screen, dialogs become children of the view so that they appear above it.
  if (v.fullScreen) OP_SetDialogParent(v.window);
  // A dialog already open (a message block's box) stays above the view.
  OP_RaiseTouchDialogs();
  g_opUi.display.pageColorIndex = 5;  // palette slot 5, colour code 250
  return 1;
}

// The background is cleared only where the picture does not cover the view. The picture is drawn
// at the view window's screen origin.
void OP_UserViewPaintBelow() {
  const OpUserView& v = g_opUi.userView;
  // The background colour where the picture leaves room, then the picture at the view's place.
  if (!v.pictureCovers) {
    GUI_SetBkColor(OP_ColorFromCode(OP_CC_BACKGROUND));
    GUI_Clear();
  }
  if (v.picture && OP_WinExists(v.window)) {
    OP_GfxWriteDeviceAt(v.picture, WM_GetWindowOrgX(v.window), WM_GetWindowOrgY(v.window));
  }
}

// A window that belongs to no slot gives null, and so does a slot not marked alone.
const OpViewSlot* OP_UserViewAloneSlot(WM_HWIN window) {
  if (!window) return nullptr;
  for (const OpViewSlot& s : g_opUi.userView.slots) {
    if (s.block && s.window == window) return s.alone ? &s : nullptr;
  }
  return nullptr;
}

// Runs only after a placement was marked. It first records each visible object's screen rectangle
// and returns when none has changed. Then each object of a stand-alone kind is alone when its
// rectangle overlaps no other shown rectangle: x 0..49 and x 40..89 on the same rows overlap
// because 40 <= 49 and 0 <= 89.
void OP_UserViewStandAlone() {
  OpUserView& v = g_opUi.userView;
  if (!v.placesChanged) return;
  v.placesChanged = 0;
  if (!v.block || !OP_WinExists(v.window)) return;
  bool moved = false;
  for (OpViewSlot& s : v.slots) {
    // A hidden or missing window keeps the empty rectangle (x1 < x0), which the overlap test
    // leaves out.
    GUI_RECT r{0, 0, -1, -1};
    if (s.block && OP_WinExists(s.window) && WM_IsVisible(s.window)) WM_GetWindowRectEx(s.window, &r);
    if (std::memcmp(&r, &s.placed, sizeof r) != 0) {
      s.placed = r;
      moved = true;
    }
  }
  if (!moved) return;
  for (OpViewSlot& s : v.slots) {
    const OpObjectKind* kind = s.block ? OP_FindObjectKind(s.type) : nullptr;
    if (!kind || !kind->standsAlone || !OP_WinExists(s.window)) continue;
    bool alone = s.placed.x1 >= s.placed.x0;
    for (const OpViewSlot& o : v.slots) {
      if (&o == &s || o.placed.x1 < o.placed.x0) continue;
      if (o.placed.x0 <= s.placed.x1 && s.placed.x0 <= o.placed.x1 && o.placed.y0 <= s.placed.y1 &&
          s.placed.y0 <= o.placed.y1) {
        alone = false;
      }
    }
    // The window's transparency is changed only when the alone state flips.
    if (alone == (s.alone != 0)) continue;
    s.alone = alone ? 1 : 0;
    // The window stays transparent either way; the constant outline is added only while it is
    // alone.
    WM_SetTransState(s.window, WM_STATUS_TRANSPARENT | (alone ? uint32_t{WM_STATUS_CONST_OUTLINE} : 0u));
  }
}

void OP_UserViewProc(WM_MESSAGE* msg) {
  const OpUserView& v = g_opUi.userView;
  switch (msg->MsgId) {
    case WM_MSG_PAINT:
      OP_UserViewPaintBelow();
      return;
    case WM_MSG_NOTIFY_PARENT:
      for (const OpViewSlot& s : v.slots) {
        // A notification from an object's window reaches that object as a touch, with the
        // notification's value.
        if (s.block && msg->hWinSrc && s.window == msg->hWinSrc) OP_ObjectTouch(s.block, static_cast<int>(msg->Data.v));
      }
      return;
    default:
      WM_DefaultProc(msg);
  }
}

// Acts only on the open view's block. The objects are unbound before the record is renewed, and
// the window handle is saved first because renewing the record clears it. The dialog parent is
// restored before the window is deleted.
void OP_CloseBlockView(uint16_t block) {
  OpUserView& v = g_opUi.userView;
  if (!v.block || v.block != block) return;
  for (const OpViewSlot& s : v.slots) {
    if (OpObjectState* obj = OP_ObjectState(s.block); obj && s.block) {
      obj->slot = 0;
      obj->made = 0;
    }
  }
  UserPage p;
  if (p.get(block)) p.s->open = 0;
  const WM_HWIN window = v.window;
  if (v.fullScreen) OP_SetDialogParent(0);
  v = OpUserView{};
  if (OP_WinExists(window)) WM_DeleteWindow(window);
  OP_CloseOverlays();
}

// --- VUSER: the block ----------------------------------------------------------------------------

void FB_VUSER_Init() {
  // Takes over the block's values and closes any open view, its own or another block's. It then
  // renews the work state and registers the page record as the block's page data.
  UserPage p;
  if (!p.get(g_fbStore.currentBlock)) return;
  OP_TakeOverValues(p.L);
  // A view left from before goes, this block's and the one of the page shown alike.
  if (g_opUi.userView.block) OP_CloseBlockView(g_opUi.userView.block);
  *p.s = UserPageState{};
  p.s->page.type = BLK_TYPE_VUSER;
  g_fbStore.list[p.L.block].pageData = &p.s->page;
  // The first analog output publishes the block's own number.
  if (p.L.analogOutputs > 0) p.L.ao[0] = static_cast<float>(p.L.block);
}

uint8_t FB_VUSER_Param(FbParamRequest* request, uint16_t* badIndex) {
  return OP_BlockParam(request, badIndex, userPagePending);
}

// Pending values are taken over and force a rebuild. The view closes when its page is not shown
// and is built when it is missing. Object requests are then read: a page link ends the cycle, and
// a rebuild request closes and reopens the view.
void FB_VUSER_Run() {
  UserPage p;
  if (!p.get(g_fbStore.currentBlock)) return;
  const uint16_t block = p.L.block;
  bool rebuild = false;
  if (p.s->valuesPending) {
    p.s->valuesPending = 0;
    OP_TakeOverValues(p.L);
    rebuild = true;
  }
  if (!pageShown(block)) {
    if (g_opUi.userView.block == block) OP_CloseBlockView(block);
    return;
  }
  if (g_opUi.userView.block != block) {
    // The page is shown without its view (it was closed at a start-up pass): build it.
    OP_UserViewOpen(block);
    return;
  }
  for (const OpViewSlot& slot : g_opUi.userView.slots) {
    OpObjectState* obj = OP_SlotState(slot);
    if (!obj) continue;
    if (obj->request == OP_OBJ_REQ_PAGE) {
      // A page link: the view goes, the page manager opens the linked block's page.
      obj->request = OP_OBJ_REQ_TAKEN;
      const uint16_t target = obj->target;
      OP_CloseBlockView(block);
      OpPageRequest = target;
      // The remaining slots' requests are not read in this cycle; the view they belonged to is
      // closed.
      return;
    }
    if (obj->request == OP_OBJ_REQ_REBUILD) {
      obj->request = OP_OBJ_REQ_NONE;
      rebuild = true;
    }
  }
  if (rebuild) {
    OP_CloseBlockView(block);
    OP_UserViewOpen(block);
    // Marks in the block's state that the view was rebuilt.
    p.s->rebuilt = 1;
  }
}

// --- VMSG -----------------------------------------------------------------------------------------

namespace {

using OpenMessage = OpMessageBlockBox;

struct MessageBlock {
  FbLayout L;
  MessageBlockState* s = nullptr;
  bool get(uint32_t block) {
    // These counts make sure the texts up to the icon's, the inputs up to hold, the shown output,
    // fp[0] and the work state read below lie inside the block.
    if (!FB_GetLayout(block, &L) || L.type != BLK_TYPE_VMSG || L.texts < VMSG_TEXT_ICON ||
        L.digitalInputs < VMSG_IN_HOLD || L.digitalOutputs < VMSG_OUT_SHOWN || L.floatParams < 1 ||
        L.workWords < BLK_WorkWordsOf<MessageBlockState>()) {
      return false;
    }
    s = &BLK_WorkState<MessageBlockState>(L);
    return true;
  }
};

// Text k of the block as it is stored (16 characters, blanks kept).
const char* rawText(const FbLayout& L, uint16_t k) { return L.text + (k - 1) * FB_TEXT_LEN; }

// Removes trailing blanks only; an all-blank text becomes empty.
void trimRight(char* text) {
  for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = 0;
}

uint16_t* messagePending(const FbLayout& L) {
  return L.workWords * 2u >= sizeof(MessageBlockState) ? &BLK_WorkState<MessageBlockState>(L).valuesPending
                                                        : nullptr;
}

// A negative icon index, or one past the picture table, gives handle 0. The record is set before
// the box opens so that the box writes its answer into messageBlockBox.done; if the box fails to
// open, the record is cleared and the call returns false.
bool openBox(const MessageBlock& m) {
  const MessageBlockState& s = *m.s;
  uint32_t count = 0;
  const FwPicture* pictures = OP_LinkUserPictures(&count);
  const GUI_MEMDEV_Handle icon =
      s.icon >= 0 && pictures && static_cast<uint32_t>(s.icon) < count ? pictures[s.icon].memdev : 0;
  g_opUi.messageBlockBox = OpenMessage{m.L.block, OP_DIALOG_OPEN};
  if (!OP_OpenMessageBoxWithDevice(icon, s.title, s.line1, s.line2, &g_opUi.messageBlockBox.done)) {
    g_opUi.messageBlockBox = OpenMessage{};
    return false;
  }
  // Stays set while the block's box is open; OP_CloseBlockDialog clears it.
  OpAlarmDisplayFlags[1] = 1;
  return true;
}

}  // namespace

// The block number of the open box, or 0 when none is open.
uint16_t OP_OpenMessageBlock() { return g_opUi.messageBlockBox.block; }

void OP_VmsgCompose(uint16_t block) {
  MessageBlock m;
  if (!m.get(block)) return;
  MessageBlockState& s = *m.s;
  // %.16s reads at most one stored text's 16 characters.
  std::snprintf(s.title, sizeof s.title, "%.16s", rawText(m.L, VMSG_TEXT_TITLE));
  trimRight(s.title);
  // Each line joins its two halves as they are stored.
  std::snprintf(s.line1, sizeof s.line1, "%.16s%.16s", rawText(m.L, 3), rawText(m.L, 4));
  std::snprintf(s.line2, sizeof s.line2, "%.16s%.16s", rawText(m.L, 5), rawText(m.L, 6));
  trimRight(s.line1);
  trimRight(s.line2);
  // The icon: a user picture of exactly 50 x 50, else the built-in one.
  const FwPicture* picture = OP_FindUserPicture(rawText(m.L, VMSG_TEXT_ICON));
  uint32_t count = 0;
  const FwPicture* table = OP_LinkUserPictures(&count);
  // The icon is kept as an index into the user picture table; a picture of any other size, or
  // none, gives -1.
  s.icon = picture && picture->xSize == OP_VMSG_ICON_SIZE && picture->ySize == OP_VMSG_ICON_SIZE
               ? static_cast<int16_t>(picture - table)
               : int16_t{-1};
  s.composed = 1;
}

void OP_CloseBlockDialog() {
  // Does nothing unless a block's box is open. The record is cleared before the box is closed.
  if (!g_opUi.messageBlockBox.block) return;
  g_opUi.messageBlockBox = OpenMessage{};
  OP_CloseMessageBox();
  OpAlarmDisplayFlags[1] = 0;
}

void FB_VMSG_Init() {
  MessageBlock m;
  if (!m.get(g_fbStore.currentBlock)) return;
  OP_TakeOverValues(m.L);
  // A box this block left open is closed before the state is renewed.
  if (g_opUi.messageBlockBox.block == m.L.block) OP_CloseBlockDialog();
  *m.s = MessageBlockState{};
  m.s->icon = -1;
  // The shown output is kept through a warm start and cleared otherwise.
  if (!g_fwEng.warmStart && m.L.digitalOutputs > 0) m.L.dout[VMSG_OUT_SHOWN - 1] = 0;
}

uint8_t FB_VMSG_Param(FbParamRequest* request, uint16_t* badIndex) {
  return OP_BlockParam(request, badIndex, messagePending);
}

void FB_VMSG_Run() {
  MessageBlock m;
  if (!m.get(g_fbStore.currentBlock)) return;
  const FbLayout& L = m.L;
  MessageBlockState& s = *m.s;
  FB_ApplyPendingFloats(L.block);
  if (s.valuesPending) {
    s.valuesPending = 0;
    OP_TakeOverValues(L);
  }
  if (!s.composed) OP_VmsgCompose(L.block);
  const bool trigger = BLK_DigitalIn(L, VMSG_IN_TRIGGER - 1) != 0;
  const bool close = BLK_DigitalIn(L, VMSG_IN_CLOSE - 1) != 0;
  const bool blocked = BLK_DigitalIn(L, VMSG_IN_BLOCK - 1) != 0;
  const bool hold = BLK_DigitalIn(L, VMSG_IN_HOLD - 1) != 0;
  // Timed mode applies when the mode word is missing or 0.
  const bool timed = L.wordValues < 1 || L.wv[VMSG_WORD_MODE - 1] == 0;
  const bool rising = trigger && !s.lastTrigger;
  uint16_t& shown = L.dout[VMSG_OUT_SHOWN - 1];
  uint32_t countdown = s.countdown;
  // The trigger.
  if (rising && !blocked) {
    shown = 1;
    // The countdown is fp[0] divided by the block's cycle time, rounded: 5.0 with a cycle time of
    // 0.5 gives 10 runs.
    if (timed) countdown = FW_FloatToU32(std::round(L.fp[0].get() / FB_BlockCycleTime(L.block)));
  } else if (!trigger && timed && countdown == 0) {
    shown = 0;
  }
  if (g_opUi.messageBlockBox.block == L.block) {
    // The open box closes on OK, on "close" and when its time is up; the message is then
    // done. A box closed from outside (the page manager's overlays) comes again.
    const bool done = g_opUi.messageBlockBox.done == OP_DIALOG_OK;
    // A box closed from outside clears only the record; shown stays set, so the box opens again at
    // the next run.
    if (done || g_opUi.messageBlockBox.done != OP_DIALOG_OPEN || close || (timed && countdown == 0)) {
      if (done || close || (timed && countdown == 0)) shown = 0;
      OP_CloseBlockDialog();
    }
  } else if ((shown || (rising && !blocked)) && !close && !hold && g_opUi.messageBlockBox.block < L.block) {
    if (g_opUi.messageBlockBox.block) OP_CloseBlockDialog();
    openBox(m);
  }
  // The countdown falls once per run, after the checks, so a box closes in the run that finds it
  // at 0.
  if (countdown > 0) --countdown;
  s.countdown = countdown;
  s.lastTrigger = trigger ? 1 : 0;
}

// --- The display-object list -------------------------------------------------------------------

void OP_ClearDisplayList() {
  // Unlike OP_CloseBlockView, this leaves the objects' slot fields and the block's open flag as
  // they are, and it also closes the message box and the object dialog.
  OpUserView& v = g_opUi.userView;
  const WM_HWIN window = v.window;
  if (v.fullScreen) OP_SetDialogParent(0);
  v = OpUserView{};
  if (OP_WinExists(window)) WM_DeleteWindow(window);
  OP_CloseBlockDialog();
  OP_ForgetObjectDialog();
}

void OP_ForgetDisplayList() {
  // Renews the records without deleting a window or closing a box.
  g_opUi.userView = OpUserView{};
  g_opUi.messageBlockBox = OpenMessage{};
  OP_ForgetObjectDialog();
}

// --- Type rows ------------------------------------------------------------------------------------

namespace {

constexpr const char* kUserTexts[] = {"VUSER", ""};
// The top-bar and title switches start at 1; every object place starts at 0, 0.
constexpr uint16_t kUserValues[2 + 2 * OP_VIEW_SLOTS] = {1, 1};
constexpr FbTemplate kUserTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VUSER, .analogOutputs = 1, .analogInputs = OP_VIEW_SLOTS, .wordValues = kUserValues,
    .texts = kUserTexts, .workWords = BLK_WorkWordsOf<UserPageState>()});

constexpr FwShortLimit kBar{0, 1}, kX{0, 319}, kY{0, 239};
// Both switches take 0 or 1, and each slot's place pair stays inside x 0..319 and y 0..239.
constexpr FwShortLimit kUserValueLimits[2 + 2 * OP_VIEW_SLOTS] = {
    kBar, kBar, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY,
    kX,   kY,   kX, kY, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY, kX, kY};
constexpr FbLimitTable kUserLimits{.wordValues = kUserValueLimits};

constexpr const char* kMessageTexts[] = {"VMSG", "", "", "", "", "", ""};
// fp[0] is the timed box's duration, which the run divides by the cycle time; it starts at 5.0.
constexpr float kMessageFloats[] = {5.0f};
constexpr uint16_t kMessageValues[] = {0, 0};
constexpr FbTemplate kMessageTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VMSG, .digitalOutputs = 1, .digitalInputs = 4, .floatParams = kMessageFloats,
    .wordValues = kMessageValues, .texts = kMessageTexts, .workWords = BLK_WorkWordsOf<MessageBlockState>()});
constexpr FwFloatLimit kMessageFloatLimits[] = {{.min = 0.0f, .max = 959999.0f, .attribute = 1}};
constexpr FwShortLimit kMessageValueLimits[] = {{0, 1}, {0, 1}};
constexpr FbLimitTable kMessageLimits{.floatParams = kMessageFloatLimits, .wordValues = kMessageValueLimits};

constexpr BlkTypeRow kRows[] = {
    {&kUserTemplate, FB_VUSER_Run, FB_VUSER_Init, FB_VUSER_Param, &kUserLimits, 4},
    {&kMessageTemplate, FB_VMSG_Run, FB_VMSG_Init, FB_VMSG_Param, &kMessageLimits, 2},
};

}  // namespace

// Returns what BLK_RegisterTimeGroupTypes answers for both rows.
bool OP_RegisterUserPageTypes() { return BLK_RegisterTimeGroupTypes(kRows); }
