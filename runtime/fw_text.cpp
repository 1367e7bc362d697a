/*
 * Resolves text ids against the selected language's table, either to pool strings or to small
 * codes stored in the same entries, and walks a function block type's label list to find an
 * entry's text offset. It also looks up internal codes by type and function code in a table that
 * is sorted the first time it is needed. The selected table is shared by every text lookup and
 * changes only through the language selection.
 */
#include "runtime/fw_text.h"

#include <algorithm>
#include <cstdio>

#include "base/state_reset.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"

namespace {

const uint8_t g_defaultLanguage = 0;
// Points at a zero byte until a caller binds its own, so FW_SelectTextLanguage always has
// something to read.
const uint8_t* g_languageByte = &g_defaultLanguage;
uint8_t g_language = 0;
const FwTextTable* g_table = &g_fwTextTables[0];

uint32_t g_funcCodeCount = 0;
bool g_funcCodeSorted = false;

const char* textOf(const FwTextTable& t, uint32_t raw) {
  // Pool texts are stored above the code range: raw FW_TEXT_CODE_MAX + 1 maps to offset 0, the
  // start of the pool. A smaller raw value wraps to a huge offset and yields "".
  const uint32_t offset = raw - (FW_TEXT_CODE_MAX + 1);
  return offset < t.poolSize ? t.pool + offset : "";
}

}  // namespace

void FW_BindLanguageByte(const uint8_t* languageByte) {
  g_languageByte = languageByte ? languageByte : &g_defaultLanguage;
}

void FW_SelectTextLanguageByte(uint8_t language) {
  // Any byte other than 1 or 2 selects language 0, so the table index stays within 0..2.
  g_language = (language == 1 || language == 2) ? language : 0;
  g_table = &g_fwTextTables[g_language];
}

void FW_SelectTextLanguage() { FW_SelectTextLanguageByte(*g_languageByte); }

uint8_t FW_CurrentTextLanguage() { return g_language; }

const char* FW_GetText(uint32_t id) {
  const FwTextTable& t = *g_table;
  // An out-of-range id, or one whose entry holds a code rather than a text, gets the text of entry
  // 0; an entry of 0 gets "".
  if (id == 0 || id >= FW_TEXT_COUNT) return textOf(t, t.entries[0]);
  const uint32_t raw = t.entries[id];
  if (raw == 0) return "";
  if (raw <= FW_TEXT_CODE_MAX) return textOf(t, t.entries[0]);
  return textOf(t, raw);
}

uint16_t FW_GetTextCode(uint32_t id) {
  if (id >= FW_TEXT_COUNT) return 0;
  const uint32_t raw = g_table->entries[id];
  // Only code entries return their value; a text entry returns 0.
  return raw <= FW_TEXT_CODE_MAX ? static_cast<uint16_t>(raw) : 0;
}

int32_t FB_GetTextOffset(uint32_t type, int32_t entry, int32_t base) {
  const FbTypeRecord* rec = FB_GetType(type);
  if (!rec || type >= FB_TYPE_COUNT || g_fbLabelListStart[type] == 0) return 0;
  // Summed in 64 bits, so a negative entry cannot wrap. With all counts 0 and entry 0, labels is
  // 1.
  const int64_t labels = int64_t{rec->analogInputs} + rec->digitalInputs + rec->analogOutputs +
                         rec->digitalOutputs + rec->floatParams + rec->wordParams +
                         rec->longValues + entry + 1;
  if (labels < 0) return 0;
  int64_t id = g_fbLabelListStart[type];
  for (int64_t k = 0; k < labels; ++k) {
    if (k > 0) {
      // The label passed: skip its code entry and its choices.
      const uint16_t c = FW_GetTextCode(static_cast<uint32_t>(id + 1));
      if (c != 0) id += c + 1;
    }
    ++id;
    if (id >= FW_TEXT_COUNT) return 0;
  }
  // In that example, one step leaves id = start + 1, so the result is base + start + 3.
  return static_cast<int32_t>(base + id + 2);
}

// ---------------------------------------------------------------------------------------
// Function-code map

void FB_SortFuncCodeTable() {
  uint32_t n = 0;
  while (n < g_fbFuncCodeCapacity && g_fbFuncCodeMap[n].key != FB_FUNC_CODE_END) ++n;
  std::sort(g_fbFuncCodeMap, g_fbFuncCodeMap + n,
            [](const FbFuncCodeEntry& a, const FbFuncCodeEntry& b) { return a.key < b.key; });
  g_funcCodeCount = n;
  g_funcCodeSorted = true;
}

uint16_t FB_FuncCodeToIntCode(uint32_t type, uint32_t code) {
  // These bounds keep type * 4096 + code below 2^27, so the key fits int32; for example, type 2
  // with code 5 gives 8197.
  if (type > 0x7FFF || code >= 4096) return FB_FUNC_CODE_ABSENT;
  if (!g_funcCodeSorted) FB_SortFuncCodeTable();
  const int32_t key = static_cast<int32_t>(type * 4096u + code);
  uint32_t lo = 0, hi = g_funcCodeCount;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (g_fbFuncCodeMap[mid].key < key) {
      lo = mid + 1;
    } else if (g_fbFuncCodeMap[mid].key > key) {
      hi = mid;
    } else {
      // If keys repeat, any one of the matching entries may be returned.
      return g_fbFuncCodeMap[mid].code;
    }
  }
  return FB_FUNC_CODE_ABSENT;
}

int FB_DumpFuncCodeTable(const char* path) {
  if (!path) return 0;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  if (!g_funcCodeSorted) FB_SortFuncCodeTable();
  bool ok = true;
  for (uint32_t i = 0; i < g_funcCodeCount && ok; ++i) {
    ok = std::fprintf(f, "zeile %04d FuncAndCode %06ld IntCode %04d\n", static_cast<int>(i),
                      static_cast<long>(g_fbFuncCodeMap[i].key),
                      static_cast<int>(g_fbFuncCodeMap[i].code)) > 0;
  }
  // Returns 1 only if every line was written and the close succeeded; writing stops at the first
  // failed line.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the first language, and
// the language byte the default one.
const StateReset g_stateReset([] {
  FW_BindLanguageByte(nullptr);
  FW_SelectTextLanguageByte(0);
});
}  // namespace
