// The pages an engineer commissions from, read as the engineer reads them: the block
// reference's sections (its inputs, outputs, values, commands and settings by their cells),
// the fenced blocks, the pctool codes and Modbus registers of a cell, and a device that
// downloads a description the way pctool does and is read through the PC-tool way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "shell/project.h"
#include "support/demo_firmware.h"
#include "support/tool_programs.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_modbus.h"

namespace refpages {

using tooltest::ReadFile;


// --- The pages as text ---------------------------------------------------------------------------

inline std::string Page(const char* name) { return ReadFile(std::string(SIM_SOURCE_TOP) + "/docs/" + name); }

inline std::string Trim(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The cells of a table row "| a | b |" (a bar after a backslash stays in its cell).
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cur;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += row[i];
    }
  }
  return cells;
}

// One row of an item table: the keyword (or the output's kind), the index and the cells by
// their column's heading.
struct Item {
  std::string keyword;
  int index = 0;
  std::map<std::string, std::string> cell;
};

// A type's section: its heading's name and number, the block line, its block numbers and its
// tables.
struct Section {
  std::string name;
  int type = 0;
  std::string blockLine;
  std::vector<std::pair<int, int>> numbers;  // permitted ranges
  bool fixedPlace = false;                   // runs by its number, in no time group
  std::vector<Item> inputs, outputs, values;
  std::vector<Item> commands;  // keyword "id", index the id
  std::map<std::string, std::string> settings;  // name -> "kind index"
};

inline std::vector<std::pair<int, int>> Ranges(const std::string& text) {
  std::vector<std::pair<int, int>> out;
  static const std::regex range(R"((\d+)(?:\.\.(\d+))?)");
  for (std::sregex_iterator i(text.begin(), text.end(), range), end; i != end; ++i) {
    const int low = std::stoi((*i)[1]);
    out.push_back({low, (*i)[2].matched ? std::stoi((*i)[2]) : low});
  }
  return out;
}

inline std::vector<Section> Sections(const std::string& page) {
  std::vector<Section> sections;
  std::istringstream in(page);
  std::vector<std::string> heads;
  std::vector<Item>* table = nullptr;
  static const std::regex heading(R"(^## (\S+) \(type (\d+)\)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      sections.push_back({});
      sections.back().name = m[1];
      sections.back().type = std::stoi(m[2]);
      table = nullptr;
      continue;
    }
    if (sections.empty()) continue;
    Section& s = sections.back();
    if (line.rfind("- Block line: ", 0) == 0) s.blockLine = line;
    if (line.rfind("- Block numbers: ", 0) == 0 || line.rfind("- Fixed block numbers: ", 0) == 0) {
      s.numbers = Ranges(line.substr(line.find(':') + 1, line.find(" in ") - line.find(':') - 1));
      s.fixedPlace = line.find("group 0") != std::string::npos;
    }
    if (line == "Inputs:") table = &s.inputs;
    if (line == "Outputs:") table = &s.outputs;
    if (line == "Values:") table = &s.values;
    if (line == "Commands and states:") table = &s.commands;
    if (line.rfind("Named settings", 0) == 0) table = nullptr;
    if (line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
    if (cells[0] == "keyword" || cells[0] == "kind" || cells[0] == "name" || cells[0] == "id") {
      heads = cells;
      continue;
    }
    if (!table) {
      if (heads.size() == 2 && heads[0] == "name") s.settings[cells[0]] = cells[1];
      continue;
    }
    Item item;
    item.keyword = cells[0];
    if (item.keyword.size() > 1 && item.keyword.front() == '`') item.keyword = item.keyword.substr(1, item.keyword.size() - 2);
    if (table == &s.commands) {
      item.keyword = "id";
      item.index = std::stoi(cells[0]);
    } else {
      item.index = std::stoi(cells[1]);
    }
    for (size_t c = 0; c < cells.size() && c < heads.size(); ++c) item.cell[heads[c]] = cells[c];
    table->push_back(item);
  }
  return sections;
}

inline const Section* SectionOf(const std::vector<Section>& sections, int type) {
  for (const Section& s : sections)
    if (s.type == type) return &s;
  return nullptr;
}

// The fenced code blocks of a page, in their order.
inline std::vector<std::string> CodeBlocks(const std::string& page) {
  std::vector<std::string> blocks;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.emplace_back();
      inside = !inside;
      continue;
    }
    if (inside) blocks.back() += line + "\n";
  }
  return blocks;
}

// "`25 10`" or "`25 10` (stopped)" -> {0x25, 0x10}; false for "—".
inline bool Codes(const std::string& cell, uint16_t* code, uint16_t* sub) {
  unsigned c = 0, s = 0;
  if (std::sscanf(cell.c_str(), "`%2x %2x`", &c, &s) != 2) return false;
  *code = static_cast<uint16_t>(c);
  *sub = static_cast<uint16_t>(s);
  return true;
}

// "369 (float), +44 per controller", "82 (float) at block 1, +9 per block".
struct Register {
  int first = 0, step = 0, atBlock = 0;
  std::string coding;
};
inline bool RegisterOf(const std::string& cell, Register* out) {
  static const std::regex form(R"(^(\d+) \((float|integer|status)\)(?: at block (\d+))?, \+(\d+) per \w[\w ]*$)");
  std::smatch m;
  if (!std::regex_match(cell, m, form)) return false;
  out->first = std::stoi(m[1]);
  out->coding = m[2];
  out->atBlock = m[3].matched ? std::stoi(m[3]) : 0;
  out->step = std::stoi(m[4]);
  return true;
}

inline double Number(const std::string& text) {
  double v = NAN;
  std::string t = Trim(text);
  if (!t.empty() && t.back() == '.') t.pop_back();
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc{} && p == t.data() + t.size() ? v : NAN;
}

// The fields of a record answer "type,nf,f1..fn,nw,w1..wm".
struct Record {
  std::vector<double> floats, words;
};
inline bool ParseRecord(const std::string& text, Record* out) {
  std::vector<double> f;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, ',');) f.push_back(Number(field));
  if (f.size() < 3) return false;
  const size_t nf = static_cast<size_t>(f[1]);
  if (f.size() < 3 + nf) return false;
  const size_t nw = static_cast<size_t>(f[2 + nf]);
  if (f.size() != 3 + nf + nw) return false;
  out->floats.assign(f.begin() + 2, f.begin() + 2 + nf);
  out->words.assign(f.begin() + 3 + nf, f.end());
  return true;
}

// --- The device ----------------------------------------------------------------------------------

// The description downloaded into the running device the way pctool downloads it, and read
// through the PC-tool way.
class ReferencePage : public DemoFirmware {
 protected:
  void downloadAndRun(const std::string& description, int cycles = 30) {
    std::string error;
    ASSERT_TRUE(EngBuildChecked(description, image_, &error)) << error << "\n" << description;
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    startDemo();
    ASSERT_TRUE(modbus_.download(image_, &error)) << error;
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) FW_SimCycle();
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    for (int i = 0; i < cycles; ++i) FW_SimCycle();
  }

  std::string read(int block, uint16_t code, uint16_t sub) {
    std::string value, error;
    if (!client_.read({code, block, sub}, &value, &error)) return "refused: " + error;
    return value;
  }
  std::string read(int block, const std::string& cell) {
    uint16_t code = 0, sub = 0;
    if (!Codes(cell, &code, &sub)) return "no address in '" + cell + "'";
    return read(block, code, sub);
  }

  // The register the page's cell gives for `block`: the n-th of its page list counts from the
  // list the engineering check made.
  static int registerFor(const Register& r, int block, int type) {
    if (r.atBlock) return r.first + r.step * (block - r.atBlock);
    const uint16_t* list = nullptr;
    size_t size = 0;
    switch (FB_PageListOf(static_cast<uint32_t>(type))) {
      case FbPageList::Controllers: list = g_fbSchedule.ctrlBlocks; size = FB_CTRL_LIST_SIZE; break;
      case FbPageList::Programmers: list = g_fbSchedule.progBlocks; size = FB_PROG_LIST_SIZE; break;
      case FbPageList::ProgramData: list = g_fbSchedule.progDataBlocks; size = FB_PROG_DATA_LIST_SIZE; break;
      case FbPageList::None: return -1;
    }
    for (size_t n = 0; n < size; ++n)
      if (list[n] == block) return r.first + r.step * static_cast<int>(n);
    return -1;
  }
  // The value at a register as the map carries it.
  bool readRegister(const Register& r, int index, double* out, std::string* error) {
    if (r.coding == "float") {
      float f = 0;
      if (!modbus_.readFloat(PcFloatAddress(static_cast<uint16_t>(index)), &f, error)) return false;
      *out = f;
      return true;
    }
    std::vector<uint16_t> regs;
    if (!modbus_.readRegisters(static_cast<uint16_t>(index), 1, &regs, error) || regs.size() != 1) return false;
    *out = r.coding == "status" ? regs[0] & 0x3F : static_cast<int16_t>(regs[0]);
    return true;
  }

  std::vector<uint8_t> image_;  // the description's image, as engbuild writes it
  PcAdapterTransport transport_{10};
  PcClient client_{transport_};
  PcModbusClient modbus_{transport_};
};

}  // namespace refpages
