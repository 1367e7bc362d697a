// The text description of an engineering, read line by line:
//
//   # comment                       (also after any line)
//   run 2                           the run mode the device starts in: 1 stopped, 2 running
//   language 1                      0 German, 1 English, 2 French
//   order 2210000000                order code characters (up to 10)
//   zero-ident                      zeros instead of the firmware identification
//   block 100 ABSV group 1 after 0  a block: number, type name or number, time group,
//                                   after-block; the lines below it describe it
//   in 1 101.1                      analog input 1 from block 101, output 1
//   din 1 200.2                     digital input 1 from block 200, output 2
//   float 1 0.5                     float parameter 1
//   word 1 30                       word parameter 1 (stored as one byte)
//   long 1 0.5                      4-byte value 1: a number where the type keeps a float
//                                   there, else the value's bits as a whole number
//   value 1 7                       word value 1
//   text 2 "Tank 1"                 text 2 (up to 16 Latin-1 characters, no control
//                                   characters: none below 32, nor 128..159; 127 is the
//                                   device's superscript two in some display texts)
//   state 1 4                       state word 1
//   set mode 2                      a named setting of the block's type (eng_names.h)
//   param 100 1 2 3                 the extra record of block 100 (1955: of block 0), kept
//                                   with the engineering for the tools (read back: B2 85)
//
// Numbers are decimal: whole numbers where a whole number is stored, and for floats also
// with a fraction and an exponent ("0.5", "-2", "1e3"). Every line is read: a faulty line is
// reported with its number and changes nothing, and the lines after it are read on.
//
// A description is read as UTF-8 when it is valid UTF-8 (a byte-order mark before it is
// passed over), as editors write it, else as Latin-1, the device's own character set; its
// texts reach the device in Latin-1, and a character beyond Latin-1 is refused. A file that
// holds UTF-8 beside bytes that are not (an editor that mixed encodings) is read as Latin-1
// with one warning at its first line that is not UTF-8. A description in UTF-16 or UTF-32
// (its byte-order mark, or for UTF-16 the NUL bytes in every other byte), or one that holds a
// NUL byte anywhere, is refused whole, before any line is read.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/latin1_text.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_names.h"

namespace {

// Splits a line into words; a word in double quotes may hold blanks.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& fault) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        fault = "unterminated quoted text";
        return false;
      }
      words.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      words.emplace_back(line.substr(i, j - i));
      i = j;
    }
  }
  return true;
}

// The text of a number without a leading '+' (which from_chars does not take).
std::string_view withoutPlus(const std::string& s) {
  std::string_view v(s);
  if (v.size() > 1 && v[0] == '+' && v[1] != '-' && v[1] != '+') v.remove_prefix(1);
  return v;
}

bool parseInt(const std::string& s, int64_t low, int64_t high, int64_t& out) {
  const std::string_view v = withoutPlus(s);
  const char* end = v.data() + v.size();
  auto [p, ec] = std::from_chars(v.data(), end, out);
  return ec == std::errc{} && p == end && out >= low && out <= high;
}

// A whole number low..high, or what is wrong with it after `what` ("bad word '7.5': ...").
std::string wholeNumber(const std::string& s, int64_t low, int64_t high, int64_t& out, const char* what) {
  if (parseInt(s, low, high, out)) return {};
  const std::string_view v = withoutPlus(s);
  int64_t any = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), any);
  std::string why;
  if (p == v.data() + v.size() && (ec == std::errc{} || ec == std::errc::result_out_of_range)) {
    why = "outside " + std::to_string(low) + ".." + std::to_string(high);
  } else {
    why = "a decimal whole number " + std::to_string(low) + ".." + std::to_string(high) + " is expected";
  }
  return std::string(what) + " '" + EngShown(s) + "': " + why;
}

// A finite float, or what is wrong with it.
std::string floatNumber(const std::string& s, float& out) {
  const std::string_view v = withoutPlus(s);
  const char* end = v.data() + v.size();
  const auto [p, ec] = std::from_chars(v.data(), end, out);
  const char* why = nullptr;
  if (p != end || v.empty()) {
    why = "a decimal number is expected";
  } else if (ec == std::errc::result_out_of_range) {
    why = "beyond the range of a float (about 1.2e-38 to 3.4e38)";
  } else if (ec != std::errc{} || !std::isfinite(out)) {
    why = "a finite decimal number is expected";
  }
  return why ? "bad number '" + EngShown(s) + "': " + why : std::string();
}

// "101.1" -> {101, 1}
bool parseSource(const std::string& s, uint16_t& block, uint16_t& output) {
  const size_t dot = s.find('.');
  int64_t b = 0, o = 0;
  if (dot == std::string::npos || !parseInt(s.substr(0, dot), 0, 0xFFFF, b) ||
      !parseInt(s.substr(dot + 1), 0, 0xFFFF, o)) {
    return false;
  }
  block = static_cast<uint16_t>(b);
  output = static_cast<uint16_t>(o);
  return true;
}

// The kind of item a named setting stands for.
EngKind kindOf(EngItem item) {
  switch (item) {
    case EngItem::Float: return EngKind::Float;
    case EngItem::Word: return EngKind::Word;
    case EngItem::LongFloat: return EngKind::Long;
    case EngItem::Value: return EngKind::Value;
    case EngItem::Text: break;
  }
  return EngKind::Text;
}

// A word of the description (UTF-8) in the device's Latin-1; a character beyond Latin-1 is
// kept as it stands, so that the word matches nothing.
std::string latin1(const std::string& word) {
  std::string out, bad;
  return Utf8ToLatin1(word, &out, &bad) ? out : word;
}

// A text of the description (UTF-8) as the device keeps it, in *out; or what keeps it from
// being a device text: a character beyond Latin-1, named, or what EngTextFault finds.
std::string deviceText(const std::string& value, std::string* out) {
  std::string bad;
  if (!Utf8ToLatin1(value, out, &bad)) return "'" + bad + "' is not among the device's characters (Latin-1)";
  return EngTextFault(*out);
}

// The byte-order marks of the encodings a description is not read in, the longer first (a
// UTF-32 little-endian mark begins as UTF-16's does).
struct ForeignMark {
  std::string_view bytes;
  const char* encoding;
  const char* shown;
};
constexpr ForeignMark kForeignMarks[] = {
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32 big-endian", "00 00 FE FF"},
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32 little-endian", "FF FE 00 00"},
    {"\xFE\xFF", "UTF-16 big-endian", "FE FF"},
    {"\xFF\xFE", "UTF-16 little-endian", "FF FE"},
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The description as UTF-8, the byte-order mark passed over: as it stands when it is UTF-8,
// else read as Latin-1 (into *converted). Bytes that are not UTF-8 beside UTF-8 characters (or
// beside UTF-8's byte-order mark) come from an editor that mixed encodings: the warning, at the
// first line that is not UTF-8, says how the description is read.
std::string_view asUtf8(std::string_view text, std::string* converted, std::vector<EngFault>* warnings) {
  const bool marked = text.substr(0, kUtf8Mark.size()) == kUtf8Mark;
  if (marked) text.remove_prefix(kUtf8Mark.size());
  int line = 1, firstBad = 0, firstUtf8 = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    size_t len = Utf8Sequence(text, i, &code);
    if (len == 0) {
      if (firstBad == 0) firstBad = line;
      len = 1;
    } else if (len > 1 && firstUtf8 == 0) {
      firstUtf8 = line;
    } else if (text[i] == '\n') {
      ++line;
    }
    i += len;
  }
  if (firstBad == 0) return text;
  *converted = Latin1ToUtf8(text);
  if (warnings && (firstUtf8 > 0 || marked)) {
    const std::string beside = firstUtf8 == firstBad ? "it holds UTF-8 too"
                               : firstUtf8 > 0       ? "line " + std::to_string(firstUtf8) + " holds UTF-8"
                                                     : "the description begins with UTF-8's byte-order mark";
    warnings->push_back({firstBad, "warning: not UTF-8, though " + beside +
                                       ": the description is read as Latin-1 throughout, where a UTF-8 character "
                                       "reads as two or more; save it as UTF-8 throughout"});
  }
  return *converted;
}

class DescriptionReader {
 public:
  DescriptionReader(EngBuilder& builder, std::vector<EngFault>& faults, EngBuilder* refused)
      : builder_(builder), faults_(faults), refused_(refused) {}

  void line(std::string_view text) {
    ++lineNo_;
    std::string fault;
    if (!splitWords(text, w_, fault)) return this->fault(fault);
    if (w_.empty()) return;
    const std::string& key = w_[0];
    if (key == "run" || key == "language" || key == "order" || key == "zero-ident") return header(key);
    if (key == "block") return blockLine();
    if (key == "param") return paramLine();
    if (key == "set") return setLine();
    return itemLine(key);
  }

 private:
  void fault(std::string message) { faults_.push_back({lineNo_, std::move(message)}); }

  // The header lines, each at most once.
  void header(const std::string& key) {
    static constexpr const char* kKeys[] = {"run", "language", "order", "zero-ident"};
    size_t k = 0;
    while (key != kKeys[k]) ++k;
    if (headerLines_[k] > 0) {
      return fault("'" + key + "' is given twice (first at line " + std::to_string(headerLines_[k]) + ")");
    }
    int64_t n = 0;
    if (key == "run") {
      if (w_.size() != 2 || !parseInt(w_[1], 1, 2, n)) return fault("run needs 1 (stopped) or 2 (running)");
      builder_.setRunMode(static_cast<uint8_t>(n));
    } else if (key == "language") {
      if (w_.size() != 2 || !parseInt(w_[1], 0, 2, n)) {
        return fault("language needs 0 (German), 1 (English) or 2 (French)");
      }
      builder_.setLanguage(static_cast<uint8_t>(n));
    } else if (key == "order") {
      if (w_.size() != 2 || w_[1].size() > 10) return fault("order needs up to 10 characters");
      builder_.setOrderCode(w_[1]);
    } else {
      if (w_.size() != 1) return fault("zero-ident takes nothing after it");
      builder_.setZeroIdentification(true);
    }
    headerLines_[k] = lineNo_;
  }

  // "block NUMBER TYPE [group G] [after B]". A refused block line that names its number and a
  // type in use still has its body checked: its item lines go to a block of that type among
  // the refused ones, whose values are checked as the others are (eng_checks.h); without a
  // known number and type the item lines are checked for their form only. Either way they
  // change nothing of the engineering.
  void blockLine() {
    target_ = nullptr;
    blockSeen_ = true;
    int64_t number = 0;
    const bool numbered = w_.size() >= 2 && parseInt(w_[1], 1, 1950, number);
    current_ = numbered ? static_cast<uint16_t>(number) : 0;
    int64_t type = 0;
    if (w_.size() >= 3 && !parseInt(w_[2], 1, 255, type)) type = EngBuilder::typeByName(latin1(w_[2]));
    auto refuse = [&](std::string message) {
      fault(std::move(message));
      if (!numbered) return;
      builder_.noteRefusedBlock(current_);
      if (type != 0) checkBodyApart(static_cast<uint16_t>(type));
    };
    if (w_.size() < 3 || w_.size() % 2 == 0) return refuse("block NUMBER TYPE [group G] [after B]");
    if (!numbered) return refuse("block number must be 1..1950");
    if (type == 0) return refuse("unknown block type '" + EngShown(w_[2]) + "'");
    int64_t group = 1, after = 0;
    int groupAt = 0, afterAt = 0;
    for (size_t i = 3; i + 1 < w_.size(); i += 2) {
      const bool isGroup = w_[i] == "group", isAfter = w_[i] == "after";
      if (!isGroup && !isAfter) return refuse("unexpected '" + EngShown(w_[i] + " " + w_[i + 1]) + "'");
      if ((isGroup ? groupAt : afterAt) != 0) return refuse("'" + w_[i] + "' is given twice");
      (isGroup ? groupAt : afterAt) = static_cast<int>(i);
      const std::string bad = isGroup ? wholeNumber(w_[i + 1], 0, 255, group, "bad time group")
                                      : wholeNumber(w_[i + 1], 0, 1950, after, "bad after-block");
      if (!bad.empty()) return refuse(bad);
    }
    const auto t = static_cast<uint16_t>(type);
    if (builder_.addBlock(current_, t, static_cast<uint8_t>(group), static_cast<uint16_t>(after))) {
      target_ = &builder_;
      builder_.block(current_)->line = lineNo_;
      return;
    }
    refuse(builder_.error());  // given twice, or a type not in use
  }

  // The item lines below a refused block line, on a block of its type apart from the
  // engineering: among the refused blocks (their values checked later), or, for a number
  // refused there already, on one of its own.
  void checkBodyApart(uint16_t type) {
    if (refused_ && refused_->addBlock(current_, type)) {
      target_ = refused_;
      refused_->block(current_)->line = lineNo_;
      return;
    }
    scratch_ = EngBuilder();
    if (scratch_.addBlock(current_, type)) target_ = &scratch_;
  }

  void paramLine() {
    int64_t n = 0;
    if (w_.size() < 2 || !parseInt(w_[1], 1, 1955, n)) return fault("param BLOCK WORDS...");
    std::vector<uint16_t> data;
    for (size_t i = 2; i < w_.size(); ++i) {
      int64_t v = 0;
      if (std::string bad = wholeNumber(w_[i], -32768, 65535, v, "bad word"); !bad.empty()) return fault(bad);
      data.push_back(static_cast<uint16_t>(v));
    }
    if (!builder_.addParamRecord(static_cast<uint16_t>(n), std::move(data))) fault(builder_.error());
  }

  // True when an item line may go on: a block line came before (a refused one too).
  bool underBlock(const std::string& key) {
    if (!blockSeen_) {
      fault("'" + key + "' before any block");
      return false;
    }
    return true;
  }

  // The form of an item's value below a block line whose type is not known: what the value
  // must be whatever the type.
  void checkForm(EngKind kind, const std::string& value) {
    uint16_t src = 0, out = 0;
    int64_t v = 0;
    float f = 0;
    std::string bad;
    switch (kind) {
      case EngKind::AnalogIn:
      case EngKind::DigitalIn:
        if (!parseSource(value, src, out)) bad = "a source is BLOCK.OUTPUT";
        break;
      case EngKind::Float:
      case EngKind::Long:
        bad = floatNumber(value, f);
        break;
      case EngKind::Word:
      case EngKind::Value:
      case EngKind::State:
        bad = wholeNumber(value, -32768, 65535, v, "bad word");
        break;
      case EngKind::Text: {
        std::string text;
        if (const std::string why = deviceText(value, &text); !why.empty()) {
          const std::string block = current_ ? " of block " + std::to_string(current_) : "";
          bad = "text " + w_[1] + block + " = \"" + EngShown(value) + "\": " + why;
        }
        break;
      }
    }
    if (!bad.empty()) fault(bad);
  }

  // Sets item `index` of the current block from its text; false with the fault.
  bool setItem(EngKind kind, uint16_t index, const std::string& value) {
    EngBuilder& b = *target_;
    const uint16_t n = current_;
    std::string bad;
    bool ok = false;
    int64_t v = 0;
    float f = 0;
    switch (kind) {
      case EngKind::AnalogIn:
      case EngKind::DigitalIn: {
        uint16_t src = 0, out = 0;
        if (!parseSource(value, src, out)) {
          bad = "a source is BLOCK.OUTPUT";
          break;
        }
        ok = kind == EngKind::AnalogIn ? b.wireAnalog(n, index, src, out) : b.wireDigital(n, index, src, out);
        break;
      }
      case EngKind::Float:
        bad = floatNumber(value, f);
        if (bad.empty()) ok = b.setFloat(n, index, f);
        break;
      case EngKind::Long: {
        const EngBlockEntry* e = b.block(n);
        if (e && EngLongHoldsFloat(e->type, index)) {
          bad = floatNumber(value, f);
          if (bad.empty()) ok = b.setLong(n, index, std::bit_cast<uint32_t>(f));
        } else {
          bad = wholeNumber(value, INT32_MIN, UINT32_MAX, v, "bad value");
          if (bad.empty()) ok = b.setLong(n, index, static_cast<uint32_t>(v));
        }
        break;
      }
      case EngKind::Word:
      case EngKind::Value:
      case EngKind::State:
        bad = wholeNumber(value, -32768, 65535, v, "bad word");
        if (!bad.empty()) break;
        ok = kind == EngKind::Word    ? b.setWord(n, index, static_cast<uint16_t>(v))
             : kind == EngKind::Value ? b.setValue(n, index, static_cast<uint16_t>(v))
                                      : b.setState(n, index, static_cast<uint16_t>(v));
        break;
      case EngKind::Text: {
        const EngBlockEntry* e = b.block(n);
        std::string text;
        const std::string why = deviceText(value, &text);
        if (e && index >= 1 && index <= e->texts.size() && !why.empty()) {
          bad = EngBlockName(*e) + ": " + EngItemName(e->type, kind, static_cast<uint16_t>(index - 1)) + " = \"" +
                EngShown(value) + "\": " + why;
          break;
        }
        ok = b.setText(n, index, text);
        break;
      }
    }
    if (!ok) fault(bad.empty() ? b.error() : bad);
    return ok;
  }

  // "set NAME VALUE": the item the name stands for in the block's type.
  void setLine() {
    if (!underBlock("set")) return;
    if (w_.size() != 3) return fault("set needs a name and a value");
    if (!target_) return;  // a name means something only in a known type
    const EngBlockEntry* entry = target_->block(current_);
    uint16_t index = 0;
    const EngSettingName* n = entry ? EngFindSetting(entry->type, w_[1], &index) : nullptr;
    if (!n) return fault("no setting '" + EngShown(w_[1]) + "' for this block type");
    giveItem(kindOf(n->item), index, w_[2]);
  }

  // Item lines of the current block: KEY INDEX VALUE.
  void itemLine(const std::string& key) {
    size_t k = 0;
    while (k < ENG_KINDS && key != EngKeyword(static_cast<EngKind>(k))) ++k;
    if (k == ENG_KINDS) return fault("unknown keyword '" + EngShown(key) + "'");
    if (!underBlock(key)) return;
    if (w_.size() != 3) return fault(key + " needs an index and a value");
    int64_t index = 0;
    if (!parseInt(w_[1], 1, 0xFFFF, index)) return fault("bad index '" + EngShown(w_[1]) + "'");
    if (!target_) return checkForm(static_cast<EngKind>(k), w_[2]);
    giveItem(static_cast<EngKind>(k), static_cast<uint16_t>(index), w_[2]);
  }

  // Sets an item the first time a line gives it and notes that line; a refused value leaves
  // the item as it was, not given.
  void giveItem(EngKind kind, uint16_t index, const std::string& value) {
    EngBlockEntry* b = target_->block(current_);
    const size_t k = static_cast<size_t>(kind);
    int* at = b && index >= 1 && index <= b->lines[k].size() ? &b->lineOf(kind, static_cast<uint16_t>(index - 1))
                                                              : nullptr;
    if (at && *at > 0) {
      return fault(std::string(EngKeyword(kind)) + " " + std::to_string(index) + " of block " +
                   std::to_string(current_) + " is given twice (first at line " + std::to_string(*at) + ")");
    }
    if (setItem(kind, index, value) && at) *at = lineNo_;
  }

  EngBuilder& builder_;
  std::vector<EngFault>& faults_;
  EngBuilder* refused_;           // the refused block lines' blocks with their bodies (or null)
  EngBuilder scratch_;
  EngBuilder* target_ = nullptr;  // where the item lines go; null below a block line of no known type
  uint16_t current_ = 0;          // the block of the item lines; 0 when its number is not known
  bool blockSeen_ = false;        // a block line came (a refused one too)
  int lineNo_ = 0;
  int headerLines_[4] = {};
  std::vector<std::string> w_;
};

}  // namespace

EngFault EngEncodingRefusal(std::string_view text) {
  const std::string readAs = ": a description is read as UTF-8 or Latin-1; save it as UTF-8";
  for (const ForeignMark& m : kForeignMarks) {
    if (text.substr(0, m.bytes.size()) != m.bytes) continue;
    return {0, std::string("the description is in ") + m.encoding + " (its byte-order mark " + m.shown + ")" + readAs};
  }
  const size_t first = text.find('\0');
  if (first == std::string_view::npos) return {};
  // UTF-32 or UTF-16 without its byte-order mark: the characters of a description are mostly
  // ASCII, each a unit of 4 or 2 bytes whose high bytes are NUL, so the NULs stand in those
  // bytes of every unit (the last ones in little-endian, the first ones in big-endian) and
  // seldom in its low byte. UTF-32 is looked for first: its NULs stand in every other byte too.
  size_t nuls[4] = {}, total = 0;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] != '\0') continue;
    ++nuls[i % 4];
    ++total;
  }
  // The bytes at offset k of each unit of 4.
  auto bytesAt = [&](size_t k) { return (text.size() + 3 - k) / 4; };
  for (const bool little : {true, false}) {
    const size_t low = little ? 0 : 3, high = little ? 3 : 0, next = little ? 2 : 1;
    if (nuls[high] * 2 >= bytesAt(high) && nuls[next] * 2 >= bytesAt(next) && nuls[low] * 8 < bytesAt(low)) {
      return {0, std::string("the description is in UTF-32 ") + (little ? "little" : "big") +
                     "-endian (without a byte-order mark)" + readAs};
    }
  }
  const size_t pairs[2] = {nuls[0] + nuls[2], nuls[1] + nuls[3]};
  for (size_t at = 0; at < 2; ++at) {
    const size_t bytes = (text.size() + 1 - at) / 2, between = text.size() - bytes;
    if (pairs[at] * 2 >= bytes && pairs[1 - at] * 8 < between) {
      return {0, std::string("the description is in UTF-16 ") + (at == 1 ? "little" : "big") +
                     "-endian (without a byte-order mark)" + readAs};
    }
  }
  // Any other NUL byte: no text holds one (a binary file, or a file cut or damaged).
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(first), '\n'));
  return {line, "a NUL byte (code 0)" + (total > 1 ? ", the first of " + std::to_string(total) : std::string()) +
                    ": a description is text in UTF-8 or Latin-1, which holds none"};
}

bool EngParseDescription(std::string_view text, EngBuilder& builder, std::vector<EngFault>* faults,
                         EngBuilder* refused, std::vector<EngFault>* warnings) {
  if (EngFault refusal = EngEncodingRefusal(text); !refusal.message.empty()) {
    if (faults) faults->push_back(std::move(refusal));
    return false;
  }
  // Read as UTF-8 from here on.
  std::string converted;
  text = asUtf8(text, &converted, warnings);
  std::vector<EngFault> found;
  DescriptionReader reader(builder, found, refused);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    reader.line(text.substr(start, end - start));
    start = end + 1;
  }
  const bool ok = found.empty();
  if (faults) faults->insert(faults->end(), found.begin(), found.end());
  return ok;
}

bool EngParseDescription(std::string_view text, EngBuilder& builder, std::string* error) {
  std::vector<EngFault> faults;
  if (EngParseDescription(text, builder, &faults)) return true;
  if (error) *error = EngFaultText(std::move(faults));
  return false;
}
