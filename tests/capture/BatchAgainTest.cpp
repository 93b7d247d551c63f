// A batch run again over a folder that holds its clips' movies already, a
// batch killed midway, a tape whose sound changes under a clip, clips the
// tape's recording does not hold, and the sound tracks each entry asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProjectCaptureFixture.h"
#include "SyncWatch.h"
#include "app/project/ClipRows.h"
#include "capture/NLBatchCapture.h"
#include "capture/NLBatchList.h"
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
  const LoggedBatch batch = RunLoggedBatch(clips);
  EXPECT_EQ(batch.summary.captured, 2);
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("a1.mov")), "an earlier capture");
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("a1-1.mov")), "another");
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("a1-2.mov"), "A", first, 0), 20);
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("a1-3.mov"), "A", second, 0), 20);
  for (NLMediaObject* clip : clips) EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy());
  const std::string& text = batch.log;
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

namespace {

// A power cut after any sync of a file in the folder: what the disk holds
// of the folder's names is what it held at the folder's last sync (and
// before any). Checks, at each such moment, that a batch's log whose rows
// are on the disk is there under its temporary name with its recovery
// mark (else the next start cannot bring it back), and that every movie a
// row on the disk names is there under its name.
struct PowerCuts {
  explicit PowerCuts(const std::string& folder) : folder_(fs::canonical(folder).string()) {
    durable_ = Names();
    self_ = this;
    gWatchSync = [](int fd) { self_->Synced(fd); };
  }
  ~PowerCuts() { gWatchSync = nullptr; }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.insert(e.path().filename());
    return names;
  }

  void Synced(int fd) {
    char link[4096];
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link);
    if (n <= 0) return;
    const std::string path(link, size_t(n));
    std::lock_guard<std::mutex> lock(mutex_);
    if (path == folder_) {
      durable_ = Names();
      return;
    }
    if (fs::path(path).parent_path() != folder_) return;
    // The bytes of this file reach the disk: a cut just after.
    const std::string leaf = fs::path(path).filename();
    const std::string target = sys::TempTargetName(leaf);
    if (target.size() < 4 || target.substr(target.size() - 4) != ".txt") return;
    ++cuts;
    if (!durable_.count(leaf) || !durable_.count(leaf + sys::kRecoverTail)) {
      failures += "a cut after a row leaves the log " +
                  std::string(durable_.count(leaf) ? "without its mark\n" : "without a name\n");
      return;
    }
    const std::string text = testsupport::ReadFileText(path);
    for (size_t at = 0; (at = text.find("Captured to '", at)) != std::string::npos;) {
      at += 13;
      const std::string movie = text.substr(at, text.find('\'', at) - at);
      if (!durable_.count(movie)) failures += "a cut loses the movie " + movie + "\n";
    }
  }

  int cuts = 0;
  std::string failures;

 private:
  static inline PowerCuts* self_ = nullptr;
  std::string folder_;
  std::mutex mutex_;
  std::set<std::string> durable_;
};

}  // namespace

// A power cut at any step of a batch loses neither its log nor a movie the
// log names: from the log's first row on, its name and its recovery mark
// are on the disk together, and each movie is under its name before its
// row is.
TEST_F(BatchCaptureTest, APowerCutAtAnyStepKeepsTheBatchsMoviesAndItsLogTogether) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t first[4] = {1, 0, 5, 0}, second[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", first, 20), Log("A", "a2", second, 20)};
  PowerCuts cuts(bench.Path(""));
  const LoggedBatch batch = RunLoggedBatch(clips);
  EXPECT_EQ(batch.summary.captured, 2);
  EXPECT_GE(cuts.cuts, 3);  // the header and a row for each clip
  EXPECT_EQ(cuts.failures, "");
}

// A log that another program made under the batch's name while the batch
// ran stays as it was: the batch's log takes a name of its own beside it.
TEST_F(BatchCaptureTest, ABatchsLogNeverEndsOverAFileMadeUnderItsNameMeanwhile) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Capture"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  log.LogEntry24605({"a1", 108000, 108030}, "a1.mov");
  WriteTextFile(bench.Path("Capture.txt"), "another program's file");
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("Capture.txt")), "another program's file");
  EXPECT_EQ(log.GetLogPath(), bench.Path("Capture 2.txt"));
  EXPECT_NE(testsupport::ReadFileText(log.GetLogPath()).find("Captured to 'a1.mov'"),
            std::string::npos);
  // Its own log, written again, it replaces.
  ASSERT_TRUE(log.WriteHeader("Again"));
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(log.GetLogPath(), bench.Path("Capture 2.txt"));
  EXPECT_NE(testsupport::ReadFileText(log.GetLogPath()).find("Again"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFileText(bench.Path("Capture.txt")), "another program's file");
}

// A batch killed by a process whose number belongs to a live process by
// the next start (numbers are handed out again after a restart) still has
// its log brought back: no process holds it.
TEST_F(BatchCaptureTest, AKilledBatchsLogComesBackUnderANumberALiveProcessHasNow) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const std::string folder = bench.Path("");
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
  // Its files, renamed as if this (live) process had made them.
  const std::string killed = "." + std::to_string(child) + "-";
  const std::string alive = "." + std::to_string(::getpid()) + "-";
  for (const std::string& leaf : sys::TempFilesIn(folder)) {
    std::string renamed = leaf;
    renamed.replace(renamed.find(killed), killed.size(), alive);
    fs::rename(folder + "/" + leaf, folder + "/" + renamed);
  }
  doc->RecoverCaptures();
  const std::string text = testsupport::ReadFileText(bench.Path("Capture.txt"));
  EXPECT_NE(text.find("Captured to 'a1.mov'"), std::string::npos) << text;
  EXPECT_TRUE(sys::TempFilesIn(folder).empty());
}

// A clip's name the folder cannot take whole (longer than a file's name
// may be) still names its movie, cut short on a character's boundary with
// its extension kept, and the clip is online; a name beginning with a dot
// makes a movie the folder shows.
TEST_F(BatchCaptureTest, AClipsNameTooLongOrHiddenStillNamesAVisibleMovie) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  std::string longName;
  while (longName.size() < 300) longName += "\xC3\xA9t\xC3\xA9 ";  // "été " in UTF-8
  const uint8_t first[4] = {1, 0, 5, 0}, second[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", longName, first, 20),
                                       Log("A", ".hidden", second, 20)};
  const LoggedBatch batch = RunLoggedBatch(clips);
  EXPECT_EQ(batch.summary.captured, 2);
  for (NLMediaObject* clip : clips) EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy());
  std::vector<std::string> movies;
  for (const auto& e : fs::directory_iterator(bench.Path("")))
    if (e.path().extension() == ".mov") movies.push_back(e.path().filename());
  std::sort(movies.begin(), movies.end());
  ASSERT_EQ(movies.size(), 2u);
  EXPECT_EQ(movies[0], "hidden.mov");
  const std::string& cut = movies[1];
  EXPECT_LE(cut.size(), size_t(NAME_MAX));
  EXPECT_GT(cut.size(), size_t(NAME_MAX) - 8);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".mov");
  const std::string stem = cut.substr(0, cut.size() - 4);
  EXPECT_EQ(longName.compare(0, stem.size(), stem), 0) << "a beginning of the clip's name";
  // Cut between characters: what follows in the name begins one.
  EXPECT_NE(static_cast<unsigned char>(longName[stem.size()]) & 0xC0, 0x80);

  // A second movie of the long name takes the next number, cut to fit as well.
  const std::string again = bench.Path("again.mov");
  WriteTextFile(again, "a movie");
  const std::string named = NLRecordDoc::MoveToFreeName(again, bench.Path(""), longName);
  ASSERT_FALSE(named.empty());
  const std::string leaf = fs::path(named).filename();
  EXPECT_LE(leaf.size(), size_t(NAME_MAX));
  EXPECT_EQ(leaf.substr(leaf.size() - 6), "-1.mov");
  EXPECT_EQ(testsupport::ReadFileText(named), "a movie");
}

// A clip over the tape's change of sound (48 kHz, then 32 kHz of four
// channels) under "Sound change: Discard the capture" is not kept, in a
// batch as from the capture window; reported or ignored, it is kept. The
// batch's log says what became of it either way.
TEST_F(BatchCaptureTest, ASoundChangeUnderAClipIsHandledAsThePolicySays) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t in[4] = {1, 0, 5, 0};
  bench.ChangeSound("A", in, 10, 32000, true);
  const int32_t from = dvlib::FrameCount(&context, in);
  for (const int policy : {0, 1, 2}) {
    SCOPED_TRACE(policy);
    NLCapturePolicy p;
    p.audioChange = policy;
    doc->SetPolicy(p);
    // From the capture window: In to Out.
    bench.Insert("A");
    doc->SetIn(from);
    doc->SetOut(from + 30);
    const NLCaptureResult r = doc->CaptureRange();
    const std::string name = "range" + std::to_string(policy);
    NLMediaObject* kept = r.path.empty() ? nullptr : doc->NameCapturedFile(*editor, r, name, 1);
    EXPECT_EQ(kept != nullptr, policy != 2);
    EXPECT_EQ(fs::exists(bench.Path(name + ".mov")), policy != 2);

    // Capture now, the deck playing over the change.
    ASSERT_EQ(doc->Device().SeekExact(from), 0);
    ASSERT_EQ(doc->Device().Transport(capture::kCmdPlay), 0);
    const NLCaptureResult now = doc->CaptureNow(30);
    const std::string nowName = "now" + std::to_string(policy);
    EXPECT_TRUE(now.stats.audioChange || now.path.empty());
    NLMediaObject* nowKept =
        now.path.empty() ? nullptr : doc->NameCapturedFile(*editor, now, nowName, 1);
    EXPECT_EQ(nowKept != nullptr, policy != 2);
    EXPECT_EQ(fs::exists(bench.Path(nowName + ".mov")), policy != 2);

    // In a batch.
    const std::string clipName = "batch" + std::to_string(policy);
    NLMediaObject* clip = Log("A", clipName, in, 30);
    const LoggedBatch batch = RunLoggedBatch({clip}, "Batch " + std::to_string(policy));
    EXPECT_EQ(batch.summary.captured, policy != 2 ? 1 : 0);
    EXPECT_EQ(clip->GetRefMediaObject()->IsDummy(), policy == 2);
    EXPECT_EQ(fs::exists(bench.Path(clipName + ".mov")), policy != 2);
    const std::string& text = batch.log;
    EXPECT_NE(text.find(policy == 2 ? "Deleted: the sound changed at 01:00:05;10 during the capture"
                                    : "The sound changed during the capture of '" + clipName +
                                          ".mov'"),
              std::string::npos)
        << text;
  }
}

// Clips past the end of the tape's recording are not captured, each for
// the one true reason; a clip right after the recording's start is
// captured with what pre-roll the tape holds, and the log does not call
// that a jump of the timecode.
TEST_F(BatchCaptureTest, ClipsTheRecordingDoesNotHoldAreToldWhy) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t start[4] = {1, 0, 1, 0}, past1[4] = {1, 0, 45, 0}, past2[4] = {1, 0, 50, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "start", start, 20), Log("A", "past1", past1, 20),
                                       Log("A", "past2", past2, 20)};
  const LoggedBatch batch = RunLoggedBatch(clips);
  EXPECT_EQ(batch.summary.captured, 1);
  const std::string& text = batch.log;
  EXPECT_EQ(text.find("jumps within"), std::string::npos) << text;
  EXPECT_NE(text.find("(the recording starts, or its timecode jumps, within it)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("before the out point"), std::string::npos) << text;
  ASSERT_EQ(batch.summary.notCaptured.size(), 2u);
  for (const NLBatchSummary::Missed& m : batch.summary.notCaptured) {
    SCOPED_TRACE(m.clip);
    EXPECT_NE(m.why.find("Not captured: the tape's recording ends at 01:00:39;29, before the "
                         "clip's in point."),
              std::string::npos)
        << m.why;
    EXPECT_NE(text.find(m.why), std::string::npos) << text;
  }
}

// Each entry of a batch list is captured with the sound tracks it asks
// for, whatever the capture window is set to: from a tape of four
// channels, A3A4 takes channels 3 and 4, A1234 all four, A1A2 the first
// pair; a clip logged in the capture window keeps the setting it was
// logged with. The capture window's setting is the same after the batch.
TEST_F(BatchCaptureTest, EachClipIsCapturedWithTheTracksItsEntryAsksFor) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the track labels
  bench.SetSound("A", 32000, true);
  const std::string path = bench.Path("tracks.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\r\nProject Entries=3\r\nData\r\n"
           "three four\tA\t01:00:05;00\t01:00:06;00\tVA3A4\t\r\n"
           "all four\tA\t01:00:08;00\t01:00:09;00\tVA1234\t\r\n"
           "one two\tA\t01:00:11;00\t01:00:12;00\tVA1A2\t\r\n";
  }
  BatchListRefusal refusal;
  ASSERT_EQ(ImportBatchList(*editor, path, &refusal), 0);
  doc->SetAudioMode(6);  // channel 3 alone
  const uint8_t logged[4] = {1, 0, 14, 0};
  doc->SetIn(dvlib::FrameCount(&context, logged));
  doc->SetOut(dvlib::FrameCount(&context, logged) + 30);
  doc->SetAudioMode(7);  // channel 4 alone, as it is logged
  ASSERT_NE(doc->LogClip(*editor, "A", "four alone", 1), nullptr);
  doc->SetAudioMode(6);
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  const NLBatchSummary summary =
      BatchCapture(*editor, *doc, CollectBatchClips(*editor, kBatchCurrentBin, {}), options);
  EXPECT_EQ(summary.captured, 4);
  EXPECT_EQ(doc->AudioMode(), 6);
  struct Case {
    const char* clip;
    int channels;
    const char* note;  // null: all four taken, nothing to tell
  } cases[] = {{"three four", 2, "channels 3 and 4 went into the movie"},
               {"all four", 4, nullptr},
               {"one two", 2, "channels 1 and 2 went into the movie"},
               {"four alone", 2, "channel 4 alone went into the movie"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(testsupport::Probe(bench.Path(std::string(c.clip) + ".mov"), "stream=channels",
                                 "-select_streams a:0"),
              std::to_string(c.channels) + "\n");
    std::string note;
    for (const NLBatchSummary::Missed& n : summary.notes)
      if (n.clip == c.clip) note = n.why;
    if (c.note)
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
    else
      EXPECT_EQ(note, "");
  }
}

// The bin's Tracks column shows the tape's channels each clip takes, as its
// entry asked for them, when it is logged and after its capture from a tape
// of four channels: A3 is not A1-A2, all four are not one track or none.
TEST_F(BatchCaptureTest, TheBinShowsTheSoundChannelsEachClipTakes) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the column's texts
  bench.SetSound("A", 32000, true);
  struct Case {
    const char* clip;
    const char* tracks;  // the entry's
    const char* shown;
  } cases[] = {
      {"one two", "VA1A2", "  V  A1-A2"},  {"three", "VA3", "  V  A3"},
      {"three four", "VA3A4", "  V  A3-A4"}, {"all four", "VA1234", "  V  A1-A4"},
      {"one to four", "VA1-4", "  V  A1-A4"}, {"two", "VA2", "  V  A2"},
      {"silent", "VNone", "  V "},
  };
  const std::string path = bench.Path("tracks.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\r\nProject Entries=" << std::size(cases) << "\r\nData\r\n";
    int second = 5;
    for (const Case& c : cases) {
      char range[40];
      std::snprintf(range, sizeof range, "01:00:%02d;00\t01:00:%02d;00", second, second + 1);
      out << c.clip << "\tA\t" << range << "\t" << c.tracks << "\t\r\n";
      second += 4;
    }
  }
  BatchListRefusal refusal;
  ASSERT_EQ(ImportBatchList(*editor, path, &refusal), 0);
  // Logged in the capture window with all four channels.
  const uint8_t logged[4] = {1, 0, 36, 0};
  doc->SetIn(dvlib::FrameCount(&context, logged));
  doc->SetOut(dvlib::FrameCount(&context, logged) + 30);
  doc->SetAudioMode(8);
  NLMediaObject* window = doc->LogClip(*editor, "A", "window four", 1);
  ASSERT_NE(window, nullptr);
  doc->SetAudioMode(2);
  const std::vector<NLMediaObject*> clips = CollectBatchClips(*editor, kBatchCurrentBin, {});
  ASSERT_EQ(clips.size(), std::size(cases) + 1);
  auto shown = [](NLMediaObject* clip) {
    ClipRow row;
    EXPECT_TRUE(DescribeItem(clip, &row, 30));
    return row.text[kFieldTracks];
  };
  auto expect = [&](const char* when) {
    SCOPED_TRACE(when);
    for (NLMediaObject* clip : clips) {
      const Case* c = nullptr;
      for (const Case& k : cases)
        if (clip->GetName() == k.clip) c = &k;
      EXPECT_EQ(shown(clip), c ? c->shown : "  V  A1-A4") << clip->GetName();
    }
  };
  expect("logged");
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_EQ(summary.captured, long(clips.size()));
  expect("captured");
}
