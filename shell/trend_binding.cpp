// The trend binding: the trend table, the samples after every cycle, showing and hiding the
// trends, the block trend and the main window's trend commands.
#include "shell/trend_binding.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "firmware/sim_host.h"
#include "host/process.h"
#include "host/regular_file.h"
#include "runtime/fb_types.h"
#include "runtime/fw_mode.h"
#include "shell/project.h"
#include "simlayer/SIM.h"
#include "trendview/kurvex/trend_file.h"

namespace {

constexpr int kStandard = 3;
constexpr uint32_t kPeriodsMs[kStandard] = {200, 2000, 20000};
constexpr uint32_t kAverageCycles[kStandard] = {2, 20, 200};  // trend 0 takes every 2nd cycle
constexpr int kShow = 5;
constexpr int kHide = 0;
constexpr int kSettingsRing = 100;

// Titles by language (German, English, French) and trend.
constexpr const char* kTitles[3][kStandard] = {
    {"Trend/SIM74-2 (6 min.)", "Trend/SIM74-2 (60 min.)", "Trend/SIM74-2 (600 min.)"},
    {"Trend/SIM74-2 (6 min.)", "Trend/SIM74-2 (60 min.)", "Trend/SIM74-2 (600 min.)"},
    {"Tendance/SIM74-2 (6 min.)", "Tendance/SIM74-2 (60 min.)", "Tendance/SIM74-2 (600 min.)"},
};
constexpr const char* kSettingsTitle[3] = {"Trend/SIM74-2 (Einstellungen)", "Trend/SIM74-2 (Settings)",
                                           "Tendance/SIM74-2 (R\xE9glages)"};
constexpr const char* kNoController[3] = {
    "Fehler beim Aufruf der Trendfunktion\r\nEs wird mindestens ein Regler-Funktionsblock ben\xF6tigt",
    "Error calling trend function\r\nAt least one controller function block is needed",
    "Erreur lors de l'appel de la fonction de tendance\r\nAu moins un bloc fonctionnel de r\xE9gulateur est n\351cessaire"};
constexpr const char* kNoL1read[3] = {
    "Fehler beim Aufruf der Trendfunktion\r\nEs wird mindestens ein L1READ-Funktionsblock ben\xF6tigt",
    "Error calling trend function\r\nAt least one L1READ function block is needed",
    "Erreur lors de l'appel de la fonction de tendance\r\nAu moins un bloc fonctionnel L1READ est n\351cessaire"};
constexpr const char* kSelectTitle[3] = {"SIM/MX74 - Trendauswahl", "SIM/MX74 - Trend selection",
                                         "SIM/MX74 - Selection de tendance"};
constexpr const char* kSelectPrompt[3] = {"Bitte L1READ-Block f\xFCr Trendanzeige ausw\xE4hlen.",
                                          "Please select L1READ block for trend display",
                                          "Choisir le bloc L1READ pour annonce de tendance"};
constexpr const char* kSelectCancel[3] = {"Abbrechen", "Cancel", "Annuler"};

int Lang(int language) { return language >= 0 && language <= 2 ? language : 1; }
int StateLanguage() { return Lang(SimState().language); }

// The block trend's samples taken over at a restart, waiting for the device to run its block.
struct WaitingBlockTrend {
  uint16_t block = 0;
  bool shown = false;
  KurvanHandle samples = 0;  // a private record read back from the restart's file
};

// The binding's state, one record: the simulator's trends and their settings, the block
// trend waiting for its block after a restart, whether the channel dialog is open, and what
// the program set (the firmware's readers, the dialog's runner).
struct Binding {
  std::intptr_t instance = 0;
  bool created = false;
  KurvanHandle trend[SIM_TREND_COUNT] = {};
  int language = 1;
  // Sums of the six values and the sample counts for trends 1 and 2.
  float sum[2][SIM_TREND_STD_ANALOG] = {};
  uint32_t count[2] = {};
  float lastScale[12] = {};
  SimTrendSettings settings;
  bool changed = false;
  uint16_t selected = 0;    // the block chosen for the block trend
  uint16_t trendBlock = 0;  // the block trend 3 was made for
  SimTrendSet madeWith;     // the settings it was made with
  uint8_t config[KURVAN_CONFIG_BYTES] = {};
  WaitingBlockTrend waitingBlock;
  bool dialogOpen = false;
  const SimTrendFirmware* fw = nullptr;
  int (*dialogRunner)(KurvanHandle) = nullptr;
};
Binding g_binding;

void DropWaitingBlock() {
  if (g_binding.waitingBlock.samples) KurvanDestroy(g_binding.waitingBlock.samples);
  g_binding.waitingBlock = WaitingBlockTrend{};
}

// --- Firmware ----------------------------------------------------------------------------

const FwTrendReaders* Readers() {
  const SimTrendFirmware* fw = g_binding.fw;
  return fw && fw->readers ? fw->readers() : nullptr;
}

// An L1READ block of the reader table that still is one.
bool ValidBlock(uint16_t block) {
  const FwTrendReaders* r = Readers();
  if (!r || block < 1 || block > FW_TREND_BLOCKS || !r->marked[block]) return false;
  return g_binding.fw->blockType && g_binding.fw->blockType(block) == BLK_TYPE_L1READ;
}

bool ControllerPresent() {
  const SimTrendFirmware* fw = g_binding.fw;
  return fw && fw->controllerPresent && fw->controllerPresent();
}

// --- Channel configuration ---------------------------------------------------------------

bool GetConfig(KurvanHandle h) {
  TrendPutU32(g_binding.config, KURVAN_CFG_SIZE, KURVAN_CONFIG_BYTES);
  return h && KurvanGetChannelConfig(h, g_binding.config, nullptr) == 1;
}

void PutChannel(uint32_t at, const SimTrendChannel& c) {
  TrendPutText(g_binding.config, at + TREND_CH_NAME, TREND_CH_NAME_BYTES, c.name);
  TrendPutU16(g_binding.config, at + TREND_CH_SHOWN, c.visible);
  TrendPutU32(g_binding.config, at + TREND_CH_COLOR, c.color);
}

SimTrendChannel TakeChannel(uint32_t at) {
  SimTrendChannel c;
  c.color = TrendGetU32(g_binding.config, at + TREND_CH_COLOR) & 0xFFFFFFu;
  const std::string name = TrendGetText(g_binding.config, at + TREND_CH_NAME, TREND_CH_NAME_BYTES);
  SimTrendSetName(&c, name.c_str());
  c.visible = TrendGetU16(g_binding.config, at + TREND_CH_SHOWN) ? 1 : 0;
  return c;
}

// The settings' names, colours, visibility and scales onto a trend (its scale limits and
// everything else stay).
void ApplyChannels(KurvanHandle h, const SimTrendChannels& ch) {
  if (!GetConfig(h)) return;
  TrendPutI16(g_binding.config, KURVAN_CFG_LEFT_SCALE, static_cast<int16_t>(ch.scaleLeft - 1));
  TrendPutI16(g_binding.config, KURVAN_CFG_RIGHT_SCALE, static_cast<int16_t>(ch.scaleRight - 1));
  for (int i = 0; i < ch.analogCount; ++i) PutChannel(KURVAN_CFG_ANALOG + TREND_ANALOG_BYTES * i, ch.analog[i]);
  for (int j = 0; j < ch.digitalCount; ++j) PutChannel(KURVAN_CFG_DIGITAL + TREND_DIGITAL_BYTES * j, ch.digital[j]);
  KurvanSetChannelConfig(h, g_binding.config, nullptr);
}

// The channels as a trend holds them now (the shape of `like`); false when it cannot be read.
bool ReadChannels(KurvanHandle h, const SimTrendChannels& like, SimTrendChannels* out) {
  if (!GetConfig(h)) return false;
  *out = like;
  const auto scale = [&](uint32_t off, int16_t fallback) {
    const int v = TrendGetI16(g_binding.config, off) + 1;
    return v >= 0 && v <= like.analogCount ? static_cast<int16_t>(v) : fallback;
  };
  out->scaleLeft = scale(KURVAN_CFG_LEFT_SCALE, like.scaleLeft);
  out->scaleRight = scale(KURVAN_CFG_RIGHT_SCALE, like.scaleRight);
  for (int i = 0; i < like.analogCount; ++i) out->analog[i] = TakeChannel(KURVAN_CFG_ANALOG + TREND_ANALOG_BYTES * i);
  for (int j = 0; j < like.digitalCount; ++j) out->digital[j] = TakeChannel(KURVAN_CFG_DIGITAL + TREND_DIGITAL_BYTES * j);
  return true;
}

bool SameChannel(const SimTrendChannel& a, const SimTrendChannel& b) {
  return a.color == b.color && a.visible == b.visible && std::strcmp(a.name, b.name) == 0;
}
bool SameChannels(const SimTrendChannels& a, const SimTrendChannels& b) {
  if (a.scaleLeft != b.scaleLeft || a.scaleRight != b.scaleRight || a.analogCount != b.analogCount ||
      a.digitalCount != b.digitalCount)
    return false;
  for (int i = 0; i < a.analogCount; ++i)
    if (!SameChannel(a.analog[i], b.analog[i])) return false;
  for (int j = 0; j < a.digitalCount; ++j)
    if (!SameChannel(a.digital[j], b.digital[j])) return false;
  return true;
}

void ApplyAll() {
  for (int t = 0; t < kStandard; ++t) ApplyChannels(g_binding.trend[t], g_binding.settings.standard);
  if (g_binding.trend[SIM_TREND_BLOCK]) ApplyChannels(g_binding.trend[SIM_TREND_BLOCK], g_binding.settings.block);
}

void WriteIni() {
  if (!SimTrendWriteIni(SimTrendIniPath(), g_binding.settings))
    SIM_LogText(("The trend settings could not be written to " + SimTrendIniPath() + "; the file is left as it was.")
                    .c_str());
}

// Takes over what a trend's viewer changed in its channels (its dialog writes into the
// trend): the new channels become the settings of that kind, for every trend of the kind.
void CollectEdits() {
  for (int t = 0; t < SIM_TREND_COUNT; ++t) {
    if (!g_binding.trend[t]) continue;
    SimTrendChannels& mine = t == SIM_TREND_BLOCK ? g_binding.settings.block : g_binding.settings.standard;
    SimTrendChannels now;
    if (!ReadChannels(g_binding.trend[t], mine, &now) || SameChannels(now, mine)) continue;
    mine = now;
    g_binding.changed = true;
    WriteIni();
    if (t != SIM_TREND_BLOCK)
      for (int u = 0; u < kStandard; ++u)
        if (u != t) ApplyChannels(g_binding.trend[u], mine);
  }
}

// The scale limits of the state record onto the six analog channels of a standard trend.
void ApplyLimits(KurvanHandle h) {
  if (!GetConfig(h)) return;
  for (int i = 0; i < SIM_TREND_STD_ANALOG; ++i) {
    const uint32_t at = KURVAN_CFG_ANALOG + TREND_ANALOG_BYTES * i;
    TrendPutF32(g_binding.config, at + TREND_CH_MIN, g_binding.lastScale[2 * i]);
    TrendPutF32(g_binding.config, at + TREND_CH_MAX, g_binding.lastScale[2 * i + 1]);
  }
  KurvanSetChannelConfig(h, g_binding.config, nullptr);
}

// --- Samples -----------------------------------------------------------------------------

void StatusBits(const SimHostState& s, uint8_t digital[SIM_TREND_DIGITAL]) {
  std::fill(digital, digital + SIM_TREND_DIGITAL, uint8_t{0});
  for (int b = 0; b < 4; ++b) digital[b] = (s.plant.status >> b) & 1u;
}

void FeedAverage(int t, const uint8_t digital[SIM_TREND_DIGITAL]) {
  const int k = t - 1;
  if (g_binding.count[k] == 0) return;
  float analog[SIM_TREND_ANALOG] = {};
  for (int i = 0; i < SIM_TREND_STD_ANALOG; ++i) analog[i] = g_binding.sum[k][i] / static_cast<float>(g_binding.count[k]);
  KurvanCycle(g_binding.trend[t], analog, digital, 1);
  std::fill(std::begin(g_binding.sum[k]), std::end(g_binding.sum[k]), 0.0f);
  g_binding.count[k] = 0;
}

void ClearAverages() {
  for (auto& s : g_binding.sum) std::fill(std::begin(s), std::end(s), 0.0f);
  g_binding.count[0] = g_binding.count[1] = 0;
}

// --- The block trend ---------------------------------------------------------------------

void RemoveBlockTrend() {
  if (g_binding.trend[SIM_TREND_BLOCK]) KurvanDestroy(g_binding.trend[SIM_TREND_BLOCK]);
  g_binding.trend[SIM_TREND_BLOCK] = 0;
  g_binding.trendBlock = 0;
  g_binding.selected = 0;
  g_binding.settings.blockSet = SimTrendDefaultSet(g_binding.language);
}

bool SameSet(const SimTrendSet& a, const SimTrendSet& b) {
  return a.period == b.period && a.ring == b.ring && a.flag == b.flag;
}

// The block trend of the chosen block as the settings make it (made anew when the block or the
// settings changed); 0 when there is none to make (no such block, a period of 0).
KurvanHandle MakeBlockTrend() {
  const uint16_t block = g_binding.selected;
  if (!ValidBlock(block)) {
    RemoveBlockTrend();
    return 0;
  }
  const SimTrendSet set = g_binding.settings.blockSet;
  KurvanHandle h = g_binding.trend[SIM_TREND_BLOCK];
  // A period of 0 cycles makes no trend (it would never take a sample).
  if (set.period == 0) return 0;
  if (!h || block != g_binding.trendBlock || !SameSet(set, g_binding.madeWith)) {
    if (h) {
      KurvanReset(h);
      KurvanDestroy(h);
      g_binding.trend[SIM_TREND_BLOCK] = 0;
    }
    h = KurvanCreate(g_binding.instance, SIM_TREND_ANALOG, uint32_t{set.period} * 100u, set.ring, set.flag,
                     SIM_TREND_ANALOG, SIM_TREND_DIGITAL);
    if (!h) return 0;
    g_binding.trend[SIM_TREND_BLOCK] = h;
    g_binding.trendBlock = block;
    g_binding.madeWith = set;
    KurvanSetLanguage(h, g_binding.language);
  }
  KurvanSetTitle(h, SimTrendBlockTitle(block).c_str());
  ApplyChannels(h, g_binding.settings.block);
  return h;
}

int ShowBlockTrend() {
  const KurvanHandle shown = g_binding.trend[SIM_TREND_BLOCK];
  if (shown && ValidBlock(g_binding.selected) && KurvanIsVisible(shown) > 0) {
    KurvanShowFrame(shown, kHide);
    return 1;
  }
  const KurvanHandle h = MakeBlockTrend();
  return h ? KurvanShowFrame(h, kShow) : 0;
}

// --- Across the program's restart ---------------------------------------------------------

constexpr uint32_t kRestartMagic = 0x54525453;  // "STRT"
constexpr size_t kRestartHead = 20;             // magic, process id, its start (u64), entries
constexpr size_t kRestartEntryHead = 8;         // index, shown, block (u16), file length (u32)

// The samples of `from` (a record read back from the restart's file) in trend `h`, before
// those it takes from now on, with a gap for the time the program was away; only when both
// have the same channels, ring and period (else the trend starts empty).
bool TakeSamples(KurvanHandle h, KurvanHandle from) {
  const uint8_t* src = KurvanLock(from);
  if (!src) return false;
  uint8_t* dst = KurvanLock(h);
  TrendLayout was, now;
  const bool same = dst && TrendCheckLayout(src, KurvanBlockBytes(from), &was) &&
                    TrendCheckLayout(dst, KurvanBlockBytes(h), &now) && was.ring == now.ring &&
                    was.analog == now.analog && was.digital == now.digital &&
                    TrendGetU32(src, TREND_REC_PERIOD) == TrendGetU32(dst, TREND_REC_PERIOD);
  if (same) {
    // Ring head, valid count, ring word, span, the newest sample's time and the time base.
    std::memcpy(dst + TREND_REC_HEAD, src + TREND_REC_HEAD, TREND_REC_VIEWER - TREND_REC_HEAD);
    TrendPutU16(dst, TREND_REC_PENDING, 0);
    std::memcpy(dst + TREND_REC_SAMPLES, src + TREND_REC_SAMPLES, TrendRingBytes(was.analog, was.digital, was.ring));
  }
  if (dst) KurvanUnlock(h);
  KurvanUnlock(from);
  if (same) KurvanGap(h);  // the time the program was away
  return same;
}

// The waiting block trend made again with its samples, when its block is one of the running
// engineering's L1READ blocks; dropped either way.
void TakeWaitingBlock() {
  const WaitingBlockTrend& waiting = g_binding.waitingBlock;
  if (SimTrendSelectBlock(waiting.block)) {
    const KurvanHandle h = MakeBlockTrend();
    if (h && TakeSamples(h, waiting.samples) && waiting.shown) KurvanShowFrame(h, kShow);
  }
  DropWaitingBlock();
}

void LoadSettings() {
  const int language = StateLanguage();
  SimTrendSettings s = SimTrendReadIni(SimTrendIniPath(), language);
  const std::string& companion = SimProjectCompanionName();
  if (!SimTrendReadDat(companion, language, &s)) {
    const SimOldProjectTrend& old = SimOldProjectTrendBlocks();
    if (old.loaded) SimTrendDecode(old.settingsValid ? old.settings : nullptr, old.channels, language, &s);
  }
  SimTrendTakeSettings(s, false);
  g_binding.changed = false;
}

}  // namespace

void SimTrendSetFirmware(const SimTrendFirmware* firmware) { g_binding.fw = firmware; }

void SimTrendCreateAll(std::intptr_t instance) {
  SimTrendDestroyAll();
  g_binding.instance = instance;
  g_binding.language = StateLanguage();
  for (int t = 0; t < kStandard; ++t) {
    g_binding.trend[t] = KurvanCreate(instance, SIM_TREND_ANALOG, kPeriodsMs[t], SIM_TREND_RING, 1, SIM_TREND_STD_ANALOG,
                              SIM_TREND_STD_DIGITAL);
    if (!g_binding.trend[t]) {
      SIM_LogText("A trend could not be made.");
      continue;
    }
    KurvanSetTitle(g_binding.trend[t], kTitles[g_binding.language][t]);
    KurvanSetLanguage(g_binding.trend[t], g_binding.language);
  }
  g_binding.created = true;
  ClearAverages();
  std::fill(std::begin(g_binding.lastScale), std::end(g_binding.lastScale), 0.0f);
  g_binding.settings.blockSet = SimTrendDefaultSet(g_binding.language);
  LoadSettings();
}

void SimTrendDestroyAll() {
  RemoveBlockTrend();
  DropWaitingBlock();
  for (int t = kStandard - 1; t >= 0; --t) {
    if (g_binding.trend[t]) KurvanDestroy(g_binding.trend[t]);
    g_binding.trend[t] = 0;
  }
  g_binding.created = false;
}

void SimTrendCycle() {
  if (!g_binding.created) return;
  const SimHostState& s = SimState();
  // 1. New scale limits go to the three standard trends.
  if (std::memcmp(g_binding.lastScale, s.plant.trendScale, sizeof g_binding.lastScale) != 0) {
    std::memcpy(g_binding.lastScale, s.plant.trendScale, sizeof g_binding.lastScale);
    for (int t = 0; t < kStandard; ++t) ApplyLimits(g_binding.trend[t]);
  }
  const uint32_t n = s.cycleCount;
  uint8_t digital[SIM_TREND_DIGITAL];
  // 2. Every 2nd cycle a sample of trend 0, summed for trends 1 and 2.
  if (n % kAverageCycles[0] == 0) {
    float analog[SIM_TREND_ANALOG] = {};
    std::copy(std::begin(s.plant.trend), std::end(s.plant.trend), analog);
    StatusBits(s, digital);
    KurvanCycle(g_binding.trend[0], analog, digital, 1);
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < SIM_TREND_STD_ANALOG; ++i) g_binding.sum[k][i] += analog[i];
      ++g_binding.count[k];
    }
    // 3. and 4. The averages of trends 1 and 2.
    if (n % kAverageCycles[1] == 0) FeedAverage(1, digital);
    if (n % kAverageCycles[2] == 0) FeedAverage(2, digital);
  }
  // The block trend of the run before a restart, once the device runs its engineering.
  if (g_binding.waitingBlock.samples && s.runMode == FW_RUN_MODE_RUN) TakeWaitingBlock();
  // 5. The block trend every block period.
  if (g_binding.trend[SIM_TREND_BLOCK] && g_binding.madeWith.period != 0 && n % g_binding.madeWith.period == 0) {
    if (!ValidBlock(g_binding.trendBlock)) {
      RemoveBlockTrend();
      return;
    }
    float analog[SIM_TREND_ANALOG];
    SimTrendValues(g_binding.trendBlock, analog, digital);
    KurvanCycle(g_binding.trend[SIM_TREND_BLOCK], analog, digital, 1);
  }
}

void SimTrendValues(uint16_t block, float analog[SIM_TREND_ANALOG], uint8_t digital[SIM_TREND_DIGITAL]) {
  std::fill(analog, analog + SIM_TREND_ANALOG, 0.0f);
  std::fill(digital, digital + SIM_TREND_DIGITAL, uint8_t{0});
  if (!ValidBlock(block)) return;
  const FwTrendReaders& r = *Readers();
  if (g_binding.fw->readAnalog) {
    for (int i = 0; i < SIM_TREND_ANALOG; ++i) {
      const float v = g_binding.fw->readAnalog(r.analog[block][i]);
      analog[i] = std::isnan(v) ? 0.0f : std::clamp(v, -SIM_TREND_VALUE_LIMIT, SIM_TREND_VALUE_LIMIT);
    }
  }
  if (g_binding.fw->readDigital) {
    for (int j = 0; j < SIM_TREND_DIGITAL; ++j) digital[j] = g_binding.fw->readDigital(r.digital[block][j]) ? 1 : 0;
  }
}

int SimTrendShow(int index) {
  if (index == SIM_TREND_REMOVE_BLOCK) {
    RemoveBlockTrend();
    return 1;
  }
  if (index < 0 || index >= SIM_TREND_COUNT || !g_binding.created) return 0;
  CollectEdits();
  if (index == SIM_TREND_BLOCK) return ShowBlockTrend();
  const KurvanHandle h = g_binding.trend[index];
  if (!h) return 0;
  // Each trend has its own viewer: the trends already shown stay open beside this one.
  if (KurvanIsVisible(h) > 0) return KurvanShowFrame(h, kHide);
  ApplyChannels(h, g_binding.settings.standard);
  return KurvanShowFrame(h, kShow);
}

bool SimTrendIsVisible(int index) {
  if (index < 0 || index >= SIM_TREND_COUNT || !g_binding.trend[index]) return false;
  return KurvanIsVisible(g_binding.trend[index]) > 0;
}

bool SimTrendStandardVisible() {
  for (int t = 0; t < kStandard; ++t)
    if (SimTrendIsVisible(t)) return true;
  return false;
}

void SimTrendResetAll() {
  for (KurvanHandle h : g_binding.trend)
    if (h) KurvanReset(h);
  DropWaitingBlock();
  ClearAverages();
}

void SimTrendLanguageChanged() {
  const int old = g_binding.language;
  g_binding.language = StateLanguage();
  // Names that are a language's defaults follow the language.
  if (old != g_binding.language) SimTrendNamesInLanguage(&g_binding.settings, g_binding.language);
  for (int t = 0; t < kStandard; ++t) {
    if (!g_binding.trend[t]) continue;
    KurvanSetTitle(g_binding.trend[t], kTitles[g_binding.language][t]);
    KurvanSetLanguage(g_binding.trend[t], g_binding.language);
  }
  if (g_binding.trend[SIM_TREND_BLOCK]) {
    KurvanSetTitle(g_binding.trend[SIM_TREND_BLOCK], SimTrendBlockTitle(g_binding.trendBlock).c_str());
    KurvanSetLanguage(g_binding.trend[SIM_TREND_BLOCK], g_binding.language);
  }
  ApplyAll();
}

KurvanHandle SimTrendHandle(int index) {
  return index >= 0 && index < SIM_TREND_COUNT ? g_binding.trend[index] : 0;
}

bool SimTrendSelectBlock(uint16_t block) {
  if (!ValidBlock(block)) return false;
  g_binding.selected = block;
  return true;
}

uint16_t SimTrendSelectedBlock() { return g_binding.selected; }

namespace {
// The block's tag (its first text); "L1READ <n>" when it has none.
std::string BlockTag(uint16_t block) {
  const FwTrendReaders* r = Readers();
  std::string tag = r && block >= 1 && block <= FW_TREND_BLOCKS
                        ? std::string(r->title[block], strnlen(r->title[block], sizeof r->title[block]))
                        : std::string();
  return tag.empty() ? "L1READ " + std::to_string(block) : tag;
}
}  // namespace

std::string SimTrendBlockTitle(uint16_t block) { return BlockTag(block) + ": " + g_binding.settings.blockSet.name; }

std::string SimTrendBlockLabel(uint16_t block) {
  char number[8];
  std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(block));
  return std::string(number) + "  " + BlockTag(block);
}

const SimTrendSettings& SimTrendCurrentSettings() { return g_binding.settings; }

void SimTrendTakeSettings(const SimTrendSettings& settings, bool markChanged) {
  g_binding.settings = settings;
  if (markChanged) g_binding.changed = true;
  ApplyAll();
}

bool SimTrendSettingsChanged() { return g_binding.changed; }

void SimTrendProjectLoaded() {
  // A block trend of the project before is no trend of this one.
  RemoveBlockTrend();
  DropWaitingBlock();
  LoadSettings();
}

bool SimTrendProjectSaved() {
  const std::string& companion = SimProjectCompanionName();
  if (companion.empty()) return true;
  CollectEdits();
  if (!SimTrendWriteDat(companion, g_binding.settings)) {
    SIM_LogText(("The trend settings file " + companion + " could not be written.").c_str());
    return false;
  }
  g_binding.changed = false;
  return true;
}

void SimTrendSetDialogRunner(int (*runner)(KurvanHandle)) { g_binding.dialogRunner = runner; }

int SimTrendSettingsDialog() {
  // One dialog at a time (the program goes on running while it is open).
  if (!g_binding.created || g_binding.dialogOpen) return 0;
  CollectEdits();
  const KurvanHandle h = KurvanCreate(g_binding.instance, SIM_TREND_ANALOG, kPeriodsMs[0], kSettingsRing, 1,
                                      SIM_TREND_STD_ANALOG, SIM_TREND_STD_DIGITAL);
  if (!h) return 0;
  KurvanSetTitle(h, kSettingsTitle[g_binding.language]);
  KurvanSetLanguage(h, g_binding.language);
  // The standard trends' configuration (scale limits included) as the dialog's start.
  if (g_binding.trend[0] && GetConfig(g_binding.trend[0])) KurvanSetChannelConfig(h, g_binding.config, nullptr);
  ApplyChannels(h, g_binding.settings.standard);
  int taken = 0;
  SimTrendChannels now;
  g_binding.dialogOpen = true;
  const int confirmed = g_binding.dialogRunner ? g_binding.dialogRunner(h) : KurvanChannelConfigDialog(h);
  g_binding.dialogOpen = false;
  if (confirmed == 1 && ReadChannels(h, g_binding.settings.standard, &now)) {
    // Everything the dialog set (scale limits too) goes to the standard trends.
    for (int t = 0; t < kStandard; ++t)
      if (g_binding.trend[t]) KurvanSetChannelConfig(g_binding.trend[t], g_binding.config, nullptr);
    if (!SameChannels(now, g_binding.settings.standard)) {
      g_binding.settings.standard = now;
      g_binding.changed = true;
      WriteIni();
    }
    taken = 1;
  }
  KurvanDestroy(h);
  return taken;
}

// --- Commands ----------------------------------------------------------------------------

const char* SimTrendNoControllerText(int language) { return kNoController[Lang(language)]; }
const char* SimTrendNoL1readText(int language) { return kNoL1read[Lang(language)]; }
const char* SimTrendSelectTitle(int language) { return kSelectTitle[Lang(language)]; }
const char* SimTrendSelectPrompt(int language) { return kSelectPrompt[Lang(language)]; }
const char* SimTrendSelectCancel(int language) { return kSelectCancel[Lang(language)]; }

bool SimTrendControllerCommand(const SimTrendUi& ui) {
  if (!ControllerPresent()) {
    if (ui.message) ui.message(SIM_TREND_CAPTION, SimTrendNoControllerText(StateLanguage()));
    return SimTrendStandardVisible();
  }
  // Off hides every standard trend shown (several may be), so that the mark goes off.
  if (!SimTrendStandardVisible()) {
    SimTrendShow(SIM_TREND_FAST);
  } else {
    for (int t = 0; t < kStandard; ++t)
      if (SimTrendIsVisible(t)) SimTrendShow(t);
  }
  return SimTrendStandardVisible();
}

int SimTrendBlockCommand(const SimTrendUi& ui) {
  const int language = StateLanguage();
  if (SimTrendIsVisible(SIM_TREND_BLOCK)) {
    SimTrendShow(SIM_TREND_BLOCK);  // hides it
    return 0;
  }
  std::vector<uint16_t> blocks;
  std::vector<std::string> labels;
  for (uint16_t b = 1; b <= FW_TREND_BLOCKS; ++b) {
    if (!ValidBlock(b)) continue;
    blocks.push_back(b);
    labels.push_back(SimTrendBlockLabel(b));
  }
  if (blocks.empty()) {
    if (ui.message) ui.message(SIM_TREND_CAPTION, SimTrendNoL1readText(language));
    return 0;
  }
  size_t chosen = 0;
  if (blocks.size() > 1) {
    if (!ui.selectBlock) return 0;
    std::vector<const char*> items;
    for (const std::string& l : labels) items.push_back(l.c_str());
    const int i = ui.selectBlock(SimTrendSelectTitle(language), SimTrendSelectPrompt(language),
                                 SimTrendSelectCancel(language), items.data(), static_cast<int>(items.size()));
    if (i < 0 || i >= static_cast<int>(blocks.size())) return 0;
    chosen = static_cast<size_t>(i);
  }
  SimTrendSelectBlock(blocks[chosen]);
  return SimTrendShow(SIM_TREND_BLOCK);
}

// --- Across the program's restart ------------------------------------------------------------

bool SimTrendSaveForRestart(const std::string& file) {
  CollectEdits();
  std::vector<uint8_t> out(kRestartHead);
  const unsigned long long started = host::ProcessStartTicks(getpid());
  FW_PutU32(out.data(), kRestartMagic);
  FW_PutU32(out.data() + 4, static_cast<uint32_t>(getpid()));
  FW_PutU32(out.data() + 8, static_cast<uint32_t>(started));
  FW_PutU32(out.data() + 12, static_cast<uint32_t>(started >> 32));
  uint32_t entries = 0;
  for (int t = 0; t < SIM_TREND_COUNT; ++t) {
    const KurvanHandle h = g_binding.trend[t];
    const uint8_t* rec = h ? KurvanLock(h) : nullptr;
    if (!rec) continue;
    std::vector<uint8_t> trend;
    const bool encoded = TrendFileEncode(rec, KurvanBlockBytes(h), &trend) == TREND_FILE_OK;
    KurvanUnlock(h);
    if (!encoded) continue;
    uint8_t head[kRestartEntryHead] = {static_cast<uint8_t>(t), static_cast<uint8_t>(KurvanIsVisible(h) > 0)};
    FW_PutU16(head + 2, t == SIM_TREND_BLOCK ? g_binding.trendBlock : 0);
    FW_PutU32(head + 4, static_cast<uint32_t>(trend.size()));
    out.insert(out.end(), head, head + kRestartEntryHead);
    out.insert(out.end(), trend.begin(), trend.end());
    ++entries;
  }
  FW_PutU32(out.data() + 16, entries);
  return SimWriteFileAtomic(file, out.data(), out.size());
}

int SimTrendTakeRestart(const std::string& file) {
  // At most what the trends can hold: a larger file is none of this program's.
  constexpr size_t kMostBytes = kRestartHead + SIM_TREND_COUNT * (kRestartEntryHead + TREND_MAX_RECORD_BYTES);
  std::vector<uint8_t> in;
  if (std::FILE* f = host::OpenRegularFile(file, "rb")) {
    uint8_t buf[65536];
    for (size_t n; in.size() <= kMostBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      in.insert(in.end(), buf, buf + n);
    std::fclose(f);
  }
  std::remove(file.c_str());
  if (in.size() > kMostBytes) return 0;
  const unsigned long long started = host::ProcessStartTicks(getpid());
  if (!g_binding.created || in.size() < kRestartHead || FW_GetU32(in.data()) != kRestartMagic ||
      FW_GetU32(in.data() + 4) != static_cast<uint32_t>(getpid()) ||
      FW_GetU32(in.data() + 8) != static_cast<uint32_t>(started) ||
      FW_GetU32(in.data() + 12) != static_cast<uint32_t>(started >> 32))
    return 0;
  int taken = 0;
  const uint32_t entries = FW_GetU32(in.data() + 16);
  size_t at = kRestartHead;
  for (uint32_t e = 0; e < entries && in.size() - at >= kRestartEntryHead; ++e) {
    const uint8_t* head = in.data() + at;
    const int t = head[0];
    const bool shown = head[1] != 0;
    const uint32_t length = FW_GetU32(head + 4);
    at += kRestartEntryHead;
    if (length > in.size() - at) break;
    KurvanHandle samples = 0;
    const bool read = t < SIM_TREND_COUNT &&
                      TrendFileParse(in.data() + at, length, g_binding.instance, &samples) == TREND_FILE_OK;
    at += length;
    if (!read) continue;
    if (t == SIM_TREND_BLOCK) {
      DropWaitingBlock();
      g_binding.waitingBlock = {FW_GetU16(head + 2), shown, samples};
      continue;
    }
    if (g_binding.trend[t] && TakeSamples(g_binding.trend[t], samples)) {
      ++taken;
      if (shown) SimTrendShow(t);
    }
    KurvanDestroy(samples);
  }
  return taken;
}
