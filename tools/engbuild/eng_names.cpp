/*
 * Maps the lower-case setting names of each block type to the kind of item and the 1-based index
 * they stand for. One static table holds every name. EngFindSetting walks the table in order and
 * returns the first row of the given type that matches, writing the resolved index.
 * EngSettingNames hands out the whole table. A row with a count covers the names base1 to
 * base<count>, each one step items past the row's index.
 */
#include "tools/engbuild/eng_names.h"

#include <charconv>

#include "opui/op_objects_drawn.h"
#include "opui/op_objects_text.h"
#include "opui/op_userpage.h"
#include "runtime/fb_types.h"

namespace {

// Rows are grouped by type, and lookup stops at the first match within a type. A row with count
// and step set expands by number: "y" starts at VUSER_WORD_FIRST_PLACE + 1 with step 2, so y3
// resolves to VUSER_WORD_FIRST_PLACE + 5 and interleaves with x3 at VUSER_WORD_FIRST_PLACE + 4.
const EngSettingName kNames[] = {
    // User page: the bars that stay visible, the background picture, the places of the objects.
    {BLK_TYPE_VUSER, "topbar", EngItem::Value, VUSER_WORD_TOPBAR},
    {BLK_TYPE_VUSER, "title", EngItem::Value, VUSER_WORD_TITLE},
    {BLK_TYPE_VUSER, "picture", EngItem::Text, VUSER_TEXT_PICTURE},
    {BLK_TYPE_VUSER, "x", EngItem::Value, VUSER_WORD_FIRST_PLACE, OP_VIEW_SLOTS, 2},
    {BLK_TYPE_VUSER, "y", EngItem::Value, VUSER_WORD_FIRST_PLACE + 1, OP_VIEW_SLOTS, 2},
    // Text object.
    {BLK_TYPE_TXTOBJ, "value", EngItem::Float, 1},
    {BLK_TYPE_TXTOBJ, "inkind", EngItem::Value, TXTOBJ_WORD_INKIND},
    {BLK_TYPE_TXTOBJ, "mode", EngItem::Value, TXTOBJ_WORD_MODE},
    {BLK_TYPE_TXTOBJ, "format", EngItem::Value, TXTOBJ_WORD_FORMAT},
    {BLK_TYPE_TXTOBJ, "font", EngItem::Value, TXTOBJ_WORD_FONT},
    {BLK_TYPE_TXTOBJ, "colour", EngItem::LongFloat, TXTOBJ_LONG_COLOUR},
    {BLK_TYPE_TXTOBJ, "bkcolour", EngItem::LongFloat, TXTOBJ_LONG_BKCOLOUR},
    {BLK_TYPE_TXTOBJ, "prefix", EngItem::Text, TXTOBJ_TEXT_PREFIX},
    {BLK_TYPE_TXTOBJ, "suffix", EngItem::Text, TXTOBJ_TEXT_SUFFIX},
    // Parameter field.
    {BLK_TYPE_PAROBJ, "target", EngItem::Value, PAROBJ_WORD_BLOCK},
    {BLK_TYPE_PAROBJ, "parno", EngItem::Value, PAROBJ_WORD_PARNO},
    {BLK_TYPE_PAROBJ, "kind", EngItem::Value, PAROBJ_WORD_KIND},
    {BLK_TYPE_PAROBJ, "inkind", EngItem::Value, PAROBJ_WORD_INKIND},
    {BLK_TYPE_PAROBJ, "decimals", EngItem::Value, PAROBJ_WORD_DECIMALS},
    {BLK_TYPE_PAROBJ, "font", EngItem::Value, PAROBJ_WORD_FONT},
    {BLK_TYPE_PAROBJ, "textid", EngItem::Value, PAROBJ_WORD_TEXTID},
    {BLK_TYPE_PAROBJ, "colour", EngItem::LongFloat, PAROBJ_LONG_COLOUR},
    {BLK_TYPE_PAROBJ, "bkcolour", EngItem::LongFloat, PAROBJ_LONG_BKCOLOUR},
    {BLK_TYPE_PAROBJ, "prefix", EngItem::Text, PAROBJ_TEXT_PREFIX},
    {BLK_TYPE_PAROBJ, "suffix", EngItem::Text, PAROBJ_TEXT_SUFFIX},
    // Message block.
    {BLK_TYPE_VMSG, "time", EngItem::Float, 1},
    {BLK_TYPE_VMSG, "mode", EngItem::Value, VMSG_WORD_MODE},
    {BLK_TYPE_VMSG, "title", EngItem::Text, VMSG_TEXT_TITLE},
    {BLK_TYPE_VMSG, "line1a", EngItem::Text, VMSG_TEXT_TITLE + 1},
    {BLK_TYPE_VMSG, "line1b", EngItem::Text, VMSG_TEXT_TITLE + 2},
    {BLK_TYPE_VMSG, "line2a", EngItem::Text, VMSG_TEXT_TITLE + 3},
    {BLK_TYPE_VMSG, "line2b", EngItem::Text, VMSG_TEXT_TITLE + 4},
    {BLK_TYPE_VMSG, "icon", EngItem::Text, VMSG_TEXT_ICON},
    // Picture object.
    {BLK_TYPE_IMGOBJ, "mode", EngItem::Word, IMGOBJ_WORD_MODE},
    {BLK_TYPE_IMGOBJ, "state", EngItem::Word, IMGOBJ_WORD_STATE},
    {BLK_TYPE_IMGOBJ, "picture0", EngItem::Text, IMGOBJ_TEXT_PICTURE0},
    {BLK_TYPE_IMGOBJ, "picture1", EngItem::Text, IMGOBJ_TEXT_PICTURE1},
    // Programmer progress object.
    {BLK_TYPE_PROOBJ, "width", EngItem::Value, PROOBJ_WORD_WIDTH},
    {BLK_TYPE_PROOBJ, "text", EngItem::Value, PROOBJ_WORD_TEXT},
    {BLK_TYPE_PROOBJ, "frame", EngItem::Value, PROOBJ_WORD_FRAME},
    {BLK_TYPE_PROOBJ, "kind", EngItem::Value, PROOBJ_WORD_KIND},
    {BLK_TYPE_PROOBJ, "bkcolour", EngItem::LongFloat, PROOBJ_LONG_BK},
    {BLK_TYPE_PROOBJ, "barcolour", EngItem::LongFloat, PROOBJ_LONG_BAR},
    {BLK_TYPE_PROOBJ, "textcolour", EngItem::LongFloat, PROOBJ_LONG_TEXT},
    // Bar object.
    {BLK_TYPE_BAROBJ, "width", EngItem::Value, BAROBJ_WORD_WIDTH},
    {BLK_TYPE_BAROBJ, "height", EngItem::Value, BAROBJ_WORD_HEIGHT},
    {BLK_TYPE_BAROBJ, "vertical", EngItem::Value, BAROBJ_WORD_ORIENT},
    {BLK_TYPE_BAROBJ, "frame", EngItem::Value, BAROBJ_WORD_FRAME},
    {BLK_TYPE_BAROBJ, "text", EngItem::Value, BAROBJ_WORD_TEXT},
    {BLK_TYPE_BAROBJ, "decimals", EngItem::Value, BAROBJ_WORD_DECIMALS},
    {BLK_TYPE_BAROBJ, "font", EngItem::Value, BAROBJ_WORD_FONT},
    {BLK_TYPE_BAROBJ, "start", EngItem::LongFloat, BAROBJ_LONG_START},
    {BLK_TYPE_BAROBJ, "end", EngItem::LongFloat, BAROBJ_LONG_END},
    {BLK_TYPE_BAROBJ, "bkcolour", EngItem::LongFloat, BAROBJ_LONG_BK},
    {BLK_TYPE_BAROBJ, "barcolour", EngItem::LongFloat, BAROBJ_LONG_BAR},
    {BLK_TYPE_BAROBJ, "textcolour", EngItem::LongFloat, BAROBJ_LONG_TEXT},
    {BLK_TYPE_BAROBJ, "unit", EngItem::Text, BAROBJ_TEXT_UNIT},
    // Trend object: curves 1..4.
    {BLK_TYPE_TRDOBJ, "min", EngItem::Float, TRDOBJ_FLOAT_MIN1, OP_TREND_CURVES, 2},
    {BLK_TYPE_TRDOBJ, "max", EngItem::Float, TRDOBJ_FLOAT_MIN1 + 1, OP_TREND_CURVES, 2},
    {BLK_TYPE_TRDOBJ, "colour", EngItem::Float, TRDOBJ_FLOAT_COLOUR1, OP_TREND_CURVES},
    {BLK_TYPE_TRDOBJ, "name", EngItem::Text, TRDOBJ_TEXT_NAME1, OP_TREND_CURVES},
    {BLK_TYPE_TRDOBJ, "bkcolour", EngItem::Float, TRDOBJ_FLOAT_BK},
    {BLK_TYPE_TRDOBJ, "period", EngItem::Float, TRDOBJ_FLOAT_PERIOD},
    {BLK_TYPE_TRDOBJ, "lblstep", EngItem::Value, TRDOBJ_WORD_LBLSTEP},
    {BLK_TYPE_TRDOBJ, "xstep", EngItem::Value, TRDOBJ_WORD_XSTEP},
    {BLK_TYPE_TRDOBJ, "legend", EngItem::Value, TRDOBJ_WORD_LEGEND},
};

}  // namespace

// Linear scan with no early exit on type, so the rows of a type need not be adjacent. The index
// pointer may be null, in which case only the row is returned.
const EngSettingName* EngFindSetting(uint16_t type, std::string_view name, uint16_t* index) {
  for (const EngSettingName& n : kNames) {
    if (n.type != type) continue;
    const std::string_view base(n.name);
    // A plain row matches only the exact name: "x" alone does not match the numbered "x" row, and
    // "title1" does not match "title".
    if (n.count == 0) {
      if (name != base) continue;
      if (index) *index = n.index;
      return &n;
    }
    // A numbered row: the base name and a row number 1..count.
    if (name.size() <= base.size() || name.substr(0, base.size()) != base) continue;
    // The check above makes the name strictly longer than the base, so digits is never empty here.
    const std::string_view digits = name.substr(base.size());
    unsigned row = 0;
    // std::from_chars takes no sign and no leading space, so "x+1" and "x 1" fail. It does accept
    // leading zeros, so "x01" reads as row 1.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    // The rest of the name must be all digits: "x1a" stops early and is skipped. A number too
    // large for unsigned gives result_out_of_range and is skipped as well. So are row 0 and any
    // row above count.
    if (ec != std::errc{} || end != digits.data() + digits.size() || row < 1 || row > n.count) continue;
    // Worked example for the trend row "max": base TRDOBJ_FLOAT_MIN1 + 1 and step 2, so "max3"
    // gives TRDOBJ_FLOAT_MIN1 + 1 + 2 * 2 = TRDOBJ_FLOAT_MIN1 + 5.
    if (index) *index = static_cast<uint16_t>(n.index + (row - 1) * n.step);
    return &n;
  }
  // Returned for an unknown type or name; *index is then left as the caller had it.
  return nullptr;
}

// The span views the static table, so it stays valid for the whole run and keeps the table's
// order.
std::span<const EngSettingName> EngSettingNames() { return kNames; }
