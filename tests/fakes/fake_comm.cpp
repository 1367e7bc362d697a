/*
 * Fakes the device communication services by logging each call into the one FakeComm and answering
 * from fields a test sets. A receive copies the incoming frame into lastFrame, puts the test's
 * answer into the context's transmit buffer, cut to COM_TX_SIZE, and then runs onReceive. The
 * contexts sit in one static array: channel 1, channel 3, then one per PC-tool way. Lookups name
 * them lazily, and reset renews and renames them.
 */
#include "fakes/fake_comm.h"

#include <algorithm>
#include <cstring>

#include "base/state_reset.h"

namespace {
// The serial channels' contexts, then the PC-tool channel's ways.
ComContext g_contexts[2 + COM_PC_WAYS];

void nameContexts() {
  g_contexts[0].channel = 1;
  g_contexts[1].channel = 3;
  for (unsigned way = 0; way < COM_PC_WAYS; ++way) {
    g_contexts[2 + way].channel = COM_PC_CHANNEL;
    g_contexts[2 + way].way = static_cast<uint8_t>(way);
  }
}
}  // namespace

FakeComm& TheFakeComm() {
  static FakeComm comm;
  return comm;
}

void FakeComm::reset() {
  log.clear();
  answer.clear();
  lastFrame.clear();
  onReceive = nullptr;
  serialErrors = 0;
  canNodes = ComCanNodeTable{};
  otherNodeKnown = false;
  RenewState(g_contexts);
  nameContexts();
}

ComContext* COM_Context(int channel, unsigned way) {
  // Static storage starts zeroed, so before any reset the first channel reads 0 and the contexts
  // get their numbers on the first lookup.
  if (g_contexts[0].channel == 0) nameContexts();
  switch (channel) {
    case 1: return &g_contexts[0];
    case 3: return &g_contexts[1];
    // A way at or past COM_PC_WAYS falls back to way 0 rather than indexing outside the array.
    case COM_PC_CHANNEL: return &g_contexts[2 + (way < COM_PC_WAYS ? way : 0)];
    default: return nullptr;
  }
}

void COM_Init() { TheFakeComm().log.add("COM_Init"); }
void COM_InitChannel() { TheFakeComm().log.add("COM_InitChannel"); }

void COM_ReceiveFrame(ComContext& c) {
  FakeComm& f = TheFakeComm();
  f.log.add("COM_ReceiveFrame", c.channel);
  // The length is capped at COM_RX_SIZE, so an rxLength beyond the buffer is recorded only up to
  // its end.
  f.lastFrame.assign(reinterpret_cast<const char*>(c.rx), std::min<uint32_t>(c.rxLength, COM_RX_SIZE));
  const size_t n = std::min<size_t>(f.answer.size(), COM_TX_SIZE);
  std::memcpy(c.tx, f.answer.data(), n);
  c.txLength = static_cast<uint16_t>(n);
  // This runs after the transmit buffer is filled, so the action sees the answer already in place
  // and can change the device state within the same receive.
  if (f.onReceive) f.onReceive();
}

bool COM_DownloadBrokenOff() { return false; }
void COM_BusCycle() { TheFakeComm().log.add("COM_BusCycle"); }
void COM_BusReset() { TheFakeComm().log.add("COM_BusReset"); }
void COM_BusSetAddress(uint16_t node) { TheFakeComm().log.add("COM_BusSetAddress", node); }
bool COM_BusOtherNodeKnown() { return TheFakeComm().otherNodeKnown; }
const ComCanNodeTable& COM_CanNodeTable() { return TheFakeComm().canNodes; }
void COM_ScanIoModules(int32_t instance) { TheFakeComm().log.add("COM_ScanIoModules", instance); }
void COM_ExchangeIoModules() { TheFakeComm().log.add("COM_ExchangeIoModules"); }
void FW_OptionCardCycle() { TheFakeComm().log.add("FW_OptionCardCycle"); }
void FW_OptionCardClearRecords() { TheFakeComm().log.add("FW_OptionCardClearRecords"); }
uint8_t COM_SerialErrorFlags() { return TheFakeComm().serialErrors; }
