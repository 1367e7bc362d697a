/*
 * Startup, shutdown and application-wide actions of the trend viewer. InitInstance reads the
 * command line to choose a mode (a self-test trend, a named live record, only the channel dialog,
 * a trend file, or nothing), loads the languages and the recent files, builds the main frame and
 * shows what the mode asks for. After startup, library notifications arrive on a socket and go to
 * the child frames, and the open, save, recent-file and About commands are handled here.
 * ExitInstance, which the destructor also calls, frees the frame, the notifier, the self-test
 * trend and the mapped record, and KurvanApp() returns the live instance.
 */
#include "trendview/kurvan_app.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/regular_file.h"
#include "trendview/channel_dialog.h"
#include "trendview/child_frame.h"
#include "trendview/kurvan_ids.h"
#include "trendview/kurvan_ui.h"
#include "trendview/language.h"
#include "trendview/main_frame.h"
#include "trendview/trend_doc.h"

namespace {

// Set by the constructor and cleared only by the destructor of that same instance, so KurvanApp()
// is null before construction and after destruction.
CKurvanApp* g_app = nullptr;

constexpr char kTest[] = "/test";
constexpr char kTrend[] = "/hTrend=";
constexpr char kConfig[] = "/hConfig=";
constexpr char kRecentSection[] = "Recent File List";
// The list of document menus ends with 0.
constexpr int kDocumentMenus[] = {KURVAN_RES_TREND, 0};

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CKurvanApp* KurvanApp() { return g_app; }

CKurvanApp::CKurvanApp(const std::string& programPath) : programPath_(programPath) {
  g_app = this;
  // Keeps the text after the last '/' without its extension: "/opt/k/Kurvan2.bin" gives "Kurvan2".
  // With no '/', npos + 1 wraps to 0 and the whole path is kept; dot > 0 keeps a name such as
  // ".kurvan" whole.
  std::string name = programPath.substr(programPath.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  programName_ = name;
  profile_.setProgram(name);
  KurvanLanguages().setListener([this] { LanguageChanged(); });
}

CKurvanApp::~CKurvanApp() {
  // The instance is torn down first; the language listener, which calls back into this object, is
  // removed only after that.
  ExitInstance();
  KurvanLanguages().setListener(nullptr);
  if (g_app == this) g_app = nullptr;
}

// The process id serves as the instance handle, and Trend mode writes the same value into the
// record's viewer field.
std::intptr_t CKurvanApp::instanceHandle() const { return static_cast<std::intptr_t>(getpid()); }

QWidget* CKurvanApp::dialogParent() const { return mainFrame_; }

KurvanHandle CKurvanApp::OpenRecord(const std::string& name) { return KurvanOpen(name.c_str()); }

bool CKurvanApp::InitInstance(const std::string& commandLine) {
  std::string line = commandLine;
  // 1. The self-test trend; from here on it is shown as any other live trend.
  if (StartsWith(line, kTest)) {
    selfTest_ = KurvanCreate(instanceHandle(), 1, 200, 900, 1, 1, 1);
    // A trend that cannot be made (no shared memory, a file-size limit) is told, and the
    // viewer comes up empty, as for a record it cannot open.
    if (!selfTest_) {
      std::fprintf(stderr, "Kurvan: the self-test trend cannot be made: %s\n", KurvanCreateError().c_str());
      KurvanBeep(0);
      line.clear();
    } else {
      // Each buffer carries its own size in its size field before the library fills it.
      uint8_t channels[KURVAN_CONFIG_BYTES] = {};
      uint8_t extra[KURVAN_EXTRA_BYTES] = {};
      TrendPutU32(channels, KURVAN_CFG_SIZE, KURVAN_CONFIG_BYTES);
      TrendPutU32(extra, KURVAN_EXTRA_SIZE, KURVAN_EXTRA_BYTES);
      KurvanGetChannelConfig(selfTest_, channels, extra);
      KurvanSetLanguage(selfTest_, 0);
      if (const uint8_t* rec = KurvanLock(selfTest_)) {
        // The command line becomes "/hTrend=<map name of the self-test record>", so step 2 treats
        // the self-test like any other live trend.
        line = kTrend + TrendGetText(rec, TREND_REC_MAPNAME, TREND_MAPNAME_BYTES);
        KurvanUnlock(selfTest_);
      }
    }
  }
  // 2. The mode, and the named record.
  if (StartsWith(line, kTrend)) {
    mode_ = Mode::Trend;
    // sizeof counts the terminator, so the prefix length is 8: "/hTrend=abc" gives "abc".
    mappingName_ = line.substr(sizeof kTrend - 1);
  } else if (StartsWith(line, kConfig)) {
    mode_ = Mode::Config;
    mappingName_ = line.substr(sizeof kConfig - 1);
  } else {
    mode_ = line.empty() ? Mode::Empty : Mode::File;
  }
  // The record is opened here so that step 5 can read its template flag and the main frame can get
  // it.
  if (mode_ == Mode::Trend || mode_ == Mode::Config) record_ = OpenRecord(mappingName_);

  // 3. The languages, with the language stored in the program's private profile.
  if (KurvanLanguages().Load(0, KURVAN_RES_MAIN_FRAME, kDocumentMenus, "Kurvan2", "Kurvan2", programPath_, profile_) != 0)
    return false;

  // 4. The settings key, and the recent files.
  profile_.setRegistryKey("Orvant GmbH");
  LoadRecentFiles();

  // 5. The document template's resource set.
  templateId_ = KURVAN_RES_TREND;
  if (record_) {
    if (const uint8_t* rec = KurvanLock(record_)) {
      // A non-zero template field selects resource set 129, and zero selects 138.
      templateId_ = TrendGetU16(rec, TREND_REC_TEMPLATE) ? KURVAN_RES_TREND : KURVAN_RES_TREND_VIEW;
      KurvanUnlock(record_);
    }
  }
  documentMenu_ = templateId_;

  // 6. The main frame, unless only the channel dialog is wanted.
  if (mode_ != Mode::Config) {
    mainFrame_ = new CMainFrame(this);
    if (!mainFrame_->create(record_, selfTest_ != 0)) return false;
  }

  // 7. What the mode shows.
  switch (mode_) {
    case Mode::Trend: {
      const KurvanHandle again = OpenRecord(mappingName_);
      if (record_) KurvanDestroy(record_);
      record_ = again;
      OpenNotifications();
      CChildFrame* child = NewDocument();
      int language = -1;
      if (uint8_t* rec = record_ ? KurvanLock(record_) : nullptr) {
        // The socket is already open at this point, so the process id written here names a viewer
        // that can receive notifications.
        TrendPutU32(rec, TREND_REC_VIEWER, static_cast<uint32_t>(getpid()));
        language = TrendGetU16(rec, TREND_REC_LANGUAGE);
        KurvanUnlock(record_);
      } else {
        KurvanBeep(0);
      }
      // language stays -1 when no record could be locked, and then the current language is kept.
      if (language >= 0) KurvanLanguages().SetLanguage(language);
      mainFrame_->show();
      if (child) child->showMaximized();
      mainFrame_->updateCommandUI();
      return true;
    }
    case Mode::Config: {
      const KurvanHandle again = OpenRecord(mappingName_);
      if (record_) KurvanDestroy(record_);
      record_ = again;
      if (record_)
        KurvanConfigureChannels(record_, nullptr, [](int language) { KurvanLanguages().SetLanguage(language); });
      // There is no main frame in this mode: the start reports false after the channel dialog
      // returns.
      return false;
    }
    case Mode::File:
      // The record handle belongs to the loaded document, and ExitInstance does not destroy it in
      // File mode.
      if (CChildFrame* child = OpenDocumentFile(line)) record_ = child->document()->trendHandle();
      mainFrame_->show();
      return true;
    case Mode::Empty:
      mainFrame_->show();
      return true;
  }
  return true;
}

void CKurvanApp::ExitInstance() {
  delete mainFrame_;
  mainFrame_ = nullptr;
  delete notifier_;
  notifier_ = nullptr;
  if (notifyFd_ >= 0) KurvanNotifyClose(notifyFd_);
  notifyFd_ = -1;
  if (selfTest_) KurvanDestroy(selfTest_);
  selfTest_ = 0;
  // The mapped record (a loaded file's record went with its document).
  if (mode_ == Mode::Trend || mode_ == Mode::Config) KurvanDestroy(record_);
  record_ = 0;
}

// The library's notifications arrive on a socket named after this process; it is open before
// the process id goes into a record.
void CKurvanApp::OpenNotifications() {
  // A second call keeps the socket and the notifier that are already open.
  if (notifyFd_ >= 0) return;
  notifyFd_ = KurvanNotifyOpen();
  if (notifyFd_ < 0) return;
  notifier_ = new QSocketNotifier(notifyFd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, [this] { ProcessNotifications(); });
}

void CKurvanApp::ProcessNotifications() {
  if (notifyFd_ < 0) return;
  KurvanNote note;
  // Drains every pending note in one activation. Without a main frame the notes are still read,
  // and then dropped.
  while (KurvanNotifyRead(notifyFd_, &note)) {
    if (!mainFrame_) continue;
    switch (note.message) {
      case KURVAN_MSG_SAMPLES:
      case KURVAN_MSG_LANGUAGE:
      case KURVAN_MSG_CONFIG:
        // Samples, language and configuration notes go to all children, a close note closes the
        // main frame, and any other note is ignored.
        mainFrame_->sendToChildren(static_cast<int>(note.message), note.wParam, note.lParam);
        break;
      case KURVAN_MSG_CLOSE:
        mainFrame_->close();
        break;
      default:
        break;
    }
  }
}

CChildFrame* CKurvanApp::CreateChild(std::unique_ptr<CTrendDoc> doc) {
  if (!mainFrame_) return nullptr;
  CTrendDoc* d = doc.get();
  auto* child = new CChildFrame(std::move(doc), nextChild_++);
  mainFrame_->addChild(child);
  // The saved placement is applied before the child is activated, and UpdateAllViews then draws
  // the new document.
  child->RestorePlacement(profile_, mainFrame_->section());
  mainFrame_->mdiArea()->setActiveSubWindow(child);
  d->UpdateAllViews();
  mainFrame_->updateCommandUI();
  return child;
}

CChildFrame* CKurvanApp::NewDocument() { return CreateChild(std::make_unique<CTrendDoc>(record_)); }

CChildFrame* CKurvanApp::OpenDocumentFile(const std::string& path) {
  // A document read from a file starts without a record: a file that is refused leaves it
  // empty.
  // A file that is no trend file opens nothing: the message says why.
  auto doc = std::make_unique<CTrendDoc>(0);
  doc->setPath(path);
  TrendFileSamples samples;
  const TrendFileStatus status = doc->Load(path, &samples);
  if (status != TREND_FILE_OK) {
    // Maps each format error to its string id; any other failure starts as the errno value EIO.
    int reason = status == TREND_FILE_BAD_MAGIC    ? KURVAN_STR_NOT_TREND_FILE
                 : status == TREND_FILE_BAD_SIZE   ? KURVAN_STR_TREND_SIZE
                 : status == TREND_FILE_BAD_LAYOUT ? KURVAN_STR_TREND_LAYOUT
                 : status == TREND_FILE_CUT_SHORT  ? KURVAN_STR_TREND_CUT_SHORT
                                                   : EIO;
    host::FileError why;
    // To learn why the read failed, the file is opened again. If it opens, EIO stands; otherwise
    // the open's own reason replaces it.
    if (status == TREND_FILE_IO) {
      if (std::FILE* f = host::OpenRegularFile(path, "rb", &why))
        std::fclose(f);  // it opens: the read failed
      else
        reason = why.reason;
    }
    KurvanMessageBox(dialogParent(), KurvanFileMessage(KurvanLanguages().string(KURVAN_STR_OPEN_ERROR), path, reason),
                     KurvanBox::Exclamation);
    return nullptr;
  }
  // Only a file that loaded goes into the recent list.
  AddRecentFile(path);
  CChildFrame* child = CreateChild(std::move(doc));
  // A file cut short shows what it holds; the user is told that the rest is missing.
  if (samples.cutShort()) {
    KurvanMessageBox(dialogParent(),
                     KurvanLanguages()
                         .string(KURVAN_STR_TREND_CUT_NOTICE)
                         .arg(QString::fromLocal8Bit(path.c_str()))
                         .arg(samples.held)
                         .arg(samples.total),
                     KurvanBox::Info);
  }
  return child;
}

void CKurvanApp::SaveDocumentAs(CTrendDoc* doc) {
  // The document string: "\n<doc name>\n<new name>\n<filter name>\n<extension>\n...".
  const QString docString = KurvanLanguages().string(documentMenu_);
  // The document string starts with "\n", so section 3 is the filter name and section 4 the
  // extension, ".krv" when that is empty. The filter becomes "<name>|*.krv||".
  const QString ext = docString.section('\n', 4, 4).isEmpty() ? QStringLiteral(".krv") : docString.section('\n', 4, 4);
  const QString filter = docString.section('\n', 3, 3) + "|*" + ext + "||";
  QString name = QString::fromStdString(doc->path());
  if (name.isEmpty()) {
    if (const uint8_t* rec = doc->Lock()) {
      // A document without a path offers the record's name plus the extension.
      name = QString::fromLatin1(TrendGetText(rec, TREND_REC_NAME, TREND_NAME_BYTES).c_str()) + ext;
      doc->Unlock();
    }
  }
  QString path = KurvanFileDialog(dialogParent(), true, filter, name);
  if (path.isEmpty()) return;
  // "trend" becomes "trend.krv", while "a.b" keeps its own suffix.
  if (QFileInfo(path).suffix().isEmpty()) path += ext;
  host::FileError why;
  const TrendFileStatus status = doc->Save(path.toStdString(), &why);
  // Only I/O failures are reported. Any other failure returns silently and leaves the path
  // unchanged.
  if (status == TREND_FILE_IO) {
    KurvanMessageBox(dialogParent(),
                     KurvanFileMessage(KurvanLanguages().string(KURVAN_STR_SAVE_ERROR), path.toStdString(), why.reason),
                     KurvanBox::Exclamation);
    return;
  }
  if (status != TREND_FILE_OK) return;
  doc->setPath(path.toStdString());
  AddRecentFile(doc->path());
  doc->UpdateAllViews();
}

void CKurvanApp::LoadRecentFiles() {
  recent_.clear();
  // Reads the keys File1..File4. Empty entries are skipped, so the list closes up its gaps.
  for (int i = 1; i <= KURVAN_RECENT_COUNT; ++i) {
    const std::string file = profile_.getString(kRecentSection, "File" + std::to_string(i), "");
    if (!file.empty()) recent_.push_back(file);
  }
}

void CKurvanApp::AddRecentFile(const std::string& path) {
  // The absolute path makes the same file reached by different relative names one entry. [A,B,C,D]
  // plus C gives [C,A,B,D], and a fifth new file pushes out the oldest.
  const std::string full = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  std::erase(recent_, full);
  recent_.insert(recent_.begin(), full);
  if (recent_.size() > static_cast<size_t>(KURVAN_RECENT_COUNT)) recent_.resize(KURVAN_RECENT_COUNT);
  for (size_t i = 0; i < recent_.size(); ++i) profile_.writeString(kRecentSection, "File" + std::to_string(i + 1), recent_[i]);
  // The frame rebuilds its menus, and with them the recent-file items.
  if (mainFrame_) mainFrame_->LanguageChanged();
}

void CKurvanApp::LanguageChanged() {
  // Every template now uses the language's document menu.
  if (mainFrame_) documentMenu_ = KurvanLanguages().documentMenuId();
  if (mainFrame_) mainFrame_->LanguageChanged();
}

bool CKurvanApp::onCommand(int id, KurvanCmdUI* ui) {
  if (id == KURVAN_CMD_FILE_OPEN) {
    if (!ui) {
      const QString docString = KurvanLanguages().string(documentMenu_);
      const QString ext = docString.section('\n', 4, 4);
      const QString path =
          KurvanFileDialog(dialogParent(), false, docString.section('\n', 3, 3) + "|*" + ext + "||", QString());
      if (!path.isEmpty()) OpenDocumentFile(path.toStdString());
    }
    return true;
  }
  // Ids 57616..57619 map to the list indexes 0..3. A query only sets the enabled state, and an
  // index past the list's end opens nothing.
  if (id >= KURVAN_CMD_MRU_FIRST && id < KURVAN_CMD_MRU_FIRST + KURVAN_RECENT_COUNT) {
    const size_t n = static_cast<size_t>(id - KURVAN_CMD_MRU_FIRST);
    if (ui)
      ui->enabled = n < recent_.size();
    else if (n < recent_.size())
      OpenDocumentFile(std::string(recent_[n]));
    return true;
  }
  if (id == KURVAN_CMD_ABOUT) {
    if (!ui) ShowAbout();
    return true;
  }
  return false;
}

// Dialog 100; its control 1006 is shown only in language 0.
void CKurvanApp::ShowAbout() {
  const CLanguageManager& lang = KurvanLanguages();
  const KurvanDialog* d = lang.dialog(KURVAN_DLG_ABOUT);
  if (!d) return;
  QDialog dialog(dialogParent());
  dialog.setWindowTitle(QString::fromLatin1(d->title));
  auto* layout = new QVBoxLayout(&dialog);
  for (int i = 0; i < d->count; ++i) {
    const KurvanDialogItem& item = d->items[i];
    // The OK item becomes the dialog's button rather than a label.
    if (item.id == KURVAN_ID_OK) continue;
    auto* label = new QLabel(QString::fromLatin1(item.text), &dialog);
    // Each label is named by its control id, so it can be found by that id.
    label->setObjectName(QString::number(item.id));
    label->setVisible(item.id != KURVAN_DLG_ABOUT_GERMAN || lang.current() == 0);
    layout->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(lang.dialogText(KURVAN_DLG_ABOUT, KURVAN_ID_OK), QDialogButtonBox::AcceptRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  KurvanRunDialog(&dialog);
}
