// What a batch killed midway leaves in the capture folder is recovered as
// the program starts, and the user told in one box what became of it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "ProjectCaptureFixture.h"
#include "capture/StartRecovery.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "support/TestPaths.h"
#include "system/PartFiles.h"
#include "toolbox/FileSpec.h"
#include "ui/testing/UiTestApp.h"

namespace {
namespace fs = std::filesystem;
}  // namespace

// A batch of two clips killed (SIGKILL) while it captures the second: the
// start after it makes a movie of the second clip's frames (under the name
// the capture had, its clip's name not yet taken) and brings the
// batch's log back, both from the folders the preferences name, and says
// so in one box naming the movie, the log and their folder. The first
// clip's movie, complete before the kill, is no news. A second start has
// nothing to tell.
TEST_F(BatchCaptureTest, AStartAfterAKilledBatchRecoversItsCaptureAndLogAndTellsWhich) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the texts
  const std::string folder = bench.Path("");
  const uint8_t first[4] = {1, 0, 5, 0}, second[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "Harbour", first, 30),
                                       Log("A", "Lighthouse", second, 300)};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed well into the second clip (the frames of its pre-roll are heard too).
    int frames = 0;
    doc->SetFrameListener([&](const uint8_t*, uint32_t) {
      if (fs::exists(bench.Path("Harbour.mov")) && ++frames == 200) std::raise(SIGKILL);
    });
    RunLoggedBatch(clips, "Capture");
    _exit(3);  // the batch ended before the kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended before the kill";
  ASSERT_FALSE(fs::exists(bench.Path("Capture.txt")));

  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  prefs.SetWorkFolder(folder);
  std::vector<std::string> told;
  const auto tell = [&told](const std::string& text) { told.push_back(text); };
  const capture::RecoveredCaptures recovered = capture::RecoverCapturesAtStart(tell);
  ASSERT_EQ(told.size(), 1u);
  const std::string& text = told[0];
  ASSERT_EQ(recovered.movies.size(), 1u);
  // The capture had not taken its clip's name yet: the movie keeps the one
  // it was written under, and the box names that.
  const std::string movie = recovered.movies[0];
  EXPECT_EQ(fs::path(movie).parent_path(), fs::path(bench.Path("x")).parent_path());
  EXPECT_NE(text.find("\"" + fs::path(movie).filename().string() + "\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Capture.txt\""), std::string::npos) << text;
  const std::string where = fs::path(folder + "/x").lexically_normal().parent_path().string();
  EXPECT_NE(text.find("The capture folder: " + where), std::string::npos) << text;
  EXPECT_EQ(text.find("Harbour"), std::string::npos) << text;
  EXPECT_EQ(recovered.logs.size(), 1u);
  EXPECT_TRUE(recovered.data.empty());
  // The movie holds the tape's frames from the clip's handles on; the log
  // has the first clip's row.
  EXPECT_GE(bench.ExpectTapeFrames(movie, "A", second, 0), 30);
  const std::string log = testsupport::ReadFileText(bench.Path("Capture.txt"));
  EXPECT_NE(log.find("Captured to 'Harbour.mov'"), std::string::npos) << log;
  EXPECT_TRUE(sys::TempFilesIn(folder).empty());

  told.clear();
  EXPECT_TRUE(capture::RecoverCapturesAtStart(tell).Empty());
  EXPECT_TRUE(told.empty());
  gPreferences = saved;
}

// The folders of the preferences: the work folder, then each media folder
// of the list that is there, each once however it is written.
TEST_F(BatchCaptureTest, TheStartRecoversTheWorkFolderAndTheMediaFoldersOnce) {
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  const std::string work = bench.Path("Work"), media = bench.Path("Media");
  fs::create_directories(work);
  fs::create_directories(media);
  prefs.SetWorkFolder(work);
  NLFSSpecArray list;
  for (const std::string& path : {media, work + "/", bench.Path("Gone"), media + "/."}) {
    FSSpec spec;
    PathToFSSpec(path.c_str(), &spec);
    list.AddSpec(spec);
  }
  prefs.SetFolderList(&list);
  EXPECT_EQ(capture::PreferredCaptureFolders(), (std::vector<std::string>{work, media}));
  gPreferences = saved;
}
