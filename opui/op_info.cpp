// The rows of the menus and lists, and the info and status pages: the row builder with its
// formats (block items, value items, device identity, network addresses, bus states, the
// service progress), the Ethernet page with its address dialog, and the status pages of the
// I/O slots, which build their menus at run time and follow the slot's state.
//
// Every row is written with bounded formatting into its 27 bytes; stored texts (tags, host
// name, file names, project name) are printed with a precision and never read past their
// field.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/state_reset.h"
#include "opui/op_dialogs.h"
#include "opui/op_editor.h"
#include "opui/op_format.h"
#include "opui/op_menu_build.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "runtime/fb_values.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_text.h"

using namespace opmenu;

namespace {

// Size of every row buffer including its NUL; rowf and statusTitle format into exactly this many
// bytes, so a row holds at most kRow - 1 characters.
constexpr size_t kRow = OP_ROW_CHARS;
// shortMenu compares the last item index (count - 1) with this, so a menu of at most 8 items is
// short and its rows use the wider name and value columns.
constexpr int kShortMenuItems = 8;       // a menu whose last index is below 8 is short
constexpr char kDegree = '\xB0';
constexpr uint8_t kMark = OP_CHAR_MARK;
// Letter of each slot index; callers index it with slot % OP_SLOTS, so any slot number still picks
// one of the four letters.
constexpr char kSlotLetters[OP_SLOTS] = {'A', 'B', 'C', 'P'};
constexpr float kTenths = 10.0f;
// Values of a float field's limit minimum that select its format in valueText: -31001 prints
// minutes:seconds, -31002 and -31003 print six zero-padded digits.
constexpr int16_t kFloatTagMinSec = -31001, kFloatTagLarge = -31002, kFloatTagThird = -31003;
// Bits of item.sub on the signal list: the digital bit turns a word value into on/off, the output
// bit picks 'o' instead of 'i'.
constexpr uint16_t kDigitalIdBit = 0x02, kOutputIdBit = 0x01;
// A label whose choice count is 0 or above this is treated as having no choice texts at all.
constexpr uint16_t kMaxChoices = 100;

static_assert(FW_TXT_DHCP_ON == FW_TXT_DHCP_OFF + 1, "the DHCP choices follow each other");

// --- Module codes ---------------------------------------------------------------------------

struct ModuleCode {
  // The module type number that a slot group reports.
  uint16_t code;
  // Text id shown for that number.
  uint16_t text;
};
// Searched linearly by OP_ModuleTypeText, so the entries need no order by code (50 stands before
// 43); a code not listed reads as the unknown text.
constexpr ModuleCode kModuleCodes[] = {
    {0, FW_TXT_MODULE_NONE},     {1, FW_TXT_MODULE_UNI_INP},   {2, FW_TXT_MODULE_TC_INP},
    {3, FW_TXT_MODULE_TPS_INP},  {11, FW_TXT_MODULE_V_INP},    {19, FW_TXT_MODULE_I_INP},
    {12, FW_TXT_MODULE_R_INP},   {21, FW_TXT_MODULE_2DI},      {22, FW_TXT_MODULE_2DI_4DI},
    {23, FW_TXT_MODULE_4DI},     {31, FW_TXT_MODULE_UI_OUT},   {32, FW_TXT_MODULE_I_OUT},
    {33, FW_TXT_MODULE_U_OUT},   {34, FW_TXT_MODULE_PWM_OUT},  {41, FW_TXT_MODULE_4DO},
    {50, FW_TXT_MODULE_2DI_DO},  {43, FW_TXT_MODULE_RELAY},    {44, FW_TXT_MODULE_2REL},
    {45, FW_TXT_MODULE_SSR_OUT}, {46, FW_TXT_MODULE_NOT_USED},
};
// Pins the table at 20 entries, so adding or removing a module code must also change this count.
static_assert(std::size(kModuleCodes) == 20);

// What the channel page shows of a module's channels.
enum class ChannelKind { None, Analog, Digital };
// Analog codes show a measured value or an error text, digital codes show on/off; 0, 46 and any
// unlisted code show dashes.
ChannelKind channelKind(uint16_t code) {
  switch (code) {
    case 1: case 2: case 3: case 11: case 12: case 19: case 31: case 32: case 33: case 34:
      return ChannelKind::Analog;
    case 21: case 22: case 23: case 41: case 43: case 44: case 45: case 50:
      return ChannelKind::Digital;
    default:
      return ChannelKind::None;
  }
}

// Module types of the slots: A and P take every type, B and C only their own cards.
constexpr uint16_t kSlotTypeTexts[] = {FW_TXT_SLOT_TYPE_1, FW_TXT_SLOT_TYPE_2, FW_TXT_SLOT_TYPE_3,
                                       FW_TXT_SLOT_TYPE_4, FW_TXT_SLOT_TYPE_5, FW_TXT_SLOT_TYPE_6};
// Slots 1 and 2 (B and C) accept only types 2 and 3, the others 1..6; any other type shows the
// failed text, e.g. type 4 in slot 1. The check also keeps type - 1 inside the six texts.
const char* slotTypeText(int slot, uint8_t type) {
  const bool fits = (slot == 1 || slot == 2) ? (type == 2 || type == 3) : (type >= 1 && type <= 6);
  return FW_GetText(fits ? kSlotTypeTexts[type - 1] : FW_TXT_FAILED);
}

// The module text of a slot: "---" without a module, "Fehler" for a failed one.
bool slotFitted(const OpSlotRecord& s) { return s.moduleType != 0 && s.moduleType != OP_SLOT_FAILED; }
// Depends on the OP_SLOT_* states lying in order from INIT to UNUSED; any state outside that range
// counts as failed.
bool slotFailed(const OpSlotRecord& s) { return s.state < OP_SLOT_INIT || s.state > OP_SLOT_UNUSED; }
// Order of checks: no module first, then the failed marker or an out-of-range state, and only then
// the type text.
const char* slotModuleText(int slot, const OpSlotRecord& s) {
  if (s.moduleType == 0) return FW_GetText(FW_TXT_MODULE_NONE);
  if (s.moduleType == OP_SLOT_FAILED || slotFailed(s)) return FW_GetText(FW_TXT_FAILED);
  return slotTypeText(slot, s.moduleType);
}
const char* slotStateText(const OpSlotRecord& s) {
  switch (s.state) {
    case OP_SLOT_INIT: return FW_GetText(FW_TXT_SLOT_INIT);
    case OP_SLOT_CONFIG: return FW_GetText(FW_TXT_SLOT_CONFIG);
    case OP_SLOT_ONLINE: return FW_GetText(FW_TXT_SLOT_ONLINE);
    case OP_SLOT_UNUSED: return FW_GetText(FW_TXT_SLOT_UNUSED);
    default: return FW_GetText(FW_TXT_FAILED);
  }
}

// The slot that OP_BuildSlotPage stored in g_opUi.info.slot; every slot sub-page row reads it
// through here.
const OpSlotRecord& shownSlot() { return OP_LinkSlot(g_opUi.info.slot); }
// The group index is taken modulo OP_SLOT_GROUPS, so even a stale index stays inside groups.
const OpSlotGroup& shownGroup() { return shownSlot().groups[g_opUi.info.group % OP_SLOT_GROUPS]; }

// --- Small helpers ---------------------------------------------------------------------------

// One row, cut at its 26 characters.
__attribute__((format(printf, 2, 3))) void rowf(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text at kRow - 1 characters and always writes the NUL, so no row can run
  // past its buffer.
  std::vsnprintf(out, kRow, format, args);
  va_end(args);
}

// With 8 items the last index is 7, so the menu is short; with 9 it is not.
bool shortMenu() { return OP_MenuItemCount() - 1 < kShortMenuItems; }

const char* labelOf(const OpMenuItem& item) { return FW_GetText(item.textId); }

// A stored text of at most n characters as a NUL-terminated copy.
template <size_t N>
const char* bounded(const char* text, size_t n, char (&out)[N]) {
  // Reads at most min(n, N - 1) characters and stops at a NUL; a null text gives an empty string.
  // With n = 16 and a 17-byte buffer up to 16 characters are copied.
  size_t len = text ? strnlen(text, n < N - 1 ? n : N - 1) : 0;
  if (len) std::memcpy(out, text, len);
  out[len] = 0;
  return out;
}

// The title of a status page ("Slot A: 4opt"), completed with the state suffix.
void statusTitle(const char* text) {
  OpTextRow& t = g_opUi.menuRows.title;
  char title[kRow];
  // The text is padded or cut to 21 characters, then the five-character state suffix is
  // right-aligned behind it.
  std::snprintf(title, sizeof title, "%-21.21s%5s", text, OP_StateSuffix());
  // The changed flag is set only when the built title differs from the shown one, so rebuilding
  // the same title each cycle leaves it clear.
  if (std::strcmp(title, t.text) == 0) return;
  // Copies the whole buffer, NUL and padding included, so t.text must hold at least kRow bytes.
  std::memcpy(t.text, title, sizeof title);
  t.changed = 1;
}
void slotTitle(char* buf, size_t n) {
  const OpSlotRecord& s = shownSlot();
  // Gives the slot word, the slot letter and the module text, e.g. the slot word, then "A: ", then
  // the module's type text.
  std::snprintf(buf, n, "%s %c: %s", FW_GetText(FW_TXT_SLOT), kSlotLetters[g_opUi.info.slot % OP_SLOTS],
                slotModuleText(g_opUi.info.slot, s));
}
void groupTitle(char* buf, size_t n) {
  std::snprintf(buf, n, "%s %c%d: %s", FW_GetText(FW_TXT_SECT), kSlotLetters[g_opUi.info.slot % OP_SLOTS],
                g_opUi.info.group + 1, OP_ModuleTypeText(shownGroup().code));
}

// A sub-page of a slot closes when the slot falls back to initialisation.
bool slotFellBack() {
  // A slot at or below initialisation asks for the slot page to be rebuilt and answers true;
  // callers then show only the label.
  if (shownSlot().state > OP_SLOT_INIT) return false;
  g_opUi.menuPage.rebuildPage = OP_PAGE_SLOT;
  return true;
}

// The serial number and the versions of a slot; "---" for one the hardware does not report.
void serialText(char* out, const char* label, const uint16_t serial[4]) {
  // The first serial word carries the no-serial marker when the module reports none.
  if (serial[0] == OP_SLOT_NO_SERIAL) {
    rowf(out, "%-s:    ---", label);
    return;
  }
  // Four words as "%04d%04d-%03d-%03d": 1234, 5678, 9, 10 give "12345678-009-010".
  rowf(out, "%-s:    %04d%04d-%03d-%03d", label, serial[0], serial[1], serial[2], serial[3]);
}
void hwVersionText(char* out, const char* label, const OpSlotRecord& s) {
  if (s.hwVersion == OP_SLOT_NO_VERSION) {
    rowf(out, "%-s:    ---", label);
  } else {
    // The precision on an integer forces two digits: version 3 prints "03".
    rowf(out, "%-s:    %.2d", label, s.hwVersion);
  }
}
void swVersionText(char* out, const char* label, const OpSlotRecord& s) {
  if (s.swVersion[0] == OP_SLOT_NO_VERSION) {
    rowf(out, "%-s:    ---", label);
  } else {
    // Two version numbers as major.minor, e.g. 1 and 4 give "1.4".
    rowf(out, "%-s:    %d.%d", label, s.swVersion[0], s.swVersion[1]);
  }
}

// A temperature in tenths as "%5.1f °C", "  ---   " above the limit or when not reported.
void temperatureText(char* out, size_t n, int16_t tenths, bool limited) {
  const OpSlotRecord& s = shownSlot();
  // Only the upper limit of the shown slot is checked, and only when `limited` is set; the minimum
  // and maximum rows pass false.
  if (tenths == OP_SLOT_NO_TEMPERATURE || (limited && tenths > s.temperatureLimit)) {
    std::snprintf(out, n, "  ---   ");
  } else {
    // The value comes in tenths: 235 prints " 23.5" followed by the degree byte and 'C'.
    std::snprintf(out, n, "%5.1f %cC", tenths / kTenths, kDegree);
  }
}

// The stored order code: two, five and three characters.
struct OrderCode {
  char c[11];
};
// Ten bytes from the image at FW_IMG_ORDER_CODE; non-printable bytes become blanks, and c[10]
// stays 0 from the value-initialisation, so the code is NUL-terminated.
OrderCode storedOrderCode() {
  OrderCode code{};
  const uint8_t* img = OP_LinkImage();
  for (int i = 0; i < 10; ++i) {
    const uint8_t ch = img[FW_IMG_ORDER_CODE + i];
    code.c[i] = ch >= 32 && ch < 127 ? static_cast<char>(ch) : ' ';
  }
  return code;
}

void orderCodeRow(char* out, const char* label) {
  const OrderCode code = storedOrderCode();
  // The code is split into characters 0..1, 2..6 and 7..9; each precision stops the read inside
  // its part.
  rowf(out, "%-6s: MX74-2%2.2s-%5.5s-%3.3s", label, code.c, code.c + 2, code.c + 7);
}

void identRow(char* out, const char* label, const uint8_t* ident) {
  char text[7];
  // Six identity bytes become characters (non-printable ones blanks); byte 6 then prints as one
  // digit (mod 10) and byte 7 as two (mod 100).
  for (int i = 0; i < 6; ++i) text[i] = ident[i] >= 32 && ident[i] < 127 ? static_cast<char>(ident[i]) : ' ';
  text[6] = 0;
  rowf(out, "%-6s: CSW-%6.6s%1d%02d     ", label, text, ident[6] % 10, ident[7] % 100);
}

// --- Rows of the menus --------------------------------------------------------------------------

void infoRow(const OpMenuItem& item, char* out) {
  const char* label = labelOf(item);
  const OpDeviceData d = OP_LinkDeviceData();
  // Item 1 is the order code, 2 the version as "a/b.cc", 3 the date, 5 the project name, 6 a fixed
  // "04"; any other item, 4 included, shows only its label.
  switch (item.sub) {
    case 1: orderCodeRow(out, label); break;
    case 2: rowf(out, "%-6s: %d/%d.%.2d", label, d.version[0], d.version[1], d.version[2]); break;
    // The precision gives at least four digits, zero-padded, before the left alignment.
    case 3: rowf(out, "%-6s: %-4.4d", label, d.date); break;
    case 5: {
      char name[OP_PROJECT_NAME_LEN + 1];
      bounded(OP_LinkProjectName(), OP_PROJECT_NAME_LEN, name);
      // An empty project name shows "---".
      rowf(out, "%-6s: %-18.18s", label, name[0] ? name : "---");
      break;
    }
    case 6: rowf(out, "%-6s: %2.2s", label, "04"); break;
    default: rowf(out, "%s", label); break;
  }
}

void profibusRow(const OpMenuItem& item, char* out) {
  // Items 1..4 each show one bit of the Profibus status; other items show only their label.
  if (item.sub < 1 || item.sub > 4) {
    rowf(out, "%s", labelOf(item));
    return;
  }
  // Bit sub - 1 of the status word; a set bit shows the failed text, a clear one the OK text.
  const bool error = (OP_LinkProfibusStatus() >> (item.sub - 1)) & 1;
  // The label column is 13 characters wide in a short menu and 11 otherwise.
  rowf(out, "%-*s= %s", shortMenu() ? 13 : 11, labelOf(item),
                FW_GetText(error ? FW_TXT_FAILED : FW_TXT_OK));
}

void profinetRow(const OpMenuItem& item, char* out) {
  static constexpr uint16_t kStates[] = {FW_TXT_MODULE_ERROR, FW_TXT_OFFLINE, FW_TXT_NO_CONNECTION,
                                         FW_TXT_IDLE, FW_TXT_CONNECTED, FW_TXT_DATA_EXCHANGE};
  const uint8_t state = OP_LinkProfinetState();
  // A state past the six texts shows only the label.
  if (state >= std::size(kStates)) {
    rowf(out, "%s", labelOf(item));
    return;
  }
  rowf(out, "%-*s = %s", 6, labelOf(item), FW_GetText(kStates[state]));
}

// The three state codes of a bus node; "---" for an index outside its table.
const char* nodeCode(const char* const* codes, size_t n, uint8_t index) { return index < n ? codes[index] : "---"; }

void canRow(const OpMenuItem& item, char* out) {
  static const char* const kFirst[] = {"NC-", "Ck-", "NR-", "OK-", "ES-"};
  static const char* const kSecond[] = {"NA-", "PO-", "Er-", "Op-"};
  static const char* const kThird[] = {"NU-", "Wa-", "Pa-", "OK-"};
  // item.sub indexes the node table directly, so items 1..COM_CAN_NODES read entries
  // 1..COM_CAN_NODES.
  if (item.sub < 1 || item.sub > COM_CAN_NODES) {
    rowf(out, "%s", labelOf(item));
    return;
  }
  const ComCanNodeTable& table = OP_LinkCanNodeTable();
  const ComCanNodeEntry& node = table.nodes[item.sub];
  char name[COM_CAN_NAME_LEN + 1];
  bounded(node.name, COM_CAN_NAME_LEN, name);
  // Three state codes of three characters each, then the node name cut to 8 characters; the
  // device's own node shows the its-me text instead of its name.
  rowf(out, "%2d: %s%s%s%-8.8s", item.sub, nodeCode(kFirst, std::size(kFirst), node.remote),
                nodeCode(kSecond, std::size(kSecond), node.nmt), nodeCode(kThird, std::size(kThird), node.use),
                item.sub == table.ownNode ? FW_GetText(FW_TXT_ITS_ME) : name);
}

void canResetRow(const OpMenuItem& item, char* out) {
  // The reset list starts at node 2; items outside 2..COM_CAN_NODES show only their label.
  if (item.sub < 2 || item.sub > COM_CAN_NODES) {
    rowf(out, "%s", labelOf(item));
    return;
  }
  const ComCanNodeEntry& node = OP_LinkCanNodeTable().nodes[item.sub];
  char name[COM_CAN_NAME_LEN + 1];
  bounded(node.name, COM_CAN_NAME_LEN, name);
  rowf(out, "%s %2d: %-8.8s", labelOf(item), item.sub, node.type == 8 ? "???" : name);
}

void ethernetRow(const OpMenuItem& item, char* out) {
  const OpEthernetData& e = OP_LinkEthernet();
  const char* label = labelOf(item);
  switch (item.sub) {
    case 1: case 2: case 3: {
      // Items 1..3 are the three stored addresses, each four bytes.
      const uint8_t* a = e.address[item.sub - 1];
      rowf(out, "%-8.8s= %.3d.%.3d.%.3d.%.3d", label, a[0], a[1], a[2], a[3]);
      break;
    }
    case 5:
      // The six MAC bytes as two hex digits each, joined by '-'.
      rowf(out, "%-8.8s=%02X-%02X-%02X-%02X-%02X-%02X", label, e.mac[0], e.mac[1], e.mac[2],
                    e.mac[3], e.mac[4], e.mac[5]);
      break;
    case 6: {
      char host[OP_HOST_NAME_LEN + 1];
      bounded(e.host, OP_HOST_NAME_LEN, host);
      // The host name is right-aligned in 17 characters and cut there.
      rowf(out, "%-8.8s=%17.17s", label, host);
      break;
    }
    default: rowf(out, "%s", label); break;
  }
}

void sdFileRow(const OpMenuItem& item, char* out) {
  const OpSdFile* files = OP_LinkSdFiles();
  bool any = false;
  // Whether any file slot is present at all; it decides between the no-files text and per-file
  // rows.
  for (int i = 0; i < OP_SD_FILES; ++i) any = any || files[i].present;
  const int n = item.sub - 1;
  char name[OP_SD_NAME_LEN + 1];
  // Without any file every row shows the no-files text; with some, an item whose file slot is
  // empty or out of range shows "---".
  if (!any) {
    rowf(out, "%s", FW_GetText(FW_TXT_NO_FILES));
  } else if (n >= 0 && n < OP_SD_FILES && files[n].present) {
    rowf(out, "%-s", bounded(files[n].name, OP_SD_NAME_LEN, name));
  } else {
    rowf(out, "---");
  }
}

// The state of a confirmed service request: the item's own request (its id less 1), or every
// request for an item without one. A finished logo deletion counts as done.
void progressRow(const OpMenuItem& item, char* out) {
  const OpServiceRequests& r = g_opUi.serviceRequests;
  bool running = false, failed = false;
  for (int i = 0; i < OP_REQ_COUNT; ++i) {
    // Item 0 covers every request; any other item covers only request sub - 1.
    if (item.sub != 0 && i != item.sub - 1) continue;
    const uint8_t s = r.state[i];
    const bool deletion = i == OP_REQ_DELETE_START_LOGO || i == OP_REQ_DELETE_CUSTOM_LOGO;
    // State 1 is running; any state above 1 is a failure, except OP_REQ_DONE for the two logo
    // deletions. Running wins over failed, and neither gives the finished text.
    running = running || s == 1;
    failed = failed || (s > 1 && !(deletion && s == OP_REQ_DONE));
  }
  rowf(out, "%s", FW_GetText(running ? FW_TXT_IN_PROGRESS : failed ? FW_TXT_FAILED : FW_TXT_FINISHED));
}

// The name of a parameter-page line: its own text (ten characters of name, six of unit) or
// its label.
const char* lineText(const OpMenuItem& item, char (&buf)[FB_TEXT_LEN + 1]) {
  // A line with its own text shows up to FB_TEXT_LEN characters of it; otherwise its label text.
  return item.ownText ? bounded(item.ownText, FB_TEXT_LEN, buf) : labelOf(item);
}

void blockRow(const OpMenuItem& item, char* out) {
  char tag[FB_TEXT_LEN + 1];
  bounded(item.ownText, FB_TEXT_LEN, tag);
  // The operating page shows only the tag; other pages pad it to FB_TEXT_LEN and right-align the
  // item number in 9 or 7 columns.
  if (g_opUi.page.pageId == OP_PAGE_OPERATING) {
    rowf(out, "%.*s", int{FB_TEXT_LEN}, tag);
  } else {
    rowf(out, "%-*.*s %*d", int{FB_TEXT_LEN}, int{FB_TEXT_LEN}, tag, shortMenu() ? 9 : 7, item.sub);
  }
}

void buildRow(int row, const OpMenuItem& item, char* out) {
  const uint16_t page = g_opUi.page.pageId;
  // Value items get a value row unless a text-only bit other than the line bit is set; the line
  // bit alone does not stop it.
  if ((item.flags & OP_MENU_VALUE) && !(item.flags & FB_ROW_TEXT_ONLY & ~FB_ROW_LINE)) {
    OP_FormatValueRow(row, out);
    return;
  }
  // Items with both the handler and block flags are block rows on every page.
  if ((item.flags & OP_MENU_HANDLER) && (item.flags & OP_MENU_BLOCK)) {
    blockRow(item, out);
    return;
  }
  // Items that are neither value nor block rows take the builder of the current page; pages not
  // listed fall through to the plain text below.
  switch (page) {
    case OP_PAGE_INFO: infoRow(item, out); return;
    case OP_PAGE_INFO2: OP_InfoRow2(item, out); return;
    case OP_PAGE_PROFIBUS: profibusRow(item, out); return;
    case OP_PAGE_PROFINET: profinetRow(item, out); return;
    case OP_PAGE_STATUS_IO: OP_SlotListRow(item, out); return;
    case OP_PAGE_STATUS_CAN: canRow(item, out); return;
    case OP_PAGE_CAN_RESET_LIST: canResetRow(item, out); return;
    case OP_PAGE_ETHERNET: ethernetRow(item, out); return;
    case OP_PAGE_SD_FILES: sdFileRow(item, out); return;
    case OP_PAGE_PROGRESS: progressRow(item, out); return;
    case OP_PAGE_PUBLISH: {
      char name[FB_TEXT_LEN + 1];
      // The name column is 16 characters in a short menu and 14 otherwise, cut at the same width.
      const int w = shortMenu() ? 16 : 14;
      rowf(out, "%-*.*s", w, w, lineText(item, name));
      return;
    }
    case OP_PAGE_SLOT: OP_SlotRow(item, out); return;
    case OP_PAGE_MODULE: OP_ModuleRow(item, out); return;
    case OP_PAGE_TEMPERATURE: OP_TemperatureRow(item, out); return;
    case OP_PAGE_CHANNEL: OP_ChannelRow(item, out); return;
    case OP_PAGE_CHANNEL_INFO: OP_ChannelInfoRow(item, out); return;
    default: break;
  }
  // The fallback row is the item's own text, at most FB_TEXT_LEN characters, or its label.
  char own[FB_TEXT_LEN + 1];
  rowf(out, "%s", item.ownText ? bounded(item.ownText, FB_TEXT_LEN, own) : labelOf(item));
}

// --- Value rows ---------------------------------------------------------------------------------

// The selection text of a value whose label is followed by a code (its number of choices).
const char* choiceText(uint16_t label, uint32_t value) {
  // Text label + 1 holds the number of choices and the choices follow from label + 2. With label
  // 500 and a count of 3, value 2 reads text 504 and value 3 gives null.
  const uint16_t choices = label ? FW_GetTextCode(label + 1u) : 0;
  if (choices == 0 || choices > kMaxChoices || value >= choices) return nullptr;
  return FW_GetText(label + 2u + value);
}

template <typename T>
T readValue(const void* p) {
  // The value is copied through memcpy, so the value pointer needs no alignment for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The value text of a value item (at most 19 characters); false for a kind that has none.
bool valueText(const OpMenuItem& item, char* out, size_t n, bool* selection) {
  const FbValueEntry* e = item.entry;
  *selection = false;
  if (!e || !e->value) return false;
  const uint16_t page = g_opUi.page.pageId;
  switch (e->kind & OP_FIELD_KIND_MASK) {
    case OP_FIELD_FLOAT: {
      const float v = readValue<float>(e->value);
      const auto* lim = static_cast<const FbFloatLimitData*>(e->limits);
      // A float field without a limit record has tag 0 and prints as a plain number.
      const float tag = lim ? lim->min : 0.0f;
      if (tag == kFloatTagLarge || tag == kFloatTagThird) {
        // Clamped to -99999..999999 and printed with no decimals, zero-padded to six characters:
        // 42 prints "000042".
        std::snprintf(out, n, "%06.0f", v < -99999.0f ? -99999.0f : v > 999999.0f ? 999999.0f : v);
      } else if (tag == kFloatTagMinSec) {
        char t[20];
        OP_FormatMinSec(v, 0, t, sizeof t);
        // With width 0 the formatter strips leading blanks, so only the " --:--" of a no-value
        // starts with one; the publish page drops that blank.
        std::snprintf(out, n, "%s", page == OP_PAGE_PUBLISH && t[0] == ' ' ? t + 1 : t);
      } else {
        // The number of decimals comes from FW_GetFieldAccess; OP_FormatNumber writes six
        // characters with no NUL, so the NUL is set at index 6 (n is 20).
        OP_FormatNumber(out, static_cast<int>(n), v, FW_GetFieldAccess(e), OP_ALIGN_RIGHT, OP_NUMBER_CHARS);
        out[OP_NUMBER_CHARS] = 0;
      }
      return true;
    }
    case OP_FIELD_WORD: {
      const uint16_t v = readValue<uint16_t>(e->value);
      // On the signal list an item with the digital bit shows on or off, any non-zero word being
      // on.
      if (page == OP_PAGE_SIGNAL_LIST && (item.sub & kDigitalIdBit)) {
        std::snprintf(out, n, "%s", FW_GetText(v ? FW_TXT_ON : FW_TXT_OFF));
      } else if (const char* c = choiceText(item.textId, v)) {
        *selection = true;
        std::snprintf(out, n, "%s", c);
      } else {
        // Printed as a signed 16-bit number, so 65535 shows as -1.
        std::snprintf(out, n, "%d", static_cast<int16_t>(v));
      }
      return true;
    }
    // Kind 9 reads two words and prints them as "%03d-%02d": 7 and 3 give "007-03".
    case 9: {
      const uint16_t* w = static_cast<const uint16_t*>(e->value);
      std::snprintf(out, n, "%03d-%02d", readValue<uint16_t>(w), readValue<uint16_t>(w + 1));
      return true;
    }
    case OP_FIELD_BYTE: {
      // A byte field shows its choice text when the label has choices, else its number 0..255.
      const uint8_t v = *static_cast<const uint8_t*>(e->value);
      const char* c = choiceText(item.textId, v);
      *selection = c != nullptr;
      if (c) {
        std::snprintf(out, n, "%s", c);
      } else {
        std::snprintf(out, n, "%d", v);
      }
      return true;
    }
    default:
      return false;
  }
}

// The rows of the date and time menu: year, month (its text when the label has choices),
// day, hour, minute.
void dateTimeRow(int row, const OpMenuItem& item, char* out, const char* value) {
  const char* label = labelOf(item);
  // The date and time items read their value as a word; an item without a value shows 0.
  const int v = item.entry && item.entry->value ? readValue<uint16_t>(item.entry->value) : 0;
  // Row 0 is the year with four digits, row 1 the month from valueText (its name when a choice),
  // every later row two digits.
  if (row == 0) {
    rowf(out, "%-7.7s = %16.4d", label, v);
  } else if (row == 1) {
    rowf(out, "%-7.7s = %16.16s", label, value);
  } else {
    rowf(out, "%-7.7s = %16.2d", label, v);
  }
}

}  // namespace

// Five characters in each case, matching the %5s of statusTitle.
const char* OP_StateSuffix() {
  const uint16_t state = OP_LinkOperatingState();
  // While the operating state differs from the run mode a change is still under way, shown as
  // "wait!"; otherwise online shows blanks and any other state "(off)".
  if (state != g_fwRunMode) return "wait!";
  return state == kOnline ? "     " : "(off)";
}

const char* OP_ModuleTypeText(uint16_t code) {
  // Scans from the last entry down; a code not in the table gives the unknown text.
  for (size_t i = std::size(kModuleCodes); i-- > 0;) {
    if (kModuleCodes[i].code == code) return FW_GetText(kModuleCodes[i].text);
  }
  return FW_GetText(FW_TXT_UNKNOWN);
}

namespace {
// What OP_BuildListRow builds at each call.
OpRowText g_listRowText;
}  // namespace

const char* OP_BuildListRow(int row) {
  // Cleared first, so a row outside the menu returns an empty text.
  g_listRowText[0] = 0;
  if (row < 0 || row >= OP_MenuItemCount()) return g_listRowText;
  buildRow(row, g_opUi.menu.header->items[row], g_listRowText);
  OP_MenuRowBuilt(row, g_listRowText);
  // The text lives in one static buffer, which the next call overwrites.
  return g_listRowText;
}

void OP_FormatValueRow(int row, char* out) {
  // A row outside the menu leaves out empty.
  out[0] = 0;
  if (row < 0 || row >= OP_MenuItemCount()) return;
  const OpMenuItem& item = g_opUi.menu.header->items[row];
  const uint16_t page = g_opUi.page.pageId;
  const char* label = labelOf(item);
  // Item 4 of the Ethernet page shows DHCP on or off from the image's address-mode byte, cut to
  // three characters.
  if (page == OP_PAGE_ETHERNET && item.sub == 4) {
    const uint8_t on = OP_LinkImage()[OP_IMG_ADDRESS_MODE];
    rowf(out, "%-8.8s= %.3s", label, FW_GetText(on ? FW_TXT_DHCP_ON : FW_TXT_DHCP_OFF));
    return;
  }
  char value[20];
  bool selection = false;
  if (!valueText(item, value, sizeof value, &selection)) std::snprintf(value, sizeof value, "??????");
  // Menus with more than 8 items get the narrower value column.
  const bool narrow = !shortMenu();
  switch (page) {
    case OP_PAGE_DATE_TIME:
      dateTimeRow(row, item, out, value);
      return;
    case OP_PAGE_SIGNAL_LIST:
      // 'o' for items with the output bit, 'i' otherwise; the value is right-aligned in 12 or 14
      // columns.
      rowf(out, "%c: %-6.6s = %*s", (item.sub & kOutputIdBit) ? 'o' : 'i', label,
                    narrow ? 12 : 14, value);
      return;
    case OP_PAGE_PUBLISH: {
      char text[FB_TEXT_LEN + 1];
      const char* name = lineText(item, text);
      if (selection) {
        // A choice text is right-aligned in 14 columns and cut to 9 characters.
        rowf(out, "%-6.6s =%*.*s", name, 14, 9, value);
      } else {
        // The line's text: ten characters of name, then six of unit.
        const char* unit = std::strlen(name) > 10 ? name + 10 : "";
        // The number takes 11 columns and at most 6 characters, followed by the unit cut to six.
        rowf(out, "%-6.6s =%*.*s %-6.6s", name, 11, 6, value, unit);
      }
      return;
    }
    default:
      rowf(out, "%-6.6s = %*s", item.ownText ? item.ownText : label, narrow ? 15 : 17, value);
      return;
  }
}

void OP_InfoRow2(const OpMenuItem& item, char* out) {
  const char* label = labelOf(item);
  const OpDeviceData d = OP_LinkDeviceData();
  switch (item.sub) {
    case 1: {
      // The order code as the device is fitted: relays and power from slot P's module, the
      // communication option, the cards of slots B and C.
      const OrderCode code = storedOrderCode();
      // Slot P's module type sets the power character: 4 gives '0', 5 gives '2', anything else
      // '9'.
      const uint8_t p = OP_LinkSlotModule(3);
      const char power = p == 4 ? '0' : p == 5 ? '2' : '9';
      // '9' stays '9'; otherwise the low bit of the stored second character is added. With p = 5
      // and a stored '3' the character is '3'.
      const char c1 = power == '9' ? power : static_cast<char>(power + (code.c[1] & 1));
      const uint8_t comm = OP_LinkCommOption();
      // The communication option is used only as a character '0'..'4'; any other value shows '9'.
      const char c2 = comm >= '0' && comm <= '4' ? static_cast<char>(comm) : '9';
      // A card of type 2 shows '2', type 3 '1', and no card or any other type '0'.
      auto card = [](uint8_t type) { return type == 2 ? '2' : type == 3 ? '1' : '0'; };
      // The stored characters 0, 3, 6 and 7..9 are kept; positions 1, 2, 4 and 5 come from the
      // fitted hardware.
      rowf(out, "%-6s: MX74-2%c%c-%c%c%c%c%c-%3.3s", label, code.c[0], c1, c2, code.c[3],
                    card(OP_LinkSlotModule(1)), card(OP_LinkSlotModule(2)), code.c[6], code.c + 7);
      break;
    }
    case 2: orderCodeRow(out, label); break;
    case 3:
      // The device serial as four words, in the same layout as a slot's serial.
      rowf(out, "%-6s: %04d%04d-%03d-%03d", label, d.serial[0], d.serial[1], d.serial[2],
                    d.serial[3]);
      break;
    case 5: rowf(out, "%-6s: %02d", label, d.cpu); break;
    // The same row layout as item 7, here fed from the firmware's own identity bytes.
    case 6: identRow(out, label, FW_FIRMWARE_IDENT); break;
    // The same row layout as item 6, here fed from the identity bytes stored in the image.
    case 7: identRow(out, label, OP_LinkImage() + FW_IMG_IDENT); break;
    // The EEPROM layout version as two digits.
    case 8: rowf(out, "%-6s: %02d      ", label, d.eepromVersion); break;
    default: rowf(out, "%s", label); break;
  }
}

void OP_SlotListRow(const OpMenuItem& item, char* out) {
  // Items 1..OP_SLOTS stand for slots 0..OP_SLOTS - 1; other items show only their label.
  const int slot = item.sub - 1;
  if (slot < 0 || slot >= OP_SLOTS) {
    rowf(out, "%s", labelOf(item));
    return;
  }
  const OpSlotRecord& s = OP_LinkSlot(slot);
  // The mark shows that a working module is fitted, i.e. neither no module nor the failed marker.
  rowf(out, "%-8s = %-12s  %c", labelOf(item), slotModuleText(slot, s), slotFitted(s) ? kMark : ' ');
}

// --- Ethernet page ------------------------------------------------------------------------------

namespace {

const FwShortLimit kByteLimit{0, 255};
const FwShortLimit kSwitchLimit{0, 1};

// The setter of an address byte: the id names the address and the byte (address x 4 + byte).
uint8_t setAddressByte(FbParamRequest* request, uint16_t* badIndex) {
  // The setters report no bad index, so it is always set to 0.
  if (badIndex) *badIndex = 0;
  const int id = request->id();
  const uint16_t v = request->u16(FB_REQUEST_VALUE);
  // The id is address x 4 + byte: id 6 sets byte 2 of address 1. Ids outside the addresses are
  // refused.
  if (id < 0 || id >= OP_ADDRESSES * 4) return FB_ERR_UNKNOWN_ID;
  // Values above 255 are refused before the narrowing to a byte.
  if (v > 255) return FB_ERR_LIMITS;
  OP_LinkSetAddressByte(id / 4, id % 4, static_cast<uint8_t>(v));
  return FB_OK;
}

// The setter of the address-mode byte (0 DHCP off, 1 on), queued for the EEPROM.
uint8_t setAddressMode(FbParamRequest* request, uint16_t* badIndex) {
  if (badIndex) *badIndex = 0;
  const uint16_t v = request->u16(FB_REQUEST_VALUE);
  if (v > 1) return FB_ERR_LIMITS;
  uint8_t* mode = OP_LinkImage() + OP_IMG_ADDRESS_MODE;
  *mode = static_cast<uint8_t>(v);
  // The image byte is set first, then queued for the EEPROM with its image offset and a length of
  // 1.
  FW_QueueEepromWrite(mode, OP_IMG_ADDRESS_MODE, 1);
  return FB_OK;
}

}  // namespace

namespace {
// What OP_ShowEthernetPage builds at each call.
RuntimeMenu<6> g_ethernetMenu;
FbValueEntry g_ethernetModeEntry;
}  // namespace

int OP_ShowEthernetPage() {
  // Rebuilt on each opening: a byte field at the image's address-mode byte, set through
  // setAddressMode and limited to 0..1.
  g_ethernetModeEntry = FbValueEntry{OP_FIELD_BYTE, 0, OP_LinkImage() + OP_IMG_ADDRESS_MODE, setAddressMode,
                                     &kSwitchLimit, 0, 0};
  // The item numbers are the item.sub values by which ethernetRow and OP_FormatValueRow pick each
  // row's content.
  MenuBuilder b(g_ethernetMenu, OP_PAGE_ETHERNET, FW_TXT_ETHERNET);
  b.add(handlerItem(1, FW_TXT_ETH_IP, OP_EditAddressItem));
  b.add(handlerItem(2, FW_TXT_ETH_MASK, OP_EditAddressItem));
  b.add(handlerItem(3, FW_TXT_ETH_GATEWAY, OP_EditAddressItem));
  // Item 4 is the only value item; the other rows are formatted from the Ethernet data.
  b.add(valueItem(4, FW_TXT_ETH_DHCP, &g_ethernetModeEntry));
  b.add(inertItem(5, FW_TXT_ETH_MAC));
  b.add(inertItem(6, FW_TXT_ETH_HOST));
  return openMenu(b.finish(), OP_PAGE_ETHERNET);
}

int OP_OpenEthernetPage() { return OP_ShowEthernetPage(); }

int OP_EditAddressItem() {
  const OpMenuItem* item = g_opUi.menu.cursor;
  // Only the three address items (sub 1..OP_ADDRESSES) open the dialog; anything else returns 0.
  if (!item || item->sub < 1 || item->sub > OP_ADDRESSES) return 0;
  const int a = item->sub - 1;
  uint8_t* bytes = OP_LinkEthernet().address[a];
  OpAddressEntry entries[4];
  // Each of the four bytes gets its own byte entry with id a x 4 + i, the numbering setAddressByte
  // takes apart again.
  for (int i = 0; i < 4; ++i) {
    entries[i] = OpAddressEntry{FbValueEntry{OP_FIELD_BYTE, 0, &bytes[i], setAddressByte, &kByteLimit, 0, 0},
                                static_cast<uint16_t>(a * 4 + i)};
  }
  return OP_OpenAddressDialog(bytes, entries) ? 1 : 0;
}

// --- Slot pages ---------------------------------------------------------------------------------

namespace {
// What OP_BuildSlotPage builds at each call.
RuntimeMenu<8> g_slotMenu;
}  // namespace

int OP_BuildSlotPage() {
  const OpMenuItem* item = g_opUi.menu.cursor;
  if (!item || item->sub < 1 || item->sub > OP_SLOTS) return 0;
  OpInfoState& info = g_opUi.info;
  // The chosen slot goes into g_opUi.info, where every row builder of the slot pages reads it.
  info.slot = static_cast<uint8_t>(item->sub - 1);
  const OpSlotRecord& s = shownSlot();
  // The slot's state at build time; OP_SlotRow compares it each cycle and asks for a rebuild when
  // the slot comes up or falls back.
  info.slotUp = s.state > OP_SLOT_INIT ? 1 : 0;
  MenuBuilder b(g_slotMenu, OP_PAGE_SLOT, FW_TXT_STATUS_IO);
  b.add(inertItem(1, FW_TXT_STATUS));
  b.add(inertItem(2, FW_TXT_EMPTY));
  // Group g becomes item 3 + g; it opens the channel page only when the group has a module code
  // and the slot holds a working module.
  for (uint16_t g = 0; g < OP_SLOT_GROUPS; ++g) {
    const uint16_t id = static_cast<uint16_t>(3 + g);
    if (s.groups[g].code != 0 && slotFitted(s)) {
      b.add(handlerItem(id, FW_TXT_SECT, OP_ShowChannelPage));
    } else {
      b.add(inertItem(id, FW_TXT_SECT));
    }
  }
  b.add(inertItem(7, FW_TXT_EMPTY));
  // Item 8 leads to the module page with serial, versions and temperature.
  b.add(handlerItem(8, FW_TXT_MORE, OP_ShowModulePage));
  return openMenu(b.finish(), OP_PAGE_SLOT);
}

void OP_SlotRow(const OpMenuItem& item, char* out) {
  const OpSlotRecord& s = shownSlot();
  const char* label = labelOf(item);
  // Row 1 also refreshes the page title, so the title follows the slot's module text.
  if (item.sub == 1) {
    rowf(out, "%-10s: %s", label, slotStateText(s));
    char title[kRow];
    slotTitle(title, sizeof title);
    statusTitle(title);
    // The slot came up or fell back: the page is built anew with the groups it has now.
    if ((s.state > OP_SLOT_INIT) != (g_opUi.info.slotUp != 0)) g_opUi.menuPage.rebuildPage = OP_PAGE_SLOT;
  } else if (item.sub >= 3 && item.sub <= 6) {
    const OpSlotGroup& g = s.groups[item.sub - 3];
    // The group item reads e.g. the section label, "A1 : ", the module type text and, when the
    // group can be opened, the mark.
    rowf(out, "%-7s%c%d : %-11s  %c", label, kSlotLetters[g_opUi.info.slot % OP_SLOTS], item.sub - 2,
                  OP_ModuleTypeText(g.code), g.code != 0 && slotFitted(s) ? kMark : ' ');
  } else {
    rowf(out, "%s", label);
  }
}

namespace {
// What OP_ShowModulePage builds at each call.
RuntimeMenu<5> g_moduleMenu;
}  // namespace

int OP_ShowModulePage() {
  // The module type is read when the page is built; the temperature item depends on it.
  const uint8_t type = shownSlot().moduleType;
  MenuBuilder b(g_moduleMenu, OP_PAGE_MODULE, FW_TXT_STATUS_IO);
  b.add(inertItem(1, FW_TXT_SN));
  b.add(inertItem(2, FW_TXT_HW));
  b.add(inertItem(3, FW_TXT_SW));
  b.add(inertItem(4, FW_TXT_EMPTY));
  // Relay and digital cards have no temperature page.
  if (type >= 3 && type <= 6) {
    b.add(inertItem(5, FW_TXT_TEMP));
  } else {
    b.add(handlerItem(5, FW_TXT_TEMP, OP_ShowTemperaturePage));
  }
  return openMenu(b.finish(), OP_PAGE_MODULE);
}

void OP_ModuleRow(const OpMenuItem& item, char* out) {
  const OpSlotRecord& s = shownSlot();
  const char* label = labelOf(item);
  // Only item 1 checks whether the slot fell back, once per drawing of the page.
  if (item.sub == 1 && slotFellBack()) {
    rowf(out, "%s", label);
    return;
  }
  switch (item.sub) {
    case 1: serialText(out, label, s.serial); break;
    case 2: hwVersionText(out, label, s); break;
    case 3: {
      swVersionText(out, label, s);
      char title[kRow];
      slotTitle(title, sizeof title);
      statusTitle(title);
      break;
    }
    case 5:
      // Types 3..6 have no temperature, matching the inert item of OP_ShowModulePage.
      if (s.moduleType >= 3 && s.moduleType <= 6) {
        rowf(out, "%-10s: ---", label);
      } else {
        char t[12];
        // The current temperature is temperature[0], checked against the slot's limit.
        temperatureText(t, sizeof t, s.temperature[0], true);
        rowf(out, "%-10s: %-8s     %c", label, t, kMark);
      }
      break;
    default: rowf(out, "%s", label); break;
  }
}

namespace {
// What OP_ShowTemperaturePage builds at each call.
RuntimeMenu<3> g_temperatureMenu;
}  // namespace

int OP_ShowTemperaturePage() {
  MenuBuilder b(g_temperatureMenu, OP_PAGE_TEMPERATURE, FW_TXT_STATUS_IO);
  b.add(inertItem(1, FW_TXT_TEMP_MIN));
  b.add(inertItem(2, FW_TXT_TEMP_ACT));
  b.add(inertItem(3, FW_TXT_TEMP_MAX));
  return openMenu(b.finish(), OP_PAGE_TEMPERATURE);
}

void OP_TemperatureRow(const OpMenuItem& item, char* out) {
  const OpSlotRecord& s = shownSlot();
  const char* label = labelOf(item);
  if (item.sub == 1 && slotFellBack()) {
    rowf(out, "%s", label);
    return;
  }
  char t[12];
  switch (item.sub) {
    case 1: {
      // The minimum row reads temperature[1] and the maximum row temperature[2]; neither is
      // checked against the limit.
      temperatureText(t, sizeof t, s.temperature[1], false);
      rowf(out, "%-10s: %s", label, t);
      char title[kRow];
      slotTitle(title, sizeof title);
      statusTitle(title);
      break;
    }
    case 2:
      temperatureText(t, sizeof t, s.temperature[0], true);
      rowf(out, "%-10s: %-8s", label, t);
      break;
    case 3:
      temperatureText(t, sizeof t, s.temperature[2], false);
      rowf(out, "%-10s: %s", label, t);
      break;
    default: rowf(out, "%s", label); break;
  }
}

namespace {
// What OP_ShowChannelPage builds at each call.
RuntimeMenu<8> g_channelMenu;
}  // namespace

int OP_ShowChannelPage() {
  const OpMenuItem* item = g_opUi.menu.cursor;
  // Items 3..6 open groups 0..3; any other item returns 0.
  if (!item || item->sub < 3 || item->sub > 6) return 0;
  OpInfoState& info = g_opUi.info;
  info.group = static_cast<uint8_t>(item->sub - 3);
  const OpSlotGroup& g = shownGroup();
  // Whether the group had a module code at build time; OP_ChannelRow rebuilds the page when this
  // changes.
  info.groupPresent = g.code != 0 ? 1 : 0;
  // A group with the 2DI/4DI code shows one channel, so items 5 and 6 become empty rows.
  const bool twoRows = g.code != OP_CHANNEL_CODE_2DI_4DI;
  MenuBuilder b(g_channelMenu, OP_PAGE_CHANNEL, FW_TXT_STATUS_IO);
  b.add(inertItem(1, FW_TXT_STATUS));
  b.add(inertItem(2, FW_TXT_EMPTY));
  b.add(inertItem(3, FW_TXT_SIGNAL));
  b.add(inertItem(4, FW_TXT_CONF));
  b.add(inertItem(5, twoRows ? FW_TXT_SIGNAL : FW_TXT_EMPTY));
  b.add(inertItem(6, twoRows ? FW_TXT_CONF : FW_TXT_EMPTY));
  b.add(inertItem(7, FW_TXT_EMPTY));
  b.add(handlerItem(8, FW_TXT_MORE, OP_ShowChannelInfoPage));
  return openMenu(b.finish(), OP_PAGE_CHANNEL);
}

void OP_ChannelRow(const OpMenuItem& item, char* out) {
  const OpSlotGroup& g = shownGroup();
  const char* label = labelOf(item);
  if (item.sub == 1) {
    if (slotFellBack()) {
      rowf(out, "%s", label);
      return;
    }
    // The group gained or lost its module code since the page was built: the channel page is built
    // anew.
    if ((g.code != 0) != (g_opUi.info.groupPresent != 0)) g_opUi.menuPage.rebuildPage = OP_PAGE_CHANNEL;
    uint16_t state;
    // Group state 0 is unused, 4 a wrong module, 3 running (then the channel state picks OK,
    // cold-junction error or module error); any other state shows the configuration text.
    switch (g.state) {
      case 0: state = FW_TXT_SLOT_UNUSED; break;
      case 4: state = FW_TXT_WRONG_MODULE; break;
      case 3:
        state = g.channelState == 0 ? FW_TXT_CHANNEL_OK : g.channelState == 1 ? FW_TXT_CJ_ERROR : FW_TXT_MODULE_ERROR;
        break;
      default: state = FW_TXT_CONF; break;
    }
    rowf(out, "%-10s: %s", label, FW_GetText(state));
    char title[kRow];
    groupTitle(title, sizeof title);
    statusTitle(title);
    return;
  }
  // Empty items of a one-channel group show only their blank label.
  const bool empty = item.textId == FW_TXT_EMPTY;
  if (item.sub < 3 || item.sub > 6 || empty) {
    rowf(out, "%s", label);
    return;
  }
  const int ch = (item.sub - 3) / 2;        // items 3, 4: channel 1; 5, 6: channel 2
  // Items 3 and 5 are signal rows, items 4 and 6 configuration rows.
  const bool signal = (item.sub - 3) % 2 == 0;
  if (!signal) {
    char text[OP_CHANNEL_TEXT_LEN + 1];
    // The channel's configuration text, cut to OP_CHANNEL_TEXT_LEN; an empty one shows "---".
    bounded(g.config[ch], OP_CHANNEL_TEXT_LEN, text);
    rowf(out, "%-7s %d : %s", label, ch + 1, text[0] ? text : "---");
    return;
  }
  switch (channelKind(g.code)) {
    case ChannelKind::Analog:
      // Error 0 shows the value with one decimal; 1, 2 and 4 name the fault; any other code shows
      // the unknown text.
      switch (g.errors[ch]) {
        case 0: rowf(out, "%-7s %d : %.1f", label, ch + 1, g.values[ch]); break;
        case 1: rowf(out, "%-7s %d : %-14s", label, ch + 1, FW_GetText(FW_TXT_OPEN_CIRCUIT)); break;
        case 2: rowf(out, "%-7s %d : %-14s", label, ch + 1, FW_GetText(FW_TXT_REVERSED)); break;
        case 4: rowf(out, "%-7s %d : %-14s", label, ch + 1, FW_GetText(FW_TXT_SHORT_CIRCUIT)); break;
        default: rowf(out, "%-7s %d : %-14s", label, ch + 1, FW_GetText(FW_TXT_UNKNOWN)); break;
      }
      break;
    case ChannelKind::Digital:
      // A digital channel is on for any non-zero value.
      rowf(out, "%-7s %d : %s", label, ch + 1, FW_GetText(g.values[ch] != 0.0f ? FW_TXT_ON : FW_TXT_OFF));
      break;
    case ChannelKind::None:
      rowf(out, "%-7s %d : ---", label, ch + 1);
      break;
  }
}

namespace {
// What OP_ShowChannelInfoPage builds at each call.
RuntimeMenu<3> g_channelInfoMenu;
}  // namespace

int OP_ShowChannelInfoPage() {
  MenuBuilder b(g_channelInfoMenu, OP_PAGE_CHANNEL_INFO, FW_TXT_STATUS_IO);
  b.add(inertItem(1, FW_TXT_SN));
  b.add(inertItem(2, FW_TXT_HW));
  b.add(inertItem(3, FW_TXT_SW));
  return openMenu(b.finish(), OP_PAGE_CHANNEL_INFO);
}

void OP_ChannelInfoRow(const OpMenuItem& item, char* out) {
  const OpSlotRecord& s = shownSlot();
  const char* label = labelOf(item);
  // Unlike the module and temperature pages, every item here checks whether the slot fell back.
  if (slotFellBack()) {
    rowf(out, "%s", label);
    return;
  }
  switch (item.sub) {
    case 1: {
      serialText(out, label, s.serial);
      char title[kRow];
      groupTitle(title, sizeof title);
      statusTitle(title);
      break;
    }
    case 2: hwVersionText(out, label, s); break;
    case 3: swVersionText(out, label, s); break;
    default: rowf(out, "%s", label); break;
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no info page, its
// menus and rows as before any was built.
const StateReset g_stateReset([] {
  // Each static menu, entry and row buffer of this file goes back to its initial state.
  RenewState(g_listRowText);
  RenewState(g_ethernetMenu);
  RenewState(g_ethernetModeEntry);
  RenewState(g_slotMenu);
  RenewState(g_moduleMenu);
  RenewState(g_temperatureMenu);
  RenewState(g_channelMenu);
  RenewState(g_channelInfoMenu);
});
}  // namespace
