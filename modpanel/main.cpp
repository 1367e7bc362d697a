// TQ500: the module panel program.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <clocale>
#include <string>

#include "host/end_signals.h"
#include "host/program_start.h"
#include "modpanel/main_frame.h"
#include "modpanel/tq500_app.h"

namespace {

// An end signal (the simulator's guard ends what the simulator started) ends the panel as
// its close command does, so that its endpoint is removed; boxes still open are closed, as
// nobody is there to answer them.
void EndBySignal() {
  host::DrainEndSignals();
  for (int n = 0; n < 16; ++n) {  // a box may have opened another
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) break;
    box->reject();
  }
  QCoreApplication::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime folder, where the panel's endpoint is made, goes at its end when nothing is
  // left in it; a file-size limit fails the write of the window position instead of ending
  // the panel.
  const host::ProgramStart start(argc, argv);
  const uint32_t show = TQ500_TakeStartShowCommand();
  QApplication qapp(argc, argv);
  if (start.endSignals() >= 0) {
    auto* ended = new QSocketNotifier(start.endSignals(), QSocketNotifier::Read, &qapp);
    QObject::connect(ended, &QSocketNotifier::activated, &qapp, EndBySignal);
  }
  // Numbers are read and written with '.', whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  CTQ500App app(QCoreApplication::applicationFilePath().toStdString());
  if (!app.InitInstance(start.arguments(), show)) return 1;
  app.frame()->setOnDestroyed([] { QCoreApplication::quit(); });
  int rc = 0;
  if (host::EndSignalReceived() == 0) rc = QApplication::exec();
  app.ExitInstance();
  return rc;
}

// Under LeakSanitizer: the font and desktop-bus libraries keep a few allocations until the
// process ends; they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
