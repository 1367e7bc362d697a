// blockref: writes the reference of every block type a description may name, from the table
// of block types, each type's template and limit records and the English label lists, with
// the keywords of the description language.
//
//   blockref [PAGE]     (the page goes to standard output without PAGE)
//
// docs/block-reference.md is its output; the test block_reference_current compares the two.
// Limits that follow other values of the block are evaluated on a block of the type loaded
// with its defaults, the way engbuild checks a description.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/latin1_text.h"
#include "comm/com_modbus.h"
#include "comm/com_value.h"
#include "opui/op_objects.h"
#include "opui/op_userpage.h"
#include "runtime/fb_blockdata.h"
#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_text.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_checks.h"
#include "tools/engbuild/eng_names.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/blockref/blockref_behaviour.h"
#include "tools/blockref/blockref_tables.h"

namespace {

// The families as the page names them, with the folder of their source.
struct FamilyText {
  // Compared with each FbBlockType's family by index() and familyName(). A family that is not in
  // this table gets no index row, and its types' sections name it "system".
  FbFamily family;
  const char* name;
  const char* folder;
};
// Its order is the order of the index's rows. main passes only types outside FbFamily::System, so
// a type whose family is missing here still gets a section but no index entry.
constexpr FamilyText kFamilies[] = {
    {FbFamily::Arith, "arithmetic", "blocks/arith/"},
    {FbFamily::Logic, "logic", "blocks/logic/"},
    {FbFamily::TimeFn, "time functions", "blocks/timefn/"},
    {FbFamily::Limit, "limits and alarms", "blocks/limit/"},
    {FbFamily::Select, "selection and storage", "blocks/select/"},
    {FbFamily::Curve, "characteristic curves", "blocks/curve/"},
    {FbFamily::Trig, "trigonometry and texts", "blocks/trig/"},
    {FbFamily::Timer, "timers and counters", "blocks/timer/"},
    {FbFamily::Io, "I/O cards", "blocks/io/"},
    {FbFamily::Ctrl, "controllers", "blocks/ctrl/"},
    {FbFamily::Prog, "setpoint programmers", "blocks/prog/"},
    {FbFamily::Bus, "system-bus coupling", "blocks/bus/"},
    {FbFamily::Csdo, "system-bus objects and safe values", "blocks/csdo/"},
    {FbFamily::Exchange, "data exchange", "blocks/exchange/"},
    {FbFamily::Profinet, "PROFINET data", "blocks/profinet/"},
    {FbFamily::Info, "device functions", "blocks/info/"},
    {FbFamily::RemoteIo, "remote I/O", "blocks/remoteio/"},
    {FbFamily::Logger, "loggers", "blocks/logger/"},
    {FbFamily::Visual, "visualisation", "blocks/visual/"},
    {FbFamily::OpUi, "alarm collector, user pages and display objects", "opui/"},
};

// The keywords of a description, each with its form, what it gives and an example.
struct Keyword {
  // Printed as a code span in the keyword table. For an item keyword it must begin with the word
  // EngKeyword gives for its kind, followed by a blank, or keywords() throws.
  const char* form;
  const char* what;
  // Must equal a line of kEveryKeyword once that line's indent, comment and trailing blanks are
  // stripped; otherwise keywords() throws before any row is written.
  const char* example;
};
// These rows come first in the keyword table, in this order, ahead of the item keywords.
constexpr Keyword kHeaderKeywords[] = {
    {"run N", "the run mode the device starts in: 1 stopped, 2 running", "run 2"},
    {"language N",
     "the device's language in the image: 0 German, 1 English, 2 French (`SIM74_2` sets its own, Options › "
     "Language..., into the device at every start, a download's too)",
     "language 1"},
    {"order CODE",
     "the order code in the image, up to 10 characters (its digits choose the I/O modules and options; `SIM74_2` "
     "puts the digits of its own device, Options › Device... and Modul..., in their place at every start)",
     "order 0010000000"},
    {"zero-ident", "zeros instead of the firmware's identification (any firmware takes the image)", "zero-ident"},
    {"block NUMBER TYPE [group G] [after B]",
     "a block: its number, its type (the name in the section's heading, or the type number), its time group "
     "(default 1) and the block it runs after in that group (default 0: the first); the lines below it describe "
     "it",
     "block 101 ABSV group 1 after 100"},
    {"set NAME VALUE", "a named setting of the block's type (listed in its section) in place of its index",
     "set prefix \"Level\""},
    {"param BLOCK WORDS...",
     "the block's extra record: data words (-32768..65535) that the device keeps with the engineering for the PC "
     "tools and gives back on `read BLOCK B2 85`; the firmware itself does not read them (BLOCK 1955: block 0's "
     "record, read on block 0)",
     "param 100 7 8 9"},
};
// The item keywords by kind, in the order of EngKind.
constexpr Keyword kItemKeywords[] = {
    {"in I SRC.OUT", "analog input I from analog output OUT of block SRC", "in 1 100.1"},
    {"din I SRC.OUT", "digital input I from digital output OUT of block SRC", "din 1 103.2"},
    {"float I X", "float parameter I", "float 1 0.5"},
    {"word I N", "word parameter I, stored as one byte: within its limits (all lie in 0..255)", "word 1 30"},
    {"long I X", "4-byte value I: a number where the type keeps a float there, else the value's 32 bits as a "
                 "whole number",
     "long 1 0.5"},
    {"value I N", "word value I", "value 3 1"},
    {"text I \"TEXT\"",
     "text I, up to 16 characters of the device's character set (Latin-1), no control characters (codes below "
     "32 and 128..159); °, ² and ³ are written as themselves (\"°C\", \"m³/h\"), and in the curve names of "
     "`TRDOBJ` and the prefix and suffix of `PAROBJ` the device also shows a grave accent as °, a tilde as ³ and "
     "code 127 as ² (which pctool reads back as ²); text 1 is the block's title, which heads its operating page",
     "text 1 \"Tank 1\""},
    {"state I N", "state word I: the retained operating state, as the device saves it", "state 2 256"},
};
// keywords() reads kItemKeywords[k] for every k in 0..ENG_KINDS-1 as EngKind k, so the array needs
// exactly one entry per kind, in the enum's order.
static_assert(std::size(kItemKeywords) == ENG_KINDS, "one item keyword per kind");

// A description that holds the example of every keyword as one of its lines.
constexpr const char* kEveryKeyword = R"(run 2
language 1
order 0010000000
zero-ident
block 100 ABSV group 1
  float 2 20                # a0: a constant 20
block 101 ABSV group 1 after 100
  in 1 100.1                # X 1: block 100's output
  float 1 0.5               # a: half of it
block 102 DELAY group 1 after 101
  in 1 101.1
  word 1 30                 # Delay
block 103 CONTR group 1 after 102
  in 1 102.1                # X 1: the process value
  value 3 1                 # SPfunc "SP/Casc"
  text 1 "Tank 1"
  state 2 256               # its manual mode, as the device saves it
block 104 NOT group 1 after 103
  din 1 103.2               # the controller's y2
block 105 VTREND group 1 after 104
  in 1 101.1
  long 1 0.5                # Sample: 0.5 s
block 106 TXTOBJ group 1 after 105
  in 1 101.1
  set prefix "Level"
param 100 7 8 9
)";

// A small description: three blocks in time group 1, each fed by the one before.
constexpr const char* kSmall = R"(run 2
language 1
block 100 ABSV group 1
  float 1 0.5
block 101 ABSV group 1 after 100
  in 1 100.1
block 102 SQRT group 1 after 101
  in 1 101.1
)";

// Notes of a type's section: what its values mean beyond their labels.
struct TypeNote {
  // Matched against the block type's number in type(). Several notes may share a type, and they
  // are written in the order they stand in kNotes.
  uint16_t type;
  const char* text;
  std::string (*make)() = nullptr;  // a note with figures of the firmware's, in place of `text`
};

// The user page's view as the operating interface places it (engbuild's warning measures
// objects against the same areas).
std::string UserViewNote() {
  // The view's area in three cases, taken from the interface at run time: top bar and title, top
  // bar only, and neither. Every figure in the note follows from them, so the text tracks the
  // layout without edits here.
  const OpRect both = OP_UserViewArea(true, true), bar = OP_UserViewArea(true, false);
  const OpRect none = OP_UserViewArea(false, false);
  // The worked example in the note: a text 16 pixels high at y 170 keeps both.ySize - 170 rows. If
  // the view were 180 high, it would show 10.
  constexpr int kTextHigh = 16, kTextAt = 170;
  auto n = [](int v) { return std::to_string(v); };
  // The ranges end at size - 1 because coordinates count from 0. For example, a view 320 wide is
  // given as x 0..319.
  return "The page's area: \"X n\", \"Y n\" place object n's top left corner in the page's view, counted from "
         "the view's top left corner. With \"TopBar\" and \"Title\" 1 (the defaults) the view lies below the top "
         "bar and the title band, from the screen's y " + n(both.y) + ", and shows " + n(both.xSize) + " × " +
         n(both.ySize) + " pixels: x 0.." + n(both.xSize - 1) + ", y 0.." + n(both.ySize - 1) +
         ". With TopBar 1 and Title 0 it lies below the top bar, from y " + n(bar.y) + ": " + n(bar.xSize) + " × " +
         n(bar.ySize) + " (y 0.." + n(bar.ySize - 1) + "); with both 0 it is the whole screen, " + n(none.xSize) +
         " × " + n(none.ySize) +
         "; Title 1 with TopBar 0 is as both 1. What reaches beyond the view is cut at its edge: a text " +
         n(kTextHigh) + " pixels high at y " + n(kTextAt) + " of the default view shows its upper " +
         n(both.ySize - kTextAt) +
         " rows. An object is as large as it draws itself: a text object or a parameter field its widest text in "
         "its font, a bar object \"Width\" × \"Height\", a progress object 160 or 320 × 20, a picture object its "
         "larger picture, a trend object from its place to the view's right and bottom edges (at least 8 × 8). "
         "engbuild and pctool warn, at the line that places it, of an object that reaches beyond the view (of a "
         "picture object they check the place: the pictures are the device's).";
}
// Shared by the sections of the progress, bar and trend objects in kNotes.
constexpr const char* kDecimalColours =
    "Colours are decimal numbers RRGGBB: three groups of two digits, red, green and blue, each 0..99 "
    "(990000 red, 9900 green, 99 blue, 999999 white, 0 black).";
// Shared by the text object and the parameter field in kNotes.
constexpr const char* kRgbColours =
    "Colours (`long` 1 \"Colour\", 2 \"BkColour\") are 0xBBGGRR written as a whole number: 255 red, 65280 "
    "green, 16711680 blue, up to 16777215 (white); \"BkColour\" -1: no background.";
// Shared by both programmer data blocks whose segments have times only.
constexpr const char* kSegmentTimes =
    "\"Tp n\" is the time of segment n in minutes, or in seconds when the programmer that runs the block has "
    "\"Turbo\" \"Min:Sec\" (its `value 3 1`); -32000: no segment.";
// The rate form: with a start value of 10, an end value of 70 and a rate of 2 per minute, a
// segment lasts |70 - 10| / 2 = 30 minutes.
constexpr const char* kSegmentTimesOrRates =
    "\"TpGr n\" is the time of segment n in minutes, or in seconds when the programmer that runs the block has "
    "\"Turbo\" \"Min:Sec\" (its `value 3 1`); for a rate type (\"Type n\" 1 or 5) it is the rate, in setpoint "
    "units per minute (per second with \"Min:Sec\"), and the segment lasts |its end value - its start value| / "
    "rate; -32000: no segment.";
// type() writes these after the type's behaviour lines and before its formulas, in table order.
// make, where it is set, is called instead of printing text, so text may be nullptr there.
constexpr TypeNote kNotes[] = {
    {BLK_TYPE_TXTOBJ, kRgbColours},
    {BLK_TYPE_TXTOBJ,
     "A new text object's \"Colour\" is 0, black: on the user page's black background it shows nothing "
     "until it is given one (`set colour 16777215`, white). Through the character protocol a colour is "
     "written as a number of -29999..999999 ('t' beyond), so 0xBBGGRR colours above 999999 (most with blue "
     "in them) can be given only in the description; and a float read answers at most 999999, so such a colour "
     "reads back as `999999.` (white, 16777215, too), and writing that back changes it to 999999 (0x0F423F)."},
    {BLK_TYPE_TXTOBJ,
     "\"Format\" (`value 3`) chooses how a number (\"Mode\" 0) shows: its decimals and width, and the "
     "text that stands for a value above its largest or below its smallest (the formats follow)."},
    {BLK_TYPE_PAROBJ, kRgbColours},
    {BLK_TYPE_PAROBJ,
     "Through the character protocol a colour is written as a number of -29999..999999 ('t' beyond) and read as "
     "at most 999999: a colour above 999999 (most with blue in them) reads back as `999999.`, and writing that "
     "back changes it to 999999 (0x0F423F); give such a colour in the description."},
    {BLK_TYPE_PROOBJ, kDecimalColours},
    {BLK_TYPE_BAROBJ, kDecimalColours},
    {BLK_TYPE_TRDOBJ, kDecimalColours},
    {BLK_TYPE_APROGD, kSegmentTimes},
    {BLK_TYPE_APRGD2, kSegmentTimesOrRates},
    {BLK_TYPE_DPROGD, kSegmentTimes},
    {BLK_TYPE_VWERT,
     "A number line (\"Mode n\" analog or time) shows the first 8 characters of \"Name n\" and the first 6 of "
     "\"Unit n\". A switch line (digital, radio, toggle, p.button, menu) is labelled \"Unit n\" while it is on "
     "and \"Name n\" while it is off: set both, or the defaults \"Unit_n\" and \"Name_n\" show."},
    {BLK_TYPE_VBAR, "Its page shows the first 6 characters of each \"name n\" and \"unit n\" (texts 2 to 5)."},
    {BLK_TYPE_VUSER, nullptr, UserViewNote},
    {BLK_TYPE_VALARM,
     "Text 1 is the title of the alarm page. Text 2 (\"New title\") is a copy of it, filled from text 1 when "
     "the block starts; written, it becomes the title only with an accepted write of all word values at once "
     "(id 4010)."},
};

// Only blank characters are removed, from the end only; tabs and leading blanks stay. The argument
// is taken by value, so the caller's string is not changed.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A device text (Latin-1) as UTF-8, without its trailing blanks.
std::string utf8(const char* latin1) { return trimmed(Latin1ToUtf8(latin1)); }

// Text for a Markdown table cell: the bar escaped.
std::string cell(const std::string& s) {
  // Each '|' becomes "\|" so that the text stays in one Markdown cell. Every other character, a
  // newline included, passes unchanged.
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Wraps the text in backticks without escaping anything inside it.
std::string code(const std::string& s) { return "`" + s + "`"; }

// True when `types`, names of block types separated by blanks, names `name`.
bool namesType(const char* types, std::string_view name) {
  // Compares whole words exactly, case included: "ABSV" matches in "ABSV SQRT", but "ABS" does
  // not. An empty list names no type.
  std::istringstream in(types);
  for (std::string t; in >> t;) {
    if (t == name) return true;
  }
  return false;
}

// Every name of `types` is the name of a type (the tables cannot name a type that is not).
void checkTypeNames(const char* types, const char* table) {
  // Throws at the first word for which typeByName gives 0, naming the table and the word, so a
  // misspelt type in a table stops the generator before any page is written.
  std::istringstream in(types);
  for (std::string t; in >> t;) {
    if (EngBuilder::typeByName(t) == 0) throw std::logic_error(std::string(table) + " names no type " + t);
  }
}

// A linear search of FB_BLOCK_TYPES. An unlisted number gives "", which namesType never matches,
// so such a type gets no units.
std::string typeName(uint16_t type) {
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    if (t.number == type) return std::string(t.name);
  }
  return {};
}

// The unit of item `index` (1-based) of `keyword` of the type, or "".
std::string unitOf(std::string_view type, std::string_view keyword, int index) {
  // The first matching row wins. A row covers first, first + step and so on up to last: first 2,
  // last 8, step 3 covers 2, 5 and 8, while index 4 fails on (4 - 2) % 3. checkTables has already
  // refused rows with step 0 before any lookup.
  for (const blockref::UnitRow& u : blockref::kUnits) {
    const bool inRow = index >= u.first && index <= u.last && (index - u.first) % u.step == 0;
    if (keyword == u.keyword && inRow && namesType(u.types, type)) return u.unit;
  }
  return {};
}

// --- Addresses ---------------------------------------------------------------------------------

// The codes a PC tool reads or writes id `id` by, after the block number: the function code
// and the sub-index of the function-code map's single value for it ("25 10"); empty when the
// map has none.
std::string pctoolCodes(int32_t id) {
  // Its result is discarded; the call is made for the sort. The loop below returns the first entry
  // that passes, in that order.
  FB_FuncCodeToIntCode(0, 0);  // sorts the map
  // Stops at the map's capacity or at the FB_FUNC_CODE_END key, whichever comes first.
  for (uint32_t i = 0; i < g_fbFuncCodeCapacity && g_fbFuncCodeMap[i].key != FB_FUNC_CODE_END; ++i) {
    const int32_t key = g_fbFuncCodeMap[i].key;
    // A key holds the sub-index times 4096 plus the function code. Key 65573 (0x10025) gives sub
    // 0x10 and function code 0x25, which is printed as "25 10".
    const int32_t sub = key / 4096, fn = key % 4096;
    // A single value: not a whole record (B1..B4) and not block data (a multiple of 0x10).
    if (g_fbFuncCodeMap[i].code != id || fn >= 0xA0 || fn % 0x10 == 0 || sub > 0x89) continue;
    char text[16];
    // After the filter above, the function code is below 0xA0 and the sub-index is at most 0x89,
    // so each prints as two upper-case hex digits.
    std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned>(fn), static_cast<unsigned>(sub));
    return text;
  }
  return {};
}

// The register of value `code` of a block of the type, as the register map places it: the
// first block's register, how it is carried, and the registers to the next block's.
std::string modbusCell(uint16_t type, int32_t code) {
  // "—" when the register map has no place for this id of the type; a cell then shows the dash
  // instead of a register.
  ComRegisterPlace place;
  if (!COM_RegisterPlace(type, code, &place)) return "—";
  // Indexed by the numeric value of COM_RegisterCoding(code), so this order stands for that enum's
  // values 0, 1 and 2.
  static constexpr const char* kCodings[] = {"status", "integer", "float"};
  std::string text = std::to_string(place.first) + " (" + kCodings[static_cast<int>(COM_RegisterCoding(code))] + ")";
  // A place tied to a block number names that block and the stride per block. Otherwise the stride
  // counts per controller, programmer or data block, chosen by the type's page list.
  if (place.firstBlock != 0) {
    return text + " at block " + std::to_string(place.firstBlock) + ", +" + std::to_string(place.perBlock) +
           " per block";
  }
  // Any page list other than Controllers or Programmers is called "data block".
  const FbPageList list = FB_PageListOf(type);
  const char* each = list == FbPageList::Controllers   ? "controller"
                     : list == FbPageList::Programmers ? "programmer"
                                                       : "data block";
  return text + ", +" + std::to_string(place.perBlock) + " per " + each;
}

// The ids under which a type's parameter handler answers an input or output of its own as a
// single value (0..999), found by asking the handler for each id of a block whose inputs and
// outputs each hold a value of their own. Keyed by {'a' analog input, 'd' digital input, 'A'
// analog output, 'D' digital output; 0-based index}.
using Singles = std::map<std::pair<char, int>, int32_t>;
// Plants a distinct mark in every output and behind every input, then asks each read id from 0 to
// 999. An answer equal to a mark ties that id to that input or output. The marks stay in the block
// afterwards, so type() builds the values table before calling this.
Singles probeSingles(uint16_t block) {
  Singles found;
  FbLayout L;
  // A block number of 0 (placeBlock found no block) gives an empty map. So does a type without a
  // parameter handler, or one FB_GetLayout gives no layout for.
  const FbTypeRecord* rec = block ? FB_GetType(FB_GetInstance(block)[FB_HDR_TYPE]) : nullptr;
  if (!rec || !rec->param || !FB_GetLayout(block, &L)) return found;
  // The inputs read values placed behind the last instance, in the free part of the heap.
  const uint32_t place = g_fbStore.instanceFill + 16;
  // The room check allows 4 words per input, more than the 2 words per analog input and 1 word per
  // digital input used below. When even that would reach the heap's end, nothing is probed.
  if (place + 4u * (L.analogInputs + L.digitalInputs) >= FB_INSTANCE_HEAP_WORDS) return found;
  // Marks differ by kind and index: analog input 0 is 41000.5 and analog output 2 is 42002.5.
  // These values are exact in float, so the == comparison below can match them.
  auto analogMark = [](char kind, int k) { return (kind == 'a' ? 41000.5f : 42000.5f) + static_cast<float>(k); };
  // Digital input k is 0x7A00 + k and digital output k is 0x7B00 + k, so input and output marks
  // stay apart for every k below 256.
  auto digitalMark = [](char kind, int k) { return static_cast<uint16_t>((kind == 'd' ? 0x7A00 : 0x7B00) + k); };
  // These writes replace the placed block's output values, which type() relies on having read
  // first.
  for (int k = 0; k < L.analogOutputs; ++k) L.ao[k] = analogMark('A', k);
  for (int k = 0; k < L.digitalOutputs; ++k) L.dout[k] = digitalMark('D', k);
  // Each analog mark takes two heap words at place + 2k, and input k's link is pointed at the
  // first of them. The block then reads the mark as its input.
  for (int k = 0; k < L.analogInputs; ++k) {
    const float mark = analogMark('a', k);
    std::memcpy(&g_fbStore.instanceHeap[place + 2 * k], &mark, sizeof mark);
    L.ai[k] = place + 2 * k;
  }
  for (int k = 0; k < L.digitalInputs; ++k) {
    // Digital inputs sit after all the analog inputs' words, one word each. With 3 analog inputs,
    // digital input 0 is at place + 6.
    const uint32_t at = place + 2u * L.analogInputs + k;
    g_fbStore.instanceHeap[at] = digitalMark('d', k);
    L.di[k] = at;
  }
  for (int32_t id = 0; id <= 999; ++id) {
    // A negative id asks for a read, as probeCommands also does: -id to read, id to write.
    FbParamRequest r(block, static_cast<int16_t>(-id));
    uint16_t bad = 0;
    // An id the handler answers with any result other than FB_OK is skipped, whatever its value.
    if (rec->param(&r, &bad) != FB_OK) continue;
    uint16_t length = r.answerLength;
    // When the handler leaves answerLength at 0, the length follows the id's value kind: 4 bytes
    // for a float, 2 for an integer, and 1 for anything else.
    if (length == 0) {
      const ComValueKind kind = COM_ValueKind(static_cast<uint32_t>(id));
      length = kind == ComValueKind::Float ? 4 : kind == ComValueKind::Integer ? 2 : 1;
    }
    for (const char kind : {'a', 'd', 'A', 'D'}) {
      const int count = kind == 'a' ? L.analogInputs : kind == 'd' ? L.digitalInputs
                        : kind == 'A' ? L.analogOutputs : L.digitalOutputs;
      for (int k = 0; k < count; ++k) {
        const bool analog = kind == 'a' || kind == 'A';
        // An analog mark matches only a 4-byte float answer and a digital mark only a 2-byte word
        // answer, so a 1-byte status answer never matches.
        const bool same = analog ? length == 4 && r.f32(FB_REQUEST_VALUE) == analogMark(kind, k)
                                 : length == 2 && r.u16(FB_REQUEST_VALUE) == digitalMark(kind, k);
        // Ids are asked in ascending order, so each input or output keeps the lowest id that gave
        // back its mark.
        if (same && !found.count({kind, k})) found[{kind, k}] = id;
      }
    }
  }
  return found;
}

// The ids 0..999 a type's parameter handler answers besides the single values of its inputs
// and outputs: as a read (any result but 'i', unknown id; 'f' before the block's first start
// counts) or as a write of 0 (id 0 is never written). Asked of a block of the type's own, whose
// state the writes may change.
struct Answered {
  // read: the handler knows the id as a read; write: it knows the id as a write. Either may hold
  // on its own.
  bool read = false, write = false;
};
// Both probes count an id as answered unless the handler returns FB_ERR_UNKNOWN_ID. A refused
// value or any other error still counts. The writes reach the placed block itself, so type() calls
// this after the values and single reads have been taken.
std::map<int16_t, Answered> probeCommands(uint16_t block, const Singles& singles) {
  std::map<int16_t, Answered> found;
  const FbTypeRecord* rec = block ? FB_GetType(FB_GetInstance(block)[FB_HDR_TYPE]) : nullptr;
  if (!rec || !rec->param) return found;
  std::set<int32_t> ioIds;
  // The ids probeSingles tied to inputs and outputs; their reads are listed in the inputs and
  // outputs tables instead.
  for (const auto& [place, id] : singles) ioIds.insert(id);
  for (int16_t id = 0; id <= 999; ++id) {
    uint16_t bad = 0;
    FbParamRequest r(block, static_cast<int16_t>(-id));
    const bool read = rec->param(&r, &bad) != FB_ERR_UNKNOWN_ID;
    bool write = false;
    if (id != 0) {
      FbParamRequest w(block, id);
      write = rec->param(&w, &bad) != FB_ERR_UNKNOWN_ID;
    }
    // An id is kept when it takes a write, or when it reads and is not an input's or output's
    // single value. An id that only reads an output drops out here, but one that is also written
    // stays.
    if (write || (read && !ioIds.count(id))) found[id] = {read, write};
  }
  return found;
}

// The English label of entry `entry` of the type's label list (counted from the 4-byte values,
// as FB_GetTextOffset counts), with its choices; empty when the list has none there.
struct Label {
  // The label's text, trimmed of trailing blanks and converted from Latin-1 to UTF-8.
  std::string text;
  // Indexed by the value that selects the choice, unused "-" entries included.
  std::vector<std::string> choices;
};
// Entries count from the first word value: word values at 0 onward, then texts. The 4-byte values,
// word and float parameters, outputs and inputs lie at negative entries, going back in that order.
// The text at the returned id is the label, the code of the next text is the count of choices, and
// the choices follow from id + 2. An id of 0 or below means the entry has no label.
Label labelOf(uint16_t type, int32_t entry) {
  Label l;
  const int32_t id = FB_GetTextOffset(type, entry, -2);
  if (id <= 0) return l;
  l.text = utf8(FW_GetText(static_cast<uint32_t>(id)));
  const uint16_t count = FW_GetTextCode(static_cast<uint32_t>(id + 1));
  for (uint16_t c = 0; c < count; ++c) l.choices.push_back(utf8(FW_GetText(static_cast<uint32_t>(id + 2 + c))));
  return l;
}

// "0 Disp+adj, 1 Display, 2 Empty"; unused choices ("-") are left out.
std::string choiceText(const std::vector<std::string>& choices) {
  // The number shown is the choice's place in the list, so a skipped entry leaves a gap: {"On",
  // "-", "Off"} gives "0 On, 2 Off".
  std::string out;
  for (size_t c = 0; c < choices.size(); ++c) {
    if (choices[c] == "-" || choices[c].empty()) continue;
    out += (out.empty() ? "" : ", ") + std::to_string(c) + " " + choices[c];
  }
  return out;
}

// Reads pairs until one has low and high both 0; a null list gives "". {300, 300} prints "300" and
// {100, 199} prints "100..199", joined by ", ".
std::string ranges(const FbBlockRange* r) {
  std::string out;
  for (; r && (r->low != 0 || r->high != 0); ++r) {
    out += (out.empty() ? "" : ", ") + std::to_string(r->low);
    if (r->high != r->low) out += ".." + std::to_string(r->high);
  }
  return out;
}

// True only when the list holds exactly the first common range followed by the terminating pair.
// type() then prints the fixed text "100..1950" instead of the list.
bool commonRange(const FbBlockRange* r) {
  return r && r->low == FB_COMMON_BLOCK_RANGES[0].low && r->high == FB_COMMON_BLOCK_RANGES[0].high && r[1].low == 0 &&
         r[1].high == 0;
}

// Collects the page in out_. main calls header(), then index(), then type() once per type.
// values() writes into values_ rather than out_, so each section can place its values table after
// the inputs and outputs.
class Page {
 public:
  // Everything written so far; main reads it once, after the last section.
  std::string text() const { return out_.str(); }

  // The introduction, followed by the keyword section and the guide to reading a section, in that
  // order.
  void header() {
    out_ << "# Block reference\n\n"
            "Every block type an engineering description (`engbuild DESCRIPTION IMAGE`, `pctool download\n"
            "DESCRIPTION`) may name: its inputs, outputs and values with their labels, defaults and limits,\n"
            "the address a PC tool reads and writes each by, and the keywords of the description language.\n"
            "The page is generated from the table of block types, each type's template and limit records,\n"
            "the English label lists, the function-code map and the Modbus register map\n"
            "(`tools/blockref/`: `build/tools/blockref docs/block-reference.md`); the test\n"
            "`block_reference_current` fails when it differs from what they give. How to wire and check a\n"
            "description: [the block library](blocks.md); the protocols and the register map:\n"
            "[communication](communication.md).\n\n";
    keywords();
    reading();
  }

  // One row per family, in kFamilies order, listing that family's types in the order main gave
  // them. A family with no types gets no row. Each link points to the anchor() of the type's
  // section heading.
  void index(const std::vector<const FbBlockType*>& types) {
    out_ << "## The types by family\n\n| family | source | types |\n|---|---|---|\n";
    for (const FamilyText& f : kFamilies) {
      std::string list;
      for (const FbBlockType* t : types) {
        if (t->family != f.family) continue;
        list += (list.empty() ? "" : ", ") + std::string("[") + code(std::string(t->name)) + "](#" + anchor(*t) + ")";
      }
      if (!list.empty()) out_ << "| " << f.name << " | `" << f.folder << "` | " << list << " |\n";
    }
    out_ << "\n";
  }

  // Writes one type's section, and the order of steps is needed. The block is placed with its
  // defaults, English labels are chosen, and the values table is built while the block still holds
  // its defaults. Only then does probeSingles overwrite the outputs and inputs. probeCommands,
  // whose writes may change the block, runs last.
  void type(const FbBlockType& t) {
    // main passes only types whose record has a run function and a template, so both pointers are
    // set here.
    const FbTypeRecord& rec = *FB_GetType(t.number);
    const FbTemplate& tmpl = *rec.tmpl;
    // A new block's title is text 1 of the template, or the type's name when the template has no
    // texts.
    const std::string title = tmpl.texts.empty() ? std::string(t.name) : utf8(tmpl.texts[0]);
    const std::string name(t.name);
    // Each type's name must build back to its own number through engbuild, or the generator stops.
    if (EngBuilder::typeByName(name) != t.number) throw std::logic_error("type name " + name + " does not build");
    out_ << "## " << name << " (type " << t.number << ")\n\n";
    out_ << "- Family: " << familyName(t.family) << "; catalogue group " << t.group << ".\n";
    out_ << "- Block line: `block N " << name << "` or `block N " << t.number << "`";
    // A new block's title (text 1) differs from the type's name for a few types; a block line
    // may name the type by it too (in quotes where it has a blank).
    if (title != name) {
      // A title holding a blank is quoted, as the block line needs: a title of Tank Level would be
      // written block N "Tank Level".
      const std::string given = title.find(' ') == std::string::npos ? title : "\"" + title + "\"";
      out_ << "; a new block's title is \"" << title << "\", which names the type too (`block N " << given << "`)";
    }
    out_ << ".\n";
    // When the permitted list is exactly the common range, the common wording is used. Any other
    // list is spelt out as fixed numbers.
    if (commonRange(rec.permitted)) {
      out_ << "- Block numbers: 100..1950, in a time group.\n";
    } else {
      out_ << "- Fixed block numbers: " << ranges(rec.permitted)
           << (rec.fixedPlaceId ? "; the block runs by its number, in no time group (group 0).\n"
                                : ", in a time group.\n");
    }
    // What the type computes first, then the notes on its values, then its formulas; a type
    // without a word of what it computes is a gap the page must not have.
    bool computes = false;
    // Every behaviour row naming the type is printed, and each one counts as saying what it
    // computes.
    for (const blockref::NoteRow& n : blockref::kBehaviour) {
      if (!namesType(n.types, name)) continue;
      out_ << "- " << n.text << "\n";
      computes = true;
    }
    for (const TypeNote& n : kNotes) {
      if (n.type == t.number) out_ << "- " << (n.make ? n.make() : n.text) << "\n";
    }
    // Formula rows count too, so a type is accepted with only formulas or only behaviour lines.
    for (const blockref::NoteRow& n : blockref::kFormulas) {
      if (!namesType(n.types, name)) continue;
      out_ << "- " << n.text << "\n";
      computes = true;
    }
    // A section with neither stops the whole generation, not just this type.
    if (!computes) throw std::logic_error(name + " has no line on what it computes");
    out_ << "\n";
    // The format table stands ahead of the inputs, outputs and values of the text object only.
    if (t.number == BLK_TYPE_TXTOBJ) numberFormats();
    // 0 when nothing was loaded. The limit columns then fall back to "follows other values", and
    // both probes return empty maps.
    const uint16_t block = placeBlock(t, rec);
    FW_SelectTextLanguageByte(1);  // the labels in English, whatever the load selected
    // The readOnly test in values() writes each default back to the block, so the block still
    // holds its defaults when probeSingles starts.
    values(t.number, rec, tmpl, block);  // before the probe changes the block's inputs and outputs
    const Singles singles = probeSingles(block);
    io(t.number, rec, singles);
    // Placed after the inputs and outputs although it was built before them.
    out_ << values_;
    commands(t.number, name, probeCommands(block, singles));
    // Named settings close the section, after the commands.
    settings(t.number);
  }

  // The tables name only types there are, and units only of items the types have.
  static void checkTables() {
    // Each unit row must name real types, and for each of them an index range within the type's
    // count of that keyword. A keyword other than float, word, long or value gives a count of -1,
    // which every range fails. For a type with 4 floats, first 1, last 4, step 3 passes, while
    // first 1, last 4, step 2 fails on (4 - 1) % 2.
    for (const blockref::UnitRow& u : blockref::kUnits) {
      checkTypeNames(u.types, "the units");
      std::istringstream in(u.types);
      for (std::string t; in >> t;) {
        const FbTypeRecord* rec = FB_GetType(EngBuilder::typeByName(t));
        const std::string k = u.keyword;
        const int count = k == "float" ? rec->floatParams : k == "word" ? rec->wordParams
                          : k == "long" ? rec->longValues : k == "value" ? rec->wordValues : -1;
        if (u.first < 1 || u.last < u.first || u.last > count || u.step == 0 || (u.last - u.first) % u.step != 0) {
          throw std::logic_error("the units name " + k + " " + std::to_string(u.last) + " of " + t);
        }
      }
    }
    // The command, formula and behaviour tables are checked only for type names here. Their ids
    // are checked against each type's handler in commands().
    for (const blockref::CommandRow& c : blockref::kCommands) checkTypeNames(c.types, "the commands");
    for (const blockref::NoteRow& n : blockref::kFormulas) checkTypeNames(n.types, "the notes");
    for (const blockref::NoteRow& n : blockref::kBehaviour) checkTypeNames(n.types, "the behaviour");
  }

 private:
  // Builds the same text as the section heading without its parentheses. Letters and digits are
  // lowercased, blanks become '-', '-' and '_' are kept, and every other character is dropped.
  // CONTR+ with number 12 would give "contr-type-12".
  static std::string anchor(const FbBlockType& t) {
    std::string a;
    for (char c : std::string(t.name) + " type " + std::to_string(t.number)) {
      // The cast to unsigned char keeps isalnum and tolower defined for Latin-1 bytes above 127.
      if (std::isalnum(static_cast<unsigned char>(c))) a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      else if (c == ' ' || c == '-' || c == '_') a += c == ' ' ? '-' : c;
    }
    return a;
  }

  // FbFamily::System and any family missing from kFamilies are named "system".
  static std::string familyName(FbFamily family) {
    for (const FamilyText& f : kFamilies)
      if (f.family == family) return std::string(f.name) + " (`" + f.folder + "`)";
    return "system";
  }

  // The text object's number formats, from the table the objects format by.
  void numberFormats() {
    // Rows 1 to 10 print table entries 1 to 10. Row 11, "any other", prints entry 0, so the table
    // is read at indexes 0..10.
    out_ << "Number formats:\n\n| Format | largest | smallest | decimals | width | above | below |\n"
            "|---|---|---|---|---|---|---|\n";
    for (int code = 1; code <= 11; ++code) {
      const OpNumberFormat& f = OP_NumberFormatTable[code == 11 ? 0 : code];
      out_ << "| " << (code == 11 ? std::string("any other") : std::to_string(code)) << " | "
           << EngNumber(f.maximum) << " | " << EngNumber(f.minimum) << " | " << int{f.decimals} << " | "
           << int{f.width} << " | \"" << f.above << "\" | \"" << f.below << "\" |\n";
    }
    out_ << "\n";
  }

  // The language's rules, one keyword row per header keyword and per item kind, then the two
  // example descriptions in full.
  void keywords() {
    out_ << "## The description language\n\n"
            "One line each; `#` starts a comment (also after a line). Numbers are decimal: whole numbers\n"
            "where a whole number is stored (\"12\", \"-3\", \"+3\"), floats also with a fraction and an\n"
            "exponent (\"0.5\", \"1e3\"). The header lines come once each; the item lines describe the\n"
            "block of the `block` line above them, each item once. A description is read as UTF-8 (a\n"
            "byte-order mark before it is passed over), or as Latin-1 when it is no valid UTF-8 (with\n"
            "a warning at its first line that is not UTF-8 when it holds UTF-8 as well); one in UTF-16\n"
            "or UTF-32 is refused at once, naming its encoding, and so is one holding a NUL byte\n"
            "([encodings](blocks.md#values-in-a-description)). Its texts reach the device in Latin-1.\n"
            "A block's time group sets its cycle time: group 1 0.1 s, 2 and 3 0.2 s, 4..7 0.4 s, 8..15\n"
            "0.8 s ([time groups](blocks.md#time-groups)).\n\n"
            "| keyword | gives | example |\n|---|---|---|\n";
    // The lines of the description below without their indent and comments.
    std::vector<std::string> lines;
    // Strips each line's comment, trailing blanks and indent, so "  float 2 20   # a0" becomes
    // "float 2 20". A comment-only line becomes "".
    std::istringstream every(kEveryKeyword);
    for (std::string line; std::getline(every, line);) {
      line = trimmed(line.substr(0, line.find('#')));
      const size_t indent = line.find_first_not_of(' ');
      lines.push_back(indent == std::string::npos ? std::string() : line.substr(indent));
    }
    // Shared by header and item keywords. It checks the example before writing anything of the
    // row.
    auto row = [&](const Keyword& k) {
      // Each example is a line of the description below, which a test builds and runs.
      if (std::find(lines.begin(), lines.end(), k.example) == lines.end()) {
        throw std::logic_error(std::string("the example ") + k.example + " is no line of the description");
      }
      out_ << "| " << code(cell(k.form)) << " | " << cell(k.what) << " | " << code(cell(k.example)) << " |\n";
    };
    for (const Keyword& k : kHeaderKeywords) row(k);
    // Walks the kinds by number, so kItemKeywords[k] must describe EngKind k. A form whose first
    // word differs from EngKeyword's stops the generator.
    for (size_t k = 0; k < ENG_KINDS; ++k) {
      const std::string word = EngKeyword(static_cast<EngKind>(k));
      const std::string form = kItemKeywords[k].form;
      // The blank is part of the test, so a keyword that is only a prefix of the form's first word
      // fails too.
      if (form.compare(0, word.size() + 1, word + " ") != 0) throw std::logic_error("item keyword " + word);
      row(kItemKeywords[k]);
    }
    out_ << "\nEvery example above is a line of this description; the device runs it as it reads (a\n"
            "test builds it, downloads it and reads each value back by the address its section gives):\n\n"
            "```\n" << kEveryKeyword << "```\n\n"
            "A small description (three blocks in time group 1, each fed by the one before):\n\n"
            "```\n" << kSmall << "```\n\n";
  }

  // Fixed text only; nothing in it is derived from the tables.
  void reading() {
    out_ << "## Reading a section\n\n"
            "- The first lines say what the block computes, what each output means and what it\n"
            "  answers outside its domain. A block holds an analog output to the bound ±1.5e37 (an\n"
            "  arc sine of 2 gives 1.5e37); a read through the character protocol answers a value\n"
            "  beyond ±999999 as `999999.` or `-999999.`.\n"
            "- Inputs are wired with `in` (analog) and `din` (digital) by their index; an output is\n"
            "  named as `BLOCK.OUTPUT` by the input that takes it; an input left out stays unwired.\n"
            "- Values by keyword and index, with the type's default. \"Limits\" are the values the\n"
            "  device's own parameter write takes (engbuild refuses the others); a limit marked\n"
            "  \"follows other values\" depends on other values of the block and is given for a block\n"
            "  that has the defaults. A `word` parameter is stored in one byte: 0..255 whatever its\n"
            "  limits. \"—\": the type keeps no limit record for the item and takes any value.\n"
            "- Choices: the value that selects each text of the item's choice list.\n"
            "- \"unit\": the unit in which the device takes the value (the device itself keeps no unit\n"
            "  with it): s, min and h (times), % (of a controller's output or range), \"X unit\" (a\n"
            "  controller's process value, whose unit its text 2 names), \"X unit/min\" (a gradient), °C.\n"
            "  A programmer's times are minutes, or seconds when the programmer has \"Turbo\"\n"
            "  \"Min:Sec\" (its `value 3 1`). Blank: a plain number (a factor, a count, a code or a\n"
            "  choice), or a value in the unit of the signal the block works on (a limit of X 1 in\n"
            "  X 1's unit).\n"
            "- `state` words have no labels: they hold the block's retained operating state.\n"
            "- \"pctool\": the function code and sub-index that follow the block number in a read or\n"
            "  write of the item (CONTR's Xp1, `25 10`: `pctool read 100 25 10`, `pctool write 100 25 10\n"
            "  80`; the codes in hex). \"(stopped)\": a PC tool writes the item only while the device is\n"
            "  stopped (word values, 4-byte values and texts: 'g', not permitted now, while it runs;\n"
            "  float and word parameters are taken while it runs and applied at the block's next run).\n"
            "  \"(read only)\": a value the block keeps for itself, which no write reaches ('i').\n"
            "  \"—\": no single address (a state word; texts past the 27th).\n"
            "- \"record\": the input's or output's place in the record of a block's inputs (`pctool read\n"
            "  BLOCK B3 00`) or outputs (`B3 01`), read while the device runs: the answer gives the\n"
            "  type, the count of floats (the analog values), the floats, the count of words (the\n"
            "  digital values) and the words (`90,8,20.,100.,...,12,0,0,...`): AINP3's outputs answer\n"
            "  `112,1,100.,1,1`, type 112, one float (Inp3, 100.) and one word (fail, 1), as the block\n"
            "  answers without an input module at its place. Where the type also answers the input or\n"
            "  output as a single value, \"pctool\" gives its codes.\n"
            "- \"Modbus\": the register index where the register map serves the item, how it is carried\n"
            "  and the step to the next block's: a float is read at 0x8000 + 2 × index in the float\n"
            "  space (two registers; controller 1's X, index 369: address 0x82E2), an integer or a\n"
            "  status byte at the index in the integer space. The controllers (`CONTR`, `CONTR+`,\n"
            "  `PIDMA`), the programmers (`APROG`, `DPROG`) and the programmer data blocks (`APROGD`,\n"
            "  `APRGD2`, `DPROGD`) count in the order of their block numbers; the first of each has the\n"
            "  register given, the second that + the step. The whole map: [communication](communication.md).\n"
            "- \"Commands and states\": what a type answers beyond its inputs, outputs and values: status\n"
            "  bytes (read; a status byte is read as a number, its bits named, in the integer space its\n"
            "  low 6 bits), operating values and the operator's commands (a command is written as 1 or\n"
            "  0: `pctool write 100 03 05 1` puts controller 100 into manual mode, and so does Modbus\n"
            "  function 6 with 1 on register 361 when it is the first controller). \"kept\": the device\n"
            "  keeps the command over a stop and a run and a power failure. A type without the table\n"
            "  has none.\n\n";
  }

  // Loads a block of the type with its defaults at its first permitted number, so that limits
  // that follow other values can be asked and single reads probed; 0 when it does not load.
  static uint16_t placeBlock(const FbBlockType& t, const FbTypeRecord& rec) {
    // The first permitted range's low number, or 100 when the type gives no permitted list. A type
    // with fixedPlaceId is placed in group 0, the others in group 1.
    const uint16_t number = rec.permitted ? rec.permitted->low : 100;
    const int group = rec.fixedPlaceId ? 0 : 1;
    std::vector<uint8_t> image;
    std::string error;
    // The image and the error text are not used. The result rests only on whether an instance
    // stands at the number after the build.
    EngBuildChecked("run 1\nblock " + std::to_string(number) + " " + std::to_string(t.number) + " group " +
                        std::to_string(group) + "\n",
                    image, &error);
    return FB_GetInstance(number) ? number : 0;
  }

  // "`04 00`" for a single id, with the "(stopped)" of the items written only while stopped
  // and the "(read only)" of those the type takes no write of.
  static std::string pctoolCell(int32_t id, bool stoppedOnly = false, bool readOnly = false) {
    // "—" when the function-code map has no single value for the id. A read-only note takes
    // precedence over "(stopped)".
    const std::string codes = pctoolCodes(id);
    if (codes.empty()) return "—";
    return code(codes) + (readOnly ? " (read only)" : stoppedOnly ? " (stopped)" : "");
  }

  // True when the type's parameter handler refuses a write of the item's own default as an
  // unknown id: a value the block keeps for itself.
  static bool readOnly(uint16_t block, int32_t id, const std::string& keyword, float f, uint16_t w) {
    // Writes the item's own default back, so a handler that accepts the write keeps the value the
    // placed block already holds. Texts are never tested, and a missing block or handler counts as
    // writable.
    const uint16_t* inst = block ? FB_GetInstance(block) : nullptr;
    const FbTypeRecord* rec = inst ? FB_GetType(inst[FB_HDR_TYPE]) : nullptr;
    if (!rec || !rec->param || keyword == "text") return false;
    FbParamRequest r(block, static_cast<int16_t>(id));
    // 4-byte values are written as floats here, as float parameters are; every other kind goes as
    // a 16-bit word.
    if (keyword == "float" || keyword == "long") {
      r.setF32(FB_REQUEST_VALUE, f);
    } else {
      r.setU16(FB_REQUEST_VALUE, w);
    }
    uint16_t bad = 0;
    return rec->param(&r, &bad) == FB_ERR_UNKNOWN_ID;
  }

  // ai is the entry of analog input 1. Inputs come first, then outputs, parameters and 4-byte
  // values, with the last 4-byte value at -1. For 2 analog inputs, 1 digital input, 1 analog
  // output, 3 floats, 1 word and 1 long value, ai = -9. The digital input is then at -7 and the
  // analog output at -6, just before the floats at -5.
  void io(uint16_t type, const FbTypeRecord& rec, const Singles& singles) {
    const int32_t beforeLongs = rec.floatParams + rec.wordParams;
    const int32_t outputs = rec.analogOutputs + rec.digitalOutputs;
    struct Group {
      const char* head;
      char kind;       // as the probe keys it
      uint16_t count;
      int32_t first;   // entry of item 1, counted as FB_GetTextOffset counts
    };
    const int32_t ai = -(rec.analogInputs + rec.digitalInputs + outputs + beforeLongs + rec.longValues);
    const Group inputs[] = {{"in", 'a', rec.analogInputs, ai}, {"din", 'd', rec.digitalInputs, ai + rec.analogInputs}};
    const int32_t ao = ai + rec.analogInputs + rec.digitalInputs;
    const Group outs[] = {{"analog", 'A', rec.analogOutputs, ao},
                          {"digital", 'D', rec.digitalOutputs, ao + rec.analogOutputs}};
    auto rows = [&](const Group& g, bool input) {
      for (uint16_t k = 0; k < g.count; ++k) {
        const bool analog = g.kind == 'a' || g.kind == 'A';
        // Inputs are read in the B3 00 record and outputs in B3 01, analog as floats and digital
        // as words, each numbered from 1 within its kind.
        const std::string record = code(input ? "B3 00" : "B3 01") + (analog ? " float " : " word ") + std::to_string(k + 1);
        const auto single = singles.find({g.kind, k});
        // Both columns show "—" unless probeSingles tied an id to this input or output.
        const std::string pctool = single == singles.end() ? "—" : pctoolCell(single->second);
        const std::string modbus = single == singles.end() ? "—" : modbusCell(type, single->second);
        out_ << "| " << (input ? code(g.head) : std::string(g.head)) << " | " << k + 1 << " | "
             << cell(labelOf(type, g.first + k).text) << " | " << record << " | " << pctool << " | " << cell(modbus)
             << " |\n";
      }
    };
    // Each table is written only for a type that has such items; otherwise the section says
    // "none".
    if (rec.analogInputs + rec.digitalInputs > 0) {
      out_ << "Inputs:\n\n| keyword | index | label | record | pctool | Modbus |\n|---|---|---|---|---|---|\n";
      for (const Group& g : inputs) rows(g, true);
      out_ << "\n";
    } else {
      out_ << "Inputs: none.\n\n";
    }
    if (outputs > 0) {
      out_ << "Outputs:\n\n| kind | output | label | record | pctool | Modbus |\n|---|---|---|---|---|---|\n";
      for (const Group& g : outs) rows(g, false);
      out_ << "\n";
    } else {
      out_ << "Outputs: none.\n\n";
    }
  }

  // The values table, kept in values_ until the inputs and outputs stand before it.
  void values(uint16_t type, const FbTypeRecord& rec, const FbTemplate& tmpl, uint16_t block) {
    // Builds the rows, marks each read-only item, and renders the table into values_ for type() to
    // place later.
    std::ostringstream out;
    const FbLimitTable* limits = rec.limits;
    struct Row {
      std::string keyword, label, value, limits, choices;
      int index;
      int32_t id;         // the item's id, -1: none
      bool stoppedOnly;   // written only while the device is stopped
      bool readOnly = false;
    };
    std::vector<Row> rows;
    // Gives "—" when the type has fewer limit records than items. A limit with minFn or maxFn set
    // is evaluated on the placed block and marked. Without a block it is only named.
    auto floatLimits = [&](std::span<const FwFloatLimit> records, size_t k) -> std::string {
      if (k >= records.size()) return "—";
      const FwFloatLimit& r = records[k];
      const bool follows = r.minFn || r.maxFn;
      if (follows && !block) return "follows other values";
      return EngAllowedFloats(r, block) + (follows ? " (follows other values)" : "");
    };
    auto wordLimits = [&](std::span<const FwShortLimit> records, size_t k) -> std::string {
      if (k >= records.size()) return "—";
      const FwShortLimit& r = records[k];
      // A record whose min is -31000 is treated as following other values too, like one with minFn
      // or maxFn set.
      const bool follows = r.minFn || r.maxFn || r.min == -31000;
      if (follows && !block) return "follows other values";
      return EngAllowedWords(r, block) + (follows ? " (follows other values)" : "");
    };
    const std::span<const FwFloatLimit> noFloats;
    const std::span<const FwShortLimit> noWords;
    // The entry of float parameter 1; the word parameters follow the floats, and the 4-byte values
    // follow the words.
    const int32_t first = -(rec.floatParams + rec.wordParams + rec.longValues);
    for (uint16_t k = 0; k < rec.floatParams; ++k) {
      const Label l = labelOf(type, first + k);
      rows.push_back({"float", l.text, EngNumber(tmpl.floatParams[k]),
                      floatLimits(limits ? limits->floatParams : noFloats, k), choiceText(l.choices), k + 1,
                      FB_ID_FLOAT + k, false});
    }
    for (uint16_t k = 0; k < rec.wordParams; ++k) {
      const Label l = labelOf(type, first + rec.floatParams + k);
      rows.push_back({"word", l.text, std::to_string(tmpl.wordParams[k]),
                      wordLimits(limits ? limits->wordParams : noWords, k), choiceText(l.choices), k + 1,
                      FB_ID_WORD + k, false});
    }
    for (uint16_t k = 0; k < rec.longValues; ++k) {
      // The 4-byte values end at entry -1: with 3 of them, they sit at -3, -2 and -1.
      const Label l = labelOf(type, -rec.longValues + k);
      // The same 32 bits are printed as a float when EngLongHoldsFloat says so, and otherwise as
      // an unsigned whole number without limits.
      const bool isFloat = EngLongHoldsFloat(type, k + 1);
      const uint32_t bits = tmpl.longValues[k];
      rows.push_back({"long", l.text, isFloat ? EngNumber(std::bit_cast<float>(bits)) : std::to_string(bits),
                      isFloat ? floatLimits(limits->longValues, k) : "— (32 bits)", choiceText(l.choices), k + 1,
                      FB_ID_LONG_VALUE + k, true});
    }
    for (uint16_t k = 0; k < rec.wordValues; ++k) {
      // Word values start at entry 0, and the texts follow at entry wordValues + k.
      const Label l = labelOf(type, k);
      // Printed as signed 16-bit numbers, so a stored 65535 shows as -1.
      rows.push_back({"value", l.text, std::to_string(static_cast<int16_t>(tmpl.wordValues[k])),
                      wordLimits(limits ? limits->wordValues : noWords, k), choiceText(l.choices), k + 1,
                      FB_ID_WORD_VALUE + k, true});
    }
    for (uint16_t k = 0; k < rec.texts; ++k) {
      const Label l = labelOf(type, rec.wordValues + k);
      rows.push_back({"text", l.text, "\"" + utf8(tmpl.texts[k]) + "\"", "up to 16 characters", "", k + 1,
                      FB_ID_TEXT + k, true});
    }
    // State words have no label, no id and no limit record. An id of -1 keeps them out of the
    // read-only test and the address columns.
    for (size_t k = 0; k < tmpl.stateWords.size(); ++k)
      rows.push_back({"state", "", std::to_string(tmpl.stateWords[k]), "—", "", static_cast<int>(k + 1), -1, false});
    // Texts and state words are skipped. Every other item gets its default written back through
    // readOnly.
    for (Row& r : rows) {
      if (r.id < 0 || r.keyword == "text") continue;
      const size_t k = static_cast<size_t>(r.index - 1);
      const float f = r.keyword == "float" ? tmpl.floatParams[k]
                      : r.keyword == "long" ? std::bit_cast<float>(tmpl.longValues[k])
                                            : 0.0f;
      const uint16_t w = r.keyword == "word" ? tmpl.wordParams[k] : r.keyword == "value" ? tmpl.wordValues[k] : 0;
      r.readOnly = readOnly(block, r.id, r.keyword, f, w);
    }
    // values_ is replaced on every call, so it never carries the previous type's table.
    if (rows.empty()) {
      values_ = "Values: none.\n\n";
      return;
    }
    // The unit rows name types by name, so the number is turned back into its name for unitOf.
    const std::string name = typeName(type);
    out << "Values:\n\n| keyword | index | label | default | unit | limits | choices | pctool | Modbus |\n"
           "|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
      out << "| `" << r.keyword << "` | " << r.index << " | " << cell(r.label) << " | " << cell(r.value) << " | "
          << cell(unitOf(name, r.keyword, r.index)) << " | " << cell(r.limits) << " | " << cell(r.choices) << " | "
          << (r.id < 0 ? "—" : pctoolCell(r.id, r.stoppedOnly, r.readOnly))
          << " | " << (r.id < 0 ? "—" : cell(modbusCell(type, r.id))) << " |\n";
    }
    out << "\n";
    values_ = out.str();
  }

  // The commands and states: every id the handler answers besides the inputs, outputs and
  // values, with its meaning from the table; an answered id without a row, or a row of the type
  // the handler does not answer, stops the generator.
  void commands(uint16_t type, const std::string& name, const std::map<int16_t, Answered>& answered) {
    // Built from every command row naming the type. A later row with the same id replaces an
    // earlier one.
    std::map<int16_t, std::pair<std::string, std::string>> meaning;  // id -> {what, unit}
    for (const blockref::CommandRow& c : blockref::kCommands) {
      if (namesType(c.types, name)) meaning[c.id] = {c.what, c.unit};
    }
    // The type named kMbdataEntry gets generated meanings: entry n takes id kMbdataFirstId + n -
    // 1, so entries 1 to 3 would take the first three ids.
    if (name == blockref::kMbdataEntry) {
      for (int16_t n = 1; n <= blockref::kMbdataEntries; ++n) {
        meaning[static_cast<int16_t>(blockref::kMbdataFirstId + n - 1)] = {
            "the parameter that Block " + std::to_string(n) + " and Num " + std::to_string(n) +
                " name: read it, write it through its block ('g' without such a block)",
            ""};
      }
    }
    // Both directions are checked: every answered id needs a meaning, and every meaning needs an
    // answered id. Either gap stops the generator.
    for (const auto& [id, a] : answered) {
      if (!meaning.count(id)) throw std::logic_error(name + " answers id " + std::to_string(id) + ", which the commands do not name");
    }
    for (const auto& [id, m] : meaning) {
      if (!answered.count(id)) throw std::logic_error("the commands name id " + std::to_string(id) + " of " + name + ", which it does not answer");
    }
    // Reached only when both maps are empty, so the type has no commands table.
    if (answered.empty()) return;
    out_ << "Commands and states:\n\n| id | access | what | unit | pctool | Modbus |\n|---|---|---|---|---|---|\n";
    for (const auto& [id, a] : answered) {
      // An id kept only for its read shows "read", since probeCommands keeps
      // neither-read-nor-write ids out.
      const char* access = a.read && a.write ? "read, write" : a.write ? "write" : "read";
      const auto& [what, unit] = meaning.at(id);
      out_ << "| " << id << " | " << access << " | " << cell(what) << " | " << cell(unit) << " | " << pctoolCell(id)
           << " | " << cell(modbusCell(type, id)) << " |\n";
    }
    out_ << "\n";
  }

  // A setting with a count names a run of items. With index 3, step 2 and count 4, name1..name4
  // stand for items 3, 5, 7 and 9, printed as the item and the second one's index.
  void settings(uint16_t type) {
    std::string list;
    for (const EngSettingName& n : EngSettingNames()) {
      if (n.type != type) continue;
      // Indexed by the numeric value of n.item, so this order stands for float, word, long, value
      // and text.
      static constexpr const char* kKinds[] = {"float", "word", "long", "value", "text"};
      const std::string item = std::string(kKinds[static_cast<int>(n.item)]) + " " + std::to_string(n.index);
      std::string name = n.name;
      std::string stands = item;
      if (n.count) {
        name += "1.." + std::string(n.name) + std::to_string(n.count);
        stands += " (" + std::string(n.name) + "2: " + std::to_string(n.index + n.step) + ", each " +
                  std::to_string(n.step) + " further)";
      }
      list += "| `" + name + "` | `" + stands + "` |\n";
    }
    // Nothing is written for a type without named settings.
    if (!list.empty()) out_ << "Named settings (`set NAME VALUE`):\n\n| name | stands for |\n|---|---|\n" << list << "\n";
  }

  // The whole page so far; text() returns a copy of it.
  std::ostringstream out_;
  // The last type's values table, held until type() writes it after the inputs and outputs.
  std::string values_;
};

}  // namespace

// Exits with 2 on a wrong call, and with 1 when a type is not registered or the page cannot be
// written. A table mismatch throws logic_error, which is never caught here and so ends the
// program.
int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: blockref [PAGE]\n");
    return 2;
  }
  if (!EngRegisterToolTypes()) {
    std::fprintf(stderr, "blockref: a block type is not registered\n");
    return 1;
  }
  // Chooses English labels before the tables are checked. type() chooses them again after each
  // block load.
  FW_SelectTextLanguageByte(1);
  // Checked before any section is built, so a bad table stops the program before anything is
  // printed or written.
  Page::checkTables();
  std::vector<const FbBlockType*> types;
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    const FbTypeRecord* rec = FB_GetType(t.number);
    // A type needs a record with a run function and a template, and must be outside
    // FbFamily::System, to get a section.
    if (t.family != FbFamily::System && rec && rec->run && rec->tmpl) types.push_back(&t);
  }
  Page page;
  page.header();
  page.index(types);
  for (const FbBlockType* t : types) page.type(*t);
  const std::string text = page.text();
  // Without a page argument, the text goes to standard output and no file is touched.
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  // Opened in binary mode so that newlines are written unchanged and the file holds exactly the
  // generated text; trunc drops any earlier content.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  // The stream's state after the write covers a failed open as well as a failed write.
  if (!out) {
    std::fprintf(stderr, "blockref: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
