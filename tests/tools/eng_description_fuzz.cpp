// Fuzz target of the engineering description: any text, read and checked as engbuild and
// pctool download read it (every block type registered, the image built and loaded into the
// firmware). Nothing may crash; a description that is refused says why, one fault per line,
// each with a line number of the text (or none), and so does a warning; one that is taken
// gives a whole image.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fw_image.h"
#include "tools/engbuild/eng_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (EngRegisterToolTypes(), true);
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  std::vector<uint8_t> image;
  std::string error, warnings;
  // Each fault or warning: "line N: ..." with N within the text, or one of the whole description.
  auto linesWithin = [&](const std::string& said) {
    size_t start = 0;
    while (start < said.size()) {
      size_t end = said.find('\n', start);
      if (end == std::string::npos) end = said.size();
      const std::string_view fault(said.data() + start, end - start);
      if (fault.empty()) std::abort();
      if (fault.rfind("line ", 0) == 0) {
        const unsigned long n = std::strtoul(std::string(fault.substr(5)).c_str(), nullptr, 10);
        if (n == 0 || n > lines) std::abort();
      }
      start = end + 1;
    }
  };
  const bool built = EngBuildChecked(text, image, &error, nullptr, &warnings);
  linesWithin(warnings);
  if (built) {
    if (image.size() != FW_IMAGE_SIZE) std::abort();
    return 0;
  }
  if (error.empty()) std::abort();
  linesWithin(error);
  return 0;
}
