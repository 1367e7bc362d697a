#include "tools/engbuild/eng_tool.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/latin1_text.h"
#include "host/regular_file.h"

#include "blocks/register_all.h"
#include "opui/op_blocktypes.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fw_image.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_checks.h"

namespace {

const char* loadErrorText(FwImageError e) {
  switch (e) {
    case FwImageError::None: return "none";
    case FwImageError::NoTag: return "no MX7N tag";
    case FwImageError::Identity: return "identification of another firmware";
    case FwImageError::EngineeringValue: return "engineering value not below 120000";
    case FwImageError::Truncated: return "a list runs into the login block";
    case FwImageError::BlockNumber: return "block number above 1950 or given twice";
    case FwImageError::Type: return "block type not in use";
    case FwImageError::RecordField: return "a count or size beyond its cap";
    case FwImageError::TemplateMismatch: return "counts or size differ from the type";
    case FwImageError::HeapFull: return "the blocks do not fit the heaps";
    case FwImageError::ParamRecord: return "bad parameter-list record";
    case FwImageError::ParamRoom: return "the parameter list does not fit";
    case FwImageError::Connections: return "an input names a missing source";
    case FwImageError::Chains: return "faulty time-group chains";
    case FwImageError::WriteBack: return "write-back ring full";
  }
  return "?";
}

// The load's refusal in the description's words, at the line of the block at fault: only
// for what the checks before the load do not name themselves.
EngFault loadFault(const EngBuilder& builder) {
  const uint16_t number = g_fwEng.lastError == FwImageError::Chains ? g_fbSchedule.faultBlock : g_fwEng.badBlock;
  const EngBlockEntry* b = number ? builder.block(number) : nullptr;
  std::string text = "the image does not load: ";
  text += loadErrorText(g_fwEng.lastError);
  if (number != 0) text += " (block " + std::to_string(number) + ")";
  return {b ? b->line : 0, text};
}

}  // namespace

bool EngRegisterToolTypes() {
  bool entered = BLK_RegisterAllTypes();
  entered &= OP_RegisterBlockTypes();
  return entered;
}

bool EngBuildChecked(std::string_view description, std::vector<uint8_t>& image, std::string* error,
                     uint32_t* usedLength, std::string* warnings) {
  // A description in an encoding that is not read has no lines to check.
  if (EngFault refusal = EngEncodingRefusal(description); !refusal.message.empty()) {
    if (error) *error = EngFaultText({std::move(refusal)});
    return false;
  }
  EngBuilder builder, refused;
  std::vector<EngFault> faults, warned;
  EngParseDescription(description, builder, &faults, &refused, &warned);
  EngCheckDescription(builder, faults);
  if (!builder.build(image)) {
    faults.push_back({0, builder.error()});
  } else {
    // Loaded the way the firmware loads it; a load that took the blocks (even one that then
    // found faulty wiring or chains) lets the chains and every value be checked as the device
    // sees them.
    std::memcpy(g_fwImage, image.data(), FW_IMAGE_SIZE);
    const bool loaded = FW_LoadEngineering() == 0 && g_fwEng.lastError == FwImageError::None;
    if (!g_fwEng.refused) EngCheckLoaded(builder, faults);
    if (!loaded && faults.empty()) faults.push_back(loadFault(builder));
    if (loaded) EngCheckUserPages(builder, warned);
  }
  if (warnings) *warnings = EngFaultText(std::move(warned));
  EngCheckRefusedBlocks(builder, refused, faults);
  if (!faults.empty()) {
    if (error) *error = EngFaultText(std::move(faults));
    return false;
  }
  if (usedLength) *usedLength = builder.usedLength();
  return true;
}

namespace {

// The reason of a file fault in words: the system's text, or what stands under the name.
std::string FileFaultReason(const host::FileError& e) {
  switch (e.reason) {
    case host::FILE_FAULT_FOLDER: return "it is a folder";
    case host::FILE_FAULT_NOT_REGULAR: return "it is not a regular file";
    default: return e.reason > 0 ? std::strerror(e.reason) : e.text;
  }
}

}  // namespace

bool EngReadFile(const std::string& path, std::string* text, std::string* error) {
  host::FileError e;
  std::FILE* f = host::OpenRegularFile(path, "rb", &e);
  if (!f) {
    *error = "cannot read " + path + ": " + FileFaultReason(e);
    return false;
  }
  text->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  const int why = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (why) *error = "cannot read " + path + ": " + std::strerror(why);
  return why == 0;
}

bool EngWriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string target = host::WriteTargetOf(path);
  // A folder under the name is said to be one, whether this user may write it or not.
  if (struct stat st {}; stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = "cannot write " + path + ": it is a folder";
    return false;
  }
  // A write-protected image is kept, as a write into it would be refused: the replacement
  // through a temporary file would not ask the file.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    *error = "cannot write " + path + ": " + std::strerror(EACCES);
    return false;
  }
  // The image replaces the file whole: a write that fails (a full disk, a file-size limit)
  // leaves the image there before it as it was.
  host::FileError e;
  if (host::ReplaceFileContents(path, bytes.data(), bytes.size(), &e)) return true;
  // The temporary file and the rename need a folder this user may write: where it is the
  // folder that refuses, the folder is named, not the file.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if ((e.reason == EACCES || e.reason == EPERM || e.reason == EROFS) &&
      faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int why = errno;
    *error = "cannot write " + path + ": " + (folder == "." ? std::string("the current folder") : "the folder " + folder) +
             " cannot be written (" + std::strerror(why) + ")";
    return false;
  }
  *error = "cannot write " + path + ": " + FileFaultReason(e);
  return false;
}

void EngPrintFaults(std::FILE* out, const std::string& prefix, const std::string& faults) {
  size_t start = 0;
  while (start <= faults.size()) {
    size_t end = faults.find('\n', start);
    if (end == std::string::npos) end = faults.size();
    // A fault quotes the description's words, which the reader holds in UTF-8: control
    // characters (codes below 32, 127 and 128..159) are shown as \xNN, never sent to the
    // terminal as they are, and so is a byte that is no UTF-8.
    const std::string_view text(faults.data() + start, end - start);
    std::string line;
    for (size_t i = 0; i < text.size();) {
      uint32_t code = 0;
      size_t len = Utf8Sequence(text, i, &code);
      if (len == 0) {
        code = static_cast<unsigned char>(text[i]);
        len = 1;
      }
      if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || (len == 1 && code >= 0x80)) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(code));
        line += hex;
      } else {
        line.append(text.substr(i, len));
      }
      i += len;
    }
    std::fprintf(out, "%s%s\n", prefix.c_str(), line.c_str());
    start = end + 1;
  }
}

namespace {

// True when `fd` is a pipe or a socket whose reader has gone: a write there fails with EPIPE.
bool ReaderGone(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

int EngEndOutput(const char* program, int status) {
  // The reason of the output's fault: the flush's, else (a write before it failed, whose
  // reason is gone) a reader that has gone, else not known (-1).
  int why = std::fflush(stdout) == 0 ? 0 : errno;
  if (why == 0 && std::ferror(stdout)) why = ReaderGone(STDOUT_FILENO) ? EPIPE : -1;
  if (why != 0 && why != EPIPE) {
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                 why > 0 ? std::strerror(why) : "some of it was lost");
    if (status == 0) status = 1;
  }
  if (std::ferror(stderr) && !ReaderGone(STDERR_FILENO) && status == 0) status = 1;
  return status;
}
