/*
 * Puts the rules of shell/device_config.h behind two Qt dialogs. The device dialog keeps a working
 * SimDeviceChoice in step with six combos and the two editable order-number fields: combo changes
 * rebuild the texts, and finished edits are parsed back into the combos. OK applies the choice,
 * lays the changed slot views out again and ends with 1 on a change. Auto Config gathers
 * per-position claims from the firmware's blocks 1..99 and its I/O boards, then takes the fitting
 * at once. The module dialog offers each fitted slot's option lists. The run functions write the
 * order digits into the engineering buffer after a change.
 */
#include "shell/device_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_io.h"
#include "shell/firmware_link.h"
#include "shell/io_views.h"
#include "shell/main_window.h"
#include "shell/module_tables.h"
#include "shell/settings.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_texts.h"

namespace {

int Language() { return SimState().language; }

// The new order-code digits into the engineering buffer, which the firmware's reload reads.
void WriteOrderDigits() {
  SimHostState& s = SimState();
  // With no engineering buffer loaded, nothing is written.
  if (s.engineering) FW_DigitsFromConfig(s.device, s.engineering + FW_OFS_ORDER_CODE);
}

void FillCombo(QComboBox* combo, const char* const* texts, int count) {
  // Blocking signals keeps the clear and the adds from reaching a connected currentIndexChanged
  // handler.
  const QSignalBlocker block(combo);
  combo->clear();
  for (int i = 0; i < count; ++i) combo->addItem(Latin1(texts[i]));
}

// A combo's index, or the configuration's value while it has no selection.
int ChoiceOf(const QComboBox* combo, int fallback) { return combo->currentIndex() >= 0 ? combo->currentIndex() : fallback; }

// Only Cancel gets the language's text. accepted reaches the virtual accept, so both dialogs'
// overrides run.
QDialogButtonBox* OkCancel(QDialog* dialog, const char* cancelText) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Cancel)->setText(Latin1(cancelText));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

void RelayoutView(int slot) {
  // A slot with no view is skipped.
  if (SimIoView* v = SimIoViewOf(slot)) v->relayout();
}

bool IsAinp34(uint16_t type) { return type == BLK_TYPE_AINP3 || type == BLK_TYPE_AINP4; }

}  // namespace

// --- Device dialog -----------------------------------------------------------------------------

SimDeviceDialog::SimDeviceDialog(QWidget* owner, bool* autoConfigured)
    : QDialog(owner), autoConfigured_(autoConfigured ? autoConfigured : &ownAutoConfigured_) {
  const SimDeviceTexts& t = SimDeviceTextsOf(Language());
  setWindowTitle(Latin1(SimTexts().deviceCaption));
  auto* form = new QFormLayout;
  // The combos' order (variant, relays, power, interface, slot B, slot C) must match the values
  // arrays in selectFromConfig and SimParseOrderNumber and the accessors in the header.
  for (QComboBox*& c : combos_) c = new QComboBox(this);
  version_ = new QComboBox(this);
  FillCombo(combos_[0], t.variants, 2);
  FillCombo(combos_[1], t.relays, 2);
  FillCombo(combos_[2], t.power, 2);
  FillCombo(combos_[3], t.commOptions, SIM_INTERFACE_CHOICES);
  FillCombo(combos_[4], t.slotChoices, 3);
  FillCombo(combos_[5], t.slotChoices, 3);
  char entry[64];
  // versionEntry takes one int. Longer text is cut at the 64-byte buffer, and the disabled combo
  // only displays it.
  std::snprintf(entry, sizeof entry, t.versionEntry, static_cast<int>(FW_FIRMWARE_VERSION));
  version_->addItem(Latin1(entry));
  version_->setEnabled(false);
  form->addRow(Latin1(t.variantLabel), combos_[0]);
  form->addRow(Latin1(t.versionLabel), version_);
  form->addRow(Latin1(t.relaysLabel), combos_[1]);
  form->addRow(Latin1(t.powerLabel), combos_[2]);
  form->addRow(Latin1(t.interfaceLabel), combos_[3]);
  form->addRow(Latin1(t.slotLabels[0]), combos_[4]);
  form->addRow(Latin1(t.slotLabels[1]), combos_[5]);

  head_ = new QLineEdit(this);
  three_ = new QLineEdit(this);
  five_ = new QLineEdit(this);
  modules_ = new QLineEdit(this);
  // Only the three- and five-digit fields are parsed back; head and module code are output only.
  head_->setReadOnly(true);
  modules_->setReadOnly(true);
  head_->setFixedWidth(50);
  three_->setFixedWidth(40);
  five_->setFixedWidth(60);
  modules_->setMinimumWidth(170);
  auto* order = new QHBoxLayout;
  for (QLineEdit* e : {head_, three_, five_, modules_}) order->addWidget(e);
  order->addStretch();
  form->addRow(Latin1(t.orderLabel), order);

  autoLabel_ = new QLabel(Latin1(t.autoConfigLabel), this);
  autoButton_ = new QPushButton(Latin1(t.autoConfigButton), this);
  // Without this, Auto Config would become the default button whenever it had focus, and Return
  // would press it.
  autoButton_->setAutoDefault(false);
  form->addRow(autoLabel_, autoButton_);
  // The widgets always exist; they are only hidden below firmware major 2.
  const bool autoShown = SimState().firmwareMajor >= 2;
  autoLabel_->setVisible(autoShown);
  autoButton_->setVisible(autoShown);

  auto* box = new QVBoxLayout(this);
  box->addLayout(form);
  box->addWidget(OkCancel(this, t.cancel));

  // This runs before the signals are connected, so selecting doesn't rebuild the texts. The call
  // at the end then fills the fields once.
  selectFromConfig();
  for (QComboBox* c : combos_)
    connect(c, &QComboBox::currentIndexChanged, this, [this] { SimShowOrderCode(); });
  // editingFinished comes on Return or on focus loss; either one parses both fields.
  connect(three_, &QLineEdit::editingFinished, this, [this] { SimParseOrderNumber(); });
  connect(five_, &QLineEdit::editingFinished, this, [this] { SimParseOrderNumber(); });
  connect(autoButton_, &QPushButton::clicked, this, [this] { autoConfig(); });
  SimShowOrderCode();
}

void SimDeviceDialog::selectFromConfig() {
  const SimDeviceConfig& d = SimState().device;
  // A value outside a combo's count leaves that combo without a selection. ChoiceOf then falls
  // back to the configuration, so slotB 5 with three entries gives index -1, and choice_.slotB
  // stays 5.
  choice_ = SimDeviceChoiceOf(d);
  const int values[6] = {choice_.variant, choice_.relays, choice_.power, choice_.commOpt, choice_.slotB, choice_.slotC};
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker block(combos_[i]);
    combos_[i]->setCurrentIndex(values[i] < combos_[i]->count() ? values[i] : -1);
  }
  version_->setCurrentIndex(0);
}

void SimDeviceDialog::SimShowOrderCode() {
  const SimDeviceConfig& d = SimState().device;
  // Each value falls back to the configuration only while its combo has no selection.
  choice_.variant = ChoiceOf(combos_[0], d.ksx);
  choice_.relays = ChoiceOf(combos_[1], d.relais);
  choice_.power = ChoiceOf(combos_[2], d.power);
  choice_.commOpt = ChoiceOf(combos_[3], d.commOpt);
  choice_.slotB = ChoiceOf(combos_[4], d.slotB);
  choice_.slotC = ChoiceOf(combos_[5], d.slotC);
  const SimOrderTexts t = SimOrderTextsOf(choice_, d);
  head_->setText(QString::fromStdString(t.head));
  three_->setText(QString::fromStdString(t.three));
  five_->setText(QString::fromStdString(t.five));
  modules_->setText(QString::fromStdString(t.modules));
}

int SimDeviceDialog::SimParseOrderNumber() {
  SimDeviceChoice c = choice_;
  // The parse works on a copy, so choice_ changes only when every digit is accepted.
  if (!SimParseOrderDigits(three_->text().toStdString(), five_->text().toStdString(), &c)) {
    ++beeps_;
    QApplication::beep();
    // The fields are rewritten from the combos, discarding the refused text.
    SimShowOrderCode();
    three_->selectAll();
    three_->setFocus();
    return 0;
  }
  choice_ = c;
  const int values[6] = {c.variant, c.relays, c.power, c.commOpt, c.slotB, c.slotC};
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker block(combos_[i]);
    // The parse accepts only values inside each combo's range, so every index selects an entry.
    // Blocked signals avoid six rebuilds, leaving the single one below.
    combos_[i]->setCurrentIndex(values[i]);
  }
  SimShowOrderCode();
  return 1;
}

void SimDeviceDialog::accept() {
  // The fields are parsed again so choice_ holds the typed digits. A refusal returns before any
  // image is taken or key written.
  if (!SimParseOrderNumber()) return;
  // What the device took since the project was loaded comes back first: the reload after a
  // change starts the firmware with it.
  SimTakeImagesForReload();
  SimHostState& s = SimState();
  const unsigned changed = SimApplyDeviceChoice(choice_, &s.device);
  // A changed variant (Ksx) sets the firmware's restart flag.
  if (changed & SIM_CHANGED_KSX) s.restartFlag = 1;
  if (changed & SIM_CHANGED_RELAIS) RelayoutView(SIM_SLOT_P);
  if (changed & SIM_CHANGED_SLOT_B) RelayoutView(SIM_SLOT_B);
  if (changed & SIM_CHANGED_SLOT_C) RelayoutView(SIM_SLOT_C);
  bool any = (changed & SIM_CHANGED_ANY) != 0;
  // A pending Auto Config counts as a change even when no combo differs, whether it came from this
  // dialog or from an earlier cancelled one through the shared flag. Clearing the flag makes it
  // count once.
  if (*autoConfigured_) {
    *autoConfigured_ = false;
    any = true;
  }
  // exec returns this value; SimRunDeviceDialog reads 1 as changed.
  done(any ? 1 : 0);
}

void SimDeviceDialog::autoConfig() {
  // The result starts zeroed because it reaches the message even on a conflict.
  SimAutoConfigResult r{};
  const int outcome = SimAutoConfig(&r);
  // A conflict takes nothing; only the box follows.
  if (outcome != SIM_AUTO_CONFLICT) {
    SimTakeAutoConfig(r, &SimState().device);
    // The slots and the relays are in the digits too: a reload keeps them even when the
    // dialog is cancelled now.
    WriteOrderDigits();
    // The combos are reread from the new configuration, and the fields, module code included, are
    // rebuilt.
    selectFromConfig();
    SimShowOrderCode();
    // Any slot may have changed, so every I/O view is laid out again.
    SimRelayoutIoViews();
    *autoConfigured_ = true;
  }
  std::string caption, text;
  // No box is shown when the message function returns false.
  if (SimAutoConfigMessage(outcome, r, Language(), &caption, &text))
    SimMessageBox(this, Latin1(caption.c_str()), Latin1(text.c_str()), SIM_BOX_WARNING_OK);
}

int SimAutoConfig(SimAutoConfigResult* result) {
  SimPositionClaim claims[16];
  // Blocks per channel, by the fixed block numbers; AINP3 and AINP4 read sub-channels a and
  // b of one channel and count as one claim.
  int blocks[16] = {};
  // The first block's type per position tells an AINP3/AINP4 pair apart from a real double claim.
  uint16_t firstType[16] = {};
  // A block number without an I/O channel or without a layout is skipped.
  for (uint32_t block = 1; block < 100; ++block) {
    uint16_t board = 0, channel = 0;
    FbLayout L;
    if (!FW_IoChannelOf(block, &board, &channel) || !FB_GetLayout(block, &L)) continue;
    // With four positions per slot, as A1..P4 has, board 1 channel 2 gives index 6, which is B3.
    const int i = board * SIM_POSITIONS + channel;
    if (blocks[i]++ == 0) {
      firstType[i] = L.type;
    } else if (!(IsAinp34(firstType[i]) && IsAinp34(L.type) && firstType[i] != L.type)) {
      claims[i].doubled = true;
    }
    // OUT1, OUT2, AINP3 and AINP4 mark the position ambiguous.
    if (L.type == BLK_TYPE_OUT1 || L.type == BLK_TYPE_OUT2 || IsAinp34(L.type)) claims[i].ambiguous = true;
  }
  // The classes the blocks' start-up asked of the channels they claimed. A channel counts
  // only with a block at its own number: DINPUT (at A1) also reads a digital card's inputs
  // when one is fitted, and asks for none.
  for (uint32_t b = 0; b < FW_IO_BOARDS; ++b) {
    for (uint32_t c = 0; c < FW_IO_CHANNELS; ++c) {
      const FwIoChannel& ch = g_fwIoBoards[b].channel[c];
      const uint32_t i = b * SIM_POSITIONS + c;
      // A channel in use without a counted block keeps expected at 0, and so claims nothing.
      if ((ch.inputInUse || ch.out.inUse) && blocks[i] > 0) claims[i].expected = ch.expectedClass;
    }
  }
  return SimAutoConfigFrom(claims, result);
}

// --- Module dialog -------------------------------------------------------------------------------

void SimFillModuleCombo(QComboBox* combo, int set, int position, int current) {
  if (!combo) return;
  const QSignalBlocker block(combo);
  combo->clear();
  // The list ends at SIM_OPTION_END, and a null list leaves the combo empty. Each item's data
  // holds the type number, which accept reads back.
  const uint8_t* list = SimOptionList(set, position);
  for (int i = 0; list && list[i] != SIM_OPTION_END; ++i) combo->addItem(Latin1(SimModuleName(list[i])), list[i]);
  combo->setCurrentIndex(SimOptionIndex(set, position, current));
}

SimModuleDialog::SimModuleDialog(QWidget* owner) : QDialog(owner) {
  const SimDeviceTexts& t = SimDeviceTextsOf(Language());
  setWindowTitle(Latin1(t.moduleCaption));
  const SimDeviceConfig& d = SimState().device;
  auto* grid = new QGridLayout;
  for (int slot = 0; slot < SIM_SLOTS; ++slot) {
    // A negative set means the slot isn't fitted: its combos stay empty and disabled, so accept
    // passes -1 for them.
    const int set = SimOptionSetOf(slot, d);
    for (int p = 0; p < SIM_POSITIONS; ++p) {
      const int i = slot * SIM_POSITIONS + p;
      combos_[i] = new QComboBox(this);
      combos_[i]->setMinimumWidth(110);
      // Rows are positions. Each slot takes two columns, its label ("B3") and then its combo.
      grid->addWidget(new QLabel(QString("%1%2").arg(QChar(SIM_SLOT_LETTERS[slot])).arg(p + 1), this), p, 2 * slot);
      grid->addWidget(combos_[i], p, 2 * slot + 1);
      if (set >= 0) {
        SimFillModuleCombo(combos_[i], set, p, d.modules[i]);
      } else {
        combos_[i]->clear();
        combos_[i]->setEnabled(false);
      }
    }
  }
  auto* box = new QVBoxLayout(this);
  box->addLayout(grid);
  box->addWidget(OkCancel(this, t.cancel));
}

void SimModuleDialog::accept() {
  SimTakeImagesForReload();  // as the device dialog does
  int chosen[16];
  for (int i = 0; i < 16; ++i) {
    const QComboBox* c = combos_[i];
    // The type comes from the item's data, not the index, since a list's order differs from the
    // type numbers.
    chosen[i] = c->isEnabled() && c->currentIndex() >= 0 ? c->currentData().toInt() : -1;
  }
  SimHostState& s = SimState();
  // Without a change, no keys are written and the dialog ends with 0.
  if (!SimApplyModuleChoice(chosen, &s.device)) {
    done(0);
    return;
  }
  SimWriteDeviceSettings(s.device);
  done(1);
}

// --- As the main window runs them ------------------------------------------------------------------

bool SimRunDeviceDialog(QWidget* owner, bool* autoConfigured) {
  SimDeviceDialog dialog(owner, autoConfigured);
  const bool changed = dialog.exec() == 1;
  // Digits are written only on a change; Auto Config has already written its own.
  if (changed) WriteOrderDigits();
  return changed;
}

bool SimRunModuleDialog(QWidget* owner) {
  SimModuleDialog dialog(owner);
  const bool changed = dialog.exec() == 1;
  if (changed) WriteOrderDigits();
  return changed;
}

void SimSetDeviceDialogHooks(SimMainWindowHooks* hooks) {
  // An Auto Config of a device dialog that was then cancelled is counted by the next OK: the
  // main window's hook keeps it for the program's run.
  auto autoConfigured = std::make_shared<bool>(false);
  // The lambda holds its own reference to the flag, so the flag lives as long as the hook, and
  // every run of the device dialog shares it.
  hooks->deviceDialog = [autoConfigured](QWidget* owner) { return SimRunDeviceDialog(owner, autoConfigured.get()); };
  // The module dialog keeps no state between runs.
  hooks->moduleDialog = SimRunModuleDialog;
}
