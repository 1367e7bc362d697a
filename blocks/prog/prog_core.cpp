/*
 * The shared cycle of the setpoint programmers: PROG_Run, PROG_Init and PROG_Param work over a
 * ProgVariant that supplies each type's input and output positions and optional hooks. Each run
 * takes the page's inputs, then works on a copy of the state copy in use. It resolves the first
 * and the current data block and waits out a settle count before the chain is loaded. It then
 * either recounts after a changed data block, or turns commands into a state and executes it.
 * PROG_WalkChain sums the program time and finds the last segment; PROG_SegmentStep advances
 * segments, waits and ends; the outputs, the page record and the switch of the copy in use close
 * the cycle.
 */
#include "blocks/prog/prog_core.h"

#include <cmath>
#include <cstring>

#include "blocks/block_family.h"
#include "runtime/fb_schedule.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_image.h"
#include "runtime/fw_numeric.h"

namespace {

// Each segment takes two float parameters, its time and its value, so a data block needs twenty
// floats; PROG_ResolveData rejects smaller layouts.
constexpr uint16_t kDataFloats = 2 * PROG_SEGMENTS_PER_BLOCK;

// Work words each data type needs for its own state.
uint16_t dataWorkWords(uint16_t type) {
  // 0 stands for "not a data type"; PROG_IsDataType and PROG_ResolveData rely on it.
  switch (type) {
    case BLK_TYPE_APROGD: return PROG_APROGD_WORK_WORDS;
    case BLK_TYPE_APRGD2: return PROG_APRGD2_WORK_WORDS;
    case BLK_TYPE_DPROGD: return PROG_DPROGD_WORK_WORDS;
    default: return 0;
  }
}

// Relies on the wait types being numbered contiguously from PROG_SEG_TIME_WAIT to
// PROG_SEG_STEP_WAIT.
bool isWaitType(uint16_t t) { return t >= PROG_SEG_TIME_WAIT && t <= PROG_SEG_STEP_WAIT; }
bool isStepType(uint16_t t) { return t == PROG_SEG_STEP || t == PROG_SEG_STEP_WAIT; }

// Offset in 16-bit words from the heap base, since the arithmetic is on uint16_t pointers; p must
// point into the instance heap.
uint32_t heapOffset(const void* p) {
  return static_cast<uint32_t>(static_cast<const uint16_t*>(p) - g_fbStore.instanceHeap);
}

float startValueOfProgram(const ProgCycle& c) { return c.L.fp[0]; }  // Wp 0 / D 0

float dtOf(const ProgCycle& c) { return c.own->dt; }

bool runOutput(const ProgCycle& c) { return c.doutValue(c.v->io.doRun) != 0; }
bool resetOutput(const ProgCycle& c) { return c.doutValue(c.v->io.doReset) != 0; }

// A digital command input, or the page's command while the input is unconnected.
bool commandOf(const ProgCycle& c, uint8_t input, uint16_t pageCommand) {
  return c.diConnected(input) ? c.di(input) != 0 : pageCommand != 0;
}

bool manualReleased(const ProgCycle& c) {
  return c.diConnected(c.v->io.diManfree) && c.di(c.v->io.diManfree) != 0;
}

// Type 0 accepts any data type; when dataBlock is 0 or no longer resolves, c.data stays the empty,
// invalid ProgData.
void resolveCurrent(ProgCycle& c) {
  c.data = ProgData{};
  if (c.s->dataBlock) PROG_ResolveData(c.s->dataBlock, 0, &c.data);
}

void clampOutputAtZero(ProgCycle& c, uint8_t output) {
  if (output == PROG_NONE) return;
  // The negated comparison also clamps a NaN output to 0.
  if (!(c.out(output) >= 0.0f)) c.setOut(output, 0.0f);
}

// ---------------------------------------------------------------------------------------
// The chain

// Clears the changed flags from the first data block up to (not including) `upTo`.
void clearChangedBefore(const ProgData& first, uint16_t upTo) {
  ProgData d = first;
  // Bounded by FB_MAX_BLOCK steps so that a looping chain cannot hang the cycle; the block `upTo`
  // keeps its flag, because the walk from it in recount clears it.
  for (unsigned steps = 0; steps < FB_MAX_BLOCK && d.block != upTo; ++steps) {
    d.st->changed = 0;
    ProgData n;
    if (!PROG_ResolveData(PROG_DataNext(d), d.L.type, &n)) break;
    d = n;
  }
}

// Clears the visited flags that a walk from `from` set.
void clearVisited(const ProgData& from) {
  ProgData d = from;
  // A walk from `from` set visited on each block it passed, so the clearing stops at the first
  // clear flag; in a loop that is the already cleared `from`.
  for (unsigned steps = 0; steps < FB_MAX_BLOCK && d.st->visited; ++steps) {
    d.st->visited = 0;
    ProgData n;
    if (!PROG_ResolveData(PROG_DataNext(d), d.L.type, &n)) break;
    d = n;
  }
}

// The recount after a data block changed: from the current block and segment on, keeping
// what was counted before it.
void recount(ProgCycle& c, const ProgData& first) {
  // Blocks before the current one are not walked again, so their flags are cleared here. The walk
  // from the current segment with timeBefore keeps the time already counted and adds the current
  // segment and everything after it.
  FbProgState& s = *c.s;
  clearChangedBefore(first, c.data.block);
  PROG_WalkChain(c, c.data, s.segment, s.timeBefore);
  if (resetOutput(c)) return;  // the reset shows the program from its start
  PROG_SetRemaining(c);
  const unsigned i = s.segment % PROG_SEGMENTS_PER_BLOCK;
  // The edit may have removed the current segment; only a segment that still exists takes its new
  // duration.
  if (c.data.valid() && i < c.data.st->segments) {
    s.duration = PROG_SegDuration(c, c.data, i);
    // The new end value and ramp apply only while the segment is unfinished; otherwise the next
    // segment step moves on.
    if (s.elapsed.get() < s.duration.get()) {
      c.own->endValue = PROG_SegValue(c.data, i);
      PROG_RestartRamp(c, s.setpoint);
    }
  }
}

// Loads the program: the first data block becomes current and the chain is walked.
void loadProgram(ProgCycle& c, bool firstValid, ProgData& first) {
  FbProgState& s = *c.s;
  // Without a usable first block the chain is invalid, and PROG_Run resets the program at the end
  // of the cycle.
  if (!firstValid) {
    s.chainStatus = PROG_CHAIN_INVALID;
    return;
  }
  PROG_SetCurrentData(c, first);
  s.lastSegment = 0;
  s.total = 0.0f;
  // previous 0 makes PROG_SegStart take the program start value for the first segment.
  first.st->previous = 0;
  PROG_WalkChain(c, first, 0, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Commands and states

// The function key: its state drives "fkey" directly ("Switch") or pulses it for one cycle
// on every change ("Pulse", "ProgCtrl").
void functionKey(ProgCycle& c) {
  // In "Pulse" mode a key going 0 to 1 sets fkey for one cycle and the next cycle clears it; 1 to
  // 0 pulses again.
  ProgOwn& o = *c.own;
  const uint16_t key = o.keyState ? 1 : 0;
  const uint16_t mode = c.value(PROG_WV_FKEY);
  c.setDout(c.v->io.doFkey, mode == PROG_FKEY_SWITCH ? key : (key != o.keyPrevious ? 1 : 0));
  o.keyPrevious = key;
}

// The first data block holds no segment, or is not a data block of the type.
bool emptyProgram(const ProgVariant& v, const ProgData& first) {
  return !PROG_AcceptsData(v, first.L.type) || first.st->segments == 0;
}

// Returns the state to execute. The order sets priority: reset command, empty program, preset,
// search, run or stop. presetDue and searchDue may change state (searchDue saves the state and
// takes the page command), so they are asked only when no earlier branch applied.
uint16_t evaluateCommands(ProgCycle& c, const ProgData& first) {
  const ProgVariant& v = *c.v;
  const ProgIo& io = v.io;
  ProgOwn& o = *c.own;
  uint16_t a = c.s->state;

  functionKey(c);
  // In "ProgCtrl" mode the key pulse starts a reset program, restarts an ended one through a reset
  // request, and otherwise toggles the page's run command.
  if (c.value(PROG_WV_FKEY) == PROG_FKEY_PROGCTRL && c.doutValue(io.doFkey)) {
    if ((a == PROG_RESET_REQUEST || a == PROG_RESET) && !runOutput(c)) {
      o.pageRun = 1;
    } else if (a == PROG_END) {
      a = PROG_RESET_REQUEST;
    } else {
      o.pageRun = runOutput(c) ? 0 : 1;
    }
  }
  c.setDout(io.doRun, commandOf(c, io.diRun, o.pageRun) ? 1 : 0);

  if (commandOf(c, io.diReset, o.pageReset)) {
    a = PROG_RESET_REQUEST;
    o.pageReset = 0;
  } else if (emptyProgram(v, first)) {
    a = PROG_RESET_REQUEST;
  } else if (v.presetDue && c.s->chainStatus != PROG_CHAIN_INVALID && v.presetDue(c)) {
    a = PROG_PRESET;
  } else if (v.searchDue && v.searchDue(c, a)) {
    a = PROG_SEARCH;
  } else if (runOutput(c)) {
    if (a == PROG_RESET) a = PROG_START;
    else if (a == PROG_STOPPED) a = PROG_RUNNING;
  } else if (a == PROG_RUNNING) {
    a = PROG_STOPPED;
  }
  // Stored after searchDue, so the next cycle's edge test compares with this cycle's input.
  if (io.diSearch != PROG_NONE) o.searchPrevious = c.di(io.diSearch) ? 1 : 0;
  return a;
}

void storeClock(FbProgState& s) {
  const FwClockFields& t = g_fwClock.now;
  // The year is kept as two digits to fit a word field.
  const uint16_t fields[7] = {t.hour,  t.minute, t.second, t.day, t.month,
                              static_cast<uint16_t>(t.year % 100), t.weekday};
  std::memcpy(s.clock, fields, sizeof fields);
}

// State 3: reset, back to state 1 with the run output off, the first block current. A
// search that was asked for or is walking ends with it.
void resetRequest(ProgCycle& c, const ProgData& first) {
  // Ending a pending or walking search here keeps it from resuming after the reset.
  c.own->searchRequest = 0;
  c.own->searchWalk = 0;
  PROG_Reset(c);
  c.s->state = PROG_RESET;
  c.setDout(c.v->io.doRun, 0);
  PROG_SetCurrentData(c, first);
}

void start(ProgCycle& c) {
  FbProgState& s = *c.s;
  c.setDout(c.v->io.doReset, 0);
  c.setDout(c.v->io.doEnd, 0);
  // A start on an invalid chain falls back to reset with the run output off.
  if (s.chainStatus == PROG_CHAIN_INVALID) {
    s.state = PROG_RESET;
    c.setDout(c.v->io.doRun, 0);
    return;
  }
  // Takes the segment's duration and end value; the ramp then runs from the present setpoint.
  PROG_TakeSegment(c);
  PROG_RestartRamp(c, s.setpoint);
  // Without ramps the segment's value holds from its start on.
  if (!c.v->ramps) s.setpoint = c.own->endValue;
  // For APROG this raises a search request that searchDue takes in the next cycle.
  if (c.v->startSearch) c.v->startSearch(c);
  s.state = PROG_RUNNING;
}

void running(ProgCycle& c) {
  FbProgState& s = *c.s;
  const ProgIo& io = c.v->io;
  PROG_GrossTime(c);
  // Time stands while the halt input is set or the segment has no duration. elapsed is ticks times
  // dt rather than a running sum, so rounding does not accumulate: with dt 0.25, 4 ticks give
  // exactly 1.0.
  if (c.di(io.diHalt) == 0 && s.duration.get() != 0.0f) {
    const float dt = dtOf(c);
    s.ticks = s.ticks + 1;
    s.elapsed = static_cast<float>(s.ticks.get()) * dt;
    c.setOut(io.aoTNetto, s.timeBefore + s.elapsed);
    s.rampTicks = s.rampTicks + 1;
    s.rampElapsed = static_cast<float>(s.rampTicks.get()) * dt;
  }
  PROG_SetRemaining(c);
  PROG_SegmentStep(c);
}

void end(ProgCycle& c) {
  c.setDout(c.v->io.doEnd, 1);
  // "Stop" ends with the page's run command off; "Reset" resets but leaves the run command, so a
  // program still commanded to run goes from reset to start in the next cycle and repeats; the
  // third choice does both.
  switch (c.value(PROG_WV_PEND)) {
    case PROG_PEND_STOP:
      c.own->pageRun = 0;
      break;
    case PROG_PEND_RESET:
      PROG_Reset(c);
      c.s->state = PROG_RESET;
      break;
    default:
      c.own->pageRun = 0;
      PROG_Reset(c);
      c.s->state = PROG_RESET;
      break;
  }
}

void execute(ProgCycle& c, uint16_t a, const ProgData& first) {
  FbProgState& s = *c.s;
  const ProgVariant& v = *c.v;
  // The state is stored first; the handlers below may overwrite it.
  s.state = a;
  switch (a) {
    case PROG_RESET: PROG_Reset(c); break;
    case PROG_STOPPED:
      c.setDout(v.io.doRun, 0);
      PROG_GrossTime(c);
      break;
    case PROG_START: start(c); break;
    case PROG_RUNNING: running(c); break;
    case PROG_PRESET:
      // A variant without preset or search treats these states as a reset request.
      if (!v.preset) return resetRequest(c, first);
      v.preset(c);
      // In the preset state the step below does not advance the segment, but it can still wait or
      // end.
      PROG_SegmentStep(c);
      break;
    case PROG_END: end(c); break;
    case PROG_SEARCH:
      if (!v.search) return resetRequest(c, first);
      v.search(c);
      break;
    case PROG_WAIT:
      PROG_GrossTime(c);
      PROG_SegmentStep(c);
      break;
    // POWER_UP has been replaced by the saved state in PROG_Run before this.
    default: resetRequest(c, first); break;  // 3, and any state not in use
  }
}

// ---------------------------------------------------------------------------------------
// Outputs and the page

void commonOutputs(ProgCycle& c) {
  const FbProgState& s = *c.s;
  const ProgIo& io = c.v->io;
  // Segment number 0 marks a program at its very start; otherwise it is 1-based.
  const bool atStart = s.state == PROG_RESET && s.elapsed.get() == 0.0f && s.segment == 0;
  c.setOut(io.aoSegNo, atStart ? 0.0f : static_cast<float>(s.segment + 1u));
  clampOutputAtZero(c, io.aoTRest);
  if (resetOutput(c)) {
    c.setOut(io.aoSegRes, 0.0f);
  } else {
    // Remaining segment time, clamped at 0: duration 5 with elapsed 5.2 shows 0.
    c.setOut(io.aoSegRes, s.duration - s.elapsed);
    clampOutputAtZero(c, io.aoSegRes);
  }
  c.setOut(io.aoWEnd, c.own->endValue);
}

// Edit limits of the page fields.
void pageLimits(ProgCycle& c) {
  ProgPage& p = c.w->page;
  const bool byTime = c.word(c.v->io.wpPMode) == 1;
  // The same bounds as request 304: a time from 0 to 959999, or a segment number from 1 to 999.
  p.presetMin = byTime ? 0.0f : 1.0f;
  p.presetMax = byTime ? PROG_ENDLESS_TIME : 999.0f;
  p.presetFromInput = c.diConnected(c.v->io.diPreset) ? 1 : 0;
  p.progNoMax = PROG_RecMax(c);
}

uint16_t pageState(const ProgCycle& c) {
  // An invalid chain outranks every other page state, and reset outranks search.
  if (c.s->chainStatus == PROG_CHAIN_INVALID) return PROG_PAGE_ERROR;
  if (resetOutput(c)) return PROG_PAGE_RESET;
  if (c.s->state == PROG_SEARCH) return PROG_PAGE_SEARCH;
  return runOutput(c) ? PROG_PAGE_RUN : PROG_PAGE_STOPPED;
}

void publish(ProgCycle& c) {
  ProgPage& p = c.w->page;
  const FbProgState& s = *c.s;
  const ProgIo& io = c.v->io;
  p.hide = c.di(io.diHide) ? 1 : 0;
  p.lock = c.di(io.diLock) ? 1 : 0;
  p.manual = c.doutValue(io.doManual);
  const unsigned i = s.segment % PROG_SEGMENTS_PER_BLOCK;
  // Under reset, or without a current block, the page shows the program's start value.
  p.startValue = resetOutput(c) || !c.data.valid() ? startValueOfProgram(c)
                                                   : PROG_SegStart(c, c.data, i);
  p.endValue = c.own->endValue;
  p.tRest = c.out(io.aoTRest);
  p.tNetto = c.out(io.aoTNetto);
  const bool presetBySegment = c.doutValue(io.doPreset) && c.word(io.wpPMode) == 0;
  // While a preset by segment is active, the remaining segment time is shown as no value.
  p.segRes = presetBySegment ? FW_NO_VALUE : c.out(io.aoSegRes);
  p.xVal = c.aiConnected(io.aiXVal) ? c.ai(io.aiXVal) : FW_NO_VALUE;
  p.presetValue = c.own->presetValue;
  uint32_t segNo = s.segment + 1u;
  // At the end SegmentStep counts past the last segment, so the shown number is clamped to the
  // last one, except for an endless program.
  if (s.chainStatus != PROG_CHAIN_ENDLESS && segNo > s.lastSegment + 1u) segNo = s.lastSegment + 1u;
  p.segNo = static_cast<uint16_t>(segNo);
  p.progNo = FW_FloatToU16(c.out(io.aoProgNo));
  // The program number can be edited only in reset and when it does not come from the input.
  p.progNoFixed = c.own->progNoFromInput || s.state != PROG_RESET ? 1 : 0;
  p.pageState = pageState(c);
  p.manualLocked = manualReleased(c) ? 0 : 1;
  // 2 at the end, 1 while halted, else 0.
  p.runStatus = c.doutValue(io.doEnd) ? 2 : (c.di(io.diHalt) ? 1 : 0);
  p.timeUnit = c.value(PROG_WV_TURBO);
  PROG_MasterSlave(c);
  p.pShow = c.diConnected(io.diPShow) && c.di(io.diPShow) && s.chainStatus != PROG_CHAIN_INVALID;
  if (c.v->publish) c.v->publish(c);
  p.updated = 1;
}

// The page's requests and commands, each taken once.
void takePageInputs(ProgCycle& c) {
  // Each request is cleared before it is acted on, so a refused value is dropped, not retried.
  ProgPage& p = c.w->page;
  ProgOwn& o = *c.own;
  const ProgVariant& v = *c.v;
  if (p.manualValueRequest) {
    p.manualValueRequest = 0;
    // A new manual value counts only while manual operation is on.
    if (c.doutValue(v.io.doManual) && v.setManualValue) v.setManualValue(c, p.newManualValue);
  }
  if (p.manualRequest) {
    const bool on = p.manualRequest == PROG_MANUAL_ON;
    p.manualRequest = PROG_MANUAL_KEEP;
    // Manual operation switches only while the "Manfree" input is connected and set.
    if (manualReleased(c)) c.setDout(v.io.doManual, on ? 1 : 0);
  }
  if (p.presetRequest) {
    p.presetRequest = 0;
    const float x = p.newPresetValue;
    // A connected preset input overrides the page; values outside the page's limits are ignored.
    if (!c.diConnected(v.io.diPreset) && x >= p.presetMin.get() && x <= p.presetMax.get()) {
      o.presetValue = x;
      o.presetRequest = 1;
    }
  }
  if (p.progNoRequest) {
    p.progNoRequest = 0;
    const float n = p.newProgNo;
    if (!o.progNoFromInput && n >= 1.0f && n <= PROG_RecMax(c)) o.progNo = n;
  }
  if (p.listRequest) {
    const uint16_t n = p.listRequest;
    p.listRequest = 0;
    PROG_ListProgram(c, n);
  }
  if (p.command) {
    const uint16_t command = p.command, argument = p.commandArg;
    p.command = PROG_CMD_NONE;
    switch (command) {
      case PROG_CMD_STOP: o.pageRun = 0; break;
      case PROG_CMD_RUN: o.pageRun = 1; break;
      case PROG_CMD_RESET: o.pageReset = 1; break;
      default:
        PROG_PageCommand(c, command, argument);
        break;
    }
  }
}

// Pending parameters: the floats, then the words; the page limits follow a save that left
// nothing pending.
void applyPending(ProgCycle& c) {
  // Floats are applied before words. The page limits are recomputed only after a save that left
  // nothing pending for the block, so they follow the complete new set, such as a changed PMode.
  const uint16_t block = c.L.block;
  const uint8_t floats = FB_ApplyPendingFloats(block);
  const uint8_t words = FB_ApplyPendingWords(block);
  if ((floats == FB_APPLY_SAVED || words == FB_APPLY_SAVED) && !g_fbPending.floats[block] &&
      !g_fbPending.words[block]) {
    pageLimits(c);
  }
}

// ---------------------------------------------------------------------------------------
// Requests

// A plain check of a short value against a limit record's bounds.
bool shortAllowed(int16_t x, const FwShortLimit* r, uint16_t block) {
  // minFn and maxFn compute bounds from the block and the value itself; a missing record allows
  // nothing.
  if (!r) return false;
  const int16_t max = r->maxFn ? r->maxFn(block, x) : r->max;
  const int16_t min = r->minFn ? r->minFn(block, x) : r->min;
  return x >= min && x <= max;
}

// Checks every word, then every float, and stores nothing unless all pass. Words sit 2 bytes apart
// after the header and floats 4 bytes apart after them. The bad index is 1-based over words then
// floats: with six words, a bad second float gives 8.
uint8_t wholeSet(ProgCycle& c, const FbParamRequest* r, uint16_t* bad) {
  const FbTypeRecord* rec = FB_GetType(c.L.type);
  const FbLimitTable* limits = rec ? rec->limits : nullptr;
  const uint16_t nW = c.L.wordParams, nF = c.L.floatParams;
  constexpr uint16_t kMaxFloats = 8;
  // kMaxFloats bounds the local array; a type with more floats or a short limit table is refused.
  if (!limits || nF > kMaxFloats || limits->wordParams.size() < nW ||
      limits->floatParams.size() < nF) {
    return FB_ERR_UNKNOWN_ID;
  }
  if (const uint8_t h = FB_CheckRequestHeader(r, nW + 1, nF)) return h;
  const uint16_t block = c.L.block;
  for (uint16_t i = 0; i < nW; ++i) {
    const auto x = static_cast<int16_t>(r->u16(FB_REQUEST_ITEMS + 2u * i));
    if (!shortAllowed(x, &limits->wordParams[i], block)) {
      *bad = static_cast<uint16_t>(i + 1);
      return FB_ERR_LIMITS;
    }
  }
  float values[kMaxFloats] = {};
  const uint32_t floatsAt = FB_REQUEST_ITEMS + 2u * nW;
  for (uint16_t j = 0; j < nF; ++j) values[j] = r->f32(floatsAt + 4u * j);
  uint16_t badFloat = 0;
  if (c.v->checkFloatSet) {
    badFloat = c.v->checkFloatSet(block, values);
  } else {
    for (uint16_t j = 0; j < nF && !badFloat; ++j) {
      if (!FW_CheckFloatLimit(values[j], &limits->floatParams[j], block)) badFloat = j + 1;
    }
  }
  if (badFloat) {
    *bad = static_cast<uint16_t>(nW + badFloat);
    return FB_ERR_LIMITS;
  }
  FB_StoreWholeSet(r);
  return FB_OK;
}

// A 0/1 command of the page (500, 501, 502) while its input is unconnected.
uint8_t pageCommandRequest(const ProgCycle& c, uint8_t input, uint16_t value, uint16_t* command) {
  // While the input is connected it drives the command, so the page may not set it.
  if (c.diConnected(input)) return FB_ERR_NOT_NOW;
  if (value > 1) return FB_ERR_LIMITS;
  *command = value;
  return FB_OK;
}

uint8_t statusByte(const ProgCycle& c) {
  const ProgIo& io = c.v->io;
  // Bits: 1 run, 2 end, 4 reset, 8 invalid chain, 16 endless chain.
  uint8_t b = 0;
  if (c.doutValue(io.doRun)) b |= 1;
  if (c.doutValue(io.doEnd)) b |= 2;
  if (c.doutValue(io.doReset)) b |= 4;
  if (c.s->chainStatus == PROG_CHAIN_INVALID) b |= 8;
  if (c.s->chainStatus == PROG_CHAIN_ENDLESS) b |= 16;
  return b;
}

uint8_t sharedParam(ProgCycle& c, FbParamRequest* r, uint16_t* bad) {
  const ProgVariant& v = *c.v;
  ProgOwn& o = *c.own;
  const uint16_t block = c.L.block;
  const int16_t id = r->id();
  const uint16_t word = r->u16(FB_REQUEST_VALUE);
  const float f = r->f32(FB_REQUEST_VALUE);
  switch (id) {
    case 0:
      // Answers "absent" until PROG_Init has run.
      if (!o.started) return FB_ERR_ABSENT;
      r->setU8(FB_REQUEST_VALUE, statusByte(c));
      return FB_OK;
    case 300:
      if (o.progNoFromInput) return FB_ERR_NOT_NOW;
      if (!(f >= 1.0f && f <= PROG_RecMax(c))) return FB_ERR_LIMITS;
      o.progNo = f;
      return FB_OK;
    case -300:
      r->setF32(FB_REQUEST_VALUE, o.progNo);
      return FB_OK;
    case 304: {
      // Preset requests exist only for variants with a preset check.
      if (!v.presetDue) break;
      if (c.diConnected(v.io.diPreset)) return FB_ERR_NOT_NOW;
      const bool byTime = c.word(v.io.wpPMode) == PROG_PMODE_TIME;
      const float lo = byTime ? 0.0f : 1.0f, hi = byTime ? PROG_ENDLESS_TIME : 999.0f;
      if (!(f >= lo && f <= hi)) return FB_ERR_LIMITS;
      o.presetValue = f;
      o.presetRequest = 1;
      return FB_OK;
    }
    case -304:
      if (!v.presetDue) break;
      r->setF32(FB_REQUEST_VALUE, o.presetValue);
      return FB_OK;
    case 305:
      if (!c.doutValue(v.io.doManual)) return FB_OK;  // ignored without manual operation
      if (!v.setManualValue) return FB_ERR_UNKNOWN_ID;
      return v.setManualValue(c, f);
    case 500: return pageCommandRequest(c, v.io.diRun, word, &o.pageRun);
    case 501: return pageCommandRequest(c, v.io.diReset, word, &o.pageReset);
    case 503:
      if (word > 1) return FB_ERR_LIMITS;
      o.keyState = word;
      return FB_OK;
    case 504:
      if (!manualReleased(c)) return FB_ERR_NOT_NOW;
      if (word > 1) return FB_ERR_LIMITS;
      c.setDout(v.io.doManual, word);
      return FB_OK;
    case -500: r->setU16(FB_REQUEST_VALUE, o.pageRun); return FB_OK;
    case -501: r->setU16(FB_REQUEST_VALUE, o.pageReset); return FB_OK;
    case -503: r->setU16(FB_REQUEST_VALUE, o.keyState); return FB_OK;
    case -504: r->setU16(FB_REQUEST_VALUE, c.doutValue(v.io.doManual)); return FB_OK;
    case FB_ID_WHOLE_SET: return wholeSet(c, r, bad);
    case FB_ID_ALL_VALUES: return FB_ParamAllValues(r, bad);
    default: break;
  }
  // Ids not handled above are looked up in the variant's table of outputs, then in the generic
  // float, word and word-value id ranges.
  for (uint16_t k = 0; k < v.readIdCount; ++k) {
    if (v.readIds[k].id == id) {
      r->setF32(FB_REQUEST_VALUE, c.out(v.readIds[k].output));
      return FB_OK;
    }
  }
  if (id >= FB_ID_FLOAT && id < FB_ID_FLOAT + c.L.floatParams) {
    return FB_ParamFloat(block, static_cast<uint16_t>(id - FB_ID_FLOAT), f);
  }
  if (id >= FB_ID_WORD && id < FB_ID_WORD + c.L.wordParams) {
    return FB_ParamWord(block, static_cast<uint16_t>(id - FB_ID_WORD), word);
  }
  if (id >= FB_ID_WORD_VALUE && id < FB_ID_WORD_VALUE + c.L.wordValues) {
    return FB_ParamWordValue(block, static_cast<uint16_t>(id - FB_ID_WORD_VALUE), word);
  }
  return FB_ERR_UNKNOWN_ID;
}

}  // namespace

uint8_t PROG_ReadManualHalt(const ProgCycle& c, FbParamRequest* r) {
  if (!c.own->started) return FB_ERR_ABSENT;
  const ProgIo& io = c.v->io;
  // 0 to 3: manual operation adds 2, the halt input 1.
  r->setU8(FB_REQUEST_VALUE, static_cast<uint8_t>((c.doutValue(io.doManual) ? 2 : 0) +
                                                  (c.di(io.diHalt) ? 1 : 0)));
  return FB_OK;
}

// ---------------------------------------------------------------------------------------
// Data blocks seen from the programmer

uint16_t PROG_BlockNumber(float value) {
  // 0 means "no block"; it is the answer for any value outside 1 .. FB_MAX_BLOCK.
  if (!(value >= 1.0f && value < FB_MAX_BLOCK + 1.0f)) return 0;  // also NaN
  return FW_FloatToU16(value);
}

bool PROG_IsDataType(uint32_t type) {
  // Types above 0xFFFF are refused before the narrowing, so they cannot alias a data type.
  return type <= 0xFFFF && dataWorkWords(static_cast<uint16_t>(type)) != 0;
}

bool PROG_ResolveData(uint16_t block, uint16_t type, ProgData* out) {
  FbLayout L;
  if (block == 0 || !FB_GetLayout(block, &L)) return false;
  const uint16_t need = dataWorkWords(L.type);
  // A non-zero `type` keeps a chain to one data type. The layout must hold the type's work words,
  // twenty floats, an input and an output, and for APRGD2 ten words for the segment types.
  if (need == 0 || (type != 0 && L.type != type) || L.workWords < need ||
      L.floatParams < kDataFloats || L.analogInputs < 1 || L.analogOutputs < 1 ||
      (L.type == BLK_TYPE_APRGD2 && L.wordParams < PROG_SEGMENTS_PER_BLOCK)) {
    return false;
  }
  out->L = L;
  out->st = reinterpret_cast<ProgDataState*>(L.work);
  out->block = static_cast<uint16_t>(block);
  return true;
}

ProgDataState* PROG_DataState(uint32_t block) {
  ProgData d;
  return block <= FB_MAX_BLOCK && PROG_ResolveData(static_cast<uint16_t>(block), 0, &d) ? d.st
                                                                                        : nullptr;
}

uint16_t PROG_DataNext(const ProgData& d) {
  // DPROGD's work words end before `next`, so its next block is read from its input directly.
  if (d.L.type == BLK_TYPE_DPROGD) return PROG_BlockNumber(FB_ReadAnalogRef(d.L.ai[0]));
  return d.st->next;
}

bool PROG_FirstData(const ProgCycle& c, ProgData* out) {
  // The first block comes from the "DBlock" input and must be a type the variant accepts.
  const uint16_t first = PROG_BlockNumber(c.ai(c.v->io.aiDBlock));
  ProgData d;
  if (!PROG_ResolveData(first, 0, &d) || !PROG_AcceptsData(*c.v, d.L.type)) return false;
  *out = d;
  return true;
}

uint16_t PROG_SegType(const ProgData& d, unsigned i) {
  // Only APRGD2 carries segment types, in its word parameters; the others count as plain time
  // segments.
  return d.L.type == BLK_TYPE_APRGD2 ? d.L.wp[i] : uint16_t{PROG_SEG_TIME};
}

float PROG_SegStart(const ProgCycle& c, const ProgData& d, unsigned i) {
  // A segment starts at its predecessor's end value. In a later APROGD block, segment 0 starts at
  // segment 9 of the previous block. The first block has previous 0 and starts at Wp 0 or D 0;
  // APRGD2 keeps its own start field.
  if (i > 0) return PROG_SegValue(d, i - 1);
  if (d.L.type == BLK_TYPE_APRGD2) return d.st->start;
  ProgData previous;
  if (d.st->previous && PROG_ResolveData(d.st->previous, d.L.type, &previous)) {
    return PROG_SegValue(previous, PROG_SEGMENTS_PER_BLOCK - 1);
  }
  return startValueOfProgram(c);
}

float PROG_Duration(float time, float end, float start, uint16_t type) {
  // For rate segments `time` is a rate: from 20 to 80 at rate 2 lasts 30. A rate of 0 or less
  // gives duration 0.
  if (type == PROG_SEG_RATE || type == PROG_SEG_RATE_WAIT) {
    return time > 0.0f ? std::fabs(end - start) / time : 0.0f;
  }
  return time;
}

float PROG_SegDuration(const ProgCycle& c, const ProgData& d, unsigned i) {
  return PROG_Duration(PROG_SegTime(d, i), PROG_SegValue(d, i), PROG_SegStart(c, d, i),
                       PROG_SegType(d, i));
}

void PROG_SetCurrentData(ProgCycle& c, const ProgData& d) {
  FbProgState& s = *c.s;
  c.data = d;
  s.dataBlock = d.block;
  // The state copy records where the current segment's pairs and state live in the heap; `types`
  // is 0 except for APRGD2.
  s.segments = heapOffset(d.L.fp);
  s.types = d.L.type == BLK_TYPE_APRGD2 ? heapOffset(d.L.wp) : 0u;
  s.dataState = heapOffset(d.L.work);
}

void PROG_WalkChain(ProgCycle& c, const ProgData& from, uint16_t segment, float timeBefore) {
  FbProgState& s = *c.s;
  const unsigned inBlock = segment % PROG_SEGMENTS_PER_BLOCK;
  // Example: segment 23 gives inBlock 3 and 20 segments counted before `from`.
  uint32_t counted = segment - inBlock;  // segments of the blocks before `from`
  float total = timeBefore;
  bool ended = false;
  uint16_t status = PROG_CHAIN_INVALID;
  ProgData d = from;
  uint16_t previous = 0;
  // Bounded by FB_MAX_BLOCK steps; if the bound runs out, the status stays invalid.
  for (unsigned steps = 0; steps < FB_MAX_BLOCK; ++steps) {
    ProgDataState& st = *d.st;
    // Meeting a visited block closes a loop: with an end marker seen before, the program ends
    // normally, without one it repeats endlessly.
    if (st.visited) {
      status = ended ? PROG_CHAIN_OK : PROG_CHAIN_ENDLESS;
      break;
    }
    st.visited = 1;
    st.changed = 0;
    // Rewrites each later block's back link, which PROG_SegStart and the search use.
    if (steps > 0) st.previous = previous;
    // After the end marker the walk goes on only to detect loops and does not count time or
    // segments.
    if (!ended) {
      if (steps == 0) {
        // The first block adds the durations from the starting segment on; later blocks add their
        // precomputed sums.
        for (unsigned i = inBlock; i < st.segments; ++i) total += PROG_SegDuration(c, d, i);
      } else {
        total += st.sum;
      }
      counted += st.segments;
      ended = st.endMarker != 0;
    }
    ProgData n;
    if (st.lastInChain || !PROG_ResolveData(PROG_DataNext(d), from.L.type, &n)) {
      // A chain that runs out without an end marker is invalid.
      status = ended ? PROG_CHAIN_OK : PROG_CHAIN_INVALID;
      break;
    }
    previous = d.block;
    d = n;
  }
  clearVisited(from);
  s.chainStatus = status;
  s.total = total;
  // Example: blocks of 10 and 4 segments with the end marker in the second give 14 counted and
  // last segment 13; the value is clamped to 0xFFFF.
  s.lastSegment =
      counted == 0 ? 0 : static_cast<uint16_t>(counted - 1 > 0xFFFF ? 0xFFFF : counted - 1);
}

void PROG_TakeSegment(ProgCycle& c) {
  FbProgState& s = *c.s;
  const unsigned i = s.segment % PROG_SEGMENTS_PER_BLOCK;
  if (c.data.valid() && s.chainStatus != PROG_CHAIN_INVALID) {
    s.duration = PROG_SegDuration(c, c.data, i);
    c.own->endValue = PROG_SegValue(c.data, i);
  } else {
    // Without usable data the segment has no duration and its end value is the present setpoint,
    // so nothing moves.
    s.duration = 0.0f;
    c.own->endValue = s.setpoint;
  }
}

void PROG_RestartRamp(ProgCycle& c, float from) {
  FbProgState& s = *c.s;
  s.rampStart = from;
  // The ramp covers the segment's remaining time: duration 10, elapsed 4, from 30 to end 60 gives
  // a delta of 30 over 6.
  s.rampDelta = c.own->endValue - from;
  s.rampTime = s.duration - s.elapsed;
  s.rampTicks = 0;
  s.rampElapsed = 0.0f;
}

void PROG_GrossTime(ProgCycle& c) {
  FbProgState& s = *c.s;
  const float dt = dtOf(c);
  s.grossCount = static_cast<uint16_t>(s.grossCount + 1);
  // A unit completes after 1/dt cycles: with dt 0.25, every fourth cycle adds one unit and resets
  // the count.
  if (static_cast<float>(s.grossCount) >= 1.0f / dt) {
    s.grossUnits = s.grossUnits + 1.0f;
    s.grossCount = 0;
  }
  // Also in the cycle that completes a unit, so that the gross time never stands still.
  c.setOut(c.v->io.aoTBrutt, static_cast<float>(s.grossCount) * dt + s.grossUnits);
}

void PROG_SegmentStep(ProgCycle& c) {
  FbProgState& s = *c.s;
  const ProgVariant& v = *c.v;
  const ProgIo& io = v.io;
  const uint16_t state = s.state;
  uint16_t next = PROG_RUNNING;
  bool holdValue = false;  // the setpoint stays at the segment's end value
  // A segment ends half a cycle early so that rounding does not cost an extra cycle: duration 1.0
  // with dt 0.3 ends at 3 ticks (0.9 ≥ 0.85), not at 1.2.
  if (s.elapsed.get() >= s.duration.get() - dtOf(c) * 0.5f) {
    const unsigned i = s.segment % PROG_SEGMENTS_PER_BLOCK;
    const bool haveData = c.data.valid() && s.chainStatus != PROG_CHAIN_INVALID;
    const uint16_t type = haveData ? PROG_SegType(c.data, i) : uint16_t{PROG_SEG_TIME};
    s.setpoint = haveData ? PROG_SegValue(c.data, i) : c.own->endValue.get();
    // A wait segment stops the run and holds the value; once run is switched on again in the wait
    // state, this branch is passed and the program continues.
    if (isWaitType(type) && !(state == PROG_WAIT && runOutput(c))) {
      c.own->pageRun = 0;
      c.setDout(io.doRun, 0);
      next = PROG_WAIT;
      holdValue = true;
    } else if (s.segment >= s.lastSegment && s.chainStatus != PROG_CHAIN_ENDLESS) {
      c.setDout(io.doEnd, 1);
      // With "Reset" the run output stays on, so the program restarts after the reset.
      if (c.value(PROG_WV_PEND) != PROG_PEND_RESET) c.setDout(io.doRun, 0);
      s.segment = PROG_NextSegment(s.segment);
      s.setpoint = c.own->endValue;
      c.setOut(io.aoTRest, 0.0f);
      c.setOut(io.aoTNetto, s.total);
      next = PROG_END;
      holdValue = true;
    } else if (state != PROG_PRESET) {
      s.segment = PROG_NextSegment(s.segment);
      // A multiple of ten starts a new data block; if it cannot be resolved, the chain turns
      // invalid and PROG_Run resets the program.
      if (s.segment % PROG_SEGMENTS_PER_BLOCK == 0) {
        // The next data block of the chain holds the new segment.
        ProgData n;
        if (haveData && PROG_ResolveData(PROG_DataNext(c.data), c.data.L.type, &n)) {
          PROG_SetCurrentData(c, n);
        } else {
          s.chainStatus = PROG_CHAIN_INVALID;
          c.data = ProgData{};
        }
      }
      s.elapsed = 0.0f;
      s.ticks = 0;
      // The net time output already holds the finished segments' time.
      s.timeBefore = c.out(io.aoTNetto);
      PROG_TakeSegment(c);
      PROG_RestartRamp(c, s.setpoint);
    }
  }
  s.state = next;
  if (holdValue) return;
  const unsigned i = s.segment % PROG_SEGMENTS_PER_BLOCK;
  const bool step = c.data.valid() && isStepType(PROG_SegType(c.data, i));
  // The setpoint is interpolated only with ramps, WMode 0, a nonzero ramp time and no step
  // segment: start 30, delta 30, 3 of 6 elapsed gives 45. Otherwise it jumps to the end value.
  if (v.ramps && c.word(io.wpWMode) == 0 && s.rampTime.get() != 0.0f && !step) {
    s.setpoint = s.rampStart + s.rampDelta * s.rampElapsed / s.rampTime;
  } else {
    s.setpoint = c.own->endValue;
  }
}

void PROG_Reset(ProgCycle& c) {
  FbProgState& s = *c.s;
  const ProgIo& io = c.v->io;
  // The program number comes from the variant's hook, else from the "ProgNo" input or the stored
  // number, clamped to 1 .. RecMax.
  const float wanted = c.v->programNumber
                           ? c.v->programNumber(c)
                           : (c.own->progNoFromInput ? c.ai(io.aiProgNo) : c.own->progNo.get());
  int32_t n = FW_FloatToI32(wanted);
  if (n < 1) n = 1;
  if (n > PROG_RecMax(c)) n = PROG_RecMax(c);
  // The settle count restarts when the number changes or the program enters reset, so the chain is
  // read again once it runs out.
  if (c.out(io.aoProgNo) != static_cast<float>(n) || !resetOutput(c)) {
    c.setOut(io.aoProgNo, static_cast<float>(n));
    c.own->settle = PROG_SettleCycles(c);
  }
  c.setDout(io.doReset, 1);
  c.setDout(io.doEnd, 0);
  s.grossCount = 0;
  s.grossUnits = 0.0f;
  c.setOut(io.aoTBrutt, 0.0f);
  s.elapsed = 0.0f;
  s.ticks = 0;
  s.timeBefore = 0.0f;
  c.setOut(io.aoTRest, 0.0f);
  c.setOut(io.aoTNetto, 0.0f);
  s.rampTime = 0.0f;
  s.rampTicks = 0;
  s.rampElapsed = 0.0f;
  c.own->endValue = startValueOfProgram(c);
  s.setpoint = startValueOfProgram(c);
  s.segment = 0;
}

bool PROG_AcceptsData(const ProgVariant& v, uint16_t type) {
  // Type 0 is refused even when a variant's second slot is 0, as DPROG's is.
  return type != 0 && (type == v.dataTypes[0] || type == v.dataTypes[1]);
}

uint16_t PROG_RecMax(const ProgCycle& c) {
  // RecMax of 0 counts as 1.
  const uint16_t m = c.word(c.v->io.wpRecMax);
  return m < 1 ? 1 : m;
}

void PROG_SetRemaining(ProgCycle& c) {
  // An endless program reports the fixed endless time instead of total minus net time.
  c.setOut(c.v->io.aoTRest, c.s->chainStatus == PROG_CHAIN_ENDLESS
                                ? PROG_ENDLESS_TIME
                                : c.s->total - c.out(c.v->io.aoTNetto));
}

uint32_t PROG_TicksOf(const ProgCycle& c, float elapsed) {
  // Adding 0.5 before the truncating conversion rounds: elapsed 1.0 with dt 0.3 gives 3.83, that
  // is 3 ticks.
  return FW_FloatToU32(elapsed / dtOf(c) + 0.5f);
}

bool PROG_Locate(const ProgVariant& v, uint32_t block, ProgCycle* c) {
  if (!FB_GetLayout(block, &c->L) || c->L.type != v.type || c->L.workWords < PROG_WORK_WORDS ||
      c->L.floatParams < 1 || c->L.wordValues < 4) {
    return false;
  }
  c->v = &v;
  c->w = reinterpret_cast<ProgWork*>(c->L.work);
  c->own = &c->w->own;
  // `s` starts on the copy in use; PROG_Run moves it to the working copy.
  c->s = &c->w->copy[c->own->copyInUse & 1];
  return true;
}

uint16_t PROG_SettleCycles(const ProgCycle& c) {
  // The cycles in 0.8 time units of the block's cycle time, rounded: a cycle time of 0.1 gives 8.
  return FW_FloatToU16(0.8f / FB_BlockCycleTime(c.L.block) + 0.5f);
}

float PROG_TimeBase(const ProgCycle& c) {
  const float cycle = FB_BlockCycleTime(c.L.block);
  // With "Turbo" 1 each cycle counts its full cycle time; otherwise a sixtieth of it, so times run
  // in units 60 times larger.
  return c.value(PROG_WV_TURBO) == 1 ? cycle : cycle / 60.0f;
}

// ---------------------------------------------------------------------------------------
// Handlers

void PROG_Run(const ProgVariant& v) {
  ProgCycle c;
  if (!PROG_Locate(v, g_fbStore.currentBlock, &c)) return;
  ProgWork& w = *c.w;
  ProgOwn& o = *c.own;
  // The page inputs change own state and outputs only, so they may come before the state copy is
  // made.
  takePageInputs(c);
  const uint16_t inUse = o.copyInUse & 1;
  // The page and PROG_StateInUse keep seeing the copy in use until the switch at the end of the
  // cycle.
  w.copy[inUse ^ 1] = w.copy[inUse];
  c.s = &w.copy[inUse ^ 1];
  FbProgState& s = *c.s;

  ProgData first;
  const bool firstValid = PROG_FirstData(c, &first);
  if (firstValid && s.dataBlock == first.block) {
    c.data = first;  // the current block is the first one: resolved once
  } else {
    resolveCurrent(c);
  }
  // APRGD2's first segment starts at the program start value, refreshed each cycle.
  if (firstValid && first.L.type == BLK_TYPE_APRGD2) first.st->start = startValueOfProgram(c);

  // The chain is loaded in the cycle the settle count reaches 0; until then no command or state is
  // executed.
  if (o.settle > 0 && --o.settle == 0) loadProgram(c, firstValid, first);
  if (!firstValid) {
    s.chainStatus = PROG_CHAIN_INVALID;
  } else if (o.settle == 0) {
    if (s.chainStatus == PROG_CHAIN_INVALID || !c.data.valid()) PROG_SetCurrentData(c, first);
    // A changed data block costs one cycle that only recounts; commands wait for the next cycle.
    if (c.data.st->changed) {
      recount(c, first);
    } else {
      o.dt = PROG_TimeBase(c);
      // After a warm start the saved state resumes and the variant's power-up hook runs once.
      if (s.state == PROG_POWER_UP) {
        s.state = s.savedState;
        if (v.powerUp) v.powerUp(c);
      }
      const uint16_t a = evaluateCommands(c, first);
      storeClock(s);
      // The preset output is on only in a cycle whose execution sets it again.
      c.setDout(v.io.doPreset, 0);
      execute(c, a, first);
    }
  }
  // An invalid chain forces reset with the run output and the page's run command off, in every
  // cycle it persists.
  if (s.chainStatus == PROG_CHAIN_INVALID) {
    PROG_Reset(c);
    s.state = PROG_RESET;
    c.setDout(v.io.doRun, 0);
    o.pageRun = 0;
  }

  commonOutputs(c);
  if (v.outputs) v.outputs(c);
  publish(c);
  // From here on the page and the state readers see this cycle's state.
  o.copyInUse = inUse ^ 1;
  applyPending(c);
}

void PROG_Init(const ProgVariant& v) {
  ProgCycle c;
  if (!PROG_Locate(v, g_fbStore.currentBlock, &c)) return;
  ProgWork& w = *c.w;
  ProgOwn& o = *c.own;
  const FbLayout& L = c.L;
  // The word values are taken from their stored second half.
  for (uint16_t i = 0; i < L.wordValues; ++i) L.wv[i] = L.wv[L.wordValues + i];

  // A warm start keeps the state of a block that has run before; everything else starts
  // cold.
  const bool warm = g_fwEng.warmStart && o.started;
  if (!warm) {
    std::memset(&w, 0, sizeof w);
    for (uint16_t i = 0; i < L.analogOutputs; ++i) L.ao[i] = 0.0f;
    for (uint16_t i = 0; i < L.digitalOutputs; ++i) L.dout[i] = 0;
    c.s = &w.copy[0];
    o.progNo = 1.0f;
  }
  PROG_InitSelection(c);
  o.dt = PROG_TimeBase(c);
  if (warm) {
    // The running state is saved and replaced by POWER_UP, which PROG_Run resolves in its first
    // cycle.
    c.s->savedState = c.s->state;
    c.s->state = PROG_POWER_UP;
  } else {
    PROG_Reset(c);
    c.s->state = PROG_RESET;
    o.settle = PROG_SettleCycles(c);
  }
  c.setOut(v.io.aoBlNo, static_cast<float>(L.block));

  ProgPage& p = w.page;
  p.type = L.type;
  p.block = L.block;
  std::memcpy(p.tag, L.text, FB_TEXT_LEN);
  p.outputKind = v.type == BLK_TYPE_DPROG ? PROG_KIND_DIGITAL : 0.0f;
  p.manualValueRequest = 0;
  p.manualRequest = PROG_MANUAL_KEEP;
  p.presetRequest = 0;
  p.progNoRequest = 0;
  p.listRequest = 0;
  p.command = PROG_CMD_NONE;
  pageLimits(c);
  // Makes the page record reachable for the operating interface.
  g_fbStore.list[L.block].pageData = &p;
  // Set last; request 0 and PROG_ReadManualHalt answer "absent" until this point.
  o.started = 1;
}

uint8_t PROG_Param(const ProgVariant& v, FbParamRequest* request, uint16_t* badIndex) {
  uint16_t unused = 0;
  // badIndex may be null; a local then takes the bad index.
  uint16_t* bad = badIndex ? badIndex : &unused;
  *bad = 0;
  if (!request) return FB_ERR_UNKNOWN_ID;
  ProgCycle c;
  if (!PROG_Locate(v, request->block(), &c)) return FB_ERR_NO_BLOCK;
  bool handled = false;
  // The variant's own requests come first; only ids it does not handle reach the shared table.
  if (v.param) {
    const uint8_t result = v.param(c, request, &handled);
    if (handled) return result;
  }
  return sharedParam(c, request, bad);
}

// ---------------------------------------------------------------------------------------
// The programmer types: their handlers (the core's over each type's variant) and their rows.

void FB_APROG_Run() { PROG_Run(PROG_AprogVariant()); }
void FB_APROG_Init() { PROG_Init(PROG_AprogVariant()); }
uint8_t FB_APROG_Param(FbParamRequest* request, uint16_t* badIndex) {
  return PROG_Param(PROG_AprogVariant(), request, badIndex);
}

void FB_DPROG_Run() { PROG_Run(PROG_DprogVariant()); }
void FB_DPROG_Init() { PROG_Init(PROG_DprogVariant()); }
uint8_t FB_DPROG_Param(FbParamRequest* request, uint16_t* badIndex) {
  return PROG_Param(PROG_DprogVariant(), request, badIndex);
}

namespace {
// The row of a programmer type: what its variant says, with its handlers.
BlkTypeRow rowOf(const ProgVariant& v, FbRunHandler run, FbInitHandler init, FbParamHandler param) {
  return BlkTypeRow{v.tmpl, run, init, param, v.limits, v.weight};
}
}  // namespace

bool BLK_RegisterProgTypes() {
  const BlkTypeRow rows[] = {
      rowOf(PROG_AprogVariant(), FB_APROG_Run, FB_APROG_Init, FB_APROG_Param),
      rowOf(PROG_DprogVariant(), FB_DPROG_Run, FB_DPROG_Init, FB_DPROG_Param),
  };
  bool entered = BLK_RegisterTimeGroupTypes(rows);
  // `&=` evaluates its right side, so the data types are registered even if the programmer rows
  // failed.
  entered &= PROG_RegisterDataTypes();
  return entered;
}

ProgWork* PROG_Work(uint32_t block) {
  FbLayout L;
  // Only an APROG or DPROG with room for the full work words qualifies.
  if (!FB_GetLayout(block, &L) || (L.type != BLK_TYPE_APROG && L.type != BLK_TYPE_DPROG) ||
      L.workWords < PROG_WORK_WORDS) {
    return nullptr;
  }
  return reinterpret_cast<ProgWork*>(L.work);
}

const FbProgState* PROG_StateInUse(uint32_t block) {
  ProgWork* w = PROG_Work(block);
  return w ? &w->copy[w->own.copyInUse & 1] : nullptr;
}

ProgPageRecords PROG_PageRecordsOf(uint32_t block) {
  ProgWork* w = PROG_Work(block);
  if (!w) return {nullptr, {nullptr, 0}};
  // The count of program names is clamped to the list size.
  const uint16_t names = w->own.textCount < PROG_TEXT_LIST_SIZE ? w->own.textCount : PROG_TEXT_LIST_SIZE;
  return {&w->page, {w->own.texts, names}};
}

bool PROG_PageProgress(uint32_t block, ProgProgress* out) {
  const FbProgState* s = PROG_StateInUse(block);
  if (!s) return false;
  *out = ProgProgress{s->elapsed.get(), s->duration.get(), s->timeBefore.get(), s->total.get(),
                      s->state == PROG_END};
  return true;
}
