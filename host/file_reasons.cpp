/*
 * Maps an errno value or a FileFault code to a fixed message in one of three languages. Each row
 * of kReasons pairs a code with its texts, indexed by language. FileReasonText scans the rows in
 * order and returns the first match. It gives null for an unknown code or for a language outside 0
 * to 2.
 */
#include "host/file_reasons.h"

#include <cerrno>

#include "host/regular_file.h"

namespace host {

namespace {

// The length of each row's text array; FileReasonText rejects any language index at or beyond it.
constexpr int kLanguages = 3;

// One table row: the code compared against the caller's reason, and its text for each language
// index.
struct ReasonText {
  int reason;
  const char* text[kLanguages];
};
// The texts are Latin-1 bytes written with hex escapes. A literal is split into adjacent pieces
// wherever an escape is followed by a letter that is a hex digit, because the escape would
// otherwise take that letter into its value. EMFILE and ENFILE share one text.
constexpr ReasonText kReasons[] = {
    {FILE_FAULT_NOT_REGULAR, {"ist keine normale Datei", "is not a regular file", "n'est pas un fichier ordinaire"}},
    {FILE_FAULT_FOLDER, {"ist ein Ordner, keine Datei", "is a folder, not a file", "est un dossier, pas un fichier"}},
    {FILE_FAULT_NOT_SETTINGS,
     {"ist keine Einstellungsdatei", "is not a settings file", "n'est pas un fichier de configuration"}},
    {FILE_FAULT_NOT_TEXT, {"ist keine Textdatei", "is not a text file", "n'est pas un fichier texte"}},
    {FILE_FAULT_WRONG_SIZE,
     {"hat eine Gr\xF6\xDF" "e, die zu keinem Projektformat passt", "has a size that fits no project layout",
      "a une taille qui ne correspond \xE0 aucun format de projet"}},
    {FILE_FAULT_DAMAGED,
     {"ist besch\xE4" "digt (ein Kopf oder eine L\xE4nge passt nicht zum Inhalt)",
      "is damaged (a header or a length does not fit the contents)",
      "est endommag\xE9 (un en-t\xEAte ou une longueur ne correspond pas au contenu)"}},
    {FILE_FAULT_CUT_SHORT,
     {"ist abgeschnitten (sie endet mitten in einem Abschnitt)", "is cut short (it ends inside a section)",
      "est tronqu\xE9 (il se termine au milieu d'une section)"}},
    {FILE_FAULT_NO_VIEWER,
     {"kein Programm zum Anzeigen gefunden", "no program to show it was found",
      "aucun programme pour l'afficher n'a \xE9t\xE9 trouv\xE9"}},
    {FILE_FAULT_NOT_PROGRAM,
     {"ist kein Programm, das sich starten l\xE4sst", "is not a program that can be run",
      "n'est pas un programme ex\xE9" "cutable"}},
    {FILE_FAULT_OTHER_FIRMWARE,
     {"ist f\xFCr eine andere Firmwareversion gemacht", "is made for another firmware version",
      "est fait pour une autre version de firmware"}},
    {FILE_FAULT_OTHER_RUN,
     {"wurde von einem anderen Lauf des Simulators hinterlassen", "was left by another run of the simulator",
      "a \xE9t\xE9 laiss\xE9 par une autre ex\xE9" "cution du simulateur"}},
    {ENOSPC, {"Kein Speicherplatz mehr auf dem Ger\xE4t", "No space left on device", "Plus de place sur le p\xE9riph\xE9rique"}},
    {EDQUOT, {"Speicherkontingent \xFC" "berschritten", "Disk quota exceeded", "Quota de disque d\xE9pass\xE9"}},
    {EFBIG, {"Datei zu gro\xDF", "File too large", "Fichier trop volumineux"}},
    {EACCES, {"Keine Berechtigung", "Permission denied", "Permission refus\xE9" "e"}},
    {EPERM, {"Vorgang nicht erlaubt", "Operation not permitted", "Op\xE9ration non autoris\xE9" "e"}},
    {EROFS, {"Dateisystem nur lesbar", "Read-only file system", "Syst\xE8me de fichiers en lecture seule"}},
    {ENOENT, {"Datei oder Ordner nicht vorhanden", "No such file or directory", "Fichier ou dossier inexistant"}},
    {ENOTDIR, {"Ein Teil des Pfades ist kein Ordner", "Not a directory", "Une partie du chemin n'est pas un dossier"}},
    {EISDIR, {"ist ein Ordner", "Is a directory", "Est un dossier"}},
    {ENAMETOOLONG, {"Dateiname zu lang", "File name too long", "Nom de fichier trop long"}},
    {EIO, {"Ein-/Ausgabefehler", "Input/output error", "Erreur d'entr\xE9" "e/sortie"}},
    {EMFILE, {"Zu viele offene Dateien", "Too many open files", "Trop de fichiers ouverts"}},
    {ENFILE, {"Zu viele offene Dateien", "Too many open files", "Trop de fichiers ouverts"}},
    {EBUSY, {"Ger\xE4t oder Ressource belegt", "Device or resource busy", "P\xE9riph\xE9rique ou ressource occup\xE9"}},
    {ELOOP, {"Zu viele Ebenen symbolischer Links", "Too many levels of symbolic links",
             "Trop de niveaux de liens symboliques"}},
};

}  // namespace

const char* FileReasonText(int reason, int language) {
  // A negative or too large language gives null before any row is read, so an out-of-range index
  // never reaches the text array.
  if (language < 0 || language >= kLanguages) return nullptr;
  // Errno values and faults share one int space; the first row whose code equals the reason wins.
  for (const ReasonText& r : kReasons)
    if (r.reason == reason) return r.text[language];
  // For example, an errno such as EAGAIN has no row and gives null.
  return nullptr;
}

}  // namespace host
