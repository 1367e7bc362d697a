/*
 * Provides the shell's dialogs and windows. Message boxes log warnings and can be redirected
 * through a hook. Warning notices are non-modal, limited in number and not repeated when one with
 * the same caption and text is open. A splash window is shown at start and closed after a minimum
 * time. The file also holds the info box, the communication view that injects requests, and the
 * functions that bring the main window's views and language texts up to date. Hook, splash, notice
 * and path state live in function-local statics, and SimSplash must be called with show=true
 * before a call with show=false does anything.
 */
#include "shell/shell_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "shell/com_channel.h"
#include "shell/io_views.h"
#include "shell/main_window.h"
#include "shell/script.h"
#include "shell/settings.h"
#include "shell/shell_texts.h"
#include "shell/shell_util.h"
#include "simlayer/SIM.h"
#include "trendview/lingsel/lingsel.h"

namespace {

// The hook is a function-local static, so it exists on first use; when it is set, SimMessageBox
// hands every box to it instead of showing a Qt dialog.
SimMessageBoxHook& BoxHook() {
  static SimMessageBoxHook hook;
  return hook;
}

// The info box's picture.
constexpr char kInfoBitmap[] = ":/assets/info.png";
// Used both as the margin around the info dialog and as the gap between its picture and its texts,
// in pixels.
constexpr int kInfoPictureAt = 20;

// --- Splash --------------------------------------------------------------------------------

class SplashWindow : public QWidget {
 public:
  // A frameless, always-on-top window that draws the picture inside a one-pixel grey frame and
  // writes the title, the version and two small lines over it.
  SplashWindow(const QPixmap& picture, const QString& version)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        picture_(picture),
        version_(version) {
    setObjectName("SimSplash");
    // Two pixels wider and taller than the picture, for the frame drawn from 0,0 and the picture
    // drawn at 1,1.
    setFixedSize(picture.width() + 2, picture.height() + 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(96, 96, 96));
    // width()-1 and height()-1 keep the outline inside the widget: a 400x350 picture gives a
    // 402x352 window and a frame from 0,0 to 401,351.
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.drawPixmap(1, 1, picture_);
    QFont title = font(), version = font(), small = font();
    title.setPixelSize(22);
    title.setBold(true);
    version.setPixelSize(13);
    small.setPixelSize(9);
    // The text positions are fixed pixels on the picture; SimSplash refuses pictures below
    // SIM_SPLASH_MIN_WIDTH by SIM_SPLASH_MIN_HEIGHT before opening the window.
    text(p, title, 267, 282, "SIM/MX74-2", true);
    if (!version_.isEmpty()) text(p, version, 267, 317, version_, true);
    text(p, small, 5, 332, Latin1(SIM_SPLASH_LINES[0]), false);
    text(p, small, 5, 343, Latin1(SIM_SPLASH_LINES[1]), false);
  }

 private:
  // A text at its top-left corner: a grey shadow one pixel right and down, then dark blue.
  static void text(QPainter& p, const QFont& font, int x, int y, const QString& text, bool shadow) {
    p.setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (shadow) {
      p.setPen(QColor(128, 128, 128));
      p.drawText(QRect(x + 1, y + 1, 4096, 256), flags, text);
    }
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(x, y, 4096, 256), flags, text);
  }
  QPixmap picture_;
  QString version_;
};

// The QPointer reads null once the window is deleted; opened measures the time since the splash
// was shown, for its minimum display time.
struct Splash {
  QPointer<QWidget> window;
  QElapsedTimer opened;
};
Splash& TheSplash() {
  static Splash splash;
  return splash;
}

// Set by SimSetProgramFolder; while it is empty, SimProgramFolder falls back to Qt's application
// folder.
QString& ProgramFolder() {
  static QString folder;
  return folder;
}

QString& ProgramFile() {
  static QString file;
  return file;
}

}  // namespace

// --- Message boxes ---------------------------------------------------------------------------

void SimSetMessageBoxHook(SimMessageBoxHook hook) { BoxHook() = std::move(hook); }

// Returns YES, NO or CANCEL for the yes/no/cancel style; for every other style it opens a
// non-modal notice and returns SIM_BOX_OK at once, without waiting for the user.
int SimMessageBox(QWidget* owner, const QString& caption, const QString& text, SimBoxStyle style) {
  // Every notice is in the error log, shown or not (a ninth one is not shown).
  if (style == SIM_BOX_WARNING_OK) SIM_LogError(text.toUtf8().constData());
  // The hook is called after the warning has been logged, so the log entry does not depend on
  // whether a box is shown.
  if (BoxHook()) return BoxHook()(caption, text, style);
  if (style == SIM_BOX_WARNING_YES_NO_CANCEL) {
    // Yes is the default button; any answer other than Yes or No, such as Escape, becomes Cancel.
    switch (QMessageBox::warning(owner, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::Yes)) {
      case QMessageBox::Yes: return SIM_BOX_YES;
      case QMessageBox::No: return SIM_BOX_NO;
      default: return SIM_BOX_CANCEL;
    }
  }
  SimShowNotice(owner, caption, text);
  return SIM_BOX_OK;
}

namespace {
// A closed box deletes itself (WA_DeleteOnClose), its QPointer turns null and removeAll drops it
// here, so the list's size counts only open notices.
QList<QPointer<QMessageBox>>& Notices() {
  static QList<QPointer<QMessageBox>> notices;
  notices.removeAll(nullptr);
  return notices;
}
}  // namespace

void SimShowNotice(QWidget* owner, const QString& caption, const QString& text) {
  QList<QPointer<QMessageBox>>& notices = Notices();
  // A notice with the same caption and text is raised instead of being opened a second time.
  for (const QPointer<QMessageBox>& open : notices) {
    if (open->windowTitle() == caption && open->text() == text) {
      open->raise();
      return;
    }
  }
  // Past the limit the notice is dropped; warnings have already been logged by SimMessageBox.
  if (notices.size() >= SIM_MAX_NOTICES) return;
  auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
  box->setObjectName("SimNotice");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  notices.append(box);
  box->show();
}

QList<QWidget*> SimOpenNotices() {
  QList<QWidget*> open;
  // No entry is null here, because Notices() has just removed the deleted boxes.
  for (const QPointer<QMessageBox>& box : Notices()) open.append(box.data());
  return open;
}

// --- Splash ----------------------------------------------------------------------------------

bool SimSplash(const QString& bitmap, long timeMs, const QString& versionText, bool show) {
  // show=true opens the splash and returns false when the picture cannot be loaded or is too
  // small. show=false waits out the rest of timeMs, then deletes the window. Example: with timeMs
  // 2000 and a close 1500 ms after opening, it waits 500 ms.
  Splash& s = TheSplash();
  if (show) {
    // A second show keeps the existing window and its start time, so the wait cursor is pushed
    // only once.
    if (s.window) return true;
    const QPixmap picture(bitmap);
    if (picture.isNull() || picture.width() < SIM_SPLASH_MIN_WIDTH || picture.height() < SIM_SPLASH_MIN_HEIGHT)
      return false;
    // Without a version of the program the splash has no version line.
    auto* w = new SplashWindow(picture, versionText.isEmpty() ? QString() : "Version " + versionText);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->geometry();
      // Centred on the primary screen's full geometry; without a screen the window stays where Qt
      // puts it.
      w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    // repaint paints at once, before the event loop runs, so the splash is visible while start-up
    // blocks.
    w->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    s.window = w;
    s.opened.start();
    return true;
  }
  if (!s.window) return false;
  // The rest of the time, with the splash painting (no user input is taken meanwhile: the
  // firmware has not started yet).
  const qint64 left = timeMs - s.opened.elapsed();
  if (left > 0) {
    s.window->raise();  // above the main window, which came up meanwhile
    QEventLoop wait;
    // The wait is capped at 600000 ms so that the cast to int cannot overflow for large timeMs
    // values.
    QTimer::singleShot(static_cast<int>(std::min<qint64>(left, 600000)), &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // After the delete the QPointer reads null, so a later close returns false and does not restore
  // the cursor a second time.
  delete s.window.data();
  QApplication::restoreOverrideCursor();
  return true;
}

QWidget* SimSplashWindow() { return TheSplash().window.data(); }

// --- Info box --------------------------------------------------------------------------------

namespace {

class InfoPicture : public QWidget {
 public:
  // When the resource picture cannot be loaded, a 1x1 widget keeps its place in the layout.
  explicit InfoPicture(QWidget* parent) : QWidget(parent), picture_(kInfoBitmap) {
    setFixedSize(picture_.isNull() ? QSize(1, 1) : picture_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!picture_.isNull()) QPainter(this).drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
};

}  // namespace

// Each line (product, program version when known, device, firmware, order code, address lines)
// becomes a QLabel named SimInfoText, which texts() collects.
SimInfoDialog::SimInfoDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("SimInfoDialog");
  const SimTextSet& t = SimTexts();
  const SimHostState& s = SimState();
  setWindowTitle(Latin1(t.infoCaption));
  char firmware[32];
  // The minor number has two digits: major 3 and minor 5 give "Version 3.05".
  std::snprintf(firmware, sizeof firmware, "Version %d.%02d", s.firmwareMajor, s.firmwareMinor);
  QStringList lines = {Latin1(t.simulationWord) + " SIM/MX74-2"};
  // Without a version of the program there is no line for it.
  std::string program;
  if (SimProgramVersion(&program) != 0) lines << "Version " + QString::fromStdString(program);
  lines << Latin1(t.deviceWord) + " MX74-2" << Latin1(firmware)
        << Latin1(t.orderCodeLabel) + ": " + QString::fromStdString(SimModuleOrderCode(s.device));
  for (const char* line : SIM_INFO_ADDRESS_LINES) lines << Latin1(line);

  auto* texts = new QVBoxLayout;
  for (const QString& line : lines) {
    auto* label = new QLabel(line, this);
    label->setObjectName("SimInfoText");
    texts->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // Both the OK button and the button box's rejected signal end the dialog with result 1.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(1); });
  auto* top = new QHBoxLayout;
  top->addWidget(new InfoPicture(this), 0, Qt::AlignTop);
  top->addSpacing(kInfoPictureAt);
  top->addLayout(texts, 1);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(kInfoPictureAt, kInfoPictureAt, kInfoPictureAt, kInfoPictureAt);
  all->addLayout(top);
  all->addWidget(buttons);
  adjustSize();

  // Centred on the owner; on the screen while the owner is minimised or hidden.
  QRect around;
  if (owner && owner->isVisible() && !owner->isMinimized())
    around = owner->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    around = screen->availableGeometry();
  // The dialog's own frame size is used, so its outer frame is centred rather than only its client
  // area.
  if (!around.isNull()) move(around.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

QStringList SimInfoDialog::texts() const {
  QStringList out;
  for (const QLabel* l : findChildren<QLabel*>("SimInfoText")) out << l->text();
  return out;
}

// Ids 1 and 2 close the dialog at once. kCloseLater posts kCloseNow to the event loop, and that in
// turn closes the dialog after kLaterMs, so it closes only once the current event has returned.
// Handled ids return 1, any other id returns 0.
intptr_t SimInfoDialog::send(int id, intptr_t, intptr_t) {
  switch (id) {
    case 1:
    case 2:
      done(1);
      return 1;
    case kCloseLater:
      QTimer::singleShot(0, this, [this] { send(kCloseNow, 0, 0); });
      return 1;
    case kCloseNow:
      QTimer::singleShot(kLaterMs, this, [this] { done(1); });
      return 1;
    default:
      return 0;
  }
}

// Runs modally and returns the dialog's result once it is closed.
int SimInfoBox(QWidget* owner) {
  SimInfoDialog box(owner);
  return box.exec();
}

// --- Communication view ----------------------------------------------------------------------

SimCommView::SimCommView(QWidget* owner) : QDialog(owner) {
  setObjectName("SimCommView");
  setModal(false);
  request_ = new QLineEdit(this);
  request_->setObjectName("SimCommRequest");
  // Longer requests cannot be typed; send() still cuts the text to this length.
  request_->setMaxLength(kMaxRequest);
  send_ = new QPushButton(this);
  send_->setObjectName("SimCommSend");
  // Not auto-default, so Enter in the request edit is handled only through returnPressed and does
  // not also click the button, which would send twice.
  send_->setAutoDefault(false);
  response_ = new QLineEdit(this);
  response_->setObjectName("SimCommResponse");
  response_->setReadOnly(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(request_, 0, 0);
  grid->addWidget(send_, 0, 1);
  grid->addWidget(response_, 1, 0, 1, 2);
  setMinimumWidth(420);
  connect(send_, &QPushButton::clicked, this, [this] {
    send(kSend, 0, 0);
    if (send_->hasFocus()) request_->setFocus();
  });
  // Enter in the request edit sends as the button does.
  connect(request_, &QLineEdit::returnPressed, this, [this] { send(kSend, 0, 0); });
  takeLanguageTexts();
}

SimCommView::~SimCommView() = default;

void SimCommView::takeLanguageTexts() {
  const SimTextSet& t = SimTexts();
  setWindowTitle(Latin1(t.commCaption));
  send_->setText(Latin1(t.commSend));
}

intptr_t SimCommView::send(int id, intptr_t, intptr_t) {
  // Only kSend is handled; while a script plays, typed requests are refused with 0.
  if (id != kSend) return 0;
  if (SimScriptPlaying()) return 0;
  // The answer shown belongs to the request before; a refused request gets none.
  response_->clear();
  // Characters outside Latin-1 become '?' in toLatin1.
  const QByteArray text = request_->text().left(kMaxRequest).toLatin1();
  // A refused request beeps and returns 0, and the response field stays cleared.
  if (!SimComInject(text.constData())) {
    QApplication::beep();
    return 0;
  }
  return 1;
}

void SimCommView::command(int) {}

// Closed by its own frame or Escape: the view's flag follows, as with the menu command.
void SimCommView::reject() {
  // The flag is cleared after the dialog has closed; SimShowViews then unchecks the menu action,
  // lays the views out anew and writes ViewIO.
  QDialog::reject();
  SimState().commViewShown = 0;
  if (auto* main = dynamic_cast<SimMainWindow*>(parentWidget())) SimShowViews(main);
}

// --- Views and language texts ----------------------------------------------------------------

void SimShowViews(SimMainWindow* main) {
  // Hides every view from SIM_VIEW_IO_FIRST on, then shows the I/O views that have content and,
  // only with them, the communication view. The comm action is disabled while the I/O views are
  // hidden, which matches ViewCOM being 0 while ViewIO is.
  if (!main) return;
  const SimHostState& s = SimState();
  if (QAction* a = main->action(SIM_CMD_VIEW_IO)) a->setChecked(s.ioViewsShown != 0);
  if (QAction* a = main->action(SIM_CMD_VIEW_COMM)) {
    a->setChecked(s.commViewShown != 0);
    a->setEnabled(s.ioViewsShown != 0);
  }
  for (int slot = SIM_VIEW_IO_FIRST; slot < SIM_VIEW_SLOTS; ++slot)
    if (QWidget* v = main->view(slot)) v->hide();
  if (s.ioViewsShown) {
    for (int slot = SIM_VIEW_IO_FIRST; slot < SIM_VIEW_IO_FIRST + SIM_VIEW_IO_COUNT; ++slot)
      if (QWidget* v = main->view(slot)) v->setVisible(SimViewHasContent(v));
    if (s.commViewShown)
      if (QWidget* v = main->view(SIM_VIEW_COMM)) v->show();
  }
  main->layoutViews();
  // Written at once, but only after SimInitIni has set the settings path.
  if (!SimIniPath().empty()) SimWriteIniInt(SIM_INI_SETTINGS, "ViewIO", s.ioViewsShown ? 1 : 0, SimIniPath());
}

void SimLanguageTexts(SimMainWindow* main) {
  if (!main) return;
  // Qt's own dialogs (files, messages) speak the program's language as well.
  LingselUseQtTexts(SimState().language);
  const SimTextSet& t = SimTexts();
  for (int i = 0; i < SIM_VIEW_IO_COUNT; ++i) {
    QWidget* v = main->view(SIM_VIEW_IO_FIRST + i);
    if (!v) continue;
    v->setWindowTitle(Latin1(t.viewCaptions[i]));
    // An I/O view that takes messages gets SIM_WM_INITDIALOG, so it fills in its own texts for the
    // language.
    if (auto* target = dynamic_cast<SimMessageTarget*>(v)) target->send(SIM_WM_INITDIALOG, 0, 0);
  }
  if (QWidget* plant = main->view(SIM_VIEW_PLANT)) {
    if (auto* b = plant->findChild<QAbstractButton*>("SimPlantButton")) b->setText(Latin1(t.plantButtons[0]));
    if (auto* b = plant->findChild<QAbstractButton*>("SimDisturbButton")) b->setText(Latin1(t.plantButtons[1]));
  }
  if (SimCommView* comm = main->commView()) comm->takeLanguageTexts();
  // Title and layout are refreshed after the texts they depend on.
  main->refreshTitle();
  main->layoutViews();
}

void SimSetProgramFolder(const QString& folder) { ProgramFolder() = folder; }

QString SimProgramFolder() {
  // An empty folder falls back to the application's folder; before a QCoreApplication exists, the
  // empty string is returned.
  if (ProgramFolder().isEmpty() && QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return ProgramFolder();
}

void SimSetProgramFile(const QString& file) { ProgramFile() = file; }

QString SimProgramFile() {
  // Same fallback as the folder: the application's file path, or empty before a QCoreApplication
  // exists.
  if (ProgramFile().isEmpty() && QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return ProgramFile();
}

// The document name comes from the current language texts, so the path changes with the language.
QString SimHelpDocumentPath() { return SimProgramFolder() + "/" + Latin1(SimTexts().helpDocument); }
