// Atom containers come from settings files and the settings store: any
// bytes must be refused or walked without reading past them, and changes
// to a container that was accepted must leave a container that is sound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/AtomContainer.h"
#include "toolbox/Memory.h"

namespace {

void Walk(QTAtomContainer c, QTAtom parent, int depth) {
  if (depth > kMaxAtomDepth + 1) __builtin_trap();
  QTAtom child = 0;
  while (QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
    QTAtomType type = 0;
    QTAtomID id = 0;
    if (QTGetAtomTypeAndID(c, child, &type, &id) != noErr) __builtin_trap();
    int16_t index = 0;
    if (QTFindChildByID(c, parent, type, id, &index) == 0) __builtin_trap();
    int32_t size = 0;
    Ptr data = nullptr;
    if (QTGetAtomDataPtr(c, child, &size, &data) == noErr) {
      volatile uint8_t sum = 0;
      for (int32_t i = 0; i < size; ++i) sum = uint8_t(sum + uint8_t(data[i]));
    } else {
      Walk(c, child, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handle c = nullptr;
  if (PtrToHand(data, &c, Size(size)) != noErr) return 0;
  if (QTCheckAtomContainer(c) == noErr) {
    Walk(c, kParentAtomIsContainer, 0);
    QTAtomContainer copy = nullptr;
    if (QTCopyAtom(c, kParentAtomIsContainer, &copy) != noErr) __builtin_trap();
    QTDisposeAtomContainer(copy);
    // Change the first atom in the ways callers do; the result must stay sound.
    QTAtom first = 0;
    QTNextChildAnyType(c, kParentAtomIsContainer, 0, &first);
    if (first != 0) {
      QTSetAtomData(c, first, 3, "abc");
      QTInsertChild(c, first, FOUR_CHAR("kid "), 0, 1, 1, "k", nullptr);
      if (QTCheckAtomContainer(c) != noErr) __builtin_trap();
      QTRemoveAtom(c, first);
    }
    QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("new "), 0, 0, 2, "ok", nullptr);
    if (QTCheckAtomContainer(c) != noErr) __builtin_trap();
  } else {
    if (QTFindChildByIndex(c, kParentAtomIsContainer, FOUR_CHAR("what"), 1, nullptr) != 0)
      __builtin_trap();
  }
  DisposeHandle(c);
  return 0;
}
