#pragma once
// A growable list of file specifications (1-based, grown 3 at a time), used
// to hand lists of files and folders between the project, the import code
// and the preferences.
#include "foundation/CTCLArray.h"
#include "toolbox/FileSpec.h"

class NLFSSpecArray : public CTCLArray {
 public:
  NLFSSpecArray() : CTCLArray(long(sizeof(FSSpec)), 3) {}
  NLFSSpecArray(const NLFSSpecArray& other) = default;

  CCollaborator* Clone() const override { return new NLFSSpecArray(*this); }

  // A copy of the spec at the position; false (and a cleared spec) outside 1..count.
  bool GetSpec(long position, FSSpec* spec) const;
  void AddSpec(const FSSpec& spec) { Add(&spec); }
};
