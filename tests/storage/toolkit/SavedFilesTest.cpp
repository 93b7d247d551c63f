// Which file a toolkit save replaces and what the new file keeps: links
// followed, other hard names left with the previous bytes, mode and owner
// kept, read-only files refused, long names, what killed saves left beside,
// and the codes an open that cannot start answers.
#include "ToolkitFixture.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SavedFilesTest : public ToolkitFixture {
 protected:
  // A 1.x file holding one sequence named `name`.
  void MakeFile(const std::string& path, const char* name) {
    omfHdl_t file = nullptr;
    ASSERT_EQ(omfsCreateFile(path.c_str(), session_, kOmfRev1x, &file), OM_ERR_NONE);
    omfObject_t seq = NewObject(file, "SEQU");
    ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, seq), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteString(file, seq, 26, name), OM_ERR_NONE);
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  }

  // Renames the file's sequence through a modify.
  omfErr_t Rename(const std::string& path, const char* name) {
    omfHdl_t file = nullptr;
    if (omfErr_t err = omfsModifyFile(path.c_str(), session_, &file)) return err;
    omfObject_t seq = nullptr;
    omfsGetNthObjRefArray(file, file->head, 49, &seq, 1);
    omfsWriteString(file, seq, 26, name);
    return omfsCloseFile(file);
  }

  std::string NameIn(const std::string& path) {
    omfHdl_t file = nullptr;
    if (omfsOpenFile(path.c_str(), session_, &file) != OM_ERR_NONE) return "(unreadable)";
    omfObject_t seq = nullptr;
    char name[16] = {};
    omfsGetNthObjRefArray(file, file->head, 49, &seq, 1);
    omfsReadString(file, seq, 26, name, sizeof name);
    omfsCloseFile(file);
    return name;
  }

  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SavedFilesTest, ASaveThroughALinkReplacesTheFileItNames) {
  std::filesystem::create_directory(Path("real"));
  MakeFile(Path("real/p.omf"), "old");
  ASSERT_EQ(::symlink("real/p.omf", Path("link.omf").c_str()), 0);
  ASSERT_EQ(Rename(Path("link.omf"), "new"), OM_ERR_NONE);
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.omf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(NameIn(Path("real/p.omf")), "new");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"link.omf", "real"}));
  EXPECT_EQ(Listing(Path("real")), (std::vector<std::string>{"p.omf"}));
}

// The rule for other names: the save replaces the name it was given; a hard
// link elsewhere keeps the previous bytes, as the project's backup does.
TEST_F(SavedFilesTest, OtherHardNamesKeepThePreviousBytes) {
  MakeFile(Path("p.omf"), "old");
  ASSERT_EQ(::link(Path("p.omf").c_str(), Path("other.omf").c_str()), 0);
  ASSERT_EQ(Rename(Path("p.omf"), "new"), OM_ERR_NONE);
  EXPECT_EQ(NameIn(Path("p.omf")), "new");
  EXPECT_EQ(NameIn(Path("other.omf")), "old");
}

TEST_F(SavedFilesTest, ASaveKeepsModeOwnerAndGroup) {
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
  } cases[] = {{0600, 1234, 5678}, {0640, 0, 5678}, {0664, 1234, 0}, {0644, 0, 0}};
  MakeFile(Path("p.omf"), "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode));
    bool mayChown = ::geteuid() == 0;
    ASSERT_EQ(::chmod(Path("p.omf").c_str(), c.mode), 0);
    if (mayChown) {
      ASSERT_EQ(::chown(Path("p.omf").c_str(), c.owner, c.group), 0);
    }
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(Path("p.omf").c_str(), &before), 0);
    ASSERT_EQ(Rename(Path("p.omf"), "new"), OM_ERR_NONE);
    ASSERT_EQ(::stat(Path("p.omf").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}

TEST_F(SavedFilesTest, AReadOnlyFileIsNotReplaced) {
  MakeFile(Path("p.omf"), "old");
  ASSERT_EQ(::chmod(Path("p.omf").c_str(), 0444), 0);
  const std::vector<uint8_t> before = Bytes(Path("p.omf"));
  for (bool modify : {true, false}) {
    SCOPED_TRACE(modify ? "modify" : "new file over it");
    omfHdl_t file = nullptr;
    omfErr_t err = modify ? omfsModifyFile(Path("p.omf").c_str(), session_, &file)
                          : omfsCreateFile(Path("p.omf").c_str(), session_, kOmfRev1x, &file);
    EXPECT_EQ(err, OM_ERR_OPEN_FAILED);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(Bytes(Path("p.omf")), before);
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"p.omf"}));
  }
}

// A name as long as the folder allows still saves: the file beside takes a
// shorter name.
TEST_F(SavedFilesTest, ALongNameSaves) {
  const std::string path = Path(std::string(250, 'n') + ".omf");
  MakeFile(path, "old");
  ASSERT_EQ(Rename(path, "new"), OM_ERR_NONE);
  EXPECT_EQ(NameIn(path), "new");
  EXPECT_EQ(Listing(dir_).size(), 1u);
}

TEST_F(SavedFilesTest, StaleSavesGoAndLiveOnesStay) {
  static const char kStale[] = ".montaq-p.omf.999999999-AAAAAAAAAA.mqtmp",
                    kLive[] = ".montaq-p.omf.999999999-LIVE000000.mqtmp",
                    kOtherStale[] = ".montaq-other.omf.999999999-BBBBBBBBBB.mqtmp";
  MakeFile(Path("p.omf"), "old");
  MakeFile(Path("other.omf"), "other");
  for (bool modify : {false, true}) {
    SCOPED_TRACE(modify ? "saving" : "opening");
    // Saves whose process is gone; another program's file.
    for (const char* name : {kStale, kLive, kOtherStale, "p.omf.saving-AAAAAA"})
      std::ofstream(Path(name)) << "left over";
    int live = ::open(Path(kLive).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);  // a save in progress holds its file
    if (modify) {
      ASSERT_EQ(Rename(Path("p.omf"), "new"), OM_ERR_NONE);
    } else {
      EXPECT_EQ(NameIn(Path("p.omf")), "old");
    }
    ::close(live);
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{kLive, "other.omf", "p.omf",
                                                       "p.omf.saving-AAAAAA"}));
    std::filesystem::remove(Path(kLive));
    std::filesystem::remove(Path("p.omf.saving-AAAAAA"));
  }
}

// An open that cannot start says why: a missing file is not found; a file
// that is there but cannot be saved beside (a folder this process may not
// write) is a failed open.
TEST_F(SavedFilesTest, AnOpenThatCannotStartSaysWhy) {
  std::filesystem::create_directory(Path("locked"));
  MakeFile(Path("locked/p.omf"), "old");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(Path("locked/p.omf").c_str(), 0666), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // As root every folder is writable: look as somebody else.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
    omfHdl_t file = nullptr;
    if (omfsModifyFile(Path("missing.omf").c_str(), session_, &file) != OM_ERR_FILE_NOT_FOUND)
      _exit(11);
    omfErr_t err = omfsModifyFile(Path("locked/p.omf").c_str(), session_, &file);
    _exit(err == OM_ERR_OPEN_FAILED ? 0 : err == OM_ERR_FILE_NOT_FOUND ? 12 : 13);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ::chmod(Path("locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
