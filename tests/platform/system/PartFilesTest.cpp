#include "system/PartFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TempFolder.h"
#include "system/UserFolders.h"

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PartFiles, TheNamesOfKilledWritesAndNoOthers) {
  struct Case {
    const char* leaf;
    bool leftover;
  } cases[] = {
      {".Programme.mov.4711.part", true},
      {"Show-pr001.mov.part", true},
      {"Capture 1.mov.txt.part", true},
      {"Clip.dv.part", true},
      {"Sound.AIFF.part", true},
      {".Show.mtq.saving.saving-a1B2c3", true},
      {"software.ini.tmp-Xy12Zq", true},
      {"List.edl.saving-4711-3", true},
      {"TempFile-123456789.mov", true},
      // Another program's download, and the user's own files.
      {"holiday.iso.part", false},
      {"film.mkv.part", false},
      {".part", false},
      {"Show.mtq", false},
      {"Show.old.mtq", false},
      {"List.edl.saving-", false},
      {"List.edl.saving-12-", false},
      {"software.ini.tmp-abc", false},
      {"TempFile-x.mov", false},
      {"TempFile-12.mov.keep", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::IsLeftoverName(c.leaf), c.leftover) << c.leaf;
}

TEST(PartFiles, ASweepTakesWhatNoLiveProcessHolds) {
  TempFolder tmp("parts");
  ASSERT_TRUE(tmp.ok());
  tmp.File("Show-pr001.mov.part");
  tmp.File("Show-pr001.mov.part.#Res");
  tmp.File("Show-pr002.mov.part.#Res.new");  // its render is gone too
  tmp.File("List.edl.saving-4711-3");
  tmp.File("Show.mtq", "project");
  tmp.File("film.mkv.part");

  // A live writer in another process holds its file until told to stop.
  const std::string live = tmp / ".Programme.mov.99.part";
  int ready[2], stop[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(stop), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sys::HeldFile hold;
    const char ok = hold.Hold(live) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(stop[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  // Its own file survives the sweep its Hold made.
  EXPECT_EQ(Names(tmp.path()),
            (std::vector<std::string>{".Programme.mov.99.part", "Show.mtq", "film.mkv.part"}));

  tmp.File("Capture 1.mov.txt.part");
  EXPECT_EQ(sys::RemoveLeftovers(tmp.path()), 1);
  EXPECT_TRUE(std::filesystem::exists(live)) << "held by a live process";

  // The writer is killed: its file is a leftover now.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(sys::RemoveLeftovers(tmp.path()), 1);
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"Show.mtq", "film.mkv.part"}));
}

TEST(PartFiles, SyncAndRenamePutsTheFileInPlaceOrLeavesBothAlone) {
  TempFolder tmp("rename");
  ASSERT_TRUE(tmp.ok());
  const std::string part = tmp.File("a.mov.part", "new");
  const std::string target = tmp.File("a.mov", "old");
  EXPECT_EQ(sys::SyncAndRename(part, target), 0);
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(std::filesystem::file_size(target), 3u);
  // Nothing to rename: an error, and the file in place is untouched.
  EXPECT_NE(sys::SyncAndRename(part, target), 0);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(UserFolders, FromTheBaseDirectoryVariablesOrTheHomeFolder) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/u/");
    ScopedEnv cache("XDG_CACHE_HOME", "/cache/u");
    EXPECT_EQ(sys::UserDataFolder(), "/data/u/montaq");
    EXPECT_EQ(sys::UserCacheFolder(), "/cache/u/montaq");
  }
  ScopedEnv home("HOME", "/home/ann");
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    ScopedEnv data("XDG_DATA_HOME", value);
    ScopedEnv cache("XDG_CACHE_HOME", value);
    EXPECT_EQ(sys::UserDataFolder(), "/home/ann/.local/share/montaq");
    EXPECT_EQ(sys::UserCacheFolder(), "/home/ann/.cache/montaq");
  }
  TempFolder tmp("user");
  ASSERT_TRUE(tmp.ok());
  const std::string deep = tmp / "a/b/montaq";
  EXPECT_TRUE(sys::MakeUserFolder(deep));
  EXPECT_TRUE(sys::MakeUserFolder(deep)) << "already there";
  EXPECT_EQ(std::filesystem::status(deep).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
