// Batch capture of logged clips across two tapes in virtual time: clips in
// tape order with one request a tape, each movie the tape's frames from
// in to out with handles, linked to its clip; a stop leaves no file.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "ProjectCaptureFixture.h"
#include "TwoTapeDeck.h"
#include "app/project/ClipRows.h"
#include "capture/CBatchDialogs.h"
#include "capture/CCaptureDialogDV.h"
#include "capture/NLBatchCapture.h"
#include "capture/NLBatchList.h"
#include "capture/NLCaptureStatus.h"
#include "capture/NLRecordDocDV.h"
#include "capture/NLCaptureServices.h"
#include "capture/NLWinLogFile.h"
#include "dvlib/DVTimecodes.h"
#include "editing/EditingTestSupport.h"
#include "foundation/CPSPreferences.h"
#include "editing/NLProjectEditor.h"
#include "media/MediaSeams.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/ModelUtilities.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "media/movie/NLQTMovie.h"
#include "movie/Movies.h"
#include "model/NLProjectPreferences.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/FakeDocument.h"
#include "system/Clock.h"
#include "system/DiskSpace.h"
#include "ui/CButton.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/FileBytes.h"
#include "support/ForeignFiles.h"
#include "support/ReadMedia.h"
#include "system/PartFiles.h"
#include "toolbox/ResourceModule.h"
#include "support/TestPaths.h"

namespace {
namespace fs = std::filesystem;

// `count` samples of the movie's first track of the type, from the media
// time its track shows at movie time `at` (or from media time `at`), as
// stored.
std::vector<uint8_t> SamplesAt(Movie movie, OSType type, MovieTime at, long count,
                               bool mediaTime = false) {
  Track track = movie ? GetMovieIndTrackType(movie, 1, type, movieTrackMediaType) : nullptr;
  if (!track) return {};
  Handle data = NewHandle(0);
  long size = 0, got = 0;
  const OSErr err =
      GetMediaSample(GetTrackMedia(track), data, 0, &size, mediaTime ? at : TrackTimeToMediaTime(at, track),
                     nullptr, nullptr, nullptr, nullptr, count, &got, nullptr);
  std::vector<uint8_t> bytes;
  if (err == noErr && size > 0) bytes.assign(*data, *data + size);
  DisposeHandle(data);
  return bytes;
}

// The master clip's source clip of its first track of the type.
NLSourceClip* TrackClip(NLMediaObject* master, uint16_t type) {
  for (int32_t n = 1; n <= master->CountTracks(); ++n)
    if (master->GetTrackType(n) == type)
      return dynamic_cast<NLSourceClip*>(master->GetTrackComponent(n));
  return nullptr;
}
}  // namespace

TEST_F(BatchCaptureTest, ClipsOfTwoTapesAreCapturedInTapeOrderAndLinked) {
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0}, b1[4] = {2, 0, 3, 0},
                b2[4] = {2, 0, 10, 0};
  struct Logged {
    NLMediaObject* clip;
    const uint8_t* tc;
    int32_t length;
  };
  const std::vector<Logged> logged = {{Log("B", "b2", b2, 30), b2, 30},
                                      {Log("A", "a1", a1, 30), a1, 30},
                                      {Log("B", "b1", b1, 45), b1, 45},
                                      {Log("A", "a2", a2, 20), a2, 20}};
  std::vector<NLMediaObject*> clips;
  for (const Logged& l : logged) clips.push_back(l.clip);
  clips.push_back(logged[0].clip);  // a clip chosen twice is captured once

  NLBatchOptions options;
  options.handles = 5;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  NLCaptureStatus status;
  std::vector<std::string> shown;
  options.status = &status;
  options.statusChanged = [&] { shown.push_back(status.GetLine(1)); };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  log.Close();
  EXPECT_EQ(summary.totals.substr(0, 6), "4 of 4");
  EXPECT_NE(summary.totals.find("(100.0%)"), std::string::npos);
  EXPECT_EQ(status.GetFraction(), 1.0f);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_NE(shown[0].find("'a1' (1/4)"), std::string::npos);
  EXPECT_NE(shown[3].find("'b2' (4/4)"), std::string::npos);
  EXPECT_EQ(summary.tapesRequested, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(summary.captured, 4);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_FALSE(summary.stopped);

  for (const Logged& l : logged) {
    const std::string name = l.clip->GetName();
    SCOPED_TRACE(name);
    EXPECT_FALSE(l.clip->GetRefMediaObject()->IsDummy());
    const std::string path = bench.Path(name + ".mov");
    ASSERT_TRUE(fs::exists(path));
    const long frames =
        bench.ExpectTapeFrames(path, name[0] == 'a' ? "A" : "B", l.tc, options.handles);
    EXPECT_NEAR(double(frames), double(l.length + 2 * options.handles), 2);
    // The clip keeps the points it was logged with; the handles are media around it.
    EXPECT_EQ(l.clip->GetPhysStart(), dvlib::FrameCount(&context, l.tc));
    EXPECT_EQ(l.clip->GetLengthCount(), l.length);
  }
  // The log has a section a tape and a row a clip, in the order captured.
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  size_t at = 0;
  for (const char* row : {"'A'", "a1 ", "a2 ", "'B'", "b1 ", "b2 "}) {
    const size_t next = text.find(row, at);
    EXPECT_NE(next, std::string::npos) << row;
    if (next != std::string::npos) at = next;
  }
  EXPECT_NE(text.find("a2.mov'"), std::string::npos);
}

TEST_F(BatchCaptureTest, AStopEndsTheBatchAndLeavesNoFile) {
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", a1, 30), Log("A", "a2", a2, 30)};
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  int polls = 0;
  stop = [&] { return ++polls > 40; };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.captured, 0);
  for (const auto& entry : fs::directory_iterator(bench.Path("")))
    ADD_FAILURE() << "left behind: " << entry.path();
  for (NLMediaObject* clip : clips) EXPECT_TRUE(clip->GetRefMediaObject()->IsDummy());
}

TEST_F(BatchCaptureTest, ASkippedTapeIsAskedForOnce) {
  const uint8_t a1[4] = {1, 0, 5, 0}, b1[4] = {2, 0, 3, 0}, a2[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", a1, 10), Log("B", "b1", b1, 10),
                                       Log("A", "a2", a2, 10)};
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) {
    return tape == "A" ? kTapeSkip : Insert(tape);
  };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_EQ(summary.tapesRequested, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(summary.skipped, 2);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_FALSE(clips[1]->GetRefMediaObject()->IsDummy());
}

TEST_F(BatchCaptureTest, ACaptureNowBecomesAClipOfTheBinUnderItsName) {
  bench.Insert("A");
  ASSERT_EQ(doc->Device().Transport(capture::kCmdPlay), 0);
  bench.Run(1000);
  const uint8_t logged[4] = {1, 0, 1, 0};
  Log("A", "logged", logged, 10);  // the project knows tape A
  doc->SetTapeName("A");
  const NLCaptureResult r = doc->CaptureNow(45);
  ASSERT_EQ(r.error, 0);
  NLMediaObject* clip = doc->NameCapturedFile(*editor, r, "Interview", 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetName(), "Interview");
  EXPECT_EQ(clip->GetTapeName(), "A");  // the clip knows its reel
  EXPECT_FALSE(fs::exists(r.path));
  EXPECT_TRUE(fs::exists(bench.Path("Interview.mov")));
  EXPECT_EQ(clip->GetStoredPhysLength(), r.frames);
  NLComponentBin& bin = *header->GetBinList().Get(1);
  bool found = false;
  for (int32_t k = 1; k <= bin.Count(); ++k) found |= bin.Get(k) == clip;
  EXPECT_TRUE(found);
  // A second clip of the same name takes a name of its own.
  const NLCaptureResult again = doc->CaptureNow(10);
  ASSERT_EQ(again.error, 0);
  ASSERT_NE(doc->NameCapturedFile(*editor, again, "Interview", 1), nullptr);
  EXPECT_TRUE(fs::exists(bench.Path("Interview-1.mov")));
  EXPECT_TRUE(fs::exists(bench.Path("Interview.mov")));
}

// A capture is written under the program's own temporary name: the files
// of other programs in the capture folder (a download in progress, empty
// yet or not) are neither taken for a capture cut short nor removed.
TEST_F(BatchCaptureTest, ACaptureLeavesOtherProgramsFilesAlone) {
  const testsupport::ForeignFiles foreign(bench.Path(""));
  std::ofstream(bench.Path("download.mov.part"));
  bench.Insert("A");
  ASSERT_EQ(doc->Device().Transport(capture::kCmdPlay), 0);
  bench.Run(1000);
  const NLCaptureResult r = doc->CaptureNow(20);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(foreign.Missing(), "");
  EXPECT_TRUE(fs::exists(bench.Path("download.mov.part")));
  EXPECT_TRUE(sys::TempFilesIn(bench.Path("")).empty());
}

// The handles of a range capture are the same on both sides of the marked
// range [in, out): as many frames before the in point as after the last
// frame before the out point.
TEST_F(BatchCaptureTest, ARangeCaptureHoldsTheSameHandlesOnBothSides) {
  bench.Insert("A");
  TimecodeContext context;
  SetTimecodeRate(&context, short(doc->Device().Fps()), !doc->IsPAL());
  const uint8_t in[4] = {1, 0, 10, 0}, out[4] = {1, 0, 12, 0};
  const int32_t from = dvlib::FrameCount(&context, in), to = dvlib::FrameCount(&context, out);
  for (const int handles : {0, 1, 3}) {
    SCOPED_TRACE(handles);
    doc->SetHandles(handles);
    doc->SetIn(from);
    doc->SetOut(to);
    const NLCaptureResult r = doc->CaptureRange();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.frames, to - from + 2 * handles);
    // The movie's first frame is the tape's frame `handles` before In.
    uint8_t first[4];
    dvlib::TimecodeFromCount(&context, from - handles, first);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d;%02d", first[0], first[1], first[2],
                  first[3]);
    EXPECT_NE(testsupport::Probe(r.path, "stream_tags=timecode").find(expected), std::string::npos)
        << testsupport::Probe(r.path, "stream_tags=timecode");
    NLMediaObject* clip = doc->NameCapturedFile(*editor, r, "Handles", 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetPhysStart(), from);
    EXPECT_EQ(clip->GetLengthCount(), to - from);
  }
}

// A clip captured with handles, from the capture window or in a batch,
// plays from the In it was logged with: the picture and the sound the
// timeline takes of it, and the movie the source pane shows, begin with the
// tape's frame of In (read back by its bytes), not with the first handle.
TEST_F(BatchCaptureTest, AClipCapturedWithHandlesPlaysFromItsLoggedIn) {
  const uint8_t in[4] = {1, 0, 5, 0};
  constexpr int kHandles = 3, kLength = 60;
  const int32_t from = dvlib::FrameCount(&context, in);
  const int64_t tapeIn = bench.TapeFrame("A", in);
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "range");
    NLMediaObject* clip = nullptr;
    if (batch) {
      clip = Log("A", "Logged", in, kLength);
      NLBatchOptions options;
      options.handles = kHandles;
      options.requestTape = [this](const std::string& tape) { return Insert(tape); };
      ASSERT_EQ(BatchCapture(*editor, *doc, {clip}, options).captured, 1);
    } else {
      bench.Insert("A");
      doc->SetHandles(kHandles);
      doc->SetIn(from);
      doc->SetOut(from + kLength);
      const NLCaptureResult r = doc->CaptureRange();
      ASSERT_EQ(r.error, 0);
      clip = doc->NameCapturedFile(*editor, r, "Harbour", 1);
    }
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetPhysStart(), from);
    auto* movie = dynamic_cast<NLQTMovie*>(clip->GetRefMediaObject()->GetDigitalData());
    ASSERT_TRUE(movie && movie->GetMovie());
    // The movie holds the handles: its first frame is three before In.
    EXPECT_EQ(bench.TapeFrameOf("A", SamplesAt(movie->GetMovie(), VideoMediaType, 0, 1)),
              tapeIn - kHandles);

    NLSourceClip* picture = TrackClip(clip, 1);
    NLSourceClip* sound = TrackClip(clip, 2);
    ASSERT_TRUE(picture && sound);
    int32_t a = 0, b = 0;
    ASSERT_TRUE(ClipRangeToMovieTime(picture, &a, &b));
    EXPECT_EQ(bench.TapeFrameOf("A", SamplesAt(movie->GetMovie(), VideoMediaType, a, 1)), tapeIn);
    ASSERT_TRUE(ClipRangeToScale(sound, 48000, &a, &b));
    EXPECT_TRUE(bench.SoundFrom("A", SamplesAt(movie->GetMovie(), SoundMediaType, a, 400, true), in, 1))
        << "the sound starts at " << a;

    const std::unique_ptr<NLDigitalData> shown = ApplySubclipRange(clip);
    auto* part = dynamic_cast<NLQTMovie*>(shown.get());
    ASSERT_TRUE(part && part->GetMovie());
    EXPECT_EQ(bench.TapeFrameOf("A", SamplesAt(part->GetMovie(), VideoMediaType, 0, 1)), tapeIn);
  }
}

// A tape whose sound has four channels (32 kHz, 12-bit): the movie holds
// the channels the capture settings choose, all four or a pair, and a pair
// (or one channel) is never taken without a word, in the capture's report
// and in the batch's log.
TEST_F(BatchCaptureTest, AFourChannelTapeSaysWhichChannelsTheMovieHolds) {
  const uint8_t in[4] = {1, 0, 10, 0};
  const int32_t from = dvlib::FrameCount(&context, in);
  struct Case {
    int rate;
    bool fourChannels;
    int mode, channels;
    const char* note;  // what the report says of the sound; null: nothing
  } cases[] = {
      {32000, true, 2, 2, "channels 1 and 2 went into the movie"},
      {32000, true, 3, 2, "channels 3 and 4 went into the movie"},
      {32000, true, 6, 2, "channel 3 alone went into the movie"},
      {32000, true, 8, 4, nullptr},
      {48000, false, 2, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, mode " << c.mode);
    bench.SetSound("A", c.rate, c.fourChannels);
    bench.Insert("A");
    doc->SetAudioMode(c.mode);
    doc->SetIn(from);
    doc->SetOut(from + 30);
    const NLCaptureResult r = doc->CaptureRange();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.stats.fourChannelSound, c.fourChannels);
    EXPECT_EQ(testsupport::Probe(r.path, "stream=channels", "-select_streams a:0"),
              std::to_string(c.channels) + "\n");
    bool discard = true;
    const std::string report = doc->QualityReport(r, &discard);
    EXPECT_FALSE(discard);
    if (c.note)
      EXPECT_NE(report.find(c.note), std::string::npos) << report;
    else
      EXPECT_EQ(report, "");
    fs::remove(r.path);
  }
  // A batch says it in its log, on the clip's row.
  bench.SetSound("A", 32000, true);
  doc->SetAudioMode(2);
  NLMediaObject* clip = Log("A", "Four", in, 30);
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  NLBatchOptions options;
  options.log = &log;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, {clip}, options);
  log.Close();
  EXPECT_EQ(summary.captured, 1);
  ASSERT_EQ(summary.notes.size(), 1u);
  EXPECT_EQ(summary.notes[0].clip, "Four");
  EXPECT_NE(testsupport::ReadFileText(log.GetLogPath()).find("channels 1 and 2 went into the movie"),
            std::string::npos);
}

// A range captured with handles becomes a clip of the marked points, the
// handles lying in its media before and after it.
TEST_F(BatchCaptureTest, ARangeCapturedWithHandlesIsAClipOfTheMarkedPoints) {
  bench.Insert("A");
  TimecodeContext context;
  SetTimecodeRate(&context, short(doc->Device().Fps()), !doc->IsPAL());
  const uint8_t in[4] = {1, 0, 10, 0}, out[4] = {1, 0, 12, 0};
  const int32_t from = dvlib::FrameCount(&context, in), to = dvlib::FrameCount(&context, out);
  doc->SetHandles(4);
  doc->SetIn(from);
  doc->SetOut(to);
  const NLCaptureResult r = doc->CaptureRange();
  ASSERT_EQ(r.error, 0);
  EXPECT_GE(r.frames, to - from + 4);
  NLMediaObject* clip = doc->NameCapturedFile(*editor, r, "Harbour", 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetPhysStart(), from);
  EXPECT_EQ(clip->GetLengthCount(), to - from);
  EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy()) << "the clip plays from its movie";
}

TEST_F(BatchCaptureTest, DamagedFramesAndOverlongClipsLeaveNoMedia) {
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0}, a3[4] = {1, 0, 12, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", a1, 30), Log("A", "a2", a2, 30),
                                       Log("A", "a3", a3, 20000)};
  NLBatchOptions options;
  options.requestTape = [this, &a2](const std::string& tape) {
    Insert(tape);
    bench.DamageFrames("A", a2, 10, 5);  // inside the second clip
    return kTapeInserted;
  };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.skipped, 1);
  EXPECT_FALSE(clips[0]->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(clips[1]->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(clips[2]->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(fs::exists(bench.Path("a1.mov")));
  EXPECT_FALSE(fs::exists(bench.Path("a2.mov")));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(bench.Path(""))) files += !entry.is_directory();
  EXPECT_EQ(files, 1);
}

// A clip whose in point lies within the pre-roll after a jump of the tape's
// timecode is captured: the deck rolls from the first frame after the jump,
// within the run of timecode that holds the in point, and the log says the
// pre-roll was cut short.
TEST_F(BatchCaptureTest, AClipJustAfterATimecodeJumpIsCapturedWithAShorterPreroll) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t jumpAt[4] = {1, 0, 25, 0};
  uint8_t in[4];
  dvlib::TimecodeFromCount(&context, dvlib::FrameCount(&context, jumpAt) + 300 + 30, in);
  std::vector<NLMediaObject*> clips = {Log("A", "j1", in, 45)};
  NLBatchOptions options;
  options.requestTape = [&](const std::string& tape) {
    Insert(tape);
    bench.JumpTimecode("A", jumpAt, 0, 300);
    return kTapeInserted;
  };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_FALSE(clips[0]->GetRefMediaObject()->IsDummy());
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  EXPECT_EQ(text.find("could not find"), std::string::npos) << text;
  const size_t cut = text.find("does not reach back through the whole pre-roll");
  ASSERT_NE(cut, std::string::npos) << text;
  // The pre-roll left: what lies between the jump and the in point.
  const long rolled = std::atol(text.c_str() + text.find("rolled ", cut) + 7);
  EXPECT_GE(rolled, 15);
  EXPECT_LE(rolled, 30);
}

// A clip whose in point lies in a jump of the tape's timecode (no frame of
// the tape holds it) is captured from the first frame after the jump, the
// deck never searching the tape for the in point, and the log says where
// the capture began. The movie cannot be the whole clip: it is kept beside
// it, the clip offline, as the log says.
TEST_F(BatchCaptureTest, AClipWhoseInPointLiesInATimecodeJumpBeginsAfterIt) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t jumpAt[4] = {1, 0, 25, 0};
  uint8_t in[4];
  dvlib::TimecodeFromCount(&context, dvlib::FrameCount(&context, jumpAt) + 250, in);
  std::vector<NLMediaObject*> clips = {Log("A", "j1", in, 100)};
  NLBatchOptions options;
  options.requestTape = [&](const std::string& tape) {
    Insert(tape);
    bench.JumpTimecode("A", jumpAt, 0, 300);
    return kTapeInserted;
  };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(summary.captured, 0);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_TRUE(clips[0]->GetRefMediaObject()->IsDummy());
  // The frames of the clip the tape holds: from the first after the jump
  // (01:00:35;00, where 01:00:25;00 would have stood) to the out point and
  // its handles.
  EXPECT_GE(bench.ExpectTapeFrames(bench.Path("j1.mov"), "A", jumpAt, 0), 50);
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  EXPECT_EQ(text.find("could not find"), std::string::npos) << text;
  const std::string told = "The tape holds no frame at the in point: its timecode jumps over it. "
                           "The capture begins at the first frame after the jump, 01:00:35;00.";
  EXPECT_NE(text.find(told), std::string::npos) << text;
  EXPECT_NE(text.find("Not linked"), std::string::npos) << text;
}

// Frames lost on the bus, or a timecode that stands still for more than
// a hundred frames, make a clip's capture unfit: it is deleted, the clip
// stays offline and the log says why; the range still ends by itself.
TEST_F(BatchCaptureTest, LostFramesOrARunOfBreaksLeaveTheClipOfflineAndLogged) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t a0[4] = {1, 0, 2, 0}, a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 12, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a2", a2, 56), Log("A", "a1", a1, 56),
                                       Log("A", "a0", a0, 30)};
  NLBatchOptions options;
  options.handles = 5;
  options.requestTape = [&](const std::string& tape) {
    Insert(tape);
    bench.LoseFrames("A", a1, 20, 4);
    bench.HoldTimecode("A", a2, 10, 150);
    return kTapeInserted;
  };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.failed, 2);
  EXPECT_FALSE(clips[2]->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(clips[1]->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(clips[0]->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(clips[1]->GetLengthCount(), 56);
  std::vector<std::string> movies;
  for (const auto& entry : fs::directory_iterator(bench.Path("")))
    if (entry.path().extension() == ".mov") movies.push_back(entry.path().filename().string());
  EXPECT_EQ(movies, std::vector<std::string>{"a0.mov"});
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  // The clip with lost frames ended at its out point: its frames less those lost.
  const size_t row = text.find("a1 ");
  ASSERT_NE(row, std::string::npos) << text;
  const std::string line = text.substr(row, text.find('\r', row) - row);
  EXPECT_NE(line.find("\t01:00:05;00\t01:00:06;26\tDeleted: 4 of its 62 frames were lost"),
            std::string::npos)
      << line;
  // The deleted capture is told by its clip's name: its file had none the
  // user ever saw.
  EXPECT_EQ(line.substr(line.size() - 5), " 'a1'") << line;
  const auto missed = std::find_if(summary.notCaptured.begin(), summary.notCaptured.end(),
                                   [](const NLBatchSummary::Missed& m) { return m.clip == "a1"; });
  ASSERT_NE(missed, summary.notCaptured.end());
  EXPECT_EQ(missed->why.substr(missed->why.size() - 5), " 'a1'") << missed->why;
  EXPECT_EQ(missed->why.find("Capture"), std::string::npos) << missed->why;
  // The run of breaks is named by the tape's last timecode in step before it.
  const size_t breaks = text.find("a2 ");
  ASSERT_NE(breaks, std::string::npos) << text;
  EXPECT_NE(text.substr(breaks, text.find('\r', breaks) - breaks).find(" 01:00:12;09"),
            std::string::npos)
      << text;
}

namespace {
// The log's rows by kind: the clips captured and those whose movie stayed unlinked.
struct RowLog : NLWinLogFile {
  RowLog() : NLWinLogFile([] { return std::time_t(0); }, [](long) {}) {}
  void LogEntry24605(const NLLogClip& c, const std::string& f) override {
    captured.push_back(c.name + " " + f);
    NLWinLogFile::LogEntry24605(c, f);
  }
  void LogEntryNotLinked(const NLLogClip& c, const std::string& f) override {
    unlinked.push_back(c.name + " " + f);
    NLWinLogFile::LogEntryNotLinked(c, f);
  }
  std::vector<std::string> captured, unlinked;
};
}  // namespace

// A capture that cannot be linked to its clip (here the clip's rate is no
// longer the movie's) is kept under the clip's name, the clip stays
// offline, and the log has its row.
TEST_F(BatchCaptureTest, AMovieThatCannotBeLinkedIsKeptAndLogged) {
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", a1, 30), Log("A", "a2", a2, 20)};
  clips[0]->GetRefMediaObject()->SetEditRate({25, 1});
  NLBatchOptions options;
  options.handles = 3;
  options.requestTape = [&](const std::string& tape) { return Insert(tape); };
  RowLog log;
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_TRUE(clips[0]->GetRefMediaObject()->IsDummy());
  EXPECT_FALSE(clips[1]->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("a1.mov"), "A", a1, 3), 36);
  EXPECT_EQ(log.unlinked, std::vector<std::string>{"a1 a1.mov"});
  EXPECT_EQ(log.captured, std::vector<std::string>{"a2 a2.mov"});
}

// Every clip of a batch has its row in the log saying what became of it,
// also those after the batch ended, and the summary names each clip not
// captured with the same reason.
TEST_F(BatchCaptureTest, EveryClipOfTheBatchHasARowAndThoseNotCapturedAreNamedWithWhy) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the log's texts
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0}, a3[4] = {1, 0, 12, 0},
                b1[4] = {2, 0, 3, 0};
  std::vector<NLMediaObject*> clips = {Log("A", "a1", a1, 30), Log("A", "a2", a2, 20000),
                                       Log("A", "a3", a3, 20), Log("B", "b1", b1, 20)};
  clips[0]->GetRefMediaObject()->SetEditRate({25, 1});  // its movie cannot be linked
  NLBatchOptions options;
  options.handles = 3;
  options.requestTape = [&](const std::string& tape) {
    return tape == "A" ? Insert(tape) : int(kTapeEndBatch);
  };
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, options);
  EXPECT_TRUE(log.Close());
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.failed + summary.skipped, 3);
  struct Row {
    const char* clip;
    const char* columns;  // In, Out and the result
  };
  const Row rows[] = {
      {"a1", "01:00:05;00\t01:00:06;00\tNot linked: the movie could not be linked to the clip "
             "and stays as 'a1.mov'"},
      {"a2", "01:00:09;00\t01:11:16;10\tSkipped: the clip is too long for one movie file: 'a2'"},
      {"a3", "01:00:12;00\t01:00:12;20\tCaptured to 'a3.mov'"},
      {"b1", "02:00:03;00\t02:00:03;20\tNot captured: the batch ended before this clip."},
  };
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  std::vector<std::pair<std::string, std::string>> missed;
  for (const NLBatchSummary::Missed& m : summary.notCaptured) missed.push_back({m.clip, m.why});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clip);
    const std::string line = (std::string(row.clip) + std::string(28, ' ') + "\t" + row.columns);
    EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << text;
    if (std::string(row.clip) == "a3") continue;
    const std::string why = std::string(row.columns).substr(24);
    EXPECT_NE(std::find(missed.begin(), missed.end(), std::make_pair(std::string(row.clip), why)),
              missed.end());
  }
  EXPECT_EQ(missed.size(), 3u);
  // The closing box names them, with why.
  NLBatchDoneRecord done;
  for (const auto& m : missed) done.missed.push_back(m);
  EXPECT_EQ(done.MissedText(2), "'a1': " + missed[0].second + "\n'a2': " + missed[1].second +
                                    "\nand one more clip not captured.");
  EXPECT_EQ(done.MissedText(1), "'a1': " + missed[0].second + "\nand 2 more clips not captured.");
}

// A clip logged with sound channels 1 and 2 is captured into one stereo
// sound track: the bin's Tracks column still shows both channels.
TEST_F(BatchCaptureTest, AStereoCaptureKeepsBothSoundChannelsInTheBinsTracks) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the column's texts
  const uint8_t a1[4] = {1, 0, 5, 0};
  NLMediaObject* clip = Log("A", "a1", a1, 30);
  auto tracks = [&] {
    ClipRow row;
    EXPECT_TRUE(DescribeItem(clip, &row, 30));
    return row.text[kFieldTracks];
  };
  EXPECT_EQ(tracks(), "  V  A1-A2");
  NLBatchOptions options;
  options.requestTape = [&](const std::string& tape) { return Insert(tape); };
  const NLBatchSummary summary = BatchCapture(*editor, *doc, {clip}, options);
  ASSERT_EQ(summary.captured, 1);
  ASSERT_FALSE(clip->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(tracks(), "  V  A1-A2");
}

TEST_F(BatchCaptureTest, TheUserIsAskedForEachTape) {
  ui::UiTestApp& ui = ui::UiTestApp::Get(testsupport::AppDir());
  ui.Reset();
  const uint8_t a1[4] = {1, 0, 5, 0}, b1[4] = {2, 0, 3, 0};
  std::vector<NLMediaObject*> clips = {Log("B", "b1", b1, 10), Log("A", "a1", a1, 10)};
  ui.Answers().AnswerMessageBox(IDYES);  // "A" is in the deck
  ui.Answers().AnswerMessageBox(IDNO);   // skip "B"
  const NLBatchSummary summary = BatchCapture(*editor, *doc, clips, NLBatchOptions{});
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.skipped, 1);
  ASSERT_EQ(ui.Answers().Asked().size(), 2u);
  EXPECT_NE(ui.Answers().Asked()[0].text.find("'A'"), std::string::npos);
  EXPECT_NE(ui.Answers().Asked()[1].text.find("'B'"), std::string::npos);
  EXPECT_TRUE(ui.Reset().empty());
}

TEST_F(BatchCaptureTest, ABatchListBecomesLoggedClipsOfTheCurrentBin) {
  const std::string path = bench.Path("list.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\r\nProject Entries=3\r\nData\r\n"
           "Shot one\tA\t01:00:05;00\t01:00:06;00\tVA1A2\tfirst take\r\n"
           "Backwards\tA\t01:00:09;00\t01:00:08;00\tVA1A2\t\r\n"
           "Shot two\tB\t02:00:03;00\t02:00:04;15\tVA1A2\t\r\n";
  }
  BatchListRefusal refusal;
  EXPECT_EQ(ImportBatchList(*editor, path, &refusal), 0);
  NLComponentBin& bin = *header->GetBinList().Get(1);
  std::vector<NLMediaObject*> clips;
  for (int32_t k = 1; k <= bin.Count(); ++k)
    if (auto* m = dynamic_cast<NLMediaObject*>(bin.Get(k))) clips.push_back(m);
  ASSERT_EQ(clips.size(), 2u);  // the entry whose out is before its in is left out
  EXPECT_EQ(clips[0]->GetName(), "Shot one");
  EXPECT_EQ(clips[0]->GetTapeName(), "A");
  EXPECT_STREQ(clips[0]->GetComments(), "first take");
  EXPECT_EQ(clips[0]->GetStoredPhysLength(), 30);
  EXPECT_EQ(clips[1]->GetTapeName(), "B");
  EXPECT_EQ(clips[1]->GetStoredPhysLength(), 45);
  EXPECT_TRUE(clips[1]->GetRefMediaObject()->IsDummy());

  EXPECT_EQ(ImportBatchList(*editor, bench.Path("missing.txt"), &refusal), kErrFileAccess);
}

// An entry whose out point is before its in point, or at it, is left out
// and named with its file and line; the entries around it are logged.
TEST_F(BatchCaptureTest, ABatchEntryWithItsOutNotAfterItsInIsNamedAndTheOthersLogged) {
  const std::string path = bench.Path("backwards.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\nProject Entries=4\nData\n"
           "Good\tA\t00:00:01:00\t00:00:02:00\tVA1A2\t\n"
           "Backwards\tA\t00:00:09:00\t00:00:08:00\tVA1A2\t\n"
           "Empty\tA\t00:00:03:00\t00:00:03:00\tVA1A2\t\n"
           "Also good\tA\t00:00:04:00\t00:00:05:00\tVA1A2\t\n";
  }
  BatchListRefusal refusal;
  EXPECT_EQ(ImportBatchList(*editor, path, &refusal), 0);
  EXPECT_EQ(header->GetBinList().Get(1)->Count(), 2);
  EXPECT_EQ(refusal.outNotAfterIn, (std::vector<int>{5, 6}));
  static const std::unique_ptr<toolbox::ResourceModule> strings = toolbox::LoadResourceLibrary(
      std::string(testsupport::AppDir()) + "/" + toolbox::kProgramResourceLibrary);
  ASSERT_NE(strings, nullptr);
  const toolbox::ResourceModule* had = toolbox::CurrentResourceSource();
  toolbox::SetResourceSource(strings.get());
  const std::string text = BatchListLeftOutText("backwards.txt", refusal);
  toolbox::SetResourceSource(had);
  EXPECT_NE(text.find("backwards.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("lines 5, 6"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("2 ", 0), 0u) << text;
  // One entry left out is told of as one.
  toolbox::SetResourceSource(strings.get());
  const std::string one = BatchListLeftOutText("backwards.txt", BatchListRefusal{{}, {}, {5}});
  toolbox::SetResourceSource(had);
  EXPECT_EQ(one.find("1 entries"), std::string::npos) << one;
  EXPECT_NE(one.find("An entry of the batch list \"backwards.txt\" was not logged"), std::string::npos) << one;
  EXPECT_NE(one.find("(line 5)"), std::string::npos) << one;
  EXPECT_EQ(BatchListLeftOutText("list.txt", BatchListRefusal{}), "");
}

// However long the list, the bin's windows are told of one action: they
// make their rows once, at its end, not once for every clip. A stop leaves
// the clips added before it.
TEST_F(BatchCaptureTest, ABatchListGoesIntoTheBinAsOneAction) {
  const std::string path = bench.Path("long.txt");
  const int entries = 300;
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\nProject Entries=" << entries << "\nData\n";
    for (int k = 0; k < entries; ++k)
      out << "Shot " << k << "\tA\t00:00:0" << k % 10 << ":00\t00:00:10:00\tVA1A2\t\n";
  }
  edittest::NoticeRecorder recorder;
  recorder.AddDependency(editor.get());
  int shown = 0;  // the times a window would make its rows again
  std::vector<double> told;
  EXPECT_EQ(ImportBatchList(*editor, path, nullptr, [&](double f) {
              told.push_back(f);
              return true;
            }),
            0);
  bool inAction = false;
  for (long reason : recorder.notices) {
    if (reason == kNoticeProjectActionBegin) inAction = true;
    if (reason == kNoticeProjectActionEnd) inAction = false, ++shown;
    if (reason == kNoticeBinItemAdded && !inAction) ++shown;
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(header->GetBinList().Get(1)->Count(), entries);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));

  // Stopped after the first call: the list is not read on.
  int calls = 0;
  EXPECT_EQ(ImportBatchList(*editor, path, nullptr, [&](double) { return ++calls == 1; }),
            userCanceledErr);
  const int32_t added = header->GetBinList().Get(1)->Count() - entries;
  EXPECT_GT(added, 0);
  EXPECT_LT(added, entries);
}

// A bin's grid ends at its last row: a list that does not fit all of it is
// not logged at all, and the user is told the line of the first entry that
// found no place.
TEST_F(BatchCaptureTest, ABatchListStopsWhereTheBinIsFull) {
  NLComponentBin& bin = *header->GetBinList().Get(1);
  editor->SetBinColumnCount(1);
  for (int row = 0; row < INT16_MAX; ++row) {
    NLComponent* item = bin.Add(std::make_unique<NLComponent>(EditRate{30, 1}, "c"));
    SetItemCell(*item, {int16_t(row), 0});
  }
  const std::string path = bench.Path("list.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\nProject Entries=2\nData\n"
           "Last\tA\t00:00:01:00\t00:00:02:00\tVA1A2\t\n"
           "Beyond\tA\t00:00:03:00\t00:00:04:00\tVA1A2\t\n";
  }
  BatchListRefusal refusal;
  EXPECT_EQ(ImportBatchList(*editor, path, &refusal), kErrBatchListBinFull);
  EXPECT_EQ(bin.Count(), INT16_MAX);
  EXPECT_EQ(refusal.line, 5);
  EXPECT_EQ(refusal.problem, BatchListProblem::kBinFull);
}

// A list refused at a line adds none of its entries, not even those before
// the line, and the user is told the line and what is wrong there: a
// timecode no tape has is named with the point it stands for.
TEST_F(BatchCaptureTest, ARefusedBatchListAddsNothingAndSaysWhy) {
  struct Case {
    const char* entry;  // the second of three
    const char* said;   // in the message
  } cases[] = {
      {"B\tA\t24:00:00:00\t24:00:01:00\tVA1A2\t", "in point 24:00:00:00 is not a time of the tape"},
      {"B\tA\t00:00:58;00\t00:01:00;00\tVA1A2\t",
       "out point 00:01:00;00 does not exist in drop-frame"},
      {"B\tA\t00:00:01:30\t00:00:02:00\tVA1A2\t", "at 30 frames a second the frames go up to 29"},
      {"B\tA\t00:00:01:00\t00:00:02-00\tVA1A2\t", "out point \"00:00:02-00\" is not a timecode"},
      // Fields missing on the line: what is read on past its end is the
      // next entry's, which the message never quotes.
      {"B\tA\t00:00:01:00", "fewer fields on its line"},
      {"B\tA", "fewer fields on its line"},
      {"B\tA\t00:00:01:00\t00:00:02:00", "fewer fields on its line"},
      {"B\tA\t00:00:01:00\t00:00:02:00\t", "fewer fields on its line"},
      // No clip name: every field comes one place early.
      {"\tA\t00:00:01:00\t00:00:02:00\tVA1A2\t", "clip name is empty"},
      {"\tA\t00:00:01:00\t00:00:02:00", "clip name is empty"},
  };
  static const std::unique_ptr<toolbox::ResourceModule> strings = toolbox::LoadResourceLibrary(
      std::string(testsupport::AppDir()) + "/" + toolbox::kProgramResourceLibrary);
  ASSERT_NE(strings, nullptr);
  NLComponentBin& bin = *header->GetBinList().Get(1);
  const int32_t before = bin.Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string path = bench.Path("refused.txt");
    {
      std::ofstream out(path, std::ios::binary);
      out << "Montaq\xAA Batch List 1.5\nProject Entries=3\nData\n"
             "A\tA\t00:00:01:00\t00:00:02:00\tVA1A2\t\n"
          << c.entry << "\n"
          << "C\tA\t00:00:03:00\t00:00:04:00\tVA1A2\t\n";
    }
    BatchListRefusal refusal;
    EXPECT_EQ(ImportBatchList(*editor, path, &refusal), kErrBatchListFormat);
    EXPECT_EQ(bin.Count(), before);
    EXPECT_EQ(refusal.line, 5);
    const toolbox::ResourceModule* had = toolbox::CurrentResourceSource();
    toolbox::SetResourceSource(strings.get());
    const std::string text = BatchListRefusalText("refused.txt", refusal);
    toolbox::SetResourceSource(had);
    EXPECT_NE(text.find("\"refused.txt\" cannot be read at line 5"), std::string::npos) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_EQ(text.find("\"C\""), std::string::npos) << text;
  }
}

TEST_F(BatchCaptureTest, ScopesChooseTheClips) {
  header->GetBinList().AddBin("Second", 0);
  const uint8_t a1[4] = {1, 0, 5, 0};
  NLMediaObject* first = Log("A", "a1", a1, 10);
  NLLoggedClip other{.tapeName = "A", .name = "x", .start = 90000, .length = 10, .bin = 2};
  NLMediaObject* second = editor->AddLoggedClip(other);
  editor->SetCurrentBin(1);
  using V = std::vector<NLMediaObject*>;
  EXPECT_EQ(CollectBatchClips(*editor, kBatchCurrentBin, {}), V{first});
  EXPECT_EQ(CollectBatchClips(*editor, kBatchAllBins, {}), (V{first, second}));
  EXPECT_EQ(CollectBatchClips(*editor, kBatchSelection, {second}), V{second});
}

namespace {
// Answers the document's questions as a capture window would, and keeps the
// notices it heard.
struct Answerer : CCollaborator {
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    reasons.push_back(reason);
    if (NLRecordQualityReport* r = NoticePayload<kRecQualityReport>(reason, info)) {
      report = r->text;
      discarded = r->discarded;
      r->answer = reportAnswer;
    } else if (NLRecordNaming* n = NoticePayload<kRecNameClip>(reason, info)) {
      proposed = n->clipName;
      n->clipName = newName;
      n->answer = nameAnswer;
    } else if (const std::string* name = NoticePayload<kRecClipNameAdvanced>(reason, info)) {
      next = *name;
    }
  }
  int reportAnswer = 0, nameAnswer = 0;
  bool discarded = false;
  std::string newName, report, proposed, next;
  std::vector<long> reasons;
};
}  // namespace

TEST_F(BatchCaptureTest, NamingReportsDroppedFramesAndEitherAnswerDiscardsTheSameWay) {
  bench.Insert("A");
  ASSERT_EQ(doc->Device().Transport(capture::kCmdPlay), 0);
  bench.Run(1000);
  Answerer answers;
  answers.AddDependency(doc.get());
  doc->SetPolicy({1, 0, 0, true});
  doc->SetClipName("Take 07");

  // The capture's notices: running, starting, capturing, the data rate, then
  // stopped, options, ended and the free space.
  NLCaptureResult r = doc->CaptureNow(20);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(answers.reasons, (std::vector<long>{31, 32, 34, 35, 31, 38, 24, 38, 40, 41}));
  // Frames lost on the way are reported; answering 2 discards the capture.
  r.stats.dropped = 2;
  answers.reasons.clear();
  answers.reportAnswer = 2;
  EXPECT_EQ(doc->NameCapturedFile(*editor, r, 1), nullptr);
  EXPECT_EQ(answers.report, "Frames dropped or lost: 2 of " + std::to_string(r.frames));
  EXPECT_EQ(answers.reasons, (std::vector<long>{34, 48, 40, 41}));
  EXPECT_FALSE(answers.discarded);
  EXPECT_FALSE(fs::exists(r.path));
  EXPECT_FALSE(doc->IsCaptureRunning());

  // Set to discard (the preferences' default), lost frames and frames the
  // deck sent damaged discard the capture whatever the answer, and the
  // report says so.
  doc->SetPolicy({2, 0, 0, true});
  r = doc->CaptureNow(20);
  r.stats.lost = 1;
  r.stats.damaged = 3;
  answers.reasons.clear();
  answers.reportAnswer = 1;
  EXPECT_EQ(doc->NameCapturedFile(*editor, r, 1), nullptr);
  EXPECT_TRUE(answers.discarded);
  EXPECT_EQ(answers.report, "Frames dropped or lost: 4 of " + std::to_string(r.frames));
  EXPECT_EQ(answers.reasons, (std::vector<long>{34, 48, 40, 41}));
  EXPECT_FALSE(fs::exists(r.path));
  doc->SetPolicy({1, 0, 0, true});

  // The name asked for: discarding it reports the same way.
  r = doc->CaptureNow(20);
  answers.reasons.clear();
  answers.nameAnswer = 2;
  EXPECT_EQ(doc->NameCapturedFile(*editor, r, 1), nullptr);
  EXPECT_EQ(answers.reasons, (std::vector<long>{34, 3, 40, 41}));
  EXPECT_FALSE(fs::exists(r.path));

  // Keeping it under the name given moves the movie there; the clip name
  // then takes the next number.
  r = doc->CaptureNow(20);
  answers.reasons.clear();
  answers.nameAnswer = 1;
  answers.newName = "Harbour";
  NLMediaObject* clip = doc->NameCapturedFile(*editor, r, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(answers.proposed, "Take 07");
  EXPECT_EQ(clip->GetName(), "Harbour");
  EXPECT_TRUE(fs::exists(bench.Path("Harbour.mov")));
  EXPECT_FALSE(fs::exists(r.path));
  EXPECT_EQ(answers.reasons, (std::vector<long>{34, 3, 29, 43, 33}));
  EXPECT_EQ(answers.next, "Take 08");
  EXPECT_EQ(doc->ClipName(), "Take 08");

  // Any other answer keeps the capture's own name, which no later capture
  // takes again.
  r = doc->CaptureNow(20);
  answers.nameAnswer = 0;
  clip = doc->NameCapturedFile(*editor, r, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(fs::exists(r.path));
  const NLCaptureResult after = doc->CaptureNow(20);
  EXPECT_NE(after.path, r.path);
  EXPECT_TRUE(fs::exists(r.path));
  answers.RemoveDependency(doc.get());
}

// The window's batch, its waits also reading the clock 0, 1 or 2 times more:
// every cue reaches its clip however the virtual time falls.
class BatchCaptureWindowTest : public BatchCaptureTest, public testing::WithParamInterface<int> {};

TEST_P(BatchCaptureWindowTest, TheCaptureWindowRunsABatchThroughItsDialogs) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();
  doc.reset();  // the window opens the deck itself
  const uint8_t a1[4] = {1, 0, 5, 0}, b1[4] = {2, 0, 3, 0};
  std::vector<NLMediaObject*> clips = {Log("B", "b1", b1, 20), Log("A", "a1", a1, 20)};
  NLRecordDocDV::Services s;
  s.idle = [this] {
    bench.Run(15);
    for (int i = 0; i < GetParam(); ++i) sys::CurrentClock()->Milliseconds();
  };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  ui::ScriptedModalRunner& runner = ui::UiTestApp::Get().Runner();
  auto press = [](CDialog& d, int id) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  };
  std::vector<std::string> asked;
  runner.Add([&](CDialog& d) {
    bench.Run(500);
    window.IdleUpdate();
    press(d, CCaptureDialogLogic::kBatchCapture);
    d.EndDialog(IDCANCEL);
  });
  runner.Add([&](CDialog& d) { press(d, IDOK); });  // every bin
  for (int k = 0; k < 2; ++k) {
    runner.Add([&](CDialog& d) {
      const std::string text = d.GetDlgItemText(CInsertTapeDialog::kText);
      asked.push_back(text);
      bench.Insert(text.find("'A'") != std::string::npos ? "A" : "B");
      press(d, IDOK);
    });
  }
  runner.Add([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kHeadline), "The batch capture is done.");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kCaptured), "2 clips");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kNotCaptured), "0 clips");
    press(d, IDOK);
  });
  window.DoModal();
  EXPECT_EQ(runner.Ran(), (std::vector<UINT>{kDlgCapture, kDlgBatchDecision, kDlgInsertTape,
                                             kDlgInsertTape, kDlgBatchDone}));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("'A'"), std::string::npos);
  EXPECT_NE(asked[1].find("'B'"), std::string::npos);
  for (NLMediaObject* clip : clips) EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy());
  // The batch's log lies beside its captures: a section a tape, a row a clip.
  const std::string text = testsupport::ReadFileText(bench.Path("Capture.txt"));
  size_t at = 0;
  for (const char* row : {"'A'", "a1 ", "'B'", "b1 "}) {
    const size_t next = text.find(row, at);
    EXPECT_NE(next, std::string::npos) << row << "\n" << text;
    if (next != std::string::npos) at = next;
  }
  EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());
}

INSTANTIATE_TEST_SUITE_P(ExtraClockReads, BatchCaptureWindowTest, testing::Values(0, 1, 2));

// The preferences' capture numbers are the batch's handles (frames) and the
// deck's pre-roll (seconds), as they stand when a batch starts: changed on
// the sheet that the batch dialog's Folders button opens, they hold for
// that batch.
TEST_F(BatchCaptureTest, TheCapturePreferencesSetTheHandlesAndPreRollOfEachBatch) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();
  doc.reset();  // the window opens the deck itself
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  prefs.SetCaptureNumber1(7);
  prefs.SetCaptureNumber2(2);
  const uint8_t a1[4] = {1, 0, 20, 0}, a2[4] = {1, 0, 30, 0};
  NLMediaObject* const first = Log("A", "a1", a1, 20);
  NLMediaObject* const second = Log("A", "a2", a2, 20);
  NLRecordDocDV::Services s;
  s.idle = [this] {
    bench.Run(15);
    bench.Watch();
  };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  std::vector<NLMediaObject*> selected{first};
  window.SetSelectionSource([&] { return selected; });
  CBatchDigDecisionDialog::SetFolderEditor([&](CWnd*) {
    prefs.SetCaptureNumber1(0);
    prefs.SetCaptureNumber2(6);
    return true;
  });
  auto press = [](CDialog& d, int id) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  };
  std::vector<int64_t> rolledFrom;  // where the deck rolled for each batch's clip
  ui::ScriptedModalRunner& runner = ui::UiTestApp::Get().Runner();
  runner.Add([&](CDialog& d) {
    bench.Run(500);
    window.IdleUpdate();
    for (NLMediaObject* clip : {first, second}) {
      selected = {clip};
      press(d, CCaptureDialogLogic::kBatchCapture);
      if (!bench.Rolls().empty()) rolledFrom.push_back(bench.Rolls().back());
    }
    d.EndDialog(IDCANCEL);
  });
  for (bool changeFolders : {false, true}) {
    runner.Add([&, changeFolders](CDialog& d) {  // the selected clips
      if (changeFolders) press(d, CBatchDigDecisionDialog::kChangeFolders);
      dynamic_cast<CButton*>(d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice))->SetCheck(0);
      dynamic_cast<CButton*>(d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice + 2))->SetCheck(1);
      press(d, IDOK);
    });
    runner.Add([&](CDialog& d) {
      bench.Insert("A");
      press(d, IDOK);
    });
    runner.Add([&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kCaptured), "1 clip");
      press(d, IDOK);
    });
  }
  window.DoModal();
  CBatchDigDecisionDialog::SetFolderEditor({});
  gPreferences = saved;
  EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());

  // 7 frames of handles and 2 seconds of pre-roll, then none and 6 seconds.
  const struct {
    NLMediaObject* clip;
    const uint8_t* tc;
    int handles, preroll;
  } expected[] = {{first, a1, 7, 2}, {second, a2, 0, 6}};
  ASSERT_EQ(rolledFrom.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const auto& e = expected[k];
    SCOPED_TRACE(e.clip->GetName());
    EXPECT_FALSE(e.clip->GetRefMediaObject()->IsDummy());
    const std::string path = bench.Path(e.clip->GetName() + ".mov");
    ASSERT_TRUE(fs::exists(path));
    const long frames = bench.ExpectTapeFrames(path, "A", e.tc, e.handles);
    EXPECT_NEAR(double(frames), double(20 + 2 * e.handles), 2);
    EXPECT_NEAR(double(rolledFrom[k]),
                double(bench.TapeFrame("A", e.tc) - e.handles - 30 * e.preroll), 3);
  }
}

namespace {
// Folders whose names start with "full" have 5 MB free, the others plenty.
struct TwoVolumes : sys::FreeSpaceSource {
  uint32_t Query(const std::string& path, sys::VolumeSpace* out) override {
    const bool full = fs::path(path).filename().string().rfind("full", 0) == 0;
    out->freeBytes = full ? 5ull << 20 : 50ull << 30;
    out->totalBytes = 100ull << 30;
    out->sectorSize = 512;
    return 0;
  }
};
}  // namespace

TEST_F(BatchCaptureTest, AFullFolderPassesTheClipsToTheNextAndNoRoomStopsTheBatch) {
  ui::UiTestApp::Get(testsupport::AppDir());  // the log's texts
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0};
  NLMediaObject* clip = Log("A", "a1", a1, 20);
  for (const char* sub : {"full-1", "spare", "full-2"}) fs::create_directories(bench.Path(sub));
  TwoVolumes volumes;
  sys::SetFreeSpaceSource(&volumes);
  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  doc->SetCaptureFolders({bench.Path("full-1"), bench.Path("spare")});
  NLBatchSummary summary = BatchCapture(*editor, *doc, {clip}, options);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_TRUE(fs::exists(bench.Path("spare/a1.mov")));
  EXPECT_EQ(doc->Folder(), bench.Path("spare"));
  EXPECT_TRUE(fs::is_empty(bench.Path("full-1")));

  // No folder with room: the clip is logged and nothing is begun.
  NLMediaObject* other = Log("A", "a2", a2, 20);
  doc->SetCaptureFolders({bench.Path("full-1"), bench.Path("full-2")});
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(bench.Path("Batch"));
  ASSERT_TRUE(log.WriteHeader("Project"));
  options.log = &log;
  summary = BatchCapture(*editor, *doc, {other}, options);
  log.Close();
  sys::ResetFreeSpaceSource();
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.captured, 0);
  EXPECT_TRUE(other->GetRefMediaObject()->IsDummy());
  EXPECT_TRUE(fs::is_empty(bench.Path("full-1")));
  EXPECT_TRUE(fs::is_empty(bench.Path("full-2")));
  const std::string text = testsupport::ReadFileText(log.GetLogPath());
  EXPECT_NE(text.find("Stopped: no capture folder has room for"), std::string::npos);
}

TEST_F(BatchCaptureTest, TheBatchTellsTheDocumentsDependentsAndTakesTheirTapeAnswers) {
  struct Listener : CCollaborator {
    explicit Listener(std::function<int(const std::string&)> i) : insert(std::move(i)) {}
    void OnProviderChange(CCollaborator*, long reason, void* info) override {
      if (reasons.empty() || reasons.back() != reason) reasons.push_back(reason);
      if (NLRecordTapeRequest* request = NoticePayload<kRecTapeRequest>(reason, info)) {
        tapes.push_back(request->tape);
        request->answer = insert(request->tape);
      }
    }
    std::function<int(const std::string&)> insert;
    std::vector<long> reasons;
    std::vector<std::string> tapes;
  } listener([this](const std::string& tape) { return Insert(tape); });
  listener.AddDependency(doc.get());
  const uint8_t a1[4] = {1, 0, 5, 0};
  NLMediaObject* clip = Log("A", "a1", a1, 10);
  NLCaptureStatus status;
  NLBatchOptions options;
  options.status = &status;
  NLBatchSummary summary = BatchCapture(*editor, *doc, {clip}, options);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(listener.tapes, std::vector<std::string>{"A"});
  // Prepared, the clip's status, the tape asked for, its capture, the end.
  ASSERT_GE(listener.reasons.size(), 6u);
  EXPECT_EQ(listener.reasons[0], kRecStep);
  EXPECT_EQ(listener.reasons[1], kRecBatchStatus);
  EXPECT_EQ(listener.reasons[2], kRecTapeRequest);
  EXPECT_EQ((std::vector<long>(listener.reasons.end() - 4, listener.reasons.end())),
            (std::vector<long>{kRecBatchStatus, kRecBatchEnded, kRecNothingToDo, kRecRefresh}));
  // Nothing left to capture: both "nothing to do" notices.
  listener.reasons.clear();
  summary = BatchCapture(*editor, *doc, {clip}, options);
  EXPECT_EQ(summary.captured, 0);
  EXPECT_EQ((std::vector<long>(listener.reasons.begin(), listener.reasons.begin() + 3)),
            (std::vector<long>{kRecStep, kRecNothingToDo, kRecNothingToDo2}));
  listener.RemoveDependency(doc.get());
}

// Captures go to the capture folder of the preferences: the project's media
// folder when it names one, by default the work folder of the program's
// preferences; never the project file's own folder.
TEST_F(BatchCaptureTest, CapturesGoToTheCaptureFolderOfThePreferences) {
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  const std::string work = bench.Path("Work"), media = bench.Path("Media");
  fs::create_directories(work);
  fs::create_directories(media);
  prefs.SetWorkFolder(work);
  NLProjectPreferences* project = header->GetPreferences();
  EXPECT_EQ(capture::CaptureFolderFor(project), work);
  ASSERT_TRUE(project->SetMediaFolder(media));
  EXPECT_EQ(capture::CaptureFolderFor(project), media);
  EXPECT_EQ(capture::CaptureFolderFor(nullptr), work);
  gPreferences = saved;
}

// While the deck searches the tape for a clip (its in point past the
// recording, the deck winding over blank tape) the batch's progress says
// so, what it seeks, where the deck is and for how long, as it goes; its
// Cancel stops the search and the batch: the next clip is not sought.
TEST_F(BatchCaptureTest, TheProgressShowsTheSearchAndItsCancelStopsIt) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();
  doc.reset();  // the window opens the deck itself
  const uint8_t past1[4] = {1, 0, 45, 0}, past2[4] = {1, 0, 50, 0};
  Log("A", "past1", past1, 20);
  Log("A", "past2", past2, 20);
  std::vector<std::string> states;  // the progress's state line, as it changed
  bool cancelled = false;
  // Each wait reads what the window showed after the wait before, and
  // presses Cancel once the search has gone on a while.
  auto look = [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* progress = dynamic_cast<CBatchCaptureProgressDialog*>(CWnd::FromHandle(top));
      if (progress == nullptr) continue;
      const std::string state =
          progress->GetDlgItemText(CBatchCaptureProgressDialog::kStateLine);
      if (states.empty() || states.back() != state) states.push_back(state);
      if (!cancelled && state.find("(5 s)") != std::string::npos) {
        cancelled = true;
        progress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    }
  };
  NLRecordDocDV::Services s;
  s.idle = [&] {
    look();
    bench.Run(15);
  };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  window.SetSelectionSource([] { return std::vector<NLMediaObject*>{}; });
  auto press = [](CDialog& d, int id) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  };
  std::string captured;
  ui::ScriptedModalRunner& runner = ui::UiTestApp::Get().Runner();
  runner.Add([&](CDialog& d) {
    bench.Run(500);
    window.IdleUpdate();
    press(d, CCaptureDialogLogic::kBatchCapture);
    d.EndDialog(IDCANCEL);
  });
  runner.Add([&](CDialog& d) { press(d, IDOK); });  // every clip of the bin
  runner.Add([&](CDialog& d) {                       // the tape
    bench.Insert("A");
    press(d, IDOK);
  });
  runner.Add([&](CDialog& d) {
    captured = d.GetDlgItemText(CBatchDoneDialog::kCaptured);
    press(d, IDOK);
  });
  window.DoModal();
  EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());
  std::string all;
  for (const std::string& state : states) all += state + "\n";
  EXPECT_NE(all.find("searching the tape for 01:00:4"), std::string::npos) << all;
  EXPECT_NE(all.find("(1 s)"), std::string::npos) << all;
  EXPECT_NE(all.find("(4 s)"), std::string::npos) << all;
  EXPECT_TRUE(cancelled) << all;
  EXPECT_EQ(all.find("searching the tape for 01:00:50"), std::string::npos) << all;
  EXPECT_EQ(captured, "0 clips") << all;
  // The deck's time moves as it winds.
  std::set<std::string> deckTimes;
  for (const std::string& state : states)
    if (const size_t at = state.find("the deck is at "); at != std::string::npos)
      deckTimes.insert(state.substr(at, 26));
  EXPECT_GE(deckTimes.size(), 5u) << all;
}
