// What the I/O card blocks share (io_internal.h): the claim of a block's board channel, the
// take-over of pending values, the texts of choice values, the span factor of a percentage,
// and the calibration page (its set-up, the exchange with the page, the start and end points
// taken as calibrated values and saved); and the registration of the family's types.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "blocks/io/io.h"
#include "blocks/io/io_internal.h"
#include "runtime/fb_param.h"
#include "runtime/fw_text.h"

// Gives the I/O card blocks their shared steps: finding and claiming a block's board channel,
// copying pending values over current ones, and driving a calibration page. A claim holds pointers
// into g_fwIoBoards that stay null when FW_IoChannelOf finds no channel for the block number, so
// callers test it before use. Calibration runs in order: IO_CalPagePrepare fills the page once,
// IO_CalExchange trades requests and readings each pass, and IO_CalStartEnd stores a reading
// through IO_StoreCalibrated, which restores both copies when the save fails.
IoClaim IO_ClaimOf(uint16_t block) {
  IoClaim c;
  if (FW_IoChannelOf(block, &c.boardIndex, &c.channelIndex)) {
    c.board = &g_fwIoBoards[c.boardIndex];
    c.channel = &c.board->channel[c.channelIndex];
  }
  return c;
}

void IO_TakeOverValues(const FbLayout& L) {
  // The pending copies follow the current ones, so word values wordValues..2*wordValues-1 land on
  // 0..wordValues-1, and the 4-byte values likewise.
  std::copy(L.wv + L.wordValues, L.wv + 2 * L.wordValues, L.wv);
  std::copy(L.lv + L.longValues, L.lv + 2 * L.longValues, L.lv);
}

uint16_t IO_ChoiceText(uint16_t type, uint16_t index, uint16_t choice) {
  const int32_t id = FB_GetTextOffset(type, index, choice);
  // A negative, zero or too large offset gives 0.
  return id > 0 && id < static_cast<int32_t>(FW_TEXT_COUNT) ? static_cast<uint16_t>(id) : 0;
}

bool BLK_RegisterIoTypes() {
  // &= rather than && so every file still registers its rows after an earlier refusal.
  bool entered = BLK_RegisterAnalogInputTypes();
  entered &= BLK_RegisterOutputTypes();
  entered &= BLK_RegisterDualInputTypes();
  entered &= BLK_RegisterDualOutputTypes();
  return entered;
}

void IO_Claim(const IoClaim& c, uint16_t expected, bool output) {
  c.board->inUse = 1;
  (output ? c.channel->out.inUse : c.channel->inputInUse) = 1;
  c.channel->expectedClass = expected;
}

IoClaim IO_ClaimChannel(uint16_t block, uint16_t expected, bool output) {
  const IoClaim c = IO_ClaimOf(block);
  if (c) IO_Claim(c, expected, output);
  return c;
}

float IO_PercentFactor(float x0, float x100) {
  float k = 0.0f;
  // The result is ignored because k keeps 0 on failure: x0 = 0, x100 = 20 gives 5, while x0 = x100
  // = 4 gives 0.
  IO_SpanFactor(x0, x100, 100.0f, &k);
  return k;
}

void IO_CalPagePrepare(const FbLayout& L, BlkCalPage& p, uint16_t startIndex, uint16_t endIndex,
                       float reading) {
  std::memset(&p, 0, sizeof p);
  p.type = L.type;
  std::memcpy(p.title, L.text, FB_TEXT_LEN);
  const auto& limits = FB_GetType(L.type)->limits->longValues;
  const float values[BLK_CAL_FIELDS] = {IO_Long(L, startIndex), IO_Long(L, endIndex), reading, 0.0f};
  for (uint16_t f = 0; f < BLK_CAL_FIELDS; ++f) {
    BlkCalField& field = p.field[f];
    field.value = values[f];
    field.min = -29999.0f;
    field.max = 999999.0f;
    // Only the end field takes its format from endIndex; start, reading and Y use the start
    // value's limit record.
    field.format = limits[f == BLK_CAL_X100 ? endIndex : startIndex].attribute;
  }
  p.callback[0] = 1;
  p.callback[1] = 2;
}

void IO_CalExchange(const FbLayout& L, BlkCalPage& p, uint16_t amOut, float reading, float y,
                    uint8_t fault) {
  L.dout[amOut] = p.autoManual;
  L.dout[amOut + 1] = p.incRequest;
  L.dout[amOut + 2] = p.decRequest;
  // Clearing after the copy passes each inc or dec request to the outputs for one pass only.
  p.incRequest = p.decRequest = 0;
  p.lock = static_cast<uint8_t>(IO_Din(L, 0) ? 1 : 0);
  p.hide = static_cast<uint8_t>(IO_Din(L, 1) ? 1 : 0);
  p.field[BLK_CAL_READING].value = reading;
  p.field[BLK_CAL_Y].value = y;
  p.fault = fault;
  p.updated = 1;
}

bool IO_StoreCalibrated(const FbLayout& L, uint16_t index, float value) {
  const uint32_t old = L.lv[index].get();
  L.lv[index] = std::bit_cast<uint32_t>(value);
  L.lv[index + L.longValues] = std::bit_cast<uint32_t>(value);
  // The save takes a 1-based index; a non-zero answer restores the old bits in both copies.
  if (FB_SaveLongParams(L.block, static_cast<uint16_t>(index + 1), 1) == 0) return true;
  L.lv[index] = old;
  L.lv[index + L.longValues] = old;
  return false;
}

bool IO_CalStartEnd(const FbLayout& L, BlkCalPage& p, uint16_t command[2], uint16_t startIndex,
                    uint16_t endIndex, float reading) {
  // When start and end are both requested, start wins.
  const bool start = p.state == BLK_CAL_STATE_START || command[0];
  if (!start && p.state != BLK_CAL_STATE_END && !command[1]) return false;
  const uint16_t index = start ? startIndex : endIndex;
  const FbTypeRecord* rec = FB_GetType(L.type);
  const bool within = rec && rec->limits && index < rec->limits->longValues.size() &&
                      FW_CheckFloatLimit(reading, &rec->limits->longValues[index], L.block);
  // The command is cleared and the state advanced even when the reading is out of limits or the
  // save fails; only the return value tells.
  command[start ? 0 : 1] = 0;
  p.state = start ? BLK_CAL_STATE_START_DONE : BLK_CAL_STATE_END_DONE;
  return within && IO_StoreCalibrated(L, index, reading);
}
