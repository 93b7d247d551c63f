#include "system/PartFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "system/Paths.h"
#include "system/UserFolders.h"

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A child process that runs `body` and then waits until the parent writes
// to it (or is killed); the parent reads one byte it wrote first.
struct Child {
  pid_t pid = -1;
  int ready[2] = {-1, -1}, stop[2] = {-1, -1};
  template <typename F>
  char Start(F body) {
    if (pipe(ready) != 0 || pipe(stop) != 0) return 0;
    pid = fork();
    if (pid == 0) {
      const char said = body();
      (void)!write(ready[1], &said, 1);
      char c;
      (void)!read(stop[0], &c, 1);
      _exit(0);
    }
    char said = 0;
    if (pid < 0 || read(ready[0], &said, 1) != 1) return 0;
    return said;
  }
  void End(int signal) {
    if (pid <= 0) return;
    if (signal) kill(pid, signal);
    (void)!write(stop[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  ~Child() {
    End(SIGKILL);
    for (int fd : {ready[0], ready[1], stop[0], stop[1]})
      if (fd >= 0) close(fd);
  }
};

TEST(PartFiles, OnlyTheProgramsOwnTemporaryNamesCount) {
  const std::string ours = sys::NameOf(sys::TempPathFor("/folder/Show.mtq"));
  long maker = 0;
  ASSERT_TRUE(sys::IsTempName(ours, &maker)) << ours;
  EXPECT_EQ(maker, long(getpid()));
  EXPECT_NE(ours, sys::NameOf(sys::TempPathFor("/folder/Show.mtq"))) << "a new name each time";
  EXPECT_EQ(sys::FolderOf(sys::TempPathFor("/folder/Show.mtq")), "/folder");
  struct Case {
    std::string leaf;
    bool ours;
  } cases[] = {
      {ours + ".#Res", true},
      {ours + ".#Res.new", true},
      {ours + ".#Cix", true},
      {ours + ".#Cix.new", true},
      {".montaq-List.edl.4711-a1B2c3D4e5.mqtmp", true},
      // Other programs' files, whatever they look like, and our earlier names.
      {"x.mov.part", false},
      {"movie.mov.part", false},
      {"x.tmp-abc123", false},
      {"report.tmp-a1B2c3", false},
      {"TempFile-3.mov", false},
      {".Programme.mov.4711.part", false},
      {"List.edl.saving-4711-3", false},
      {"Show.mtq", false},
      {ours + ".keep", false},
      {".montaq-List.edl.4711-a1B2c3.mqtmp", false},
      {".montaq-List.edl.-a1B2c3D4e5.mqtmp", false},
      {".montaq-List.edl.47x1-a1B2c3D4e5.mqtmp", false},
      {"montaq-List.edl.4711-a1B2c3D4e5.mqtmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::IsTempName(c.leaf), c.ours) << c.leaf;

  // A long name is cut short to fit, side files too.
  TempFolder tmp("names");
  ASSERT_TRUE(tmp.ok());
  const std::string longName = tmp / (std::string(120, 'a') + std::string(60, '\xC3') + ".mov");
  const std::string temp = sys::TempPathFor(longName);
  EXPECT_TRUE(sys::IsTempName(sys::NameOf(temp)));
  EXPECT_LE(sys::NameOf(temp + ".#Res.new").size(), 255u);
  EXPECT_TRUE(std::ofstream(temp + ".#Res.new").good());
}

TEST(PartFiles, ASweepRemovesOnlyOurFilesWhoseMakerIsGone) {
  TempFolder tmp("parts");
  ASSERT_TRUE(tmp.ok());
  // Other programs' files: a download another process has open, and names
  // like the ones temporary files often have.
  const std::string download = tmp / "x.mov.part";
  Child browser;
  ASSERT_EQ(browser.Start([&] {
    const int fd = open(download.c_str(), O_WRONLY | O_CREAT, 0644);
    return fd >= 0 ? 'y' : 'n';
  }), 'y');
  for (const char* name : {"x.tmp-abc123", "TempFile-3.mov", ".Programme.mov.4711.part", "Show.mtq"})
    tmp.File(name);

  // Ours: this process's own finished file (not held any more), a live
  // writer's file, a finished one of a process still running, and what a
  // killed writer and a writer that ended left.
  const std::string own = sys::TempPathFor(tmp / "Own.mov");
  std::ofstream(own) << "done";
  Child writer, finished, killed, ended;
  ASSERT_EQ(writer.Start([&] {
    static sys::HeldFile hold;
    return hold.HoldBeside(tmp / "Live.mov") ? 'y' : 'n';
  }), 'y');
  ASSERT_EQ(finished.Start([&] {
    std::ofstream(sys::TempPathFor(tmp / "Done.mov")) << "done";
    return 'y';
  }), 'y');
  ASSERT_EQ(killed.Start([&] {
    static sys::HeldFile hold;
    return hold.HoldBeside(tmp / "Killed.mov") &&
                   std::ofstream(hold.Path() + ".#Res").good() ? 'y' : 'n';
  }), 'y');
  ASSERT_EQ(ended.Start([&] {
    std::ofstream(sys::TempPathFor(tmp / "Ended.mov")) << "done";
    return 'y';
  }), 'y');
  const auto before = Names(tmp.path());
  ASSERT_EQ(before.size(), 11u);
  EXPECT_EQ(sys::RemoveLeftovers(tmp.path()), 0);
  EXPECT_EQ(Names(tmp.path()), before);

  killed.End(SIGKILL);
  ended.End(0);
  EXPECT_EQ(sys::RemoveLeftovers(tmp.path()), 3) << "two files and a side file";
  const auto after = Names(tmp.path());
  EXPECT_EQ(after.size(), 8u);
  for (const std::string& name : after)
    EXPECT_TRUE(name.find("Killed") == std::string::npos && name.find("Ended") == std::string::npos)
        << name;
  for (const char* name : {"x.mov.part", "x.tmp-abc123", "TempFile-3.mov", "Show.mtq"})
    EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(own));
  browser.End(0);
  writer.End(0);
  finished.End(0);
}

// A capture cut short is kept while its index is beside it, or once it
// has begun as a capture does (a 'free' atom at its head) before its first
// index was written: its recovery makes a movie of it. Any other leftover
// without an index, and an index without its capture, go. The name it was
// to take is read back from its own.
TEST(PartFiles, ASweepLeavesACaptureCutShortToItsRecovery) {
  TempFolder tmp("captures");
  ASSERT_TRUE(tmp.ok());
  const std::string gone = ".99999999-";  // a process that is no more
  const std::string indexed = ".montaq-Cap 1.mov" + gone + "a1B2c3D4e5.mqtmp";
  const std::string pending = ".montaq-Cap 2.mov" + gone + "b1B2c3D4e5.mqtmp";
  const std::string bare = ".montaq-Cap 3.mov" + gone + "c1B2c3D4e5.mqtmp";
  const std::string orphan = ".montaq-Cap 4.mov" + gone + "d1B2c3D4e5.mqtmp.#Cix";
  const std::string begun = ".montaq-Cap 5.mov" + gone + "e1B2c3D4e5.mqtmp";
  // A file its writer marked for its own recovery (a log) stays too; a
  // mark without its file goes.
  const std::string marked = ".montaq-Cap.txt" + gone + "g1B2c3D4e5.mqtmp";
  const std::string lostMark = ".montaq-Cap 2.txt" + gone + "f1B2c3D4e5.mqtmp" + sys::kRecoverTail;
  for (const std::string& name : {indexed, indexed + ".#Cix", pending, pending + ".#Cix.new", bare,
                                  orphan, marked, marked + sys::kRecoverTail, lostMark})
    tmp.File(name);
  tmp.File(begun, std::string("\0\0\x10\x08" "free", 8) + std::string(4096, '\x1F'));
  EXPECT_TRUE(sys::IsLeftover(tmp / bare));
  EXPECT_FALSE(sys::IsLeftover(sys::TempPathFor(tmp / "Mine.mov"))) << "a live maker's";
  EXPECT_EQ(sys::RemoveLeftovers(tmp.path()), 3);
  std::vector<std::string> kept = {indexed, indexed + ".#Cix", pending, pending + ".#Cix.new",
                                   begun, marked, marked + sys::kRecoverTail};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(tmp.path()), kept);
  EXPECT_EQ(sys::TempTargetName(indexed), "Cap 1.mov");
  EXPECT_EQ(sys::TempTargetName(sys::NameOf(sys::TempPathFor("/f/a.b.c"))), "a.b.c");
  EXPECT_EQ(sys::TempTargetName(indexed + ".#Cix"), "");
  EXPECT_EQ(sys::TempTargetName("Cap 1.mov.part"), "");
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

  // Never onto a file that is there: the free name beside it instead.
  const std::string again = tmp.File("b.part", "newer");
  EXPECT_EQ(sys::SyncAndRenameNew(again, target), EEXIST);
  EXPECT_EQ(std::filesystem::file_size(target), 3u);
  tmp.File("a-1.mov", "taken");
  const std::string free = sys::FreeName(tmp.path(), "a", ".mov");
  EXPECT_EQ(free, tmp / "a-2.mov");
  EXPECT_EQ(sys::SyncAndRenameNew(again, free), 0);
  EXPECT_FALSE(std::filesystem::exists(again));
  EXPECT_EQ(std::filesystem::file_size(free), 5u);
  EXPECT_EQ(sys::FreeName(tmp.path(), "c", ".mov"), tmp / "c.mov");
}

// A temporary file is made as any program makes a file: its mode is what
// the user's umask leaves of rw-rw-rw-, so the file it becomes is too.
TEST(PartFiles, TemporaryFilesAreMadeAsTheUmaskSays) {
  TempFolder tmp("modes");
  ASSERT_TRUE(tmp.ok());
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077), mode_t(0)}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    std::string name;
    const int fd = sys::CreateTempBeside(tmp / "a.mov", &name);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    ::close(fd);
    ::unlink(name.c_str());
  }
  ::umask(saved);
}

// A free name for a name longer than the folder takes is cut short on a
// character's boundary, its number and extension kept whole.
TEST(PartFiles, AFreeNameFitsTheFolderLimitOnNames) {
  TempFolder tmp("long");
  ASSERT_TRUE(tmp.ok());
  std::string name;
  while (name.size() < 300) name += "\xE6\x97\xA5";  // a character of three bytes
  for (const char* extension : {".mov", ".txt", ""}) {
    SCOPED_TRACE(extension);
    std::vector<std::string> made;
    for (int n = 0; n < 3; ++n) {
      const std::string path = sys::FreeName(tmp.path(), name, extension);
      const std::string leaf = sys::NameOf(path);
      EXPECT_LE(leaf.size(), size_t(NAME_MAX));
      EXPECT_GT(leaf.size(), size_t(NAME_MAX) - 6);
      const std::string ending = std::string(n == 0 ? "" : "-" + std::to_string(n)) + extension;
      ASSERT_EQ(leaf.substr(leaf.size() - ending.size()), ending);
      const std::string stem = leaf.substr(0, leaf.size() - ending.size());
      EXPECT_EQ(stem.size() % 3, 0u) << "cut between characters";
      EXPECT_EQ(name.compare(0, stem.size(), stem), 0);
      ASSERT_TRUE(std::ofstream(path) << "x") << path;
      made.push_back(path);
    }
    for (const std::string& path : made) std::filesystem::remove(path);
  }
}

// A file whose writer holds it all the time it writes is a leftover once
// no process holds it, whatever process number its name bears: a number
// may belong to another process by then, even a live one (this one here).
TEST(PartFiles, AFileNoProcessHoldsIsUnheldWhateverNumberItBears) {
  TempFolder tmp("held");
  ASSERT_TRUE(tmp.ok());
  const std::string mine = sys::TempPathFor(tmp / "a.mov");  // this process's number
  std::ofstream(mine) << "left";
  EXPECT_FALSE(sys::IsLeftover(mine));  // by the number alone: a live maker
  EXPECT_TRUE(sys::IsUnheld(mine));
  sys::HeldFile held;
  ASSERT_TRUE(held.Hold(mine));
  EXPECT_FALSE(sys::IsUnheld(mine));
  held.Release();
  EXPECT_TRUE(sys::IsUnheld(mine));
  // Held by another process.
  Child writer;
  std::string name;
  ASSERT_EQ(writer.Start([&] {
    const int fd = sys::CreateTempBeside(tmp / "b.mov", &name);
    return fd >= 0 ? 'y' : 'n';
  }), 'y');
  std::string theirs;
  for (const std::string& leaf : sys::TempFilesIn(tmp.path()))
    if (leaf.find("b.mov") != std::string::npos) theirs = tmp / leaf;
  ASSERT_FALSE(theirs.empty());
  EXPECT_FALSE(sys::IsUnheld(theirs));
  writer.End(SIGKILL);
  EXPECT_TRUE(sys::IsUnheld(theirs));
  // Not one of the program's names: never.
  EXPECT_FALSE(sys::IsUnheld(tmp.File("plain.mov", "x")));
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
