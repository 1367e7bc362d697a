// engbuild: writes an engineering image from a text description and checks it by loading
// it the way the firmware does.
//
//   engbuild DESCRIPTION IMAGE
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/size_limit.h"
#include "tools/engbuild/eng_tool.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: engbuild DESCRIPTION IMAGE\n"
               "Writes the 0x20000-byte engineering image described by DESCRIPTION.\n"
               "Lines: run N | language N | order CODE | zero-ident |\n"
               "       block NUMBER TYPE [group G] [after B], then for that block:\n"
               "       in I SRC.OUT | din I SRC.OUT | float I X | word I N | long I X |\n"
               "       value I N | text I \"TEXT\" | state I N | set NAME VALUE;\n"
               "       param BLOCK WORDS... (1955: system data). '#' starts a comment.\n"
               "A 4-byte value the type keeps as a float is written as a number (long 1 0.5).\n"
               "Every fault is reported with its line; values are checked against their limits.\n"
               "DESCRIPTION is read as UTF-8, or as Latin-1 when it is no valid UTF-8.\n");
  return 2;
}

int Build(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--help") == 0) return usage();
  // The image would replace the description it is built from (the same name, a link to it,
  // or another name of the same file): nothing is written.
  std::error_code ec;
  if (std::filesystem::equivalent(argv[1], argv[2], ec) && !ec) {
    std::fprintf(stderr, "engbuild: the image %s is the description %s: writing it would overwrite the description\n",
                 argv[2], argv[1]);
    return 1;
  }
  std::string text, error;
  if (!EngReadFile(argv[1], &text, &error)) {
    std::fprintf(stderr, "engbuild: %s\n", error.c_str());
    return 1;
  }

  if (!EngRegisterToolTypes()) {
    std::fprintf(stderr, "engbuild: a block type is not registered (its number is taken or its template unsound)\n");
  }
  std::vector<uint8_t> image;
  uint32_t used = 0;
  std::string warnings;
  const bool built = EngBuildChecked(text, image, &error, &used, &warnings);
  if (!warnings.empty()) EngPrintFaults(stderr, std::string("engbuild: ") + argv[1] + ": ", warnings);
  if (!built) {
    EngPrintFaults(stderr, std::string("engbuild: ") + argv[1] + ": ", error);
    return 1;
  }

  if (!EngWriteFile(argv[2], image, &error)) {
    std::fprintf(stderr, "engbuild: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %u bytes used\n", argv[2], static_cast<unsigned>(used));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit fails the image's write with its reason instead of ending engbuild, and
  // so a write of the output, which ends engbuild with a fault.
  host::FailWritesBeyondSizeLimit();
  return EngEndOutput("engbuild", Build(argc, argv));
}
