/*
 * Pulls facts out of a linker map file. ReadVariables skips to the memory map heading, then keeps
 * writable data input sections from archive members of the libraries the filter accepts, naming
 * each by its demangled section suffix. SymbolAddress finds the address on a line that names a
 * symbol alone.
 */
#include "support/link_map.h"

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace linkmap {

namespace {

constexpr std::string_view kMapStart = "Linker script and memory map";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Writable data: initialised (".data", ".data.rel", ".data.rel.local") or zero-filled.
bool Writable(std::string_view section) {
  // Checked first, because ".data.rel.ro" would otherwise pass the ".data." prefix test though it
  // is not writable.
  if (StartsWith(section, ".data.rel.ro")) return false;
  return section == ".data" || section == ".bss" || StartsWith(section, ".data.") || StartsWith(section, ".bss.");
}

std::string Demangle(const std::string& symbol) {
  int status = 0;
  char* text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  // A name that does not demangle, such as a plain C name, comes back unchanged.
  std::string out = status == 0 && text ? text : symbol;
  std::free(text);
  return out;
}

// "path/libsim_gui.a(GUI_Core.cpp.o)" into the archive's file name and the member.
bool SplitMember(const std::string& file, std::string* library, std::string* member) {
  const size_t open = file.rfind('(');
  if (open == std::string::npos || file.back() != ')') return false;
  const std::string archive = file.substr(0, open);
  const size_t slash = archive.rfind('/');
  *library = slash == std::string::npos ? archive : archive.substr(slash + 1);
  *member = file.substr(open + 1, file.size() - open - 2);
  return true;
}

}  // namespace

std::string SectionVariable(std::string_view section) {
  // Longest prefixes come first, so ".data.rel.local.foo" loses all of ".data.rel.local." and not
  // just ".data.".
  for (std::string_view prefix : {".data.rel.local.", ".data.rel.", ".data.", ".bss."}) {
    if (StartsWith(section, prefix)) return Demangle(std::string(section.substr(prefix.size())));
  }
  return "";
}

std::vector<Variable> ReadVariables(const std::string& mapPath, bool (*wanted)(std::string_view library)) {
  std::vector<Variable> out;
  std::ifstream in(mapPath);
  std::string line;
  while (std::getline(in, line) && !StartsWith(line, kMapStart)) {
  }
  // An input section is a line " <name> <address> <size> <file>"; a long name stands alone
  // on its line and the rest follows on the next.
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[0] != ' ' || line[1] != '.') continue;
    std::istringstream fields(line);
    std::string section, address, size, file;
    fields >> section;
    if (!Writable(section)) continue;
    if (!(fields >> address)) {
      // A wrapped name: the address, size and file are read from the following line.
      if (!std::getline(in, line)) break;
      fields = std::istringstream(line);
      fields >> address;
    }
    if (!(fields >> size >> file)) continue;
    Variable v;
    v.section = section;
    v.address = std::strtoull(address.c_str(), nullptr, 16);
    v.size = std::strtoull(size.c_str(), nullptr, 16);
    // Empty sections and files outside an archive are dropped before the caller's filter sees
    // them.
    if (v.size == 0 || !SplitMember(file, &v.library, &v.member) || !wanted(v.library)) continue;
    v.name = SectionVariable(section);
    out.push_back(std::move(v));
  }
  return out;
}

uint64_t SymbolAddress(const std::string& mapPath, std::string_view name) {
  std::ifstream in(mapPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, symbol, rest;
    // Only lines of exactly two fields, an address and a name, count as symbol lines here. The
    // first match wins, and 0 means not found.
    if (!(fields >> address >> symbol) || (fields >> rest)) continue;
    if (symbol == name && StartsWith(address, "0x")) return std::strtoull(address.c_str(), nullptr, 16);
  }
  return 0;
}

}  // namespace linkmap
