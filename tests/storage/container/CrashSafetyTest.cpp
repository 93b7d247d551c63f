// Saves that survive a crash: a child process updates a container, or
// creates a new one over it, and is killed at points through the save, runs
// out of room under a file size limit, or abandons the save. Afterwards the
// file named must hold its previous bytes and open with its previous
// contents; a save that completes replaces it whole.
#include "ContainerFixture.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cmtest;

namespace {

int gKillAtWrite = -1;  // counts writes down; the write that finds it 0 kills the process

CMSize KillingWrite(CMRefCon refCon, const void* buffer, CMSize elementSize, CMSize count) {
  if (gKillAtWrite >= 0 && gKillAtWrite-- == 0) std::raise(SIGKILL);
  auto write =
      reinterpret_cast<CMWriteStreamHandler>(omfsContainerMetaHandler(nullptr, CMWriteOpType));
  return write(refCon, buffer, elementSize, count);
}

// Counts the package's writes; the one that finds gFailAtWrite 0 fails with
// ENOSPC (a full disk for one write, as when space is freed just after).
int gFailAtWrite = -1;
int gWritesSeen = 0;
int FailingWrite() {
  ++gWritesSeen;
  return gFailAtWrite >= 0 && gFailAtWrite-- == 0 ? ENOSPC : 0;
}

void KillingLabel(CMRefCon, const uint8_t*, uint16_t, uint16_t, uint16_t, uint16_t, CMSize,
                  CMSize) {
  std::raise(SIGKILL);
}

enum class Save { Update, CreateOver };
enum class Stop { WritingValues, WritingTOC, BeforeLabel, FileSizeLimit, Abort, Never };

class CrashSafetyTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    path_ = Path("project");
    CMContainer c = Create(path_);
    ASSERT_NE(c, nullptr);
    Populate(c, "old", 50);
    CMCloseContainer(c);
    old_ = ReadFile(path_);
    c = Open(path_);
    ASSERT_NE(c, nullptr);
    oldTree_ = DumpTree(c);
    CMCloseContainer(c);
  }

  // Objects with one 24-byte value each: a value write apiece.
  static void Populate(CMContainer c, const std::string& text, int objects) {
    CMProperty p = CMRegisterProperty(c, ("OMFI:TEST:" + text).c_str());
    CMType t = CMRegisterType(c, ("omfi:" + text).c_str());
    for (int i = 0; i < objects; ++i) {
      std::string data = text + "-" + std::to_string(i) + std::string(24, '.');
      CMWriteValueData(CMNewValue(CMNewObject(c), p, t), data.data(), 0, 24);
    }
  }

  // The save as the child runs it; answers its exit code when it ends on its own.
  int RunSave(Save save, Stop stop) {
    if (stop == Stop::FileSizeLimit) {
      std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead
      rlimit limit{old_.size() + 4000, old_.size() + 4000};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ContainerHooks()[CMWriteOpType] = reinterpret_cast<CMHandlerAddr>(KillingWrite);
    if (stop == Stop::BeforeLabel)
      ContainerHooks()[CMWriteLblOpType] = reinterpret_cast<CMHandlerAddr>(KillingLabel);
    CMContainer c = save == Save::Update ? Open(path_, kCMReuseFreeSpace) : Create(path_);
    if (!c) return 2;
    if (stop == Stop::WritingValues) gKillAtWrite = 300;  // past the stream's first buffer
    Populate(c, "new", 400);
    if (stop == Stop::Abort) {
      CMAbortContainer(c);
      return 0;
    }
    // Closing writes the new global names (two), then the TOC buffers.
    if (stop == Stop::WritingTOC) gKillAtWrite = 3;
    CMCloseContainer(c);
    if (stop == Stop::FileSizeLimit)
      return Reports().empty() ? 3 : 0;  // the failed writes were reported
    return 0;
  }

  // Runs the save in a child; answers the wait status.
  int SaveInChild(Save save, Stop stop) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) _exit(RunSave(save, stop));
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // The save in this process; answers whether it reported success.
  bool SaveHere(Save save) {
    Reports().clear();
    CMContainer c = save == Save::Update ? Open(path_, kCMReuseFreeSpace) : Create(path_);
    if (!c) return false;
    Populate(c, "new", 400);
    CMCloseContainer(c);
    return Reports().empty();
  }

  size_t FilesBeside() const {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      files += entry.path().filename().string().rfind("project", 0) == 0;
    return files - 1;
  }

  std::string path_;
  Bytes old_;
  std::string oldTree_;
};

TEST_F(CrashSafetyTest, AnInterruptedSaveLeavesThePreviousFile) {
  struct Case {
    const char* name;
    Stop stop;
    bool killed;
  } cases[] = {
      {"killed during value writes", Stop::WritingValues, true},
      {"killed during the TOC", Stop::WritingTOC, true},
      {"killed just before the label", Stop::BeforeLabel, true},
      {"disk full (file size limit)", Stop::FileSizeLimit, false},
      {"abandoned", Stop::Abort, false},
  };
  for (Save save : {Save::Update, Save::CreateOver})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (save == Save::Update ? ", update" : ", new container"));
      int status = SaveInChild(save, k.stop);
      if (k.killed) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      EXPECT_EQ(ReadFile(path_), old_);
      CMContainer c = Open(path_);
      ASSERT_NE(c, nullptr) << FirstError();
      EXPECT_EQ(DumpTree(c), oldTree_);
      CMCloseContainer(c);
    }
}

TEST_F(CrashSafetyTest, ACompletedSaveReplacesTheFileAndLeavesNothingBeside) {
  for (Save save : {Save::Update, Save::CreateOver}) {
    SCOPED_TRACE(save == Save::Update ? "update" : "new container");
    int status = SaveInChild(save, Stop::Never);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    CMContainer c = Open(path_);
    ASSERT_NE(c, nullptr) << FirstError();
    std::string tree = DumpTree(c);
    CMCloseContainer(c);
    EXPECT_NE(tree.find("6E 65 77 2D 33 39 39"), std::string::npos);  // "new-399"
    EXPECT_EQ(tree.find("6F 6C 64 2D") == std::string::npos, save == Save::CreateOver);  // "old-"
    EXPECT_EQ(FilesBeside(), 0u);
  }
}

// One write that fails, at any position of a save (the copy an update starts
// from, a buffer written out on the way to a seek, the TOC, the label): the
// save answers failure and the file keeps its previous bytes, or it answers
// success and holds exactly what a save without the fault writes.
TEST_F(CrashSafetyTest, OneFailedWriteAnywhereNeverLeavesAWrongFile) {
  omfsSetWriteFaultHookForTests(FailingWrite);
  omfsSetStreamWindowForTests(6000);  // small saves still written in many pieces
  for (Save save : {Save::Update, Save::CreateOver}) {
    SCOPED_TRACE(save == Save::Update ? "update" : "new container");
    WriteFile(path_, old_);
    gFailAtWrite = -1;
    gWritesSeen = 0;
    ASSERT_TRUE(SaveHere(save)) << FirstError();
    const Bytes saved = ReadFile(path_);
    const int writes = gWritesSeen;
    ASSERT_GT(writes, 5);
    for (int at = 0; at < writes; ++at) {
      SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes));
      WriteFile(path_, old_);
      gFailAtWrite = at;
      bool answered = SaveHere(save);
      EXPECT_FALSE(answered);
      EXPECT_TRUE(ReadFile(path_) == (answered ? saved : old_));
      EXPECT_EQ(FilesBeside(), 0u);
    }
  }
  omfsSetWriteFaultHookForTests(nullptr);
  omfsSetStreamWindowForTests(0);
}

}  // namespace
