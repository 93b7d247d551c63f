/*
 * Edits and reads a tree of atoms directly in the bytes of one handle, without building a separate
 * object tree. Operations on an existing tree first validate the whole of it and get a view of its
 * bytes, then turn the caller's offset into the chain of atoms from the root down to it. Readers
 * answer from that view. Edits that change the tree go through one splice routine, which resizes
 * the handle and uses the chain to correct the enclosing sizes. Nothing is cached between calls:
 * the handle's bytes, including the lock count in their header, are the only state. A view or data
 * pointer therefore lasts only until the handle is resized or moved.
 */
#include "toolbox/AtomContainer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "toolbox/ByteOrder.h"

using toolbox::ReadU16BE;
using toolbox::ReadU32BE;
using toolbox::WriteU16BE;
using toolbox::WriteU32BE;

namespace {

// The root's offset is 12, but callers name the root by 0; PathTo translates between the two.
constexpr size_t kRoot = kAtomContainerHeaderSize;
constexpr size_t kSizeField = 0, kTypeField = 4, kIdField = 8, kCountField = 14;
constexpr size_t kLockField = 10;  // in the container header
// Offsets and data sizes are handed out as int32_t, so a container must stay small enough for each
// offset in it to fit.
constexpr uint32_t kMaxTotal = uint32_t(std::numeric_limits<int32_t>::max());

// A checked view of a container's bytes.
struct View {
  // Points into the handle's block, so it goes stale when the handle is resized. Splice refreshes
  // it.
  uint8_t* p = nullptr;
  size_t size = 0;

  // These readers do no bounds checks of their own. They may be used only on offsets that Open,
  // CheckAtom or PathTo has already found to lie inside the container.
  uint32_t Size(size_t atom) const { return ReadU32BE(p + atom + kSizeField); }
  uint16_t Count(size_t atom) const { return ReadU16BE(p + atom + kCountField); }
  QTAtomType Type(size_t atom) const { return ReadU32BE(p + atom + kTypeField); }
  QTAtomID Id(size_t atom) const { return QTAtomID(ReadU32BE(p + atom + kIdField)); }
  // Leaf status comes from the count alone, so an atom that loses its last child becomes an empty
  // leaf and may then take data.
  bool IsLeaf(size_t atom) const { return Count(atom) == 0; }
  // For an atom with children this is the total length of those children, which QTRemoveChildren
  // and QTCopyAtom rely on.
  size_t DataSize(size_t atom) const { return Size(atom) - kAtomHeaderSize; }
};

// Checks one atom and its descendants against end, the limit of the enclosing atom. The caller
// keeps atom <= end, so the unsigned subtractions cannot wrap.
bool CheckAtom(const View& v, size_t atom, size_t end, int depth) {
  if (end - atom < kAtomHeaderSize) return false;
  uint32_t size = v.Size(atom);
  // A size below the header's 20 bytes would let a walk over siblings stall or step into a header,
  // so it is refused along with one that overruns the parent.
  if (size < kAtomHeaderSize || size > end - atom) return false;
  uint16_t count = v.Count(atom);
  if (count == 0) return true;
  // Bounds the recursion. The root is depth 0, so an atom at depth 64 passes only as a leaf.
  if (depth >= kMaxAtomDepth) return false;
  size_t child = atom + kAtomHeaderSize, stop = atom + size;
  for (uint16_t i = 0; i < count; ++i) {
    // Too large a count fails here: once child reaches stop, no room is left for a header.
    if (!CheckAtom(v, child, stop, depth + 1)) return false;
    child += v.Size(child);
  }
  return child == stop;  // the children fill their parent exactly
}

// Every public call starts here: the container must be whole and sound.
OSErr Open(QTAtomContainer c, View* v) {
  if (!c || !*c) return invalidAtomContainerErr;
  ::Size have = GetHandleSize(c);
  // The length must cover both headers, 32 bytes, before the root's fields can be read.
  if (MemError() != noErr || have < ::Size(kRoot + kAtomHeaderSize) || uint64_t(have) > kMaxTotal)
    return invalidAtomContainerErr;
  View view{reinterpret_cast<uint8_t*>(*c), size_t(have)};
  // The root has to span everything after the container header, so trailing bytes are refused as
  // well as missing ones.
  if (view.Size(kRoot) != view.size - kRoot || view.Type(kRoot) != kRootAtomType)
    return invalidAtomContainerErr;
  // A root without children must be bare, because it may not act as a leaf with data. CheckAtom
  // alone would accept such data.
  if (view.Count(kRoot) == 0 && view.Size(kRoot) != kAtomHeaderSize) return invalidAtomContainerErr;
  if (!CheckAtom(view, kRoot, view.size, 0)) return invalidAtomContainerErr;
  *v = view;
  return noErr;
}

// The chain of atoms from the root down to target (both included), or
// empty when target is not an atom of the container.
std::vector<size_t> PathTo(const View& v, QTAtom target) {
  std::vector<size_t> chain{kRoot};
  if (target == kParentAtomIsContainer) return chain;
  // No atom other than the root starts at or before offset 12, so passing 12 itself is refused
  // too.
  if (target < 0 || size_t(target) <= kRoot || size_t(target) >= v.size) return {};
  size_t at = kRoot;
  while (!v.IsLeaf(at)) {
    size_t child = at + kAtomHeaderSize, stop = at + v.Size(at);
    bool descended = false;
    while (child < stop) {
      size_t end = child + v.Size(child);
      if (size_t(target) == child) {
        chain.push_back(child);
        return chain;
      }
      // The target lies inside this child, so the search continues among its children. An offset
      // in the middle of a header or of leaf data matches no start further down and ends in the
      // empty result.
      if (size_t(target) > child && size_t(target) < end) {
        chain.push_back(child);
        at = child;
        descended = true;
        break;
      }
      child = end;
    }
    if (!descended) break;
  }
  return {};
}

// Children of an atom, in order.
std::vector<size_t> Children(const View& v, size_t atom) {
  std::vector<size_t> out;
  if (v.IsLeaf(atom)) return out;
  size_t child = atom + kAtomHeaderSize, stop = atom + v.Size(atom);
  while (child < stop) {
    out.push_back(child);
    child += v.Size(child);
  }
  return out;
}

// Replaces removeCount bytes at `at` by `insert`, then corrects the sizes of
// the atoms in chain (all of which enclose `at`) and moves the child count
// of countAtom by countDelta. Answers memFullErr when the handle cannot
// grow (nothing changed then).
OSErr Splice(QTAtomContainer c, View* v, size_t at, size_t removeCount, const uint8_t* insert,
             size_t insertCount, const std::vector<size_t>& chain, size_t countAtom,
             int countDelta) {
  // Example: giving a 4-byte leaf 10 bytes of data removes 4 and inserts 10, so the container, the
  // leaf and each atom around it grow by 6.
  size_t newSize = v->size - removeCount + insertCount;
  if (newSize > kMaxTotal) return memFullErr;
  for (size_t atom : chain)
    if (uint64_t(v->Size(atom)) - removeCount + insertCount > kMaxTotal) return memFullErr;
  // One more child would wrap the 16-bit count to 0 and turn the parent into a leaf.
  if (countDelta > 0 && v->Count(countAtom) == 0xFFFF) return paramErr;
  // The bytes after the cut are saved before resizing, since shrinking the handle would drop the
  // end of them.
  std::vector<uint8_t> tail(v->p + at + removeCount, v->p + v->size);
  SetHandleSize(c, ::Size(newSize));
  if (MemError() != noErr) return MemError();
  // Resizing may have moved the block, so the pointer is fetched again before anything is written.
  v->p = reinterpret_cast<uint8_t*>(*c);
  v->size = newSize;
  if (insertCount) std::memcpy(v->p + at, insert, insertCount);
  if (!tail.empty()) std::memcpy(v->p + at + insertCount, tail.data(), tail.size());
  // The atoms in chain start before the splice point, so their offsets still hold after the bytes
  // behind them have shifted.
  for (size_t atom : chain)
    WriteU32BE(v->p + atom + kSizeField, uint32_t(v->Size(atom) - removeCount + insertCount));
  if (countDelta)
    WriteU16BE(v->p + countAtom + kCountField, uint16_t(v->Count(countAtom) + countDelta));
  return noErr;
}

void PutAtomHeader(uint8_t* h, uint32_t size, QTAtomType type, QTAtomID id, uint16_t count) {
  std::memset(h, 0, kAtomHeaderSize);
  WriteU32BE(h + kSizeField, size);
  WriteU32BE(h + kTypeField, type);
  WriteU32BE(h + kIdField, uint32_t(id));
  WriteU16BE(h + kCountField, count);
}

// Wraps ready-made atoms in a new container header and root. size must be the exact length of
// atoms, and count the number of top-level atoms in it. The header starts zeroed, so a copy does
// not inherit the source's lock count.
OSErr NewContainerWith(const uint8_t* atoms, size_t size, uint16_t count, QTAtomContainer* out) {
  if (size > kMaxTotal - kRoot - kAtomHeaderSize) return memFullErr;
  std::vector<uint8_t> bytes(kRoot + kAtomHeaderSize, 0);
  PutAtomHeader(bytes.data() + kRoot, uint32_t(kAtomHeaderSize + size), kRootAtomType, 1, count);
  Handle h = NewHandle(::Size(bytes.size() + size));
  if (!h) return MemError();
  std::memcpy(*h, bytes.data(), bytes.size());
  if (size) std::memcpy(*h + bytes.size(), atoms, size);
  *out = h;
  return noErr;
}

}  // namespace

OSErr QTNewAtomContainer(QTAtomContainer* atomData) {
  if (!atomData) return paramErr;
  *atomData = nullptr;
  return NewContainerWith(nullptr, 0, 0, atomData);
}

// Does not check the tree, so a container with damaged contents can still be released.
OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
  if (!atomData) return invalidAtomContainerErr;
  DisposeHandle(atomData);
  return MemError() == noErr ? noErr : invalidAtomContainerErr;
}

OSErr QTCheckAtomContainer(QTAtomContainer container) {
  View v;
  return Open(container, &v);
}

OSErr QTInsertChild(QTAtomContainer c, QTAtom parent, QTAtomType type, QTAtomID id, int16_t index,
                    int32_t dataSize, const void* data, QTAtom* newAtom) {
  if (newAtom) *newAtom = 0;
  View v;
  if (OSErr err = Open(c, &v)) return err;
  if (dataSize < 0 || (dataSize > 0 && !data) || index < 0) return paramErr;
  std::vector<size_t> chain = PathTo(v, parent);
  if (chain.empty()) return invalidAtomErr;
  size_t p = chain.back();
  if (v.IsLeaf(p) && v.DataSize(p) > 0) return invalidAtomErr;  // data and children do not mix

  // One pass collects the siblings of this type, finds their highest id and refuses a duplicate.
  // The same id under another type is allowed.
  std::vector<size_t> sameType;
  QTAtomID highest = 0;
  for (size_t child : Children(v, p)) {
    if (v.Type(child) != type) continue;
    sameType.push_back(child);
    highest = std::max(highest, v.Id(child));
    if (id != 0 && v.Id(child) == id) return duplicateAtomTypeAndIDErr;
  }
  // With ids 3 and 7 present the new id is 8. With no sibling of the type, or only negative ids,
  // it is 1.
  if (id == 0) {
    if (highest == std::numeric_limits<QTAtomID>::max()) return paramErr;
    id = std::max<QTAtomID>(highest, 0) + 1;
  }
  if (size_t(index) > sameType.size() + 1) return atomIndexInvalidErr;
  // Suppose two atoms of the type start at offsets 32 and 80. Index 2 inserts at 80 and pushes the
  // old second atom back; index 0 or 3 inserts at the parent's end, behind atoms of other types
  // too.
  size_t at = (index == 0 || size_t(index) == sameType.size() + 1) ? p + v.Size(p)
                                                                   : sameType[size_t(index) - 1];

  if (uint64_t(dataSize) + kAtomHeaderSize > kMaxTotal) return memFullErr;
  // The atom is built in its own buffer before the handle is resized, so data may point into this
  // same container. In an empty container a 4-byte leaf lands at offset 32 with size 24, and the
  // root grows from 20 to 44.
  std::vector<uint8_t> atom(kAtomHeaderSize + size_t(dataSize));
  PutAtomHeader(atom.data(), uint32_t(atom.size()), type, id, 0);
  if (dataSize) std::memcpy(atom.data() + kAtomHeaderSize, data, size_t(dataSize));
  if (OSErr err = Splice(c, &v, at, 0, atom.data(), atom.size(), chain, p, 1)) return err;
  if (newAtom) *newAtom = QTAtom(at);
  return noErr;
}

// No child can have offset 0, so 0 clearly means not found. Test for it before passing the result
// on, because 0 as a parent means the root.
QTAtom QTFindChildByIndex(QTAtomContainer c, QTAtom parent, QTAtomType type, int16_t index,
                          QTAtomID* id) {
  View v;
  if (Open(c, &v) != noErr || index < 1) return 0;
  std::vector<size_t> chain = PathTo(v, parent);
  if (chain.empty()) return 0;
  int16_t n = 0;
  for (size_t child : Children(v, chain.back())) {
    // The counter moves only when the type matches, because the second test is skipped otherwise.
    if (v.Type(child) != type || ++n != index) continue;
    if (id) *id = v.Id(child);
    return QTAtom(child);
  }
  return 0;
}

QTAtom QTFindChildByID(QTAtomContainer c, QTAtom parent, QTAtomType type, QTAtomID id,
                       int16_t* index) {
  View v;
  if (Open(c, &v) != noErr) return 0;
  std::vector<size_t> chain = PathTo(v, parent);
  if (chain.empty()) return 0;
  int16_t n = 0;
  for (size_t child : Children(v, chain.back())) {
    if (v.Type(child) != type) continue;
    ++n;
    if (v.Id(child) != id) continue;
    if (index) *index = n;
    return QTAtom(child);
  }
  return 0;
}

int16_t QTCountChildrenOfType(QTAtomContainer c, QTAtom parent, QTAtomType childType) {
  View v;
  if (Open(c, &v) != noErr) return 0;
  std::vector<size_t> chain = PathTo(v, parent);
  if (chain.empty()) return 0;
  int n = 0;
  for (size_t child : Children(v, chain.back()))
    if (childType == 0 || v.Type(child) == childType) ++n;
  // The count field can hold up to 65535, so the answer is capped at 32767 to stay positive.
  return int16_t(std::min(n, int(std::numeric_limits<int16_t>::max())));
}

OSErr QTNextChildAnyType(QTAtomContainer c, QTAtom parent, QTAtom current, QTAtom* next) {
  if (!next) return paramErr;
  *next = 0;
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, parent);
  if (chain.empty()) return invalidAtomErr;
  std::vector<size_t> kids = Children(v, chain.back());
  if (current == 0) {
    if (!kids.empty()) *next = QTAtom(kids.front());
    return noErr;
  }
  // current must be a direct child of parent. An offset kept from before an edit may no longer be
  // one, and then gives invalidAtomErr.
  auto it = std::find(kids.begin(), kids.end(), size_t(current));
  if (it == kids.end()) return invalidAtomErr;
  if (++it != kids.end()) *next = QTAtom(*it);
  return noErr;
}

OSErr QTGetAtomTypeAndID(QTAtomContainer c, QTAtom atom, QTAtomType* type, QTAtomID* id) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, atom);
  if (chain.empty()) return invalidAtomErr;
  if (type) *type = v.Type(chain.back());
  if (id) *id = v.Id(chain.back());
  return noErr;
}

OSErr QTGetAtomDataPtr(QTAtomContainer c, QTAtom atom, int32_t* dataSize, Ptr* atomData) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, atom);
  // The root is refused by name because an empty root would otherwise pass the leaf test below.
  if (chain.empty() || atom == kParentAtomIsContainer) return invalidAtomErr;
  size_t a = chain.back();
  if (!v.IsLeaf(a)) return notLeafAtomErr;
  if (dataSize) *dataSize = int32_t(v.DataSize(a));
  if (atomData) *atomData = reinterpret_cast<Ptr>(v.p + a + kAtomHeaderSize);
  return noErr;
}

OSErr QTCopyAtomDataToPtr(QTAtomContainer c, QTAtom atom, Boolean sizeOrLessOK, int32_t size,
                          void* target, int32_t* actualSize) {
  if (actualSize) *actualSize = 0;
  int32_t have = 0;
  Ptr data = nullptr;
  if (OSErr err = QTGetAtomDataPtr(c, atom, &have, &data)) return err;
  // These refusals leave *actualSize at 0. With 4 bytes stored, a size of 3 is refused, and 8 is
  // accepted only with sizeOrLessOK.
  if (size < 0 || have > size || (have < size && !sizeOrLessOK) || (have > 0 && !target))
    return paramErr;
  if (have) std::memcpy(target, data, size_t(have));
  if (actualSize) *actualSize = have;
  return noErr;
}

OSErr QTSetAtomData(QTAtomContainer c, QTAtom atom, int32_t dataSize, const void* data) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  if (dataSize < 0 || (dataSize > 0 && !data)) return paramErr;
  std::vector<size_t> chain = PathTo(v, atom);
  if (chain.empty() || atom == kParentAtomIsContainer) return invalidAtomErr;
  size_t a = chain.back();
  if (!v.IsLeaf(a)) return notLeafAtomErr;
  // Copied first because data may come from QTGetAtomDataPtr on this container, and the resize
  // could move or cut those bytes.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                            static_cast<const uint8_t*>(data) + dataSize);
  // The chain includes the leaf itself, since its own size changes; its child count stays 0.
  return Splice(c, &v, a + kAtomHeaderSize, v.DataSize(a), copy.data(), copy.size(), chain, a, 0);
}

OSErr QTRemoveAtom(QTAtomContainer c, QTAtom atom) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, atom);
  if (chain.size() < 2) return invalidAtomErr;  // unknown, or the root
  size_t a = chain.back();
  // The removed atom leaves the chain because its header goes too. Only its ancestors are
  // corrected, and the last of them loses one child.
  chain.pop_back();
  return Splice(c, &v, a, v.Size(a), nullptr, 0, chain, chain.back(), -1);
}

OSErr QTRemoveChildren(QTAtomContainer c, QTAtom atom) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, atom);
  if (chain.empty()) return invalidAtomErr;
  size_t a = chain.back();
  if (v.IsLeaf(a)) return noErr;
  int count = v.Count(a);
  return Splice(c, &v, a + kAtomHeaderSize, v.DataSize(a), nullptr, 0, chain, a, -count);
}

OSErr QTCopyAtom(QTAtomContainer c, QTAtom atom, QTAtomContainer* target) {
  if (!target) return paramErr;
  *target = nullptr;
  View v;
  if (OSErr err = Open(c, &v)) return err;
  std::vector<size_t> chain = PathTo(v, atom);
  if (chain.empty()) return invalidAtomErr;
  // The root's children are copied without the root's header, as NewContainerWith writes a new
  // one. Any other atom is copied with its header and becomes the single top-level atom.
  if (atom == kParentAtomIsContainer) {
    return NewContainerWith(v.p + kRoot + kAtomHeaderSize, v.DataSize(kRoot), v.Count(kRoot),
                            target);
  }
  size_t a = chain.back();
  return NewContainerWith(v.p + a, v.Size(a), 1, target);
}

OSErr QTLockContainer(QTAtomContainer c) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  uint16_t locks = ReadU16BE(v.p + kLockField);
  // Refused at the top of the 16-bit range, where one more lock would wrap the count to 0.
  if (locks == 0xFFFF) return paramErr;
  WriteU16BE(v.p + kLockField, uint16_t(locks + 1));
  HLock(c);
  return noErr;
}

OSErr QTUnlockContainer(QTAtomContainer c) {
  View v;
  if (OSErr err = Open(c, &v)) return err;
  uint16_t locks = ReadU16BE(v.p + kLockField);
  if (locks > 0) WriteU16BE(v.p + kLockField, uint16_t(locks - 1));
  // With two locks the first unlock only lowers the count to 1, and the second releases the
  // handle. An unlock at 0 leaves the count at 0 and still calls HUnlock.
  if (locks <= 1) HUnlock(c);
  return noErr;
}
