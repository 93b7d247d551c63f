#pragma once
// The document a drag runs over, as the toolkit sees it: when a drag
// begins the document's monitor stops playing and its undo slot empties.
// The project document implements it, so the toolkit reaches the document
// without the application shell.
class CTask;

class DragDocument {
 public:
  virtual ~DragDocument() = default;
  virtual void StopMonitorPlayback() = 0;
  // A finished undoable task; null empties the undo slot.
  virtual void PostTask(CTask* task) = 0;
};
