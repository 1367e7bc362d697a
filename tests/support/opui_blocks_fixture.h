// Operating-interface tests over blocks of a block fixture, run as the device's cycle runs
// them: keys and pointer, the page manager, the blocks in the order they were made, the
// display update. `Base` is the operating interface's fixture (with its windows); the block
// fixture is made after it has cleared the store, with the types `registerTypes` enters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "opui/op_blockpage.h"
#include "opui/op_services.h"
#include "support/block_fixture.h"
#include "support/cycle_input.h"

template <typename Base>
class OpuiBlocksTest : public Base {
 protected:
  // `pageCycles`: the cycles a block's page takes to be shown and built.
  OpuiBlocksTest(bool (*registerTypes)(), int pageCycles)
      : registerTypes_(registerTypes), pageCycles_(pageCycles) {}
  void SetUp() override {
    Base::SetUp();
    fx = std::make_unique<BlockFixture>(registerTypes_);
  }
  void TearDown() override {
    fx.reset();
    Base::TearDown();
  }

  // A block the cycles run, after the ones made before it.
  void make(uint16_t type, uint16_t block, uint16_t group = 1) {
    fx->create(type, block, group);
    blocks.push_back(block);
  }
  void initAll() {
    for (uint16_t b : blocks) fx->init(b);
  }
  // One device cycle, with a key or none.
  void deviceCycle(uint8_t key = 0) {
    OP_RunPageManager(OP_ReadKeysAndPointer(CycleInput(key)));
    for (uint16_t b : blocks) fx->run(b);
    OP_UpdateDisplay();
  }
  void deviceCycles(int n) {
    for (int i = 0; i < n; ++i) deviceCycle();
  }
  // Shows a block's page and runs until it is built.
  void showPage(uint16_t block) {
    ASSERT_EQ(OP_SelectBlockPage(block), 1);
    deviceCycles(pageCycles_);
  }
  // A touch at a screen point: pressed one device cycle, released the next.
  void touchAt(int x, int y) {
    TouchFor(x, y, [this] { deviceCycle(); });
  }

  std::unique_ptr<BlockFixture> fx;
  std::vector<uint16_t> blocks;  // the blocks the cycles run, in their order

 private:
  bool (*registerTypes_)();
  int pageCycles_;
};
