#include "tools/engbuild/eng_checks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "comm/com_remoteio.h"
#include "opui/op_objects.h"
#include "opui/op_userpage.h"
#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_image.h"
#include "runtime/fw_text.h"

namespace {

// --- on the description ----------------------------------------------------------------------

void checkPermittedNumbers(const std::vector<EngBlockEntry>& blocks, std::vector<EngFault>& faults) {
  for (const EngBlockEntry& b : blocks) {
    const FbTypeRecord* rec = FB_GetType(b.type);
    if (!rec || !rec->permitted) continue;
    bool inside = false;
    std::string ranges;
    for (const FbBlockRange* r = rec->permitted; r->low != 0 || r->high != 0; ++r) {
      inside = inside || (b.number >= r->low && b.number <= r->high);
      ranges += (ranges.empty() ? "" : ", ") + std::to_string(r->low);
      if (r->high != r->low) ranges += ".." + std::to_string(r->high);
    }
    if (!inside) {
      faults.push_back({b.line, "block " + std::to_string(b.number) +
                                    " is outside the blocks its type permits (" + ranges + ")"});
    }
  }
}

// The inputs of `blocks`, each source looked up among the blocks of `builder`.
void checkSources(const std::vector<EngBlockEntry>& blocks, const EngBuilder& builder, std::vector<EngFault>& faults) {
  for (const EngBlockEntry& b : blocks) {
    for (const EngKind kind : {EngKind::AnalogIn, EngKind::DigitalIn}) {
      const bool analog = kind == EngKind::AnalogIn;
      const auto& inputs = analog ? b.analogIn : b.digitalIn;
      for (uint16_t i = 0; i < inputs.size(); ++i) {
        const auto [src, out] = inputs[i];
        if (src == 0 && out == 0) continue;
        const std::string input = std::string(analog ? "analog" : "digital") + " input " +
                                  std::to_string(i + 1) + " of block " + std::to_string(b.number);
        const std::string source = std::to_string(src) + "." + std::to_string(out);
        const int line = b.itemLine(kind, i);
        if (src == 0 || out == 0) {
          faults.push_back({line, input + ": " + source + " names no output (blocks and outputs count from 1)"});
          continue;
        }
        const EngBlockEntry* s = builder.block(src);
        if (!s) {
          if (!builder.refusedBlock(src)) {
            faults.push_back({line, input + " names block " + std::to_string(src) + ", which is not in the description"});
          }
          continue;
        }
        const uint16_t outputs = analog ? s->analogOutputs : s->digitalOutputs;
        if (out > outputs) {
          faults.push_back({line, input + " names output " + std::to_string(out) + " of " + EngBlockName(*s) +
                                      ", which has " + std::to_string(outputs) + (analog ? " analog" : " digital") +
                                      " outputs"});
        }
      }
    }
  }
}

// The module blocks of the remote I/O family: input 1 ("Slot x") takes a slot output
// "Slot 1".."Slot 9" of a coupler block; one module per slot.
constexpr uint16_t kModuleTypes[] = {BLK_TYPE_TQ_DI, BLK_TYPE_TQ_DO,     BLK_TYPE_TQ_AI,
                                     BLK_TYPE_TQ_AO, BLK_TYPE_TQ_AIPLUS, BLK_TYPE_TQ_DMS};

void checkModulePlaces(const EngBuilder& builder, std::vector<EngFault>& faults) {
  struct Taken {
    uint16_t coupler, slot;
    const EngBlockEntry* by;
  };
  std::vector<Taken> taken;
  // In the order of the description's lines, so that the later line is the one at fault.
  std::vector<const EngBlockEntry*> modules;
  for (const EngBlockEntry& b : builder.blocks()) {
    if (std::find(std::begin(kModuleTypes), std::end(kModuleTypes), b.type) != std::end(kModuleTypes) &&
        !b.analogIn.empty()) {
      modules.push_back(&b);
    }
  }
  std::stable_sort(modules.begin(), modules.end(), [](const EngBlockEntry* a, const EngBlockEntry* b) {
    return a->itemLine(EngKind::AnalogIn, 0) < b->itemLine(EngKind::AnalogIn, 0);
  });
  for (const EngBlockEntry* m : modules) {
    const auto [coupler, slot] = m->analogIn[0];
    const EngBlockEntry* c = builder.block(coupler);
    if (!c || c->type != BLK_TYPE_C_TQ5X || slot < 1 || slot > COM_SLOTS) continue;
    const std::string place = std::to_string(coupler) + "." + std::to_string(slot);
    const int line = m->itemLine(EngKind::AnalogIn, 0);
    bool free = true;
    for (const Taken& t : taken) {
      if (t.coupler != coupler || t.slot != slot) continue;
      faults.push_back({line, EngBlockName(*m) + " takes module place " + place + ", which " + EngBlockName(*t.by) +
                                  " takes at line " + std::to_string(t.by->itemLine(EngKind::AnalogIn, 0))});
      free = false;
      break;
    }
    if (free) taken.push_back({coupler, slot, m});
  }
}

// --- on the loaded engineering -----------------------------------------------------------------

// What is wrong with the chain link of block `b` for the chain check's fault `code`.
std::string chainFault(uint16_t code, const EngBlockEntry& b) {
  const std::string after = std::to_string(b.after);
  const std::string group = std::to_string(b.group);
  switch (code) {
    case FB_CHAIN_NO_AFTER_BLOCK: return "its after-block " + after + " is no block of a time group";
    case FB_CHAIN_TWO_SUCCESSORS: return "its after-block " + after + " already has a successor";
    case FB_CHAIN_NO_HEAD: return "the chain of time group " + group + " has no first block";
    case FB_CHAIN_OTHER_GROUP: return "its after-block " + after + " is not in its time group " + group;
    case FB_CHAIN_TWO_HEADS: return "a second block without after-block in time group " + group;
    case FB_CHAIN_BAD_GROUP: return "time group " + group + " is outside 1..15";
    default: return "chain error " + std::to_string(code);
  }
}

struct ChainReport {
  const EngBuilder* builder;
  std::vector<EngFault>* faults;
};

void reportChain(void* context, uint16_t code, uint16_t number) {
  auto& r = *static_cast<ChainReport*>(context);
  const EngBlockEntry* b = r.builder->block(number);
  if (!b) return;
  // An after-block whose own line was refused is that line's fault.
  if (code == FB_CHAIN_NO_AFTER_BLOCK && r.builder->refusedBlock(b->after)) return;
  r.faults->push_back({b->line, "the image does not load: faulty time-group chains (block " +
                                    std::to_string(number) + ": " + chainFault(code, *b) + ")"});
}

// The values a word record allows, as runs ("0..2", "1..10, 30", "-32000, 0..100"), found by
// asking the record for each: discrete sets and bounds that depend on other values of the
// block are named as the device sees them.
std::string allowedWords(const FwShortLimit& record, uint16_t block) {
  std::string text;
  int32_t runStart = 0;
  bool inRun = false;
  auto close = [&](int32_t last) {
    text += (text.empty() ? "" : ", ") + std::to_string(runStart);
    if (last != runStart) text += ".." + std::to_string(last);
    inRun = false;
  };
  for (int32_t x = INT16_MIN; x <= INT16_MAX; ++x) {
    const bool allowed = FW_CheckShortLimit(static_cast<int16_t>(x), &record, block) != 0;
    if (allowed && !inRun) {
      runStart = x;
      inRun = true;
    } else if (!allowed && inRun) {
      close(x - 1);
    }
  }
  if (inRun) close(INT16_MAX);
  return text.empty() ? "no value at all" : text;
}

std::string allowedFloats(const FwFloatLimit& record, uint16_t block) {
  const float low = record.minFn ? record.minFn(block) : record.min;
  const float high = record.maxFn ? record.maxFn(block) : record.max;
  std::string text = EngNumber(low) + ".." + EngNumber(high);
  if (record.min == FW_NO_VALUE) text += " or -32000 (no value)";
  return text;
}

void limitFault(std::vector<EngFault>& faults, const EngBlockEntry& b, EngKind kind, uint16_t k,
                const std::string& value, const std::string& allowed) {
  // An item the description leaves at the type's default is reported at the block's line.
  const bool given = b.itemLine(kind, k) != b.line;
  faults.push_back({b.itemLine(kind, k), EngBlockName(b) + ": " + EngItemName(b.type, kind, k) + " = " + value +
                                             (given ? "" : " (the type's default)") + " is outside its limits " +
                                             allowed});
}

void checkLimits(const EngBlockEntry& b, std::vector<EngFault>& faults) {
  const FbTypeRecord* rec = FB_GetType(b.type);
  const FbLimitTable* limits = rec ? rec->limits : nullptr;
  if (!limits || !FB_GetInstance(b.number)) return;
  const uint16_t n = b.number;
  for (uint16_t k = 0; k < b.floats.size() && k < limits->floatParams.size(); ++k) {
    if (!FW_CheckFloatLimit(b.floats[k], &limits->floatParams[k], n)) {
      limitFault(faults, b, EngKind::Float, k, EngNumber(b.floats[k]), allowedFloats(limits->floatParams[k], n));
    }
  }
  for (uint16_t k = 0; k < b.words.size(); ++k) {
    const auto x = static_cast<int16_t>(b.words[k]);
    // A value outside the item's limits is named with them, also beyond the byte it is stored
    // in; a value inside them that the byte cannot hold, with the byte's.
    const FwShortLimit* record = k < limits->wordParams.size() ? &limits->wordParams[k] : nullptr;
    if (record && !FW_CheckShortLimit(x, record, n)) {
      limitFault(faults, b, EngKind::Word, k, std::to_string(x), allowedWords(*record, n));
    } else if (b.words[k] > UINT8_MAX) {
      faults.push_back({b.itemLine(EngKind::Word, k),
                        EngBlockName(b) + ": " + EngItemName(b.type, EngKind::Word, k) + " = " + std::to_string(x) +
                            " does not fit the one byte a word parameter is stored in (0..255)"});
    }
  }
  for (uint16_t k = 0; k < b.values.size() && k < limits->wordValues.size(); ++k) {
    const auto x = static_cast<int16_t>(b.values[k]);
    if (!FW_CheckShortLimit(x, &limits->wordValues[k], n)) {
      limitFault(faults, b, EngKind::Value, k, std::to_string(x), allowedWords(limits->wordValues[k], n));
    }
  }
  for (uint16_t k = 0; k < b.longs.size() && k < limits->longValues.size(); ++k) {
    const float x = std::bit_cast<float>(b.longs[k]);
    if (!FW_CheckFloatLimit(x, &limits->longValues[k], n)) {
      limitFault(faults, b, EngKind::Long, k, EngNumber(x), allowedFloats(limits->longValues[k], n));
    }
  }
}

// --- user pages ------------------------------------------------------------------------------

// The view of a user page in words, by the bars it keeps visible.
const char* viewName(bool topBar, bool title) {
  if (title) return "below the top bar and the title";
  return topBar ? "below the top bar" : "the whole screen";
}

// The objects of user page `page`, each checked against the page's view.
void checkUserPage(const EngBlockEntry& page, const EngBuilder& builder, std::vector<EngFault>& warnings) {
  auto value = [&](uint16_t i) { return i >= 1 && i <= page.values.size() ? page.values[i - 1u] : uint16_t{0}; };
  const bool topBar = value(VUSER_WORD_TOPBAR) != 0, title = value(VUSER_WORD_TITLE) != 0;
  const OpRect view = OP_UserViewArea(topBar, title);
  std::vector<uint16_t> shown;
  for (uint16_t k = 0; k < page.analogIn.size() && k < OP_VIEW_SLOTS; ++k) {
    // The slot's input carries the object's block number from its output 1, "Obj-No"; the
    // view shows an object once, in the first slot that names it.
    const auto [source, output] = page.analogIn[k];
    const EngBlockEntry* object = builder.block(source);
    if (!object || output != 1 || !OP_FindObjectKind(object->type)) continue;
    if (std::find(shown.begin(), shown.end(), source) != shown.end()) continue;
    shown.push_back(source);
    const auto xIndex = static_cast<uint16_t>(VUSER_WORD_FIRST_PLACE + 2 * k);
    const int x = value(xIndex), y = value(static_cast<uint16_t>(xIndex + 1));
    int w = 0, h = 0;
    if (!OP_ObjectExtent(source, x, y, view.xSize, view.ySize, &w, &h)) continue;
    const bool right = x + w > view.xSize, below = y + h > view.ySize;
    if (!right && !below) continue;
    // At the line of the place that puts it there: its y when it reaches below the page, else
    // its x; a place left at its default, at the slot's input.
    const uint16_t at = below ? static_cast<uint16_t>(xIndex + 1) : xIndex;
    const std::vector<int>& given = page.lines[static_cast<size_t>(EngKind::Value)];
    const int line = at - 1u < given.size() && given[at - 1u] > 0 ? given[at - 1u] : page.itemLine(EngKind::AnalogIn, k);
    warnings.push_back({line, "warning: object " + std::to_string(k + 1) + " of user page " + EngBlockName(page) +
                                  ", " + EngBlockName(*object) + " at x " + std::to_string(x) + ", y " +
                                  std::to_string(y) + ", is " + std::to_string(w) + " × " + std::to_string(h) +
                                  " pixels: it reaches beyond the page, which shows x 0.." +
                                  std::to_string(view.xSize - 1) + ", y 0.." + std::to_string(view.ySize - 1) + " (" +
                                  std::to_string(view.xSize) + " × " + std::to_string(view.ySize) + ", " +
                                  viewName(topBar, title) + ")"});
  }
}

}  // namespace

void EngCheckUserPages(const EngBuilder& builder, std::vector<EngFault>& warnings) {
  for (const EngBlockEntry& b : builder.blocks()) {
    if (b.type == BLK_TYPE_VUSER && FB_GetInstance(b.number)) checkUserPage(b, builder, warnings);
  }
}

void EngCheckDescription(const EngBuilder& builder, std::vector<EngFault>& faults) {
  checkPermittedNumbers(builder.blocks(), faults);
  checkSources(builder.blocks(), builder, faults);
  checkModulePlaces(builder, faults);
}

void EngCheckLoaded(const EngBuilder& builder, std::vector<EngFault>& faults) {
  ChainReport report{&builder, &faults};
  FB_CheckChains(reportChain, &report);
  for (const EngBlockEntry& b : builder.blocks()) checkLimits(b, faults);
}

void EngCheckRefusedBlocks(const EngBuilder& described, EngBuilder& refused, std::vector<EngFault>& faults) {
  if (refused.blocks().empty()) return;
  checkPermittedNumbers(refused.blocks(), faults);
  checkSources(refused.blocks(), described, faults);
  // Their values, on the blocks loaded as an engineering of their own: one chain in one time
  // group and no wiring, so that the load makes every block whatever its line gave.
  uint16_t before = 0;
  for (const EngBlockEntry& entry : refused.blocks()) {
    EngBlockEntry& b = *refused.block(entry.number);
    b.group = 1;
    b.after = before;
    for (auto& in : b.analogIn) in = {0, 0};
    for (auto& in : b.digitalIn) in = {0, 0};
    before = b.number;
  }
  std::vector<uint8_t> image;
  if (!refused.build(image)) return;
  std::memcpy(g_fwImage, image.data(), FW_IMAGE_SIZE);
  FW_LoadEngineering();
  if (g_fwEng.refused) return;
  for (const EngBlockEntry& b : refused.blocks()) checkLimits(b, faults);
}

std::string EngAllowedWords(const FwShortLimit& record, uint16_t block) { return allowedWords(record, block); }

std::string EngAllowedFloats(const FwFloatLimit& record, uint16_t block) { return allowedFloats(record, block); }
