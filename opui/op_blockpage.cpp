/*
 * Runs the operating interface's block pages: finding the page for a block's type, selecting it
 * and stepping it each cycle. OP_FindBlockPage searches g_opBlockPageTypes, where a second page is
 * listed under the type plus OP_SECOND_PAGE and a word of the block can pick another form of the
 * page; selectPage then resets the page state and the field editor in g_opUi and shows the page's
 * screen. OP_BlockPageProc, the page manager's procedure while a block page is current, works in a
 * fixed order: page requests, a changed block, the top bar, the value editor, time-outs,
 * reselection, the page's own keys, cursor keys and touch, then the page's cycle hook. Field
 * values are found in the block's instance by offset and checked against its size. The helpers at
 * the end serve the single pages: refresh rounds, row text, numbers and float limits.
 */
#include "opui/op_blockpage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "opui/op_blockpage_types.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_format.h"
#include "opui/op_keys.h"
#include "opui/op_links.h"
#include "opui/op_menu.h"
#include "opui/op_services.h"
#include "opui/op_state.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_text.h"

namespace {

// topBarTouch scans blocks 41 to 46 in this order.
constexpr uint16_t kAlarmBlocks = 41;         // alarm slot i is block 41 + i
constexpr int kAlarmSlots = 6;
// In kPageTypes only the VBAR row names a form word; a nonzero word picks the vertical page.
constexpr uint8_t kVbarFormWord = 5;          // VBAR's `Typ`: 0 horizontal, else vertical

// The block types with an operating page, and their second pages (type + 1000).
const OpBlockPageType kPageTypes[] = {
    {BLK_TYPE_TQ_AIPLUS, &g_opInputPage, nullptr, 0},
    {BLK_TYPE_APROG, &g_opProgPage, nullptr, 0},
    {BLK_TYPE_DPROG, &g_opProgPage, nullptr, 0},
    {BLK_TYPE_R_IN, &g_opInputPage, nullptr, 0},
    {BLK_TYPE_CONTR, &g_opCtrlPage, nullptr, 0},
    {BLK_TYPE_CONTR_PLUS, &g_opCtrlPlusPage, nullptr, 0},
    {BLK_TYPE_PIDMA, &g_opCtrlPage, nullptr, 0},
    {BLK_TYPE_VWERT, &g_opValuePage, nullptr, 0},
    {BLK_TYPE_VBAR, &g_opBarPageH, &g_opBarPageV, kVbarFormWord},
    {BLK_TYPE_VTREND, &g_opTrendPage, nullptr, 0},
    {BLK_TYPE_VALARM, &g_opAlarmPage, nullptr, 0},
    {BLK_TYPE_AINP1, &g_opInputPage, nullptr, 0},
    {BLK_TYPE_AINP6, &g_opInputPage, nullptr, 0},
    {BLK_TYPE_UNI_IN, &g_opInputPage, nullptr, 0},
    {BLK_TYPE_VUSER, &g_opUserPage, nullptr, 0},
    {OP_SECOND_PAGE + BLK_TYPE_CONTR, &g_opTunePage, nullptr, 0},
    {OP_SECOND_PAGE + BLK_TYPE_CONTR_PLUS, &g_opTunePage, nullptr, 0},
    {OP_SECOND_PAGE + BLK_TYPE_PIDMA, &g_opPidTunePage, nullptr, 0},
};

// The bytes of a block's instance; false for a missing block or one whose size would run
// past the instance heap.
struct InstanceBytes {
  uint8_t* bytes = nullptr;
  // Bytes: twice the instance's word count from its header.
  uint32_t size = 0;
};
// Leaves *out untouched when it returns false.
bool instanceOf(uint16_t block, InstanceBytes* out) {
  uint16_t* inst = FB_GetInstance(block);
  if (!inst) return false;
  // The instance's start within the heap in words; with start 100 and 20 words it ends at word
  // 120, which must not pass FB_INSTANCE_HEAP_WORDS.
  const uint32_t start = static_cast<uint32_t>(inst - g_fbStore.instanceHeap);
  const uint32_t words = inst[FB_HDR_SIZE];
  if (start + words > FB_INSTANCE_HEAP_WORDS) return false;
  out->bytes = reinterpret_cast<uint8_t*>(inst);
  out->size = words * 2u;
  return true;
}

// 0 for a missing block; callers read a 0 type as no block.
uint16_t typeOf(uint16_t block) {
  const uint16_t* inst = FB_GetInstance(block);
  return inst ? inst[FB_HDR_TYPE] : 0;
}

// The descriptor kinds whose value takes 4 bytes and whose editor gets float limits.
bool isFloatEntry(uint8_t kind) {
  switch (kind & OP_FIELD_KIND_MASK) {
    case OP_FIELD_FLOAT: case OP_FIELD_MINSEC: case OP_FIELD_HMS: case OP_FIELD_DIGITS:
    case OP_FIELD_RECORD:
      return true;
    default:
      return false;
  }
}

// Bytes the value of a field takes in the instance.
uint32_t valueBytes(const OpPageField& f) {
  // A descriptor's kind decides the size before the page field's own kind.
  if (f.descriptor) {
    if (isFloatEntry(f.descriptor->kind)) return 4;
    return (f.descriptor->kind & OP_FIELD_KIND_MASK) == OP_FIELD_BYTE ? 1 : 2;
  }
  switch (f.kind & OP_PF_KIND_MASK) {
    case OP_PF_LINK: case OP_PF_BYTE: return 1;
    case OP_PF_LONG: case OP_PF_FLOAT: case OP_PF_MINSEC: case OP_PF_HMS: case OP_PF_RECORD: return 4;
    default: return 2;
  }
}

// Where a field's value is: the descriptor's own value, or the instance at the offset when
// it lies wholly inside; null otherwise.
void* fieldValue(const OpPageField& f) {
  // A value the descriptor points to is used as it is, without the instance check.
  if (f.descriptor && f.descriptor->value) return f.descriptor->value;
  InstanceBytes inst;
  if (!instanceOf(g_opUi.blockPage.block, &inst)) return nullptr;
  const uint32_t n = valueBytes(f);
  // Offset is compared with size first, then n with what is left, so no sum can wrap: size 40,
  // offset 38 and n 4 leave 2 bytes and give null.
  if (f.offset > inst.size || n > inst.size - f.offset) return nullptr;
  return inst.bytes + f.offset;
}

uint8_t byteAt(const void* p) { return *static_cast<const uint8_t*>(p); }
uint16_t wordAt(const void* p) {
  uint16_t v;
  // Copied byte-wise, as an offset may be odd and the word unaligned.
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool blockHasPage(uint16_t block) {
  const uint16_t type = typeOf(block);
  return type && OP_FindBlockPage(type, block);
}

// A field is selectable when its value is found, a link only when its byte is nonzero, a jump only
// when the block it names has a page.
bool selectable(uint16_t index) {
  const OpPageField* f = OP_PageField(index);
  if (!f) return false;
  const void* v = fieldValue(*f);
  if (!v) return false;
  switch (f->kind & OP_PF_KIND_MASK) {
    case OP_PF_LINK: return byteAt(v) != 0;
    case OP_PF_JUMP: return blockHasPage(wordAt(v));
    default: return true;
  }
}

// Marks a field's part of its row as selected (or not) for the renderer.
void highlight(uint16_t index, bool on) {
  const OpPageField* f = OP_PageField(index);
  if (!f || !f->row) return;
  // Columns are clamped to the row and width 0 runs to the row's end; column 5 with width 4 marks
  // characters 5 to 8.
  const int from = f->column < OP_ROW_CHARS ? f->column : OP_ROW_CHARS;
  int to = f->width ? from + f->width : OP_ROW_CHARS;
  if (to > OP_ROW_CHARS) to = OP_ROW_CHARS;
  for (int i = from; i < to; ++i) f->row->colors[i] = on ? OP_ROW_HIGHLIGHT : OP_ROW_NORMAL;
  // Set so the renderer redraws the row.
  f->row->changed = 1;
}

// Index 0 deselects, since highlight(0) finds no field; selecting the current field again keeps
// its idle count.
void selectField(uint16_t index) {
  OpFieldEditor& fe = g_opUi.fieldEditor;
  if (index == fe.currentField) return;
  highlight(fe.currentField, false);
  highlight(index, true);
  fe.currentField = index;
  fe.idleCycles = 0;
}

bool otherPageExists() {
  const OpBlockPageState& s = g_opUi.blockPage;
  // s.type is the block's own type on both pages, so from a second page the other is the type
  // itself, from a first the type plus OP_SECOND_PAGE.
  return OP_FindBlockPage(s.second ? s.type : static_cast<uint16_t>(s.type + OP_SECOND_PAGE), s.block);
}

bool selectedIsLink() {
  const OpPageField* f = OP_PageField(g_opUi.fieldEditor.currentField);
  if (!f || (f->kind & OP_PF_KIND_MASK) != OP_PF_LINK) return false;
  const void* v = fieldValue(*f);
  return v && byteAt(v) != 0;
}

bool pageRecordLocked(uint16_t block) {
  // Blocks outside the list, and blocks without a page record, count as unlocked.
  if (block >= FB_LIST_SIZE) return false;
  const auto* rec = static_cast<const OpBlockPageData*>(g_fbStore.list[block].pageData);
  return rec && rec->lock != 0;
}

int selectPage(uint16_t block, bool second) {
  const uint16_t type = typeOf(block);
  if (!type) return 0;
  const OpBlockPage* page =
      OP_FindBlockPage(second ? static_cast<uint16_t>(type + OP_SECOND_PAGE) : type, block);
  if (!page) return 0;
  // A running edit is aborted before the state it is bound to is replaced.
  if (g_opUi.fieldEditor.editing) OP_EditAbort();
  OpBlockPageState& s = g_opUi.blockPage;
  // Resetting the whole record also clears refreshStep, the leave and reselect flags and the tag.
  s = OpBlockPageState{};
  s.page = page;
  s.block = block;
  s.type = type;
  s.second = second ? 1 : 0;
  char* tag = nullptr;
  // The tag is the block's text parameter 1; without one it stays empty from the reset.
  if (FB_GetTextParamPtr(block, 1, &tag)) std::memcpy(s.tag, tag, FB_TEXT_LEN);
  OP_ResetFieldEditor();
  OpPageManager& pm = g_opUi.page;
  pm.currentBlock = block;
  pm.current = OP_BlockPageProc;
  if (pm.pageId != OP_PAGE_CALIBRATION_BLOCK) pm.pageId = OP_PAGE_BLOCK;
  // A page that is not built yet shows its screen empty.
  for (OpTextRow& r : g_opUi.pageRows.rows) r = OpTextRow{};
  for (int16_t& b : g_opUi.pageRows.bars) b = 0;
  OP_SetPageTitle(&g_opUi.pageRows.title, s.tag);
  OP_ShowTextScreen(page->screen, 1);
  // The page's open action is only requested here.
  if (page->open) OP_RequestPageAction(page->open);
  return 1;
}

// Returns 1, the procedure's answer for a page that was left, so callers return it directly.
int leavePage() {
  OP_PageLeave();
  return 1;
}

// The edit is over: the field is deselected. A value entered into the field's text is held
// there for a moment, until the block has taken it; otherwise (a cancelled edit, a field that
// shows another value) the page's value is due at once, and its refresh round starts again.
void editFinished() {
  OpFieldEditor& fe = g_opUi.fieldEditor;
  const uint16_t field = fe.currentField;
  fe.editing = 0;
  highlight(field, false);
  // The countdown makes OP_FieldIsHeld report the field, so refreshes leave the entered text
  // alone.
  if (g_opUi.edit.result && g_opUi.edit.text) {
    fe.lastField = static_cast<int16_t>(field);
    fe.lastCountdown = OP_FIELD_HOLD_CYCLES;
  } else {
    fe.lastField = -1;
    fe.lastCountdown = 0;
    g_opUi.blockPage.refreshStep = 0;
  }
  fe.currentField = 0;
}

int runCycle() {
  const OpBlockPageState& s = g_opUi.blockPage;
  // A nonzero answer of the page's cycle hook, which gets the selected field, leaves the page; so
  // does the leave flag OP_BlockPageJump sets.
  if (s.page && s.page->cycle && s.page->cycle(g_opUi.fieldEditor.currentField)) return leavePage();
  return s.leave ? leavePage() : 0;
}

void moveCursor(int direction) {
  const OpBlockPage* page = g_opUi.blockPage.page;
  const int n = OP_PageFieldCount();
  int raw = g_opUi.fieldEditor.currentField + direction;
  // The index wraps across 0, which stands for no field: with 5 fields, 5 + 1 gives 0 and 0 - 1
  // gives 5.
  if (raw > n) raw = 0;
  if (raw < 0) raw = n;
  // A page's cursor hook replaces the default search for the next selectable field.
  uint16_t next = page->cursor ? page->cursor(static_cast<uint16_t>(raw), direction)
                               : OP_NextEditableField(static_cast<uint16_t>(raw), direction);
  // An answer past the last field deselects; with no fields the answer is kept as it is.
  if (n > 0 && next > n) next = 0;
  selectField(next);
}

// Half-open: the right and bottom edges lie outside.
bool inside(const OpRect& r, int x, int y) {
  return x >= r.x && x < r.x + r.xSize && y >= r.y && y < r.y + r.ySize;
}

// A new touch in the body: a field's rectangle selects it, the selected one is entered, a
// touch elsewhere deselects. 1 when the page is to be left.
int bodyTouch() {
  const OpPointerCopy& p = g_opUi.input.pointer;
  const uint16_t n = OP_PageFieldCount();
  uint16_t hit = 0;
  // The first field by index whose rectangle holds the point and that is selectable wins.
  for (uint16_t i = 1; i <= n && !hit; ++i) {
    const OpPageField* f = OP_PageField(i);
    if (f->touch && inside(*f->touch, p.x, p.y) && selectable(i)) hit = i;
  }
  // A touch on the selected field enters it; only an entry that jumps (answer 1) leaves the page.
  if (hit && hit == g_opUi.fieldEditor.currentField) return OP_BlockFieldEnter() == 1;
  // A touch on no field passes 0 and deselects.
  selectField(hit);
  return 0;
}

// The touch zones of the top bar: 1 when the page is left (to the menus).
int topBarTouch() {
  OpBlockPageState& s = g_opUi.blockPage;
  OpPageManager& pm = g_opUi.page;
  switch (OP_TouchZone()) {
    case OP_ZONE_LEFT:
      // Back to the operating pages.
      if (!s.block) return 0;
      // A user view's block view is closed before the page goes.
      if (s.type == BLK_TYPE_VUSER) OP_CloseBlockView(s.block);
      OP_CloseOverlays();
      g_opUi.jump.listRebuild = 1;
      s.page = nullptr;
      pm.current = OP_MenuPageProc;
      OP_PageEnter(0);
      OP_ShowOperatingPages();
      // OP_PageEnter and OP_ShowOperatingPages may bring a block page back; only when another
      // procedure is current is the page counted as left.
      return pm.current == OP_BlockPageProc ? 0 : 1;
    case OP_ZONE_MIDDLE:
      // The clock: the date and time menu, and back to this block from there.
      if (OP_ClockBlank()) return 0;
      if (s.type == BLK_TYPE_VUSER) OP_CloseBlockView(s.block);
      OP_CloseOverlays();
      // The return target makes the date and time menu come back to this block.
      g_opUi.jump.pendingReturn = s.block;
      g_opUi.jump.returnToBlock = 1;
      s.page = nullptr;
      OP_MenuDateTime();
      return 1;
    case OP_ZONE_RIGHT:
      // The status icon: the alarm page of the first alarm slot in use.
      if (g_opUi.statusIcon.request && s.type != BLK_TYPE_VALARM) {
        // The first slot that holds an alarm block is requested through OpPageRequest and the
        // manager's jump; on an alarm page the request is dropped.
        for (int i = 0; i < kAlarmSlots; ++i) {
          const uint16_t b = static_cast<uint16_t>(kAlarmBlocks + i);
          if (typeOf(b) == BLK_TYPE_VALARM) {
            OpPageRequest = b;
            pm.jumpPending = 1;
            break;
          }
        }
      }
      // Cleared whether or not a slot was found.
      g_opUi.statusIcon.request = 0;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

std::span<const OpBlockPageType> OP_BuiltinBlockPageTypes() { return kPageTypes; }
// The lookup table; it starts as the built-in one and can be set to another span.
std::span<const OpBlockPageType> g_opBlockPageTypes = kPageTypes;

const OpBlockPage* OP_FindBlockPage(uint16_t type, uint16_t block) {
  for (const OpBlockPageType& row : g_opBlockPageTypes) {
    if (row.type != type) continue;
    uint16_t* form = nullptr;
    // The form word is read only when the row names both a word and another page; a word that
    // cannot be read keeps the row's page.
    if (row.formWord && row.otherForm && FB_GetWordValuePtr(block, row.formWord, &form) && *form) {
      return row.otherForm;
    }
    // The first row of the type decides; a later row of the same type is never reached.
    return row.page;
  }
  return nullptr;
}

uint16_t OP_PageFieldCount() {
  const OpBlockPage* page = g_opUi.blockPage.page;
  if (!page || !page->fields) return 0;
  const OpFieldTable& t = *page->fields;
  // A live count, where the table has one, is clamped to the table: a count of 12 over 10 rows
  // gives 10.
  const size_t n = t.count ? *t.count : t.fields.size();
  return static_cast<uint16_t>(n < t.fields.size() ? n : t.fields.size());
}

const OpPageField* OP_PageField(uint16_t field) {
  // Fields are numbered from 1; 0 and numbers past the count give null.
  if (field == 0 || field > OP_PageFieldCount()) return nullptr;
  return &g_opUi.blockPage.page->fields->fields[field - 1u];
}

bool OP_FieldIsHeld(uint16_t field) {
  const OpFieldEditor& fe = g_opUi.fieldEditor;
  // Held while being edited, or as the last edited field while its countdown runs.
  return field != 0 && ((fe.editing && fe.currentField == field) ||
                        (fe.lastCountdown && fe.lastField == static_cast<int16_t>(field)));
}

int OP_SelectBlockPage(uint16_t block) { return selectPage(block, false); }

int OP_SelectSecondPage() {
  const OpBlockPageState& s = g_opUi.blockPage;
  // Switches between the shown block's two pages; 0 when nothing is shown or the other page does
  // not exist.
  return s.page ? selectPage(s.block, !s.second) : 0;
}

uint16_t OP_NextEditableField(uint16_t index, int direction) {
  return OP_NextFieldWhere(index, direction, selectable);
}

int OP_BlockPageJump(uint16_t block) {
  OpBlockPageState& s = g_opUi.blockPage;
  // Refused for block 0, blocks past FB_MAX_BLOCK, the block already shown and blocks without a
  // page.
  if (block == 0 || block > FB_MAX_BLOCK || block == s.block || !blockHasPage(block)) return 0;
  g_opUi.jump.returnA = s.block;
  g_opUi.jump.targetA = block;
  g_opUi.jump.flags |= OP_JUMP_A_PENDING;
  g_opUi.page.jumpPending = 1;
  // runCycle leaves the page at the end of this cycle.
  s.leave = 1;
  return 1;
}

// Answers 1 when a jump leaves the page, 0 when the page hook, the other page or an edit took the
// key, -1 when nothing happened.
int OP_BlockFieldEnter() {
  OpBlockPageState& s = g_opUi.blockPage;
  OpFieldEditor& fe = g_opUi.fieldEditor;
  if (!s.page) return -1;
  const uint16_t index = fe.currentField;
  if (s.page->enter) {
    const int r = s.page->enter(index);
    // A page's enter hook goes first; only OP_ENTER_COMMON lets the common handling run.
    if (r != OP_ENTER_COMMON) return r;
  }
  const OpPageField* f = OP_PageField(index);
  if (!f) return -1;
  void* value = fieldValue(*f);
  if (!value) return -1;
  switch (f->kind & OP_PF_KIND_MASK) {
    case OP_PF_JUMP:
      return OP_BlockPageJump(wordAt(value)) ? 1 : -1;
    case OP_PF_LINK:
      return byteAt(value) && OP_SelectSecondPage() ? 0 : -1;
    default:
      break;
  }
  // Fields without a descriptor are not editable, nor is any field of a block whose page record is
  // locked.
  if (!f->descriptor || pageRecordLocked(s.block)) return -1;
  // The editor works on a copy of the field's descriptor, bound to this block's value.
  fe.entry = *f->descriptor;
  fe.entry.value = value;
  fe.entry.block = s.block;
  // With no handler of its own, a parameter field uses its block type's param handler.
  if (!fe.entry.handler && f->paramId) {
    if (const FbTypeRecord* t = FB_GetType(s.type)) fe.entry.handler = t->param;
  }
  if (isFloatEntry(fe.entry.kind) && f->descriptor->limits) {
    const auto* src = static_cast<const FbFloatLimitData*>(f->descriptor->limits);
    fe.floatLimits = *src;
    // Where the limits' attribute pointed into the limits themselves, the copy's points into the
    // copy, not into the descriptor's data.
    if (src->attribute == &src->ownAttribute) fe.floatLimits.attribute = &fe.floatLimits.ownAttribute;
    fe.entry.limits = &fe.floatLimits;
    if ((f->kind & OP_PF_KIND_MASK) == OP_PF_MINSEC && f->extra && f->extra->timeMax) {
      // A min:sec field gets its time maximum from the field's extra data for this block.
      OP_FieldEditorSetTimeField(f->extra->timeMax(s.block));
    }
  }
  if (!OP_EditStart(&fe.entry, static_cast<uint16_t>(f->paramId))) return -1;
  OpTextRow* row = f->row;
  const int column = row && f->column < OP_ROW_CHARS ? f->column : 0;
  int width = f->width ? f->width : OP_ROW_CHARS - column;
  // Clamped to the row: a field without width takes the rest of the row from its column.
  if (column + width > OP_ROW_CHARS) width = OP_ROW_CHARS - column;
  const OpFieldExtra* x = f->extra;
  // A field that shows another value gets no text target, so the editor never writes into its row.
  char* text = row && !(f->kind & OP_PF_SHOWS_OTHER) ? row->text + column : nullptr;
  OP_EditSetTarget(text, row ? &row->changed : nullptr, width,
                   row ? row->colors + column : nullptr, x ? x->textBase : 0, x ? x->records : nullptr,
                   x ? x->recordCount : 0, x ? x->mode : uint8_t{OP_EDIT_MODE_DIALOG});
  fe.editing = 1;
  return 0;
}

int OP_ServePageRequest() {
  const uint16_t block = OpPageRequest;
  if (!block) return 0;
  // The request is consumed first, so it is served at most once.
  OpPageRequest = 0;
  // The manager's jump flag stays only while a jump target is pending.
  g_opUi.page.jumpPending = g_opUi.jump.targetA || g_opUi.jump.targetB ? 1 : 0;
  const OpBlockPageState& s = g_opUi.blockPage;
  // A request for the first page already shown is dropped without reselection.
  if (g_opUi.page.current == OP_BlockPageProc && s.page && s.block == block && !s.second) return 0;
  if (!blockHasPage(block)) return 0;
  if (s.page && s.type == BLK_TYPE_VUSER) OP_CloseBlockView(s.block);
  OP_CloseOverlays();
  return OP_SelectBlockPage(block);
}

void OP_PageExit() {
  OpBlockPageState& s = g_opUi.blockPage;
  s.page = nullptr;
  s.reselect = s.leave = s.altView = 0;
  OpJumpRecord& j = g_opUi.jump;
  // The jump record is cleared only when no target is pending, so a jump under way outlives the
  // page.
  if (!j.targetA && !j.targetB) {
    j.flags = 0;
    j.returnA = j.returnB = 0;
  }
  g_opUi.page.jumpPending = j.targetA || j.targetB ? 1 : 0;
  OP_PageEnter(1);
}

void OP_PageLeave() {
  const OpBlockPageState& s = g_opUi.blockPage;
  // A user view's block view and any overlays are closed before the state is cleared.
  if (s.page && s.type == BLK_TYPE_VUSER) OP_CloseBlockView(s.block);
  OP_CloseOverlays();
  OP_PageExit();
}

// Answers 1 when the page was left, 0 while it stays; each step may end the cycle.
int OP_BlockPageProc(const OpKeyState& k) {
  OpBlockPageState& s = g_opUi.blockPage;
  OpFieldEditor& fe = g_opUi.fieldEditor;
  const OpPageManager& pm = g_opUi.page;
  // A served page request ends this cycle; the new page runs from the next.
  if (OP_ServePageRequest()) return 0;
  // The page shown belongs to the current block, and the block still has it.
  if (!s.page || s.block != pm.currentBlock || typeOf(s.block) != s.type) {
    // A block without a page leaves; a reselected page starts next cycle.
    if (!OP_SelectBlockPage(pm.currentBlock)) return leavePage();
    return 0;
  }
  // 1. The top bar.
  if (topBarTouch()) return 1;
  // A top-bar touch may have switched the procedure or dropped the page without leaving.
  if (pm.current != OP_BlockPageProc || !s.page) return 0;
  // 2. The rotating title, the alternate view.
  OP_RotateTitleText();
  // A release of the function key toggles the alternate view on pages that have one.
  if (s.page->altView && k.functionReleased) s.altView ^= 1;
  // 3. The value editor.
  if (fe.editing) {
    // While editing, keys go only to the editor, and the later steps wait.
    if (OP_EditStep(k)) editFinished();
    return runCycle();
  }
  // 4. Time-outs: a pending jump of path B, a field left alone for a minute.
  const OpJumpRecord& j = g_opUi.jump;
  // With a path B jump pending, keys idle past OP_JUMP_IDLE_CYCLES leave the page.
  if ((j.flags & (OP_JUMP_B_FIRST | OP_JUMP_B_AGAIN)) && (j.targetA || j.targetB) &&
      k.idleTicks > OP_JUMP_IDLE_CYCLES) {
    return leavePage();
  }
  const uint16_t selected = fe.currentField;
  const bool touched = g_opUi.input.pointer.state == OP_POINTER_PRESSED;
  // The field editor gets the last key code with bit 0x80 set while the pointer is pressed.
  OP_FieldEditorCycle(static_cast<uint8_t>(k.lastKeyCode | (touched ? 0x80 : 0)));
  // When the editor deselected the field, its highlight goes too.
  if (selected && !fe.currentField) highlight(selected, false);
  // 5. The page asks to be selected again.
  if ((s.page->changed && *s.page->changed) || s.reselect) {
    // The page's change flag is cleared first, so one change reselects once.
    if (s.page->changed) *s.page->changed = 0;
    s.reselect = 0;
    return selectPage(s.block, s.second) ? 0 : leavePage();
  }
  // 6. The page's own keys.
  if (s.page->keys && s.page->keys(k)) return leavePage();
  // 7. Keys and touch.
  const uint8_t pointerBefore = s.lastPointer;
  s.lastPointer = g_opUi.input.pointer.state;
  // While a touch window is open, keys and touch are not handled here.
  if (!OP_TouchWindowOpen()) {
    if (OP_IsShortPress(k.enterReleased)) {
      if (OP_BlockFieldEnter() == 1) return leavePage();
      // An edit just started runs the page's cycle at once.
      if (fe.editing) return runCycle();
    } else if (OP_IsShortPress(k.exitReleased)) {
      // Exit leaves unless the selected field is a set link and the other page exists; then it
      // switches to that page.
      if (!otherPageExists() || !selectedIsLink()) return leavePage();
      OP_SelectSecondPage();
      return 0;
    }
    if (OP_KeyStepEvent(k, OP_KEY_DOWN)) {
      moveCursor(1);
    } else if (OP_KeyStepEvent(k, OP_KEY_UP)) {
      moveCursor(-1);
    }
    const OpPointerCopy& p = g_opUi.input.pointer;
    if (touched && pointerBefore != OP_POINTER_PRESSED && p.y >= OP_BODY_Y && bodyTouch()) {
      return leavePage();
    }
    // The page's key hook gets the field as a 0-based index.
    if ((k.holdFunction || k.functionReleased) && fe.currentField && s.page->key1) {
      s.page->key1(fe.currentField - 1, k);
    }
  }
  // 8. The programmer's first field is redrawn every cycle; then the page's own cycle.
  if (s.page->screen == 2 && fe.currentField == 1) {
    if (const OpPageField* f = OP_PageField(1); f && f->row) f->row->changed = 1;
  }
  return runCycle();
}

// --- What the block pages share -------------------------------------------------------------

int OP_BlockRefreshStep(int steps, uint8_t* request) {
  // Hands out 0 to steps-1, one per call, then -1; with steps 3 that is 0, 1, 2, -1. A request
  // raised meanwhile makes that -1 call restart the round, so the next gives 0; each round's start
  // clears the request.
  uint16_t& step = g_opUi.blockPage.refreshStep;
  if (step < steps) {
    if (step == 0 && request) *request = 0;
    return step++;
  }
  if (request && *request) {
    *request = 0;
    step = 0;
  }
  return -1;
}

bool OP_RefreshSkips(uint16_t field, uint8_t* request) {
  // A held field is skipped, and the request set so another round follows the hold.
  if (!OP_FieldIsHeld(field)) return false;
  if (request) *request = 1;
  return true;
}

bool OP_KeyStepEvent(const OpKeyState& keys, uint8_t key) {
  // Any key other than OP_KEY_DOWN is treated as up.
  const bool down = key == OP_KEY_DOWN;
  if (down ? keys.downStep : keys.upStep) return true;
  const uint8_t hold = down ? keys.holdDown : keys.holdUp;
  // Besides the step event, a held key repeats from OP_KEY_REPEAT_START on, at every
  // OP_KEY_REPEAT_EVERY-th hold count.
  return keys.lastKeyCode == key && hold >= OP_KEY_REPEAT_START && hold % OP_KEY_REPEAT_EVERY == 0;
}

const char* OP_ListText(uint16_t firstId, int index, int count) {
  // An index outside 0 to count-1 gives a placeholder instead of an unrelated text.
  if (index < 0 || index >= count) return "??????";
  return FW_GetText(static_cast<uint32_t>(firstId + index));
}

void OP_RowPrintf(OpTextRow* row, const char* format, ...) {
  if (!row) return;
  va_list args;
  va_start(args, format);
  // Truncated to the row's buffer and always terminated.
  std::vsnprintf(row->text, sizeof row->text, format, args);
  va_end(args);
  row->changed = 1;
}

void OP_RowPut(OpTextRow* row, int column, int width, const char* text) {
  if (!row || column < 0 || column >= OP_ROW_CHARS || width <= 0) return;
  // The field is cut at the row's end.
  if (column + width > OP_ROW_CHARS) width = OP_ROW_CHARS - column;
  const size_t have = std::strlen(row->text);
  // A shorter row is padded with spaces up to the column.
  for (size_t i = have; i < static_cast<size_t>(column); ++i) row->text[i] = ' ';
  size_t n = text ? std::strlen(text) : 0;
  if (n > static_cast<size_t>(width)) n = static_cast<size_t>(width);
  if (n) std::memcpy(row->text + column, text, n);
  // The rest of the field is blanked.
  std::memset(row->text + column + n, ' ', static_cast<size_t>(width) - n);
  // The row is terminated after the field only when its old text ended before the field's end, so
  // text after the field stays: row "AB", column 5, width 3, text "X" gives "AB   X  ".
  if (have < static_cast<size_t>(column + width)) row->text[column + width] = 0;
  row->changed = 1;
}

const char* OP_NumberText(char* out, int width, float value, int decimals) {
  // out must hold width + 1 characters; the number is right-aligned over the full width.
  OP_FormatNumber(out, width, value, decimals, OP_ALIGN_RIGHT, width);
  out[width] = 0;
  return out;
}

void OP_RowNumber(OpTextRow* row, int column, int width, float value, int decimals) {
  char text[OP_ROW_CHARS + 1];
  // Width clamped to the row; a width of 0 or less writes nothing.
  if (width > OP_ROW_CHARS) width = OP_ROW_CHARS;
  if (width <= 0) return;
  OP_RowPut(row, column, width, OP_NumberText(text, width, value, decimals));
}

void OP_SetFloatLimits(FbFloatLimitData* limits, float a, float b, int decimals) {
  // The bounds may come in either order and decimals are clamped to 0..3: bounds 10 and -5 with 5
  // decimals give min -5, max 10 and attribute 3.
  limits->min = a < b ? a : b;
  limits->max = a < b ? b : a;
  limits->minFn = limits->maxFn = nullptr;
  limits->ownAttribute = static_cast<uint16_t>(decimals < 0 ? 0 : decimals > 3 ? 3 : decimals);
  // The attribute points at the limits' own field, which OP_BlockFieldEnter repoints when it
  // copies the limits.
  limits->attribute = &limits->ownAttribute;
}
