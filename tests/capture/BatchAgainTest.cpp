// A batch run again over a folder that holds its clips' movies already, a
// batch killed midway, a tape whose sound changes under a clip, clips the
// tape's recording does not hold, and the sound tracks each entry asks for.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "ProjectCaptureFixture.h"
#include "capture/NLBatchCapture.h"
#include "capture/NLRecordDocDV.h"
#include "capture/NLWinLogFile.h"
#include "support/FileBytes.h"
#include "support/ReadMedia.h"
#include "support/TestPaths.h"
#include "system/PartFiles.h"
#include "ui/testing/UiTestApp.h"

namespace {
namespace fs = std::filesystem;

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

// A movie already in the capture folder under a clip's name (a batch run
// again after an interruption, or a clip recaptured) stays as it is; the
// new capture takes a name of its own beside it, and so does each clip of
// the batch that has the same name.
TEST_F(BatchCaptureTest, ABatchRunAgainKeepsTheMoviesThereAndNamesItsOwnBesideThem) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  WriteTextFile(bench.Path("a1.mov"), "an earlier capture");
  WriteTextFile(bench.Path("a1-1.mov"), "another");
  const uint8_t first[4] = {1, 0, 5, 0}, second[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", first, 20), Log("A", "a1", second, 20)};
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(summary.captured, 2);
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("a1.mov")), "an earlier capture");
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("a1-1.mov")), "another");
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("a1-2.mov"), "A", first, 0), 20);
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("a1-3.mov"), "A", second, 0), 20);
  for (NLMediaObject* clip : clips) EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy());
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  EXPECT_NE(text.find("Captured to 'a1-2.mov'"), std::string::npos) << text;
  EXPECT_NE(text.find("Captured to 'a1-3.mov'"), std::string::npos) << text;
}

// A batch killed midway (the program ended by the system, the power cut)
// has written the rows of the clips it named: the next start brings its
// log back under its name, a sweep of the folder before that (a project
// saved there) leaving it alone; a log that took the name since stays.
TEST_F(BatchCaptureTest, AKilledBatchsLogComesBackWithTheRowsOfTheClipsItNamed) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const std::string folder = bench.Path("");
  for (const bool nameTaken : {false, true}) {
    SCOPED_TRACE(nameTaken ? "a log has the name since" : "the name is free");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
      log.Open(bench.Path("Capture"));
      if (log.WriteHeader("Project")) log.LogEntry24605({"a1", 108000, 108030}, "a1.mov");
      std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string log = bench.Path("Capture.txt"), beside = bench.Path("Capture 2.txt");
    EXPECT_FALSE(fs::exists(log));
    if (nameTaken) WriteTextFile(log, "a later batch's log");
    sys::RemoveLeftovers(folder);
    doc->RecoverCaptures();
    const std::string text = testsupport::ReadFileText(nameTaken ? beside : log);
    EXPECT_NE(text.find("Batch capture of 'Project'"), std::string::npos) << text;
    EXPECT_NE(text.find("a1"), std::string::npos) << text;
    EXPECT_NE(text.find("Captured to 'a1.mov'"), std::string::npos) << text;
    if (nameTaken) {
      EXPECT_EQ(testsupport::ReadFileText(log), "a later batch's log");
    }
    EXPECT_TRUE(sys::TempFilesIn(folder).empty());
    fs::remove(log);
    fs::remove(beside);
  }
}
