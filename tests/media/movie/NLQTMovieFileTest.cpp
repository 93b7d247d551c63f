#include "media/movie/NLQTMovieFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/Failure.h"
#include "support/FailureCode.h"
#include "support/TempFolder.h"

namespace {

using testsupport::ErrorOf;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  const OSErr err = PathToFSSpec(path, &spec);
  EXPECT_TRUE(err == noErr || err == fnfErr) << path << ": " << err;
  return spec;
}

// A file whose full path is far longer than 63 (and than 255) characters,
// with a leaf name of 200: made, closed, opened, compared and deleted
// without any part of its name lost.
TEST(NLQTMovieFile, LongPathsAreKeptWhole) {
  testsupport::TempFolder folder("moviefile");
  std::string dir = folder.path();
  for (int i = 0; i < 4; ++i) dir += "/" + std::string(60, char('a' + i));
  std::filesystem::create_directories(dir);
  const std::string leaf = std::string(196, 'm') + ".mov";
  const std::string path = dir + "/" + leaf;
  ASSERT_GT(path.size(), 255u);
  const FSSpec spec = SpecOf(path);

  NLQTMovieFile file;
  Movie movie = file.Create(spec);
  ASSERT_NE(movie, nullptr);
  EXPECT_NE(file.GetRefNum(), 0);
  FSSpec back{};
  file.GetFileSpec(&back);
  EXPECT_EQ(FSSpecPath(back), path);
  EXPECT_TRUE(file.IsSameFile(spec));
  DisposeMovie(movie);
  file.Close();
  EXPECT_EQ(file.GetRefNum(), 0);
  EXPECT_TRUE(std::filesystem::exists(path));

  file.Open(fsRdPerm);
  EXPECT_NE(file.GetRefNum(), 0);
  file.Delete();
  EXPECT_EQ(file.GetRefNum(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Deleting what is gone is the file system's failure.
  EXPECT_EQ(ErrorOf([&] { file.Delete(); }), fnfErr);
}

TEST(NLQTMovieFile, CreateReplacesAndCloseIsOnce) {
  testsupport::TempFolder folder("moviefile");
  const std::string path = folder.File("old.mov", std::string(5000, 'x'));
  const FSSpec spec = SpecOf(path);
  NLQTMovieFile file;
  Movie movie = file.Create(spec);
  ASSERT_NE(movie, nullptr);
  DisposeMovie(movie);
  file.Close();
  file.Close();  // closed: nothing happens
  EXPECT_EQ(file.GetRefNum(), 0);
  EXPECT_LT(std::filesystem::file_size(path), 5000u);
  // Opening a file that is not there fails with the movie layer's code.
  NLQTMovieFile missing;
  missing.SetFileSpec(SpecOf(folder / "none.mov"));
  EXPECT_EQ(ErrorOf([&] { missing.Open(fsRdPerm); }), fnfErr);
  EXPECT_EQ(missing.GetRefNum(), 0);
}

TEST(NLQTMovieFile, SameFileByVolumeFolderAndName) {
  testsupport::TempFolder folder("moviefile");
  const FSSpec a = SpecOf(folder / "a.mov");
  NLQTMovieFile one(a), two(a);
  FSSpec fromTwo{};
  two.GetFileSpec(&fromTwo);
  EXPECT_TRUE(one.IsSameFile(fromTwo));
  struct Case {
    const char* what;
    std::string path;
    bool same;
  } cases[] = {
      {"same path", folder / "a.mov", true},
      {"same path written another way", folder / "x/../a.mov", true},
      {"other name", folder / "b.mov", false},
      {"name differing in case", folder / "A.mov", false},
      {"same name, other folder", folder.Folder("sub") + "/a.mov", false},
  };
  for (const Case& c : cases) EXPECT_EQ(one.IsSameFile(SpecOf(c.path)), c.same) << c.what;
}

}  // namespace
