/*
 * Runs the operating page of a programmer block (text screen 2) and, on request, the segment table
 * of its program (text screen 7). The page redraws one of six steps a cycle through
 * OP_BlockRefreshStep. Its five fields edit copies in g_opUi.progFields, and commit functions
 * installed after the common enter turn a finished value into a request in the block's ProgPage
 * record. Entering the program field raises tableRequest, and refresh then opens the table: the
 * block is asked to list its data blocks, and the lines are counted and built after a delay. While
 * the table is open, tableKeys moves the cursor, starts line edits and closes the table.
 * tableCycle ends edits, rebuilds and restores the page when the block clears tableOpen.
 */
#include "opui/op_pages_prog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "blocks/prog/prog_page.h"
#include "opui/op_blockpage.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_format.h"
#include "opui/op_keys.h"
#include "opui/op_services.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_types.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_numeric.h"
#include "runtime/fw_text.h"
#include "runtime/fw_text_ids.h"

namespace {

// --- Rows ------------------------------------------------------------------------------------

// Rows of the programmer page (text screen 2).
enum : uint8_t {
  // Time values have a label row and a value row of their own (segment rest, run time, remaining
  // time).
  kRowProgram = 0, kRowPv = 1, kRowSegment = 2, kRowOutput = 3, kRowTracks = 4, kRowRange = 5,
  kRowSegRemLabel = 6, kRowSegRem = 7, kRowRunLabel = 8, kRowRun = 9, kRowRemLabel = 10, kRowRem = 11,
  kRowMode = 12, kRowHalt = 13, kRowState = 14,
};
// Widths in characters of number fields, of each end of the range row and of time texts.
constexpr int kNumberChars = 7, kRangeChars = 10, kTimeChars = 9;
// Counts of the list texts handed to OP_ListText for the state, mode, halt and segment-type lists.
constexpr int kStates = 10, kModes = 2, kHalts = 2, kSegmentTypes = 8;
// The segment number stands in its column behind the label (a tab between them), so that a
// number of three digits does not run into the label's colon.
constexpr int kSegmentColumn = 9;              // "Segment:\t%3d"
constexpr int kModeChars = 8, kStateChars = 9; // the longest texts ("manual  ", "programme")

// No bound check: i must be one of the kRow values.
constexpr OpTextRow* row(int i) { return &g_opUi.pageRows.rows[i]; }

// Screen positions of the fields: program, segment, output, mode, state.
constexpr OpRect kRects[] = {
    {0, 60, 320, 22}, {160, 82, 160, 22}, {0, 104, 160, 22}, {0, 214, 100, 22}, {200, 214, 120, 22},
};

// --- The programmer -----------------------------------------------------------------------------

// The records of the page's programmer; `page` is null for another block.
ProgPageRecords pageRecords() { return PROG_PageRecordsOf(g_opUi.blockPage.block); }
// Null when the page's block is not a programmer, so every handler below checks it first.
ProgPage* pageRecord() { return pageRecords().page; }
bool isDigital(const ProgPage& p) { return p.outputKind.get() == PROG_KIND_DIGITAL; }
// Missing values are marked by FW_NO_VALUE and compared exactly.
bool noValue(float v) { return v == FW_NO_VALUE; }

// A time of the programmer's unit (0: minutes, shown hours:minutes:seconds; 1: seconds,
// shown minutes:seconds) in the page's field width.
void timeText(char* out, int outlen, float value, bool seconds, bool up) {
  // `up` rounds to whole seconds upward, otherwise downward (see OP_ProgTimeText at the end).
  OP_ProgTimeText(out, outlen, value, seconds, up, kTimeChars);
}

// --- Edit targets of the page's fields -------------------------------------------------------------
// The fields carry values of their own (the pages' record's), loaded from the page record
// when a field is entered; the finished value becomes the record's request.

constexpr OpProgFieldValues& targets = g_opUi.progFields;

// The commands the block offers now, as a discrete set.
bool commandOffered(uint16_t block, int command) {
  // Run and stop share one offer bit; search depends on PROG_PageSearch, not on the control word.
  const uint16_t control = PROG_PageControl(block);
  switch (command) {
    case PROG_CMD_STOP:
    case PROG_CMD_RUN: return (control & PROG_OFFER_RUN_STOP) != 0;
    case PROG_CMD_RESET: return (control & PROG_OFFER_RESET) != 0;
    case PROG_CMD_SEARCH: return PROG_PageSearch(block) != 0;
    default: return false;
  }
}
// The two limit functions of the discrete command set: noCommand gives -1 for every value, and
// commandItself gives the value back only while the block offers that command, -1 otherwise.
int16_t commandItself(uint16_t block, int16_t value) { return commandOffered(block, value) ? value : -1; }
int16_t noCommand(uint16_t, int16_t) { return -1; }
const FwShortLimit kCommandLimits{FW_LIMIT_DISCRETE, FW_LIMIT_DISCRETE, noCommand, commandItself};

// The entries point at the page's own copies and limit records, so an edit never touches the block
// record until a commit runs.
const FbValueEntry kPresetEntry{FB_KIND_FLOAT, 0, &targets.preset, nullptr, &targets.presetLimits, 0, 0};
const FbValueEntry kManualEntry{FB_KIND_FLOAT, 0, &targets.manual, nullptr, &targets.manualLimits, 0, 0};
const FbValueEntry kCommandEntry{FB_KIND_WORD, 0, &targets.command, nullptr, &kCommandLimits, 0, 0};
const OpFieldExtra kCommandExtra{FW_TXT_PROG_STATE, nullptr, 0, OP_EDIT_MODE_DIALOG, nullptr};

// Refuses the edit without a page record or with the no-value mark; otherwise stores the value and
// raises the matching request flag in the record.
int commitPreset(const FbValueEntry*, uint16_t, float value) {
  ProgPage* p = pageRecord();
  if (!p || noValue(value)) return FW_POST_BAD;
  p->newPresetValue = value;
  p->presetRequest = 1;
  return FW_POST_OK;
}
int commitManual(const FbValueEntry*, uint16_t, float value) {
  ProgPage* p = pageRecord();
  if (!p || noValue(value)) return FW_POST_BAD;
  p->newManualValue = value;
  p->manualValueRequest = 1;
  return FW_POST_OK;
}
// The command comes as a float and is checked against the offer again here, because what the block
// offers can change while the dialog is open.
int commitCommand(const FbValueEntry*, uint16_t, float value) {
  ProgPage* p = pageRecord();
  const int command = FW_FloatToI32(value);
  if (!p || !commandOffered(g_opUi.blockPage.block, command)) return FW_POST_BAD;
  p->command = static_cast<uint16_t>(command);
  return FW_POST_OK;
}

constexpr uint32_t kTypeByte = FB_HDR_TYPE * 2;   // a field without a value of its own
// Order: program, segment, output, mode, state, the same order as kRects and as available(). The
// program and mode fields carry no entry: progEnter acts on them directly.
const OpPageField kFields[] = {
    {nullptr, nullptr, kTypeByte, OP_PF_WORD, &kRects[0], row(kRowProgram), 0, 0, 0},
    {&kPresetEntry, nullptr, 0, OP_PF_FLOAT, &kRects[1], row(kRowSegment), kSegmentColumn, 3, 0},
    {&kManualEntry, nullptr, 0, OP_PF_FLOAT, &kRects[2], row(kRowOutput), 0, kNumberChars, 0},
    {nullptr, nullptr, kTypeByte, OP_PF_WORD, &kRects[3], row(kRowMode), 0, kModeChars, 0},
    {&kCommandEntry, &kCommandExtra, 0, OP_PF_WORD, &kRects[4], row(kRowState), 0, kStateChars, 0},
};
// The count is set to 0 while the segment table is open, which hides these fields, and back to
// OP_PROG_FIELDS when it closes.
const OpFieldTable kTable{&g_opUi.progPage.fieldCount, kFields};

// The program field is always reachable; with the record's lock set no other field is. Segment
// needs a preset not taken from an input and some control offered, output needs manual mode, mode
// needs manual not locked, and state needs control or search.
bool available(uint16_t block, const ProgPage& p, uint16_t field) {
  if (field == OP_PROG_FIELD_PROGRAM) return true;
  if (p.lock) return false;
  switch (field) {
    case OP_PROG_FIELD_SEGMENT: return !p.presetFromInput && PROG_PageControl(block) != 0;
    case OP_PROG_FIELD_OUTPUT: return p.manual != 0;
    case OP_PROG_FIELD_MODE: return !p.manualLocked;
    case OP_PROG_FIELD_STATE: return PROG_PageControl(block) != 0 || PROG_PageSearch(block) != 0;
    default: return false;
  }
}

// Gives 0 without a page record; otherwise OP_NextFieldWhere steps over fields that available()
// refuses now.
uint16_t progCursor(uint16_t index, int direction) {
  const ProgPage* p = pageRecord();
  if (!p) return 0;
  const uint16_t block = g_opUi.blockPage.block;
  return OP_NextFieldWhere(index, direction, [p, block](uint16_t i) { return available(block, *p, i); });
}

void refreshNow(uint16_t field);

// Returns -1 to refuse, 0 when the field is handled here, and OP_ENTER_COMMON when the common
// editor should edit the field's entry after the copies and limits are loaded.
int progEnter(uint16_t field) {
  const uint16_t block = g_opUi.blockPage.block;
  ProgPage* record = pageRecord();
  if (!record || g_opUi.segmentTable.open || !available(block, *record, field)) return -1;
  ProgPage& p = *record;
  switch (field) {
    case OP_PROG_FIELD_PROGRAM:
      // The table's request; the page routine opens the table at once.
      p.tableRequest = 1;
      // Running refresh at once lets it clear tableRequest and call openTable within this cycle.
      refreshNow(field);
      return 0;
    case OP_PROG_FIELD_MODE:
      // Toggles against the current mode; resetting the refresh step puts the round back at its
      // first step.
      p.manualRequest = p.manual ? PROG_MANUAL_OFF : PROG_MANUAL_ON;
      g_opUi.blockPage.refreshStep = 0;
      return 0;
    case OP_PROG_FIELD_SEGMENT: {
      // The preset gets the block's range with 0 decimals.
      const float high = p.presetMax.get();
      targets.preset = p.presetValue.get();
      OP_SetFloatLimits(&targets.presetLimits, p.presetMin.get(), high, 0);
      break;
    }
    case OP_PROG_FIELD_OUTPUT:
      targets.manual = p.output.get();
      if (isDigital(p)) {
        // Six tracks, entered bit by bit.
        OP_SetFloatLimits(&targets.manualLimits, 0.0f, FW_MARK_SIX_DIGITS_A, 0);
      } else {
        // Analog output edits within the range w0..w100 with the block's decimals.
        OP_SetFloatLimits(&targets.manualLimits, p.w0.get(), p.w100.get(), p.dp);
      }
      break;
    case OP_PROG_FIELD_STATE:
      // The dialog starts at the page state currently shown.
      targets.command = p.pageState;
      break;
    default:
      return -1;
  }
  return OP_ENTER_COMMON;
}

// The page's commit for the edit that the common enter started.
void installCommit(uint16_t field) {
  OpEditState& e = g_opUi.edit;
  if (!g_opUi.fieldEditor.editing || !e.active || e.commit != OP_ValueCommit) return;
  if (field == OP_PROG_FIELD_SEGMENT) e.commit = commitPreset;
  if (field == OP_PROG_FIELD_OUTPUT) e.commit = commitManual;
  if (field == OP_PROG_FIELD_STATE) e.commit = commitCommand;
}

// --- The page's steps ---------------------------------------------------------------------------

void pageStep(const ProgPageRecords& r, int step) {
  ProgPage& p = *r.page;
  uint8_t* request = &p.updated;
  const bool digital = isDigital(p);
  const bool seconds = p.timeUnit != 0;
  char a[16], b[16];
  switch (step) {
    case 0: {
      char name[OP_RECORD_LABEL_CHARS + 1];
      OP_FormatRecordLabel(name, p.progNo, r.names.count, r.names.blocks);
      OP_RowPrintf(row(kRowProgram), "%s", name);
      break;
    }
    case 1: {
      const float pv = p.xVal.get();
      // Digital programmers and missing process values leave the row blank.
      if (!digital && !noValue(pv)) {
        OP_RowPrintf(row(kRowPv), "%s %s", FW_GetText(FW_TXT_PROG_PV),
                     OP_NumberText(a, kNumberChars, pv, p.dp));
      } else {
        OP_RowPrintf(row(kRowPv), "%s", "");
      }
      if (!OP_RefreshSkips(OP_PROG_FIELD_SEGMENT, request)) {
        OP_RowPrintf(row(kRowSegment), "%s\t%3d", FW_GetText(FW_TXT_PROG_SEGMENT), p.segNo);
      }
      if (!OP_RefreshSkips(OP_PROG_FIELD_OUTPUT, request)) {
        if (digital) {
          // The digital output shows its six tracks as digits with leading zeros, e.g. 101 gives
          // "000101", under the "6 . . . . 1" ruler of kRowTracks.
          OP_RowPrintf(row(kRowOutput), "%06.0f", static_cast<double>(p.output.get()));
        } else {
          OP_RowPrintf(row(kRowOutput), "%s", OP_NumberText(a, kNumberChars, p.output.get(), p.dp));
        }
      }
      OP_RowPrintf(row(kRowTracks), "%s", digital ? "6 . . . . 1" : "");
      break;
    }
    case 2:
      if (digital) {
        OP_RowPrintf(row(kRowRange), "%s", "");
      } else {
        OP_RowPrintf(row(kRowRange), "%s...%s", OP_NumberText(a, kRangeChars, p.w0.get(), p.dp),
                     OP_NumberText(b, kRangeChars, p.w100.get(), p.dp));
      }
      break;
    case 3: {
      // Each time label has its seconds variant at the next text id, chosen by the time unit.
      OP_RowPrintf(row(kRowSegRemLabel), "%s", FW_GetText(FW_TXT_PROG_TSEGREM_H + (seconds ? 1 : 0)));
      const float rest = p.segRes.get();
      if (noValue(rest)) {
        a[0] = 0;
      } else {
        // Remaining times round up and the run time rounds down.
        timeText(a, sizeof a, rest, seconds, true);
      }
      OP_RowPrintf(row(kRowSegRem), "%s", a);
      OP_RowPrintf(row(kRowRunLabel), "%s", FW_GetText(FW_TXT_PROG_TRUN_H + (seconds ? 1 : 0)));
      timeText(a, sizeof a, p.tNetto.get(), seconds, false);
      OP_RowPrintf(row(kRowRun), "%s", a);
      break;
    }
    case 4:
      OP_RowPrintf(row(kRowRemLabel), "%s", FW_GetText(FW_TXT_PROG_TREM_H + (seconds ? 1 : 0)));
      timeText(a, sizeof a, p.tRest.get(), seconds, true);
      OP_RowPrintf(row(kRowRem), "%s", a);
      break;
    case 5:
      OP_RowPrintf(row(kRowMode), "%s", OP_ListText(FW_TXT_PROG_MODE, p.manual, kModes));
      // Halt text 1 only when runStatus is 1, text 0 for every other status.
      OP_RowPrintf(row(kRowHalt), "%s", OP_ListText(FW_TXT_PROG_HALT, p.runStatus == 1 ? 1 : 0, kHalts));
      if (!OP_RefreshSkips(OP_PROG_FIELD_STATE, request)) {
        OP_RowPrintf(row(kRowState), "%s", OP_ListText(FW_TXT_PROG_STATE, p.pageState, kStates));
      }
      break;
    default:
      break;
  }
}

// --- The segment table ---------------------------------------------------------------------------

enum class LineKind : uint8_t { None, Recipe, Start, Type, Time, Value };

// What a line of the table stands for.
struct Line {
  // What the line shows and edits: RecEdt, the start value, or a segment's type, time or target
  // value.
  LineKind kind = LineKind::None;
  uint16_t block = 0;     // the block whose parameter it shows
  // Float index 2*seg for Time and 2*seg+1 for Value, word index seg for Type, 0 for the start
  // value.
  uint16_t index = 0;     // float or word parameter index
  uint16_t segment = 0;   // 1-based over the program
  // Layout of `block`, giving its parameter arrays and type.
  FbLayout L;
};

// With `first` (the first data block's type) set, every block must have that type. Without it, the
// type must be DPROGD for a digital table and APROGD or APRGD2 for an analog one.
bool dataTypeFits(const OpSegmentTable& t, uint16_t type, uint16_t first) {
  if (first) return type == first;
  return t.digital ? type == BLK_TYPE_DPROGD : type == BLK_TYPE_APROGD || type == BLK_TYPE_APRGD2;
}

// Each data block holds PROG_SEGMENTS_PER_BLOCK segments of two lines (time, value) or three
// (type, time, value).
uint16_t linesPerBlock(const OpSegmentTable& t) { return PROG_SEGMENTS_PER_BLOCK * (t.typed ? 3 : 2); }

// The data block of table position k (0 = the first segment line), false past the list's end,
// at a zero entry or at a block that is missing or of another type.
bool dataBlockOf(const ProgPage& p, const OpSegmentTable& t, uint32_t k, FbLayout* L) {
  // Position k lies in list entry k / linesPerBlock, e.g. with S segments a block and typed lines,
  // k = 3*S + 4 falls in entry 1.
  const uint32_t b = k / linesPerBlock(t);
  if (b >= PROG_PAGE_LIST_SIZE || p.dataBlocks[b] == 0) return false;
  FbLayout first;
  // The first block is checked on every call, and later blocks must match its type, hold two
  // floats a segment and, when typed, one word a segment.
  if (!FB_GetLayout(p.dataBlocks[0], &first) || !dataTypeFits(t, first.type, 0)) return false;
  return FB_GetLayout(p.dataBlocks[b], L) && dataTypeFits(t, L->type, first.type) &&
         L->floatParams >= 2 * PROG_SEGMENTS_PER_BLOCK &&
         (!t.typed || L->wordParams >= PROG_SEGMENTS_PER_BLOCK);
}

bool resolveLine(const ProgPage& p, uint16_t n, Line* out) {
  const OpSegmentTable& t = g_opUi.segmentTable;
  Line l;
  if (n == 1) {
    l.kind = LineKind::Recipe;
    l.block = g_opUi.blockPage.block;
  } else if (n == 2) {
    if (!FB_GetLayout(g_opUi.blockPage.block, &l.L) || l.L.floatParams == 0) return false;
    l.kind = LineKind::Start;
    l.block = g_opUi.blockPage.block;
  } else if (n >= 3) {
    const uint32_t k = n - 3u;
    if (!dataBlockOf(p, t, k, &l.L)) return false;
    const uint32_t m = k % linesPerBlock(t);
    const uint32_t per = t.typed ? 3 : 2;
    const uint32_t seg = m / per, part = m % per;
    l.block = l.L.block;
    // Numbering continues over blocks: block b starts at segment b*S+1.
    l.segment = static_cast<uint16_t>(k / linesPerBlock(t) * PROG_SEGMENTS_PER_BLOCK + seg + 1);
    if (t.typed && part == 0) {
      l.kind = LineKind::Type;
      l.index = static_cast<uint16_t>(seg);
    } else {
      const bool time = part == (t.typed ? 1u : 0u);
      l.kind = time ? LineKind::Time : LineKind::Value;
      l.index = static_cast<uint16_t>(2 * seg + (time ? 0 : 1));
    }
  } else {
    return false;
  }
  *out = l;
  return true;
}

// Reads the entry floatParams + index, the same word or float that descriptorOf hands to the
// editor, so the table shows what it edits.
float pendingFloat(const Line& l) { return l.L.fp[l.L.floatParams + l.index].get(); }
uint16_t pendingWord(const Line& l) { return l.L.wp[l.L.wordParams + l.index]; }

// A rate segment: its time value is a rate.
bool isRate(uint16_t type) { return type == PROG_SEG_RATE || type == PROG_SEG_RATE_WAIT; }

void labelOf(const Line& l, char* out, size_t outlen) {
  const bool digital = g_opUi.segmentTable.digital;
  switch (l.kind) {
    case LineKind::Recipe: std::snprintf(out, outlen, "RecEdt"); break;
    case LineKind::Start: std::snprintf(out, outlen, "%s", digital ? "D 0" : "Wp 0"); break;
    case LineKind::Type: std::snprintf(out, outlen, "Typ %d", l.segment); break;
    case LineKind::Time: {
      // A time line is labelled as a rate when its segment's type word (word index index/2) names
      // a rate type, and only if that word exists.
      const bool rate = g_opUi.segmentTable.typed && l.L.wordParams > l.index / 2 &&
                        isRate(l.L.wp[l.L.wordParams + l.index / 2]);
      std::snprintf(out, outlen, "%s %d", rate ? "Rt" : "Tp", l.segment);
      break;
    }
    case LineKind::Value: std::snprintf(out, outlen, "%s %d", digital ? "D" : "Wp", l.segment); break;
    default: out[0] = 0; break;
  }
}

// The float limit record of a line's parameter, or null.
const FwFloatLimit* floatLimitOf(const Line& l) {
  // Null when the type, its limits or a limit for this index is missing; callers then format with
  // 0 decimals or refuse the edit.
  const FbTypeRecord* t = FB_GetType(l.L.type);
  if (!t || !t->limits || l.index >= t->limits->floatParams.size()) return nullptr;
  return &t->limits->floatParams[l.index];
}
bool carries(const FwFloatLimit* r, float tag) { return r && (r->min == tag || r->max == tag); }

// The value of a line in `width` characters, right-aligned.
void valueOf(const Line& l, int width, char* out, size_t outlen) {
  char text[32];
  switch (l.kind) {
    case LineKind::Recipe:
      std::snprintf(text, sizeof text, "%d", g_opUi.segmentTable.recipe);
      break;
    case LineKind::Type:
      std::snprintf(text, sizeof text, "%s", OP_ListText(FW_TXT_SEG_TYPE, pendingWord(l), kSegmentTypes));
      break;
    case LineKind::Start:
    case LineKind::Time:
    case LineKind::Value: {
      const float v = pendingFloat(l);
      const FwFloatLimit* r = floatLimitOf(l);
      // Marker values in a limit's min or max choose the format: six digits (or "----" without a
      // value), minutes:seconds, or a plain number.
      if (carries(r, FW_MARK_SIX_DIGITS_A) || carries(r, FW_MARK_SIX_DIGITS_B)) {
        if (noValue(v)) {
          std::snprintf(text, sizeof text, "----");
        } else {
          std::snprintf(text, sizeof text, "%06.0f", static_cast<double>(v));
        }
      } else if (carries(r, FW_MARK_MINUTES_SECONDS)) {
        OP_FormatMinSec(v, 0, text, sizeof text);
      } else {
        // An attribute up to 3 is the decimal count itself. A larger one indexes the block's base
        // words, whose low two bits give it, e.g. base value 5 gives 1 decimal. Out of range means
        // 0.
        const int decimals = !r ? 0 : r->attribute <= 3 ? r->attribute
                             : r->attribute < l.L.size  ? (l.L.base[r->attribute] & 3)
                                                        : 0;
        OP_NumberText(text, OP_NUMBER_CHARS, v, decimals);
      }
      break;
    }
    default:
      std::snprintf(text, sizeof text, "??????");
      break;
  }
  // Leading blanks are dropped, then the text is right-aligned and cut to width, e.g. "12.5" in 15
  // gives eleven blanks before it.
  const char* t = text;
  while (*t == ' ') ++t;
  std::snprintf(out, outlen, "%*.*s", width, width, t);
}

// The edit descriptor of a line: the pending copy of its parameter, the type's handler and
// limit record (a float's attribute resolved); the RecEdt line edits the page's own word.
bool descriptorOf(const Line& l, FbValueEntry* e, FbFloatLimitData* lim, int16_t* id) {
  *e = FbValueEntry{};
  e->block = l.block;
  const FbTypeRecord* type = FB_GetType(l.L.type);
  switch (l.kind) {
    case LineKind::Recipe: {
      const ProgPage* p = pageRecord();
      if (!p) return false;
      // The program range is 1..progNoMax, never below 1. The line edits the table's recipe copy,
      // and startLineEdit swaps in commitRecipe.
      targets.recipeLimits = FwShortLimit{1, static_cast<int16_t>(p->progNoMax < 1 ? 1 : p->progNoMax)};
      targets.recipe = g_opUi.segmentTable.recipe;
      e->kind = FB_KIND_WORD;
      e->value = &targets.recipe;
      e->limits = &targets.recipeLimits;
      *id = 0;
      return true;
    }
    case LineKind::Type:
      // A type line edits the pending word directly, under the type's word limit and parameter
      // handler.
      if (!type || !type->limits || l.index >= type->limits->wordParams.size()) return false;
      e->kind = FB_KIND_WORD;
      e->value = &l.L.wp[l.L.wordParams + l.index];
      e->limits = &type->limits->wordParams[l.index];
      e->handler = type->param;
      *id = static_cast<int16_t>(FB_ID_WORD + l.index);
      return true;
    case LineKind::Start:
    case LineKind::Time:
    case LineKind::Value: {
      const FwFloatLimit* r = floatLimitOf(l);
      if (!type || !r) return false;
      *lim = FbFloatLimitData{r->min, r->max, r->minFn, r->maxFn, nullptr, r->attribute};
      lim->attribute = r->attribute <= 3 ? &lim->ownAttribute
                       : r->attribute < l.L.size ? &l.L.base[r->attribute]
                                                 : &lim->ownAttribute;
      if (r->attribute > 3 && lim->attribute == &lim->ownAttribute) lim->ownAttribute = 0;
      e->kind = FB_KIND_FLOAT;
      e->value = &l.L.fp[l.L.floatParams + l.index];
      e->limits = lim;
      e->handler = type->param;
      *id = static_cast<int16_t>(FB_ID_FLOAT + l.index);
      return true;
    }
    default:
      return false;
  }
}

// From OP_SEGMENT_NARROW lines on, the value column is 15 characters instead of 17.
int valueWidth() { return g_opUi.segmentTable.count >= OP_SEGMENT_NARROW ? 15 : 17; }

void lineText(const Line& l, int width, char* out) {
  char label[12], value[OP_ROW_CHARS + 1];
  labelOf(l, label, sizeof label);
  valueOf(l, width, value, sizeof value);
  // Six label characters and " = " put the value at column 9, the column startLineEdit edits in.
  std::snprintf(out, OP_ROW_CHARS, "%-6.6s = %.17s", label, value);
}

// Builds the lines shown, from `top` on: their list records, descriptors and texts; the
// cursor's line highlighted.
void buildRows() {
  OpSegmentTable& t = g_opUi.segmentTable;
  const ProgPage* p = pageRecord();
  const int width = valueWidth();
  int shown = 0;
  // Every row is cleared and marked changed, including those past the last line, so old lines
  // vanish. A row without an edit descriptor gets a null entry and cannot be entered.
  for (int r = 0; r < OP_SEGMENT_ROWS; ++r) {
    OpTextRow& text = g_opUi.menuRows.items[r];
    const uint16_t n = static_cast<uint16_t>(t.top + r);
    text = OpTextRow{};
    text.changed = 1;
    t.items[r] = OpMenuItem{};
    t.entries[r] = FbValueEntry{};
    Line l;
    if (!p || n > t.count || !resolveLine(*p, n, &l)) continue;
    int16_t id = 0;
    labelOf(l, t.labels[r], sizeof t.labels[r]);
    const bool editable = descriptorOf(l, &t.entries[r], &t.limits[r], &id);
    t.items[r] = OpMenuItem{static_cast<uint16_t>(FB_ROW_LINE | (n == t.count ? FB_ROW_LAST : 0)),
                            static_cast<uint16_t>(id), editable ? &t.entries[r] : nullptr, n, 0,
                            t.labels[r], nullptr, nullptr, nullptr};
    lineText(l, width, text.text);
    // Highlights every column of the cursor's row but the last.
    if (n == t.cursor) std::memset(text.colors, OP_ROW_HIGHLIGHT, OP_ROW_CHARS - 1);
    ++shown;
  }
  t.header = OpMenuHeader{FB_LIST_HEADER_FLAGS, 0, nullptr, static_cast<uint16_t>(shown), 0, t.items,
                          static_cast<uint16_t>(OP_SEGMENT_ROWS)};
}

// Counts the lines anew and shows the window that holds the cursor.
void rebuildTable() {
  OpSegmentTable& t = g_opUi.segmentTable;
  // Clamps the cursor to 1..count; without a page record count is 0 and the cursor ends at 0.
  t.count = OP_SegmentCount();
  if (t.cursor < 1) t.cursor = 1;
  if (t.cursor > t.count) t.cursor = t.count;
  // Scrolls just enough to hold the cursor, e.g. for a window of 8 rows, cursor 12 and top 1 give
  // top 5.
  if (t.top < 1 || t.cursor < t.top) t.top = t.cursor;
  if (t.cursor >= t.top + OP_SEGMENT_ROWS) t.top = static_cast<uint16_t>(t.cursor - OP_SEGMENT_ROWS + 1);
  t.rebuild = 0;
  buildRows();
}

int showTableScreen() {
  OP_SetPageTitle(&g_opUi.menuRows.title, g_opUi.blockPage.tag);
  // Runs as the pending page action requested by openTable.
  OP_ShowTextScreen(7, 1);   // the body cleared for the other screen
  OP_ShowTextScreen(7, 0);   // and all its rows
  return 0;
}

void openTable(ProgPage& p) {
  OpSegmentTable& t = g_opUi.segmentTable;
  t = OpSegmentTable{};
  t.open = 1;
  t.digital = isDigital(p) ? 1 : 0;
  t.recipe = p.progNo ? p.progNo : 1;
  t.cursor = t.top = 1;
  p.tableOpen = 1;
  // The block lists the program's data blocks at its next run; the table is built then.
  p.listRequest = t.recipe;
  // Nothing is built now: tableCycle rebuilds after OP_SEGMENT_REBUILD_DELAY cycles, and hiding
  // the page fields keeps the page's cursor off them meanwhile.
  t.rebuild = 1;
  t.rebuildDelay = OP_SEGMENT_REBUILD_DELAY;
  g_opUi.progPage.fieldCount = 0;
  for (OpTextRow& r : g_opUi.menuRows.items) r = OpTextRow{};
  OP_RequestPageAction(showTableScreen);
}

// The RecEdt line: another program is listed; selected too while the program may be chosen.
int commitRecipe(const FbValueEntry*, uint16_t, float value) {
  ProgPage* record = pageRecord();
  const int n = FW_FloatToI32(value);
  // A program outside 1..progNoMax is refused. A selectable program gets a SELECT command; with a
  // fixed program the block is only asked to list the other one.
  if (!record || n < 1 || n > record->progNoMax) return FW_POST_BAD;
  ProgPage& p = *record;
  g_opUi.segmentTable.recipe = static_cast<uint16_t>(n);
  if (!p.progNoFixed) {
    p.command = PROG_CMD_SELECT;
    p.commandArg = static_cast<uint16_t>(n);
  } else {
    p.listRequest = static_cast<uint16_t>(n);
  }
  return FW_POST_OK;
}

void startLineEdit(const ProgPage& p) {
  OpSegmentTable& t = g_opUi.segmentTable;
  const int r = t.cursor - t.top;
  // Only a line in the window that has an edit descriptor can be edited, and none while the record
  // is locked.
  if (p.lock || r < 0 || r >= OP_SEGMENT_ROWS || !t.items[r].entry) return;
  const OpMenuItem& item = t.items[r];
  Line l;
  if (!resolveLine(p, t.cursor, &l) || !OP_EditStart(item.entry, item.sub)) return;
  if (l.kind == LineKind::Recipe) g_opUi.edit.commit = commitRecipe;
  const bool type = l.kind == LineKind::Type;
  OpTextRow& text = g_opUi.menuRows.items[r];
  constexpr int kValueColumn = 9;
  // The editor writes into the value part of the row; type lines choose from the segment-type
  // texts.
  OP_EditSetTarget(text.text + kValueColumn, &text.changed, valueWidth(), text.colors + kValueColumn,
                   type ? FW_TXT_SEG_TYPE : 0, nullptr, 0, OP_EDIT_MODE_DIALOG);
  g_opUi.fieldEditor.editing = 1;
  t.editing = 1;
  // Remembers the line so tableCycle can put the cursor back after the rebuild.
  t.edited = t.cursor;
}

void moveTableCursor(int direction) {
  OpSegmentTable& t = g_opUi.segmentTable;
  if (direction > 0 ? t.cursor >= t.count : t.cursor <= 1) return;
  t.cursor = static_cast<uint16_t>(t.cursor + direction);
  if (t.cursor < t.top) t.top = t.cursor;
  if (t.cursor >= t.top + OP_SEGMENT_ROWS) t.top = static_cast<uint16_t>(t.cursor - OP_SEGMENT_ROWS + 1);
  buildRows();
}

// The keys while the table is shown: the cursor, enter on a line, exit from the table. The
// keys it takes are not seen by the common rules of the block page.
int tableKeys(const OpKeyState& k) {
  OpSegmentTable& t = g_opUi.segmentTable;
  ProgPage* p = pageRecord();
  if (!t.open || !p || g_opUi.fieldEditor.editing) return 0;
  // Cursor and enter keys wait while a rebuild is pending, so they never act on stale lines.
  if (!t.rebuild) {
    if (OP_KeyStepEvent(k, OP_KEY_DOWN)) {
      moveTableCursor(1);
    } else if (OP_KeyStepEvent(k, OP_KEY_UP)) {
      moveTableCursor(-1);
    }
  }
  if (OP_IsShortPress(k.exitReleased)) {
    // The table is closed; the page sees the block's flag and starts again.
    p->tableOpen = 0;
  } else if (OP_IsShortPress(k.enterReleased) && !t.rebuild) {
    startLineEdit(*p);
  }
  // Every press is taken, even unused ones, and 0 is always returned.
  OP_TakeKeyPresses();
  return 0;
}

// One cycle of the table: the end of an edit, the rebuild after the delay, the close.
void tableCycle(const ProgPage& p) {
  OpSegmentTable& t = g_opUi.segmentTable;
  // Order matters: a closed table ends everything, an ended edit restarts the delay, and only then
  // does the countdown run.
  if (!p.tableOpen) {
    t = OpSegmentTable{};
    g_opUi.progPage.fieldCount = OP_PROG_FIELDS;
    g_opUi.blockPage.reselect = 1;   // the page is shown again from its start
    return;
  }
  if (t.editing && !g_opUi.fieldEditor.editing) {
    // The edit has ended (taken, cancelled or closed with the overlays).
    t.editing = 0;
    t.cursor = t.edited;
    // After the edit, the table is recounted once the delay has run out, e.g. a delay of 3
    // rebuilds on the third cycle.
    t.rebuild = 1;
    t.rebuildDelay = OP_SEGMENT_REBUILD_DELAY;
    return;
  }
  if (t.rebuild && !t.editing) {
    if (t.rebuildDelay > 0) --t.rebuildDelay;
    if (t.rebuildDelay == 0) rebuildTable();
  }
}

int refresh(uint16_t field) {
  const ProgPageRecords r = pageRecords();
  // Returns 1 without a page record, 0 otherwise.
  if (!r.page) return 1;
  ProgPage& p = *r.page;
  if (g_opUi.segmentTable.open) {
    tableCycle(p);
    return 0;
  }
  // Runs before the table request so an edit the common enter started gets its commit in this
  // cycle.
  installCommit(field);
  if (p.tableRequest) {
    p.tableRequest = 0;
    openTable(p);
    return 0;
  }
  // Six steps, matching pageStep's cases 0..5; the record's updated flag takes part in
  // OP_BlockRefreshStep.
  const int step = OP_BlockRefreshStep(6, &p.updated);
  if (step >= 0) pageStep(r, step);
  return 0;
}

// Defined after refresh so progEnter, above it, can call it.
void refreshNow(uint16_t field) { refresh(field); }

}  // namespace

// Binds the page's handlers; tableKeys sees the keys before the common rules of the block page.
const OpBlockPage g_opProgPage{.screen = 2, .open = OP_ProgPageOpen, .cycle = OP_ProgPageRefresh,
                               .keys = tableKeys, .cursor = progCursor, .enter = progEnter,
                               .fields = &kTable};

int OP_ProgPageOpen() {
  // Every row is cleared and marked changed so the whole screen is drawn anew.
  for (OpTextRow& r : g_opUi.pageRows.rows) {
    r = OpTextRow{};
    r.changed = 1;
  }
  g_opUi.segmentTable = OpSegmentTable{};
  g_opUi.progPage.fieldCount = OP_PROG_FIELDS;
  if (ProgPage* p = pageRecord()) {
    // Table flags left in the record from an earlier visit are cleared, so the page does not
    // reopen the table.
    p->tableOpen = 0;
    p->tableRequest = 0;
    char tag[FB_TEXT_LEN + 1];
    // The tag is bounded by FB_TEXT_LEN, so a tag filling its array still gives a terminated
    // title.
    std::snprintf(tag, sizeof tag, "%.*s", FB_TEXT_LEN, p->tag);
    OP_SetPageTitle(&g_opUi.pageRows.title, tag);
    OP_RowPrintf(row(kRowSegment), "%s", FW_GetText(FW_TXT_PROG_SEGMENT));
  }
  OP_ShowTextScreen(2, 0);   // every row of the screen (the dispatcher drew the title)
  return 0;
}

int OP_ProgPageRefresh(uint16_t field) { return refresh(field); }

// Two header lines plus the segment lines of the listed data blocks. Counting stops at
// OP_SEGMENT_LINES_MAX, at a missing block, or after the first value line without a value, e.g.
// untyped with no first target this gives 4 lines.
uint16_t OP_SegmentCount() {
  const ProgPage* p = pageRecord();
  if (!p) return 0;
  OpSegmentTable& t = g_opUi.segmentTable;
  // Segment types (three lines a segment) come with APRGD2 data blocks.
  FbLayout L;
  // Decides here whether lines are typed, which dataBlockOf, resolveLine and labelOf read, so the
  // count must be taken before lines are resolved. A digital table is never typed.
  t.typed = FB_GetLayout(p->dataBlocks[0], &L) && L.type == BLK_TYPE_APRGD2 && !t.digital ? 1 : 0;
  const uint32_t per = t.typed ? 3 : 2;
  const uint32_t perBlock = linesPerBlock(t);
  uint16_t lines = 2;
  for (uint32_t k = 0; lines < OP_SEGMENT_LINES_MAX; k += perBlock) {
    if (!dataBlockOf(*p, t, k, &L)) break;
    for (uint32_t m = 0; m < perBlock && lines < OP_SEGMENT_LINES_MAX; ++m) {
      ++lines;
      // The line of a target value of -32000 ends the program.
      if (m % per == per - 1 && noValue(L.fp[L.floatParams + 2 * (m / per) + 1].get())) return lines;
    }
  }
  return lines;
}

void OP_ResetBlockPageFlags() {
  OpSegmentTable& t = g_opUi.segmentTable;
  // Closes the table state without touching the block record and shows the page's fields again.
  t.open = t.rebuild = t.editing = 0;
  t.rebuildDelay = 0;
  g_opUi.progPage.fieldCount = OP_PROG_FIELDS;
}

void OP_ClearPageFlag() { g_opUi.segmentTable.editing = 0; }

// A NaN counts as 0. Minutes are turned into seconds and rounded, e.g. 1.505 min rounded up is
// 90.3 s, so 91 s, and 91/60 min goes to OP_FormatHms; a seconds value of 75.2 rounded down goes
// as 75 to OP_FormatMinSec.
void OP_ProgTimeText(char* out, int outlen, float value, bool seconds, bool up, int width) {
  if (std::isnan(value)) value = 0.0f;
  const double s = (seconds ? 1.0 : 60.0) * value;
  const double whole = up ? std::ceil(s) : std::floor(s);
  if (seconds) {
    OP_FormatMinSec(static_cast<float>(whole), width, out, outlen);
  } else {
    OP_FormatHms(static_cast<float>(whole / 60.0), width, out, outlen);
  }
}
