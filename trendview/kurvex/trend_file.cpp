// Saved trend files: reading into a private record, writing from a locked one.
#include "trendview/kurvex/trend_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/regular_file.h"

namespace {

// Header block H: its fields as (offset in H, record offset, bytes).
struct HeaderField {
  uint32_t at, rec, bytes;
};
constexpr HeaderField kHeader[] = {
    {2, TREND_REC_HEAD, 2},       {4, TREND_REC_VALID, 2},   {6, TREND_REC_PENDING, 2},
    {8, TREND_REC_RING_WORD, 2},  {10, TREND_REC_SPAN, 4},   {14, TREND_REC_TIME_S, 4},
    {18, TREND_REC_TIME_MS, 4},   {22, TREND_REC_TIME_BASE, 4}, {28, TREND_REC_SHOWN_ANALOG, 2},
    {30, TREND_REC_SHOWN_DIGITAL, 2},
};

constexpr uint32_t kBodyRecord = TREND_REC_PERIOD;  // first record byte in the file
// Record bytes in a file of a record of S bytes: 308 .. S - 9.
uint32_t BodyBytes(uint32_t size) { return size - (kBodyRecord + 8); }

void PutHeader(const uint8_t* rec, uint8_t* h) {
  std::memset(h, 0, TREND_FILE_HEADER_BYTES);
  for (const HeaderField& f : kHeader) std::memcpy(h + f.at, rec + f.rec, f.bytes);
}

// The first header's fields back into the record.
void TakeHeader(uint8_t* rec, const uint8_t* data) {
  for (const HeaderField& f : kHeader) std::memcpy(rec + f.rec, data + TREND_FILE_HEADER1 + f.at, f.bytes);
}

// Reads up to `n` bytes (fewer at the end of the file).
size_t ReadUpTo(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// Marks every sample slot that does not lie whole below record byte `reached` as a gap;
// the count of slots that do.
uint32_t MarkUnreached(uint8_t* rec, const TrendLayout& l, uint32_t reached) {
  uint32_t held = 0;
  auto fill = [&](uint32_t ring, uint32_t width, const uint8_t* gap) {
    for (uint32_t k = 0; k < l.ring; ++k) {
      const uint32_t at = ring + k * width;
      if (at + width <= reached) {
        ++held;
      } else {
        std::memcpy(rec + at, gap, width);
      }
    }
  };
  uint8_t analogGap[4];
  TrendPutU32(analogGap, 0, TREND_GAP_ANALOG_BITS);
  for (unsigned i = 0; i < l.analog; ++i) fill(l.AnalogRing(i), 4, analogGap);
  for (unsigned j = 0; j < l.digital; ++j) fill(l.DigitalRing(j), 1, &TREND_GAP_DIGITAL);
  return held;
}

}  // namespace

TrendFileStatus TrendFileParse(const uint8_t* data, size_t size, std::intptr_t instance, KurvanHandle* out,
                               TrendFileSamples* samples) {
  if (out) *out = 0;
  if (samples) *samples = {};
  if (!data || size < 4 || TrendGetU32(data, TREND_REC_MAGIC) != TREND_MAGIC) return TREND_FILE_BAD_MAGIC;
  if (size < 8) return TREND_FILE_BAD_SIZE;
  const uint32_t recSize = TrendGetU32(data, TREND_REC_SIZE);
  if (recSize < TREND_REC_SAMPLES || recSize > TREND_MAX_RECORD_BYTES) return TREND_FILE_BAD_SIZE;
  // A file cut short still gives its samples when it holds everything before them: the
  // header blocks, the counts and the channels.
  const bool whole = size >= recSize - TREND_FILE_LESS_THAN_S;
  if (!whole && size < TREND_FILE_BODY + (TREND_REC_SAMPLES - kBodyRecord)) return TREND_FILE_CUT_SHORT;

  const KurvanHandle h = KurvanAlloc(instance, recSize);
  if (!h) return TREND_FILE_NO_RECORD;
  uint8_t* rec = KurvanLock(h);
  if (!rec) {
    KurvanDestroy(h);
    return TREND_FILE_NO_RECORD;
  }
  TrendPutU32(rec, TREND_REC_MAGIC, TREND_MAGIC);
  TrendPutU32(rec, TREND_REC_SIZE, recSize);
  TakeHeader(rec, data);
  TrendPutU32(rec, TREND_REC_CLEARED, 0);
  TrendPutU32(rec, TREND_REC_VIEWER, 0);
  const uint32_t body = whole ? BodyBytes(recSize) : static_cast<uint32_t>(size - TREND_FILE_BODY);
  std::memcpy(rec + kBodyRecord, data + TREND_FILE_BODY, body);
  TrendLayout layout;
  const bool sound = TrendCheckLayout(rec, recSize, &layout);
  if (sound) {
    const uint32_t total = static_cast<uint32_t>(layout.ring) * (layout.analog + layout.digital);
    const uint32_t held = whole ? total : MarkUnreached(rec, layout, kBodyRecord + body);
    if (samples) *samples = {held, total};
  }
  KurvanUnlock(h);
  if (!sound) {
    KurvanDestroy(h);
    return TREND_FILE_BAD_LAYOUT;
  }
  if (out)
    *out = h;
  else
    KurvanDestroy(h);
  return TREND_FILE_OK;
}

TrendFileStatus TrendFileLoad(const char* path, std::intptr_t instance, KurvanHandle* out,
                              TrendFileSamples* samples) {
  if (out) *out = 0;
  // Opened without waiting (a FIFO would wait for a writer); only a regular file is read.
  int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) return TREND_FILE_IO;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return TREND_FILE_IO;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::vector<uint8_t> data(8);
  data.resize(ReadUpTo(fd, data.data(), data.size()));
  // Only as much as the size field asks for is read (and never more than a record can be).
  if (data.size() == 8 && TrendGetU32(data.data(), TREND_REC_MAGIC) == TREND_MAGIC) {
    const uint32_t recSize = TrendGetU32(data.data(), TREND_REC_SIZE);
    if (recSize >= TREND_REC_SAMPLES && recSize <= TREND_MAX_RECORD_BYTES) {
      data.resize(recSize - TREND_FILE_LESS_THAN_S);
      data.resize(8 + ReadUpTo(fd, data.data() + 8, data.size() - 8));
    }
  }
  close(fd);
  return TrendFileParse(data.data(), data.size(), instance, out, samples);
}

TrendFileStatus TrendFileEncode(const uint8_t* rec, size_t blockBytes, std::vector<uint8_t>* file) {
  TrendLayout layout;
  if (!rec || !file || !TrendCheckLayout(rec, blockBytes, &layout)) return TREND_FILE_BAD_LAYOUT;
  file->assign(layout.size - TREND_FILE_LESS_THAN_S, 0);
  uint8_t* f = file->data();
  TrendPutU32(f, 0, TREND_MAGIC);
  TrendPutU32(f, 4, layout.size);
  PutHeader(rec, f + TREND_FILE_HEADER1);
  PutHeader(rec, f + TREND_FILE_HEADER2);
  std::memcpy(f + TREND_FILE_BODY, rec + kBodyRecord, BodyBytes(layout.size));
  return TREND_FILE_OK;
}

TrendFileStatus TrendFileSave(KurvanHandle h, const char* path, host::FileError* error) {
  if (!path || !*path) {
    if (error) *error = host::FileError{path ? path : "", ENOENT, "no file named"};
    return TREND_FILE_IO;
  }
  std::vector<uint8_t> file;
  uint8_t* rec = KurvanLock(h);
  if (!rec) return TREND_FILE_NO_RECORD;
  TrendFileStatus st = TrendFileEncode(rec, KurvanBlockBytes(h), &file);
  KurvanUnlock(h);
  if (st != TREND_FILE_OK) return st;
  // Written beside the target and renamed over it: a failed save leaves the old file whole.
  return host::ReplaceFileContents(path, file.data(), file.size(), error) ? TREND_FILE_OK : TREND_FILE_IO;
}
