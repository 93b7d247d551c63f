// The programme edited through the composition editor (a clip inserted, an
// edit trimmed with ripple, the trim undone, redone and undone again) and
// exported from the monitor window as a DV stream and as a movie: the pane
// follows every step, and the files hold the programme, no more and no
// less, as ffprobe reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "MonitorWindowFixture.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "model/NLAttributeFilter.h"
#include "monitor/ExportDialogs.h"
#include "support/ReadMedia.h"

namespace {

class ProgrammeExportTest : public monitortest::MonitorWindowFixture {
 protected:
  ProgrammeExportTest() : MonitorWindowFixture("ProgrammeExportTest") {}
  void SetUp() override {
    MonitorWindowFixture::SetUp();
    CCustomExportFile::SetSettingsRoot(Path("settings"));
  }
  void TearDown() override {
    CCustomExportFile::SetSettingsRoot({});
    MonitorWindowFixture::TearDown();
  }

  // The project: a picture track and a sound track, each "A0:30 B0:30",
  // with the editor and sequencer a document makes; the monitor window
  // showing it, its program pane hearing the editor.
  void Open() {
    Row(1, "A0:30 B0:30");
    Row(2, "A0:30 B0:30");
    Source('C');
    CoverWholeSources();
    for (int32_t t = 1; t <= 2; ++t) root_.GetTrack(t)->SetPatched(true);
    root_.SetDropFrame(true);
    MakeEditors();
    ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
    ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  }

  // The pane shows the programme as it is now: as long, and on its picture
  // track the same source frame at every frame as a movie built afresh.
  void ExpectPaneFollows(const char* step) {
    SCOPED_TRACE(step);
    const int32_t frames = root_.GetLengthCount();
    CProgramMonitor* program = view_->Program();
    Movie shown = program->CompositionMovie()->GetMovie();
    EXPECT_EQ(GetMovieDuration(shown), frames * kFrame);
    EXPECT_EQ(program->Info().Last(), frames) << "the pane runs to the end";
    NLCompositionMovie fresh(&root_, 320, 240, kVideoScale, 48000);
    auto video = [](Movie m) { return GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType); };
    EXPECT_EQ(Shown(video(shown), frames), Shown(video(fresh.GetMovie()), frames));
  }

  // What ffprobe shows of `entries`, one value a line.
  std::string Probe(const std::string& path, const std::string& entries,
                    const std::string& options = "") {
    return testsupport::Probe(path, entries, options, "default=nw=1:nk=1");
  }
};

TEST_F(ProgrammeExportTest, AfterEditsUndoAndRedoTheExportsHoldTheProgrammeExactly) {
  Open();
  // Insert 20 frames of C at 30 on both tracks: 80 frames.
  editor_->PostTask(nullptr);
  editor_->BeginUndoGroup(34);
  for (int16_t track : {1, 2}) {
    auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip", 20, 5, media_['C'].get(), 1);
    clip->SetType(track);
    editor_->DropComponent(clip.release(), track, 0, 30, 1, false, false, true);
  }
  editor_->EndUndoGroup();
  ASSERT_EQ(root_.GetLengthCount(), 80);
  ExpectPaneFollows("insert");
  // The inserted clip's out point 10 frames later on the picture track,
  // with ripple: 90 frames, the sound still 80.
  int32_t out = 10, in = 0;
  editor_->RippleTrim(1, 50, &out, &in);
  ASSERT_EQ(root_.GetLengthCount(), 90);
  ExpectPaneFollows("trim");
  ASSERT_TRUE(undo_.Undo());
  ASSERT_EQ(root_.GetLengthCount(), 80);
  ExpectPaneFollows("undo");
  ASSERT_TRUE(undo_.Redo());
  ASSERT_EQ(root_.GetLengthCount(), 90);
  ExpectPaneFollows("redo");
  ASSERT_TRUE(undo_.Undo());
  const int32_t frames = root_.GetLengthCount();
  ASSERT_EQ(frames, 80);
  ExpectPaneFollows("undo again");

  // The whole programme (no marks) as a DV stream: one frame for each of
  // its frames, with its sound and its drop-frame timecode from zero.
  const std::string stream = Path("programme.dv");
  RememberExportComponent("DV stream");
  ui_->Answers().AnswerFile({stream});
  ASSERT_TRUE(view_->ExportMovie());
  EXPECT_EQ(std::filesystem::file_size(stream), uint64_t(frames) * 120000);
  EXPECT_EQ(Probe(stream, "stream=nb_read_frames", "-count_frames -select_streams v"),
            std::to_string(frames) + "\n");
  EXPECT_EQ(Probe(stream, "stream=sample_rate", "-select_streams a"), "48000\n");
  EXPECT_EQ(Probe(stream, "format_tags=timecode"), "00:00:00;00\n");

  // As a movie: its picture and its sound last as long as the programme.
  const std::string movie = Path("programme.mov");
  RememberExportComponent("movie");
  ui_->Answers().AnswerFile({movie});
  ASSERT_TRUE(view_->ExportMovie());
  const double seconds = frames / 30.0;
  EXPECT_NEAR(std::stod(Probe(movie, "format=duration")), seconds, 0.001);
  EXPECT_NEAR(std::stod(Probe(movie, "stream=duration", "-select_streams v")), seconds, 0.001);
  EXPECT_NEAR(std::stod(Probe(movie, "stream=duration", "-select_streams a")), seconds, 0.001);

  // A marked part: from the in mark to the out mark, its timecode the
  // programme's at the in mark.
  view_->Program()->SetMarks(40, 55, kNoticePaneMarks, false, false);
  const std::string part = Path("part.dv");
  RememberExportComponent("DV stream");
  ui_->Answers().AnswerFile({part});
  ASSERT_TRUE(view_->ExportMovie());
  EXPECT_EQ(std::filesystem::file_size(part), 15u * 120000);
  EXPECT_EQ(Probe(part, "format_tags=timecode"), "00:00:01;10\n");
}

// A track deleted takes its part of the programme out of the pane, and
// the undo puts it back: the pane's movie has a track for each track with
// clips and lasts as long as the programme.
TEST_F(ProgrammeExportTest, ATrackDeletedAndPutBackLeavesAndReturnsToThePane) {
  Open();
  // The sound track 10 frames longer than the picture.
  int32_t out = 10, in = 0;
  editor_->RippleTrim(2, 60, &out, &in);
  ASSERT_EQ(root_.GetLengthCount(), 70);
  ExpectPaneFollows("trim");
  Movie shown = view_->Program()->CompositionMovie()->GetMovie();
  ASSERT_EQ(GetMovieTrackCount(shown), 2);
  editor_->DeleteTrack(2, 2);
  ASSERT_EQ(root_.CountTracks(), 1);
  ASSERT_EQ(root_.GetLengthCount(), 60);
  ExpectPaneFollows("delete");
  EXPECT_EQ(GetMovieTrackCount(shown), 1);
  ASSERT_TRUE(undo_.Undo());
  ASSERT_EQ(root_.GetLengthCount(), 70);
  ExpectPaneFollows("undo");
  EXPECT_EQ(GetMovieTrackCount(shown), 2);
  EXPECT_NE(FindTrackForSuperTrack(shown, root_.GetSuperTrack(2)), nullptr);
}

// A programme with a transition nobody rendered: its movie shows a cut
// there, and so would the file. The user is told before anything is
// written, and a "no" writes nothing.
TEST_F(ProgrammeExportTest, AnExportBeforeARenderSaysTheTransitionsAreMissing) {
  Row(1, "A0:30 T10/5 B0:30");
  Source('C');
  CoverWholeSources();
  root_.GetTrack(1)->SetPatched(true);
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  const std::string stream = Path("unrendered.dv");
  RememberExportComponent("DV stream");
  ui_->Answers().AnswerMessageBox(IDNO);
  EXPECT_FALSE(view_->ExportMovie());
  EXPECT_EQ(ui_->Answers().Remaining(), 0u);
  ASSERT_FALSE(ui_->Answers().Asked().empty());
  EXPECT_NE(ui_->Answers().Asked().back().text.find("not rendered (the first at 00:00:00:25)"), std::string::npos)
      << ui_->Answers().Asked().back().text;
  EXPECT_FALSE(std::filesystem::exists(stream));
  // Told, the user may still want the file as it is.
  ui_->Answers().AnswerMessageBox(IDYES);
  ui_->Answers().AnswerFile({stream});
  ASSERT_TRUE(view_->ExportMovie());
  EXPECT_TRUE(std::filesystem::exists(stream));
}

// A clip at another speed on a sound track, not rendered: the programme's
// movie plays its sound at its speed, so the export asks nothing and the
// file has it (not silence) where the clip plays.
TEST_F(ProgrammeExportTest, AnExportBeforeARenderCarriesTheSpeedChangedSound) {
  // The engine's sound segments, as the program installs them.
  MovieSoundSegments segments;
  SetSoundSegments(&segments);
  struct Uninstall {
    ~Uninstall() { SetSoundSegments(nullptr); }
  } uninstall;
  Row(1, "A0:30 B0:30");
  NLMediaTrack* sound = Row(2, "A0:30");
  auto speed = std::make_unique<NLAttributeFilter>(EditRate{30, 1}, "Speed");
  speed->SetInput(Item(2, "B0:15").release());
  speed->GetTrack(1)->SetType(2);
  speed->SetPlayRate(0.5f);
  speed->SetLengthCount(30);
  sound->AppendComponent(std::move(speed));
  sound->UpdatePositions();
  Source('C');
  CoverWholeSources();
  for (int32_t t = 1; t <= 2; ++t) root_.GetTrack(t)->SetPatched(true);
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  const std::string file = Path("speed.wav");
  RememberExportComponent("WAVE");
  ui_->Answers().AnswerFile({file});
  ASSERT_TRUE(view_->ExportMovie());
  for (const auto& q : ui_->Answers().Asked())
    EXPECT_NE(q.kind, ui::ScriptedModalAnswers::Kind::MessageBox) << q.text;
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::vector<int16_t> samples = testsupport::DecodedSamples(file, "-ac 1 -ar 48000");
  ASSERT_NEAR(double(samples.size()), 2 * 48000, 2);
  // The second second is the slowed clip's: heard all through.
  int heard = 0;
  for (size_t k = 48000 + 100; k < samples.size() - 100; ++k) heard += std::abs(samples[k]) > 64;
  EXPECT_GT(heard, int(samples.size() - 48000 - 200) * 9 / 10);
}

}  // namespace
