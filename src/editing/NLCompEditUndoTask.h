#pragma once
// The base of the composition editor's undo tasks: where the change was made
// and the change code that the task's runs announce (or, for a row task,
// the kind of edit).
#include <cstdint>

#include "editing/NLCompositionEditor.h"
#include "foundation/CTask.h"

class NLCompEditUndoTask : public CTask {
 public:
  NLCompEditUndoTask(int32_t code, const NLEditLocation& location, short nameIndex = 0)
      : CTask(nameIndex), code_(code), location_(location) {}

  void Do() override {}
  bool Redo() override {
    Do();
    return CTask::Redo();
  }

  int32_t GetCode() const { return code_; }
  const NLEditLocation& GetLocation() const { return location_; }

 protected:
  // Sends a notice with the task's location through the current editor;
  // nothing when there is none.
  void Broadcast(long notice) {
    if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
      editor->NotifyDependents(notice, &location_);
  }

  int32_t code_;
  NLEditLocation location_;
};
