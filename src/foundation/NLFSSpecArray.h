#pragma once
// A growable list of file specifications (1-based, grown 3 at a time), used
// to hand lists of files and folders between the project, the import code
// and the preferences.
#include "foundation/CTCLArray.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"

// A list of files handed over in a memory block: packed records of 262 bytes
// each, {16-bit volume, 32-bit folder id, 256-byte length-prefixed name}, in
// the machine's byte order. The name is a full path, or a leaf name in the
// folder the id names.
constexpr long kPackedFSSpecSize = 262;

class NLFSSpecArray : public CTCLArray {
 public:
  NLFSSpecArray() : CTCLArray(long(sizeof(FSSpec)), 3) {}
  NLFSSpecArray(const NLFSSpecArray& other) = default;
  // One spec for each whole record of the block (a partial record at its
  // end is dropped), in order. A record whose file cannot be named here is
  // kept as it stands, so positions match the block's.
  explicit NLFSSpecArray(Handle records);

  CCollaborator* Clone() const override { return new NLFSSpecArray(*this); }

  // A copy of the spec at the position; false (and a cleared spec) outside 1..count.
  bool GetSpec(long position, FSSpec* spec) const;
  void AddSpec(const FSSpec& spec) { Add(&spec); }
};
