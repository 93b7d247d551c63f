/*
 * Checks how paths become file specs and back, on real files in a scratch folder. A spec holds a
 * volume number, the id of the parent folder and a leaf name; PathToFSSpec and FSMakeFSSpec fill
 * one in, and FSSpecToPath and FSSpecPath turn it into a path again. Folder ids obtained from one
 * spec are used to build others, so the tests also check that ids stay consistent between calls.
 */
#include "toolbox/FileSpec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ScratchFolder.h"

namespace {

TEST(FileSpecTest, PathsGiveTheCodesCallersTestFor) {
  ScratchFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.File("media/clip.dv");
  dir.Folder("empty");
  // 255 characters is the longest name accepted; one more gives bdNamErr, for a folder on the way
  // as well as for the leaf.
  const std::string longest(255, 'n');
  const std::string tooLong(256, 'n');

  struct Case {
    std::string path;
    OSErr err;
    std::string leaf;  // checked when the file spec is filled in (noErr, fnfErr)
  };
  // fnfErr means only the leaf is missing, so the spec is still usable for creating it. A missing
  // folder on the way, or a file used as one, gives dirNFErr.
  const Case cases[] = {
      {file, noErr, "clip.dv"},
      {dir / "media/new.mov", fnfErr, "new.mov"},
      {dir / "media/" + longest, fnfErr, longest},
      {dir / "empty", noErr, "empty"},
      {dir / "empty/", noErr, "empty"},
      {dir / "media/./../media//clip.dv", noErr, "clip.dv"},
      {dir / "missing/clip.dv", dirNFErr, ""},
      {dir / "missing/deeper/clip.dv", dirNFErr, ""},
      {file + "/inside", dirNFErr, ""},
      {dir / "media/" + tooLong, bdNamErr, ""},
      {dir / tooLong + "/clip.dv", bdNamErr, ""},
      {"", bdNamErr, ""},
      {std::string("a\0b", 3), bdNamErr, ""},
  };
  for (const Case& c : cases) {
    // Drops the scratch folder's prefix and keeps at most 80 characters. The size test matters for
    // short paths such as "", where substr would throw if started past the end.
    SCOPED_TRACE(c.path.substr(dir.path().size() < c.path.size() ? dir.path().size() : 0, 80));
    FSSpec spec;
    EXPECT_EQ(PathToFSSpec(c.path, &spec), c.err);
    if (c.err == noErr || c.err == fnfErr) {
      EXPECT_EQ(spec.name.str(), c.leaf);
      EXPECT_EQ(FSSpecPath(spec), toolbox::NormalizePath(c.path));
      EXPECT_EQ(FSSpecExists(spec), c.err == noErr);
      EXPECT_LT(spec.vRefNum, 0);
    }
  }
  EXPECT_EQ(PathToFSSpec(file, nullptr), paramErr);
}

TEST(FileSpecTest, SameFileGivesEqualSpecsAndFolderIdsRoundTrip) {
  ScratchFolder dir;
  const std::string file = dir.File("a/b/take.mov");
  FSSpec direct, roundabout;
  ASSERT_EQ(PathToFSSpec(file, &direct), noErr);
  ASSERT_EQ(PathToFSSpec(dir / "a/../a/b/take.mov", &roundabout), noErr);
  EXPECT_TRUE(FSSpecEqual(direct, roundabout));

  FSSpec parent;
  ASSERT_EQ(FSSpecParent(direct, &parent), noErr);
  EXPECT_EQ(FSSpecPath(parent), dir / "a/b");
  EXPECT_TRUE(FSSpecIsFolder(parent));
  EXPECT_FALSE(FSSpecIsFolder(direct));

  int32_t folderId = 0;
  ASSERT_EQ(FSSpecDirID(parent, &folderId), noErr);
  // The id of a folder is the parID of the files directly in it.
  EXPECT_EQ(folderId, direct.parID);
  EXPECT_EQ(FSSpecDirID(direct, &folderId), dirNFErr) << "a file is not a folder";

  struct Case {
    int32_t dirID;
    std::string name;
    OSErr err;
    std::string path;
  };
  // Names are resolved against dirID and may hold several parts. An empty name gives the folder
  // itself, and 0x7FFF0000 is an id that no folder here has.
  const Case cases[] = {
      {direct.parID, "take.mov", noErr, file},
      {direct.parID, "other.mov", fnfErr, dir / "a/b/other.mov"},
      {direct.parID, "../b/take.mov", noErr, file},
      {direct.parID, "", noErr, dir / "a/b"},
      {direct.parID, file, noErr, file},  // a full path ignores the folder
      {direct.parID, "nowhere/x", dirNFErr, ""},
      {0x7FFF0000, "take.mov", dirNFErr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(0, c.dirID, Str255(c.name), &spec), c.err);
    if (!c.path.empty()) {
      EXPECT_EQ(FSSpecPath(spec), c.path);
    }
  }

  FSSpec unknown;
  unknown.parID = 0x7FFF0000;
  unknown.name = Str255("x");
  std::string path;
  EXPECT_EQ(FSSpecToPath(unknown, &path), dirNFErr);
  EXPECT_FALSE(FSSpecExists(unknown));
  FSSpec slashed = direct;
  // A leaf must be a single name, so a slash in it is refused when the path is built.
  slashed.name = Str255("a/b");
  EXPECT_EQ(FSSpecToPath(slashed, &path), bdNamErr);
}

TEST(FileSpecTest, RootAndRelativePaths) {
  FSSpec root;
  ASSERT_EQ(PathToFSSpec("/", &root), noErr);
  // The root has no parent folder to name, so it is stored as fsRtParID with an empty name. Going
  // up from it gives the root again.
  EXPECT_EQ(root.parID, fsRtParID);
  EXPECT_TRUE(root.name.empty());
  EXPECT_EQ(FSSpecPath(root), "/");
  FSSpec up;
  ASSERT_EQ(PathToFSSpec("/..", &up), noErr);
  EXPECT_TRUE(FSSpecEqual(up, root));
  FSSpec parentOfRoot;
  ASSERT_EQ(FSSpecParent(root, &parentOfRoot), noErr);
  EXPECT_EQ(FSSpecPath(parentOfRoot), "/");

  FSSpec top;
  ASSERT_EQ(PathToFSSpec("/tmp", &top), noErr);
  EXPECT_EQ(top.parID, fsRtDirID);

  ScratchFolder dir;
  dir.File("here.txt");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The current folder belongs to the whole process, so results are kept in variables and checked
  // only after it has been restored.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  FSSpec relative;
  const OSErr err = PathToFSSpec("here.txt", &relative);
  FSSpec fromCurrent;
  // A folder id of 0 stands for the current folder here.
  const OSErr err2 = FSMakeFSSpec(0, 0, Str255("here.txt"), &fromCurrent);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(err2, noErr);
  EXPECT_EQ(FSSpecPath(relative), dir / "here.txt");
  EXPECT_TRUE(FSSpecEqual(relative, fromCurrent));
}

}  // namespace
