#pragma once
// The undo group of one trim: its row tasks are performed when the group
// closes, like any composition list.
#include "editing/NLCompEditUndoList.h"

class NLTrimUndoList : public NLCompositionUndoList {
 public:
  NLTrimUndoList(short nameIndex, NLCompositionEditor* editor)
      : NLCompositionUndoList(nameIndex, editor, false, false) {}

  // ---- trim offsets ----
};
