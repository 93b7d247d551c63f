#pragma once
// What Copy puts on the clipboard: copies of the selected components, never
// the components themselves. A paste after the originals were deleted (and
// their undo step dropped) must still find whole objects.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/NLSelectionList.h"

class NLComponent;

namespace seq {

class SequencerClipboard : public NLSequencerDragList {
 public:
  struct Entry {
    int32_t track, row, typeOrdinal;
    std::unique_ptr<NLComponent> copy;
  };
  void AddSequencerObject(int32_t track, int32_t row, int32_t typeOrdinal, NLComponent* item,
                          std::unique_ptr<NLComponent> copy) override;
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// Copies of every selected item, linked among themselves as the items are.
std::unique_ptr<SequencerClipboard> CopySelection(const NLClipSelectionList& selection);

}  // namespace seq
