// blockref: writes the reference of every block type a description may name, from the table
// of block types, each type's template and limit records and the English label lists, with
// the keywords of the description language.
//
//   blockref [PAGE]     (the page goes to standard output without PAGE)
//
// docs/block-reference.md is its output; the test block_reference_current compares the two.
// Limits that follow other values of the block are evaluated on a block of the type loaded
// with its defaults, the way engbuild checks a description.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_text.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_checks.h"
#include "tools/engbuild/eng_names.h"
#include "tools/engbuild/eng_tool.h"

namespace {

// The families as the page names them, with the folder of their source.
struct FamilyText {
  FbFamily family;
  const char* name;
  const char* folder;
};
constexpr FamilyText kFamilies[] = {
    {FbFamily::Arith, "arithmetic", "blocks/arith/"},
    {FbFamily::Logic, "logic", "blocks/logic/"},
    {FbFamily::TimeFn, "time functions", "blocks/timefn/"},
    {FbFamily::Limit, "limits and alarms", "blocks/limit/"},
    {FbFamily::Select, "selection and storage", "blocks/select/"},
    {FbFamily::Curve, "characteristic curves", "blocks/curve/"},
    {FbFamily::Trig, "trigonometry and texts", "blocks/trig/"},
    {FbFamily::Timer, "timers and counters", "blocks/timer/"},
    {FbFamily::Io, "I/O cards", "blocks/io/"},
    {FbFamily::Ctrl, "controllers", "blocks/ctrl/"},
    {FbFamily::Prog, "setpoint programmers", "blocks/prog/"},
    {FbFamily::Bus, "system-bus coupling", "blocks/bus/"},
    {FbFamily::Csdo, "system-bus objects and safe values", "blocks/csdo/"},
    {FbFamily::Exchange, "data exchange", "blocks/exchange/"},
    {FbFamily::Profinet, "PROFINET data", "blocks/profinet/"},
    {FbFamily::Info, "device functions", "blocks/info/"},
    {FbFamily::RemoteIo, "remote I/O", "blocks/remoteio/"},
    {FbFamily::Logger, "loggers", "blocks/logger/"},
    {FbFamily::Visual, "visualisation", "blocks/visual/"},
    {FbFamily::OpUi, "alarm collector, user pages and display objects", "opui/"},
};

// The keywords of a description, each with its form, what it gives and an example.
struct Keyword {
  const char* form;
  const char* what;
  const char* example;
};
constexpr Keyword kHeaderKeywords[] = {
    {"run N", "the run mode the device starts in: 1 stopped, 2 running", "run 2"},
    {"language N", "the device's language: 0 German, 1 English, 2 French", "language 1"},
    {"order CODE", "the order code, up to 10 characters (its digits choose the I/O modules and options)",
     "order 0010000000"},
    {"zero-ident", "zeros instead of the firmware's identification (any firmware takes the image)", "zero-ident"},
    {"block NUMBER TYPE [group G] [after B]",
     "a block: its number, its type (the name in the section's \"block line\", or the type number), its time "
     "group (default 1) and the block it runs after in that group (default 0: the first); the lines below it "
     "describe it",
     "block 101 ABSV group 1 after 100"},
    {"set NAME VALUE", "a named setting of the block's type (listed in its section) in place of its index",
     "set prefix \"Level\""},
    {"param BLOCK WORDS...", "a parameter-list record of a block (1955: the system data) with its data words",
     "param 1955 3005 5"},
};
// The item keywords by kind, in the order of EngKind.
constexpr Keyword kItemKeywords[] = {
    {"in I SRC.OUT", "analog input I from analog output OUT of block SRC", "in 1 100.1"},
    {"din I SRC.OUT", "digital input I from digital output OUT of block SRC", "din 1 200.2"},
    {"float I X", "float parameter I", "float 1 0.5"},
    {"word I N", "word parameter I, stored as one byte: 0..255", "word 1 30"},
    {"long I X", "4-byte value I: a number where the type keeps a float there, else the value's 32 bits as a "
                 "whole number",
     "long 1 0.5"},
    {"value I N", "word value I", "value 3 1"},
    {"text I \"TEXT\"", "text I, up to 16 characters (text 1 is the block's title)", "text 1 \"Tank 1\""},
    {"state I N", "state word I", "state 1 4"},
};
static_assert(std::size(kItemKeywords) == ENG_KINDS, "one item keyword per kind");

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A device text (Latin-1) as UTF-8, without its trailing blanks.
std::string utf8(const char* latin1) {
  std::string out;
  for (const char* p = latin1; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return trimmed(out);
}

// A float as short as it reads back; whole numbers without an exponent.
std::string number(float x) {
  if (x > -1e12f && x < 1e12f && x == std::trunc(x)) return std::to_string(static_cast<int64_t>(x));
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
  return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

// Text for a Markdown table cell: the bar escaped.
std::string cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string code(const std::string& s) { return "`" + s + "`"; }

// The English label of entry `entry` of the type's label list (counted from the 4-byte values,
// as FB_GetTextOffset counts), with its choices; empty when the list has none there.
struct Label {
  std::string text;
  std::vector<std::string> choices;
};
Label labelOf(uint16_t type, int32_t entry) {
  Label l;
  const int32_t id = FB_GetTextOffset(type, entry, -2);
  if (id <= 0) return l;
  l.text = utf8(FW_GetText(static_cast<uint32_t>(id)));
  const uint16_t count = FW_GetTextCode(static_cast<uint32_t>(id + 1));
  for (uint16_t c = 0; c < count; ++c) l.choices.push_back(utf8(FW_GetText(static_cast<uint32_t>(id + 2 + c))));
  return l;
}

// "0 Disp+adj, 1 Display, 2 Empty"; unused choices ("-") are left out.
std::string choiceText(const std::vector<std::string>& choices) {
  std::string out;
  for (size_t c = 0; c < choices.size(); ++c) {
    if (choices[c] == "-" || choices[c].empty()) continue;
    out += (out.empty() ? "" : ", ") + std::to_string(c) + " " + choices[c];
  }
  return out;
}

std::string ranges(const FbBlockRange* r) {
  std::string out;
  for (; r && (r->low != 0 || r->high != 0); ++r) {
    out += (out.empty() ? "" : ", ") + std::to_string(r->low);
    if (r->high != r->low) out += ".." + std::to_string(r->high);
  }
  return out;
}

bool commonRange(const FbBlockRange* r) {
  return r && r->low == FB_COMMON_BLOCK_RANGES[0].low && r->high == FB_COMMON_BLOCK_RANGES[0].high && r[1].low == 0 &&
         r[1].high == 0;
}

class Page {
 public:
  std::string text() const { return out_.str(); }

  void header() {
    out_ << "# Block reference\n\n"
            "Every block type an engineering description (`engbuild`, `pctool download`) may name: its\n"
            "inputs, outputs and values with their labels, defaults and limits, and the keywords of the\n"
            "description language. The page is generated from the table of block types, each type's\n"
            "template and limit records and the English label lists (`tools/blockref/`:\n"
            "`build/tools/blockref docs/block-reference.md`); the test `block_reference_current` fails\n"
            "when it differs from what they give. How to wire and check a description: [the block\n"
            "library](blocks.md).\n\n";
    keywords();
    reading();
  }

  void index(const std::vector<const FbBlockType*>& types) {
    out_ << "## The types by family\n\n| family | source | types |\n|---|---|---|\n";
    for (const FamilyText& f : kFamilies) {
      std::string list;
      for (const FbBlockType* t : types) {
        if (t->family != f.family) continue;
        list += (list.empty() ? "" : ", ") + std::string("[") + code(std::string(t->name)) + "](#" + anchor(*t) + ")";
      }
      if (!list.empty()) out_ << "| " << f.name << " | `" << f.folder << "` | " << list << " |\n";
    }
    out_ << "\n";
  }

  void type(const FbBlockType& t) {
    const FbTypeRecord& rec = *FB_GetType(t.number);
    const FbTemplate& tmpl = *rec.tmpl;
    const std::string title = tmpl.texts.empty() ? std::string(t.name) : utf8(tmpl.texts[0]);
    out_ << "## " << t.name << " (type " << t.number << ")\n\n";
    out_ << "- Family: " << familyName(t.family) << "; catalogue group " << t.group << ".\n";
    // The block line names the type by its title (text 1 of a new block) or by its number; a
    // title with a blank is one word only in quotes.
    const std::string given = title.find(' ') == std::string::npos ? title : "\"" + title + "\"";
    out_ << "- Block line: `block N " << given << "` or `block N " << t.number << "`.\n";
    if (commonRange(rec.permitted)) {
      out_ << "- Block numbers: 100..1950, in a time group.\n";
    } else {
      out_ << "- Fixed block numbers: " << ranges(rec.permitted)
           << (rec.fixedPlaceId ? "; the block runs by its number, in no time group (group 0).\n"
                                : ", in a time group.\n");
    }
    out_ << "\n";
    const uint16_t block = placeBlock(t, rec);
    FW_SelectTextLanguageByte(1);  // the labels in English, whatever the load selected
    io(t.number, rec);
    values(t.number, rec, tmpl, block);
    settings(t.number);
  }

 private:
  static std::string anchor(const FbBlockType& t) {
    std::string a;
    for (char c : std::string(t.name) + " type " + std::to_string(t.number)) {
      if (std::isalnum(static_cast<unsigned char>(c))) a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      else if (c == ' ' || c == '-' || c == '_') a += c == ' ' ? '-' : c;
    }
    return a;
  }

  static std::string familyName(FbFamily family) {
    for (const FamilyText& f : kFamilies)
      if (f.family == family) return std::string(f.name) + " (`" + f.folder + "`)";
    return "system";
  }

  void keywords() {
    out_ << "## The description language\n\n"
            "One line each; `#` starts a comment (also after a line). Numbers are decimal: whole numbers\n"
            "where a whole number is stored (\"12\", \"-3\", \"+3\"), floats also with a fraction and an\n"
            "exponent (\"0.5\", \"1e3\"). The header lines come once each; the item lines describe the\n"
            "block of the `block` line above them, each item once.\n\n"
            "| keyword | gives | example |\n|---|---|---|\n";
    for (const Keyword& k : kHeaderKeywords) row(k);
    for (size_t k = 0; k < ENG_KINDS; ++k) {
      const std::string word = EngKeyword(static_cast<EngKind>(k));
      const std::string form = kItemKeywords[k].form;
      if (form.compare(0, word.size() + 1, word + " ") != 0) throw std::logic_error("item keyword " + word);
      row(kItemKeywords[k]);
    }
    out_ << "\nA small description (three blocks in time group 1, each fed by the one before):\n\n"
            "```\nrun 2\nlanguage 1\nblock 100 ABSV group 1\n  float 1 0.5\nblock 101 ABSV group 1 after 100\n"
            "  in 1 100.1\nblock 102 SQRT group 1 after 101\n  in 1 101.1\n```\n\n";
  }

  void row(const Keyword& k) {
    out_ << "| " << code(cell(k.form)) << " | " << cell(k.what) << " | " << code(cell(k.example)) << " |\n";
  }

  void reading() {
    out_ << "## Reading a section\n\n"
            "- Inputs are wired with `in` (analog) and `din` (digital) by their index; an output is\n"
            "  named as `BLOCK.OUTPUT` by the input that takes it; an input left out stays unwired.\n"
            "- Values by keyword and index, with the type's default. \"Limits\" are the values the\n"
            "  device's own parameter write takes (engbuild refuses the others); a limit marked\n"
            "  \"follows other values\" depends on other values of the block and is given for a block\n"
            "  that has the defaults. A `word` parameter is stored in one byte: 0..255 whatever its\n"
            "  limits. \"—\": the type keeps no limit record for the item and takes any value.\n"
            "- Choices: the value that selects each text of the item's choice list.\n"
            "- The device keeps no unit with a value: a unit stands in the label where the label has\n"
            "  one, or is a value of its own (a choice such as `VTREND`'s \"Unit\").\n"
            "- `state` words have no labels: they hold the block's retained operating state.\n\n";
  }

  // Loads a block of the type with its defaults at its first permitted number, so that limits
  // that follow other values can be asked; 0 when it does not load.
  static uint16_t placeBlock(const FbBlockType& t, const FbTypeRecord& rec) {
    const uint16_t number = rec.permitted ? rec.permitted->low : 100;
    const int group = rec.fixedPlaceId ? 0 : 1;
    std::vector<uint8_t> image;
    std::string error;
    EngBuildChecked("run 1\nblock " + std::to_string(number) + " " + std::to_string(t.number) + " group " +
                        std::to_string(group) + "\n",
                    image, &error);
    return FB_GetInstance(number) ? number : 0;
  }

  void io(uint16_t type, const FbTypeRecord& rec) {
    const int32_t beforeLongs = rec.floatParams + rec.wordParams;
    const int32_t outputs = rec.analogOutputs + rec.digitalOutputs;
    struct Group {
      const char* head;
      uint16_t count;
      int32_t first;  // entry of item 1, counted as FB_GetTextOffset counts
    };
    const int32_t ai = -(rec.analogInputs + rec.digitalInputs + outputs + beforeLongs + rec.longValues);
    const Group inputs[] = {{"in", rec.analogInputs, ai}, {"din", rec.digitalInputs, ai + rec.analogInputs}};
    const int32_t ao = ai + rec.analogInputs + rec.digitalInputs;
    const Group outs[] = {{"analog", rec.analogOutputs, ao}, {"digital", rec.digitalOutputs, ao + rec.analogOutputs}};
    if (rec.analogInputs + rec.digitalInputs > 0) {
      out_ << "Inputs:\n\n| keyword | index | label |\n|---|---|---|\n";
      for (const Group& g : inputs)
        for (uint16_t k = 0; k < g.count; ++k)
          out_ << "| `" << g.head << "` | " << k + 1 << " | " << cell(labelOf(type, g.first + k).text) << " |\n";
      out_ << "\n";
    } else {
      out_ << "Inputs: none.\n\n";
    }
    if (outputs > 0) {
      out_ << "Outputs:\n\n| kind | output | label |\n|---|---|---|\n";
      for (const Group& g : outs)
        for (uint16_t k = 0; k < g.count; ++k)
          out_ << "| " << g.head << " | " << k + 1 << " | " << cell(labelOf(type, g.first + k).text) << " |\n";
      out_ << "\n";
    } else {
      out_ << "Outputs: none.\n\n";
    }
  }

  void values(uint16_t type, const FbTypeRecord& rec, const FbTemplate& tmpl, uint16_t block) {
    const FbLimitTable* limits = rec.limits;
    struct Row {
      std::string keyword, label, value, limits, choices;
      int index;
    };
    std::vector<Row> rows;
    auto floatLimits = [&](std::span<const FwFloatLimit> records, size_t k) -> std::string {
      if (k >= records.size()) return "—";
      const FwFloatLimit& r = records[k];
      const bool follows = r.minFn || r.maxFn;
      if (follows && !block) return "follows other values";
      return EngAllowedFloats(r, block) + (follows ? " (follows other values)" : "");
    };
    auto wordLimits = [&](std::span<const FwShortLimit> records, size_t k) -> std::string {
      if (k >= records.size()) return "—";
      const FwShortLimit& r = records[k];
      const bool follows = r.minFn || r.maxFn || r.min == -31000;
      if (follows && !block) return "follows other values";
      return EngAllowedWords(r, block) + (follows ? " (follows other values)" : "");
    };
    const std::span<const FwFloatLimit> noFloats;
    const std::span<const FwShortLimit> noWords;
    const int32_t first = -(rec.floatParams + rec.wordParams + rec.longValues);
    for (uint16_t k = 0; k < rec.floatParams; ++k) {
      const Label l = labelOf(type, first + k);
      rows.push_back({"float", l.text, number(tmpl.floatParams[k]),
                      floatLimits(limits ? limits->floatParams : noFloats, k), choiceText(l.choices), k + 1});
    }
    for (uint16_t k = 0; k < rec.wordParams; ++k) {
      const Label l = labelOf(type, first + rec.floatParams + k);
      rows.push_back({"word", l.text, std::to_string(tmpl.wordParams[k]),
                      wordLimits(limits ? limits->wordParams : noWords, k), choiceText(l.choices), k + 1});
    }
    for (uint16_t k = 0; k < rec.longValues; ++k) {
      const Label l = labelOf(type, -rec.longValues + k);
      const bool isFloat = EngLongHoldsFloat(type, k + 1);
      const uint32_t bits = tmpl.longValues[k];
      rows.push_back({"long", l.text, isFloat ? number(std::bit_cast<float>(bits)) : std::to_string(bits),
                      isFloat ? floatLimits(limits->longValues, k) : "— (32 bits)", choiceText(l.choices), k + 1});
    }
    for (uint16_t k = 0; k < rec.wordValues; ++k) {
      const Label l = labelOf(type, k);
      rows.push_back({"value", l.text, std::to_string(static_cast<int16_t>(tmpl.wordValues[k])),
                      wordLimits(limits ? limits->wordValues : noWords, k), choiceText(l.choices), k + 1});
    }
    for (uint16_t k = 0; k < rec.texts; ++k) {
      const Label l = labelOf(type, rec.wordValues + k);
      rows.push_back({"text", l.text, "\"" + utf8(tmpl.texts[k]) + "\"", "up to 16 characters", "", k + 1});
    }
    for (size_t k = 0; k < tmpl.stateWords.size(); ++k)
      rows.push_back({"state", "", std::to_string(tmpl.stateWords[k]), "—", "", static_cast<int>(k + 1)});
    if (rows.empty()) {
      out_ << "Values: none.\n\n";
      return;
    }
    out_ << "Values:\n\n| keyword | index | label | default | limits | choices |\n|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
      out_ << "| `" << r.keyword << "` | " << r.index << " | " << cell(r.label) << " | " << cell(r.value) << " | "
           << cell(r.limits) << " | " << cell(r.choices) << " |\n";
    }
    out_ << "\n";
  }

  void settings(uint16_t type) {
    std::string list;
    for (const EngSettingName& n : EngSettingNames()) {
      if (n.type != type) continue;
      static constexpr const char* kKinds[] = {"float", "word", "long", "value", "text"};
      const std::string item = std::string(kKinds[static_cast<int>(n.item)]) + " " + std::to_string(n.index);
      std::string name = n.name;
      std::string stands = item;
      if (n.count) {
        name += "1.." + std::string(n.name) + std::to_string(n.count);
        stands += " (" + std::string(n.name) + "2: " + std::to_string(n.index + n.step) + ", each " +
                  std::to_string(n.step) + " further)";
      }
      list += "| `" + name + "` | `" + stands + "` |\n";
    }
    if (!list.empty()) out_ << "Named settings (`set NAME VALUE`):\n\n| name | stands for |\n|---|---|\n" << list << "\n";
  }

  std::ostringstream out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: blockref [PAGE]\n");
    return 2;
  }
  if (!EngRegisterToolTypes()) {
    std::fprintf(stderr, "blockref: a block type is not registered\n");
    return 1;
  }
  FW_SelectTextLanguageByte(1);
  std::vector<const FbBlockType*> types;
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    const FbTypeRecord* rec = FB_GetType(t.number);
    if (t.family != FbFamily::System && rec && rec->run && rec->tmpl) types.push_back(&t);
  }
  Page page;
  page.header();
  page.index(types);
  for (const FbBlockType* t : types) page.type(*t);
  const std::string text = page.text();
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "blockref: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
