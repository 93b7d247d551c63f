#include "foundation/CTask.h"

bool CTask::Undo() {
  itsUndone = !itsUndone;
  return itsUndone;
}

// Deliberately the base Undo, not a subclass's: the base only flips the flag.
bool CTask::Redo() { return CTask::Undo(); }
