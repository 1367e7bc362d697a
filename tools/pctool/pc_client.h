// Client side of the device's character protocol, as a PC tool speaks it: request frames,
// the block check character, answer parsing, and reads and writes of single values by block,
// code and sub-index over one transport.
//
// The transport is the only thing that knows where the device is: a firmware running in the
// same process (pc_adapter_transport.h) or, later, the simulator's channel for PC tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One exchange with the device: a request frame out, its answer back.
class PcTransport {
 public:
  virtual ~PcTransport() = default;
  // Sends a frame (binary: a Modbus RTU frame; else a text frame of the character protocol)
  // and waits for the answer, which may be empty. False with *error when none came.
  virtual bool exchange(const std::vector<uint8_t>& request, bool binary,
                        std::vector<uint8_t>* answer, std::string* error) = 0;
  // A transport on which tools take turns keeps the turn after the next exchange that is
  // answered, for a request that belongs with it (the device's result registers after a
  // refusal, which another tool's request would overwrite); endTurn gives it back. Others
  // have nothing to keep.
  virtual void keepTurn() {}
  virtual void endTurn() {}
  // A transport on which tools take turns in the order they asked waits in that line up to
  // ms (0: its own time-out) for the turns of the exchanges that follow: a tool that asks
  // again and again in a wait longer than one time-out (the device's restart after a
  // download) keeps its place instead of going to the end of the line at each try, so tools
  // that keep asking after it cannot hold it off. Others have no line.
  virtual void waitForTurnUpTo(int ms) { (void)ms; }
};

// What a request names: a code (0x00..0xB4), and optionally a block (0..1950) and a
// sub-index (0..0x89); -1 leaves a field out.
struct PcRequest {
  uint16_t code = 0;
  int32_t block = -1;
  int32_t subIndex = -1;
};

// XOR of the bytes.
uint8_t PcBcc(const uint8_t* bytes, size_t n);

// EOT, the two address digits ("00" for 0 and for 100 and above), code [",", block
// [",", sub-index]], then ENQ (read) or "=", the value, ETX and BCC behind STX (write).
std::vector<uint8_t> PcBuildRead(const PcRequest& request, uint16_t address = 0);
std::vector<uint8_t> PcBuildWrite(const PcRequest& request, std::string_view value,
                                  uint16_t address = 0);

// An answer of the device: ACK, NAK, or a text between STX and ETX whose check byte
// matched.
struct PcAnswer {
  enum class Kind { Ack, Nak, Text, Malformed };
  Kind kind = Kind::Malformed;
  std::string text;
};
PcAnswer PcParseAnswer(const std::vector<uint8_t>& bytes);

// The device's result registers: the last write's result and bad index, the last read's
// result.
struct PcResults {
  uint32_t write = 0;
  uint32_t badIndex = 0;
  uint32_t read = 0;
};

// What the device answers (its texts are Latin-1) as a terminal shows it, in UTF-8: code 127
// as "²", which the device's trend and parameter objects show for it (its fonts have no
// glyph of their own there), and every other control code (below 32 and 128..159) as \xNN,
// never sent to the terminal as it is.
std::string PcShownText(std::string_view latin1);

// A result code as the device's documentation writes it: "'l' (108)", "126".
std::string PcResultText(uint32_t result);
// Why the device refused a request, in words with the code: "no such block 999 ('j', 106)",
// "value outside its limits (item 2; 'l', 108)", "download handshake out of order (126)"; a
// code the device does not name is "code N". The block is named where the device found none,
// the bad item where the device gave one.
std::string PcRefusalText(uint32_t result, const PcRequest& request, uint32_t badIndex = 0);

class PcClient {
 public:
  explicit PcClient(PcTransport& transport, uint16_t address = 0)
      : transport_(transport), address_(address) {}

  // Reads: true with the answer's value as PcShownText shows it (the text after "CC=", or the
  // whole text of block data; a text without the blanks that fill it to 16 characters; a
  // status byte, which travels as the character 64 + its bits, as that number 0..63, in block
  // data too); false with the reason, which after a refusal names the device's read result.
  bool read(const PcRequest& request, std::string* value, std::string* error);
  // Writes a value text as the device takes it ("1.5", "40", a list); a text of up to 16
  // characters is filled with blanks to the 16 the device takes (a longer one is refused here).
  bool write(const PcRequest& request, std::string_view value, std::string* error);
  // The result registers (block data of code 20 on block 0, sub-index 2).
  bool results(PcResults* out, std::string* error);

 private:
  bool exchange(const std::vector<uint8_t>& frame, PcAnswer* answer, std::string* error);

  PcTransport& transport_;
  uint16_t address_;
};
