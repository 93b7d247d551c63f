#pragma once
// One timeline edit as one undo step. Every edit the sequencer window starts
// empties the undo slot first (a null task, which also drops any group an
// earlier edit left open), opens its group, and closes it on every way out:
// a finished edit, a refused one and one that threw alike. A stale group can
// therefore never collect a later edit and be thrown away with it.
//
// Closing runs the edits the group holds, and they may fail: that failure
// goes to the caller like any other (an edit refused), unless another is on
// its way already, which is then the one told. A failure never leaves the
// program from here.
#include <exception>

#include "editing/NLCompositionEditor.h"

class CEditGroupScope {
 public:
  CEditGroupScope(NLCompositionEditor* editor, short nameIndex)
      : editor_(editor), failuresBefore_(std::uncaught_exceptions()) {
    if (editor_ == nullptr) return;
    editor_->PostTask(nullptr);
    editor_->BeginUndoGroup(nameIndex);
  }
  ~CEditGroupScope() noexcept(false) {
    if (std::uncaught_exceptions() == failuresBefore_) {
      Close();
      return;
    }
    try {
      Close();
    } catch (...) {
    }
  }
  CEditGroupScope(const CEditGroupScope&) = delete;
  CEditGroupScope& operator=(const CEditGroupScope&) = delete;

  // Ends the group now (an empty group leaves no undo step).
  void Close() {
    if (editor_ != nullptr && editor_->IsGroupOpen()) editor_->EndUndoGroup();
    editor_ = nullptr;
  }

 private:
  NLCompositionEditor* editor_;
  int failuresBefore_;
};
