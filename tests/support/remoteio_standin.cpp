/*
 * Stands in for remote-I/O coupler and module blocks in tests. It registers one coupler type and
 * five module types with the block store, and keeps module rows per block plus slot records, bus
 * requests and hidden flags per coupler in static arrays. The communication side reads these
 * arrays through a table of three readers. install() must run before the others: it clears the
 * type table and store, registers the types, clears the arrays and installs the table. Tests then
 * create blocks with the add functions and set state through module(), slot(), request() and
 * hideSlots().
 */
#include "support/remoteio_standin.h"

#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "runtime/fw_sysimage.h"

namespace rio {
namespace {

void nothing() {}
// Parameter handler for every registered type: it rejects each request with FB_ERR_UNKNOWN_ID and
// zeroes the reported index only when the caller passed somewhere to put it.
uint8_t refuse(FbParamRequest*, uint16_t* bad) {
  if (bad) *bad = 0;
  return FB_ERR_UNKNOWN_ID;
}

constexpr uint16_t kNodeIdDefault[] = {32};
constexpr FbTemplate kCoupler = FB_SizedTemplate(
    {.type = BLK_TYPE_C_TQ5X, .analogOutputs = COM_SLOTS, .digitalOutputs = 3,
     .wordValues = kNodeIdDefault});
// Each module gets one analog input, which addModule may wire to one of a coupler's analog
// outputs.
constexpr FbTemplate moduleTemplate(uint16_t type) {
  return FB_SizedTemplate({.type = type, .digitalOutputs = 3, .analogInputs = 1});
}
constexpr FbTemplate kModules[] = {moduleTemplate(BLK_TYPE_TQ_DI), moduleTemplate(BLK_TYPE_TQ_DO),
                                   moduleTemplate(BLK_TYPE_TQ_AI), moduleTemplate(BLK_TYPE_TQ_AO),
                                   moduleTemplate(BLK_TYPE_TQ_AIPLUS)};
// Couplers may only be created in blocks COM_FIRST_COUPLER through COM_FIRST_COUPLER +
// COM_COUPLERS - 1, followed by a {0, 0} entry.
constexpr FbBlockRange kCouplerBlocks[] = {{COM_FIRST_COUPLER, COM_FIRST_COUPLER + COM_COUPLERS - 1},
                                           {0, 0}};

struct Row {
  bool present;
  ComIoModule m;
};
Row g_rows[FB_LIST_SIZE];
SlotRecord g_slots[COM_COUPLERS][COM_SLOTS];
ComBusRequest g_requests[COM_COUPLERS];
bool g_hidden[COM_COUPLERS];

// For example, COM_FIRST_COUPLER + 1 gives index 1, and any block below or past the coupler range
// gives -1.
int couplerIndex(uint16_t coupler) {
  const int c = coupler - COM_FIRST_COUPLER;
  return c >= 0 && c < COM_COUPLERS ? c : -1;
}

bool readModule(uint16_t block, ComIoModule* out) {
  if (block > FB_MAX_BLOCK || !g_rows[block].present) return false;
  *out = g_rows[block].m;
  FbLayout L;
  // When the module's first analog input is wired, slotInput is replaced with the live value
  // behind that reference, so the coupler's output reaches the module. Modules from
  // addModuleReading keep the value they were given.
  if (FB_GetLayout(block, &L) && L.analogInputs && L.ai[0] != FB_REF_ZERO) {
    out->slotInput = FB_ReadAnalogRef(L.ai[0]);
  }
  return true;
}

bool readSlot(uint16_t coupler, uint8_t s, ComIoSlotView* out) {
  const int c = couplerIndex(coupler);
  // A hidden coupler reports none of its slots, so it looks as if it were absent.
  if (c < 0 || s >= COM_SLOTS || g_hidden[c]) return false;
  SlotRecord& r = g_slots[c][s];
  *out = ComIoSlotView{&r.kind, r.input, r.status, r.output, r.raw};
  return true;
}

ComBusRequest* couplerRequest(uint16_t coupler) {
  const int c = couplerIndex(coupler);
  return c < 0 ? nullptr : &g_requests[c];
}

const ComIoBlockAccess kAccess{readModule, readSlot, couplerRequest};

ComIoModule* addRow(uint16_t block, uint16_t type) {
  // The row is marked present only after the store has accepted the instance. On failure the
  // function returns null and leaves the row untouched.
  if (block > FB_MAX_BLOCK || FB_CreateInstance(type, block) != FB_OK) return nullptr;
  g_rows[block] = Row{true, ComIoModule{}};
  return &g_rows[block].m;
}

}  // namespace

void registerTypes() {
  FB_RegisterType(BLK_TYPE_C_TQ5X, FB_TypeFromTemplate(&kCoupler, nothing, nothing, refuse, nullptr,
                                                       kCouplerBlocks, 0, 1, 1));
  for (const FbTemplate& t : kModules) {
    FB_RegisterType(t.type, FB_TypeFromTemplate(&t, nothing, nothing, refuse, nullptr,
                                                FB_COMMON_BLOCK_RANGES, 0, 1, 1));
  }
}

void reset() {
  for (Row& r : g_rows) r = Row{};
  for (auto& coupler : g_slots) {
    for (SlotRecord& s : coupler) s = SlotRecord{};
  }
  for (ComBusRequest& q : g_requests) q = ComBusRequest{};
  for (bool& h : g_hidden) h = false;
}

const ComIoBlockAccess* access() { return &kAccess; }

// The type table and store are cleared before registering, so repeated installs start from the
// same state. The access table is set up only after the arrays are cleared.
void install() {
  FB_ClearTypeTable();
  FB_ClearStore();
  registerTypes();
  reset();
  COM_SetIoBlockAccess(access());
  FW_SysImage()[FW_SYS_ORDER_DIGITS + 2] = '1';
}

bool addCoupler(uint16_t block, uint16_t nodeId) {
  if (couplerIndex(block) < 0 || FB_CreateInstance(BLK_TYPE_C_TQ5X, block) != FB_OK) return false;
  FbLayout L;
  if (!FB_GetLayout(block, &L)) return false;
  // The coupler's first word value holds the node id, replacing the template default.
  L.wv[0] = nodeId;
  for (uint32_t n = 0; n < COM_SLOTS; ++n) {
    // Each slot output gets the address block * 1000 + COM_SLOT_ADDRESS_FIRST +
    // COM_SLOT_ADDRESS_STEP * n. For example, block 5, slot 2 gives 5000 + COM_SLOT_ADDRESS_FIRST
    // + 2 * COM_SLOT_ADDRESS_STEP.
    L.ao[n] = static_cast<float>(block * 1000u + COM_SLOT_ADDRESS_FIRST + COM_SLOT_ADDRESS_STEP * n);
  }
  return true;
}

ComIoModule* addModule(uint16_t block, uint16_t type, uint16_t coupler, int slot) {
  ComIoModule* m = addRow(block, type);
  FbLayout L;
  uint32_t handle = 0;
  // If the layout or coupler handle is missing, the module is still returned, but unwired and
  // unclaimed. The result is null only when addRow fails.
  if (!m || !FB_GetLayout(block, &L) || !FB_AnalogOutputHandle(coupler, slot, &handle)) return m;
  L.ai[0] = handle;
  m->claimed = 1;
  return m;
}

// The module is claimed but not wired, so readModule returns slotValue unchanged.
ComIoModule* addModuleReading(uint16_t block, uint16_t type, float slotValue) {
  ComIoModule* m = addRow(block, type);
  if (m) {
    m->slotInput = slotValue;
    m->claimed = 1;
  }
  return m;
}

ComIoModule* addAnalogInput(uint16_t block, uint16_t coupler, int slot, uint8_t signal, float x100) {
  ComIoModule* m = addModule(block, BLK_TYPE_TQ_AI, coupler, slot);
  if (m) {
    for (int j = 0; j < COM_SLOT_CHANNELS; ++j) {
      m->signalType[j] = signal;
      m->x100[j] = x100;
    }
  }
  return m;
}

// These accessors perform no range checks. Callers must pass a block up to FB_MAX_BLOCK and a
// coupler that couplerIndex accepts.
ComIoModule& module(uint16_t block) { return g_rows[block].m; }
SlotRecord& slot(uint16_t coupler, int s) { return g_slots[couplerIndex(coupler)][s]; }
ComBusRequest& request(uint16_t coupler) { return g_requests[couplerIndex(coupler)]; }
void hideSlots(uint16_t coupler, bool hidden) { g_hidden[couplerIndex(coupler)] = hidden; }

}  // namespace rio
