/*
 * Builds an engineering image from blocks based on type templates, plus formatting helpers that
 * name blocks, items, numbers and faults for descriptions. addBlock copies a type's template into
 * an EngBlockEntry. The set and wire calls overwrite single 1-based items through setItem.
 * addParamRecord queues parameter-list records. build then zeroes the image, fills the header,
 * writes each block record in the order added, then the parameter records, each list closed by a
 * zero word, through an ImageWriter that stops at the end of the lists' area. Blocks must exist
 * before their items or parameter records are set.
 */
#include "tools/engbuild/eng_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_image.h"
#include "runtime/fw_text.h"

namespace {

// Appends little-endian values to the image, refusing to pass the end of the lists' room.
class ImageWriter {
 public:
  // `pos` is the first byte to write and `limit` the exclusive end; no byte is ever written at or
  // past `limit`.
  ImageWriter(std::vector<uint8_t>& image, uint32_t pos, uint32_t limit)
      : image_(image), pos_(pos), limit_(limit) {}
  void u8(uint8_t v) {
    // On overflow the position does not advance, so every later write fails too and ok() stays
    // false; callers check ok() once at the end.
    if (pos_ + 1 > limit_) {
      ok_ = false;
      return;
    }
    image_[pos_++] = v;
  }
  // Low byte first: 0x1234 is written as 0x34, 0x12.
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  uint32_t pos() const { return pos_; }
  bool ok() const { return ok_; }

 private:
  std::vector<uint8_t>& image_;
  uint32_t pos_, limit_;
  bool ok_ = true;
};

// Cuts to FB_TEXT_LEN and pads with blanks, so every stored text is exactly FB_TEXT_LEN bytes;
// build writes texts with no length of their own because of this.
std::string padText(std::string_view text) {
  std::string s(text.substr(0, FB_TEXT_LEN));
  s.resize(FB_TEXT_LEN, ' ');
  return s;
}

}  // namespace

const char* EngKeyword(EngKind kind) {
  static constexpr const char* kWords[ENG_KINDS] = {"in",   "din",   "float", "word",
                                                    "long", "value", "text",  "state"};
  // Indexed by the enum's value, so kWords must stay in EngKind's declaration order.
  return kWords[static_cast<size_t>(kind)];
}

std::string EngFaultText(std::vector<EngFault> faults) {
  std::stable_sort(faults.begin(), faults.end(), [](const EngFault& a, const EngFault& b) {
    return (a.line > 0 ? a.line : INT32_MAX) < (b.line > 0 ? b.line : INT32_MAX);
  });
  std::string text;
  const size_t shown = std::min(faults.size(), ENG_SHOWN_FAULTS);
  for (size_t i = 0; i < shown; ++i) {
    const EngFault& f = faults[i];
    if (!text.empty()) text += '\n';
    if (f.line > 0) text += "line " + std::to_string(f.line) + ": ";
    text += f.message;
  }
  // With 302 faults this adds "2 more faults from line N on (only the first 300 are shown)", where
  // N is the line of the first unshown fault, the lowest left after sorting.
  if (faults.size() > shown) {
    const EngFault& next = faults[shown];
    const size_t more = faults.size() - shown;
    text += "\n" + std::to_string(more) + (more == 1 ? " more fault" : " more faults");
    if (next.line > 0) {
      const std::string at = std::to_string(next.line);
      text += more == 1 ? " at line " + at : " from line " + at + " on";
    }
    text += " (only the first " + std::to_string(shown) + " are shown)";
  }
  return text;
}

std::string EngTypeName(uint16_t type) {
  const FbBlockType* t = FB_FindBlockType(type);
  return t ? std::string(t->name) : std::to_string(type);
}

std::string EngBlockName(const EngBlockEntry& b) {
  return "block " + std::to_string(b.number) + " (" + EngTypeName(b.type) + ")";
}

std::string EngItemName(uint16_t type, EngKind kind, uint16_t k) {
  std::string name = std::string(EngKeyword(kind)) + " " + std::to_string(k + 1);
  const FbTypeRecord* rec = FB_GetType(type);
  if (!rec) return name;
  // The label lists count from the 4-byte values: the groups before them lie below 0.
  int32_t entry = k;
  // Labels lie in one run with floats, words, longs, values and texts in that order. With 2
  // floats, 3 words and 1 long: float 0 gives -6, word 0 gives -4, long 0 gives -1, value 0 gives
  // 0, and text 0 gives the count of word values.
  switch (kind) {
    case EngKind::Float: entry -= rec->floatParams + rec->wordParams + rec->longValues; break;
    case EngKind::Word: entry -= rec->wordParams + rec->longValues; break;
    case EngKind::Long: entry -= rec->longValues; break;
    case EngKind::Value: break;
    case EngKind::Text: entry += rec->wordValues; break;
    // Inputs and state words have no labels and keep the plain name.
    default: return name;
  }
  const int32_t id = FB_GetTextOffset(type, entry, -2);
  // A result of 0 or below means the type's list has no label for this item.
  if (id <= 0) return name;
  // The label is read in language byte 1, and the current language is restored afterwards, so
  // callers see no change of text language.
  const uint8_t language = FW_CurrentTextLanguage();
  FW_SelectTextLanguageByte(1);
  std::string label = FW_GetText(static_cast<uint32_t>(id));
  FW_SelectTextLanguageByte(language);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label.empty() ? name : name + " \"" + label + "\"";
}

std::string EngNumber(float x) {
  // Whole numbers within ±1e12 print as integers (3.0f gives "3"). NaN and infinities fail these
  // tests and go to the shortest form below.
  if (x > -1e12f && x < 1e12f && x == std::trunc(x)) return std::to_string(static_cast<int64_t>(x));
  char text[64];
  // Fixed notation where it stays short (0.0009, not 9e-04); the shortest form otherwise.
  const bool fixed = std::fabs(x) >= 1e-6f && std::fabs(x) < 1e12f;
  // Fixed notation without a precision gives the shortest form that reads back, so 0.0009f gives
  // "0.0009". Values below 1e-6 use the shortest form, which may have an exponent.
  const auto [end, ec] = fixed ? std::to_chars(text, text + sizeof text, x, std::chars_format::fixed)
                               : std::to_chars(text, text + sizeof text, x);
  // "?" only when to_chars reports an error.
  return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string EngTextFault(std::string_view text) {
  std::string why;
  // Both reasons can apply; they are joined with "; ".
  if (text.size() > FB_TEXT_LEN) why = "a text has at most " + std::to_string(FB_TEXT_LEN) + " characters";
  // 127 is no control character to the device: its display texts show it as superscript two.
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || (code >= 0x80 && code <= 0x9F);
  });
  if (control) {
    why += (why.empty() ? "" : "; ") + std::string("a text holds no control characters (codes below 32 and 128..159)");
  }
  return why;
}

std::string EngShown(std::string_view word) {
  // Counted in characters of UTF-8 (the description's), cut between two of them.
  size_t chars = 0, cut = word.size();
  for (size_t i = 0; i < word.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so `chars` counts characters, and `cut`
    // ends up at the byte where character 41 starts.
    if ((static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
    if (chars == ENG_SHOWN_CHARS) cut = i;
    ++chars;
  }
  // Up to three characters over the limit are kept whole, as cutting them would save no more than
  // the "..." adds; a word of 44 characters gives its first 40 plus "... (44 characters)".
  if (chars <= ENG_SHOWN_CHARS + 3) return std::string(word);
  return std::string(word.substr(0, cut)) + "... (" + std::to_string(chars) + " characters)";
}

bool EngLongHoldsFloat(uint16_t type, uint16_t index) {
  const FbTypeRecord* rec = FB_GetType(type);
  // True only for a type with a limit table whose float records cover the 1-based `index`; index 0
  // is always false.
  return rec && rec->limits && index >= 1 && index <= rec->limits->longValues.size();
}

bool EngBuilder::refusedBlock(uint16_t number) const {
  return std::find(refused_.begin(), refused_.end(), number) != refused_.end();
}

bool EngBuilder::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

void EngBuilder::setOrderCode(std::string_view code) {
  // A shorter code is padded on the right with '0' characters, and a longer one is cut to 10; no
  // terminating NUL is kept.
  std::memset(orderCode_, '0', sizeof orderCode_);
  std::memcpy(orderCode_, code.data(), std::min(code.size(), sizeof orderCode_));
}

uint16_t EngBuilder::typeByName(std::string_view name) {
  // The type's name in the table of block types first (the name the block reference gives),
  // then the title a new block of the type carries ("COUN" for COUNT).
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    const FbTypeRecord* rec = FB_GetType(t.number);
    // Type 0 and types without a template are skipped in both searches, so a name resolves only to
    // a type a block can be built from.
    if (t.number != 0 && t.name == name && rec && rec->tmpl) return t.number;
  }
  for (uint16_t type = 1; type < FB_TYPE_COUNT; ++type) {
    const FbTypeRecord* rec = FB_GetType(type);
    if (!rec || !rec->tmpl || rec->tmpl->texts.empty()) continue;
    std::string_view own = rec->tmpl->texts[0];
    while (!own.empty() && own.back() == ' ') own.remove_suffix(1);
    if (own == name) return type;
  }
  return 0;
}

bool EngBuilder::addBlock(uint16_t number, uint16_t type, uint8_t group, uint16_t after) {
  if (number == 0 || number > FB_MAX_BLOCK) {
    return fail("block number " + std::to_string(number) + " is outside 1..1950");
  }
  // Block numbers must be unique, since block() returns the first match.
  if (block(number)) return fail("block " + std::to_string(number) + " is given twice");
  const FbTypeRecord* rec = FB_GetType(type);
  if (!rec || !rec->tmpl) return fail("type " + std::to_string(type) + " is not in use");
  const FbTemplate& t = *rec->tmpl;
  EngBlockEntry b;
  b.number = number;
  b.type = type;
  b.group = group;
  b.after = after;
  // Inputs start unwired as {0, 0}.
  b.analogIn.assign(t.analogInputs, {0, 0});
  b.digitalIn.assign(t.digitalInputs, {0, 0});
  b.floats.assign(t.floatParams.begin(), t.floatParams.end());
  b.words.assign(t.wordParams.begin(), t.wordParams.end());
  b.longs.assign(t.longValues.begin(), t.longValues.end());
  b.values.assign(t.wordValues.begin(), t.wordValues.end());
  for (const char* text : t.texts) b.texts.push_back(padText(text));
  b.state.assign(t.stateWords.begin(), t.stateWords.end());
  b.size = t.size;
  b.workWords = t.workWords;
  b.analogOutputs = t.analogOutputs;
  b.digitalOutputs = t.digitalOutputs;
  // Line lists are sized like the item lists, in EngKind order, so lineOf is in range for each
  // item index.
  const size_t counts[ENG_KINDS] = {b.analogIn.size(), b.digitalIn.size(), b.floats.size(),
                                    b.words.size(),    b.longs.size(),     b.values.size(),
                                    b.texts.size(),    b.state.size()};
  for (size_t k = 0; k < ENG_KINDS; ++k) b.lines[k].assign(counts[k], 0);
  // push_back may reallocate blocks_, so pointers returned by block() before this call can become
  // invalid.
  blocks_.push_back(std::move(b));
  return true;
}

EngBlockEntry* EngBuilder::block(uint16_t number) {
  for (EngBlockEntry& b : blocks_) {
    if (b.number == number) return &b;
  }
  return nullptr;
}

const EngBlockEntry* EngBuilder::block(uint16_t number) const {
  return const_cast<EngBuilder*>(this)->block(number);
}

// A missing block, a type with no items of this kind, and an index outside 1..count each give
// their own message; the item changes only when all checks pass.
template <typename T>
bool EngBuilder::setItem(uint16_t number, std::vector<T> EngBlockEntry::*member, uint16_t index,
                         T value, const char* what) {
  EngBlockEntry* b = block(number);
  if (!b) return fail("block " + std::to_string(number) + " does not exist");
  std::vector<T>& items = b->*member;
  if (items.empty()) {
    return fail(std::string(what) + " " + std::to_string(index) + " of block " + std::to_string(number) +
                ": its type has no " + what + "s");
  }
  if (index == 0 || index > items.size()) {
    return fail(std::string(what) + " " + std::to_string(index) + " of block " +
                std::to_string(number) + " is outside 1.." + std::to_string(items.size()));
  }
  items[index - 1] = std::move(value);
  return true;
}

bool EngBuilder::wireAnalog(uint16_t number, uint16_t index, uint16_t source, uint16_t output) {
  return setItem(number, &EngBlockEntry::analogIn, index, std::make_pair(source, output),
                 "analog input");
}
bool EngBuilder::wireDigital(uint16_t number, uint16_t index, uint16_t source, uint16_t output) {
  return setItem(number, &EngBlockEntry::digitalIn, index, std::make_pair(source, output),
                 "digital input");
}
bool EngBuilder::setFloat(uint16_t number, uint16_t index, float value) {
  return setItem(number, &EngBlockEntry::floats, index, value, "float parameter");
}
bool EngBuilder::setWord(uint16_t number, uint16_t index, uint16_t value) {
  return setItem(number, &EngBlockEntry::words, index, value, "word parameter");
}
bool EngBuilder::setLong(uint16_t number, uint16_t index, uint32_t value) {
  return setItem(number, &EngBlockEntry::longs, index, value, "long value");
}
bool EngBuilder::setValue(uint16_t number, uint16_t index, uint16_t value) {
  return setItem(number, &EngBlockEntry::values, index, value, "word value");
}
bool EngBuilder::setText(uint16_t number, uint16_t index, std::string_view text) {
  // The text is cut and padded before it is stored, so a text that is too long is shortened here
  // rather than refused.
  return setItem(number, &EngBlockEntry::texts, index, padText(text), "text");
}
bool EngBuilder::setState(uint16_t number, uint16_t index, uint16_t value) {
  return setItem(number, &EngBlockEntry::state, index, value, "state word");
}

bool EngBuilder::addParamRecord(uint16_t number, std::vector<uint16_t> data) {
  // The system block number is accepted without a block of that number.
  if (number != FW_PARAM_SYSTEM_BLOCK && !block(number)) {
    return fail("parameter record for block " + std::to_string(number) + ", which does not exist");
  }
  // The record's length also counts its number and length words, so at most FW_PARAM_MAX_WORDS - 2
  // data words fit.
  if (data.size() + 2 > FW_PARAM_MAX_WORDS) {
    return fail("parameter record for block " + std::to_string(number) + " has more than 98 words");
  }
  params_.emplace_back(number, std::move(data));
  return true;
}

bool EngBuilder::build(std::vector<uint8_t>& image) {
  // Everything starts at zero, so a rebuild leaves nothing from an earlier image, and with
  // zeroIdent_ the identification simply stays zero.
  image.assign(FW_IMAGE_SIZE, 0);
  std::memcpy(&image[FW_IMG_TAG], FW_IMAGE_TAG, sizeof FW_IMAGE_TAG);
  std::memcpy(&image[FW_IMG_ORDER_CODE], orderCode_, sizeof orderCode_);
  if (!zeroIdent_) std::memcpy(&image[FW_IMG_IDENT], FW_FIRMWARE_IDENT, FW_IMG_IDENT_LEN);
  image[FW_IMG_PRESENT] = 1;
  image[FW_IMG_RUN_MODE] = runMode_;
  image[FW_IMG_LANGUAGE] = language_;
  image[FW_IMG_ADDRESS] = 1;

  ImageWriter w(image, FW_IMG_BLOCK_LIST, FW_IMG_LISTS_END);
  for (const EngBlockEntry& b : blocks_) {
    for (const auto& list : {b.analogIn, b.digitalIn}) {
      for (const auto& [src, out] : list) {
        // Each block's output numbers are checked before any of its bytes are written; a failure
        // leaves a partly written image and an unchanged usedLength().
        if (out > 0xFF) {
          return fail("block " + std::to_string(b.number) + " names output " +
                      std::to_string(out) + ", which a record cannot hold");
        }
      }
    }
    // Record: number, size, type, group, after-block, output counts, counted input lists of
    // {source u16, output u8}, then counted floats, words, longs, values, texts and state words,
    // and the work-word count.
    w.u16(b.number);
    w.u16(b.size);
    w.u8(static_cast<uint8_t>(b.type));
    w.u8(b.group);
    w.u16(b.after);
    w.u8(static_cast<uint8_t>(b.analogOutputs));
    w.u8(static_cast<uint8_t>(b.digitalOutputs));
    for (const auto* list : {&b.analogIn, &b.digitalIn}) {
      w.u8(static_cast<uint8_t>(list->size()));
      for (const auto& [src, out] : *list) {
        w.u16(src);
        w.u8(static_cast<uint8_t>(out));
      }
    }
    w.u8(static_cast<uint8_t>(b.floats.size()));
    for (float f : b.floats) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      w.u32(bits);
    }
    w.u8(static_cast<uint8_t>(b.words.size()));
    // Word parameters are stored as their low byte only.
    for (uint16_t v : b.words) w.u8(static_cast<uint8_t>(v));
    w.u8(static_cast<uint8_t>(b.longs.size()));
    for (uint32_t v : b.longs) w.u32(v);
    w.u8(static_cast<uint8_t>(b.values.size()));
    for (uint16_t v : b.values) w.u16(v);
    w.u8(static_cast<uint8_t>(b.texts.size()));
    for (const std::string& t : b.texts) {
      for (char c : t) w.u8(static_cast<uint8_t>(c));
    }
    // The state-word count takes two bytes; every other count takes one.
    w.u16(static_cast<uint16_t>(b.state.size()));
    for (uint16_t v : b.state) w.u16(v);
    w.u16(b.workWords);
  }
  // A zero word ends the block list, which no block number can equal.
  w.u16(0);
  for (const auto& [number, data] : params_) {
    w.u16(number);
    // The length counts the number and length words too: 3 data words give 5.
    w.u16(static_cast<uint16_t>(data.size() + 2));
    for (uint16_t v : data) w.u16(v);
  }
  w.u16(0);
  // Pads the lists to an even length.
  if (w.pos() % 2) w.u8(0);
  // The overflow check comes only here; usedLength() changes only when the whole image fits.
  if (!w.ok()) return fail("the block list and the parameter list do not fit the image");
  usedLength_ = w.pos();
  return true;
}
