/*
 * Checks how FolderOf, FolderOrEmpty and NameOf split a path at its last slash, one table row at a
 * time.
 */
#include "system/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, FolderAndNameOfOddPaths) {
  struct Case {
    const char* path;
    const char* folder;
    // The two folder columns differ only where the path has no slash: "take.mov" gives "." here
    // and nothing in folderOrEmpty.
    const char* folderOrEmpty;
    const char* name;
  };
  const Case cases[] = {
      {"/media/take.mov", "/media", "/media", "take.mov"},
      {"take.mov", ".", "", "take.mov"},
      {"/take.mov", "/", "/", "take.mov"},
      {"/", "/", "/", ""},
      {"", ".", "", ""},
      {"media/takes/", "media/takes", "media/takes", ""},  // a folder named with its '/'
      {"media//take.mov", "media", "media", "take.mov"},
      {"./take.mov", ".", ".", "take.mov"},
      {"/a.b/plain", "/a.b", "/a.b", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sys::FolderOf(c.path), c.folder);
    EXPECT_EQ(sys::FolderOrEmpty(c.path), c.folderOrEmpty);
    EXPECT_EQ(sys::NameOf(c.path), c.name);
  }
}

}  // namespace
