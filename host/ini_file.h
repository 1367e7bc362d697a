// Settings files in the private-profile form: "[Section]" lines followed by "key=value" lines.
//
// Sections and keys are matched without regard to ASCII case; a value is the text after the
// first '=' with blanks around it removed. Reads never fail: a missing file, section or key
// gives the default. A file is parsed once while it stays unchanged. Writes keep every other
// line of the file as it was, create the file when it is missing (not its folder) and replace
// the file through a temporary copy, so that a failed write leaves the old file whole; a file
// that is there but could not be read whole (see IniIsWellFormed's bounds) is never written
// over: the write fails. A symbolic link is written through (it stays a link). A value longer
// than 4096 bytes is read cut to that length (its line stays whole in the file).
//
// Programs that write one file at the same time never lose each other's keys: every write
// reads the file anew and replaces it while holding a lock on its folder, through a
// temporary file of its own process. A write that fails gives the reason in *error (if
// given).
#pragma once

#include <string>
#include <vector>

#include "host/regular_file.h"

namespace host {

std::string IniGetString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& fallback);
// The value's leading decimal integer (an optional sign, then digits; a value that does not
// start with one reads as 0); the default when the key is missing.
long IniGetInt(const std::string& file, const std::string& section, const std::string& key, long fallback);
// True when the file holds the key (with any value) in the section.
bool IniHasKey(const std::string& file, const std::string& section, const std::string& key);

struct IniEntry {
  std::string key, value;
};
// The keys of a section with their values, in the file's order (values whole, not cut); none
// when the file lacks the section.
std::vector<IniEntry> IniSectionEntries(const std::string& file, const std::string& section);

// True when the file can be read and holds only private-profile lines: blank lines,
// comments (';' or '#'), "[section]" headers and "key=value" lines, and no NUL byte. A
// missing file is not well formed, nor is what is no regular file, a file over 1 MiB or a
// line over 4096 bytes that is no "key=value" line (reads of such a file give the defaults,
// writes to it fail).
bool IniIsWellFormed(const std::string& file);

// Sets the key to the value, adding the section and the key when missing.
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value, FileError* error = nullptr);
bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key, long value,
                 FileError* error = nullptr);
// Sets several keys of one section in one write.
bool IniWriteKeys(const std::string& file, const std::string& section, const std::vector<IniEntry>& entries,
                  FileError* error = nullptr);
// Removes one key; removing a key that is not there succeeds.
bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key,
                  FileError* error = nullptr);
// Removes a whole section with its keys.
bool IniDeleteSection(const std::string& file, const std::string& section, FileError* error = nullptr);
// Removes several whole sections in one write: all of them or, when it fails, none.
bool IniDeleteSections(const std::string& file, const std::vector<std::string>& sections, FileError* error = nullptr);

}  // namespace host
