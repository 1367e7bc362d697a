// What the simulator and the PC tools share of the channel for PC tools: the messages and
// sizes of its windows and shares, their names and those of its events, the frame text that
// carries a frame between processes, the frames that the simulator builds from a typed
// request, and how the communication view shows a frame.
//
// Frame text: an optional '#' (a binary frame: its length carries 0x8000), then two
// characters per byte, '0' + high nibble and '0' + low nibble (nibbles 10..15 appear as
// ':' ';' '<' '=' '>' '?'). Decoding takes the low 4 bits of the first character as the high
// nibble and the second character minus '0' as the low nibble; an odd last character is
// ignored.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Messages of the hidden windows (the window-text messages keep their usual numbers).
enum SimComMessage : uint32_t {
  SIM_COM_SETTEXT = 0x000C,        // payload: the new text; 1 = taken
  SIM_COM_GETTEXT = 0x000D,        // wParam: room for the text and its NUL; reply: the text
  SIM_COM_GETTEXTLENGTH = 0x000E,
  SIM_COM_CLIENT_REQUEST = 1047,   // 16-bit clients: not supported, answered 0
  SIM_COM_CLIENT_RESPONSE = 1048,
  SIM_COM_REGISTER_NOTIFY = 0x1097,  // payload: the full endpoint name of the notify window
  SIM_COM_NOTIFY = 0x1098,
  SIM_COM_GETANSWER = 0x1099,      // like GETTEXT; the result is the text's request number
  SIM_COM_GETSTATE = 0x109A,       // the simulator's state (SimComSimulatorState) as the result
  SIM_COM_GETDOWNLOAD = 0x109B,    // its device's download (SimComDownloadState) as the result
};

// What the simulator says of itself to a tool that waits for an answer (SIM_COM_GETSTATE at
// any of its windows): starting (its device's first run, or a restart of its firmware, has not
// begun yet; requests are taken once it has), running, or paused. 0: it cannot tell.
enum SimComSimulatorState : int32_t {
  SIM_COM_STATE_UNKNOWN = 0,
  SIM_COM_STATE_STARTING = 1,
  SIM_COM_STATE_RUNNING = 2,
  SIM_COM_STATE_PAUSED = 3,
};

// What the simulator says of its device's download (SIM_COM_GETDOWNLOAD at any of its
// windows), so that a PC tool can say why its own download was refused or broke off: none is
// in progress, one is (a tool's, on any way), or the last one was broken off because the
// simulator started its firmware again (a change of its language, device or modules, a
// project loaded) before the download was whole. 0: it cannot tell.
enum SimComDownloadState : int32_t {
  SIM_COM_DOWNLOAD_UNKNOWN = 0,
  SIM_COM_DOWNLOAD_NONE = 1,
  SIM_COM_DOWNLOAD_TAKING = 2,
  SIM_COM_DOWNLOAD_BROKEN_BY_RESTART = 3,
};

constexpr unsigned SIM_COM_PORT = 10;
constexpr const char* SIM_COM_MAIN_NAME = "Class::Mx74Main";
constexpr size_t SIM_COM_SHARE_SIZE = 1024;
constexpr size_t SIM_COM_WINDOW_TEXT_MAX = 1023;  // longest text a window keeps
constexpr size_t SIM_COM_REQUEST_TEXT_MAX = 519;  // longest request text taken from a window
constexpr size_t SIM_COM_ANSWER_MAX = 256;        // longest answer published

constexpr uint16_t SIM_COM_BINARY = 0x8000;   // length flag of a binary frame
constexpr uint8_t SIM_COM_EOT = 4, SIM_COM_STX = 2, SIM_COM_ETX = 3, SIM_COM_ENQ = 5;
constexpr uint8_t SIM_COM_ACK = 6, SIM_COM_NAK = 21;

// Pairing of a request with its answer. A tool numbers each request (SimComNextNumber, never
// 0) and the simulator gives the answer the number of the request it answers, so that a tool
// takes only the answer to its own request: the answer to a request whose tool gave up or
// died, coming late (the simulator held up between taking a request and answering it), is
// passed over by the tool after it. A request without a number (a tool that does not number
// its requests) gets an answer without one.
// - On a share the number stands in the block's last 8 bytes, behind the frame text and its
//   NUL: "SEQ#" and the number (4 bytes, little-endian). A text that reaches into them has
//   no number; the simulator clears them as it takes the request.
// - On a window the number is the wParam of the SETTEXT that hands the request in; the
//   response window's text is read with its number by SIM_COM_GETANSWER.
constexpr size_t SIM_COM_SHARE_NUMBER_AT = SIM_COM_SHARE_SIZE - 8;
constexpr size_t SIM_COM_SHARE_TEXT_MAX = SIM_COM_SHARE_NUMBER_AT - 1;  // longest numbered text
// The number of a share's text (0: none); SimComSetShareNumber writes it (0 clears it). The
// 8 bytes are one word, read and written whole and atomically.
uint32_t SimComShareNumber(const void* share);
void SimComSetShareNumber(void* share, uint32_t number);

// The hand-over of a request share. Its number's word also tells who may touch the text, so
// that a tool never writes a request while the simulator still reads or clears the one before:
//   0             free (or a request without a number, from a tool that does not number them)
//   "PUT#" and 0  a tool writes its request; its number is written last, then the event set
//   "SEQ#" and n  request n handed in, not taken yet
//   "TAKE" and n  the simulator takes request n (0: one without a number); it writes 0 last,
//                 once the text is cleared
// Each change is a compare-and-swap of the whole word: whichever of the simulator's claim and
// a tool's withdrawal of a request comes first wins. A tool that does not follow this (it
// writes the text and the number and sets the event) is served as before.
//
// A tool before it writes: true when the share is its own to write ("PUT#" set; a request
// handed in and not taken is withdrawn); false while the simulator takes a request.
bool SimComBeginSharePut(void* share);
// The simulator after it took the request event: claims the request (true, with its number)
// unless a tool is writing one or has withdrawn it meanwhile (false: nothing to take now; a
// request written meanwhile comes with its own event). SimComSetShareNumber(share, 0) ends
// the take.
bool SimComClaimShare(void* share, uint32_t* number);
// The request number that follows `count` requests: 1..0x7FFFFFFF, never 0 (a window's
// answer gives it as a signed 32-bit result).
uint32_t SimComNextNumber(uint64_t count);

// Where a request came from (and where its answer goes): a way of the channel, or the
// simulator itself. The number is the way's in the firmware too, which serves each way's
// requests in a context of its own (COM_Context of the PC-tool channel with this number).
enum SimComSource : int {
  SIM_COM_NONE = 0,
  SIM_COM_MAIN_WINDOW = 1,
  SIM_COM_PORT_WINDOW = 2,
  SIM_COM_PORT_SHARE = 3,
  SIM_COM_ADDRESS_WINDOW = 4,
  SIM_COM_ADDRESS_SHARE = 5,
  SIM_COM_INJECTED = 6,
};

// How the names of a way are made: from the main name the simulator is given
// (SIM_COM_MAIN_NAME, its response window SimComResponseName), or by SimComChannelName with
// "Com" and the port number or "Adr" and the device address.
enum SimComWayNaming : int { SIM_COM_BY_MAIN_NAME, SIM_COM_BY_PORT, SIM_COM_BY_ADDRESS };

// A way of the channel: a request and a response share with their events, or a request and a
// response window. The ways of one group have the same names and are opened and closed
// together; the request and response slots are the way's places among the simulator's shares
// (share ways) or windows (window ways).
struct SimComWay {
  SimComSource source;
  bool share;
  int group;
  SimComWayNaming naming;
  int request, response;
};

// Every way, one row each, in the order the simulator's poll takes them in turn (with nothing
// served before, the port's share first). Everything else of the ways is made of these rows:
// the simulator's groups, slots, names and where an answer goes, the tools' -c names and the
// list of them in pctool's messages. A new way is a row here (and its test).
inline constexpr SimComWay SIM_COM_WAYS[] = {
    // source                share  group naming                 request response
    {SIM_COM_PORT_SHARE,     true,  1,    SIM_COM_BY_PORT,       0,      1},
    {SIM_COM_ADDRESS_SHARE,  true,  2,    SIM_COM_BY_ADDRESS,    2,      3},
    {SIM_COM_MAIN_WINDOW,    false, 0,    SIM_COM_BY_MAIN_NAME,  0,      1},
    {SIM_COM_PORT_WINDOW,    false, 1,    SIM_COM_BY_PORT,       2,      3},
    {SIM_COM_ADDRESS_WINDOW, false, 2,    SIM_COM_BY_ADDRESS,    4,      5},
};
inline constexpr int SIM_COM_WAY_COUNT = static_cast<int>(sizeof SIM_COM_WAYS / sizeof SIM_COM_WAYS[0]);

// The number of share slots (share) or window slots, and of groups, the rows use.
constexpr int SimComSlots(bool share) {
  int n = 0;
  for (const SimComWay& w : SIM_COM_WAYS)
    if (w.share == share) n = std::max({n, w.request + 1, w.response + 1});
  return n;
}
constexpr int SimComGroups() {
  int n = 0;
  for (const SimComWay& w : SIM_COM_WAYS) n = std::max(n, w.group + 1);
  return n;
}
// The row of a source; null for none and for the simulator's own requests.
constexpr const SimComWay* SimComWayOf(int source) {
  for (const SimComWay& w : SIM_COM_WAYS)
    if (w.source == source) return &w;
  return nullptr;
}

// What the rows must hold for the rest to work: sources of their own (none of them the
// simulator's own), request and response slots of their own among their kind's with none left
// out, groups numbered from 0 without a gap, each named one way, and at most one way of each
// kind in a group (its turns and its notify window are the group's).
constexpr bool SimComWaysHold() {
  for (int g = 0; g < SimComGroups(); ++g) {
    bool used = false;
    for (const SimComWay& w : SIM_COM_WAYS) used = used || w.group == g;
    if (!used) return false;
  }
  for (const bool share : {false, true}) {
    int taken = 0;
    for (const SimComWay& w : SIM_COM_WAYS) taken += w.share == share ? 2 : 0;
    if (taken != SimComSlots(share)) return false;
  }
  for (int i = 0; i < SIM_COM_WAY_COUNT; ++i) {
    const SimComWay& a = SIM_COM_WAYS[i];
    if (a.source <= SIM_COM_NONE || a.source == SIM_COM_INJECTED || a.request == a.response) return false;
    if (a.request < 0 || a.response < 0 || a.group < 0) return false;
    for (int j = i + 1; j < SIM_COM_WAY_COUNT; ++j) {
      const SimComWay& b = SIM_COM_WAYS[j];
      if (a.source == b.source) return false;
      if (a.group == b.group && (a.naming != b.naming || a.share == b.share)) return false;
      if (a.group != b.group && a.naming == b.naming) return false;
      if (a.share == b.share && (a.request == b.request || a.request == b.response || a.response == b.request ||
                                 a.response == b.response))
        return false;
    }
  }
  return true;
}
static_assert(SimComWaysHold(), "every way needs a source, slots and a group of its own");

// The name of a way's request or response (`response`) share, event or window (`kind` is
// "Share", "Event" or "Class"): for the main pair `mainName` or its response window, else
// SimComChannelName's with the way's "Com" or "Adr" and `number`.
std::string SimComWayName(const SimComWay& way, const char* kind, bool response, unsigned number,
                          const std::string& mainName = SIM_COM_MAIN_NAME);
// "Com" or "Adr" for a way named by a number (nullptr for the main pair).
const char* SimComWayKey(SimComWayNaming naming);
// A way as pctool's -c names it: "share:Com10", "window:Adr01", "window:Mx74Main" (the main
// name without its "Class::"); the number printed with two digits.
std::string SimComWayToolName(const SimComWay& way, unsigned number);
// The way of a -c name (null when none has it), with its number (0 for the main pair). The
// number is one to three digits after "Com" or "Adr".
const SimComWay* SimComParseWay(std::string_view toolName, unsigned* number);
// "Com10" or "Adr01" as in a way's names and -c names: its naming and number; false for
// anything else.
bool SimComParseWayKey(std::string_view text, SimComWayNaming* naming, unsigned* number);
// The ways of one kind as -c names them, with the port SIM_COM_PORT and the device address
// 1: "share:Com10, share:Adr01".
std::string SimComWayList(bool share);

// "Share::SimComRequest.Com10" and the like: `kind` is "Share", "Event" or "Class", `way`
// is "Com" (port number) or "Adr" (device address), the number printed with two digits.
std::string SimComChannelName(const char* kind, bool response, const char* way, unsigned number);
// The response window of a main window name ("Class::Mx74Main" -> "Class::Mx74Main.Response").
std::string SimComResponseName(const std::string& mainName);
// The record by which PC tools take turns on a way (tools/pctool/pc_way_turns.h),
// "<request name>.turns", by the way's request share or window: a shared-memory object
// "/<full name>.turns" beside a share, a file "<full name>.turns" beside a window in the
// endpoints' folder (empty when that folder cannot be had); full names carry the prefix. The simulator removes the records of the ways it serves when it makes
// them (what a run that was killed left) and when it closes them, so that nothing of a way is
// left once the simulator and its tools have ended.
std::string SimComTurnName(const std::string& requestName);
std::string SimComShareTurnPath(const std::string& fullRequestName);
std::string SimComTurnFolder();
std::string SimComWindowTurnPath(const std::string& fullRequestName);

// Decodes `n` characters of frame text into at most `capacity` bytes; false (and nothing
// written) when the frame would not fit. *length gets the byte count with the binary flag.
bool SimComDecodeText(const char* text, size_t n, uint8_t* out, size_t capacity, uint16_t* length);
// Encodes a frame as NUL-terminated frame text; false when it does not fit `capacity`
// characters with its NUL. *textLength gets the characters without the NUL.
bool SimComEncodeText(const uint8_t* frame, size_t n, bool binary, char* out, size_t capacity,
                      size_t* textLength);

// The Modbus check word of a binary frame (sent low byte first).
uint16_t SimComCrc16(const uint8_t* bytes, size_t n);

// Builds the frame of a request typed into the communication view or played by a script:
// "#" and hexadecimal bytes (separated by blanks or commas; a longer group is read in pairs)
// is a binary frame, the check word appended unless its last two bytes are already it; a text
// with "=" becomes EOT "00" STX text ETX and the XOR of the text and ETX; any other text
// EOT "00" text ENQ. False (nothing to send) for an empty or malformed text or a frame over
// `capacity` bytes.
bool SimComBuildInjected(std::string_view text, uint8_t* out, size_t capacity, uint16_t* length);

// How the communication view shows a frame: a binary one as "# " and "%02X " per byte (a
// frame that begins with EOT and is longer than 3 bytes without its two header bytes and its
// last byte); a text frame of ACK or NAK as "(ACK)" or "(NAK)", else its text after STX (from
// the fourth character when there is none) up to ETX or ENQ.
std::string SimComViewText(const uint8_t* frame, uint16_t length);
