// Device communication as the firmware's start-up, main cycle, hardware adapter and
// operating pages call it: the contexts of the channels' requests, the protocol entry for a
// received frame, the system bus, the remote I/O module link and the option card.
//
// Programs link `sim_comm`, which serves binary frames with Modbus RTU and text frames with
// the character protocol, the system-bus node, the module link and the option cards; tests
// of the firmware link the recording fake of tests/fakes instead.
#pragma once

#include <cstdint>

#include "comm/com_value.h"

// Serial channels 1..3; channel 2 is the PC-tool channel of the simulator.
constexpr int COM_CHANNELS = 3;
constexpr int COM_PC_CHANNEL = 2;
// The ways of the PC-tool channel: the simulator's shares and windows (1..7), and 0 for a
// request that names none.
constexpr unsigned COM_PC_WAYS = 8;
constexpr uint32_t COM_RX_SIZE = 500;  // largest frame a channel receives
constexpr uint32_t COM_TX_SIZE = 256;  // largest answer

// The result registers of the character protocol: the result of the last write ("21="), its
// bad index ("22="), the result of the last read ("23=").
struct ComAsciiResults {
  uint8_t write;
  uint16_t badIndex;
  uint8_t read;
};

constexpr uint32_t COM_IDENT_LEN = 16;

// A request of the character protocol as its grammar parsed it: code, block, sub-index, kind
// and the value record (the id negative for a read). A write without block keeps its value
// text.
struct ComAsciiRequest {
  uint16_t code;
  uint16_t block;
  uint16_t subIndex;
  uint16_t kind;
  ComValueAccess value;
  uint8_t text[COM_IDENT_LEN];   // the value text of a write without block
  uint8_t textLength;
};

// What a request is served in, and what it is handed down the protocols with: the channel and
// the way it came, the received frame, the answer, the result registers that the error
// information of that way reads back, and what the protocols keep while they serve the
// request. There is one context for each serial channel (1 and 3) and one for each way of the
// PC-tool channel, made where the channels are (COM_Init): a tool reads its own answer and the
// reason of its own refusal whatever requests of other ways come in between. What is the
// device's as a whole (the download handshake, comm/com_service.h) is in no context.
struct ComContext {
  int channel;         // 1..3
  uint8_t way;         // the PC-tool channel's way; 0 on the serial channels
  uint8_t rx[COM_RX_SIZE];
  uint16_t rxLength;   // bytes in rx
  uint8_t rxBinary;    // 1: a binary (Modbus RTU) frame, 0: a text frame
  uint8_t tx[COM_TX_SIZE];
  uint16_t txLength;   // bytes of the answer in tx, 0 = no answer
  ComAsciiResults results;
  // The character protocol's parse of the request (of the text a Modbus function 23 carries).
  ComAsciiRequest parsed;
  // Modbus function 23: the text it carries, framed as a request of the character protocol,
  // and that protocol's answer, from which the Modbus answer is built.
  uint8_t asciiFrame[COM_RX_SIZE];
  uint8_t asciiAnswer[COM_TX_SIZE];
  // The request was the go word of a download: once its answer is built, what the download
  // staged becomes the engineering.
  bool restartAfterAnswer;
  // Modbus functions 3, 4, 6 and 16: the value access of the register being served.
  ComValueAccess access;
};

// The context of serial channel 1 or 3, or of way `way` of the PC-tool channel (a way the
// channel does not have: way 0); null for any other channel.
ComContext* COM_Context(int channel, unsigned way = 0);

// Initialises the serial channels and the protocols (firmware start-up); every context is
// made anew, its frames and result registers empty.
void COM_Init();
// Sets the serial channel up again from the interface settings and the communication
// option (COM_Init, and the system block when the settings change).
void COM_InitChannel();
// Serves the frame in the context's receive buffer and leaves the answer in its transmit
// buffer (txLength 0 when there is none): a binary frame with Modbus RTU, a text frame with
// the character protocol.
void COM_ReceiveFrame(ComContext& context);

// Asked each tick of a device in the download state without a frame on the PC-tool channel.
// True when a download into a device with an engineering has broken off: it is dropped and the
// device has left the download state with the engineering it ran before (still in memory),
// in the run mode it had before the download began; the firmware is to take it up again as
// after a power return.
bool COM_DownloadBrokenOff();

// System bus: one step per firmware cycle, and the reset after a firmware restart.
void COM_BusCycle();
void COM_BusReset();

// The operating pages' view of the system bus: the node a page shows and resets (2..42;
// any other number keeps the one selected before; the device's own address, system datum
// 3005, is never changed here), and the table of the nodes 1..42 filled from the bus node's
// records each time it is asked for (once per page redraw).
void COM_BusSetAddress(uint16_t node);
// True when a node other than the own one is known (system datum 561, bit 4).
bool COM_BusOtherNodeKnown();

constexpr uint16_t COM_CAN_NODES = 42;
constexpr uint16_t COM_CAN_NAME_LEN = 8;
struct ComCanNodeEntry {
  uint8_t remote;   // 0..4: unknown, identity requested, answered, known, lost
  uint8_t nmt;      // 0..3: other, pre-operational, -, operational
  uint8_t use;      // 0..3: unused, claimed by a block, started, configured
  uint8_t state;    // the node kind: 6..9 are nodes of other kinds that a page may reset
  char name[COM_CAN_NAME_LEN + 1];  // the device name, NUL-terminated
  uint8_t type;     // the node kind again: 8 is a node that gave no name
};
struct ComCanNodeTable {
  ComCanNodeEntry nodes[COM_CAN_NODES + 1];  // by node number 1..42; entry 0 stays empty
  uint16_t ownNode;                          // system datum 3005
};
const ComCanNodeTable& COM_CanNodeTable();

// Remote I/O modules: the scan that opens the module panels of the engineering's couplers
// (with the simulator's instance number), and the per-tick exchange with the panels.
void COM_ScanIoModules(int32_t instance);
void COM_ExchangeIoModules();

// Option card (communication option '3'): one step per firmware cycle, which keeps the device
// status byte current and supervises the card; and the clearing of the exchange records
// 1..8 when the engineering is cleared.
void FW_OptionCardCycle();
void FW_OptionCardClearRecords();

// Serial error flags byte (0: no error); the main cycle reports it to the operating
// interface.
uint8_t COM_SerialErrorFlags();
