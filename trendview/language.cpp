/*
 * Loads one resource library per language letter from beside the program and keeps, for each, its
 * handle, its resource table and its file name. It then answers string, menu, dialog and tool bar
 * lookups from the current language's table. Load must run first: it fills the modules, picks the
 * language from the profile and calls SetLanguage, which also switches Qt's own texts and calls
 * the listener. SelectLanguage offers only the languages that mask() reports as loaded, and stores
 * the user's choice in the profile.
 */
#include "trendview/language.h"

#include <dlfcn.h>

#include "trendview/kurvan_ids.h"
#include "trendview/kurvan_profile.h"
#include "trendview/kurvan_ui.h"
#include "trendview/lingsel/lingsel.h"

// A function-local static, built on the first call and destroyed at program exit, when its
// destructor closes the libraries.
CLanguageManager& KurvanLanguages() {
  static CLanguageManager manager;
  return manager;
}

// The built-in selection dialog is the default, so the language command works even if
// setSelectDialog is never called.
CLanguageManager::CLanguageManager() : select_(&LanguageSelectDialog) {}

CLanguageManager::~CLanguageManager() { Unload(); }

void CLanguageManager::Unload() {
  for (Module& m : modules_) {
    if (m.handle) dlclose(m.handle);
    // Resetting the module clears its table too, so afterwards mask() is 0 and every language
    // counts as absent.
    m = Module();
  }
}

int CLanguageManager::Load(int defaultLanguage, int mainMenuId, const int* documentMenuIds,
                           const std::string& libraryBase, const std::string& helpBase, const std::string& programPath,
                           const CKurvanProfile& profile) {
  // Folder and base name of the program; a name without an extension is taken whole.
  const size_t slash = programPath.rfind('/');
  // For example, "/opt/k/Kurvan2.bin" gives the folder "/opt/k/" and the base "Kurvan2", so
  // language 'e' is looked for in "/opt/k/Kurvan2e.so"; because of dot > 0, a name that starts
  // with its only dot is kept whole.
  if (slash == std::string::npos) return -1;
  const std::string folder = programPath.substr(0, slash + 1);
  std::string base = programPath.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  libraryPattern_ = folder + (libraryBase.empty() ? base : libraryBase);
  helpPattern_ = folder + (helpBase.empty() ? base : helpBase);
  mainMenuId_ = mainMenuId;
  // Only the first entry of documentMenuIds is used.
  documentMenuId_ = documentMenuIds ? documentMenuIds[0] : 0;

  // The program holds no resources of its own: every language comes from its library.
  for (int i = 0; i < KURVAN_LANGUAGES; ++i) {
    Module& m = modules_[i];
    // A repeated Load closes the library of the earlier call before it tries the file again.
    if (m.handle) dlclose(m.handle);
    m = Module();
    const std::string file = libraryPattern_ + KURVAN_LANGUAGE_LETTERS[i] + ".so";
    // RTLD_NOW resolves every symbol when the library opens, so a broken library fails here;
    // RTLD_LOCAL keeps each library's symbols out of the global scope, since every library exports
    // the same symbol name.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto fn = reinterpret_cast<KurvanResourcesFn>(dlsym(handle, KURVAN_RESOURCE_SYMBOL));
    const KurvanResourceTable* table = fn ? fn() : nullptr;
    // A library without the export, or with another table version, is closed, and that language
    // stays absent.
    if (!table || table->version != KURVAN_RESOURCE_VERSION) {
      dlclose(handle);
      continue;
    }
    m.handle = handle;
    m.table = table;
    m.file = file;
  }

  auto present = [this](int i) { return i >= 0 && i < KURVAN_LANGUAGES && modules_[i].table; };
  int language = profile.getInt("Settings", "Language", defaultLanguage);
  // For example, a stored 7 falls back to the default; if the default's library is missing too,
  // the loop takes the lowest present index.
  if (!present(language)) language = defaultLanguage;
  for (int i = 0; !present(language) && i < KURVAN_LANGUAGES; ++i)
    if (present(i)) language = i;
  // This fails only when no library loaded at all.
  if (SetLanguage(language) != 0) {
    KurvanMessageBox(nullptr, QStringLiteral("DLL-Error"), KurvanBox::Exclamation);
    return -1;
  }
  return 0;
}

int CLanguageManager::SetLanguage(int index) {
  // On failure, current_ and the help file stay as they were.
  if (index < 0 || index >= KURVAN_LANGUAGES || !modules_[index].table) return -1;
  current_ = index;
  helpFile_ = helpPattern_ + KURVAN_LANGUAGE_LETTERS[index] + ".hlp";
  // Qt's own dialogs (files, print, preview) speak the language too; the letters are the
  // selection dialog's numbering.
  LingselUseQtTexts(index);
  if (listener_) listener_();
  return 0;
}

bool CLanguageManager::SelectLanguage(std::intptr_t instance, QWidget* parent, CKurvanProfile& profile) {
  if (!select_) return false;
  int index = current_;
  // The dialog starts with the current language selected; on Cancel, the current language and the
  // profile are left untouched.
  if (!select_(instance, parent, &index, mask())) return false;
  SetLanguage(index);
  profile.writeInt("Settings", "Language", index);
  return true;
}

unsigned CLanguageManager::mask() const {
  unsigned m = 0;
  for (int i = 0; i < KURVAN_LANGUAGES; ++i)
    if (modules_[i].table) m |= 1u << i;
  return m;
}

const KurvanResourceTable* CLanguageManager::table() const { return modules_[current_].table; }

// The table's bytes are read as Latin-1.
QString CLanguageManager::string(int id) const { return QString::fromLatin1(KurvanFindString(table(), id)); }

const KurvanMenu* CLanguageManager::menu(int id) const { return KurvanFindMenu(table(), id); }

const KurvanDialog* CLanguageManager::dialog(int id) const { return KurvanFindDialog(table(), id); }

QString CLanguageManager::dialogText(int dialogId, int controlId) const {
  return QString::fromLatin1(KurvanFindDialogText(dialog(dialogId), controlId));
}

const KurvanToolBar* CLanguageManager::toolBar(int id) const { return KurvanFindToolBar(table(), id); }
