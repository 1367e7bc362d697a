// The system-data block: block 0, type 0, the device itself.
//
// Its data (operating state, interface settings, clock, language, identification, I/O-card
// settings) are read and written by number with the parameter requests of block 0. A write
// never touches the non-volatile settings directly: it changes a 16-bit shadow (or the
// image byte) and raises a store flag; the run handler, called once per tick, copies the
// shadows into the settings bytes of the engineering image and queues their EEPROM
// write-back, retrying at the next tick while the write ring is full.
#pragma once

#include <cstdint>

#include "runtime/fb_param.h"

// Store flags (bits of the store-flag word).
enum : uint32_t {
  FW_STORE_STOP = 0x1,          // run mode 1 into byte 39
  FW_STORE_RUN = 0x2,           // run mode 2 into byte 39
  FW_STORE_FLAGS38 = 0x4,       // byte 38 from the three flag shadows
  FW_STORE_BYTE49 = 0x10,       // datum 3008
  FW_STORE_BYTE50 = 0x20,       // datum 3007
  FW_STORE_BUS = 0x40,          // bytes 110, 111 (data 3005, 3006)
  FW_STORE_CARD_ADDR = 0x80,    // byte 103
  FW_STORE_LANGUAGE = 0x100,    // byte 45
  FW_STORE_PROTOCOL = 0x200,    // byte 57
  FW_STORE_BAUD = 0x400,        // byte 56
  FW_STORE_ADDRESS = 0x800,     // byte 58
  FW_STORE_BYTE44 = 0x1000,     // datum 3003
  FW_STORE_LOGIN = 0x2000,      // the login block, and byte 51 (DH switch) with it
  FW_STORE_LOGIN_SETTINGS = 0x4000,  // bytes 47, 48 and the wrong-try counter
  FW_STORE_PALETTE = 0x8000,    // refresh of the display palette
  FW_STORE_IO_SETTINGS = 0x10000,    // the 44-byte settings block 59..102
};

// Indexes of the nine shadows of data 3000..3008.
enum : uint16_t {
  FW_SH_PROTOCOL = 0, FW_SH_BAUD, FW_SH_ADDRESS, FW_SH_BYTE44, FW_SH_LANGUAGE, FW_SH_BUS_NODE,
  FW_SH_BUS_RATE, FW_SH_BYTE50, FW_SH_BYTE49, FW_SH_COUNT
};

// Highest device addresses on the device's interface: the character protocol (two digits),
// Modbus, the option card.
constexpr uint16_t FW_MAX_ADDRESS_ASCII = 99;
constexpr uint16_t FW_MAX_ADDRESS_MODBUS = 247;
constexpr uint16_t FW_MAX_ADDRESS_CARD = 126;

// The option card's two status bytes live here (datum 9 reports them, the system block sets
// bit 7 of the device status byte after a new device address); the card's link keeps copies.
//
// Device status byte (to the card): bit 0 the device is stopped, bit 1 an analog input has
// failed, bit 2 the bus status byte or a data-invalid byte of DPWRIT blocks 11..13 is
// non-zero, bit 3 data changed through an interface, bit 7 the device address has changed
// (cleared once the card acknowledges it with bit 7 of its bus status).
// Bus status byte (from the card): bit 0 bus error, 1 parameter error, 2 configuration error,
// 3 data error (the blocks' b-err, p-err, c-err, d-err), bit 7 address change acknowledged.
enum : uint8_t {
  FW_CARD_DEV_STOPPED = 0x01,
  FW_CARD_DEV_INPUT_FAILED = 0x02,
  FW_CARD_DEV_BUS_FAULT = 0x04,
  FW_CARD_DEV_CHANGED = 0x08,
  FW_CARD_DEV_ADDRESS = 0x80,
  FW_CARD_BUS_ERRORS = 0x0F,
  FW_CARD_BUS_ADDRESS_ACK = 0x80,
};

// The operating lock that stands for the interface write lock (the others for byte 38 bits
// 0..2).
constexpr uint32_t FW_LOCK_WRITE = 3;

struct FwSystemData {
  uint16_t shadow[FW_SH_COUNT];   // data 3000..3008
  uint16_t flagShadow[3];         // byte 38 bits 0..2 (data 1255..1257)
  uint32_t storeFlags;            // FW_STORE_*
  uint8_t locks[4];               // operating locks, like byte 38 bits 0, 1, 2 and 4
  uint8_t actionByte;
  uint16_t actionWord;            // its 16-bit companion
  uint8_t deviceFlags;            // FW_DEVICE_FLAG_NO_LOAD read by data 0 and 504
  uint8_t requestFlags;           // FW_REQUEST_FLAG_506 set by datum 506
  uint8_t requestFlags2;          // FW_REQUEST_FLAG2_503 cleared by datum 503
  uint8_t keyTest;                // key test of the service screen (datum 522)
  uint8_t keyCode;                // the key code of the firmware tick being run, 0 outside a
                                  // tick (datum 522, the STATUS block's function key)
  uint8_t commOption;             // cached communication option digit
  uint8_t startupDone;            // 0 until the start-up pass has finished (561 bit 11)
  uint32_t counters[2];           // data 545, 546
  uint16_t boardVersion[7];       // data 554..560, major x 100 + minor
  uint8_t boardFlags;             // bits 0, 1: data 561 bits 8, 9
  // Option-card exchange: the card's bus status byte and the device status byte.
  uint8_t cardBusStatus;          // FW_CARD_BUS_*
  uint8_t cardDeviceStatus;       // FW_CARD_DEV_*
};
extern FwSystemData g_fwSys;

// The bits of the flag bytes above that the system data read and write.
enum : uint8_t {
  FW_DEVICE_FLAG_NO_LOAD = 0x02,  // datum 504 does not load and check while set
  FW_REQUEST_FLAG_506 = 0x02,
  FW_REQUEST_FLAG2_503 = 0x08,
};

// The three handlers of type 0.
// The parameter handler takes positive ids as writes and negative ids as reads; id 0 reads
// datum 0 (which cannot be written). A read leaves its answer in the request from offset 4
// (one byte, a word, a 32-bit value, 16 characters, or count bytes and words from offset 8
// for the whole sets) and its length in the request's answerLength, as every parameter
// handler does.
void FW_InitSystemData();
uint8_t FW_WriteSystemData(FbParamRequest* request, uint16_t* badIndex);
void FW_SystemCycle();
// Enters type 0 (the system-data block) into the block-type table with its handlers and limit
// records (nine word values 3000..3008); false when the number holds another type's row.
// Every start of the firmware enters it again, which changes nothing.
bool FW_RegisterSystemType();
// The limit records of type 0 (word values 3000..3008; clock fields 1250..1254 as word
// parameters).
extern const FbLimitTable g_fwSystemLimits;

// The hook the firmware cycle calls at the end of start-up (nothing to do in the simulator).
void FW_SystemStartupHook();

// True while the interface write lock is in force (image byte 38 bit 4, or the operating
// lock that stands for it): the serial channels then take no writes.
bool FW_InterfaceWriteLocked();

// Copies the communication option digit (order-code digit 2) into the cached byte and
// returns it.
uint8_t FW_GetCommOption();

// Parameter handler of the DH-switch line of block 0's value list: the low byte of the
// value (0 or 1, else 'l') goes into the line's copy and image byte 51; the login-block store
// flag is raised. 0.
uint8_t FW_SetDhSwitch(FbParamRequest* request, uint16_t* badIndex);
// The DH-switch line's copy (0 until the line is edited).
extern uint16_t g_fwDhSwitchCopy;

// Limit callbacks of the system data, answering by hardware variant and run mode.
int16_t FW_LimitZero(uint16_t block, int16_t value);
int16_t FW_LimitFour(uint16_t block, int16_t value);
int16_t FW_LimitOne(uint16_t block, int16_t value);
int16_t FW_LimitMaxAddress(uint16_t block, int16_t value);
int16_t FW_LimitOptionMax(uint16_t block, int16_t value);
int16_t FW_LimitOptionMin(uint16_t block, int16_t value);
int16_t FW_LimitRunLockedMinA(uint16_t block, int16_t value);
int16_t FW_LimitRunLockedMaxA(uint16_t block, int16_t value);
int16_t FW_LimitRunLockedMinB(uint16_t block, int16_t value);
int16_t FW_LimitRunLockedMaxB(uint16_t block, int16_t value);
float FW_LimitMax999999(uint16_t block);

// Resets the system block's RAM state (program start, tests).
void FW_ResetSystemData();
