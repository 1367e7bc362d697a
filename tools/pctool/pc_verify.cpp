/*
 * Checks after a download that the device came back with the engineering sent. PcCheckEngineering
 * reads each block's inputs and outputs through `client.read`, retrying until one deadline, and
 * PcBlockDataCounts parses the answer's two counts. PcPatientTransport wraps another transport: it
 * keeps the inner turn from construction to destruction and resends a failed exchange every
 * `retryMs_`.
 */
#include "tools/pctool/pc_verify.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>

#include "host/end_signals.h"

namespace {

constexpr uint16_t kCodeBlockData = 0xB3;
constexpr int kRetryMs = 200;

// A count field of the comma-separated answer.
bool count(std::string_view text, uint32_t* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The whole field must be digits, and values above 0xFFFF fail, so the later cast to uint16_t
  // loses nothing: "70000" or "12x" is no count.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && *value <= 0xFFFF;
}

}  // namespace

PcPatientTransport::PcPatientTransport(PcTransport& inner, int patienceMs, int retryMs)
    : inner_(inner), patienceMs_(patienceMs), retryMs_(retryMs), lastAnswer_(std::chrono::steady_clock::now()) {
  inner_.keepTurn();
}

bool PcPatientTransport::exchange(const std::vector<uint8_t>& request, bool binary, std::vector<uint8_t>* answer,
                                  std::string* error) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (inner_.exchange(request, binary, answer, error)) {
      lastAnswer_ = Clock::now();
      return true;
    }
    // Silence is measured from the last answer of any exchange, not from this call's start. A call
    // that follows a long silence may return false after one try.
    if (Clock::now() - lastAnswer_ >= std::chrono::milliseconds(patienceMs_) || host::EndSignalReceived() != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(retryMs_));
  }
}

bool PcBlockDataCounts(const std::string& answer, uint16_t* floats, uint16_t* words) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    const size_t comma = answer.find(',', at);
    // For the last field `comma` is npos, so `comma - at` wraps; substr clamps it, and the field
    // runs to the text's end.
    fields.emplace_back(std::string_view(answer).substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  uint32_t n, m;
  // Each size check comes before the index it guards. For "5,2,1.0,2.0,1,7": n=2, m is
  // fields[4]=1, and the size must be 3+2+1=6.
  if (fields.size() < 3 || !count(fields[1], &n) || fields.size() < 3 + n ||
      !count(fields[2 + n], &m) || fields.size() != 3 + n + m)
    return false;
  *floats = static_cast<uint16_t>(n);
  *words = static_cast<uint16_t>(m);
  return true;
}

bool PcCheckEngineering(PcClient& client, const std::vector<PcBlockShape>& blocks, int waitMs,
                        std::string* error) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers every block and both sub-indexes, so time spent waiting on early blocks
  // shortens the wait for later ones.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  for (const PcBlockShape& b : blocks) {
    for (int sub = 0; sub < 2; ++sub) {
      const char* what = sub == 0 ? "inputs" : "outputs";
      std::string answer, reason;
      // Only failed reads are retried, and `reason` keeps the last failure for the error. An
      // answer that parses or compares wrongly fails at once.
      while (!client.read({kCodeBlockData, b.number, sub}, &answer, &reason)) {
        if (Clock::now() >= end || host::EndSignalReceived() != 0) {
          *error = "the device did not come back with the engineering sent: block " +
                   std::to_string(b.number) + " answers no " + what + " (" + reason + ")";
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
      }
      uint16_t n, m;
      if (!PcBlockDataCounts(answer, &n, &m)) {
        *error = "block " + std::to_string(b.number) + ": not a block data answer: " + answer;
        return false;
      }
      const uint16_t wantN = sub == 0 ? b.analogIn : b.analogOut;
      const uint16_t wantM = sub == 0 ? b.digitalIn : b.digitalOut;
      if (n != wantN || m != wantM) {
        *error = "the device did not come back with the engineering sent: block " +
                 std::to_string(b.number) + " has " + std::to_string(n) + " analog and " +
                 std::to_string(m) + " digital " + what + ", the engineering sent " +
                 std::to_string(wantN) + " and " + std::to_string(wantM);
        return false;
      }
    }
  }
  return true;
}
