/*
 * Maps language indexes 0..5 to their own names and to Qt catalogue codes, swaps Qt's translator
 * for the program's language, and shows the modal selection list. A single translator is held in
 * file-level state: LingselUseQtTexts removes and deletes the old one before it loads another, so
 * at most one is ever installed. The dialog lists only masked-in languages, keeps each row's index
 * as item data and hands the chosen index back.
 */
#include "trendview/lingsel/lingsel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QListWidget>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// These are the names in their own language; the dialog reads them with fromUtf8.
constexpr const char* kNames[LINGSEL_LANGUAGES] = {"Deutsch", "English", "Fran\u00e7ais",
                                                   "Italiano", "Espa\u00f1ol", "Nederlands"};
constexpr const char* kQtCodes[LINGSEL_LANGUAGES] = {"de", "en", "fr", "it", "es", "nl"};
// English gets no catalogue, because Qt's built-in texts are already English.
constexpr int kEnglish = 1;

// The catalogue installed now (one for the whole program), and its language.
QTranslator* g_qtTexts = nullptr;
int g_qtTextsLanguage = -1;

}  // namespace

const char* LingselLanguageName(int index) {
  return index >= 0 && index < LINGSEL_LANGUAGES ? kNames[index] : nullptr;
}

const char* LingselQtCode(int index) { return index >= 0 && index < LINGSEL_LANGUAGES ? kQtCodes[index] : nullptr; }

bool LingselUseQtTexts(int index) {
  // A translator can only be installed once the application object exists.
  if (!QCoreApplication::instance()) return false;
  const bool wanted = index >= 0 && index < LINGSEL_LANGUAGES && index != kEnglish;
  // If the wanted catalogue is already installed, nothing is reloaded.
  if (wanted && g_qtTexts && g_qtTextsLanguage == index) return true;
  if (g_qtTexts) {
    QCoreApplication::removeTranslator(g_qtTexts);
    delete g_qtTexts;
    g_qtTexts = nullptr;
    g_qtTextsLanguage = -1;
  }
  // For English or an index out of range, the old catalogue is already gone here, so Qt shows its
  // built-in texts.
  if (!wanted) return index == kEnglish;
  auto* texts = new QTranslator;
  // For example, index 2 loads "qtbase_fr"; if loading fails, the program is left with no
  // catalogue, because the previous one was already removed.
  if (!texts->load(QStringLiteral("qtbase_") + QLatin1String(kQtCodes[index]),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete texts;
    return false;
  }
  QCoreApplication::installTranslator(texts);
  g_qtTexts = texts;
  g_qtTextsLanguage = index;
  return true;
}

int LanguageSelectDialog(std::intptr_t /*instance*/, QWidget* parent, int* language, unsigned mask) {
  if (!language) return 0;
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Sprache / Language / Langue"));
  // The list and the other widgets are children of dlg and are deleted with it.
  auto* list = new QListWidget(&dlg);
  list->setObjectName(LINGSEL_LIST_NAME);
  for (int i = 0; i < LINGSEL_LANGUAGES; ++i) {
    if (!(mask & (1u << i))) continue;
    auto* item = new QListWidgetItem(QString::fromUtf8(kNames[i]), list);
    item->setData(Qt::UserRole, i);
    // The row for *language wins; until it is found, the first offered row is selected. For
    // example, with mask 5 and *language 1, English is not offered and German stays selected.
    if (i == *language || list->currentRow() < 0) list->setCurrentItem(item);
  }
  // When nothing is offered, the dialog is never shown.
  if (list->count() == 0) return 0;
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(list);
  layout->addWidget(buttons);
  // Cancel or closing the window leaves *language untouched.
  if (dlg.exec() != QDialog::Accepted || !list->currentItem()) return 0;
  *language = list->currentItem()->data(Qt::UserRole).toInt();
  return 1;
}
