// The pages an engineer commissions from (docs/block-reference.md, docs/blocks.md and
// docs/communication.md), read as the engineer reads them, against the device running what
// they describe: every type name the reference gives builds; every address it gives for the
// values of a block of every type reads the value's default through the PC-tool way (the
// character protocol and the Modbus registers), and the inputs and outputs sit where their
// records and single codes say; every description the pages show builds (or is refused with
// the faults the page shows), and what it sets and claims is read back from the running
// firmware; every Modbus frame of the communication page is answered as the page shows, and
// every system register as the page's table of them gives. The page a developer extends the
// code from (docs/architecture.md) names only files that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "comm/com_modbus.h"
#include "comm/com_results.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_objects.h"
#include "runtime/fb_blockdata.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fw_image.h"
#include "shell/project.h"
#include "support/demo_firmware.h"
#include "support/tool_programs.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_modbus.h"
#include "reference_pages.h"

namespace {

using namespace refpages;

// A block of every type the page gives, each at the first number its section permits that is
// still free; those of the time groups chained in group 1.
std::string EveryTypeDescription(const std::vector<Section>& sections, std::map<int, int>* blockOfType) {
  std::ostringstream d;
  d << "run 2\nlanguage 1\n";
  std::vector<bool> used(1951, false);
  int last = 0;
  for (const Section& s : sections) {
    int number = 0;
    for (const auto& [low, high] : s.numbers)
      for (int b = low; b <= high && number == 0; ++b)
        if (!used[b]) number = b;
    if (number == 0) continue;
    used[number] = true;
    (*blockOfType)[s.type] = number;
    d << "block " << number << " " << s.name << " group " << (s.fixedPlace ? 0 : 1);
    if (!s.fixedPlace) {
      if (last) d << " after " << last;
      last = number;
    }
    d << "\n";
  }
  return d.str();
}

// --- The names ------------------------------------------------------------------------------------

// The heading, the family table and the block line name a type alike, and a block line with
// that name (or the title a new block carries, where the block line gives it) builds.
TEST(BlockReference, EveryTypeNameThePageGivesBuilds) {
  ASSERT_TRUE(EngRegisterToolTypes());
  const std::string page = Page("block-reference.md");
  const std::vector<Section> sections = Sections(page);
  ASSERT_GT(sections.size(), 100u);
  for (const Section& s : sections) {
    SCOPED_TRACE(s.name);
    EXPECT_NE(page.find("[`" + s.name + "`](#"), std::string::npos) << "the family table names it so";
    EXPECT_EQ(s.blockLine.rfind("- Block line: `block N " + s.name + "` or `block N " + std::to_string(s.type) + "`", 0),
              0u)
        << s.blockLine;
    ASSERT_FALSE(s.numbers.empty());
    std::vector<std::string> names = {s.name, std::to_string(s.type)};
    static const std::regex title(R"(\(`block N (.+)`\)\.$)");
    std::smatch m;
    if (std::regex_search(s.blockLine, m, title)) names.push_back(m[1]);
    for (const std::string& name : names) {
      const std::string text = "block " + std::to_string(s.numbers[0].first) + " " + name + " group " +
                               (s.fixedPlace ? "0" : "1") + "\n";
      std::vector<uint8_t> image;
      std::string error;
      EXPECT_TRUE(EngBuildChecked(text, image, &error)) << text << error;
      const uint16_t* inst = FB_GetInstance(static_cast<uint32_t>(s.numbers[0].first));
      ASSERT_NE(inst, nullptr) << text;
      EXPECT_EQ(inst[FB_HDR_TYPE], s.type) << text;
    }
  }
  // What the engineer tried first.
  const Section* contr = SectionOf(sections, 90);
  ASSERT_NE(contr, nullptr);
  bool xp1 = false;
  for (const Item& v : contr->values) xp1 |= v.cell.at("label") == "Xp1" && v.cell.at("pctool") == "`25 10`";
  EXPECT_TRUE(xp1) << "CONTR's Xp1 is read with `pctool read BLOCK 25 10`";
}

// --- The addresses --------------------------------------------------------------------------------

// A block of every type, with its defaults, downloaded and running: each value read by the
// codes the page gives reads the default the page gives, and so does its Modbus register where
// the page gives one; the inputs and outputs are where their record and single codes say.
TEST_F(ReferencePage, EveryAddressThePageGivesReadsTheItemsDefault) {
  ASSERT_TRUE(EngRegisterToolTypes());
  const std::vector<Section> sections = Sections(Page("block-reference.md"));
  std::map<int, int> blockOfType;
  const std::string description = EveryTypeDescription(sections, &blockOfType);
  ASSERT_NO_FATAL_FAILURE(downloadAndRun(description));
  int values = 0, registers = 0, singles = 0, commands = 0;
  for (const Section& s : sections) {
    if (!blockOfType.count(s.type)) continue;
    const int block = blockOfType[s.type];
    SCOPED_TRACE(s.name + " at block " + std::to_string(block));
    for (const Item& v : s.values) {
      const std::string what = v.keyword + " " + std::to_string(v.index) + " \"" + v.cell.at("label") + "\"";
      const std::string& def = v.cell.at("default");
      if (v.cell.at("pctool") == "—") {
        EXPECT_TRUE(v.keyword == "state" || (v.keyword == "text" && v.index > 27)) << what << " has no address";
        continue;
      }
      const std::string got = read(block, v.cell.at("pctool"));
      ++values;
      if (v.keyword == "text") {
        EXPECT_EQ("\"" + Trim(got) + "\"", def) << what;
      } else {
        EXPECT_DOUBLE_EQ(Number(got), Number(def)) << what << ": read " << got;
      }
      // Written back while the device runs: taken, or refused as not permitted now where the
      // page marks the item "(stopped)", as unknown where it marks it "(read only)".
      uint16_t code = 0, sub = 0;
      ASSERT_TRUE(Codes(v.cell.at("pctool"), &code, &sub));
      std::string why;
      const bool taken = client_.write({code, block, sub}, v.keyword == "text" ? got : def, &why);
      if (v.cell.at("pctool").find("(read only)") != std::string::npos) {
        EXPECT_FALSE(taken) << what << " is read only";
        EXPECT_NE(why.find("unknown code or id ('i', 105)"), std::string::npos) << what << ": " << why;
      } else if (v.cell.at("pctool").find("(stopped)") != std::string::npos) {
        EXPECT_FALSE(taken) << what << " is written only while the device is stopped";
        EXPECT_NE(why.find("not permitted now ('g', 103)"), std::string::npos) << what << ": " << why;
      } else {
        EXPECT_TRUE(taken) << what << ": " << why;
      }
      Register r;
      if (!RegisterOf(v.cell.at("Modbus"), &r)) {
        EXPECT_EQ(v.cell.at("Modbus"), "—") << what;
        continue;
      }
      const int index = registerFor(r, block, s.type);
      double x = 0;
      std::string error;
      if (!readRegister(r, index, &x, &error)) {
        ADD_FAILURE() << what << " at register " << index << ": " << error;
        continue;
      }
      EXPECT_FLOAT_EQ(static_cast<float>(x), static_cast<float>(Number(def))) << what << " at register " << index;
      ++registers;
    }
    // Commands and states: each one that reads is answered at its codes, and at its register
    // where the page gives one with the same number (a status byte by its low 6 bits).
    for (const Item& c : s.commands) {
      const std::string what = "id " + std::to_string(c.index);
      if (c.cell.at("access").find("read") == std::string::npos) continue;
      const std::string got = read(block, c.cell.at("pctool"));
      EXPECT_EQ(got.rfind("refused", 0), std::string::npos) << what << ": " << got;
      ++commands;
      Register r;
      if (!RegisterOf(c.cell.at("Modbus"), &r)) {
        EXPECT_EQ(c.cell.at("Modbus"), "—") << what;
        continue;
      }
      double x = 0;
      std::string error;
      if (!readRegister(r, registerFor(r, block, s.type), &x, &error)) {
        ADD_FAILURE() << what << ": " << error;
        continue;
      }
      // A status byte comes as the character 64 + its value.
      const bool status = got.size() == 1 && !std::isdigit(static_cast<unsigned char>(got[0]));
      const double single = status ? (static_cast<unsigned char>(got[0]) - 64) & 0x3F : Number(got);
      if (r.coding == "integer") {
        EXPECT_EQ(x, std::trunc(single)) << what;
      } else {
        EXPECT_NEAR(x, single, 0.0005 + 1e-6 * std::fabs(single)) << what;
      }
      ++registers;
    }
    // Inputs and outputs: the records hold as many floats and words as the tables give; a
    // single code reads what the record holds at that place.
    for (const bool inputs : {true, false}) {
      const std::vector<Item>& items = inputs ? s.inputs : s.outputs;
      if (items.empty()) continue;
      const std::string recordCodes = inputs ? "`B3 00`" : "`B3 01`";
      Record before, after;
      ASSERT_TRUE(ParseRecord(read(block, recordCodes), &before)) << recordCodes;
      size_t floats = 0, words = 0;
      for (const Item& io : items) {
        const bool analog = io.cell.at("record").find(" float ") != std::string::npos;
        EXPECT_EQ(io.cell.at("record"), recordCodes + (analog ? " float " : " word ") +
                                            std::to_string(analog ? ++floats : ++words));
      }
      EXPECT_EQ(before.floats.size(), floats);
      EXPECT_EQ(before.words.size(), words);
      for (const Item& io : items) {
        if (io.cell.at("pctool") == "—") continue;
        const bool analog = io.cell.at("record").find(" float ") != std::string::npos;
        const size_t at = static_cast<size_t>(std::stoi(io.cell.at("record").substr(io.cell.at("record").rfind(' ')))) - 1;
        const double single = Number(read(block, io.cell.at("pctool")));
        ASSERT_TRUE(ParseRecord(read(block, recordCodes), &after));
        const double a = (analog ? before.floats : before.words)[at], b = (analog ? after.floats : after.words)[at];
        EXPECT_TRUE(single == a || single == b) << io.keyword << " " << io.index << ": " << single << " in the record "
                                                << a << " / " << b;
        ++singles;
        Register r;
        if (!RegisterOf(io.cell.at("Modbus"), &r)) continue;
        double x = 0;
        std::string error;
        if (!readRegister(r, registerFor(r, block, s.type), &x, &error)) {
          ADD_FAILURE() << io.keyword << " " << io.index << ": " << error;
          continue;
        }
        EXPECT_FLOAT_EQ(static_cast<float>(x), static_cast<float>(single)) << io.keyword << " " << io.index;
        ++registers;
      }
    }
  }
  // What the test has seen: the values of every type, and registers of each kind of group.
  EXPECT_GT(commands, 60);
  EXPECT_GT(values, 1200);
  EXPECT_GT(singles, 30);
  EXPECT_GT(registers, 40);
}

// --- The examples ---------------------------------------------------------------------------------

// The description's lines without comments and indent.
std::vector<std::string> DescriptionLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A '#' inside a quoted text is the text's.
    bool quoted = false;
    size_t cut = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        cut = i;
        break;
      }
    }
    lines.push_back(Trim(line.substr(0, cut)));
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const size_t end = line.find(' ', i);
      words.push_back(line.substr(i, end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

bool IsDescription(const std::string& block) {
  for (const std::string& line : DescriptionLines(block))
    if (line.rfind("block ", 0) == 0) return true;
  return false;
}

// A claim a page makes of what its description does, beyond the values it sets: the value
// the device reads at `codes` of `block`, or the same as at `sameCodes` of `sameBlock`.
struct Claim {
  const char* page;
  const char* holds;  // a line of the description the claim is about
  int block;
  const char* codes;
  double value;
  int sameBlock;
  const char* sameCodes;
};
const Claim kClaims[] = {
    // The reference's description of every keyword: "a0: a constant 20", "a: half of it", the
    // controller in manual mode (its manual command, datum 502 of the block), and its manual
    // output a/m (digital output 5) on.
    {"block-reference.md", "state 2 256", 100, "`B3 01` float 1", 20, 0, nullptr},
    {"block-reference.md", "state 2 256", 101, "`B3 01` float 1", 10, 0, nullptr},
    {"block-reference.md", "state 2 256", 103, "`03 05`", 1, 0, nullptr},
    {"block-reference.md", "state 2 256", 103, "`B3 01` word 5", 1, 0, nullptr},
    // The cascade: the slave's setpoint W reads the master's output Y, 100.
    {"blocks.md", "in 10 100.8", 104, "`12 03`", 100, 100, "`05 00`"},
    // The programmer and its two data blocks: in reset with a valid program (status 4, not
    // bit 3), each data block putting out its own number for the one before it.
    {"blocks.md", "in 2 210.1", 200, "`01 00`", 4, 0, nullptr},
    {"blocks.md", "in 2 210.1", 211, "`B3 01` float 1", 211, 0, nullptr},
    // The user page's objects put out their numbers, which its slots take.
    {"blocks.md", "in 1 300.1", 301, "`B3 01` float 1", 301, 0, nullptr},
    // The alarm: the ALARM block's output and the collector's unacknowledged alarm 1 and 5.
    {"blocks.md", "din 5 101.1", 101, "`B3 01` word 1", 1, 0, nullptr},
    {"blocks.md", "din 5 101.1", 41, "`B3 01` word 1", 1, 0, nullptr},
    {"blocks.md", "din 5 101.1", 41, "`B3 01` word 5", 1, 0, nullptr},
};

// The item a named setting stands for, as its section's table of settings gives it: a row of
// its own ("`prefix`" | "`text 2`"), or a numbered row ("`x1..x16`" | "`value 3 (x2: 5, each 2
// further)`"), where setting x7 stands for value 3 + 2 × 6.
bool SettingItem(const Section& s, const std::string& name, std::string* keyword, std::string* index) {
  for (const auto& [row, stands] : s.settings) {
    const std::vector<std::string> w = Words(stands.substr(1));
    int k = 0;
    if (row == "`" + name + "`") {
      k = 1;
    } else if (const size_t dots = row.find(".."); dots != std::string::npos) {
      // "`x1..x16`": the name is the row's first name's letters and a number 1..16.
      const std::string first = row.substr(1, dots - 1);
      const std::string letters = first.substr(0, first.find_first_of("0123456789"));
      const int count = std::stoi(row.substr(dots + 2 + letters.size()));
      if (name.rfind(letters, 0) != 0 || name.size() == letters.size() ||
          name.find_first_not_of("0123456789", letters.size()) != std::string::npos) {
        continue;
      }
      k = std::stoi(name.substr(letters.size()));
      if (k < 1 || k > count) continue;
    } else {
      continue;
    }
    *keyword = w[0];
    const int first = std::stoi(w[1]);
    // "(x2: 5, each 2 further)": the step is the second setting's index less the first's.
    const size_t colon = stands.find(": ");
    const int step = colon == std::string::npos ? 0 : std::stoi(stands.substr(colon + 2)) - first;
    *index = std::to_string(first + step * (k - 1));
    return true;
  }
  return false;
}

class PageExamples : public ReferencePage {
 protected:
  // What a record read or a single read gives at "`B3 01` float 1" or "`25 10`".
  double valueAt(int block, const std::string& where) {
    if (where.rfind("`B3 0", 0) == 0) {
      Record r;
      if (!ParseRecord(read(block, where.substr(0, 7)), &r)) return NAN;
      const bool analog = where.find(" float ") != std::string::npos;
      const size_t at = static_cast<size_t>(std::stoi(where.substr(where.rfind(' ')))) - 1;
      const std::vector<double>& v = analog ? r.floats : r.words;
      return at < v.size() ? v[at] : NAN;
    }
    return Number(read(block, where));
  }

  // Every line of a description read back from the running device: the header through the
  // system data and the image, each block and its wiring, each value by the address the
  // reference gives for it, the state words and the extra records.
  void checkEveryLine(const std::string& description, const std::vector<Section>& sections) {
    int block = 0, type = 0;
    for (const std::string& line : DescriptionLines(description)) {
      if (line.empty()) continue;
      SCOPED_TRACE(line);
      const std::vector<std::string> w = Words(line);
      const std::string& key = w[0];
      if (key == "run") {
        EXPECT_EQ(read(0, 0x01, 0x05), w[1] == "1" ? "1" : "0") << "datum 500: 1 while stopped";
      } else if (key == "language") {
        // In the image; the device takes the simulator's.
        EXPECT_EQ(image_[FW_IMG_LANGUAGE], std::stoi(w[1]));
        EXPECT_EQ(read(0, 0x05, 0x30), std::to_string(SimState().language)) << "datum 3004";
      } else if (key == "order") {
        // In the image; the device has the digits of the simulator's device.
        std::string order = w[1];
        order.resize(10, '0');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image_[FW_IMG_ORDER_CODE]), 10), order);
        uint8_t digits[6];
        FW_DigitsFromConfig(SimState().device, digits);
        EXPECT_EQ(std::memcmp(&g_fwImage[FW_IMG_ORDER_CODE], digits, sizeof digits), 0);
      } else if (key == "zero-ident") {
        for (uint32_t i = 0; i < FW_IMG_IDENT_LEN; ++i) EXPECT_EQ(g_fwImage[FW_IMG_IDENT + i], 0) << i;
      } else if (key == "block") {
        block = std::stoi(w[1]);
        type = EngBuilder::typeByName(w[2]);
        const uint16_t* inst = FB_GetInstance(static_cast<uint32_t>(block));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst[FB_HDR_TYPE], type);
        for (size_t i = 3; i + 1 < w.size(); i += 2) {
          const uint16_t* wire = FB_GetWiring(static_cast<uint32_t>(block));
          ASSERT_NE(wire, nullptr);
          EXPECT_EQ(wire[w[i] == "group" ? FB_WIRE_GROUP : FB_WIRE_AFTER], std::stoi(w[i + 1])) << w[i];
        }
      } else if (key == "in" || key == "din") {
        uint16_t source = 0, output = 0;
        const auto i = static_cast<uint16_t>(std::stoi(w[1]));
        key == "in" ? FB_GetInputSource(static_cast<uint16_t>(block), i, &source, &output)
                    : FB_GetDigitalInputSource(static_cast<uint16_t>(block), i, &source, &output);
        EXPECT_EQ(std::to_string(source) + "." + std::to_string(output), w[2]);
      } else if (key == "state") {
        FbLayout L;
        ASSERT_TRUE(FB_GetLayout(static_cast<uint32_t>(block), &L));
        EXPECT_EQ(L.state[std::stoi(w[1]) - 1], std::stoi(w[2]));
      } else if (key == "param") {
        const int owner = w[1] == "1955" ? 0 : std::stoi(w[1]);
        // "index,0,byte count,bytes...": the data words, low byte first.
        std::vector<double> f;
        std::istringstream in(read(owner, 0xB2, 0x85));
        for (std::string field; std::getline(in, field, ',');) f.push_back(Number(field));
        ASSERT_GE(f.size(), 3u);
        std::string words;
        for (size_t i = 3; i + 1 < f.size(); i += 2) words += " " + std::to_string(static_cast<int>(f[i]) + 256 * static_cast<int>(f[i + 1]));
        std::string given;
        for (size_t i = 2; i < w.size(); ++i) given += " " + w[i];
        EXPECT_EQ(words, given);
      } else {
        // A value, by keyword or by the name of a setting, at the address the reference gives.
        const Section* s = SectionOf(sections, type);
        ASSERT_NE(s, nullptr);
        std::string keyword = key, index = w.size() > 1 ? w[1] : "", value = w.size() > 2 ? w[2] : "";
        if (key == "set") {
          ASSERT_TRUE(SettingItem(*s, w[1], &keyword, &index)) << "the section names the setting";
        }
        const Item* item = nullptr;
        for (const Item& v : s->values)
          if (v.keyword == keyword && std::to_string(v.index) == index) item = &v;
        ASSERT_NE(item, nullptr) << keyword << " " << index << " in the section of " << s->name;
        const std::string got = read(block, item->cell.at("pctool"));
        if (keyword == "text") {
          EXPECT_EQ(Trim(got), value);
        } else {
          EXPECT_DOUBLE_EQ(Number(got), Number(value)) << "read " << got;
        }
      }
    }
  }

  // The description and what the page claims of it.
  void checkExample(const char* page, const std::string& description, const std::vector<Section>& sections) {
    ASSERT_NO_FATAL_FAILURE(downloadAndRun(description));
    checkEveryLine(description, sections);
    const std::vector<std::string> lines = DescriptionLines(description);
    for (const Claim& c : kClaims) {
      if (std::string(c.page) != page || std::find(lines.begin(), lines.end(), c.holds) == lines.end()) continue;
      ++claims_;
      const double got = valueAt(c.block, c.codes);
      EXPECT_DOUBLE_EQ(got, c.value) << "block " << c.block << " " << c.codes;
      if (c.sameCodes) {
        EXPECT_DOUBLE_EQ(got, valueAt(c.sameBlock, c.sameCodes)) << "block " << c.sameBlock;
      }
    }
  }
  int claims_ = 0;
};

TEST_F(PageExamples, EveryDescriptionThePagesShowRunsAsTheyRead) {
  ASSERT_TRUE(EngRegisterToolTypes());
  const std::vector<Section> sections = Sections(Page("block-reference.md"));
  int descriptions = 0, refusals = 0;
  for (const char* page : {"block-reference.md", "blocks.md"}) {
    const std::vector<std::string> blocks = CodeBlocks(Page(page));
    for (size_t b = 0; b < blocks.size(); ++b) {
      if (!IsDescription(blocks[b])) continue;
      SCOPED_TRACE(std::string(page) + ":\n" + blocks[b]);
      // A description followed by engbuild's faults: engbuild says them, at their lines.
      if (b + 1 < blocks.size() && blocks[b + 1].rfind("engbuild: ", 0) == 0) {
        const std::string dir = ::testing::TempDir() + "/pages" + std::to_string(getpid());
        ASSERT_EQ(tooltest::RunProgram("mkdir -p " + dir).status, 0);
        const std::string name = blocks[b + 1].substr(10, blocks[b + 1].find(':', 10) - 10);
        std::ofstream(dir + "/" + name) << blocks[b];
        const tooltest::ToolRun r =
            tooltest::RunProgram("cd " + dir + " && " + ENGBUILD_PROGRAM + " " + name + " out.img");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, blocks[b + 1]);
        tooltest::RunProgram("rm -rf " + dir);
        ++refusals;
        continue;
      }
      checkExample(page, blocks[b], sections);
      ++descriptions;
    }
  }
  EXPECT_EQ(descriptions, 6);  // the reference's two, the cascade, the programmer, the user page, the alarm
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(claims_, static_cast<int>(std::size(kClaims)));
}

// The communication page's tables of a controller's, a programmer's and a programmer data
// block's registers name, row by row, the value code the register map gives each register.
TEST(CommunicationPage, TheRegistersOfAControllerAndAProgrammerAreTheMapsRows) {
  const std::string page = Page("communication.md");
  const struct {
    const char* heading;  // the text the table follows
    int first, count, row;  // its first register, the registers, the map's row of the first
  } tables[] = {{"A controller's 44 registers", 352, 44, 105},
                {"A programmer's 22 registers", 1672, 22, 149},
                {"A programmer data block's 30 registers", 2552, 30, 171}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.heading);
    size_t at = page.find(t.heading);
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(page.substr(at));
    std::map<int, std::string> codes;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("|", 0) != 0) {
        if (inTable) break;
        continue;
      }
      inTable = true;
      const std::vector<std::string> cells = Cells(line);
      if (cells.size() < 2 || !std::isdigit(static_cast<unsigned char>(cells[0][0]))) continue;
      codes[std::stoi(cells[0])] = cells[1];
    }
    ASSERT_EQ(codes.size(), static_cast<size_t>(t.count));
    for (int k = 0; k < t.count; ++k) {
      const int16_t code = g_comCodeTable[t.row + k];
      ASSERT_TRUE(codes.count(t.first + k)) << t.first + k;
      EXPECT_EQ(codes[t.first + k], code < 0 ? std::string("—") : std::to_string(code)) << "register " << t.first + k;
    }
  }
}

// The rows of the first table after `heading` on a page, each as its cells (the heading row
// and the rule left out).
std::vector<std::vector<std::string>> TableAfter(const std::string& page, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = page.find(heading);
  if (at == std::string::npos) return rows;
  std::istringstream in(page.substr(at));
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) {
      inTable = true;
      continue;
    }
    rows.push_back(Cells(line));
  }
  return rows;
}

// The communication page's table of the exceptions gives every result code of the device under
// the exception the device answers it with, once.
TEST(CommunicationPage, EachResultCodeStandsUnderTheExceptionItGives) {
  const auto rows = TableAfter(Page("communication.md"), "| exception | when | results |");
  ASSERT_EQ(rows.size(), 5u);
  std::map<int, int> exceptionOf;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const int exception = std::stoi(row[0]);
    EXPECT_NE(COM_ExceptionMeaning(static_cast<uint32_t>(exception)), nullptr) << exception;
    // "'f' (102), 'g' (103), ..., 126, 128": the numbers, in or out of brackets.
    static const std::regex kNumber("(^|[ (])([0-9]+)");
    for (std::sregex_iterator m(row[2].begin(), row[2].end(), kNumber), end; m != end; ++m) {
      const int code = std::stoi((*m)[2]);
      EXPECT_EQ(exceptionOf.count(code), 0u) << code << " twice";
      exceptionOf[code] = exception;
    }
  }
  for (size_t i = 0; i < COM_RESULT_MEANING_COUNT; ++i) {
    const uint8_t code = COM_RESULT_MEANINGS[i].code;
    if (code == FB_OK) continue;
    ASSERT_EQ(exceptionOf.count(code), 1u) << "result " << int{code} << " is not in the table";
    EXPECT_EQ(exceptionOf[code], COM_ResultToException(code)) << "result " << int{code};
  }
}

// The communication page's table of the system registers 0..79: each row's datum is the code
// the register map gives its registers, and what each answers in the demo is what the device
// answers, read one at a time and as a later register of a read from the nearest register
// below that answers a value: a value (the number where the row gives one), or exception 2,
// which after the first register of a read is -32500 in its place or, where the row says so,
// exception 2 for the whole read.
TEST_F(ReferencePage, TheSystemRegistersAnswerInTheDemoAsThePagesTableSays) {
  ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
  startDemo();
  for (int i = 0; i < 30; ++i) FW_SimCycle();
  struct Answer {
    bool value = false;      // else exception 2
    bool number = false;     // the value the row gives
    int16_t is = 0;
    bool failsRead = false;  // after the first register too
  };
  std::map<int, Answer> table;
  for (const auto& row : TableAfter(Page("communication.md"), "| register | datum |")) {
    SCOPED_TRACE(row.empty() ? std::string() : row[0]);
    ASSERT_EQ(row.size(), 4u);
    const auto registers = Ranges(row[0]);
    ASSERT_EQ(registers.size(), 1u);
    const auto [first, last] = registers[0];
    const auto data = Ranges(row[1]);
    Answer a;
    const std::string& says = row[3];
    a.value = says.rfind("exception 2", 0) != 0;
    a.failsRead = !a.value && says.find("the whole read") != std::string::npos;
    int number = 0;
    const auto [end, ec] = std::from_chars(says.data(), says.data() + says.size(), number);
    a.number = ec == std::errc{} && (end == says.data() + says.size() || *end == ' ' || *end == ',');
    a.is = static_cast<int16_t>(number);
    for (int r = first; r <= last; ++r) {
      EXPECT_EQ(table.count(r), 0u) << r << " twice";
      table[r] = a;
      const int16_t code = g_comCodeTable[r];
      if (row[1] == "—") {
        EXPECT_LT(code, 0) << "register " << r;
      } else {
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(code, data[0].first + (r - first)) << "register " << r;
      }
    }
  }
  ASSERT_EQ(table.size(), 80u);
  ASSERT_EQ(table.rbegin()->first, 79);
  // The exception of a read, 0 when it is answered.
  auto readAt = [&](int start, int count, std::vector<uint16_t>* regs) {
    std::string error;
    if (modbus_.readRegisters(static_cast<uint16_t>(start), static_cast<uint16_t>(count), regs, &error)) return 0;
    EXPECT_NE(modbus_.lastException(), 0) << error;
    return static_cast<int>(modbus_.lastException());
  };
  for (const auto& [r, want] : table) {
    SCOPED_TRACE("register " + std::to_string(r) + " alone");
    std::vector<uint16_t> regs;
    const int exception = readAt(r, 1, &regs);
    if (!want.value) {
      EXPECT_EQ(exception, 2);
      continue;
    }
    EXPECT_EQ(exception, 0);
    if (exception == 0 && want.number) {
      EXPECT_EQ(static_cast<int16_t>(regs[0]), want.is);
    }
  }
  int later = 0;
  for (const auto& [r, want] : table) {
    int start = r - 1;
    while (start >= 0 && !table.at(start).value) --start;
    if (start < 0) continue;
    SCOPED_TRACE("register " + std::to_string(r) + " in a read from " + std::to_string(start));
    bool fails = false;
    for (int k = start + 1; k <= r; ++k) fails |= table.at(k).failsRead;
    std::vector<uint16_t> regs;
    const int exception = readAt(start, r - start + 1, &regs);
    ++later;
    if (fails) {
      EXPECT_EQ(exception, 2);
      continue;
    }
    EXPECT_EQ(exception, 0);
    if (exception != 0) continue;
    if (!want.value) {
      EXPECT_EQ(static_cast<int16_t>(regs.back()), -32500);
    } else if (want.number) {
      EXPECT_EQ(static_cast<int16_t>(regs.back()), want.is);
    }
  }
  EXPECT_EQ(later, 78) << "every register but 0 and 1 has one that answers below it";
}

// The block library's table of the time groups gives each group's cycle time as the scheduler
// counts it.
TEST(BlocksPage, TheTimeGroupsRunAtTheSchedulersCycleTimes) {
  const auto rows = TableAfter(Page("blocks.md"), "| time group | runs | cycle time dt |");
  std::vector<bool> seen(FB_GROUP_COUNT + 1, false);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    // "4..7", "2, 3" or "1"
    int first = 0, last = 0;
    const size_t range = row[0].find("..");
    first = std::stoi(row[0]);
    last = range != std::string::npos ? std::stoi(row[0].substr(range + 2))
           : row[0].find(',') != std::string::npos ? std::stoi(row[0].substr(row[0].rfind(' ') + 1))
                                                   : first;
    for (int g = first; g <= last; ++g) {
      ASSERT_LE(g, FB_GROUP_COUNT);
      EXPECT_FALSE(seen[static_cast<size_t>(g)]) << "group " << g << " twice";
      seen[static_cast<size_t>(g)] = true;
      EXPECT_EQ(row[2], EngNumber(FB_GroupCycleTime(static_cast<uint32_t>(g))) + " s") << "group " << g;
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), FB_GROUP_COUNT + 1) << "every group 0..15";
}

// The text object's section gives the number formats the objects format by, code by code.
TEST(BlockReference, TheTextObjectsNumberFormatsAreTheDevicesTable) {
  const std::string page = Page("block-reference.md");
  const auto rows = TableAfter(page.substr(page.find("## TXTOBJ")), "| Format | largest |");
  ASSERT_EQ(rows.size(), 11u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OpNumberFormat& f = OP_NumberFormat(i < 10 ? static_cast<int>(i + 1) : 0);
    const std::vector<std::string> want = {i < 10 ? std::to_string(i + 1) : "any other", EngNumber(f.maximum),
                                           EngNumber(f.minimum), std::to_string(f.decimals),
                                           std::to_string(f.width), std::string("\"") + f.above + "\"",
                                           std::string("\"") + f.below + "\""};
    EXPECT_EQ(rows[i], want) << "format row " << i;
  }
}

// The frames of the communication page, on the demo project the page names: each request is
// answered byte for byte as the page shows.
TEST_F(ReferencePage, EveryModbusFrameOfTheCommunicationPageIsAnsweredAsShown) {
  ASSERT_TRUE(EngRegisterToolTypes());
  ASSERT_NO_FATAL_FAILURE(downloadAndRun(ReadFile(std::string(SIM_SOURCE_TOP) + "/assets/demo.eng"), 5));
  std::istringstream page(Page("communication.md"));
  std::vector<uint8_t> request;
  int frames = 0;
  auto bytes = [](const std::string& line) {
    std::vector<uint8_t> out;
    std::istringstream in(line.substr(line.find_first_not_of(' ', 7)));
    for (std::string b; in >> b && b.size() == 2 && std::isxdigit(static_cast<unsigned char>(b[0])) &&
                        std::isxdigit(static_cast<unsigned char>(b[1]));) {
      out.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
    }
    return out;
  };
  for (std::string line; std::getline(page, line);) {
    line = Trim(line);
    if (line.rfind("request ", 0) == 0) request = bytes(line);
    if (line.rfind("answer ", 0) != 0) continue;
    const std::vector<uint8_t> shown = bytes(line);
    SCOPED_TRACE(line);
    ASSERT_GT(request.size(), 4u);
    // The frame as it stands, CRC and all.
    std::vector<uint8_t> answer;
    std::string error;
    ASSERT_TRUE(transport_.exchange(request, true, &answer, &error)) << error;
    EXPECT_EQ(answer, shown);
    ++frames;
  }
  EXPECT_EQ(frames, 14);
}

// --- The architecture page ------------------------------------------------------------------------

// Every file and folder the page names by its path (in backticks, with a slash and no
// placeholder such as <family>) is there: a file moved, renamed or removed takes the page along.
TEST(ArchitecturePage, EveryPathItNamesIsThere) {
  const std::string page = Page("architecture.md");
  const std::regex path("`([A-Za-z0-9_.+-]*/[A-Za-z0-9_./+-]*)`");
  int paths = 0;
  for (std::sregex_iterator m(page.begin(), page.end(), path), end; m != end; ++m, ++paths) {
    const std::string named = (*m)[1];
    EXPECT_TRUE(std::filesystem::exists(std::string(SIM_SOURCE_TOP) + "/" + named)) << named;
  }
  EXPECT_GT(paths, 100) << "the page's paths were not found";
}

}  // namespace
