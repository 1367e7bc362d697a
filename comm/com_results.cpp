/*
 * Maps the device's result codes to short texts for a person to read: a table pairs each code with
 * its meaning, and a linear search over it answers a code. The Modbus exception codes get their
 * texts from a switch instead. Both return null for a code they do not name.
 */
#include "comm/com_results.h"

#include "comm/com_ascii.h"
#include "runtime/fb_store.h"

// Each code is stored as a uint8_t, so a lookup for any value above 255 can never match an entry.
const ComResultMeaning COM_RESULT_MEANINGS[] = {
    {FB_OK, "done"},
    {COM_ERR_LIST, "list data too long"},
    {FB_ERR_ABSENT, "absent, or not readable at this access level"},
    {FB_ERR_NOT_NOW, "not permitted now"},
    {FB_ERR_UNKNOWN_ID, "unknown code or id"},
    {FB_ERR_NO_BLOCK, "no such block"},
    {FB_ERR_SUBINDEX, "bad sub-index"},
    {FB_ERR_LIMITS, "value outside its limits or not allowed"},
    {COM_ERR_SEPARATOR, "bad separator: \"=\" must stand before the value"},
    {COM_ERR_SEPARATOR_Q, "a comma is missing between the list's elements"},
    {COM_ERR_NUMBER_R, "malformed number, or a list byte above 255"},
    {COM_ERR_NUMBER_T, "malformed number, or one outside -29999..999999 (or -32000)"},
    {COM_ERR_FRAME_END, "the frame does not end where expected (characters after the value)"},
    {COM_ERR_NO_STX, "no STX before the code"},
    {FB_ERR_COUNT_Y, "the first count of the set or list does not match"},
    {FB_ERR_COUNT_Z, "the second count of the set or list does not match"},
    {COM_ERR_HANDSHAKE, "download handshake out of order"},
    {COM_ERR_BCC, "the check character (BCC) is wrong"},
    {COM_ERR_LIST_INDEX, "malformed list header: the index word"},
    {COM_ERR_LIST_FLOATS, "malformed list header: the float count"},
    {COM_ERR_LIST_COUNT, "malformed list header: the word, text or byte count"},
    {FB_ERR_NO_ROOM, "no room: a heap or table is full, or the answer does not fit"},
};
// The count follows from the array's size, so adding an entry needs no other change.
const size_t COM_RESULT_MEANING_COUNT = sizeof COM_RESULT_MEANINGS / sizeof COM_RESULT_MEANINGS[0];

const char* COM_ResultMeaning(uint32_t code) {
  // The search is linear and stops at the first match, so if a code were listed twice, the earlier
  // entry's text would win.
  for (size_t i = 0; i < COM_RESULT_MEANING_COUNT; ++i)
    if (COM_RESULT_MEANINGS[i].code == code) return COM_RESULT_MEANINGS[i].meaning;
  return nullptr;
}

// Only codes 1 to 4 and 7 have a text here; 0, 5, 6 and any other code fall to the default and
// give null.
const char* COM_ExceptionMeaning(uint32_t code) {
  switch (code) {
    case 1: return "a function the device does not have";
    case 2: return "no such register, or its value absent, not permitted now or unknown";
    case 3: return "a malformed request, no such block, or a sub-index, value or list the device refuses";
    case 4: return "too many registers, or a refusal of another kind";
    case 7: return "writes are locked on this interface";
    default: return nullptr;
  }
}
