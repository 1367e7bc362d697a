// The serial channels: the contexts their requests are served in, the start of the device
// communication, the set-up of the serial channel by the communication option, the serving of
// received frames, and the entry for a received frame, which goes to the protocol its kind
// names.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/state_reset.h"
#include "comm/com_ascii.h"
#include "comm/com_card.h"
#include "comm/com_modbus.h"
#include "comm/com_serial.h"
#include "comm/com_service.h"
#include "comm/com_services.h"
#include "runtime/fw_sysdata.h"
#include "runtime/fw_sysimage.h"
#include "runtime/fw_text.h"

namespace {

// The contexts: channel 1 (the device's interface), channel 3 (the second source) and each
// way of the PC-tool channel.
struct ComContexts {
  ComContext line;
  ComContext second;
  ComContext pcTool[COM_PC_WAYS];
};

constexpr void nameContexts(ComContexts& c) {
  c.line.channel = 1;
  c.second.channel = 3;
  for (unsigned way = 0; way < COM_PC_WAYS; ++way) {
    c.pcTool[way].channel = COM_PC_CHANNEL;
    c.pcTool[way].way = static_cast<uint8_t>(way);
  }
}
constexpr ComContexts namedContexts() {
  ComContexts c{};
  nameContexts(c);
  return c;
}

// Made anew, empty but for their names.
void renewContexts(ComContexts& c) {
  RenewState(c);
  nameContexts(c);
}

constinit ComContexts g_contexts = namedContexts();

// The serial driver's codes for the line: by the interface's baud-code setting 0..4 (any
// other setting as 0), and the lines to the option card and to the PROFINET card.
constexpr uint8_t kDriverCodes[] = {13, 11, 12, 13, 14};
constexpr uint8_t kDriverCodeCard = 14;
constexpr uint8_t kDriverCodeProfinet = 15;
// Data bits: seven for the character protocol, eight for binary frames.
constexpr uint8_t kDataBitsAscii = 7;
constexpr uint8_t kDataBitsBinary = 8;

uint8_t driverCode(uint8_t baud) {
  return baud < std::size(kDriverCodes) ? kDriverCodes[baud] : kDriverCodes[0];
}

// Whether a frame on the device's interface is for this device: Modbus by its address byte
// (0 is a broadcast), the character protocol by the two address digits after its EOTs ("00"
// for an address of 100 and above).
bool forThisDevice(const uint8_t* rx, uint32_t n, bool modbus) {
  const uint8_t address = g_comModbus.channel.address;
  if (modbus) return n > 0 && (rx[0] == 0 || rx[0] == address);
  uint32_t i = 0;
  while (i < n && rx[i] == COM_EOT) ++i;
  if (i == 0 || i + 2 > n) return false;
  const uint32_t shown = address > FW_MAX_ADDRESS_ASCII ? 0 : address;
  return rx[i] == '0' + shown / 10 && rx[i + 1] == '0' + shown % 10;
}

// Channel 1: the frame from the driver (or the option card's receive area) into the receive
// buffer, then the protocol of the channel's settings; its answer goes out on the line.
void serveInterface() {
  ComContext& f = g_contexts.line;
  f.txLength = 0;
  uint16_t n = 0;
  if (g_comModbus.channel.option == FW_COMM_OPTION_CARD) {
    const uint8_t* area = FW_OptionCardReceiveArea(&n);
    n = std::min<uint16_t>(n, COM_SERIAL_SIZE);
    std::memcpy(f.rx, area, n);
  } else if (COM_SerialFetch(1, f.rx, COM_SERIAL_SIZE, &n)) {
    return;   // a reception with error bits is not answered
  }
  f.rxLength = n;
  const bool modbus = g_comModbus.channel.protocol == FW_PROTOCOL_MODBUS;
  if (!forThisDevice(f.rx, n, modbus)) return;
  if (modbus) {
    f.rxBinary = 1;
    COM_ModbusReceive(f);   // transmits its answer itself
    return;
  }
  f.rxBinary = 0;
  COM_AsciiServe(f);
  if (f.txLength && g_comChannels.rxState[0] == COM_RX_IDLE) COM_SerialTransmit(f.tx, f.txLength);
}

// Channel 3: the second source's frame, always Modbus.
void serveSecondSource() {
  ComContext& f = g_contexts.second;
  f.txLength = 0;
  uint16_t n = 0;
  if (COM_SerialFetch(3, f.rx, COM_SERIAL_SIZE, &n)) return;
  f.rxLength = n;
  f.rxBinary = 1;
  COM_ModbusReceive(f);
}

void serve(int channel) {
  const int i = channel - 1;
  uint8_t& state = g_comChannels.rxState[i];
  if (state == COM_RX_DISCARD) {
    state = COM_RX_IDLE;
    return;
  }
  if (state != COM_RX_WAITING && state != COM_RX_WAITING_MORE) return;
  state = COM_RX_IDLE;
  g_comChannels.busy[i] = 1;
  switch (channel) {
    case 1: serveInterface(); break;
    case 3: serveSecondSource(); break;
    default: COM_ReceiveFrame(g_contexts.pcTool[0]); break;  // a frame of no way of the simulator
  }
  g_comChannels.busy[i] = 0;
  if (state == COM_RX_DISCARD) state = COM_RX_IDLE;
}

}  // namespace

ComContext* COM_Context(int channel, unsigned way) {
  switch (channel) {
    case 1: return &g_contexts.line;
    case 3: return &g_contexts.second;
    case COM_PC_CHANNEL: return &g_contexts.pcTool[way < COM_PC_WAYS ? way : 0];
    default: return nullptr;
  }
}

void COM_Init() {
  renewContexts(g_contexts);
  // The data may have changed since the device last reported them.
  FW_SysStatus() |= FW_STAT_CHANGED;
  COM_AsciiInit();
  // A handshake begun before the start is over; a stop noted before it is bounded by its time.
  g_comHandshake.step = 0;
  COM_SerialReset();
  g_comModbus = ComModbusState{};
  COM_ServiceReset();
  COM_InitChannel();
  FB_SortFuncCodeTable();
}

void COM_InitChannel() {
  const uint8_t* im = FW_SysImage();
  ComChannelSettings& c = g_comModbus.channel;
  c.option = im[FW_SYS_COMM_OPTION];
  c.baudCode = im[FW_SYS_BAUD];
  c.protocol = im[FW_SYS_PROTOCOL];
  c.address = im[FW_SYS_ADDRESS];
  ComSerialOpen open{};
  if (c.option == FW_COMM_OPTION_CARD) {
    // The option card: channel 1 serves the card's other frames with the character protocol.
    c.baudCode = 0;
    c.protocol = FW_PROTOCOL_CARD;
    if (c.address > FW_MAX_ADDRESS_CARD) c.address = 1;
    FW_OptionCardReset();
    open = {kDriverCodeCard, kDataBitsBinary, FW_OptionCardReceive, nullptr};
  } else if (c.option == FW_COMM_PROFINET) {
    c.baudCode = 0;
    c.protocol = FW_PROTOCOL_PROFINET;
    c.address = 1;
    COM_PnCardReset();
    open = {kDriverCodeProfinet, kDataBitsBinary, nullptr, nullptr};
  } else if (c.protocol == FW_PROTOCOL_MODBUS) {
    if (c.address == 0) c.address = 1;
    open = {driverCode(c.baudCode), kDataBitsBinary, nullptr, nullptr};
  } else {
    c.protocol = FW_PROTOCOL_ASCII;
    if (c.address > FW_MAX_ADDRESS_ASCII) c.address = 1;
    open = {driverCode(c.baudCode), kDataBitsAscii, nullptr, nullptr};
  }
  COM_SerialOpen(open);
  g_comChannels.rxState[0] = COM_RX_IDLE;
  g_comChannels.events = 0;
}

void COM_ServeChannels() {
  serve(3);
  serve(1);
  serve(2);
  if (g_comChannels.events) --g_comChannels.events;
}

void COM_ReceiveFrame(ComContext& c) {
  c.txLength = 0;
  if (c.rxBinary) {
    COM_ModbusReceive(c);
  } else {
    COM_AsciiServe(c);
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the contexts empty.
const StateReset g_stateReset([] { renewContexts(g_contexts); });
}  // namespace
