// Graphics library core without a display memory: allocator, lock and task contexts,
// context setters, devices, colour conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/GUI.h"
#include "gui/GUI_Private.h"
#include "gui/LCD.h"

namespace {

// Error texts from the platform's error hook land here and debug texts in g_debug, so tests can
// count exact reports with Count.
std::vector<std::string> g_errors;
std::vector<std::string> g_debug;
// Recursive because the library nests locks in one thread; the lock test below takes it 49 times
// before any unlock.
std::recursive_mutex g_mutex;
// Ids start at 1 so that a thread_local t_id of 0 means the thread has not been given one yet.
std::atomic<uint32_t> g_nextId{1};
thread_local uint32_t t_id;

// Counts every TaskId call, repeats included, so a test can tell whether the library asked who is
// calling.
std::atomic<int> g_taskIdCalls{0};

// Hands each thread a distinct nonzero id on its first call and the same id afterwards; the
// counter goes up on every call either way.
uint32_t TaskId() {
  ++g_taskIdCalls;
  if (!t_id) t_id = g_nextId++;
  return t_id;
}

// Only the lock, unlock, task id, error and debug slots are filled: the lock slots drive the
// recursive mutex and the two text slots append to g_errors and g_debug.
const GUI_PLATFORM_HOOKS kHooks = {
    nullptr,
    [] { g_mutex.lock(); },
    [] { g_mutex.unlock(); },
    TaskId,
    nullptr,
    nullptr,
    nullptr,
    [](const char* s) { g_errors.emplace_back(s); },
    [](const char* s) { g_debug.emplace_back(s); },
    nullptr,
};

class GuiCoreTest : public ::testing::Test {
 protected:
  // Hooks are set before GUI_Init so initialisation already uses them; errors are cleared after
  // it, so every test counts only the reports its own calls cause.
  void SetUp() override {
    g_errors.clear();
    g_debug.clear();
    GUI_SetPlatformHooks(&kHooks);
    ASSERT_EQ(GUI_Init(), 0);
    g_errors.clear();
  }
  // GUI_Exit runs while the hooks are still set, and only then are they removed, so each test
  // starts from a library that is shut down.
  void TearDown() override {
    GUI_Exit();
    GUI_SetPlatformHooks(nullptr);
  }
  // Counts exact matches only; each comparison adds 0 or 1.
  static int Count(const std::vector<std::string>& v, const std::string& text) {
    int n = 0;
    for (const auto& s : v) n += s == text;
    return n;
  }
};

// --- allocator -------------------------------------------------------------------------------

TEST_F(GuiCoreTest, HeapStartsWithTheConfiguredHandleTable) {
  // A request of 0 bytes gives no handle, while a 1-byte request gets a 16-byte payload on an
  // 8-byte boundary; size of handle 0 reads as 0.
  EXPECT_EQ(GUI_ALLOC_GetNumHandles(), 46262);
  EXPECT_EQ(GUI_ALLOC_AllocNoInit(0), 0);
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GUI_ALLOC_GetSize(h), 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GUI_ALLOC_h2p(h)) % 8, 0u);
  EXPECT_EQ(GUI_ALLOC_GetSize(0), 0);
}

TEST_F(GuiCoreTest, FoundBlockIsSplitOnlyWhenTheRestMakesAFreeBlock) {
  struct Case {
    int32_t hole, request, payload;
  } cases[] = {
      {48, 24, 48},                // rest 24 bytes: too small, handed out whole
      {48, 16, 16},                // rest 32 bytes: split
  };
  for (const Case& c : cases) {
    // The guard sits right behind the hole, so freeing the hole leaves it isolated instead of
    // merging with the free space at the end of the heap.
    GUI_HMEM hole = GUI_ALLOC_AllocNoInit(c.hole);
    GUI_HMEM guard = GUI_ALLOC_AllocNoInit(16);
    void* where = GUI_ALLOC_h2p(hole);
    GUI_ALLOC_Free(hole);
    GUI_HMEM h = GUI_ALLOC_AllocNoInit(c.request);
    // Landing at the hole's address shows the search reused that block; the payload size then
    // shows whether it was split.
    EXPECT_EQ(GUI_ALLOC_h2p(h), where) << c.request;
    EXPECT_EQ(GUI_ALLOC_GetSize(h), c.payload) << c.request;
    GUI_ALLOC_Free(h);
    GUI_ALLOC_Free(guard);
  }
}

TEST_F(GuiCoreTest, FreedNeighboursMergeIntoOneBlock) {
  GUI_HMEM a = GUI_ALLOC_AllocNoInit(100);
  GUI_HMEM b = GUI_ALLOC_AllocNoInit(100);
  GUI_HMEM c = GUI_ALLOC_AllocNoInit(100);
  GUI_HMEM guard = GUI_ALLOC_AllocNoInit(16);
  void* start = GUI_ALLOC_h2p(a);
  GUI_ALLOC_Free(a);
  GUI_ALLOC_Free(c);
  GUI_ALLOC_Free(b);  // between two free blocks: all three become one
  // Sized to fit only the three merged blocks: the test takes each 100-byte block to span 120
  // bytes, so 3 * 120 - 16 = 344 bytes starting where a began.
  GUI_HMEM big = GUI_ALLOC_AllocNoInit(3 * 120 - 16);
  EXPECT_EQ(GUI_ALLOC_h2p(big), start);
  GUI_ALLOC_Free(big);
  GUI_ALLOC_Free(guard);
}

// Fills the heap so that `tail` bytes stay free at its end; returns the filler's handle.
GUI_HMEM FillHeap(uint32_t tail) {
  // Derives the filler's request from the free count with the test's allowances for block
  // overhead; with 5000 bytes free and tail 900 it asks for 5000 + 12 - 900 - 16 = 4096 bytes.
  uint32_t free = GUI_ALLOC_GetNumFreeBytes() + 12;
  return GUI_ALLOC_AllocNoInit(static_cast<int32_t>(free - tail - 16));
}

TEST_F(GuiCoreTest, CompactionMovesUnlockedBlocksAndKeepsLockedOnes) {
  GUI_HMEM h1 = GUI_ALLOC_AllocNoInit(1000);
  GUI_HMEM h2 = GUI_ALLOC_AllocNoInit(1000);
  GUI_HMEM h3 = GUI_ALLOC_AllocNoInit(1000);
  GUI_HMEM h4 = GUI_ALLOC_AllocNoInit(1000);
  // Locking h2 pins it, so compaction must move the blocks around it instead; the pattern written
  // through the pointer checks it was left in place.
  auto* locked = static_cast<uint8_t*>(GUI_ALLOC_LockH(h2));
  std::memset(locked, 0x5A, 1000);
  // A different pattern in h4 shows that the moved block's contents travel with it.
  std::memset(GUI_ALLOC_h2p(h4), 0xA5, 1000);
  void* h4Before = GUI_ALLOC_h2p(h4);
  GUI_HMEM filler = FillHeap(900);
  ASSERT_NE(filler, 0);
  // Freeing h1 and h3 leaves two 1000-byte holes and a 900-byte tail, none of them large enough
  // for 1800 bytes.
  GUI_ALLOC_Free(h1);
  GUI_ALLOC_Free(h3);
  // No hole holds 1800 bytes: the unlocked blocks behind h2 move down.
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(1800);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GUI_ALLOC_h2p(h2), locked);
  EXPECT_EQ(std::vector<uint8_t>(locked, locked + 1000), std::vector<uint8_t>(1000, 0x5A));
  auto* moved = static_cast<uint8_t*>(GUI_ALLOC_h2p(h4));
  EXPECT_NE(moved, h4Before);
  EXPECT_EQ(std::vector<uint8_t>(moved, moved + 1000), std::vector<uint8_t>(1000, 0xA5));
  // More than the largest hole that compaction can make: 0, without a report.
  g_debug.clear();
  // Even after compaction the locked h2 splits the free space, so 1050 bytes fail; the failure is
  // silent, with no debug text.
  EXPECT_EQ(GUI_ALLOC_AllocNoInit(1050), 0);
  EXPECT_TRUE(g_debug.empty());
  // UnlockH takes the pointer's address and clears it, which the next check confirms.
  GUI_ALLOC_UnlockH(&locked);
  EXPECT_EQ(locked, nullptr);
}

TEST_F(GuiCoreTest, FreeingALockedHandleIsReportedAndKeepsTheBlock) {
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(32);
  auto* p = static_cast<uint8_t*>(GUI_ALLOC_LockH(h));
  std::memset(p, 7, 32);
  // Freeing while locked is refused: one error report, and the block with its data stays reachable
  // through the handle.
  GUI_ALLOC_Free(h);
  EXPECT_EQ(Count(g_errors, "GUI_Alloc:\nBlock to be deleted is already locked in _Free()."), 1);
  EXPECT_EQ(GUI_ALLOC_h2p(h), p);
  EXPECT_EQ(p[31], 7);
  GUI_ALLOC_UnlockH(&p);
  // After the unlock the same free goes through and no handle is left locked.
  GUI_ALLOC_Free(h);
  EXPECT_EQ(GUI_ALLOC_GetNumLockedHandles(), 0);
}

TEST_F(GuiCoreTest, BadHandlesAreReportedAndYieldNull) {
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(32);
  GUI_ALLOC_Free(h);
  struct Case {
    GUI_HMEM h;
    const char* text;
  } cases[] = {
      {h, "GUI_Alloc:\nDereferencing free block in GUI_ALLOC_h2p()."},
      {0, "GUI_Alloc:\nGUI_ALLOC_h2p: illegal argument (0 handle) in GUI_ALLOC_h2p()."},
      {1000000, "GUI_Alloc:\nGUI_ALLOC_h2p: illegal argument (handle out of range) in GUI_ALLOC_h2p()."},
      {-5, "GUI_Alloc:\nGUI_ALLOC_h2p: illegal argument (handle out of range) in GUI_ALLOC_h2p()."},
  };
  for (const Case& c : cases) {
    g_errors.clear();
    EXPECT_EQ(GUI_ALLOC_h2p(c.h), nullptr) << c.h;
    EXPECT_EQ(GUI_ALLOC_LockH(c.h), nullptr) << c.h;
    // Each bad handle is reported once by GUI_ALLOC_h2p and once by GUI_ALLOC_LockH, hence two
    // identical texts; a negative handle counts as out of range.
    EXPECT_EQ(Count(g_errors, c.text), 2) << c.h;
  }
  g_errors.clear();
  // A second free of an already freed handle is reported rather than corrupting the free list.
  GUI_ALLOC_Free(h);
  EXPECT_EQ(Count(g_errors, "GUI_Alloc:\nBlock already free in _Free()."), 1);
}

TEST_F(GuiCoreTest, UnlockingTwiceIsReported) {
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(32);
  void* p = GUI_ALLOC_LockH(h);
  // A copy of the locked pointer: the first unlock clears only p, so again still reaches the block
  // and the second unlock is the one reported.
  void* again = p;
  GUI_ALLOC_UnlockH(&p);
  GUI_ALLOC_UnlockH(&again);
  EXPECT_EQ(Count(g_errors, "GUI_Alloc:\nBlock is already unlocked in GUI_ALLOC_UnlockH()."), 1);
}

TEST_F(GuiCoreTest, FixedBlockAfterAFullHeapCompactsFirst) {
  GUI_HMEM hole = GUI_ALLOC_AllocNoInit(4000);
  GUI_HMEM filler = FillHeap(0);
  ASSERT_NE(filler, 0);
  // The only free space is the 4000-byte hole below the filler, so a 1000-byte fixed block at the
  // top needs the filler moved down first.
  GUI_ALLOC_Free(hole);
  void* p = GUI_ALLOC_GetFixedBlock(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  // The filler moved down and kept its data; the fixed block lies above the heap's blocks.
  EXPECT_LT(reinterpret_cast<uintptr_t>(GUI_ALLOC_h2p(filler)), reinterpret_cast<uintptr_t>(p));
  // A given-back block is reused for a request of the same size.
  GUI_ALLOC_FreeFixedBlock(p);
  // The given-back block is found again for a request of equal size, at the same address.
  EXPECT_EQ(GUI_ALLOC_GetFixedBlock(1000), p);
}

TEST_F(GuiCoreTest, FixedBlockTakesTheWholeLastBlockWhenTheRestIsTooSmall) {
  // 1048 bytes stay free at the top; a fixed block of 1024 needs 1032: the 16 bytes left
  // could not hold a free block and go with the fixed block.
  GUI_HMEM filler = FillHeap(1048);
  ASSERT_NE(filler, 0);
  GUI_ALLOC_INFO before{}, after{};
  GUI_ALLOC_GetMemInfo(&before);
  auto* p = static_cast<uint8_t*>(GUI_ALLOC_GetFixedBlock(1024));
  ASSERT_NE(p, nullptr);
  GUI_ALLOC_GetMemInfo(&after);
  // The fixed block took the whole 1048 bytes, not the 1032 it needed, and nothing free is left.
  EXPECT_EQ(after.FixedBytes - before.FixedBytes, 1048u);
  EXPECT_EQ(after.FreeBytes, 0u);
  std::memset(p, 0xEE, 1024);
  // The heap below is intact: the filler can be freed and the space used again.
  GUI_ALLOC_Free(filler);
  EXPECT_NE(GUI_ALLOC_AllocNoInit(1000), 0);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(GuiCoreTest, ReallocKeepsTheContents) {
  GUI_HMEM h = GUI_ALLOC_AllocInit("abcdef", 6);
  GUI_HMEM bigger = GUI_ALLOC_Realloc(h, 64);
  ASSERT_NE(bigger, 0);
  EXPECT_EQ(std::memcmp(GUI_ALLOC_h2p(bigger), "abcdef", 6), 0);
  GUI_HMEM zero = GUI_ALLOC_AllocZero(20);
  EXPECT_EQ(static_cast<uint8_t*>(GUI_ALLOC_h2p(zero))[19], 0);
  EXPECT_EQ(GUI_ALLOC_SetMaxPercentage(5), 1);
  EXPECT_EQ(GUI_ALLOC_SetMaxPercentage(50), 0);
}

// --- lock and task contexts ------------------------------------------------------------------

TEST_F(GuiCoreTest, LockDepthOverflowAndUnderflowAreReported) {
  const char* overflow = "GUI_Task:\nGUI_Lock() GUITASK__EntranceCnt overflow in GUI_Lock()";
  const char* underflow = "GUI_Task:\nGUI_Unlock() GUITASK__EntranceCnt underflow in GUI_Unlock()";
  // The overflow is reported once during these 49 nested locks, yet the counter still reaches 49
  // and the 49 unlocks bring it back to 0.
  for (int i = 0; i < 49; ++i) GUI_Lock();
  EXPECT_EQ(Count(g_errors, overflow), 1);
  EXPECT_EQ(GUITASK_GetEntranceCnt(), 49);
  for (int i = 0; i < 49; ++i) GUI_Unlock();
  EXPECT_EQ(GUITASK_GetEntranceCnt(), 0);
  // An unlock at depth 0 is reported and the counter stays at 0 instead of going negative.
  GUI_Unlock();
  EXPECT_EQ(Count(g_errors, underflow), 1);
  EXPECT_EQ(GUITASK_GetEntranceCnt(), 0);
  // The lock still works after the bad unlock.
  EXPECT_EQ(GUI_Lock(), 1);
  GUI_Unlock();
  // The matching unlock after the fresh lock adds no second underflow report, so the counter was
  // left consistent.
  EXPECT_EQ(Count(g_errors, underflow), 1);
}

// The thread that holds the lock is known from then on: nested locks and the handle look-ups
// of drawing inside it do not ask the platform who is calling.
TEST_F(GuiCoreTest, TheTaskIdIsAskedWhenTheLockIsTakenNotInsideIt) {
  const GUI_HMEM h = GUI_ALLOC_AllocNoInit(16);
  ASSERT_NE(h, 0);
  GUI_Lock();
  // Read after the outermost lock, so only calls made inside it are compared below.
  const int asked = g_taskIdCalls;
  for (int i = 0; i < 10; ++i) {
    GUI_Lock();
    EXPECT_NE(GUI_ALLOC_h2p(h), nullptr);
    GUI_Unlock();
  }
  EXPECT_EQ(g_taskIdCalls, asked);
  GUI_Unlock();
  GUI_Lock();
  EXPECT_GT(g_taskIdCalls, asked) << "a lock taken anew asks again";
  GUI_Unlock();
  EXPECT_EQ(GUITASK_GetEntranceCnt(), 0);
}

TEST_F(GuiCoreTest, EachThreadDrawsWithItsOwnContext) {
  GUI_SetColor(0x000000FF);
  // A copy of the font, so its address differs from GUI_Font8_1 and shows which context a font
  // came from.
  const GUI_FONT other = GUI_Font8_1;
  GUI_COLOR seen = 0;
  const GUI_FONT* seenFont = nullptr;
  std::thread t([&] {
    GUI_SetColor(0x00FF0000);
    GUI_SetFont(&other);
    seen = GUI_GetColor();
    seenFont = GUI_GetFont();
  });
  // Joined before seen and seenFont are read, since the lambda writes them by reference.
  t.join();
  EXPECT_EQ(seen, 0x00FF0000u);
  EXPECT_EQ(seenFont, &other);
  // The main thread's colour and font are untouched by the other thread's setters.
  EXPECT_EQ(GUI_GetColor(), 0x000000FFu);
  EXPECT_EQ(GUI_GetFont(), &GUI_Font8_1);
}

TEST_F(GuiCoreTest, DelayRunsOnTheClockOfTheDelays) {
  // A zero delay returns at once with the current time.
  EXPECT_EQ(GUI_Delay(0), GUI_GetTime());
  int32_t t0 = GUI_GetTime();
  GUI_SetDelayStep(10);
  // With a 10 ms step, a 35 ms delay ends at least 35 ms on; the entrance count of 0 after it
  // shows the delay released any lock it took.
  EXPECT_GE(GUI_Delay(35) - t0, 35);
  EXPECT_EQ(GUITASK_GetEntranceCnt(), 0);
}

// --- context ---------------------------------------------------------------------------------

// One setting of the drawing context as a caller sees it: what a fresh context holds, another
// value, how it is read and set (the setter answers the setting it replaced), and whether
// GUI_SetDefault puts it back (the decimal character is the library's, not the context's).
struct ContextSetting {
  const char* name;
  // Value of a fresh context after GUI_Init; for the font this is a pointer packed by fontValue.
  int64_t byDefault;
  // A value distinct from byDefault for settable rows; read-only rows repeat the default.
  int64_t other;
  int64_t (*get)();
  int64_t (*set)(int64_t);  // null: read only
  // False for rows GUI_SetDefault leaves alone: the decimal character and the read-only values.
  bool backByDefault;
};

// A copy so the table has a second font with its own address.
const GUI_FONT kOtherFont = GUI_Font8_1;
// Pointers travel through int64_t so fonts share one table with the numeric settings; fontOf
// undoes fontValue.
int64_t fontValue(const GUI_FONT* f) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(f)); }
const GUI_FONT* fontOf(int64_t v) { return reinterpret_cast<const GUI_FONT*>(static_cast<intptr_t>(v)); }

// The colour and background rows read the old value with the getter before setting, so every
// setter row answers the value it replaced the same way.
const ContextSetting kContextSettings[] = {
    {"font", fontValue(&GUI_Font8_1), fontValue(&kOtherFont), [] { return fontValue(GUI_GetFont()); },
     [](int64_t v) { return fontValue(GUI_SetFont(fontOf(v))); }, true},
    {"colour", 0x00FFFFFF, 0x000000FF, [] { return int64_t{GUI_GetColor()}; },
     [](int64_t v) {
       const int64_t old = GUI_GetColor();
       GUI_SetColor(static_cast<GUI_COLOR>(v));
       return old;
     },
     true},
    {"background", 0x00000000, 0x0000FF00, [] { return int64_t{GUI_GetBkColor()}; },
     [](int64_t v) {
       const int64_t old = GUI_GetBkColor();
       GUI_SetBkColor(static_cast<GUI_COLOR>(v));
       return old;
     },
     true},
    {"pen size", 1, 3, [] { return int64_t{GUI_GetPenSize()}; },
     [](int64_t v) { return int64_t{GUI_SetPenSize(static_cast<int>(v))}; }, true},
    {"text align", 0, 2, [] { return int64_t{GUI_GetTextAlign()}; },
     [](int64_t v) { return int64_t{GUI_SetTextAlign(static_cast<int>(v))}; }, true},
    {"text mode", GUI_TEXTMODE_NORMAL, GUI_TEXTMODE_TRANS, [] { return int64_t{GUI_GetTextMode()}; },
     [](int64_t v) { return int64_t{GUI_SetTextMode(static_cast<int>(v))}; }, true},
    {"draw mode", GUI_DRAWMODE_NORMAL, GUI_DRAWMODE_XOR, [] { return int64_t{GUI_GetDrawMode()}; },
     [](int64_t v) { return int64_t{GUI_SetDrawMode(static_cast<int>(v))}; }, true},
    {"line style", 0, 1, [] { return int64_t{GUI_GetLineStyle()}; },
     [](int64_t v) { return int64_t{GUI_SetLineStyle(static_cast<int>(v))}; }, true},
    {"decimal character", '.', ',', [] { return int64_t{GUI_GetDecChar()}; },
     [](int64_t v) { return int64_t{GUI_SetDecChar(static_cast<char>(v))}; }, false},
    // The screen comes from the layer.
    {"screen width", 320, 320, [] { return int64_t{GUI_GetScreenSizeX()}; }, nullptr, false},
    {"screen height", 240, 240, [] { return int64_t{GUI_GetScreenSizeY()}; }, nullptr, false},
    {"virtual width", 320, 320, [] { return int64_t{GUI_GetVirtualScreenSizeX()}; }, nullptr, false},
    {"initialised", 1, 1, [] { return int64_t{GUI_IsInitialized()}; }, nullptr, false},
};

TEST_F(GuiCoreTest, AFreshContextHoldsTheDefaults) {
  for (const ContextSetting& c : kContextSettings) EXPECT_EQ(c.get(), c.byDefault) << c.name;
}

// What a caller does to draw with a setting of its own and leave the context as it found it:
// the setter's answer put back restores the setting. A null font changes nothing.
TEST_F(GuiCoreTest, ASettingPutBackIsRestored) {
  // In a fresh context the replaced value is the default, so setting it back must restore
  // byDefault.
  for (const ContextSetting& c : kContextSettings) {
    if (!c.set) continue;
    const int64_t replaced = c.set(c.other);
    EXPECT_EQ(c.get(), c.other) << c.name;
    c.set(replaced);
    EXPECT_EQ(c.get(), c.byDefault) << c.name;
  }
  // A null font is ignored: the call answers the current font and leaves it set.
  EXPECT_EQ(GUI_SetFont(nullptr), &GUI_Font8_1);
  EXPECT_EQ(GUI_GetFont(), &GUI_Font8_1);
}

TEST_F(GuiCoreTest, SetDefaultPutsTheContextBack) {
  for (const ContextSetting& c : kContextSettings) {
    if (c.set) c.set(c.other);
  }
  GUI_SetDefault();
  for (const ContextSetting& c : kContextSettings) {
    if (!c.set) continue;
    EXPECT_EQ(c.get(), c.backByDefault ? c.byDefault : c.other) << c.name;
  }
  // Put back by hand because GUI_SetDefault leaves the decimal character as it was.
  GUI_SetDecChar('.');
}

TEST_F(GuiCoreTest, ColourIndexIsRecomputedOnlyForANewColour) {
  GUI_SetColor(0x000000FF);
  // Red 0x000000FF in 565R is 0xF800: five red bits at the top.
  EXPECT_EQ(GUI_GetColorIndex(), 0xF800u);
  *GUI_pContext->LCD_pColorIndex = 0x1234;  // a stale index stays while the colour is unchanged
  // The same colour again skips conversion, so the hand-written stale index survives.
  GUI_SetColor(0x000000FF);
  EXPECT_EQ(GUI_GetColorIndex(), 0x1234u);
  GUI_SetColorIndex(0x0001);
  // GUI_SetColorIndex forgot the cached colour, so the same colour is converted anew.
  GUI_SetColor(0x000000FF);  // the cached colour was invalidated
  EXPECT_EQ(GUI_GetColorIndex(), 0xF800u);
}

TEST_F(GuiCoreTest, ReverseDrawModeSwapsTheIndices) {
  GUI_SetColor(0x000000FF);
  GUI_SetBkColor(0x0000FF00);
  LCD_SetDrawMode(GUI_DRAWMODE_REV);
  // In reverse mode the foreground index reads as the background's: green 0x07E0 instead of red.
  EXPECT_EQ(LCD_GetColorIndex(), 0x07E0u);
  LCD_SetDrawMode(0);
  EXPECT_EQ(LCD_GetColorIndex(), 0xF800u);
  EXPECT_EQ(LCD_GetBkColorIndex(), 0x07E0u);
}

TEST_F(GuiCoreTest, ErrorTextsWithNumbersAreCutTo100Characters) {
  std::string longText(150, 'x');
  GUI_ErrorOut2(longText.c_str(), 0x1F, -1);
  ASSERT_EQ(g_errors.size(), 1u);
  // The text is cut to 100 characters, then each number follows as a space, 0x and eight hex
  // digits; -1 shows as 0xFFFFFFFF.
  EXPECT_EQ(g_errors[0], std::string(100, 'x') + " 0x0000001F 0xFFFFFFFF");
  GUI_DebugErrorOut1("GUI_Alloc:\nx", 2);
  EXPECT_EQ(g_debug.back(), "GUI_Alloc:\nx 0x00000002");
}

TEST_F(GuiCoreTest, ExitAndInitAgainStartOver) {
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(100);
  ASSERT_NE(h, 0);
  GUI_Exit();
  EXPECT_EQ(GUI_IsInitialized(), 0);
  ASSERT_EQ(GUI_Init(), 0);
  // A new GUI_Init rebuilds the handle table at full size and keeps one layer.
  EXPECT_EQ(GUI_ALLOC_GetNumHandles(), 46262);
  EXPECT_EQ(LCD_GetNumLayers(), 1);
  EXPECT_TRUE(g_errors.empty());
}

// --- devices and layers ----------------------------------------------------------------------

GUI_DEVICE_API MakeApi(int cls) {
  // Copies the simulation driver's API and changes only its class, so devices of any class can be
  // linked in tests.
  GUI_DEVICE_API api = GUIDRV_Sim_API;
  api.DeviceClassIndex = cls;
  return api;
}

TEST_F(GuiCoreTest, DevicesAreLinkedByClass) {
  static const GUI_DEVICE_API api0 = MakeApi(0), api2 = MakeApi(2), api3 = MakeApi(3);
  const int layer = 1;
  GUI_DEVICE* d0 = GUI_DEVICE_CreateAndLink(&api0, &GUICC_565R, 0, layer);
  GUI_DEVICE* d3 = GUI_DEVICE_CreateAndLink(&api3, nullptr, 0, layer);
  ASSERT_TRUE(d0 && d3);
  // Created without a colour conversion, the class 3 device takes the one of the device already at
  // the bottom of the layer.
  EXPECT_EQ(d3->pColorConvAPI, &GUICC_565R);  // taken from the bottom device
  GUI_DEVICE* a = GUI_DEVICE_CreateAndLink(&api2, nullptr, 0, layer);
  GUI_DEVICE* below = GUI_DEVICE_CreateAndLink(&api2, nullptr, 1, layer);
  // With flag 0 a device goes in front of others of its class; with flag 1 it goes behind them,
  // giving d3, above, a, below, d0.
  GUI_DEVICE* above = GUI_DEVICE_CreateAndLink(&api2, nullptr, 0, layer);
  std::vector<GUI_DEVICE*> chain;
  for (GUI_DEVICE* d = GUI_DEVICE__GetHead(layer); d; d = d->pNext) chain.push_back(d);
  EXPECT_EQ(chain, (std::vector<GUI_DEVICE*>{d3, above, a, below, d0}));
  // Lookup by class answers the first device of that class from the head.
  EXPECT_EQ(GUI_DEVICE_GetpDevice(layer, 2), above);
  EXPECT_EQ(GUI_DEVICE_GetDriver(layer), d0);
  // Linking on layer 1 raised the layer count to 2.
  EXPECT_EQ(LCD_GetNumLayers(), 2);
  GUI_DEVICE_Unlink(above);
  EXPECT_EQ(d3->pNext, a);
  // Below every class of a chain: not linked.
  static const GUI_DEVICE_API api1 = MakeApi(1);
  GUI_DEVICE* lone = GUI_DEVICE_CreateAndLink(&api3, &GUICC_565R, 0, 2);
  ASSERT_NE(lone, nullptr);
  GUI_DEVICE* low = GUI_DEVICE_Create(&api1, nullptr, 0, 2);
  EXPECT_EQ(GUI_DEVICE_Link(low), 1);
  // Layer 16 is rejected at creation; LCD_GetXSizeEx(16) below also answers 0.
  EXPECT_EQ(GUI_DEVICE_Create(&api0, nullptr, 0, 16), nullptr);
}

TEST_F(GuiCoreTest, LayerProperties) {
  EXPECT_EQ(LCD_GetXSizeEx(0), 320);
  EXPECT_EQ(LCD_GetYSizeEx(0), 240);
  EXPECT_EQ(LCD_GetXSizeEx(16), 0);
  EXPECT_EQ(LCD_GetBitsPerPixelEx(0), 16);
  EXPECT_EQ(LCD_GetNumLayers(), 1);
  GUI_DEVICE* d = GUI_DEVICE_GetDriver(0);
  // The simulation driver answers these queries with -1 and a null function.
  EXPECT_EQ(d->pDeviceAPI->pfGetDevProp(d, 7), -1);
  GUI_DEVICE* dev = d;
  EXPECT_EQ(d->pDeviceAPI->pfGetDevFunc(&dev, 12), nullptr);
  // Layer 3 has no driver, so setting its visibility fails with 1.
  EXPECT_EQ(LCD_SetVisEx(3, 1), 1);  // no driver on layer 3
  int x = 7, y = 7;
  EXPECT_EQ(GUI_SetLayerPosEx(0, 5, 6), 0);
  EXPECT_EQ(GUI_GetLayerPosEx(0, &x, &y), 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  struct {
    uint32_t mask;
    int bpp, device;
  } cases[] = {{0, 0, 0},        {1, 1, 1},           {3, 2, 8},          {15, 4, 8},  {0xFF, 8, 8},
               {0xFFFF, 16, 16}, {0x3FFFF, 18, 32}, {0xFFFFFF, 24, 32}, {0xFFFFFFFF, 32, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(LCD__GetBPP(c.mask), c.bpp) << c.mask;
    EXPECT_EQ(LCD__GetBPPDevice(c.mask), c.device) << c.mask;
  }
}

TEST_F(GuiCoreTest, PaletteConversionTable) {
  const GUI_COLOR colors[] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  GUI_LOGPALETTE pal{3, 0, colors};
  const uint32_t* t = LCD_GetpPalConvTable(&pal);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0xF800u);
  EXPECT_EQ(t[1], 0x07E0u);
  EXPECT_EQ(t[2], 0x001Fu);
  // 257 entries exceed what the table takes, so no table is built.
  GUI_LOGPALETTE tooBig{257, 0, colors};
  EXPECT_EQ(LCD_GetpPalConvTable(&tooBig), nullptr);
  EXPECT_EQ(GUI_SetMaxPalEntries(1), 1);
}

// --- colour conversion ----------------------------------------------------------------------

TEST(ColorConversion, Known565Values) {
  struct {
    GUI_COLOR color;
    uint32_t index565R, index565B;
  } cases[] = {
      {0x000000FF, 0xF800, 0x001F},
      {0x00FF0000, 0x001F, 0xF800},
      {0x0000FF00, 0x07E0, 0x07E0},
      {0x00FFFFFF, 0xFFFF, 0xFFFF},
      {0x00000000, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GUICC_565R_Color2Index(c.color), c.index565R) << std::hex << c.color;
    EXPECT_EQ(GUICC_565B_Color2Index(c.color), c.index565B) << std::hex << c.color;
  }
  EXPECT_EQ(GUICC_565R_Index2Color(0xFFFF), 0x00FFFFFFu);
  // Index 0x5800 holds only red bits in 565R, which expand to the red byte 0x5B; in 565B the same
  // bits are blue.
  EXPECT_EQ(GUICC_565R_Index2Color(0x5800), 0x0000005Bu);
  EXPECT_EQ(GUICC_565B_Index2Color(0x5800), 0x005B0000u);
}

TEST(ColorConversion, EveryIndexSurvivesTheRoundTrip) {
  for (uint32_t i = 0; i < 65536; ++i) {
    // Both layouts map all 65536 indices back to themselves.
    ASSERT_EQ(GUICC_565R_Color2Index(GUICC_565R_Index2Color(i)), i);
    ASSERT_EQ(GUICC_565B_Color2Index(GUICC_565B_Index2Color(i)), i);
  }
}

TEST(ColorConversion, BulkConversionInPlace) {
  // Three 16-bit indices at the start of a buffer of three 32-bit colours.
  uint32_t buf[3] = {};
  const uint16_t idx[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(buf, idx, sizeof idx);
  // The colours are wider than the indices, so filling the same buffer works only if no index is
  // overwritten before it is read.
  GUICC_565R_Index2ColorBulk(buf, buf, 3, 2);
  EXPECT_EQ(buf[0], 0x000000FFu);
  EXPECT_EQ(buf[1], 0x0000FF00u);
  EXPECT_EQ(buf[2], 0x00FF0000u);
  uint16_t back[3];
  GUICC_565R_Color2IndexBulk(buf, back, 3, 2);
  EXPECT_EQ(std::memcmp(back, idx, sizeof idx), 0);
}

TEST(ColorConversion, PixelPacking) {
  uint32_t px[10] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 1};
  // Ten 1-bit indices pack from the high bit: 1,0,1,1,0,0,0,1 gives 0xB1 and the last two 1,1 give
  // 0xC0.
  EXPECT_EQ(GUI__CompactPixelIndices(px, 10, 1), 1);
  auto* b = reinterpret_cast<uint8_t*>(px);
  EXPECT_EQ(b[0], 0xB1);
  EXPECT_EQ(b[1], 0xC0);
  uint32_t quad[3] = {0x3, 0x1, 0x2};
  // Three 2-bit indices 11, 01, 10 and two padding zero bits give 0xD8.
  GUI__CompactPixelIndices(quad, 3, 2);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(quad)[0], 0xD8);
  // Packing to 24 bits is refused with 0.
  EXPECT_EQ(GUI__CompactPixelIndices(quad, 3, 24), 0);
  GUI_COLOR colors[2] = {0x000000FF, 0x00FF0000};
  uint16_t out[2];
  GUI__CompactPixelIndicesEx(colors, 2, 16, &GUICC_565R, out);
  EXPECT_EQ(out[0], 0xF800);
  EXPECT_EQ(out[1], 0x001F);
  // The distance sums squared channel differences: 1, 2 and 3 give 1 + 4 + 9.
  EXPECT_EQ(GUI_CalcColorDist(0x00010203, 0x00000000), 1u + 4u + 9u);
}

}  // namespace
