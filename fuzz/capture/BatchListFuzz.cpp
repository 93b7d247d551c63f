// Batch lists come from other programs and from users' hands: whatever
// bytes a list holds, reading it refuses what it cannot read, with a line,
// and never reads past its end. Every entry read is within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/NLBatchList.h"

namespace {
// Fields are handed on as UTF-8 (a list that is not UTF-8 is read as
// Latin-1): the limit is on characters, which may take several bytes each.
size_t Characters(const std::string& utf8) {
  size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> labels = {"None", "A1",   "A2",   "A1A2", "A3",
                                                  "A4",   "A3A4", "A1-4", "A1234"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (short fps : {25, 30}) {
    const BatchListResult r = ParseBatchList(bytes, labels, fps);
    if (r.error == 0 && int(r.entries.size()) != r.declared) std::abort();
    if (r.error != 0 && (r.errorLine < 1 || r.problem == BatchListProblem::kNone)) std::abort();
    for (const BatchListEntry& e : r.entries) {
      if (Characters(e.name) > 255 || Characters(e.reel) > 255 || Characters(e.comment) > 255)
        std::abort();
      if (e.in < 0 || e.out < 0 || e.labelIndex < 0 || e.labelIndex > 9) std::abort();
    }
  }
  return 0;
}
