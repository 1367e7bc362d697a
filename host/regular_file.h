// Opening files that the user names (projects, pictures, scripts, settings) without being
// held up by what is not a file: a FIFO, a device or a socket under such a name would block
// the program at the open or feed it without end, so only regular files are opened.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace host {

// Why a file could not be used: the file, the reason (an errno value or one of the faults
// below, so that a caller can put it in the user's language) and the whole in words for a
// log: "\"<path>\" <what happened>".
enum FileFault : int {
  FILE_FAULT_NOT_REGULAR = -1,  // a FIFO, a device or a socket stands under the name
  FILE_FAULT_FOLDER = -2,       // a folder stands under the name
  FILE_FAULT_NOT_SETTINGS = -3, // a file that is not a settings file (never written over)
  FILE_FAULT_NOT_TEXT = -4,     // binary bytes where a text file is expected
  FILE_FAULT_WRONG_SIZE = -5,   // a size that no layout of the expected kind of file has
  FILE_FAULT_DAMAGED = -6,      // a header or a length word that does not fit the contents
  FILE_FAULT_CUT_SHORT = -7,    // the file ends inside a part it must hold whole
  FILE_FAULT_NO_VIEWER = -8,    // no program here shows a file of its kind
  FILE_FAULT_NOT_PROGRAM = -9,  // a file that cannot be run as a program (no program image)
  FILE_FAULT_OTHER_FIRMWARE = -10,  // a project made for another firmware version
  FILE_FAULT_OTHER_RUN = -11,   // a file that another run of the program left under its name
};
struct FileError {
  std::string path;
  int reason = 0;
  std::string text;
};

// fopen for a regular file: a path that names anything else is refused with the reason in
// *error (if given); so is a path that cannot be opened. Reading modes check the opened file
// itself; writing modes refuse an existing path that is not a regular file and create a new
// file otherwise.
std::FILE* OpenRegularFile(const std::string& path, const char* mode, FileError* error = nullptr);

}  // namespace host

namespace host {

// Opens a file for writing without being held up by what is not a file: the open itself does
// not wait (a FIFO without a reader would wait for one), and what was opened must be a
// regular file, else it is closed again and refused with the reason in *error. `append`
// keeps the file's bytes and writes after them; otherwise the file is emptied. A missing
// file is created (its folder is not).
std::FILE* CreateRegularFile(const std::string& path, bool append, FileError* error = nullptr);

// The file that writing to `path` changes: a symbolic link's target (followed through every
// link, relative ones from the link's folder), else `path` itself.
std::string WriteTargetOf(const std::string& path);

// The temporary file through which this process replaces `target`: "<target>.<process id>.tmp",
// a name of its own, so that programs writing the same file at the same moment never write
// into each other's copy.
std::string ReplacementNameOf(const std::string& target);

// Replaces the file's contents as a whole: the bytes go to the temporary file beside the file
// that `path` names (through a symbolic link: the link stays a link), which is flushed to the
// disk and renamed over it, so that a failed write (a full disk, a read-only folder) leaves
// the old file whole and no temporary file behind; of several writers at once the last
// rename wins and the file is always one of theirs, whole. A temporary name held by
// something other than a regular file is refused and left as it is. False with the reason in
// *error. `write` (if given) writes the bytes in place of fwrite and returns how many it
// wrote.
using FileWriteFn = size_t (*)(const void* data, size_t size, std::FILE* file);
bool ReplaceFileContents(const std::string& path, const void* data, size_t size, FileError* error = nullptr,
                         FileWriteFn write = nullptr);

// The same for contents written bit by bit (a recording): Begin opens the temporary file
// beside the file that `path` names, the caller writes to `file`, Commit flushes it to the
// disk and renames it over the file, Abandon drops it. Until the commit the file keeps its
// old contents; a program that ends before leaves the part written so far under the
// temporary name. Begin refuses at once a file that the commit could not replace (a folder,
// a FIFO or a device under the name, a file marked immutable or append-only or mounted on, one
// that the folder's sticky bit keeps from this user), so that nothing is written for nothing.
// Commit and Abandon close the file in every case; false with the reason.
struct Replacement {
  std::FILE* file = nullptr;
  std::string path;       // as the caller named it
  std::string target;     // what the commit replaces
  std::string temporary;  // ReplacementNameOf(target)
};
bool BeginReplacement(const std::string& path, Replacement* out, FileError* error = nullptr);
bool CommitReplacement(Replacement* replacement, FileError* error = nullptr);
void AbandonReplacement(Replacement* replacement);

// A log that the programs started in one folder append to at once: each entry is one append
// at the file's end, so entries of several programs never overlap or leave gaps. Opening it
// empties a log that no running program holds open (an earlier run's) and keeps one that
// another program holds, or, with `keepWrittenSince`, one written at or after that time (by
// a program that ran beside the caller and has ended); each holder keeps a shared lock on it
// until CloseSharedLog. The descriptor, or -1 with the reason in *error.
int OpenSharedLog(const std::string& path, FileError* error = nullptr, const timespec* keepWrittenSince = nullptr);
// One entry: the parts written one after the other in one append. False when the whole
// could not be written.
bool AppendToSharedLog(int log, std::string_view first, std::string_view second);
void CloseSharedLog(int log);

}  // namespace host
