#pragma once
// Base of every undoable step: done once, then undone and redone any number
// of times. The name index is the string id of the task's name in the Undo
// and Redo menu entries.
class CTask {
 public:
  explicit CTask(short nameIndex = 0) : itsNameIndex(nameIndex) {}
  virtual ~CTask() = default;

  virtual short GetNameIndex() const { return itsNameIndex; }
  virtual void Do() {}
  // Inverts the undone flag and answers the new one. Subclasses restore the
  // state Do changed, then call this.
  virtual bool Undo();
  // Subclasses re-apply their change, then call this (which inverts the flag again).
  virtual bool Redo();
  virtual bool IsUndone() const { return itsUndone; }

 protected:
  short itsNameIndex = 0;
  bool itsUndone = false;
};
