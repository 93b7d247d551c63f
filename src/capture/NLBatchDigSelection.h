#pragma once
// The logged clips a batch capture digitizes: put in tape order, ranges of
// one tape that touch merged, and a capture file name for each that no
// other entry uses.
#include <cstdint>
#include <string>
#include <vector>

class NLMediaObject;

struct NLBatchDigEntry {
  std::string tapeName;
  int32_t start = 0;   // physical start on the tape, frames
  int32_t length = 0;  // frames
  std::string captureName;
  NLMediaObject* clip = nullptr;
};

class NLBatchDigSelection {
 public:
  std::vector<NLBatchDigEntry>& Items() { return items_; }
  const std::vector<NLBatchDigEntry>& Items() const { return items_; }
  void Add(NLBatchDigEntry entry) { items_.push_back(std::move(entry)); }

  // By tape (names compared byte by byte), then by start: a tape whose name
  // begins with another's never interleaves with it, and a start of any
  // size keeps its place. Entries that compare equal keep their order.
  void SortByTape();
  // Widens the first entry of the tape whose range, padded by the handles,
  // touches the clip's padded range (lead-in before, tail after) to cover
  // both; false when none does.
  bool MergeRange(const std::string& tapeName, const NLBatchDigEntry& clip, int32_t handles,
                  int32_t leadIn, int32_t tail);
  // "base.n.mov" with the least n from 1 that no entry uses, base being the
  // name less its extension; a name without an extension is left alone.
  void MakeUniqueCaptureName(std::string& name) const;

 private:
  std::vector<NLBatchDigEntry> items_;
};
