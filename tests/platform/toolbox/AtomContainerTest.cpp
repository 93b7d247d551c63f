/*
 * Atom containers are built through the toolbox calls and compared with bytes laid out by hand,
 * then changed, copied, damaged and starved of memory. A container is a handle holding 12 zero
 * bytes and a root atom, and other atoms nest inside that root. An atom is named by its offset, so
 * a change in front of it moves it and the tests look it up again afterwards. Refused calls must
 * return their error code and leave the container as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/AtomContainer.h"
#include "toolbox/ByteOrder.h"

namespace {

// A copy of the current bytes, which lets a test compare the container before and after a call
// that may move or resize the handle.
std::vector<uint8_t> ContainerBytes(QTAtomContainer c) {
  return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*c),
                              reinterpret_cast<uint8_t*>(*c) + GetHandleSize(c));
}

// The bytes go into the handle unchecked, so damaged containers can be made this way too. The
// caller disposes of the handle.
QTAtomContainer FromBytes(const std::vector<uint8_t>& bytes) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
  return h;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) { toolbox::PutU32BE(out, v); }

// An atom header as stored: size, type, id, reserved, child count, reserved.
void PutAtom(std::vector<uint8_t>& out, uint32_t size, uint32_t type, int32_t id, uint16_t count) {
  // The size covers the 20-byte header and everything inside the atom, children included. The
  // caller works it out, and adds the data or children after this call.
  Put32(out, size);
  Put32(out, type);
  Put32(out, uint32_t(id));
  toolbox::PutU16BE(out, 0);
  toolbox::PutU16BE(out, count);
  Put32(out, 0);
}

// Effect settings as the effects keep them: 'what' 1, 'src ' 1 and 2.
QTAtomContainer EffectSettings() {
  QTAtomContainer c = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  // The values are stored big-endian, so they are written into byte arrays first rather than
  // passed as native integers.
  uint8_t what[4], a[4], b[4];
  toolbox::WriteU32BE(what, FOUR_CHAR("smpt"));
  toolbox::WriteU32BE(a, FOUR_CHAR("srcA"));
  toolbox::WriteU32BE(b, FOUR_CHAR("srcB"));
  // Index 0 adds the atom after those already there, so the order of these calls is the order in
  // the bytes. The caller disposes of the container.
  EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, 4, what, nullptr),
            noErr);
  EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("src "), 1, 0, 4, a, nullptr),
            noErr);
  EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("src "), 2, 0, 4, b, nullptr),
            noErr);
  return c;
}

TEST(AtomContainer, LayoutIsTheStoredOne) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&c), noErr);
  // A new container is 32 bytes: 12 zeros, then a root of type 'sean' with id 1 and no children.
  std::vector<uint8_t> want(12, 0);
  PutAtom(want, 20, FOUR_CHAR("sean"), 1, 0);
  EXPECT_EQ(ContainerBytes(c), want);

  uint8_t data[4] = {'s', 'm', 'p', 't'};
  QTAtom parm = 0, leaf = 0;
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, 4, data, &leaf),
            noErr);
  // An atom inserted with no data can take children later, as the next insert shows.
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("parm"), 7, 0, 0, nullptr, &parm),
            noErr);
  ASSERT_EQ(QTInsertChild(c, parm, FOUR_CHAR("name"), 1, 0, 2, "ab", nullptr), noErr);
  want.assign(12, 0);
  // Sizes add up from the inside: 'name' is 20 + 2 = 22, 'parm' 20 + 22 = 42, 'what' 20 + 4 = 24,
  // and the root 20 + 24 + 42 = 86. The root counts its two direct children only, not 'name'.
  PutAtom(want, 20 + 24 + 42, FOUR_CHAR("sean"), 1, 2);
  PutAtom(want, 24, FOUR_CHAR("what"), 1, 0);
  want.insert(want.end(), data, data + 4);
  PutAtom(want, 42, FOUR_CHAR("parm"), 7, 1);
  PutAtom(want, 22, FOUR_CHAR("name"), 1, 0);
  want.push_back('a');
  want.push_back('b');
  EXPECT_EQ(ContainerBytes(c), want);
  // The 12 zero bytes and the 20-byte root header come first, so the first child is at 32. The
  // later inserts went behind it and did not move it.
  EXPECT_EQ(leaf, 32);  // atoms are named by their offset
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, RoundTripThroughBytesAndCopies) {
  QTAtomContainer c = EffectSettings();
  QTAtomContainer stored = FromBytes(ContainerBytes(c));  // as read back from a settings file
  QTAtomContainer copy = nullptr;
  // Copying from the root gives a second container with the same bytes, not one with an extra
  // level.
  ASSERT_EQ(QTCopyAtom(stored, kParentAtomIsContainer, &copy), noErr);
  EXPECT_EQ(ContainerBytes(copy), ContainerBytes(c));

  for (QTAtomContainer x : {c, stored, copy}) {
    QTAtomID id = 0;
    int16_t index = 0;
    QTAtom what = QTFindChildByIndex(x, kParentAtomIsContainer, FOUR_CHAR("what"), 1, &id);
    ASSERT_NE(what, 0);
    EXPECT_EQ(id, 1);
    uint8_t value[4];
    int32_t got = 0;
    ASSERT_EQ(QTCopyAtomDataToPtr(x, what, false, 4, value, &got), noErr);
    EXPECT_EQ(toolbox::ReadU32BE(value), FOUR_CHAR("smpt"));
    // The index counts among atoms of the same type: this is the third child of the root but the
    // second 'src '.
    QTAtom srcB = QTFindChildByID(x, kParentAtomIsContainer, FOUR_CHAR("src "), 2, &index);
    ASSERT_NE(srcB, 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(QTCountChildrenOfType(x, kParentAtomIsContainer, FOUR_CHAR("src ")), 2);
    // Type 0 counts children of every type.
    EXPECT_EQ(QTCountChildrenOfType(x, kParentAtomIsContainer, 0), 3);
    // Finding nothing gives atom 0, and the null pointer says that the index is not wanted.
    EXPECT_EQ(QTFindChildByID(x, kParentAtomIsContainer, FOUR_CHAR("src "), 3, nullptr), 0);
    EXPECT_EQ(QTFindChildByIndex(x, kParentAtomIsContainer, FOUR_CHAR("what"), 2, nullptr), 0);
  }

  // One atom copied out becomes the only top-level atom of a new container.
  QTAtomContainer one = nullptr;
  ASSERT_EQ(QTCopyAtom(c, QTFindChildByID(c, 0, FOUR_CHAR("src "), 2, nullptr), &one), noErr);
  EXPECT_EQ(QTCountChildrenOfType(one, 0, 0), 1);
  EXPECT_NE(QTFindChildByID(one, 0, FOUR_CHAR("src "), 2, nullptr), 0);
  // All four are separate handles, so each one has to be disposed.
  for (QTAtomContainer x : {c, stored, copy, one}) EXPECT_EQ(QTDisposeAtomContainer(x), noErr);
}

TEST(AtomContainer, InsertPlacesAndNumbersAtoms) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&c), noErr);
  QTAtom list = 0;
  ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR("list"), 1, 0, 0, nullptr, &list), noErr);
  // id 0 numbers after the highest; index places among atoms of the type.
  struct Step {
    // Run in order, the steps give "a", "ac", "abc" and "zabc". The last two must fail: id 9 is
    // already used for this type, and index 7 is far past the end of four items.
    QTAtomID id;
    int16_t index;
    char tag;
    OSErr err;
  } steps[] = {
      {0, 0, 'a', noErr},  // id 1
      {0, 0, 'c', noErr},  // id 2
      {9, 2, 'b', noErr},  // between a and c
      {0, 1, 'z', noErr},  // id 10, first
      {9, 0, 'x', duplicateAtomTypeAndIDErr},
      {20, 7, 'x', atomIndexInvalidErr},
  };
  for (const Step& s : steps) {
    // The list is looked up again each round instead of keeping an offset across an insert. Its
    // own offset stays 32 here, as the items go in behind its header.
    list = QTFindChildByIndex(c, 0, FOUR_CHAR("list"), 1, nullptr);
    EXPECT_EQ(QTInsertChild(c, list, FOUR_CHAR("item"), s.id, s.index, 1, &s.tag, nullptr), s.err)
        << s.tag;
  }
  list = QTFindChildByIndex(c, 0, FOUR_CHAR("list"), 1, nullptr);
  std::string order;
  std::vector<QTAtomID> ids;
  // Starting from 0 asks for the first child. Each call replaces the atom with the next one, and 0
  // comes back after the last.
  for (QTAtom a = 0; QTNextChildAnyType(c, list, a, &a) == noErr && a != 0;) {
    Ptr p = nullptr;
    int32_t n = 0;
    ASSERT_EQ(QTGetAtomDataPtr(c, a, &n, &p), noErr);
    order.push_back(*p);
    QTAtomID id = 0;
    QTGetAtomTypeAndID(c, a, nullptr, &id);
    ids.push_back(id);
  }
  EXPECT_EQ(order, "zabc");
  // Id 10 belongs to 'z', since 9 was the highest id when it was inserted. The ids therefore do
  // not follow the order of the atoms.
  EXPECT_EQ(ids, (std::vector<QTAtomID>{10, 1, 9, 2}));
  // A leaf that holds data takes no children; the root holds no data.
  QTAtom leaf = QTFindChildByIndex(c, list, FOUR_CHAR("item"), 1, nullptr);
  EXPECT_EQ(QTInsertChild(c, leaf, FOUR_CHAR("kid "), 1, 0, 0, nullptr, nullptr), invalidAtomErr);
  EXPECT_EQ(QTGetAtomDataPtr(c, list, nullptr, nullptr), notLeafAtomErr);
  EXPECT_EQ(QTSetAtomData(c, list, 1, "x"), notLeafAtomErr);
  EXPECT_EQ(QTGetAtomDataPtr(c, kParentAtomIsContainer, nullptr, nullptr), invalidAtomErr);
  // The refused calls above must not have left a half-made change behind.
  EXPECT_EQ(QTCheckAtomContainer(c), noErr);
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, ChangingDataAndRemovingKeepEnclosingSizes) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&c), noErr);
  QTAtom outer = 0, inner = 0, leaf = 0;
  ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR("outr"), 1, 0, 0, nullptr, &outer), noErr);
  ASSERT_EQ(QTInsertChild(c, outer, FOUR_CHAR("innr"), 1, 0, 0, nullptr, &inner), noErr);
  ASSERT_EQ(QTInsertChild(c, inner, FOUR_CHAR("leaf"), 1, 0, 3, "abc", &leaf), noErr);
  ASSERT_EQ(QTInsertChild(c, 0, FOUR_CHAR("tail"), 1, 0, 2, "zz", nullptr), noErr);

  std::string big(1000, 'q');
  // The leaf grows by 997 bytes, and the sizes of 'innr', 'outr' and the root must grow with it.
  // The leaf's own offset stays valid, as nothing in front of it changed.
  ASSERT_EQ(QTSetAtomData(c, leaf, int32_t(big.size()), big.data()), noErr);
  EXPECT_EQ(QTCheckAtomContainer(c), noErr);
  // The 12 zero bytes, five headers (root, 'outr', 'innr', 'leaf', 'tail') and the data of the two
  // leaves come to 1114 bytes.
  EXPECT_EQ(GetHandleSize(c), Size(12 + 20 * 5 + 1000 + 2));
  // Data taken from the container itself may be written back into it.
  Ptr own = nullptr;
  int32_t n = 0;
  // The tail moved from offset 95 to 1092 when the leaf in front of it grew, so it has to be found
  // again.
  QTAtom tail = QTFindChildByID(c, 0, FOUR_CHAR("tail"), 1, nullptr);
  ASSERT_EQ(QTGetAtomDataPtr(c, tail, &n, &own), noErr);
  // The source pointer leads into the handle that is being resized. The call must cope with those
  // bytes moving when the leaf shrinks from 1000 bytes to 2.
  ASSERT_EQ(QTSetAtomData(c, leaf, n, own), noErr);
  tail = QTFindChildByID(c, 0, FOUR_CHAR("tail"), 1, nullptr);
  char back[2];
  ASSERT_EQ(QTCopyAtomDataToPtr(c, tail, false, 2, back, nullptr), noErr);
  EXPECT_EQ(std::string(back, 2), "zz");

  // The leaf goes with the atom that encloses it. The offset of 'outr' still holds because it lies
  // before the removed bytes.
  ASSERT_EQ(QTRemoveAtom(c, inner), noErr);
  EXPECT_EQ(QTCheckAtomContainer(c), noErr);
  EXPECT_EQ(QTCountChildrenOfType(c, outer, 0), 0);
  EXPECT_NE(QTFindChildByID(c, 0, FOUR_CHAR("tail"), 1, nullptr), 0);
  // The root itself cannot be removed, but its children can, which brings back the 32 bytes of a
  // new container.
  EXPECT_EQ(QTRemoveAtom(c, kParentAtomIsContainer), invalidAtomErr);
  ASSERT_EQ(QTRemoveChildren(c, kParentAtomIsContainer), noErr);
  std::vector<uint8_t> empty(12, 0);
  PutAtom(empty, 20, FOUR_CHAR("sean"), 1, 0);
  EXPECT_EQ(ContainerBytes(c), empty);
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, CopyingDataOut) {
  QTAtomContainer c = EffectSettings();
  QTAtom what = QTFindChildByID(c, 0, FOUR_CHAR("what"), 1, nullptr);
  struct Case {
    bool sizeOrLess;
    int32_t size;
    OSErr err;
    // Without sizeOrLess the size must equal the 4 bytes of data. With it the buffer may be
    // larger, but 3 is refused rather than filled with part of the data.
    int32_t actual;
  } cases[] = {
      {false, 4, noErr, 4},   {true, 8, noErr, 4},      {false, 8, paramErr, 0},
      {true, 3, paramErr, 0}, {false, -1, paramErr, 0},
  };
  for (const Case& k : cases) {
    uint8_t buf[8] = {};
    // Starts at a value no row expects, so a failing call is seen to write 0 instead of leaving it
    // unset.
    int32_t actual = -7;
    EXPECT_EQ(QTCopyAtomDataToPtr(c, what, k.sizeOrLess, k.size, buf, &actual), k.err) << k.size;
    EXPECT_EQ(actual, k.actual);
  }
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, OffsetsThatAreNotAtomsAreRefused) {
  QTAtomContainer c = EffectSettings();
  QTAtom what = QTFindChildByID(c, 0, FOUR_CHAR("what"), 1, nullptr);
  // 'what' is at 32, so these are 36 inside its header, 52 at its data, 12 for the root's real
  // offset, a negative one and one far past the end. The root is reached through
  // kParentAtomIsContainer, not by its offset.
  for (QTAtom bad : {what + 4, what + 20, QTAtom(12), QTAtom(-5), QTAtom(1 << 20)}) {
    EXPECT_EQ(QTGetAtomTypeAndID(c, bad, nullptr, nullptr), invalidAtomErr) << bad;
    EXPECT_EQ(QTInsertChild(c, bad, FOUR_CHAR("x   "), 1, 0, 0, nullptr, nullptr), invalidAtomErr);
    EXPECT_EQ(QTRemoveAtom(c, bad), invalidAtomErr);
    EXPECT_EQ(QTFindChildByIndex(c, bad, FOUR_CHAR("what"), 1, nullptr), 0);
  }
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, DamagedBytesAreRefused) {
  QTAtomContainer good = EffectSettings();
  const std::vector<uint8_t> base = ContainerBytes(good);
  QTDisposeAtomContainer(good);
  // Offsets in base: root at 12, 'what' at 32, 'src ' 1 at 56, 'src ' 2 at 80.
  auto with32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = base;
    toolbox::WriteU32BE(b.data() + at, v);
    return b;
  };
  auto with16 = [&](size_t at, uint16_t v) {
    std::vector<uint8_t> b = base;
    toolbox::WriteU16BE(b.data() + at, v);
    return b;
  };
  // Builds a chain in which each atom holds the next one. Atom i has size 20 * (levels - i), as it
  // encloses all that follow, and the innermost has no children. Sizes and counts are right, so
  // only the depth can be refused.
  std::vector<uint8_t> deep(12, 0);
  const int levels = kMaxAtomDepth + 2;
  for (int i = 0; i < levels; ++i)
    PutAtom(deep, uint32_t(20 * (levels - i)), i == 0 ? FOUR_CHAR("sean") : FOUR_CHAR("nest"), 1,
            i + 1 < levels ? 1 : 0);
  // The child count is at byte 14 of a header, after size, type, id and two reserved bytes. The
  // root really has 3 children, so both 4 and 2 are wrong, and a count of 0 leaves bytes in it
  // that belong to no child.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(base.begin(), base.end() - 1)},
      {"header only", std::vector<uint8_t>(base.begin(), base.begin() + 12)},
      {"extra byte",
       [&] {
         auto b = base;
         b.push_back(0);
         return b;
       }()},
      {"root size", with32(12, 0xFFFFFFF0)},
      {"root type", with32(16, FOUR_CHAR("moov"))},
      {"child larger than parent", with32(32, 0x7FFFFFFF)},
      {"child smaller than a header", with32(56, 12)},
      {"child size zero", with32(80, 0)},
      {"too many children", with16(12 + 14, 4)},
      {"too few children", with16(12 + 14, 2)},
      {"leaf claims children", with16(32 + 14, 1)},
      {"empty root with data",
       [&] {
         auto b = with16(12 + 14, 0);
         return b;
       }()},
      {"nested too deep", deep},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QTAtomContainer c = FromBytes(k.bytes);
    // Damage anywhere makes the whole container unusable: calls with an error code give
    // invalidAtomContainerErr, while finding and counting give 0, the same answer as for nothing
    // found.
    EXPECT_EQ(QTCheckAtomContainer(c), invalidAtomContainerErr);
    EXPECT_EQ(QTFindChildByIndex(c, 0, FOUR_CHAR("what"), 1, nullptr), 0);
    EXPECT_EQ(QTCountChildrenOfType(c, 0, 0), 0);
    EXPECT_EQ(QTInsertChild(c, 0, FOUR_CHAR("new "), 1, 0, 0, nullptr, nullptr),
              invalidAtomContainerErr);
    QTAtomContainer copy = nullptr;
    EXPECT_EQ(QTCopyAtom(c, 0, &copy), invalidAtomContainerErr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(ContainerBytes(c), k.bytes);  // untouched
    // Released as a plain handle, since its bytes do not form a container.
    DisposeHandle(c);
  }
  EXPECT_EQ(QTCheckAtomContainer(nullptr), invalidAtomContainerErr);
  // A handle of no bytes is a different case from a null one and is refused in the same way.
  Handle empty = NewEmptyHandle();
  EXPECT_EQ(QTCheckAtomContainer(empty), invalidAtomContainerErr);
  DisposeHandle(empty);
}

TEST(AtomContainer, LocksNest) {
  QTAtomContainer c = EffectSettings();
  ASSERT_EQ(QTLockContainer(c), noErr);
  ASSERT_EQ(QTLockContainer(c), noErr);
  // Two locks need two unlocks: the handle's locked bit stays set after the first and is cleared
  // by the second.
  EXPECT_TRUE(HGetState(c) & kHandleLockedBit);
  QTUnlockContainer(c);
  EXPECT_TRUE(HGetState(c) & kHandleLockedBit);
  QTUnlockContainer(c);
  EXPECT_FALSE(HGetState(c) & kHandleLockedBit);
  QTUnlockContainer(c);  // one too many does no harm
  EXPECT_EQ(QTCheckAtomContainer(c), noErr);
  QTDisposeAtomContainer(c);
}

TEST(AtomContainer, OutOfMemoryChangesNothing) {
  QTAtomContainer c = EffectSettings();
  const std::vector<uint8_t> before = ContainerBytes(c);
  // From here on the next toolbox allocation fails. The std::string below does not come from that
  // memory and is still made.
  MemoryTestFailAllocationsAfter(0);
  std::string big(4096, 'x');
  OSErr err =
      QTInsertChild(c, 0, FOUR_CHAR("big "), 1, 0, int32_t(big.size()), big.data(), nullptr);
  // Ends the forced failures before anything else is called. The insert needs 20 + 4096 more
  // bytes, so it had to ask for memory and fail.
  MemoryTestFailAllocationsAfter(-1);
  EXPECT_EQ(err, memFullErr);
  EXPECT_EQ(ContainerBytes(c), before);
  QTDisposeAtomContainer(c);
}

}  // namespace
