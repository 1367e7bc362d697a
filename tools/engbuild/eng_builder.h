// Engineering builder: writes a valid engineering image from a short description of blocks,
// their numbers, time groups, wiring and parameters, so that tests, the demo project and
// the command-line tool never edit image bytes by hand.
//
// Block layouts come from the block-type table: a block starts with its type's template
// (counts, size, default parameters and texts), and only what the description changes
// differs from it. The types used must be registered before blocks are added.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The items of a block a description line gives, by their keyword.
enum class EngKind : uint8_t { AnalogIn, DigitalIn, Float, Word, Long, Value, Text, State };
constexpr size_t ENG_KINDS = 8;
// The keyword of a kind ("in", "din", "float", "word", "long", "value", "text", "state").
const char* EngKeyword(EngKind kind);

struct EngBlockEntry {
  uint16_t number = 0;
  uint16_t type = 0;
  uint8_t group = 1;
  uint16_t after = 0;
  std::vector<std::pair<uint16_t, uint16_t>> analogIn;   // {source block, source output}
  std::vector<std::pair<uint16_t, uint16_t>> digitalIn;
  std::vector<float> floats;
  std::vector<uint16_t> words;      // stored as their low byte
  std::vector<uint32_t> longs;
  std::vector<uint16_t> values;
  std::vector<std::string> texts;   // up to 16 characters, blank-padded
  std::vector<uint16_t> state;
  uint16_t size = 0;                // instance size in words, from the template
  uint16_t workWords = 0;
  uint16_t analogOutputs = 0;
  uint16_t digitalOutputs = 0;
  int line = 0;                     // the description line that gave the block (0: none)
  // The description line that gave each item, by kind and 0-based index (0: the type's
  // default).
  std::array<std::vector<int>, ENG_KINDS> lines;
  int& lineOf(EngKind kind, uint16_t index) { return lines[static_cast<size_t>(kind)][index]; }
  // The line of an item, or the block's line for an item the description left at its default.
  int itemLine(EngKind kind, uint16_t index) const {
    const std::vector<int>& l = lines[static_cast<size_t>(kind)];
    return index < l.size() && l[index] > 0 ? l[index] : line;
  }
};

// One fault of a description: its line (0: the description as a whole) and what is wrong.
struct EngFault {
  int line = 0;
  std::string message;
};
// The faults in order of their lines (those of no line last), one per line of text, each as
// "line N: message"; past the first ENG_SHOWN_FAULTS one line says how many more there are.
constexpr size_t ENG_SHOWN_FAULTS = 300;
std::string EngFaultText(std::vector<EngFault> faults);

// A word of the description as a fault quotes it: cut after ENG_SHOWN_CHARS characters, with
// how many it has ("aaaa... (1000000 characters)"), so that a long text is not repeated whole.
constexpr size_t ENG_SHOWN_CHARS = 40;
std::string EngShown(std::string_view word);

// The names faults and the block reference give: "block 100 (VTREND)" with the type's name
// from the table of block types; "long 1 \"Sample\"", an item by its keyword and 1-based index
// (k is 0-based) with its English label where the type's label list has one; a float as short
// as it reads back, whole numbers and small fractions without an exponent ("0.0009").
std::string EngTypeName(uint16_t type);
std::string EngBlockName(const EngBlockEntry& b);
std::string EngItemName(uint16_t type, EngKind kind, uint16_t k);
std::string EngNumber(float x);

// What keeps `text` (Latin-1) from being a device text, or "": more than 16 characters, or a
// control character of the device's character set (a code below 32 or of 128..159), which
// the device's fonts do not show. Code 127 is taken: the trend and parameter objects show it
// as superscript two (as they show the grave accent as the degree sign, the tilde as
// superscript three).
std::string EngTextFault(std::string_view text);

// True when 4-byte value `index` (1-based) of `type` holds a float: the type's limit table
// gives it a float limit record, which is how every type that keeps a number there declares
// it (a description then writes it as a number). Other 4-byte values hold their bits.
bool EngLongHoldsFloat(uint16_t type, uint16_t index);

class EngBuilder {
 public:
  // Header fields.
  void setRunMode(uint8_t mode) { runMode_ = mode; }
  void setLanguage(uint8_t language) { language_ = language; }
  void setOrderCode(std::string_view code);  // up to 10 characters
  // Writes zeros instead of the firmware's identification (accepted by every firmware).
  void setZeroIdentification(bool zero) { zeroIdent_ = zero; }

  // Adds a block built from its type's template; blocks are written in the order added.
  // False (with error()) for a number outside 1..1950, a number used twice, or a type that
  // is not registered or has no template.
  bool addBlock(uint16_t number, uint16_t type, uint8_t group = 1, uint16_t after = 0);
  EngBlockEntry* block(uint16_t number);
  const EngBlockEntry* block(uint16_t number) const;

  // 1-based indices; false (with error()) for a missing block or an index beyond the count.
  bool wireAnalog(uint16_t block, uint16_t input, uint16_t source, uint16_t output);
  bool wireDigital(uint16_t block, uint16_t input, uint16_t source, uint16_t output);
  bool setFloat(uint16_t block, uint16_t index, float value);
  bool setWord(uint16_t block, uint16_t index, uint16_t value);
  bool setLong(uint16_t block, uint16_t index, uint32_t value);
  bool setValue(uint16_t block, uint16_t index, uint16_t value);
  bool setText(uint16_t block, uint16_t index, std::string_view text);
  bool setState(uint16_t block, uint16_t index, uint16_t value);

  // Appends a parameter-list record with these data words (block 1955: system data).
  bool addParamRecord(uint16_t block, std::vector<uint16_t> data);

  // A block number given on a block line that was refused: later faults that only follow
  // from its absence (an input or after-block naming it) are not reported again.
  void noteRefusedBlock(uint16_t number) { refused_.push_back(number); }
  bool refusedBlock(uint16_t number) const;
  // The blocks in the order added.
  const std::vector<EngBlockEntry>& blocks() const { return blocks_; }

  // Writes the 0x20000-byte image; false (with error()) when the lists do not fit.
  bool build(std::vector<uint8_t>& image);

  // Size of the used part of the last image built (end of the parameter list).
  uint32_t usedLength() const { return usedLength_; }
  const std::string& error() const { return error_; }

  // The type number named `name`: by its name in the table of block types (runtime/fb_types.h,
  // the block reference's), or by the title a new block of it carries (its template's first
  // text); 0 when none. Only types in use.
  static uint16_t typeByName(std::string_view name);

 private:
  bool fail(std::string message);
  template <typename T>
  bool setItem(uint16_t block, std::vector<T> EngBlockEntry::*member, uint16_t index, T value,
               const char* what);

  uint8_t runMode_ = 1;
  uint8_t language_ = 1;
  char orderCode_[10] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  bool zeroIdent_ = false;
  std::vector<EngBlockEntry> blocks_;
  std::vector<uint16_t> refused_;
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> params_;
  uint32_t usedLength_ = 0;
  std::string error_;
};

// What keeps a description's bytes from being read at all (an empty message when nothing
// does): a description in UTF-16 or UTF-32, by its byte-order mark, or without one by where
// its NUL bytes stand (the high bytes of each unit of 2 or 4), named with what to save it as
// (a fault of no line);
// else a NUL byte, which no text holds, at the line of the first.
EngFault EngEncodingRefusal(std::string_view text);

// Reads a text description into the builder (see engbuild --help for the format), in UTF-8 or
// else in Latin-1 (a description EngEncodingRefusal refuses gives that one fault and nothing
// else is read). Every line is read, a faulty one included: each fault is
// appended to *faults with its line, the faulty line changes nothing, and the result is false
// when there was any. The blocks of refused block lines that name a number and a type in use
// go to *refused (when given) with what their item lines give, so that their values can still
// be checked. *warnings (when given) gets what was read otherwise than it may have been meant,
// each message beginning "warning: ": a description of mixed encodings, read as Latin-1.
bool EngParseDescription(std::string_view text, EngBuilder& builder, std::vector<EngFault>* faults,
                         EngBuilder* refused = nullptr, std::vector<EngFault>* warnings = nullptr);
// The same with the faults as EngFaultText gives them.
bool EngParseDescription(std::string_view text, EngBuilder& builder, std::string* error);
