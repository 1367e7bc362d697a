// TQ500: the module panel program.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <clocale>
#include <string>

#include "host/end_signals.h"
#include "host/ipc.h"
#include "host/size_limit.h"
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
  // left in it.
  host::IpcFolderTidy tidy;
  // A file-size limit fails the write of the window position instead of ending the panel.
  host::FailWritesBeyondSizeLimit();
  const uint32_t show = TQ500_TakeStartShowCommand();
  const int endSignals = host::CatchEndSignals();
  QApplication qapp(argc, argv);
  if (endSignals >= 0) {
    auto* ended = new QSocketNotifier(endSignals, QSocketNotifier::Read, &qapp);
    QObject::connect(ended, &QSocketNotifier::activated, &qapp, EndBySignal);
  }
  // Numbers are read and written with '.', whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) args += ' ';
    args += argv[i];
  }
  CTQ500App app(QCoreApplication::applicationFilePath().toStdString());
  if (!app.InitInstance(args, show)) return 1;
  app.frame()->setOnDestroyed([] { QCoreApplication::quit(); });
  const int rc = QApplication::exec();
  app.ExitInstance();
  return rc;
}

// Under LeakSanitizer: the font and desktop-bus libraries keep a few allocations until the
// process ends; they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
