#pragma once
// The undo group of key-frame edits: the tasks of one drag of an effect
// control or one typed value, undone as one step. Its tasks are applied as
// they are recorded, and its runs open no batch bracket.
#include "editing/NLCompEditUndoList.h"

class NLFilter;

class NLKeyFrameUndoList : public NLCompEditUndoList {
 public:
  explicit NLKeyFrameUndoList(short nameIndex, NLCompositionEditor* editor = nullptr)
      : NLCompEditUndoList(nameIndex, editor) {}

  void BeginBatch(short) override {}
  void EndBatch(short) override {}
  bool OpensBatchBracket() const override { return false; }

  // ---- key-frame tasks ----
};
