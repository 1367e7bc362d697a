// The engineering build the command-line tools share: engbuild writes the image to a file,
// pctool downloads it. Both register the same block types and check the image the same way,
// so that one description gives one image, and a description one tool refuses the other
// refuses with the same message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Enters every block type a description may name: the block library's and the operating
// interface's (visualisation blocks, alarm collector, user pages, display objects). False when
// a row is refused (its number taken by another type); the tools report it.
bool EngRegisterToolTypes();

// Builds the image of a description (the types registered) and checks it by loading it the
// way the firmware does; this replaces whatever engineering the process's firmware holds.
// Besides the description's own faults it checks what the device would refuse or serve
// otherwise than described (eng_checks.h). False with every fault in *error, one per line of
// text in the order of the description's lines, each "line N: fault" (a fault of the whole
// description without "line N: "). *usedLength (when given) is the size of the used part of
// the image. *warnings (when given) gets the warnings of the reading in the same form, built
// or not ("line N: warning: ..."; empty when there are none).
bool EngBuildChecked(std::string_view description, std::vector<uint8_t>& image, std::string* error,
                     uint32_t* usedLength = nullptr, std::string* warnings = nullptr);

// Reads a description file whole; false with "cannot read PATH: REASON" (the system's reason,
// or that the path names a folder or something else than a file).
bool EngReadFile(const std::string& path, std::string* text, std::string* error);
// Writes an image file, replacing the file there whole (a failed write leaves it as it was);
// false with "cannot write PATH: REASON". A folder under the name is said to be one before
// anything is tried; a file this user may not write is kept; a folder that refuses the new
// file is named in the reason ("the folder F cannot be written (...)").
bool EngWriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Writes each line of a fault text to `out` after `prefix` (the tools' "engbuild: FILE: ").
void EngPrintFaults(std::FILE* out, const std::string& prefix, const std::string& faults);

// The end of a tool's run with `status`: its standard output flushed, and a write to it or to
// the error stream that failed (a full disk, a file-size limit) makes the status non-zero (1
// where it was 0), the output's reason said on the error stream ("PROGRAM: cannot write the
// standard output: File too large"). A pipe whose reader has gone is the reader's choice, not
// a fault (with SIGPIPE at its default the tool has ended by it before).
int EngEndOutput(const char* program, int status);
