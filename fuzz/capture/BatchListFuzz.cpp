// Batch lists come from other programs and from users' hands: whatever
// bytes a list holds, reading it refuses what it cannot read, with a line,
// and never reads past its end. Every entry read is within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/NLBatchList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> labels = {"None", "A1",   "A2",   "A1A2", "A3",
                                                  "A4",   "A3A4", "A1-4", "A1234"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (short fps : {25, 30}) {
    const BatchListResult r = ParseBatchList(bytes, labels, fps);
    if (r.error == 0 && int(r.entries.size()) != r.declared) std::abort();
    if (r.error != 0 && r.errorLine < 1) std::abort();
    for (const BatchListEntry& e : r.entries) {
      if (e.name.size() > 255 || e.reel.size() > 255 || e.comment.size() > 255) std::abort();
      if (e.in < 0 || e.out < 0 || e.labelIndex < 0 || e.labelIndex > 9) std::abort();
    }
  }
  return 0;
}
