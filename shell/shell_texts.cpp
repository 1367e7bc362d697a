/*
 * Holds the shell's window texts for each language and the helpers that hand them out, turn them
 * into UTF-8 and derive the program's version. SimTexts and SimTextsOf clamp the language through
 * LanguageIndex and return a reference into the static table, so the reference stays valid for the
 * whole run. SimFileMessage builds on SimReasonText, and both build on SimUtf8, because the tables
 * hold Latin-1 bytes while logs and file-name messages need UTF-8. SimProgramVersion reads the
 * build's file version through VersionPart, which checks one dotted number at a time.
 */
#include "shell/shell_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "firmware/sim_host.h"
#include "host/file_reasons.h"

#ifndef SIM_FILE_VERSION
// When the build sets no version, the empty text fails the first digit check in VersionPart, so
// SimProgramVersion gives 0 and leaves the caller's text unchanged.
#define SIM_FILE_VERSION ""
#endif

namespace {

// The table is indexed by language number, and each set's entries follow the field order of
// SimTextSet. Adding a field to the struct without adding an entry here leaves that field null in
// every set that lacks it, because aggregate initialisation fills missing members with nullptr.
// Literals such as "\xD6" "ffnen" are split because a hex escape would otherwise absorb the hex
// digits that follow it.
constexpr SimTextSet kTexts[SIM_LANGUAGES] = {
    {
        "Simulation SIM/MX74-2 (BV %d)",
        "SIM/MX74-2 - Sprachauswahl",
        "SIM/MX74-2 - Ger\xE4teauswahl",
        "SIM/MX74-2 - Info",
        "Regler",
        {"Version %d.%d", "Version %d.%d.%03d %-4.4s", "Version %d.%d %-4.4s"},
        "Bedienversion %d",
        "Simulation",
        "Bestellnummer",
        "Beta-Version",
        {"Module Leiste A", "Module Leiste P", "Module Leiste B", "Module Leiste C"},
        "Relais",
        "Digital I/O Karte",
        {"&Strecke", "St\xF6ru&ng"},
        "DOK/MX74-2bag.pdf",
        "Fehler beim \xD6" "ffnen der Datei!",
        "(NEU)",
        "Datei \xF6" "ffnen",
        "Datei speichern unter",
        "SIM/MX74-2 (*.sdg)|*.sdg|Alle Dateien (*.*)|*.*|",
        "Die Datei %s ben\xF6tigt eine andere Firmwareversion!",
        "Die Datei %s konnte nicht gelesen werden!",
        "Die Datei konnte nicht geschrieben werden!",
        "%s\nwurde ge\xE4ndert.\n\nM\xF6" "chten Sie die \xC4nderungen speichern?",
        "Letzte Projekte",
        "SIM/MX74-2 - Kommunikation",
        "&Senden",
        "Die Einstellungsdatei konnte nicht geschrieben werden.",
        "Die Einstellungsdatei ist nicht nutzbar; der Simulator arbeitet mit seinen eingebauten Einstellungen.",
        "Der Simulator wurde zuletzt nicht normal beendet; er beginnt mit seinen Standardeinstellungen und ohne "
        "letzte Projekte. Die bisherigen Einstellungen und letzten Projekte sind in dieser Datei erhalten:",
        "Der Simulator wurde zuletzt nicht normal beendet, doch seine Einstellungen konnten nicht beiseitegelegt "
        "werden; sie bleiben unver\xE4ndert in Gebrauch.",
        "Die Einstellungen dieses Laufs konnten an seinem Ende nicht geschrieben werden.",
        "Das Neustartprojekt konnte nicht geschrieben werden; der Simulator l\xE4uft ohne Neustart weiter mit dem "
        "Engineering, das er h\xE4lt. Speichern Sie das Projekt, um es zu behalten.",
        "Das Projekt konnte vor dem Neustart nicht geschrieben werden; der Simulator h\xE4lt es und es gilt als "
        "ge\xE4ndert. Speichern Sie es, um es zu behalten.",
        "Das Neustartprojekt konnte nicht geladen werden und bleibt erhalten; das Demoprojekt l\xE4uft.",
        "Der Simulator wurde ohne sein Neustartprojekt neu gestartet; das Demoprojekt l\xE4uft.",
        "Ein Lauf des Simulators endete w\xE4hrend seines Neustarts und hinterlie\xDF sein Neustartprojekt (das "
        "Engineering, das er ausf\xFChrte) mit den Dateien daneben. Sie bleiben erhalten, bis Sie sie l\xF6schen; "
        "Datei > \xD6" "ffnen l\xE4" "dt das Projekt:",
        "Ein Lauf des Simulators endete w\xE4hrend seines Neustarts und hinterlie\xDF Dateien seines "
        "Neustartprojekts, dessen Projekt selbst nicht mehr da ist (seine Notiz, seine Trendeinstellungen oder "
        "die Werte seiner Trends). Sie enthalten kein Engineering und bleiben erhalten, bis Sie sie l\xF6schen:",
        "Der Simulator kann sich nicht neu starten; er l\xE4uft ohne Neustart weiter mit dem Engineering, das er "
        "h\xE4lt. Speichern Sie das Projekt, um es zu behalten.",
        "Das Skript ist keine Textdatei; es wird nicht abgespielt.",
        "Das Skript kann nicht abgespielt werden.",
        "Die Aufzeichnung konnte nicht geschrieben werden und wurde beendet; die Datei beh\xE4lt ihren bisherigen "
        "Inhalt.",
        "Eine Zeile des Skripts ist nicht lesbar und wird \xFC" "bersprungen; die Wiedergabe kann von hier an von der "
        "Aufzeichnung abweichen.",
    },
    {
        "Simulation SIM/MX74-2 (OP %d)",
        "SIM/MX74-2 - Language",
        "SIM/MX74-2 - Device",
        "SIM/MX74-2 - Info",
        "Controller",
        {"Version %d.%d", "Version %d.%d.%03d %-4.4s", "Version %d.%d %-4.4s"},
        "Operating version %d",
        "Simulation",
        "Order code",
        "Beta-Version",
        {"Modules Slot A", "Modules Slot P", "Modules Slot B", "Modules Slot C"},
        "Relay",
        "Digital I/O card",
        {"&Plant", "&Disturb"},
        "DOK/MX74-2bae.pdf",
        "Error while opening the file!",
        "(NEW)",
        "Open File",
        "Save As",
        "SIM/MX74-2 (*.sdg)|*.sdg|All Files (*.*)|*.*|",
        "The file %s requires a different firmware version!",
        "The file %s could not be read!",
        "The file could not be written!",
        "%s\nwas changed.\n\nWould you like to save the changes?",
        "Last Projects",
        "SIM/MX74-2 - Communication",
        "&Send",
        "The settings file could not be written.",
        "The settings file cannot be used; the simulator runs on its built-in settings.",
        "The simulator did not end normally last time; it starts with its default settings and no recent files. "
        "The settings and recent files of before are kept in this file:",
        "The simulator did not end normally last time, but its settings could not be put aside; they stay in use "
        "as they are.",
        "The settings of this run could not be written at its end.",
        "The restart project could not be written; the simulator goes on without restarting and runs the "
        "engineering it holds. Save the project to keep it.",
        "The project could not be written before the restart; the simulator holds it and it counts as changed. "
        "Save it to keep it.",
        "The restart project could not be loaded and is kept; the demo project runs.",
        "The simulator started again without its restart project; the demo project runs.",
        "A run of the simulator ended during its restart and left its restart project (the engineering it ran) "
        "with the files beside it. They are kept until you delete them; File > Open loads the project:",
        "A run of the simulator ended during its restart and left files of its restart project whose project "
        "itself is no longer there (its note, its trend settings or its trends' samples). They hold no "
        "engineering and are kept until you delete them:",
        "The simulator cannot start itself again; it goes on without restarting and runs the engineering it "
        "holds. Save the project to keep it.",
        "The script is not a text file; it is not played.",
        "The script cannot be played.",
        "The recording could not be written and has stopped; the file keeps what it held before.",
        "A line of the script cannot be read and is skipped; the replay may part from the recording from here on.",
    },
    {
        "Simulation SIM/MX74-2 (VU %d)",
        "SIM/MX74-2 - Langue",
        "SIM/MX74-2 - S\xE9lection d'appareil",
        "SIM/MX74-2 - Info",
        "R\xE9gulateur",
        {"Version %d.%d", "Version %d.%d.%03d %-4.4s", "Version %d.%d %-4.4s"},
        "Vers. d'util. %d",
        "Simulation",
        "Num\xE9ro de commande",
        "Beta-Version",
        {"Modules Slot A", "Modules Slot P", "Modules Slot B", "Modules Slot C"},
        "Relais",
        "Carte E/S num\xE9rique",
        {"&Plant", "&D\xE9ranger"},
        "DOK/MX74-2baf.pdf",
        "Erreur en l'ouverture du fichier!",
        "(NOUVEAU)",
        "Ouvrir",
        "Enregistrer sous",
        "SIM/MX74-2 (*.sdg)|*.sdg|Tous les fichiers (*.*)|*.*|",
        "Le fichier %s n\xE9" "cessite une version de firmware diff\xE9rente!",
        "Le fichier %s ne pouvait pas \xEAtre lu!",
        "Ecriture fichier pas possible!",
        "%s\n \xE9t\xE9 modifi\xE9.\n\nSauvegarder les donn\xE9" "es?",
        "Derniers projets",
        "SIM/MX74-2 - Communication",
        "&Envoyer",
        "Le fichier de configuration n'a pas pu \xEAtre \xE9" "crit.",
        "Le fichier de configuration est inutilisable; le simulateur fonctionne avec ses r\xE9glages int\xE9gr\xE9s.",
        "Le simulateur ne s'est pas termin\xE9 normalement la derni\xE8re fois; il d\xE9marre avec ses r\xE9glages "
        "par d\xE9" "faut et sans derniers projets. Les r\xE9glages et les derniers projets d'avant sont conserv\xE9s "
        "dans ce fichier:",
        "Le simulateur ne s'est pas termin\xE9 normalement la derni\xE8re fois, mais ses r\xE9glages n'ont pas pu "
        "\xEAtre mis de c\xF4t\xE9; ils restent en usage tels quels.",
        "Les r\xE9glages de cette ex\xE9" "cution n'ont pas pu \xEAtre \xE9" "crits \xE0 sa fin.",
        "Le projet de red\xE9marrage n'a pas pu \xEAtre \xE9" "crit; le simulateur continue sans red\xE9marrer avec "
        "l'engineering qu'il contient. Enregistrez le projet pour le conserver.",
        "Le projet n'a pas pu \xEAtre \xE9" "crit avant le red\xE9marrage; le simulateur le garde et il compte comme "
        "modifi\xE9. Enregistrez-le pour le conserver.",
        "Le projet de red\xE9marrage n'a pas pu \xEAtre charg\xE9 et est conserv\xE9; le projet de d\xE9monstration "
        "tourne.",
        "Le simulateur a red\xE9marr\xE9 sans son projet de red\xE9marrage; le projet de d\xE9monstration tourne.",
        "Une ex\xE9" "cution du simulateur s'est termin\xE9" "e pendant son red\xE9marrage et a laiss\xE9 son projet de "
        "red\xE9marrage (l'engineering qu'elle ex\xE9" "cutait) avec les fichiers \xE0 c\xF4t\xE9. Ils sont "
        "conserv\xE9s jusqu'\xE0 ce que vous les supprimiez; Fichier > Ouvrir charge le projet:",
        "Une ex\xE9" "cution du simulateur s'est termin\xE9" "e pendant son red\xE9marrage et a laiss\xE9 des "
        "fichiers de son projet de red\xE9marrage dont le projet lui-m\xEAme n'est plus l\xE0 (sa note, ses "
        "r\xE9glages de tendances ou les valeurs de ses tendances). Ils ne contiennent aucun engineering et sont "
        "conserv\xE9s jusqu'\xE0 ce que vous les supprimiez:",
        "Le simulateur ne peut pas red\xE9marrer; il continue sans red\xE9marrer avec l'engineering qu'il contient. "
        "Enregistrez le projet pour le conserver.",
        "Le script n'est pas un fichier texte; il n'est pas jou\xE9.",
        "Le script ne peut pas \xEAtre jou\xE9.",
        "L'enregistrement n'a pas pu \xEAtre \xE9" "crit et s'est arr\xEAt\xE9; le fichier garde son contenu "
        "pr\xE9" "c\xE9" "dent.",
        "Une ligne du script ne peut pas \xEAtre lue et est ignor\xE9" "e; la relecture peut s'\xE9" "carter de "
        "l'enregistrement \xE0 partir d'ici.",
    },
};

// One number 0..255 of a version text; advances past it and the dot after it.
bool VersionPart(const char*& p, bool last, unsigned* out) {
  // The number must start with a digit. This is also how an empty text or a doubled dot is
  // rejected before anything is consumed.
  if (*p < '0' || *p > '9') return false;
  // The value is accumulated in decimal. Leading zeros are accepted, so "007" reads as 7.
  unsigned v = 0;
  for (int digits = 0; *p >= '0' && *p <= '9'; ++p) {
    // A fourth digit fails even when the value would be small, so "0255" is rejected. This also
    // keeps v far from overflowing before the range check.
    if (++digits > 3) return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  // Three digits can reach 999, so the range 0..255 is checked separately.
  if (v > 255) return false;
  if (last ? *p != 0 : *p != '.') return false;
  // The dot is skipped so that the next call starts on the next number's first digit.
  if (!last) ++p;
  *out = v;
  // *out is written only on success. On failure p may already have moved past some digits; callers
  // throw the pointer away then.
  return true;
}

// Any language outside 0..SIM_LANGUAGES-1, including negative values, maps to 0, the first set.
int LanguageIndex(int language) { return language >= 0 && language < SIM_LANGUAGES ? language : 0; }

}  // namespace

// Each byte is read as a Latin-1 code point. A null pointer gives an empty string because the loop
// condition tests p before reading it.
std::string SimUtf8(const char* latin1) {
  std::string out;
  for (const char* p = latin1; p && *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Bytes below 0x80 are the same in both encodings and are copied unchanged.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A byte of 0x80 or more becomes two UTF-8 bytes: the top two bits go into a 110xxxxx lead
      // byte and the low six bits go into a 10xxxxxx trail byte. For example, 0xC9 gives 0xC0|3 =
      // 0xC3, then 0x80|0x09 = 0x89.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A reason that host::FileReasonText knows is shown in the clamped language. Otherwise a positive
// reason is taken as an errno value and shown through strerror. A reason of zero or below gets
// "?".
std::string SimReasonText(int reason, int language) {
  if (const char* text = host::FileReasonText(reason, LanguageIndex(language))) return SimUtf8(text);
  return reason > 0 ? std::strerror(reason) : "?";
}

// The reason's own text is already UTF-8 and path is appended as is. For example, this gives
// "<text>\n/a/b.sdg: <reason>".
std::string SimFileMessage(const char* text, const std::string& path, int reason, int language) {
  return SimUtf8(text) + "\n" + path + ": " + SimReasonText(reason, language);
}

// A reference into static storage, so callers may keep it. It does not follow later language
// changes; SimTexts does.
const SimTextSet& SimTextsOf(int language) { return kTexts[LanguageIndex(language)]; }

// The state record is read on every call, so the texts returned follow the language as soon as the
// state changes.
const SimTextSet& SimTexts() { return SimTextsOf(SimState().language); }

uint32_t SimProgramVersionOf(const char* fileVersion, std::string* text) {
  // A null version gives 0 before any parsing. As with every failure here, the text is left
  // untouched.
  if (!fileVersion) return 0;
  // All four parts are parsed before anything is written. This is why a malformed version never
  // changes *text.
  unsigned v[4];
  const char* p = fileVersion;
  for (int i = 0; i < 4; ++i)
    if (!VersionPart(p, i == 3, &v[i])) return 0;
  if (text) {
    char buf[32];
    if (v[3] == 0)
      std::snprintf(buf, sizeof buf, "%u.%u.%u Beta", v[0], v[1], v[2]);
    else
      std::snprintf(buf, sizeof buf, "%u.%u SR%u", v[0], v[1], v[3]);
    *text = buf;
  }
  return v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3];
}

// Uses the version fixed at build time through SIM_FILE_VERSION; text may be null when only the
// number is wanted.
uint32_t SimProgramVersion(std::string* text) { return SimProgramVersionOf(SIM_FILE_VERSION, text); }
