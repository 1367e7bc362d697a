// The variables a program's link map places: each writable data or zero-filled input section
// (".data.*", ".bss.*", not the read-only ".data.rel.ro.*") with its link-time address, its
// size, the variable its name carries and the library member it came from. Libraries
// compiled with -fdata-sections give each variable a section of its own, so the map names
// every variable they define, those of anonymous namespaces and of functions included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linkmap {

struct Variable {
  std::string section;  // ".bss._ZN12_GLOBAL__N_19g_keyRingE"
  std::string name;     // the variable, demangled: "(anonymous namespace)::g_keyRing"
  std::string library;  // "libsim_simlayer.a"
  std::string member;   // "SIM.cpp.o"
  uint64_t address = 0; // where the link placed it
  uint64_t size = 0;
};

// The variables of the members of the archives whose file name `wanted` accepts, in the
// map's order (sections of size 0 left out). Empty when the map cannot be read.
std::vector<Variable> ReadVariables(const std::string& mapPath, bool (*wanted)(std::string_view library));

// The link-time address the map gives the global symbol `name` (a name of C linkage), or 0.
uint64_t SymbolAddress(const std::string& mapPath, std::string_view name);

// The variable a section's name carries, demangled ("" for a section of no one variable).
std::string SectionVariable(std::string_view section);

}  // namespace linkmap
