// Kurvan: the trend viewer program.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/end_signals.h"
#include "host/ipc.h"
#include "host/program_start.h"
#include "host/shared_block.h"
#include "trendview/kurvan_app.h"

namespace {

// An end signal ends the viewer as closing its window does, so that its notification socket
// is removed; boxes still open are closed, as nobody is there to answer them.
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
  // The runtime folder, where the viewer's notification socket is made, goes at its end when
  // nothing is left in it; a file-size limit fails a write or a shared block with its reason
  // instead of ending the program without a word.
  const host::ProgramStart start(argc, argv);
  // The names it makes (the self-test's trend, its notification socket) begin with the prefix
  // of its environment, as the simulator's do; one the names cannot carry is refused before
  // any name is made.
  if (const char* prefix = std::getenv("SIM74_2_NAME_PREFIX")) {
    if (std::string why; !host::IpcNamePrefixFits(prefix, &why)) {
      std::fprintf(stderr, "Kurvan: SIM74_2_NAME_PREFIX: %s\n", why.c_str());
      return 1;
    }
    host::SetSharedNamePrefix(prefix);
  }
  QApplication qapp(argc, argv);
  if (start.endSignals() >= 0) {
    auto* ended = new QSocketNotifier(start.endSignals(), QSocketNotifier::Read, &qapp);
    QObject::connect(ended, &QSocketNotifier::activated, &qapp, EndBySignal);
  }
  // Numbers are written and read with '.', whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  CKurvanApp app(QCoreApplication::applicationFilePath().toStdString());
  int rc = 0;
  // A signal that came while the viewer was starting ends it once the start is done.
  if (app.InitInstance(start.arguments()) && host::EndSignalReceived() == 0) rc = qapp.exec();
  app.ExitInstance();
  return rc;
}

// Under LeakSanitizer: the font and desktop-bus libraries keep a few allocations until the
// process ends; they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
