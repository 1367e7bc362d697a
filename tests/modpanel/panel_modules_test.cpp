// Every module kind on its panel: an engineering with two couplers and one module block of
// each kind code runs in the firmware, the remote I/O link's scan opens one panel per coupler
// (here in the test's own process, as the panel program builds it), and every channel is set
// or read on the panel: inputs typed or ticked reach the module blocks, the blocks' outputs
// come back to the panel's fields and indicators.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blocks/register_all.h"
#include "blocks/remoteio/remoteio.h"
#include "comm/com_bus.h"
#include "comm/com_services.h"
#include "comm/com_remoteio.h"
#include "modpanel/value_edit.h"
#include "runtime/fw_sysimage.h"
#include "support/adapter_firmware.h"
#include "support/modpanel_fixture.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

// Coupler 21 (node 12): digital outputs fed by digital inputs, a third digital input module,
// the strain-gauge module at place 21.6 and the analog outputs fed by the analog inputs of
// coupler 22 (node 13), which holds every analog input model.
constexpr const char* kDescription = R"(run 2
order 0010000000
block 21 C_TQ5x
  value 1 12
block 22 C_TQ5x
  value 1 13
block 100 TQ_DO group 1
  in 1 21.1
  din 1 103.4
  din 2 103.5
  din 3 103.6
  din 4 103.7
  din 5 103.8
  din 6 103.9
  din 7 103.10
  din 8 103.11
block 101 TQ_DO group 1 after 100
  in 1 21.2
  value 1 1
  din 1 102.4
  din 2 102.5
  din 3 102.6
  din 4 102.7
block 102 TQ_DI group 1 after 101
  in 1 21.3
block 103 TQ_DI group 1 after 102
  in 1 21.4
  value 1 1
block 104 TQ_DI group 1 after 103
  in 1 21.5
  value 1 2
block 105 TQ_DMS group 1 after 104
  in 1 21.6
block 106 TQ_AO group 1 after 105
  in 1 21.7
  in 2 110.1
  in 3 110.2
  in 4 110.3
  in 5 110.4
block 107 TQ_AO group 1 after 106
  in 1 21.8
  value 1 1
  in 2 111.1
  in 3 111.2
  in 4 111.3
  in 5 111.4
block 108 TQ_AO group 1 after 107
  in 1 21.9
  value 1 2
  in 2 112.1
  in 3 112.2
  in 4 112.3
  in 5 112.4
block 110 TQ_AI group 1 after 108
  in 1 22.1
block 111 TQ_AI group 1 after 110
  in 1 22.2
  value 1 1
  value 2 41
  value 4 41
  value 6 41
  value 8 41
block 112 TQ_AI group 1 after 111
  in 1 22.3
  value 1 2
  value 6 41
  value 8 41
block 113 TQ_AI group 1 after 112
  in 1 22.4
  value 1 3
block 114 TQ_AI group 1 after 113
  in 1 22.5
  value 1 4
  value 2 41
  value 4 41
  value 6 41
  value 8 41
block 115 TQ_AI group 1 after 114
  in 1 22.6
  value 1 5
  value 6 41
  value 8 41
block 116 TQ_AI group 1 after 115
  in 1 22.7
  value 1 6
  value 2 30
  value 4 30
  value 6 30
  value 8 30
block 117 TQ_AI group 1 after 116
  in 1 22.8
  value 1 7
  value 2 1
  value 4 1
  value 6 0
  value 8 0
block 118 TQ_AI+ group 1 after 117
  in 1 22.9
  value 1 8
  value 2 42
  value 4 1
  value 6 0
  value 8 0
)";

// The panels of the two couplers, in this process: a configuration pass adds the coupler and
// its slots (an empty slot as 65/-1) as the simulator's panel link does.
std::unique_ptr<CMainFrame> g_panels[COM_COUPLERS];

void OpenPanels() {
  for (int c = 0; c < COM_COUPLERS; ++c) {
    const ComCouplerRecord& r = *COM_CouplerRecord(c);
    g_panels[c].reset();
    if (r.moduleCount < 0) continue;
    g_panels[c] = std::make_unique<CMainFrame>("/opt/sim/tq500");
    g_panels[c]->send(TQ500_MSG_ADD_MODULE, TQ500_CODE_COUPLER, r.couplerBlock);
    int sent = 0;
    for (int j = 0; j < COM_SLOTS && (sent < r.moduleCount || j == 0); ++j) {
      const bool empty = r.kinds[j] == 0;
      g_panels[c]->send(TQ500_MSG_ADD_MODULE, static_cast<uint32_t>(empty ? TQ500_CODE_EMPTY : r.kinds[j]),
                        empty ? TQ500_NO_SETTING : r.blocks[j]);
      sent += empty ? 0 : 1;
    }
  }
}
int32_t QueryPanel(int c, int slot, int channel) {
  return g_panels[c] ? g_panels[c]->send(TQ500_MSG_GET_INPUT, static_cast<uint32_t>(slot * 256 + channel), 0) : 0;
}
void SendPanel(int c, int slot, int channel, int32_t value) {
  if (g_panels[c]) g_panels[c]->send(TQ500_MSG_SET_OUTPUT, static_cast<uint32_t>(slot * 256 + channel), value);
}
constexpr FakePanelLink kPanels = {OpenPanels, QueryPanel, SendPanel};

class EveryModuleOnItsPanel : public AdapterFirmware {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    paneltest::App();
    config_.emplace("modules");
    BLK_RegisterAllTypes();
    COM_BusReset();
    SimState().device.commOpt = 1;
    TheFakeShell().panelLink = &kPanels;
    EngBuilder b;
    std::string error;
    ASSERT_TRUE(EngParseDescription(kDescription, b, &error)) << error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(b.build(image)) << b.error();
    image[FW_SYS_BUS_NODE] = 5;  // the device's own node (datum 3005)
    ASSERT_NO_FATAL_FAILURE(startWithImage(image));
  }
  void TearDown() override {
    for (auto& p : g_panels) p.reset();
    config_.reset();
  }

  // Ticks until both couplers exchange their process data (the scan opens the panels on the
  // way); false after `limit`.
  static bool runUntilOperating(int limit = 300) {
    auto operating = [] {
      for (uint16_t c : {21, 22}) {
        const RioCouplerState* s = BLK_RioCouplerState(c);
        if (!s || s->state != RIO_OPERATE) return false;
      }
      return true;
    };
    for (int i = 0; i < limit && !operating(); ++i) FW_SimCycle();
    return operating();
  }
  static void run(int cycles) {
    for (int i = 0; i < cycles; ++i) FW_SimCycle();
  }
  static CModuleDlg* place(int coupler, int p) { return g_panels[coupler] ? g_panels[coupler]->view()->panel(p) : nullptr; }
  // Types a number into an analog input field, as the field takes it one second later.
  static void type(int coupler, int p, int channel, const QString& text) {
    auto* field = dynamic_cast<CValueEdit*>(place(coupler, p)->GetDlgItem(TQ500_ID_FIELD + channel));
    ASSERT_NE(field, nullptr);
    field->setText(text);
    field->setModified(true);
    field->OnTimer();
  }
  static void tick(int coupler, int p, int channel, bool on) {
    auto* box = dynamic_cast<QCheckBox*>(place(coupler, p)->GetDlgItem(TQ500_ID_CHECK + channel));
    ASSERT_NE(box, nullptr);
    box->setChecked(on);
  }
  static bool lit(int coupler, int p, int channel) {
    auto* b = dynamic_cast<QAbstractButton*>(place(coupler, p)->GetDlgItem(TQ500_ID_INDICATOR + channel));
    return b && b->isChecked();
  }
  static QString shown(int coupler, int p, int channel) {
    auto* f = dynamic_cast<QLineEdit*>(place(coupler, p)->GetDlgItem(TQ500_ID_OUTPUT + channel));
    return f ? f->text() : QString("-");
  }
  static float analogOut(uint16_t block, uint16_t n) {
    FbF32* p = nullptr;
    return FB_GetAnalogOutputPtr(block, n, &p) == 1 && p ? p->get() : NAN;
  }
  static uint16_t digitalOut(uint16_t block, uint16_t n) {
    uint16_t* p = nullptr;
    return FB_GetDigitalOutputPtr(block, n, &p) == 1 && p ? *p : 0xFFFF;
  }

  std::optional<ScopedConfigFolder> config_;
};

TEST_F(EveryModuleOnItsPanel, EachKindHasItsPlaceDialogNameAndChannels) {
  ASSERT_TRUE(runUntilOperating());
  ASSERT_NE(g_panels[0], nullptr);
  ASSERT_NE(g_panels[1], nullptr);
  struct Place {
    int coupler, place;
    int16_t code;
    const char* name;
    uint16_t block;
    TQ500Dialog dialog;
    int firstId, shown, total;
  } places[] = {
      {0, 1, 1, "TQ 561", 100, TQ500Dialog::DigitalOut, TQ500_ID_INDICATOR, 8, 8},
      {0, 2, 7, "TQ 562", 101, TQ500Dialog::DigitalOut, TQ500_ID_INDICATOR, 4, 8},
      {0, 3, 2, "TQ 551", 102, TQ500Dialog::DigitalIn, TQ500_ID_CHECK, 4, 8},
      {0, 4, 6, "TQ 552", 103, TQ500Dialog::DigitalIn, TQ500_ID_CHECK, 8, 8},
      {0, 5, 9, "TQ 553", 104, TQ500Dialog::DigitalIn, TQ500_ID_CHECK, 4, 8},
      {0, 6, 10, "TQ 535", 105, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {0, 7, 5, "TQ 541-0", 106, TQ500Dialog::AnalogOut, TQ500_ID_OUTPUT, 4, 4},
      {0, 8, 133, "TQ 541-1", 107, TQ500Dialog::AnalogOut, TQ500_ID_OUTPUT, 4, 4},
      {0, 9, 69, "TQ 541-2", 108, TQ500Dialog::AnalogOut, TQ500_ID_OUTPUT, 4, 4},
      {1, 1, 4, "TQ 531-0", 110, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 2, 68, "TQ 531-1", 111, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 3, 132, "TQ 531-2", 112, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 4, 11, "TQ 532-0", 113, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 5, 75, "TQ 532-1", 114, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 6, 139, "TQ 532-2", 115, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 7, 8, "TQ 534_1", 116, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 4, 4},
      {1, 8, 14, "TQ 534-0", 117, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 2, 4},
      {1, 9, 15, "TQ 534_2", 118, TQ500Dialog::AnalogIn, TQ500_ID_FIELD, 2, 4},
  };
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(g_panels[c]->view()->placeCount(), 10) << c;
    EXPECT_EQ(place(c, 0)->GetDlgItemText(TQ500_ID_NAME), "TQ 510");
    EXPECT_EQ(place(c, 0)->GetDlgItemText(TQ500_ID_SETTING), QString::number(21 + c));
  }
  EXPECT_STREQ(COM_CouplerRecord(0)->title, "TQ500 - #12");
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(COM_CouplerRecord(p.coupler)->kinds[p.place - 1], p.code);
    CModuleDlg* d = place(p.coupler, p.place);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_panels[p.coupler]->view()->code(p.place), p.code);
    EXPECT_EQ(d->dialogId(), p.dialog);
    EXPECT_EQ(d->GetDlgItemText(TQ500_ID_NAME), p.name);
    EXPECT_EQ(d->GetDlgItemText(TQ500_ID_SETTING), QString::number(p.block));
    EXPECT_FALSE(d->GetDlgItem(TQ500_ID_NAME)->isHidden());
    EXPECT_FALSE(d->GetDlgItem(TQ500_ID_SETTING)->isHidden());
    for (int i = 0; i < p.total; ++i) EXPECT_EQ(d->GetDlgItem(p.firstId + i)->isHidden(), i >= p.shown) << i;
    // Every module block runs with its module: no wrong kind, a valid module.
    EXPECT_EQ(digitalOut(p.block, 1), 0) << "et_err";
    EXPECT_EQ(digitalOut(p.block, 2), 0) << "id_err";
  }
  run(3);
  for (const Place& p : places) EXPECT_EQ(digitalOut(p.block, 3), 1) << p.name << " valid";
}

TEST_F(EveryModuleOnItsPanel, EveryChannelIsSetOrReadOnThePanel) {
  ASSERT_TRUE(runUntilOperating());
  ASSERT_NE(g_panels[1], nullptr);
  // Analog inputs: a number of its own in every channel the place shows.
  struct Input {
    int place;
    uint16_t block;
    int channels;
  } inputs[] = {{1, 110, 4}, {2, 111, 4}, {3, 112, 4}, {4, 113, 4}, {5, 114, 4},
                {6, 115, 4}, {7, 116, 4}, {8, 117, 2}, {9, 118, 2}};
  auto valueOf = [](int p, int ch) { return 10 * (ch + 1) + p; };
  for (const Input& in : inputs) {
    for (int ch = 0; ch < in.channels; ++ch) type(1, in.place, ch, QString::number(valueOf(in.place, ch)));
  }
  type(0, 6, 0, "1.5");  // the strain gauge: its readings as they come, in thousandths
  type(0, 6, 1, "-2.25");
  // Digital inputs: every other box of each module, the others clear.
  for (int p : {3, 4, 5}) {
    for (int ch = 0; ch < 8; ++ch) tick(0, p, ch, (ch + p) % 2 == 0);
  }
  run(10);

  for (const Input& in : inputs) {
    for (int ch = 0; ch < in.channels; ++ch) {
      EXPECT_FLOAT_EQ(analogOut(in.block, static_cast<uint16_t>(ch + 1)), static_cast<float>(valueOf(in.place, ch)))
          << "block " << in.block << " AI " << ch + 1;
    }
  }
  EXPECT_FLOAT_EQ(analogOut(105, 1), 1500.0f);
  EXPECT_FLOAT_EQ(analogOut(105, 2), -2250.0f);
  for (const auto& [p, block, channels] : {std::tuple{3, 102, 4}, std::tuple{4, 103, 8}, std::tuple{5, 104, 4}}) {
    for (int ch = 0; ch < channels; ++ch) {
      EXPECT_EQ(digitalOut(static_cast<uint16_t>(block), static_cast<uint16_t>(4 + ch)), (ch + p) % 2 == 0 ? 1 : 0)
          << "block " << block << " di " << ch + 1;
    }
  }
  // Digital outputs: the modules' "do" inputs come from the digital inputs above.
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(lit(0, 1, ch), (ch + 4) % 2 == 0) << "TQ 561 channel " << ch + 1;
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(lit(0, 2, ch), (ch + 3) % 2 == 0) << "TQ 562 channel " << ch + 1;
  // Analog outputs (0..20 mA over 0..100): the values of the first three analog input modules.
  for (int p : {7, 8, 9}) {
    for (int ch = 0; ch < 4; ++ch) {
      const double mA = valueOf(p - 6, ch) * 0.2;
      EXPECT_EQ(shown(0, p, ch), QString::number(mA, 'f', 2)) << "place " << p << " channel " << ch + 1;
    }
  }
}

}  // namespace
