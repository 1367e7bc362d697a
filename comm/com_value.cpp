#include "comm/com_value.h"

#include <algorithm>
#include <cstring>

#include "comm/com_services.h"
#include "runtime/fb_blockdata.h"
#include "runtime/fb_store.h"
#include "runtime/fw_login.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_numeric.h"
#include "runtime/fw_sysdata.h"
#include "runtime/fw_sysimage.h"

namespace {

constexpr uint32_t kLoginId = 4081;   // block 0: log in with the password

bool engineeringLoaded() { return (FW_SysStatus() & FW_STAT_CHECKED) != 0; }

// The block's type for the edit access: 0 for block 0, -1 (no row refuses it) for a block
// that does not exist, whose access then answers 'j' by itself.
int32_t typeOf(uint16_t block) {
  if (block == 0) return 0;
  const uint16_t* inst = FB_GetInstance(block);
  return inst ? inst[FB_HDR_TYPE] : -1;
}

bool accessOpen(uint16_t block, uint32_t id, uint16_t source) {
  // The login itself is never locked out: it is what opens the lock.
  if (block == 0 && id == kLoginId) return true;
  const int32_t type = typeOf(block);
  if (type < 0) return true;
  return (FW_CheckEditAccess(static_cast<uint16_t>(type), static_cast<uint16_t>(id), source) &
          0xFF) != 0;
}

// The parameter handlers: a read leaves its length in the request beside its value.
uint8_t systemData(ComValueAccess* a) {
  const uint8_t r = FW_WriteSystemData(&a->request, &a->badIndex);
  a->length = a->request.answerLength;
  return r;
}

uint8_t typeHandler(ComValueAccess* a) {
  const uint16_t* inst = FB_GetInstance(a->request.block());
  if (!inst) return FB_ERR_NO_BLOCK;
  const FbTypeRecord* rec = FB_GetType(inst[FB_HDR_TYPE]);
  if (!rec || !rec->param) return FB_ERR_UNKNOWN_ID;
  a->request.answerLength = 0;
  const uint8_t r = rec->param(&a->request, &a->badIndex);
  a->length = a->request.answerLength;
  return r;
}

uint8_t blockDataRead(ComValueAccess* a) { return FB_BlockDataRead(&a->request, &a->length); }
uint8_t blockDataWrite(ComValueAccess* a) {
  return FB_BlockDataWrite(&a->request, &a->badIndex, a->received);
}

// Ids below the first parameter: the type's own codes, which its handler answers, and
// block 0's data.
bool ownCode(uint32_t id) { return id < static_cast<uint32_t>(FB_ID_FLOAT); }

// Single values and whole sets, which block 0 answers from its system data and other blocks
// from their block data (reads) or their parameter handler (writes).
bool valueItem(const FbIdItem& item) {
  switch (item.group()) {
    case FbIdGroup::FloatParam:
    case FbIdGroup::WordParam:
    case FbIdGroup::WordValue:
    case FbIdGroup::LongValue:
    case FbIdGroup::ParamSets:
    case FbIdGroup::ValueSets: return item.counted();
    default: return false;
  }
}
// Word values and value sets: configuration, taken only while the blocks stand.
bool configurationItem(const FbIdItem& item) {
  const FbIdGroup g = item.group();
  return g == FbIdGroup::WordValue || g == FbIdGroup::LongValue || g == FbIdGroup::ValueSets;
}
bool setItem(const FbIdItem& item) {
  return item.group() == FbIdGroup::ParamSets || item.group() == FbIdGroup::ValueSets;
}

}  // namespace

ComValueKind COM_ValueKind(uint32_t id) {
  const FbIdItem item = FB_DecodeId(static_cast<int32_t>(std::min<uint32_t>(id, 0x7FFFFFFF)));
  if (!item.counted()) return ComValueKind::None;
  switch (item.range->coding) {
    case FbIdCoding::Text: return ComValueKind::Text;
    case FbIdCoding::Integer: return ComValueKind::Integer;
    case FbIdCoding::Float: return ComValueKind::Float;
    case FbIdCoding::StateOrFloat: return item.k % 9 <= 1 ? ComValueKind::Status : ComValueKind::Float;
    default: return ComValueKind::None;
  }
}

void COM_ValueBegin(ComValueAccess* a, uint16_t block, int16_t id) {
  std::memset(a->request.bytes, 0, sizeof a->request.bytes);
  a->request.setU16(0, block);
  a->request.setU16(2, static_cast<uint16_t>(id));
  a->received = FB_REQUEST_BYTES;
  a->length = 0;
  a->badIndex = 0;
}

uint8_t COM_AsciiReadValue(ComValueAccess* a, uint16_t source) {
  a->length = 0;
  a->badIndex = 0;
  const uint16_t block = a->request.block();
  const int32_t signedId = a->request.id();
  if (signedId > 0) return FB_ERR_UNKNOWN_ID;
  const auto id = static_cast<uint32_t>(-signedId);
  if (block > FB_MAX_BLOCK) return FB_ERR_NO_BLOCK;
  if (!accessOpen(block, id, source)) return FB_ERR_ABSENT;
  const bool running = FW_IsRunning();

  if (ownCode(id)) {
    if (block == 0) return systemData(a);
    if (!engineeringLoaded()) return FB_ERR_ABSENT;
    return typeHandler(a);
  }
  const FbIdItem item = FB_DecodeId(static_cast<int32_t>(id));
  switch (item.group()) {
    case FbIdGroup::Tables: return block == 0 ? systemData(a) : blockDataRead(a);
    case FbIdGroup::ExtraRecords:
    case FbIdGroup::Create: return blockDataRead(a);
    case FbIdGroup::BlockIo:
      if (!running) return FB_ERR_NOT_NOW;
      return blockDataRead(a);
    case FbIdGroup::TypeRecords:
      if (!running) return FB_ERR_NOT_NOW;
      return block == 0 ? systemData(a) : typeHandler(a);
    case FbIdGroup::ModuleData:
    case FbIdGroup::IoCards:
      if (block != 0) return FB_ERR_UNKNOWN_ID;
      return systemData(a);
    default: break;
  }
  const bool text = item.group() == FbIdGroup::Text && item.counted();
  if (valueItem(item) || text) return block == 0 ? systemData(a) : blockDataRead(a);
  return FB_ERR_UNKNOWN_ID;
}

uint8_t COM_AsciiWriteValue(ComValueAccess* a, uint16_t source) {
  a->length = 0;
  a->badIndex = 0;
  const uint16_t block = a->request.block();
  const int32_t signedId = a->request.id();
  if (signedId < 0) return FB_ERR_UNKNOWN_ID;
  const auto id = static_cast<uint32_t>(signedId);
  if (block > FB_MAX_BLOCK) return FB_ERR_NO_BLOCK;
  if (!accessOpen(block, id, source)) {
    if (source == COM_SOURCE_MODBUS) return FB_ERR_ABSENT;
    return FB_ERR_NOT_NOW;
  }
  const bool running = FW_IsRunning();
  const bool loaded = engineeringLoaded();

  if (ownCode(id)) {
    // Id 0 cannot be told from a read, so no handler takes a write under it; a block that is
    // not there is said first, as for every other code.
    if (block == 0) return id == 0 ? static_cast<uint8_t>(FB_ERR_UNKNOWN_ID) : systemData(a);
    if (!loaded) return FB_ERR_NOT_NOW;
    if (id == 0 && FB_GetInstance(block)) return FB_ERR_UNKNOWN_ID;
    return typeHandler(a);
  }
  const FbIdItem item = FB_DecodeId(static_cast<int32_t>(id));
  if (valueItem(item)) {
    if (block == 0) return systemData(a);
    if (!loaded) return FB_ERR_NOT_NOW;
    // Word values and value sets are configuration: not while the blocks run.
    if (running && configurationItem(item)) return FB_ERR_NOT_NOW;
    const int32_t type = typeOf(block);
    // A set is taken only by a block of the type the request names.
    if (type >= 0 && setItem(item) && a->request.u16(6) != static_cast<uint16_t>(type)) {
      return FB_ERR_NOT_NOW;
    }
    return typeHandler(a);
  }
  switch (item.group()) {
    case FbIdGroup::IoCards:
      // The I/O cards are set up only while no engineering runs them.
      if (block != 0) return FB_ERR_UNKNOWN_ID;
      if (loaded) return FB_ERR_NOT_NOW;
      return systemData(a);
    case FbIdGroup::Create:
      // No block is created while a load-and-check of the engineering is under way.
      if ((g_fwSys.deviceFlags & 0x02) || block == 0) return FB_ERR_NOT_NOW;
      return blockDataWrite(a);
    case FbIdGroup::Tables:
      if (block == 0) return systemData(a);
      break;
    case FbIdGroup::ExtraRecords: break;
    default:
      // What else lies from the first parameter up to the word values (parameters beyond a
      // group's values, the texts): block data too.
      if (id >= static_cast<uint32_t>(FB_ID_WORD_VALUE)) return FB_ERR_UNKNOWN_ID;
      break;
  }
  // Texts, tables, extra records and the other block data: only while stopped.
  if (running) return FB_ERR_NOT_NOW;
  return blockDataWrite(a);
}

bool COM_ReadNumber(const ComValueAccess& a, ComValueKind kind, double* out) {
  if (kind == ComValueKind::None || kind == ComValueKind::Text) return false;
  uint16_t length = a.length;
  if (length == 0) length = kind == ComValueKind::Status ? 1 : (kind == ComValueKind::Integer ? 2 : 4);
  const FbParamRequest& r = a.request;
  switch (length) {
    case 1: *out = r.u8(FB_REQUEST_VALUE); return true;
    case 2: *out = static_cast<int16_t>(r.u16(FB_REQUEST_VALUE)); return true;
    case 4:
      if (kind == ComValueKind::Integer) {
        *out = static_cast<int32_t>(r.u32(FB_REQUEST_VALUE));
      } else {
        *out = r.f32(FB_REQUEST_VALUE);
      }
      return true;
    default: return false;
  }
}

void COM_NoteInterfaceWrite(int channel, bool clearsChangeMark) {
  uint8_t& status = FW_SysStatus();
  if ((channel == COM_PC_CHANNEL || channel == 3) && !clearsChangeMark) status |= FW_STAT_CHANGED;
  if (g_fwRunMode == FW_RUN_MODE_STOP) status |= FW_STAT_REWRITE;
}

bool COM_ChannelWriteLocked(int channel) {
  return (channel == 1 || channel == 3) && FW_InterfaceWriteLocked();
}
