#include "foundation/NLFSSpecArray.h"

bool NLFSSpecArray::GetSpec(long position, FSSpec* spec) const {
  if (!spec) return false;
  GetItemCopy(spec, position);
  return IsValidPosition(position);
}
