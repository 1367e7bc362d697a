/*
 * Provides the viewer's small UI services, where the beep, message box, modal dialog, file dialog
 * and colour dialog each check the matching member of the file-wide hook set first and call it
 * when set, else the real Qt one. KurvanSetUiHooks copies the hooks given, so it affects only
 * later calls. Colours convert between QColor and the stored 0x00BBGGRR word. KurvanWait loops
 * until the time has passed. KurvanOffscreen keeps one RGB32 image.
 */
#include "trendview/kurvan_ui.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "host/file_reasons.h"
#include "host/regular_file.h"
#include "trendview/kurvan_ids.h"
#include "trendview/language.h"

namespace {

// Empty members mean the real Qt dialogs; KurvanSetUiHooks replaces the whole set at once.
KurvanUiHooks g_hooks;

// "name|pattern|name|pattern||" as the file dialog's filter list.
QString DialogFilter(const QString& filter) {
  // Example: "Data (x)|*.a;*.b||" splits into "Data (x)", "*.a;*.b", "" and "", which gives "Data
  // (*.a *.b)". The empty name from "||" ends the loop, and a trailing odd part is skipped.
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString name = parts[i];
    if (name.contains('(')) name = name.left(name.indexOf('(')).trimmed();
    out << name + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return out.join(";;");
}

}  // namespace

// Null resets every hook to empty, so each call falls back to Qt.
void KurvanSetUiHooks(const KurvanUiHooks* hooks) { g_hooks = hooks ? *hooks : KurvanUiHooks(); }

void KurvanBeep(int kind) {
  if (g_hooks.beep) {
    g_hooks.beep(kind);
    return;
  }
  QApplication::beep();
}

int KurvanMessageBox(QWidget* parent, const QString& text, KurvanBox box) {
  if (g_hooks.messageBox) return g_hooks.messageBox(parent, text, box);
  const QString title = KurvanLanguages().string(KURVAN_STR_APP_TITLE);
  switch (box) {
    case KurvanBox::YesNo:
      // Only Qt's Yes gives KURVAN_ID_YES. Closing the box gives NO.
      return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                 ? KURVAN_ID_YES
                 : KURVAN_ID_NO;
    case KurvanBox::Exclamation:
      QMessageBox::warning(parent, title, text);
      return KURVAN_ID_OK;
    case KurvanBox::Info:
      break;
  }
  QMessageBox::information(parent, title, text);
  return KURVAN_ID_OK;
}

QString KurvanFileMessage(const QString& text, const std::string& path, int reason) {
  // The system's reason in the language of the message where the languages have it.
  if (reason == 0) reason = EIO;
  QString why;
  // The checks run in order: file faults, then the trend string ids, then the host's text in the
  // current language, then strerror.
  if (reason == host::FILE_FAULT_NOT_REGULAR || reason == host::FILE_FAULT_FOLDER)
    why = KurvanLanguages().string(KURVAN_STR_NOT_REGULAR_FILE);
  else if (reason >= KURVAN_STR_NOT_TREND_FILE && reason <= KURVAN_STR_TREND_CUT_SHORT)
    why = KurvanLanguages().string(reason);
  else if (const char* known = host::FileReasonText(reason, KurvanLanguages().current()))
    why = QString::fromLatin1(known);
  else
    why = QString::fromLocal8Bit(std::strerror(reason > 0 ? reason : EIO));
  return text + "\n" + QString::fromLocal8Bit(path.c_str()) + ": " + why;
}

int KurvanRunDialog(QDialog* dialog) {
  if (g_hooks.runDialog) return g_hooks.runDialog(dialog);
  // Any result other than Accepted, closing included, gives CANCEL.
  return dialog->exec() == QDialog::Accepted ? KURVAN_ID_OK : KURVAN_ID_CANCEL;
}

QString KurvanFileDialog(QWidget* parent, bool save, const QString& filter, const QString& name) {
  if (g_hooks.fileDialog) return g_hooks.fileDialog(parent, save, filter, name);
  const QString filters = DialogFilter(filter);
  return save ? QFileDialog::getSaveFileName(parent, QString(), name, filters)
              : QFileDialog::getOpenFileName(parent, QString(), name, filters);
}

bool KurvanColorDialog(QWidget* parent, uint32_t* colour) {
  if (g_hooks.colorDialog) return g_hooks.colorDialog(parent, colour);
  QColorDialog dialog(KurvanQColor(*colour), parent);
  // Without alpha, the 24 bits that KurvanColorRef keeps lose nothing.
  dialog.setOption(QColorDialog::ShowAlphaChannel, false);
  if (dialog.exec() != QDialog::Accepted) return false;
  *colour = KurvanColorRef(dialog.selectedColor());
  return true;
}

// Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor KurvanQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

uint32_t KurvanColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

void KurvanWait(int ms, bool pump) {
  QElapsedTimer timer;
  timer.start();
  // With ms <= 0 it returns at once. Otherwise it handles events for up to 1 ms per pass, or
  // sleeps 1 ms.
  while (timer.elapsed() < ms) {
    if (pump)
      QApplication::processEvents(QEventLoop::AllEvents, 1);
    else
      QThread::msleep(1);
  }
}

bool KurvanOffscreen::resize(int width, int height) {
  if (width <= 0 || height <= 0) {
    image_ = QImage();
    return false;
  }
  // The same size keeps the old image and its pixels. A new QImage starts uninitialised until
  // fill().
  if (image_.width() != width || image_.height() != height) image_ = QImage(width, height, QImage::Format_RGB32);
  // isNull() is true when the image could not be allocated.
  return !image_.isNull();
}

void KurvanOffscreen::fill(const QColor& colour) {
  if (!image_.isNull()) image_.fill(colour);
}
