/*
 * Collects the copies that a selection hands over through the drag-list interface; the clipboard
 * owns them and drops the pointer to each original.
 */
#include "sequencer/SequencerClipboard.h"

#include "model/NLComponent.h"

namespace seq {

void SequencerClipboard::AddSequencerObject(int32_t track, int32_t row, int32_t typeOrdinal,
                                            NLComponent* /*item*/, std::unique_ptr<NLComponent> copy) {
  // An item that arrives without a copy adds no entry, so a reader of the entries meets no null
  // copy.
  if (copy) entries_.push_back(Entry{track, row, typeOrdinal, std::move(copy)});
}

std::unique_ptr<SequencerClipboard> CopySelection(const NLClipSelectionList& selection) {
  auto clipboard = std::make_unique<SequencerClipboard>();
  selection.MakeDragList(*clipboard, true);
  return clipboard;
}

}  // namespace seq
