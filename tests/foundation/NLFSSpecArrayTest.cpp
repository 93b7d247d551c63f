/*
 * Checks how a handle holding packed file records is read back as file specs. Pack builds the
 * records byte by byte, the test copies them into a handle, and the array is asked for its count
 * and for specs by an index starting at 1. The tests dispose of the handles themselves, after the
 * last use of the array.
 */
#include "foundation/NLFSSpecArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// One packed record: volume, folder id, length-prefixed name.
void Pack(std::vector<uint8_t>* block, int16_t volume, int32_t folder, const std::string& name) {
  // Zeroed first, so the bytes after a short name are 0.
  uint8_t record[kPackedFSSpecSize] = {};
  std::memcpy(record, &volume, 2);
  // The folder id sits at offset 2, unaligned for four bytes, hence memcpy. The name length is one
  // byte, so a name can't exceed 255.
  std::memcpy(record + 2, &folder, 4);
  record[6] = uint8_t(name.size());
  std::memcpy(record + 7, name.data(), name.size());
  block->insert(block->end(), record, record + kPackedFSSpecSize);
}

TEST(NLFSSpecArray, MadeFromABlockOfRecords) {
  testsupport::TempFolder folder("specs");
  const std::string file = folder.File("clip.mov");
  FSSpec dirSpec{};
  ASSERT_EQ(PathToFSSpec(folder.path(), &dirSpec), noErr);
  int32_t dirID = 0;
  ASSERT_EQ(FSSpecDirID(dirSpec, &dirID), noErr);

  std::vector<uint8_t> bytes;
  Pack(&bytes, 0, 0, file);                             // a full path
  Pack(&bytes, -1, dirID, "clip.mov");                  // a name in a folder
  Pack(&bytes, 0, 0, folder / "not-yet.mov");           // a file about to be made
  Pack(&bytes, 0, 0, folder / "no-such-folder/x.mov");  // cannot be named here: kept as it is
  // With 262-byte records this makes 4 * 262 + 100 = 1148 bytes, still four whole records.
  bytes.resize(bytes.size() + 100);                     // a partial record at the end is dropped
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());

  NLFSSpecArray specs(h);
  ASSERT_EQ(specs.GetCount(), 4);
  FSSpec s{};
  ASSERT_TRUE(specs.GetSpec(1, &s));
  EXPECT_EQ(FSSpecPath(s), file);
  ASSERT_TRUE(specs.GetSpec(2, &s));
  EXPECT_EQ(FSSpecPath(s), file);
  ASSERT_TRUE(specs.GetSpec(3, &s));
  EXPECT_EQ(FSSpecPath(s), folder / "not-yet.mov");
  ASSERT_TRUE(specs.GetSpec(4, &s));
  // GetSpec still succeeds for the unresolvable record: the path is empty, but the name keeps the
  // packed text.
  EXPECT_EQ(FSSpecPath(s), "");
  EXPECT_EQ(s.name.str(), folder / "no-such-folder/x.mov");
  DisposeHandle(h);
}

TEST(NLFSSpecArray, CountIsTheWholeRecords) {
  // Sizes on both sides of a record boundary: 261 is one byte short of a record, and 600 holds two
  // (524) with 76 left over.
  for (auto [size, count] : {std::pair{0, 0}, {261, 0}, {262, 1}, {600, 2}, {786, 3}}) {
    Handle h = NewHandleClear(Size(size));
    EXPECT_EQ(NLFSSpecArray(h).GetCount(), count) << size;
    DisposeHandle(h);
  }
  // A null handle and an empty one both count as no records.
  EXPECT_EQ(NLFSSpecArray(nullptr).GetCount(), 0);
  Handle empty = NewEmptyHandle();
  EXPECT_EQ(NLFSSpecArray(empty).GetCount(), 0);
  DisposeHandle(empty);
}

}  // namespace
