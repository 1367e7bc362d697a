// Engineering image: loading with its checks, saving, single saves and the full rewrite.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_links.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_text.h"
#include "support/image_types.h"
#include "tools/engbuild/eng_builder.h"

namespace {

// The step code posted last.
uint16_t lastStepCode() {
  // Step codes live in a ring, and writeIndex names the slot the next code goes to. The last code
  // posted therefore sits one slot before it, wrapping round: with writeIndex 0 that is slot
  // FW_STEP_CODE_ENTRIES - 1.
  const uint16_t at = g_fwStepCodes.writeIndex;
  return g_fwStepCodes.entries[(at + FW_STEP_CODE_ENTRIES - 1) % FW_STEP_CODE_ENTRIES].code;
}

bool stepPosted(uint16_t code) {
  // Every slot is searched regardless of age, so a code counts as posted while it is anywhere in
  // the ring. Callers clear the step codes first when only one call's codes should count.
  for (const FwStepCode& e : g_fwStepCodes.entries) {
    if (e.code == code) return true;
  }
  return false;
}

// Queued writes of the main ring in queue order (EEPROM-present is 0, so nothing drains).
std::vector<FwEepromWriteEntry> queuedWrites() {
  std::vector<FwEepromWriteEntry> out;
  const FwEepromWriteRing& ring = g_fwEeprom.main;
  for (uint32_t i = 0; i < FW_EEPROM_RING_ENTRIES; ++i) {
    // Starting at drainPos and wrapping round lists the busy entries in the order they would be
    // written out. Idle slots are skipped, so an empty ring yields an empty vector.
    const FwEepromWriteEntry& e = ring.entries[(ring.drainPos + i) % FW_EEPROM_RING_ENTRIES];
    if (e.busy) out.push_back(e);
  }
  return out;
}

// Resetting the EEPROM state empties the ring, so a test can drop the writes a load queued and
// look only at what the next call adds.
void clearQueue() { FW_ResetEeprom(); }

// Fills the main ring so that the next write finds no room.
void fillRing() {
  // Each pass queues a 1-byte write of image byte 100. Nothing drains while EEPROM-present is 0,
  // so the loop ends exactly when the ring has no free entry.
  while (FW_QueueEepromWrite(g_fwImage + 100, 100, 1) == FW_QUEUE_OK) {
  }
}

// Offsets of the first block record (block number at 260).
constexpr uint32_t kRec = FW_IMG_BLOCK_LIST;
// Field offsets inside a record: a 16-bit size at +2, the type byte at +4 and the time group at
// +5. The analog output and input counts are at +8 and +10.
constexpr uint32_t kRecSize = kRec + 2, kRecType = kRec + 4, kRecGroup = kRec + 5;
constexpr uint32_t kRecAO = kRec + 8, kRecAI = kRec + 10;
// Bytes of an ABSV record: the fixed part, one input pair, two floats, one text.
constexpr uint32_t kAbsvRecord = 11 + 3 + 1 + (1 + 8) + 1 + 1 + 1 + (1 + 16) + 2 + 2;

class FwImageTest : public ::testing::Test {
 protected:
  // Each test, and each case of the looped tests, starts from a zeroed image, stop mode, an empty
  // EEPROM ring, no step codes and no links. The looped tests call SetUp again themselves, so one
  // case's engineering cannot leak into the next.
  void SetUp() override {
    IMG_RegisterTestTypes();
    g_fwEng = FwEngineeringState{};
    g_fwRunMode = FW_RUN_MODE_STOP;
    FW_ResetEeprom();
    FW_ClearStepCodes();
    FW_InstallLinks({});
    std::memset(g_fwImage, 0, FW_IMAGE_SIZE);
  }

  void TearDown() override {
    // Hooks bound by a test are unbound again, so a later test never calls into a lambda or buffer
    // of this one.
    FW_ResetEeprom();
    FW_BindMainEeprom(nullptr, 0);
    FW_BindLanguageByte(nullptr);
    FB_SetSaveHook(nullptr);
    FW_InstallLinks({});
  }

  // Two ABSV blocks, 100 feeding 101.
  static std::vector<uint8_t> smallImage(uint8_t runMode = 1) {
    EngBuilder b;
    // The load turns the run-mode byte given here into g_fwRunMode; 2 starts the device, as the
    // loading test shows.
    b.setRunMode(runMode);
    EXPECT_TRUE(b.addBlock(100, BLK_TYPE_ABSV, 1));
    EXPECT_TRUE(b.addBlock(101, BLK_TYPE_ABSV, 1, 100));
    EXPECT_TRUE(b.setFloat(100, 1, 0.5f));
    EXPECT_TRUE(b.wireAnalog(101, 1, 100, 1));
    return build(b);
  }

  // Every group populated, several records in the parameter list and an odd used length.
  static std::vector<uint8_t> richImage() {
    EngBuilder b;
    b.setRunMode(2);
    b.setOrderCode("2210000000");
    EXPECT_TRUE(b.addBlock(100, BLK_TYPE_ABSV, 1));
    // Block 120's single record carries every parameter group at once: floats, words, longs,
    // values, text and state words.
    EXPECT_TRUE(b.addBlock(120, IMG_TYPE_ALL, 4));
    EXPECT_TRUE(b.addBlock(110, BLK_TYPE_ABSV, 4, 120));
    EXPECT_TRUE(b.wireAnalog(120, 2, 100, 1));
    EXPECT_TRUE(b.wireAnalog(110, 1, 120, 2));
    EXPECT_TRUE(b.wireDigital(120, 1, 120, 3));
    EXPECT_TRUE(b.setFloat(120, 3, -1.0e-3f));
    EXPECT_TRUE(b.setWord(120, 2, 300));
    EXPECT_TRUE(b.setLong(120, 2, 0xCAFEF00Du));
    EXPECT_TRUE(b.setValue(120, 1, 0xFFFF));
    EXPECT_TRUE(b.setText(120, 2, "Tank \xC4 1"));
    EXPECT_TRUE(b.setState(120, 2, 77));
    // The records carry three data words, none and one; the builder adds each record's block and
    // length words.
    EXPECT_TRUE(b.addParamRecord(120, {1, 2, 3}));
    EXPECT_TRUE(b.addParamRecord(FW_PARAM_SYSTEM_BLOCK, {}));
    EXPECT_TRUE(b.addParamRecord(100, {9}));
    return build(b);
  }

  static std::vector<uint8_t> build(EngBuilder& b) {
    std::vector<uint8_t> image;
    // A builder failure is reported with the builder's own error text.
    EXPECT_TRUE(b.build(image)) << b.error();
    return image;
  }

  static void install(const std::vector<uint8_t>& image) {
    // The image must be exactly FW_IMAGE_SIZE bytes. On a mismatch ASSERT_EQ returns from install
    // before anything is copied.
    ASSERT_EQ(image.size(), FW_IMAGE_SIZE);
    std::memcpy(g_fwImage, image.data(), FW_IMAGE_SIZE);
  }

  static bool queued(uint32_t address, uint32_t length) {
    for (const FwEepromWriteEntry& e : queuedWrites()) {
      // A write matches only with the same address, the same remaining length and a RAM pointer
      // into g_fwImage at that address. Writes of other buffers never count.
      if (e.address == address && e.remaining == length && e.ram == g_fwImage + address) return true;
    }
    return false;
  }

  static void expectStoppedWithError() {
    // After a failed load or save, both the variable and the image's run-mode byte hold run mode
    // 1, and that byte is queued. The stopped bit must be set and run-ok cleared.
    EXPECT_EQ(g_fwRunMode, 1);
    EXPECT_EQ(g_fwImage[FW_IMG_RUN_MODE], 1);
    EXPECT_TRUE(queued(FW_IMG_RUN_MODE, 1)) << "run-mode byte queued for the EEPROM";
    EXPECT_TRUE(g_fwEng.status & FW_ENG_STOPPED);
    EXPECT_FALSE(g_fwEng.status & FW_ENG_RUN_OK);
  }
};

TEST_F(FwImageTest, BuiltImageLoadsItsBlocksValuesAndWiring) {
  install(richImage());
  // The load answers 0 when the blocks were loaded and 1 when it failed.
  ASSERT_EQ(FW_LoadEngineering(), 0);
  EXPECT_EQ(g_fwEng.lastError, FwImageError::None);
  EXPECT_EQ(lastStepCode(), FW_STEP_ENG_LOAD);
  EXPECT_EQ(g_fwRunMode, 2) << "run-mode byte 2 starts the device";
  // Of these three bits, loaded and verified must be set and stopped must stay clear.
  EXPECT_EQ(g_fwEng.status & (FW_ENG_LOADED | FW_ENG_VERIFIED | FW_ENG_STOPPED),
            FW_ENG_LOADED | FW_ENG_VERIFIED);
  EXPECT_EQ(g_fwEng.errors & FW_ENG_ERR_FAULTY, 0);
  EXPECT_TRUE(queued(FW_IMG_RUN_MODE, 1));

  // Instances lie in image order; header and wiring take the record's group and after-block.
  EXPECT_LT(FB_GetInstance(100), FB_GetInstance(120));
  EXPECT_LT(FB_GetInstance(120), FB_GetInstance(110));
  FbLayout L;
  ASSERT_TRUE(FB_GetLayout(120, &L));
  EXPECT_EQ(L.group, 4);
  EXPECT_EQ(FB_GetWiring(110)[FB_WIRE_GROUP], 4);
  EXPECT_EQ(FB_GetWiring(110)[FB_WIRE_AFTER], 120);
  // Block 100 heads group 1. Block 120 heads group 4, and 110, told to run after 120, follows it
  // in the chain.
  EXPECT_EQ(g_fbSchedule.head[1], 100) << "the time-group chains are built";
  EXPECT_EQ(g_fbSchedule.head[4], 120);
  EXPECT_EQ(g_fbStore.list[120].next, 110);

  // Values in both the current and the pending copy; a word parameter as its stored byte.
  EXPECT_EQ(L.fp[2].get(), -1.0e-3f);
  EXPECT_EQ(L.fp[3 + 2].get(), -1.0e-3f);
  // setWord(120, 2, 300) keeps only the low byte: 300 is 0x12C, so 0x2C, which is 44, is stored.
  EXPECT_EQ(L.wp[1], 44);
  EXPECT_EQ(L.wp[3 + 1], 44);
  EXPECT_EQ(L.lv[1].get(), 0xCAFEF00Du);
  EXPECT_EQ(L.lv[2 + 1].get(), 0xCAFEF00Du);
  EXPECT_EQ(L.wv[0], 0xFFFF);
  EXPECT_EQ(L.wv[3 + 0], 0xFFFF);
  // Text 2 occupies bytes 16 to 31 of the text area and is padded with spaces to its 16 bytes.
  EXPECT_EQ(std::string(L.text + 16, 16), "Tank \xC4 1        ");
  EXPECT_EQ(L.state[0], 0xBEEF) << "unchanged state words keep the template's";
  EXPECT_EQ(L.state[1], 77);
  EXPECT_EQ(L.workWords, 5);

  // Connections resolved through handles.
  FbRef* ref = nullptr;
  // Both calls answer 1 on success. The input's reference must hold the very handle of output 2 of
  // block 120.
  ASSERT_EQ(FB_GetAnalogInputRef(110, 1, &ref), 1);
  uint32_t handle = 0;
  ASSERT_EQ(FB_AnalogOutputHandle(120, 2, &handle), 1);
  EXPECT_EQ(ref->get(), handle);

  // The parameter list: linked records, the system-data one included.
  const uint16_t* rec = FW_GetParamRecord(120);
  ASSERT_NE(rec, nullptr);
  // A record's length counts its own block and length words, so three data words give 5. The
  // system-data record without data has length 2, and block 110 has no record.
  EXPECT_EQ(std::vector<uint16_t>(rec, rec + 5), (std::vector<uint16_t>{120, 5, 1, 2, 3}));
  ASSERT_NE(FW_GetParamRecord(FW_PARAM_SYSTEM_BLOCK), nullptr);
  EXPECT_EQ(FW_GetParamRecord(FW_PARAM_SYSTEM_BLOCK)[1], 2);
  EXPECT_EQ(FW_GetParamRecord(110), nullptr);
}

TEST_F(FwImageTest, LoadSaveLoadGivesTheSameImage) {
  const std::vector<uint8_t> original = richImage();
  install(original);
  ASSERT_EQ(FW_LoadEngineering(), 0);
  clearQueue();
  ASSERT_EQ(FW_SaveEngineering(), 0);
  // A load followed by a save rewrites the image byte for byte, and a second load-save round
  // repeats it.
  EXPECT_EQ(std::memcmp(g_fwImage, original.data(), FW_IMAGE_SIZE), 0);
  EXPECT_TRUE(queuedWrites().empty()) << "a plain save queues nothing";
  EXPECT_EQ(g_fwEng.usedLength % 2, 0u);

  ASSERT_EQ(FW_LoadEngineering(), 0);
  ASSERT_EQ(FW_SaveEngineering(), 0);
  EXPECT_EQ(std::memcmp(g_fwImage, original.data(), FW_IMAGE_SIZE), 0);
}

TEST_F(FwImageTest, SaveWritesCurrentParametersAndWordParametersAsTheirLowByte) {
  install(richImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  FbLayout L;
  ASSERT_TRUE(FB_GetLayout(120, &L));
  // The save writes the current word and float parameters but the pending long values. After
  // reloading, word 1 reads 44 (the low byte of 300), float 1 reads 2.5 and long 1 reads the
  // pending 0xA1B2C3D4.
  L.wp[0] = 300;           // current
  L.wp[3 + 0] = 5;         // pending: not what the save writes
  L.fp[0] = 2.5f;
  L.lv[0] = 1;             // current long value: the save writes the pending copy
  L.lv[2 + 0] = 0xA1B2C3D4u;
  ASSERT_EQ(FW_SaveEngineering(), 0);

  ASSERT_EQ(FW_LoadEngineering(), 0);
  ASSERT_TRUE(FB_GetLayout(120, &L));
  EXPECT_EQ(L.wp[0], 44);
  EXPECT_EQ(L.fp[0].get(), 2.5f);
  EXPECT_EQ(L.lv[0].get(), 0xA1B2C3D4u);
}

TEST_F(FwImageTest, TagZeroLoadsNothingAndStops) {
  install(smallImage(2));
  ASSERT_EQ(FW_LoadEngineering(), 0);
  // Zeroing the first 4 bytes removes the tag, so the next load finds no tag.
  std::memset(g_fwImage, 0, 4);
  clearQueue();
  EXPECT_EQ(FW_LoadEngineering(), 1);
  EXPECT_EQ(g_fwEng.lastError, FwImageError::NoTag);
  EXPECT_EQ(FB_GetInstance(100), nullptr) << "the engineering is cleared";
  EXPECT_EQ(g_fbStore.instanceFill, 1u);
  EXPECT_EQ(FW_GetU16(g_fwImage + FW_IMG_BLOCK_LIST), 0) << "the lists are cleared";
  // A missing tag also asks for a cold start.
  EXPECT_TRUE(g_fwEng.startFlags & FW_START_COLD);
  expectStoppedWithError();
}

TEST_F(FwImageTest, IdentificationOfAnotherFirmwareIsRefusedButZeroIsAccepted) {
  EngBuilder zero;
  // An all-zero identification is accepted. Each case then spoils one byte of a valid image:
  // identification byte 3, suffix byte 1 or the version byte.
  zero.setZeroIdentification(true);
  ASSERT_TRUE(zero.addBlock(100, BLK_TYPE_ABSV));
  install(build(zero));
  EXPECT_EQ(FW_LoadEngineering(), 0);
  EXPECT_NE(FB_GetInstance(100), nullptr);

  struct Case {
    uint32_t offset;
    uint8_t value;
  };
  for (const Case c : {Case{FW_IMG_IDENT + 3, '1'}, Case{FW_IMG_IDENT_SUFFIX + 1, 'B'},
                       Case{FW_IMG_VERSION, 5}}) {
    SCOPED_TRACE(c.offset);
    // SetUp is called again by hand, so every case starts from a clean state inside the one test.
    SetUp();
    install(smallImage());
    g_fwImage[c.offset] = c.value;
    EXPECT_EQ(FW_LoadEngineering(), 1);
    EXPECT_EQ(g_fwEng.lastError, FwImageError::Identity);
    // A refused identification also sets stayStopped and marks the engineering faulty.
    EXPECT_EQ(g_fwEng.stayStopped, 1);
    EXPECT_TRUE(g_fwEng.errors & FW_ENG_ERR_FAULTY);
    EXPECT_EQ(FB_GetInstance(100), nullptr);
    expectStoppedWithError();
  }
}

// Corrupt images fail with the firmware's error state and leave the engineering that was
// loaded before untouched.
TEST_F(FwImageTest, CorruptImagesFailTheLoadAndKeepThePreviousEngineering) {
  struct Case {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>&);
    FwImageError error;
  };
  // Each case corrupts the first block record, the engineering value or the whole block list of an
  // otherwise valid image. It also names the error the load must report.
  const Case cases[] = {
      {"26 analog inputs", [](auto& i) { i[kRecAI] = 26; }, FwImageError::RecordField},
      {"type 130", [](auto& i) { i[kRecType] = 130; }, FwImageError::Type},
      {"type 0", [](auto& i) { i[kRecType] = 0; }, FwImageError::Type},
      {"unused type 4", [](auto& i) { i[kRecType] = 4; }, FwImageError::Type},
      {"group 16", [](auto& i) { i[kRecGroup] = 16; }, FwImageError::RecordField},
      {"size above 3500", [](auto& i) { FW_PutU16(&i[kRecSize], 3501); }, FwImageError::RecordField},
      {"size below the type's", [](auto& i) { FW_PutU16(&i[kRecSize], 36); },
       FwImageError::TemplateMismatch},
      {"outputs differ from the type", [](auto& i) { i[kRecAO] = 2; },
       FwImageError::TemplateMismatch},
      {"block 1951", [](auto& i) { FW_PutU16(&i[kRec], 1951); }, FwImageError::BlockNumber},
      {"engineering value 120000", [](auto& i) { FW_PutU32(&i[FW_IMG_ENG_VALUE], 120000); },
       FwImageError::EngineeringValue},
      {"all 0xFF", [](auto& i) { std::fill(i.begin() + kRec, i.begin() + FW_IMG_LOGIN_BLOCK, 0xFF); },
       FwImageError::BlockNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    install(smallImage(2));
    ASSERT_EQ(FW_LoadEngineering(), 0);
    // The fill level and the first 200 words of the instance heap are recorded after a good load.
    // The failing load that follows must leave both exactly as they were.
    std::vector<uint16_t> heap(g_fbStore.instanceHeap, g_fbStore.instanceHeap + 200);
    const uint32_t fill = g_fbStore.instanceFill;

    std::vector<uint8_t> bad = smallImage(2);
    c.corrupt(bad);
    install(bad);
    clearQueue();
    EXPECT_EQ(FW_LoadEngineering(), 1);
    EXPECT_EQ(g_fwEng.lastError, c.error);
    EXPECT_TRUE(g_fwEng.errors & FW_ENG_ERR_FAULTY);
    expectStoppedWithError();
    EXPECT_EQ(g_fbStore.instanceFill, fill);
    EXPECT_EQ(std::vector<uint16_t>(g_fbStore.instanceHeap, g_fbStore.instanceHeap + 200), heap);
    // Block 101 from the earlier load must still exist.
    EXPECT_NE(FB_GetInstance(101), nullptr);
  }
}

TEST_F(FwImageTest, BlockGivenTwiceFailsTheLoad) {
  EngBuilder b;
  ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV));
  ASSERT_TRUE(b.addBlock(101, BLK_TYPE_ABSV));
  std::vector<uint8_t> image = build(b);
  // The second record begins right behind the first one.
  ASSERT_EQ(FW_GetU16(&image[kRec + kAbsvRecord]), 101);
  FW_PutU16(&image[kRec + kAbsvRecord], 100);
  install(image);
  EXPECT_EQ(FW_LoadEngineering(), 1);
  EXPECT_EQ(g_fwEng.lastError, FwImageError::BlockNumber);
  // badBlock reports the block number that was given twice.
  EXPECT_EQ(g_fwEng.badBlock, 100);
}

TEST_F(FwImageTest, BadParameterListRecordsFailTheLoad) {
  struct Case {
    const char* name;
    uint16_t block;
    uint16_t length;
  };
  // Lengths 0 and 1 are shorter than a record's own block and length words, and 101 and 65535 are
  // too long. Block 555 does not exist, and 1956 and 1951 are block numbers refused here.
  for (const Case c : {Case{"length 1", 100, 1}, Case{"length 0", 100, 0},
                       Case{"length 101", 100, 101}, Case{"length 65535", 100, 65535},
                       Case{"missing block", 555, 3},
                       Case{"block 1956", 1956, 3}, Case{"block 1951", 1951, 3}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    EngBuilder b;
    ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV));
    ASSERT_TRUE(b.addParamRecord(100, {1}));
    std::vector<uint8_t> image = build(b);
    // The builder's list ends with {100, 3, 1} and a 2-byte end word, so the record starts 2 + 6
    // bytes before the used length.
    const uint32_t at = b.usedLength() - 2 - 6;  // the record: {100, 3, 1}, then the end word
    ASSERT_EQ(FW_GetU16(&image[at]), 100);
    FW_PutU16(&image[at], c.block);
    FW_PutU16(&image[at + 2], c.length);
    install(image);
    EXPECT_EQ(FW_LoadEngineering(), 1);
    EXPECT_EQ(g_fwEng.lastError, FwImageError::ParamRecord);
    // One bad record fails the whole load, so block 100 stays unloaded too.
    EXPECT_EQ(FB_GetInstance(100), nullptr);
  }
}

TEST_F(FwImageTest, ListsRunningIntoTheLoginBlockFailTheLoad) {
  EngBuilder b;
  ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV));
  std::vector<uint8_t> image = build(b);
  // Parameter records of 100 words each, without an end word, up to the end of the image.
  for (uint32_t at = b.usedLength() - 2; at + 4 <= FW_IMAGE_SIZE; at += 200) {
    FW_PutU16(&image[at], 100);
    FW_PutU16(&image[at + 2], 100);
  }
  install(image);
  EXPECT_EQ(FW_LoadEngineering(), 1);
  EXPECT_EQ(g_fwEng.lastError, FwImageError::Truncated);
}

TEST_F(FwImageTest, BlocksThatDoNotFitTheHeapsFailTheLoad) {
  struct Case {
    uint16_t type;
    uint16_t blocks;  // enough to pass the heap's end
  };
  // 48 x 2527 words pass the 120000-word instance heap; 378 x 106 the 40000-word wiring heap.
  for (const Case c : {Case{IMG_TYPE_BIG, 48}, Case{IMG_TYPE_WIDE, 378}}) {
    SCOPED_TRACE(c.type);
    SetUp();
    EngBuilder b;
    for (uint16_t i = 0; i < c.blocks; ++i) ASSERT_TRUE(b.addBlock(100 + i, c.type));
    std::vector<uint8_t> fits = build(b);
    // The image itself ends before the end of the lists, so only the heaps can fail.
    EXPECT_LT(b.usedLength(), FW_IMG_LISTS_END);
    install(fits);
    EXPECT_EQ(FW_LoadEngineering(), 1);
    EXPECT_EQ(g_fwEng.lastError, FwImageError::HeapFull);
    EXPECT_EQ(g_fwEng.badBlock, 100 + c.blocks - 1);
    // The blocks already loaded are dropped again.
    EXPECT_EQ(FB_GetInstance(100), nullptr);
  }
}

TEST_F(FwImageTest, FaultyWiringOrChainsKeepTheBlocksLoadedButStopped) {
  struct Case {
    const char* name;
    uint16_t source;     // of block 101's input
    uint16_t after102;   // block 102 runs after this one
    FwImageError error;
    uint16_t chainError;
  };
  // In the first case block 101's input names block 300, which does not exist. In the second, both
  // 101 and 102 run after block 100.
  for (const Case c :
       {Case{"missing source", 300, 101, FwImageError::Connections, FB_CHAIN_OK},
        Case{"two blocks after 100", 100, 100, FwImageError::Chains, FB_CHAIN_TWO_SUCCESSORS}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    EngBuilder b;
    b.setRunMode(2);
    ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV, 1));
    ASSERT_TRUE(b.addBlock(101, BLK_TYPE_ABSV, 1, 100));
    ASSERT_TRUE(b.addBlock(102, BLK_TYPE_ABSV, 1, c.after102));
    ASSERT_TRUE(b.wireAnalog(101, 1, c.source, 1));
    install(build(b));
    // These faults are found after the blocks are in place. The load still answers 0, yet the
    // error, the faulty bit and the stopped state are set while loaded and verified stay clear.
    EXPECT_EQ(FW_LoadEngineering(), 0) << "the blocks were loaded";
    EXPECT_EQ(g_fwEng.lastError, c.error);
    EXPECT_EQ(g_fwEng.chainError, c.chainError);
    EXPECT_NE(FB_GetInstance(101), nullptr);
    EXPECT_TRUE(g_fwEng.errors & FW_ENG_ERR_FAULTY);
    EXPECT_FALSE(g_fwEng.status & (FW_ENG_LOADED | FW_ENG_VERIFIED));
    expectStoppedWithError();
  }
}

TEST_F(FwImageTest, FailedSaveLeavesTheImageUnchangedAndQueuesNothing) {
  struct Case {
    const char* name;
    void (*spoil)();
  };
  const Case cases[] = {
      {"parameter list beyond its room",
       [] {
         // 700 records of 98 data words each (100 words with their block and length words) each
         // pass FW_AppendParamRecord. Together they need more room than the list has in the image.
         const std::vector<uint16_t> data(98, 0x5555);
         for (int i = 0; i < 700; ++i) ASSERT_EQ(FW_AppendParamRecord(100, data.data(), 98), FB_OK);
       }},
      {"output number beyond one byte",
       [] { FB_GetWiring(101)[FB_WIRE_ANALOG_COUNT + 2] = 300; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_fwEng.status |= FW_ENG_REWRITE;
    install(smallImage());
    ASSERT_EQ(FW_LoadEngineering(), 0);
    FbF32* a;
    ASSERT_EQ(FB_GetFloatParamPtr(100, 1, &a), 1);
    *a = 9.0f;  // a change that a successful save would write
    c.spoil();
    // The image copied before the save must still match byte for byte afterwards, and the cleared
    // queue must stay empty.
    const std::vector<uint8_t> before(g_fwImage, g_fwImage + FW_IMAGE_SIZE);
    clearQueue();
    EXPECT_EQ(FW_SaveEngineering(), 1);
    EXPECT_EQ(std::memcmp(g_fwImage, before.data(), FW_IMAGE_SIZE), 0);
    EXPECT_TRUE(queuedWrites().empty());
  }
}

TEST_F(FwImageTest, ChangeToRunModeSavesOrKeepsTheDeviceStopped) {
  install(smallImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  g_fwRunMode = 2;
  // Entering run mode with an engineering that can be saved answers 0 and sets run-ok.
  EXPECT_EQ(FW_SaveOnRunModeChange(), 0);
  EXPECT_TRUE(g_fwEng.status & FW_ENG_RUN_OK);
  EXPECT_EQ(g_fwRunMode, 2);

  // Run-ok, the warm start and the start flags are reset by hand. The failing call can then be
  // seen setting cold start, clearing the warm start and leaving run-ok clear.
  g_fwEng.status &= static_cast<uint8_t>(~FW_ENG_RUN_OK);
  g_fwEng.warmStart = 1;
  g_fwEng.startFlags = 0;
  FB_GetWiring(101)[FB_WIRE_ANALOG_COUNT + 2] = 300;  // cannot be saved
  clearQueue();
  EXPECT_EQ(FW_SaveOnRunModeChange(), 1);
  expectStoppedWithError();
  EXPECT_TRUE(g_fwEng.errors & FW_ENG_ERR_FAULTY);
  EXPECT_TRUE(g_fwEng.startFlags & FW_START_COLD);
  EXPECT_EQ(g_fwEng.warmStart, 0);
}

TEST_F(FwImageTest, BlockCreatedAfterLoadingIsSavedAndKeepsTheParameterList) {
  EngBuilder b;
  ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV));
  ASSERT_TRUE(b.addParamRecord(100, {4, 5, 6}));
  install(build(b));
  ASSERT_EQ(FW_LoadEngineering(), 0);
  ASSERT_EQ(FB_CreateInstance(BLK_TYPE_ABSV, 150), FB_OK);
  // These wiring slots put the new block in group 1 and feed its first analog input from output 1
  // of block 100.
  FB_GetWiring(150)[FB_WIRE_GROUP] = 1;
  FB_GetWiring(150)[FB_WIRE_ANALOG_COUNT + 1] = 100;
  FB_GetWiring(150)[FB_WIRE_ANALOG_COUNT + 2] = 1;
  ASSERT_EQ(FW_SaveEngineering(), 0);

  ASSERT_EQ(FW_LoadEngineering(), 0);
  ASSERT_NE(FB_GetInstance(150), nullptr);
  EXPECT_EQ(FB_GetWiring(150)[FB_WIRE_ANALOG_COUNT + 1], 100);
  const uint16_t* rec = FW_GetParamRecord(100);
  ASSERT_NE(rec, nullptr);
  // Block 100's list record must survive the save and the reload unchanged.
  EXPECT_EQ(std::vector<uint16_t>(rec, rec + 5), (std::vector<uint16_t>{100, 5, 4, 5, 6}));
}

TEST_F(FwImageTest, FullRewriteQueuesTheWholeImageAndTheTagLast) {
  install(richImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  g_fwEng.status |= FW_ENG_REWRITE;
  clearQueue();
  // Zeroing the identification lets the test see the rewrite put the firmware's own back.
  std::memset(g_fwImage + FW_IMG_IDENT, 0, FW_IMG_IDENT_LEN);  // a zero identification
  ASSERT_EQ(FW_SaveEngineering(), 0);
  const std::vector<FwEepromWriteEntry> q = queuedWrites();
  // A full rewrite queues two writes from address 0. The whole used length goes first, then the
  // 4-byte tag again, so the tag reaches the EEPROM last.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].address, 0u);
  EXPECT_EQ(q[0].remaining, g_fwEng.usedLength);
  EXPECT_EQ(q[1].address, 0u);
  EXPECT_EQ(q[1].remaining, 4u);
  EXPECT_EQ(std::memcmp(g_fwImage, FW_IMAGE_TAG, 4), 0);
  EXPECT_EQ(std::memcmp(g_fwImage + FW_IMG_IDENT, FW_FIRMWARE_IDENT, FW_IMG_IDENT_LEN), 0)
      << "the firmware's own identification is written";
  EXPECT_FALSE(g_fwEng.status & FW_ENG_REWRITE);

  // Drained, the tag is the last chunk written.
  static std::vector<std::pair<uint32_t, uint32_t>> chunks;
  chunks.clear();
  FW_SetMainEepromWriter([](uint32_t address, const uint8_t*, uint32_t length) {
    chunks.emplace_back(address, length);
    return true;
  });
  // With EEPROM-present set, the write-back runs. Draining until nothing is pending records every
  // chunk: the first is 128 bytes at address 0 and the last is the 4-byte tag.
  g_fwEeprom.present = 1;
  while (FW_EepromPending()) FW_EepromWriteBack();
  FW_SetMainEepromWriter(nullptr);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back(), (std::pair<uint32_t, uint32_t>{0, 4}));
  EXPECT_EQ(chunks.front(), (std::pair<uint32_t, uint32_t>{0, 128}));
}

TEST_F(FwImageTest, FullRewriteDrainsTheRingWhileItWaitsForRoom) {
  install(smallImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  g_fwEng.status |= FW_ENG_REWRITE;
  clearQueue();
  fillRing();
  // With EEPROM-present 1, the save can drain entries itself while it waits for room. It posts
  // FW_STEP_SAVE_WAIT_IMAGE, then queues both the image and the tag.
  g_fwEeprom.present = 1;
  EXPECT_EQ(FW_SaveEngineering(), 0);
  EXPECT_TRUE(stepPosted(FW_STEP_SAVE_WAIT_IMAGE));
  EXPECT_TRUE(queued(0, g_fwEng.usedLength));
  EXPECT_TRUE(queued(0, 4));
}

TEST_F(FwImageTest, FullRewriteWithARingThatStaysFullFailsInsteadOfHanging) {
  install(smallImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  g_fwEng.status |= FW_ENG_REWRITE;
  clearQueue();
  fillRing();  // with EEPROM-present 0 nothing ever drains
  // Clearing the step codes makes stepPosted see only this save's codes.
  FW_ClearStepCodes();
  EXPECT_EQ(FW_SaveEngineering(), 1);
  EXPECT_TRUE(stepPosted(FW_STEP_SAVE_WAIT_IMAGE));
  EXPECT_EQ(queuedWrites().size(), FW_EEPROM_RING_ENTRIES) << "nothing more was queued";
  EXPECT_EQ(std::memcmp(g_fwImage, FW_IMAGE_TAG, 4), 0) << "the RAM image keeps its tag";
  EXPECT_TRUE(g_fwEng.status & FW_ENG_REWRITE) << "the rewrite is still owed";
}

TEST_F(FwImageTest, SingleSavesPatchTheRecordAndQueueTheBytes) {
  install(richImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  // Block 120 is the second record: behind block 100's record.
  const uint32_t rec = kRec + kAbsvRecord;
  ASSERT_EQ(FW_GetU16(g_fwImage + rec), 120);
  const uint32_t n = 2, m = 1;
  // With n = 2 and m = 1: floats = rec + 22, words = floats + 13 (three 4-byte floats and one
  // byte), longs = words + 4 and state = longs + 50. Each points at the first item of its group.
  const uint32_t floats = rec + 13 + 3 * n + 3 * m;  // float 1
  const uint32_t words = floats + 4 * 3 + 1;          // word 1
  const uint32_t longs = words + 3 + 1;               // long 1
  const uint32_t state = longs + 4 * 2 + 1 + 2 * 3 + 1 + 16 * 2 + 2;  // state word 1

  FbLayout L;
  ASSERT_TRUE(FB_GetLayout(120, &L));
  // fp[1] is float 2, so saving floats 2 and 3 queues 8 bytes at floats + 4. Word 3 is one byte at
  // words + 2 and stores 300 as 44. Long 2 is 4 bytes at longs + 4, and state word 1 is 2 bytes at
  // state.
  L.fp[1] = 6.5f;
  L.fp[2] = -6.5f;
  L.wp[2] = 300;
  L.lv[1] = 0x01020304u;
  L.state[0] = 0x1234;
  clearQueue();
  EXPECT_EQ(FB_SaveFloatParams(120, 2, 2), 0);
  EXPECT_EQ(FB_SaveWordParams(120, 3, 1), 0);
  EXPECT_EQ(FB_SaveLongParams(120, 2, 1), 0);
  EXPECT_EQ(FB_SaveStateWords(120, 1, 1), 0);
  EXPECT_TRUE(queued(floats + 4, 8));
  EXPECT_TRUE(queued(words + 2, 1));
  EXPECT_TRUE(queued(longs + 4, 4));
  EXPECT_TRUE(queued(state, 2));
  float f;
  const uint32_t bits = FW_GetU32(g_fwImage + floats + 4);
  std::memcpy(&f, &bits, 4);
  EXPECT_EQ(f, 6.5f);
  EXPECT_EQ(g_fwImage[words + 2], 44);
  EXPECT_EQ(FW_GetU32(g_fwImage + longs + 4), 0x01020304u);
  EXPECT_EQ(FW_GetU16(g_fwImage + state), 0x1234);

  // A full ring answers 1; ranges outside the group and missing blocks are refused; a block
  // without a record in the image yet saves nothing and answers 0.
  clearQueue();
  fillRing();
  // Float 1 is in range, but no ring entry is free, so the call answers 1.
  EXPECT_EQ(FB_SaveFloatParams(120, 1, 1), 1);
  clearQueue();
  // Floats 3 and 4 run past the group's 3 floats, float 0 lies before it, and block 500 does not
  // exist.
  EXPECT_EQ(FB_SaveFloatParams(120, 3, 2), 1);
  EXPECT_EQ(FB_SaveFloatParams(120, 0, 1), 1);
  EXPECT_EQ(FB_SaveWordParams(500, 1, 1), 1);
  ASSERT_EQ(FB_CreateInstance(BLK_TYPE_ABSV, 150), FB_OK);
  // Block 150 was created after the load and has no record in the image, so nothing is patched or
  // queued.
  EXPECT_EQ(FB_SaveFloatParams(150, 1, 1), 0);
  EXPECT_TRUE(queuedWrites().empty());
}

// A change made while the device runs reaches the image through the block's next run.
TEST_F(FwImageTest, ChangeInTheRunModeIsSavedIntoTheImageAtTheNextRun) {
  install(smallImage(2));
  ASSERT_EQ(FW_LoadEngineering(), 0);
  ASSERT_EQ(g_fwRunMode, FW_RUN_MODE_RUN);
  const FbTypeRecord* absv = FB_GetType(BLK_TYPE_ABSV);
  // ABSV has one analog input and no digital inputs, so its floats start at kRec + 16. storedFloat
  // reads float i at 4 * i bytes in.
  const uint32_t floats = kRec + 13 + 3 * 1;  // ABSV: one analog input, no digital inputs
  auto storedFloat = [&](uint32_t i) {
    float f;
    const uint32_t bits = FW_GetU32(g_fwImage + floats + 4 * i);
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  auto change = [&](float value) {
    // The request goes through the type's own parameter handler, which must answer FB_OK.
    FbParamRequest request = FB_FloatRequest(100, 1001, value);
    uint16_t bad = 0;
    ASSERT_EQ(absv->param(&request, &bad), FB_OK);
  };
  auto run = [&] {
    // run() acts on the block named in currentBlock.
    g_fbStore.currentBlock = 100;
    absv->run();
  };

  clearQueue();
  change(4.5f);
  EXPECT_EQ(storedFloat(1), 0.0f) << "nothing is saved before the block's run";
  run();
  EXPECT_EQ(storedFloat(1), 4.5f);
  EXPECT_TRUE(queued(floats, 8)) << "the whole float group is queued";
  // The block's pending flag is cleared once the change is saved.
  EXPECT_EQ(g_fbPending.floats[100], 0);

  // With the ring full the change stays pending and is saved by a later run.
  fillRing();
  change(-1.25f);
  run();
  // With no room in the ring, the run keeps the flag at 1. After the queue is cleared, the next
  // run writes -1.25 and clears the flag.
  EXPECT_EQ(g_fbPending.floats[100], 1);
  clearQueue();
  run();
  EXPECT_EQ(g_fbPending.floats[100], 0);
  EXPECT_EQ(storedFloat(1), -1.25f);
}

TEST_F(FwImageTest, ParameterRecordsAreCountedAgainstTheInstanceHeap) {
  install(smallImage());
  ASSERT_EQ(FW_LoadEngineering(), 0);
  const uint16_t data[98] = {};
  // 99 data words plus the block and length words exceed the 100 words that 98 data words still
  // meet.
  EXPECT_EQ(FW_AppendParamRecord(100, data, 99), FB_ERR_LIMITS);
  EXPECT_EQ(FW_AppendParamRecord(555, data, 1), FB_ERR_NO_BLOCK);
  uint8_t result = FB_OK;
  // Appending until refused fills the heap. The instance fill plus the list's words must stay
  // within FB_INSTANCE_HEAP_WORDS.
  while ((result = FW_AppendParamRecord(100, data, 98)) == FB_OK) {
  }
  EXPECT_EQ(result, FB_ERR_NO_ROOM);
  EXPECT_LE(g_fbStore.instanceFill + FW_ParamListWords(), FB_INSTANCE_HEAP_WORDS);
  EXPECT_EQ(FB_CreateInstance(BLK_TYPE_ABSV, 150), FB_ERR_NO_ROOM)
      << "a block created later finds the room the parameter list takes";
}

TEST_F(FwImageTest, ClearingForgetsTheEngineeringAndKeepsTheHeaderAndLogin) {
  install(richImage());
  g_fwImage[FW_IMG_LOGIN_BLOCK] = 0x5A;
  ASSERT_EQ(FW_LoadEngineering(), 0);
  // The counter is static so the capture-less callback can count its calls.
  static int resets;
  resets = 0;
  FW_InstallLinks({.engineeringCleared = [] { ++resets; }});
  uint8_t result = 0;
  const FbParamHandler accept = [](FbParamRequest*, uint16_t*) -> uint8_t { return 0; };
  // A deferred request for block 120 is posted before clearing. Afterwards FW_RunDeferredCall
  // answers 255.
  ASSERT_EQ(FW_PostDeferredCall(120, 1000, nullptr, 0, accept, &result), 0);
  FW_ClearEngineering();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(FW_RunDeferredCall(), 255) << "posted requests went with the engineering";
  EXPECT_EQ(FB_GetInstance(120), nullptr);
  EXPECT_EQ(FW_ParamListWords(), 0u);
  EXPECT_EQ(FW_GetParamRecord(FW_PARAM_SYSTEM_BLOCK), nullptr);
  // The tag and the login byte survive, and every byte from the engineering value up to the login
  // block must be zero.
  EXPECT_EQ(std::memcmp(g_fwImage, FW_IMAGE_TAG, 4), 0);
  EXPECT_EQ(g_fwImage[FW_IMG_LOGIN_BLOCK], 0x5A);
  for (uint32_t i = FW_IMG_ENG_VALUE; i < FW_IMG_LOGIN_BLOCK; ++i) {
    if (g_fwImage[i] != 0) FAIL() << "byte " << i << " not cleared";
  }
}

}  // namespace
