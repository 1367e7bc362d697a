/*
 * Builds the module panel's per-module frames from item tables in dialog units and moves values
 * between their controls and the words of the channels. A module's type code is looked up in
 * kModules for its name and dialog kind, and TQ500_CreateModuleDlg makes the frame class of that
 * kind. CModuleDlg creates the widgets of its table, scaled by its font's average character size,
 * and finds them again by id. Each subclass reads inputs (GetInput) and shows outputs (SetOutput)
 * through those ids; the base versions give 0 and do nothing.
 */
#include "modpanel/module_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <iterator>

#include "modpanel/number_text.h"
#include "modpanel/value_edit.h"

namespace {

// The type codes and what they build.
constexpr TQ500ModuleRow kModules[] = {
    {1, "TQ 561", TQ500Dialog::DigitalOut, 8},
    {7, "TQ 562", TQ500Dialog::DigitalOut, 4},
    {2, "TQ 551", TQ500Dialog::DigitalIn, 4},
    {9, "TQ 553", TQ500Dialog::DigitalIn, 4},
    {6, "TQ 552", TQ500Dialog::DigitalIn, 8},
    {4, "TQ 531-0", TQ500Dialog::AnalogIn, 4},
    {68, "TQ 531-1", TQ500Dialog::AnalogIn, 4},
    {132, "TQ 531-2", TQ500Dialog::AnalogIn, 4},
    {11, "TQ 532-0", TQ500Dialog::AnalogIn, 4},
    {75, "TQ 532-1", TQ500Dialog::AnalogIn, 4},
    {139, "TQ 532-2", TQ500Dialog::AnalogIn, 4},
    {8, "TQ 534_1", TQ500Dialog::AnalogIn, 4},
    {10, "TQ 535", TQ500Dialog::AnalogIn, 4},
    {14, "TQ 534-0", TQ500Dialog::AnalogIn, 2},
    {15, "TQ 534_2", TQ500Dialog::AnalogIn, 2},
    {5, "TQ 541-0", TQ500Dialog::AnalogOut, 4},
    {133, "TQ 541-1", TQ500Dialog::AnalogOut, 4},
    {69, "TQ 541-2", TQ500Dialog::AnalogOut, 4},
    {64, "TQ 510", TQ500Dialog::Coupler, 0},
    {65, "", TQ500Dialog::EmptySlot, 0},
    {1046, "TC_INP", TQ500Dialog::AnalogIn, 2},
    {1076, "F_INP", TQ500Dialog::AnalogIn, 2},
    {1077, "R_INP", TQ500Dialog::AnalogIn, 2},
    {1078, "U_INP", TQ500Dialog::AnalogIn, 2},
    {1047, "I_OUT", TQ500Dialog::AnalogOut, 2},
    {1048, "U_OUT", TQ500Dialog::AnalogOut, 2},
    {1049, "DIDO", TQ500Dialog::DigitalInOut, 2},
};

using Item = TQ500DlgItem;

// Item tables (dialog units); every dialog begins with the name and the setting number.
#define TQ500_HEADER(name) {Item::Static, TQ500_ID_NAME, name, 0, 2, 39, 8}, \
                           {Item::Static, TQ500_ID_SETTING, "Block xxx", 0, 11, 39, 8}
// A labelled check or indicator, nine units in, rows eleven units apart from 23 down: row 7 sits
// at 23 + 77 = 100.
#define TQ500_ROW(kind, id, text, row) {Item::kind, id, text, 9, static_cast<int16_t>(23 + 11 * (row)), 26, 10}
// A value field across most of the width, rows sixteen units apart from 24 down: row 3 sits at 24
// + 48 = 72.
#define TQ500_FIELD(kind, id, row) {Item::kind, id, "", 3, static_cast<int16_t>(24 + 16 * (row)), 33, 12}

// Eight inputs as check boxes, which the user clicks to set the input bits.
constexpr Item kDigitalIn[] = {
    TQ500_HEADER("TQ 5xx"),
    TQ500_ROW(Check, 1009, "1", 0), TQ500_ROW(Check, 1010, "2", 1), TQ500_ROW(Check, 1011, "3", 2),
    TQ500_ROW(Check, 1012, "4", 3), TQ500_ROW(Check, 1013, "5", 4), TQ500_ROW(Check, 1014, "6", 5),
    TQ500_ROW(Check, 1015, "7", 6), TQ500_ROW(Check, 1016, "8", 7),
};
// Eight outputs as indicators, which only SetOutput changes.
constexpr Item kDigitalOut[] = {
    TQ500_HEADER("TQ 5xx"),
    TQ500_ROW(Indicator, 1017, "1", 0), TQ500_ROW(Indicator, 1018, "2", 1), TQ500_ROW(Indicator, 1019, "3", 2),
    TQ500_ROW(Indicator, 1020, "4", 3), TQ500_ROW(Indicator, 1021, "5", 4), TQ500_ROW(Indicator, 1022, "6", 5),
    TQ500_ROW(Indicator, 1023, "7", 6), TQ500_ROW(Indicator, 1024, "8", 7),
};
// Four editable input fields, one per channel.
constexpr Item kAnalogIn[] = {
    TQ500_HEADER("TQ 5xx"),
    TQ500_FIELD(Field, 1000, 0), TQ500_FIELD(Field, 1001, 1), TQ500_FIELD(Field, 1002, 2), TQ500_FIELD(Field, 1003, 3),
};
// Four output fields that show the values SetOutput writes.
constexpr Item kAnalogOut[] = {
    TQ500_HEADER("TQ 5xx"),
    TQ500_FIELD(Output, 1004, 0), TQ500_FIELD(Output, 1005, 1), TQ500_FIELD(Output, 1006, 2),
    TQ500_FIELD(Output, 1007, 3),
};
// No channels, only the header.
constexpr Item kCoupler[] = {TQ500_HEADER("TQ 510")};
// The two header ids are kept, with empty texts.
constexpr Item kEmptySlot[] = {
    {Item::Static, TQ500_ID_NAME, "", 0, 2, 39, 8},
    {Item::Static, TQ500_ID_SETTING, "", 0, 11, 39, 8},
};
// Two inputs and two outputs under the ids of the digital tables; rows 0-1 and 3-4 leave row 2 as
// a gap between them.
constexpr Item kDigitalInOut[] = {
    TQ500_HEADER("TQ 5xx"),
    TQ500_ROW(Check, 1009, "di1", 0), TQ500_ROW(Check, 1010, "di2", 1),
    TQ500_ROW(Indicator, 1017, "do1", 3), TQ500_ROW(Indicator, 1018, "do2", 4),
};

#undef TQ500_HEADER
#undef TQ500_ROW
#undef TQ500_FIELD

// A radio button that shows a state: clicks and keys do not change it.
class Indicator : public QRadioButton {
 public:
  // Not auto-exclusive, so several indicators of one frame can be on at once; no focus, so keys
  // never reach it.
  Indicator(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
    setAutoExclusive(false);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Left empty, so a click does not toggle the state; setChecked from code still changes it.
  void nextCheckState() override {}
};

// The dialogs' font, and pixels from dialog units by its average character width and height.
QFont DialogFont() {
  // The application's font at 8 points; every frame uses it and DialogUnits measures it.
  QFont f = QApplication::font();
  f.setPointSize(8);
  return f;
}

struct DialogUnits {
  int x, y;  // base units in pixels
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    // The advance of the 52 letters divided by 26 is twice the average letter width, and (w + 1) /
    // 2 halves it rounding up: an advance of 312 pixels gives 12, then 6.
    x = (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    y = m.height();
    // A degenerate font still gives at least one pixel per base unit, so no size becomes zero.
    if (x < 1) x = 1;
    if (y < 1) y = 1;
  }
  // Four horizontal units per base unit, rounded to nearest: with x = 6, px(9) = (54 + 2) / 4 =
  // 14.
  int px(int dluX) const { return (dluX * x + 2) / 4; }
  // Eight vertical units per font height, rounded: with y = 13, py(23) = (299 + 4) / 8 = 37.
  int py(int dluY) const { return (dluY * y + 4) / 8; }
};

}  // namespace

// Linear search of kModules: the first row with the code, or null for a code not in the table.
const TQ500ModuleRow* TQ500_ModuleRow(int32_t code) {
  for (const TQ500ModuleRow& r : kModules)
    if (r.code == code) return &r;
  return nullptr;
}

// The two ranges cover exactly the seven rows from TC_INP to DIDO and no other code of kModules.
bool TQ500_IsInternalCode(int32_t code) { return (code >= 1046 && code <= 1049) || (code >= 1076 && code <= 1078); }

// --- CModuleDlg ----------------------------------------------------------------------------

CModuleDlg::CModuleDlg(QWidget* parent, TQ500Dialog id, const TQ500DlgItem* items, size_t count, int firstChannelId)
    : QFrame(parent), id_(id), firstChannelId_(firstChannelId) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setFont(DialogFont());
  // The font is set before this measures font(), so the fixed size and every item's geometry
  // follow the 8-point font.
  const DialogUnits du(font());
  setFixedSize(du.px(kWidthDlu), du.py(kHeightDlu));
  // Items are made in table order; each widget is a child of the frame, which deletes it with
  // itself.
  for (size_t i = 0; i < count; ++i) {
    const TQ500DlgItem& it = items[i];
    const QString text = QString::fromLatin1(it.text);
    QWidget* w = nullptr;
    switch (it.kind) {
      case TQ500DlgItem::Static: {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        w = l;
        break;
      }
      case TQ500DlgItem::Check: w = new QCheckBox(text, this); break;
      case TQ500DlgItem::Indicator: w = new Indicator(text, this); break;
      case TQ500DlgItem::Field: w = new CValueEdit(this); break;
      case TQ500DlgItem::Output: w = new COutputEdit(this); break;
    }
    // Each item's rectangle is converted with the same factors as the frame's size.
    w->setGeometry(du.px(it.x), du.py(it.y), du.px(it.cx), du.py(it.cy));
    // Duplicate ids are all kept, but GetDlgItem only ever finds the first.
    items_.emplace_back(it.id, w);
  }
}

// Searches in creation order; null for an id the table did not have.
QWidget* CModuleDlg::GetDlgItem(int id) const {
  for (const auto& [itemId, w] : items_)
    if (itemId == id) return w;
  return nullptr;
}

void CModuleDlg::SetDlgItemText(int id, const QString& text) {
  // The widget's class is tried as label, line edit, then button; an unknown id or any other class
  // changes nothing.
  QWidget* w = GetDlgItem(id);
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

QString CModuleDlg::GetDlgItemText(int id) const {
  // Same order as SetDlgItemText; an empty string for an unknown id or another class.
  QWidget* w = GetDlgItem(id);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}

// Null when the id is missing or its widget is no button, such as labels and fields.
QAbstractButton* CModuleDlg::button(int id) const { return qobject_cast<QAbstractButton*>(GetDlgItem(id)); }

void CModuleDlg::ShowChannels(int shown) {
  // Frames built with 0 as the first channel id (coupler, empty slot, digital in/out) have nothing
  // hidden or shown here.
  if (firstChannelId_ == 0) return;
  // Only the channel controls: the ids after the four output fields are the statics' (the
  // setting number is 1008), which stay.
  for (int c = 0; c < 8; ++c) {
    QWidget* w = GetDlgItem(firstChannelId_ + c);
    // Channels below `shown` are shown, the rest hidden: shown = 2 on an analog frame hides
    // channels 2 and 3. Ids past the table give null and are skipped.
    if (w && !qobject_cast<QLabel*>(w)) w->setVisible(c < shown);
  }
}

// Base versions for frames without inputs or outputs: no input bits, and outputs are ignored.
uint32_t CModuleDlg::GetInput(int) const { return 0; }
void CModuleDlg::SetOutput(int, int32_t) {}

void CModuleDlg::keyPressEvent(QKeyEvent* e) {
  // Escape, Return and Enter are accepted here, so they stop at the frame instead of going on to
  // the parent widget.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  // Every other key keeps QFrame's handling.
  QFrame::keyPressEvent(e);
}

// --- The dialogs ---------------------------------------------------------------------------

CDigitalInDlg::CDigitalInDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::DigitalIn, kDigitalIn, std::size(kDigitalIn), TQ500_ID_CHECK) {}

uint32_t CDigitalInDlg::GetInput(int) const {
  // Bit i is the i-th check box after TQ500_ID_CHECK: boxes 0, 2 and 7 checked give 1 + 4 + 128 =
  // 133.
  uint32_t bits = 0;
  for (int i = 0; i < 8; ++i)
    if (button(TQ500_ID_CHECK + i)->isChecked()) bits |= 1u << i;
  return bits;
}

CDigitalOutDlg::CDigitalOutDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::DigitalOut, kDigitalOut, std::size(kDigitalOut), TQ500_ID_INDICATOR) {}

// The channel argument is ignored; bit i of the word sets indicator i, so the word 5 lights the
// first and third.
void CDigitalOutDlg::SetOutput(int, int32_t word) {
  for (int i = 0; i < 8; ++i) button(TQ500_ID_INDICATOR + i)->setChecked((word >> i) & 1);
}

CAnalogInDlg::CAnalogInDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::AnalogIn, kAnalogIn, std::size(kAnalogIn), TQ500_ID_FIELD) {}

CValueEdit* CAnalogInDlg::field(int channel) const {
  // Null outside channels 0 to 3, so GetInput answers 0 for them.
  return channel >= 0 && channel < 4 ? static_cast<CValueEdit*>(GetDlgItem(TQ500_ID_FIELD + channel)) : nullptr;
}

uint32_t CAnalogInDlg::GetInput(int channel) const {
  // The field's InputWord is the channel's input word.
  const CValueEdit* f = field(channel);
  return f ? f->InputWord() : 0;
}

CAnalogOutDlg::CAnalogOutDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::AnalogOut, kAnalogOut, std::size(kAnalogOut), TQ500_ID_OUTPUT) {}

COutputEdit* CAnalogOutDlg::field(int channel) const {
  // Null outside channels 0 to 3, so SetOutput then does nothing.
  return channel >= 0 && channel < 4 ? static_cast<COutputEdit*>(GetDlgItem(TQ500_ID_OUTPUT + channel)) : nullptr;
}

void CAnalogOutDlg::SetOutput(int channel, int32_t word) {
  COutputEdit* f = field(channel);
  if (!f) return;
  CNumberText number;
  // The word is scaled by 0.001 before formatting: 12345 is formatted from 12.345.
  f->SetText(QString::fromLatin1(number.Format(static_cast<float>(word) * 0.001f, 4, 2).c_str()));
}

// Header-only frames pass 0 as first channel id, so ShowChannels leaves them alone.
CCouplerDlg::CCouplerDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::Coupler, kCoupler, std::size(kCoupler), 0) {}

CEmptySlotDlg::CEmptySlotDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::EmptySlot, kEmptySlot, std::size(kEmptySlot), 0) {}

// Passes 0 as well, though it has channels; SetOutput enables and clears its controls instead.
CDigitalInOutDlg::CDigitalInOutDlg(QWidget* parent)
    : CModuleDlg(parent, TQ500Dialog::DigitalInOut, kDigitalInOut, std::size(kDigitalInOut), 0) {}

uint32_t CDigitalInOutDlg::GetInput(int) const {
  // Bit 0 is the first check box, bit 1 the second; both checked give 3. SetOutput unchecks the
  // box of a channel that is an output, so such a channel reads 0.
  return (button(TQ500_ID_CHECK)->isChecked() ? 1u : 0u) | (button(TQ500_ID_CHECK + 1)->isChecked() ? 2u : 0u);
}

// Bit 2 (bit 3) makes channel 1 (2) an output showing bit 0 (1); else it is an input.
void CDigitalInOutDlg::SetOutput(int, int32_t word) {
  // Word 5 (bits 0 and 2) makes channel 1 an output with its indicator on; bit 3 is 0, so channel
  // 2 stays an input with its indicator off.
  for (int c = 0; c < 2; ++c) {
    const bool output = (word >> (2 + c)) & 1;
    QAbstractButton* in = button(TQ500_ID_CHECK + c);
    QAbstractButton* out = button(TQ500_ID_INDICATOR + c);
    // Only the control of the channel's current direction is enabled.
    in->setEnabled(!output);
    out->setEnabled(output);
    if (output) {
      in->setChecked(false);
      out->setChecked((word >> c) & 1);
    } else {
      out->setChecked(false);
    }
  }
}

// One frame class per dialog kind, made a child of `parent`; null only for a value outside the
// enum.
CModuleDlg* TQ500_CreateModuleDlg(TQ500Dialog dialog, QWidget* parent) {
  switch (dialog) {
    case TQ500Dialog::DigitalIn: return new CDigitalInDlg(parent);
    case TQ500Dialog::DigitalOut: return new CDigitalOutDlg(parent);
    case TQ500Dialog::AnalogIn: return new CAnalogInDlg(parent);
    case TQ500Dialog::AnalogOut: return new CAnalogOutDlg(parent);
    case TQ500Dialog::Coupler: return new CCouplerDlg(parent);
    case TQ500Dialog::EmptySlot: return new CEmptySlotDlg(parent);
    case TQ500Dialog::DigitalInOut: return new CDigitalInOutDlg(parent);
  }
  return nullptr;
}
