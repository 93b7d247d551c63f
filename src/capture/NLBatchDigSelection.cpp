/*
 * Works on a list of tape ranges to capture: orders it by tape and start, widens an entry to take
 * in an overlapping clip, and finds a movie name no entry holds.
 */
#include "capture/NLBatchDigSelection.h"

#include <algorithm>
#include <tuple>

void NLBatchDigSelection::SortByTape() {
  std::stable_sort(items_.begin(), items_.end(), [](const NLBatchDigEntry& a, const NLBatchDigEntry& b) {
    // std::string compares as unsigned bytes through char_traits<char>::compare.
    return std::tie(a.tapeName, a.start) < std::tie(b.tapeName, b.start);
  });
}

bool NLBatchDigSelection::MergeRange(const std::string& tapeName, const NLBatchDigEntry& clip,
                                     int32_t handles, int32_t leadIn, int32_t tail) {
  for (NLBatchDigEntry& item : items_) {
    if (item.tapeName != tapeName) continue;
    const int64_t a = int64_t(item.start) - handles;
    const int64_t b = int64_t(item.length) + 2 * int64_t(handles) + a;
    const int64_t c = int64_t(clip.start) - handles - leadIn;
    const int64_t d = int64_t(clip.length) + 2 * int64_t(handles) + c + leadIn + tail;
    // Ranges that only touch merge too. With handles 10 and lead-in 5, an entry at 100 for 50
    // spans 90 to 160, a clip at 165 for 20 spans 150 to 195.
    if (a <= d && c <= b) {
      const int64_t s = std::min(a, c) + handles;
      const int64_t e = std::max(d, b);
      // Handles stay out of the stored range: here start 100, length 85.
      item.start = int32_t(s);
      item.length = int32_t(e - s - handles);
      return true;
    }
  }
  return false;
}

void NLBatchDigSelection::MakeUniqueCaptureName(std::string& name) const {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return;
  // The extension is what follows the last dot, however short the name.
  const std::string base = name.substr(0, dot);
  auto used = [this](const std::string& candidate) {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const NLBatchDigEntry& e) { return e.captureName == candidate; });
  };
  // A number is added even when the name is free, and the extension becomes .mov.
  for (long n = 1;; ++n) {
    std::string candidate = base + "." + std::to_string(n) + ".mov";
    if (!used(candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}
