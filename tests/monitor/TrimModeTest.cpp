// Trim mode in the monitor window, off screen, on a real composition: the
// trim buttons, a drag in a picture and Esc, each through the composition
// editor with its undo.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "MonitorWindowFixture.h"
#include "monitor/ExportDialogs.h"
#include "support/ReadMedia.h"

namespace {

class TrimModeTest : public monitortest::MonitorWindowFixture {
 protected:
  TrimModeTest() : MonitorWindowFixture("TrimModeTest") {}

  // Two tracks, each "A0:30 B30:30": an edit at 30 with 30 frames of room
  // on both sides; the monitor window over them in trim mode.
  void Open() {
    Row(1, "A0:30 B30:30");
    Row(2, "A0:30 B30:30");
    for (int32_t t = 1; t <= 2; ++t) root_.GetTrack(t)->SetPatched(true);
    CoverWholeSources();
    MakeEditors();
    ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
    ASSERT_NO_FATAL_FAILURE(ShowProgramme());
    TrimDocument doc;
    doc.undo = [this] { undo_.Undo(); };
    doc.beep = [this] { ++beeps_; };
    ASSERT_NO_FATAL_FAILURE(EnterTrimMode(std::move(doc), 30));
    view_->SetFocus();
    ui::PumpEvents();
  }

  // The lengths of the first two clips of a track's row.
  std::pair<int32_t, int32_t> Clips(int32_t track) {
    NLSequence* row = root_.GetTrackSequence(track, 0);
    return {row->GetNthComponent(1)->GetLengthCount(), row->GetNthComponent(2)->GetLengthCount()};
  }

  int beeps_ = 0;
};

TEST_F(TrimModeTest, TheButtonsRollTheEditOnEveryTrackAsOneUndoStep) {
  Open();
  EXPECT_EQ(trim_->CountTrimPoints(), 2);
  EXPECT_EQ(trim_->Side(), kTrimBoth);
  EXPECT_EQ(trim_->OutgoingFrame(), 29);
  EXPECT_EQ(trim_->IncomingFrame(), 30);
  // +10 (a roll on both tracks), then the outgoing side alone by -1. The
  // programme's picture at 35 turns from the incoming clip to the outgoing.
  auto pictureAt = [&](int32_t f) {
    return view_->Program()->Playing()->PictureAt(view_->Program()->Info().MovieInfoFrameToTime(f));
  };
  const QImage before35 = pictureAt(35);
  ui_->Script().Click(view_, Button(23, 30)).Run();
  EXPECT_NE(pictureAt(35), before35);
  EXPECT_EQ(view_->Program()->Info().Last(), 60);
  EXPECT_EQ(Clips(1), std::make_pair(40, 20));
  EXPECT_EQ(Clips(2), std::make_pair(40, 20));
  EXPECT_EQ(sequencer_->GetCurrentTime(), 40);
  EXPECT_EQ(trim_->IncomingFrame(), 40);
  ui_->Script().Click(view_, Button(-35, 60)).Click(view_, Button(-23, 30)).Run();
  EXPECT_EQ(trim_->Side(), kTrimOutgoing);
  EXPECT_EQ(Clips(1), std::make_pair(39, 20));
  EXPECT_EQ(trim_->OutgoingOffset(), 9);
  EXPECT_EQ(trim_->IncomingOffset(), 10);
  Screenshot("monitor-trim.png");
  // Each button press is its own step.
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(Clips(1), std::make_pair(40, 20));
  EXPECT_EQ(beeps_, 0);
}

TEST_F(TrimModeTest, MovingToAnEditOpensTrimModeThereAndSideKeysWaitForIt) {
  Open();
  view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  // Outside trim mode the side commands are not the monitor's.
  EXPECT_FALSE(view_->OnCmdMsg(32861, CN_COMMAND, nullptr, nullptr));
  sequencer_->SetCurrentTime(12, 0);
  ASSERT_TRUE(view_->OnCmdMsg(32856, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(view_->Director()->Mode(), 2);
  EXPECT_EQ(sequencer_->GetCurrentTime(), 30);
  EXPECT_EQ(trim_->CountTrimPoints(), 2);
}

TEST_F(TrimModeTest, AWithoutAnEditAtTheCurrentTimeEveryTrimOnlyBeeps) {
  Open();
  view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  sequencer_->SetCurrentTime(10, 0);
  view_->OnCmdMsg(32866, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(trim_->CountTrimPoints(), 0);
  ui_->Script().Click(view_, Button(0, 30)).Click(view_, Button(-46, 30)).Run();
  EXPECT_EQ(beeps_, 2);
  EXPECT_EQ(Clips(1), std::make_pair(30, 30));
  EXPECT_EQ(undo_.posts, 0);
}

TEST_F(TrimModeTest, ADragInAPictureIsOneStepAndEscUndoesOnlyIt) {
  Open();
  // A step before the drags: the roll by +1.
  ui_->Script().Click(view_, Button(0, 30)).Run();
  ASSERT_EQ(Clips(1), std::make_pair(31, 29));
  // A drag in pane A left of its split moves the outgoing end: ten pixels
  // left, five frames earlier; Esc undoes the drag and nothing before it.
  ui_->Script()
      .Press(view_, CPoint(100, 100))
      .Move(view_, CPoint(95, 100))
      .Move(view_, CPoint(90, 100))
      .Do([&] {
        EXPECT_EQ(trim_->Side(), kTrimOutgoing);
        EXPECT_EQ(Clips(1), std::make_pair(26, 29));
      })
      .Key("Escape")
      .Release(view_, CPoint(90, 100))
      .Run();
  EXPECT_EQ(Clips(1), std::make_pair(31, 29));
  EXPECT_EQ(Clips(2), std::make_pair(31, 29));
  // A cancelled drag that moved nothing (one pixel) undoes nothing.
  ui_->Script().Press(view_, CPoint(100, 100)).Move(view_, CPoint(101, 100)).Key("Escape").Release(view_, CPoint(101, 100)).Run();
  EXPECT_EQ(Clips(1), std::make_pair(31, 29));
  // In pane B right of its split the incoming start moves; the released
  // drag stays, and one Undo takes all of it back.
  ui_->Script()
      .Press(view_, CPoint(400, 100))
      .Move(view_, CPoint(404, 100))
      .Move(view_, CPoint(408, 100))
      .Release(view_, CPoint(408, 100))
      .Run();
  EXPECT_EQ(trim_->Side(), kTrimIncoming);
  EXPECT_EQ(Clips(1), std::make_pair(31, 25));
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(Clips(1), std::make_pair(31, 29));
}

TEST_F(TrimModeTest, TypedOffsetsTrimTheirSideAndTheFieldsShowOnlyInTrimMode) {
  Open();
  CFieldEditBase& incoming = view_->TrimField(851);
  CFieldEditBase& outgoing = view_->TrimField(850);
  ASSERT_TRUE(incoming.IsWindowVisible());
  EXPECT_EQ(incoming.GetWindowText(), "+0");
  // The incoming offset typed as 5: its start five frames later.
  incoming.SetFocus();
  incoming.SelectAll();
  ui_->Script().Key("5").Key("Enter").Run();
  EXPECT_EQ(trim_->Side(), kTrimIncoming);
  EXPECT_EQ(Clips(1), std::make_pair(30, 25));
  EXPECT_EQ(trim_->IncomingOffset(), 5);
  EXPECT_EQ(incoming.GetWindowText(), "+5");
  // The outgoing one typed as 4: its end four frames later.
  outgoing.SetFocus();
  outgoing.SelectAll();
  ui_->Script().Key("4").Key("Enter").Run();
  EXPECT_EQ(trim_->Side(), kTrimOutgoing);
  EXPECT_EQ(Clips(1), std::make_pair(34, 25));
  EXPECT_EQ(outgoing.GetWindowText(), "+4");
  view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  EXPECT_FALSE(incoming.IsWindowVisible());
}

// Undo and redo of a trim give the offsets back with the clips, so the
// next typed offset starts from what the fields show.
TEST_F(TrimModeTest, UndoAndRedoBringTheOffsetsBackWithTheClips) {
  Open();
  CFieldEditBase& outgoing = view_->TrimField(850);
  CFieldEditBase& incoming = view_->TrimField(851);
  ui_->Script().Click(view_, Button(23, 30)).Run();  // +10 on both sides
  ASSERT_EQ(Clips(1), std::make_pair(40, 20));
  ASSERT_EQ(outgoing.GetWindowText(), "+10");
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(Clips(1), std::make_pair(30, 30));
  EXPECT_EQ(trim_->OutgoingOffset(), 0);
  EXPECT_EQ(trim_->IncomingOffset(), 0);
  EXPECT_EQ(outgoing.GetWindowText(), "+0");
  EXPECT_EQ(incoming.GetWindowText(), "+0");
  ASSERT_TRUE(undo_.Redo());
  EXPECT_EQ(Clips(1), std::make_pair(40, 20));
  EXPECT_EQ(outgoing.GetWindowText(), "+10");
  ASSERT_TRUE(undo_.Undo());
  // The outgoing end typed as +4 now moves it four frames from 30.
  outgoing.SetFocus();
  outgoing.SelectAll();
  ui_->Script().Key("4").Key("Enter").Run();
  EXPECT_EQ(Clips(1), std::make_pair(34, 30));
  EXPECT_EQ(outgoing.GetWindowText(), "+4");
}

// A button trim goes as far as the clips have media and, when that is less
// than asked, the information text says why; a trim that moves in full
// takes the words away.
TEST_F(TrimModeTest, ATrimShortOfTheAskSaysWhy) {
  // The first clips end ten frames before the end of their media.
  Row(1, "A50:30 B30:30");
  Row(2, "A50:30 B30:30");
  for (int32_t t = 1; t <= 2; ++t) root_.GetTrack(t)->SetPatched(true);
  CoverWholeSources();
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  TrimDocument doc;
  doc.beep = [this] { ++beeps_; };
  ASSERT_NO_FATAL_FAILURE(EnterTrimMode(std::move(doc), 30));
  view_->SetFocus();
  ui::PumpEvents();
  const std::string tracks = trim_->InfoText();
  ASSERT_FALSE(tracks.empty());
  const std::string noMedia = "an outgoing clip has no media past its out point.";
  struct Press {
    int side, dx;
    std::pair<int32_t, int32_t> clips;
    std::string said;
  };
  const Press presses[] = {
      {-12, 0, {31, 29}, ""},                                    // R, +1
      {-12, 23, {40, 20}, "Moved 9 of 10 frames: " + noMedia},  // +10, 9 left
      {-12, 0, {40, 20}, "Not moved: " + noMedia},              // +1
      {-12, -23, {39, 21}, ""},                                  // -1
      {11, 23, {39, 11}, ""},                                    // I, +10
  };
  for (const Press& press : presses) {
    ui_->Script().Click(view_, Button(press.side, 60)).Click(view_, Button(press.dx, 30)).Run();
    EXPECT_EQ(Clips(1), press.clips);
    EXPECT_EQ(trim_->InfoText(), press.said.empty() ? tracks : tracks + "\n" + press.said);
  }
  EXPECT_EQ(beeps_, 1);
}

// An undo or a redo in trim mode puts the panes back at the edit: the
// outgoing clip's last frame and the incoming clip's first, the pictures
// they showed when the clips were last so.
TEST_F(TrimModeTest, UndoAndRedoShowTheEditAgain) {
  Open();
  const QImage outgoing30 = trim_->PanePicture(5), incoming30 = trim_->PanePicture(4);
  ui_->Script().Click(view_, Button(23, 30)).Run();  // the roll by +10
  ASSERT_EQ(Clips(1), std::make_pair(40, 20));
  const QImage outgoing40 = trim_->PanePicture(5), incoming40 = trim_->PanePicture(4);
  ASSERT_NE(incoming40, incoming30);
  struct Step {
    bool undo;
    int32_t edit;
    const QImage& outgoing;
    const QImage& incoming;
  };
  const Step table[] = {{true, 30, outgoing30, incoming30}, {false, 40, outgoing40, incoming40}};
  for (const Step& step : table) {
    SCOPED_TRACE(step.undo ? "undo" : "redo");
    ASSERT_TRUE(step.undo ? undo_.Undo() : undo_.Redo());
    EXPECT_EQ(trim_->IncomingFrame(), step.edit);
    EXPECT_EQ(trim_->OutgoingFrame(), step.edit - 1);
    EXPECT_EQ(trim_->PanePicture(5), step.outgoing);
    EXPECT_EQ(trim_->PanePicture(4), step.incoming);
    EXPECT_EQ(trim_->CountTrimPoints(), 2);
  }
  // A trim typed in a field leaves the time where it was: after its undo
  // the panes still show the edit, not the time.
  ASSERT_TRUE(undo_.Undo());
  CFieldEditBase& outgoing = view_->TrimField(850);
  outgoing.SetFocus();
  outgoing.SelectAll();
  ui_->Script().Key("4").Key("Enter").Run();
  ASSERT_EQ(Clips(1), std::make_pair(34, 30));
  ui_->Script().Click(view_, Button(-12, 60)).Click(view_, Button(0, 30)).Run();  // R, +1
  ASSERT_EQ(Clips(1), std::make_pair(35, 29));
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(Clips(1), std::make_pair(34, 30));
  EXPECT_EQ(trim_->IncomingFrame(), 34);
}

// An undo of an edit made before trim mode takes the edit away: trim mode
// takes the edits at the current time anew, and with none there its
// buttons only beep.
TEST_F(TrimModeTest, AnUndoThatTakesTheEditAwaySetsTrimModeUpAnew) {
  Row(1, "A0:30 B30:30");
  Row(2, "A0:30 B30:30");
  for (int32_t t = 1; t <= 2; ++t) root_.GetTrack(t)->SetPatched(true);
  CoverWholeSources();
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  // Both tracks cut at 20 outside trim mode.
  editor_->SplitAllTracksAtTime(20);
  ASSERT_EQ(root_.GetTrackSequence(1, 0)->CountComponents(), 3);
  TrimDocument doc;
  doc.undo = [this] { undo_.Undo(); };
  doc.beep = [this] { ++beeps_; };
  ASSERT_NO_FATAL_FAILURE(EnterTrimMode(std::move(doc), 20));
  view_->SetFocus();
  ui::PumpEvents();
  ASSERT_EQ(trim_->CountTrimPoints(), 2);
  // The undo takes the cuts away: no edit at 20 now.
  ASSERT_TRUE(undo_.Undo());
  ASSERT_EQ(Clips(1), std::make_pair(30, 30));
  ASSERT_EQ(sequencer_->GetCurrentTime(), 20);
  EXPECT_EQ(trim_->CountTrimPoints(), 0);
  EXPECT_EQ(trim_->IncomingFrame(), 20);
  ui_->Script().Click(view_, Button(0, 30)).Run();
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(Clips(1), std::make_pair(30, 30));
  // A redo brings the cuts back: trim mode takes the edits there again.
  ASSERT_TRUE(undo_.Redo());
  EXPECT_EQ(trim_->CountTrimPoints(), 2);
  EXPECT_EQ(trim_->IncomingFrame(), 20);
}

TEST_F(TrimModeTest, ASliderDragTrimsItsSideAsOneStepAndEscUndoesIt) {
  Open();
  // Pane A's slider (under its picture at y 261 + 14): its value is the
  // outgoing end's room; dragging right moves the end later.
  const TrimSliderRange range = trim_->SliderRange(false);
  ASSERT_GT(range.high, range.reference);
  const int at = 6 + (308 * range.reference) / range.high;
  ui_->Script()
      .Press(view_, CPoint(at, 21 + 240 + 14))
      .Move(view_, CPoint(at + 30, 21 + 240 + 14))
      .Do([&] {
        EXPECT_EQ(trim_->Side(), kTrimOutgoing);
        EXPECT_GT(Clips(1).first, 30);
        EXPECT_EQ(Clips(1).first - 30, trim_->OutgoingOffset());
      })
      .Key("Escape")
      .Release(view_, CPoint(at + 30, 21 + 240 + 14))
      .Run();
  EXPECT_EQ(Clips(1), std::make_pair(30, 30));
  // Pane B's slider moved left: the incoming start earlier; released, kept.
  ui_->Script()
      .Press(view_, CPoint(320 + 160, 21 + 240 + 14))
      .Move(view_, CPoint(320 + 150, 21 + 240 + 14))
      .Release(view_, CPoint(320 + 150, 21 + 240 + 14))
      .Run();
  EXPECT_EQ(trim_->Side(), kTrimIncoming);
  EXPECT_GT(Clips(1).second, 30);
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(Clips(1), std::make_pair(30, 30));
}

TEST_F(TrimModeTest, ExportMovieWritesTheProgrammesMarkedPartAtFullSize) {
  Open();
  view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  view_->Program()->SetMarks(10, 20, kNoticePaneMarks, false, false);
  CCustomExportFile::SetSettingsRoot(Path("settings"));
  // The DV stream chosen last time is chosen again.
  RememberExportComponent("DV stream");
  ui_->Answers().AnswerFile({Path("cut.dv")});
  ASSERT_TRUE(view_->ExportMovie());
  CCustomExportFile::SetSettingsRoot({});
  // Ten DV frames of 720 x 480.
  EXPECT_EQ(std::filesystem::file_size(Path("cut.dv")), 10u * 120000);
  EXPECT_EQ(testsupport::Probe(Path("cut.dv"), "stream=width,height", "-select_streams v"), "720,480\n");
}

}  // namespace

// A right click opens the current display's menu: trim mode's chooses the
// side; in program mode the active pane's, while it shows a movie, marks.
// The program pane's audio-controls button makes its first sound track
// current and opens the Controls window.
TEST_F(TrimModeTest, TheContextMenusAndTheAudioControlsButton) {
  Open();
  ui::ScriptedModalAnswers& answers = ui_->Answers();
  answers.AnswerMenu(32862);
  ui_->Script().Click(view_, CPoint(100, 100), ui::InputScript::Right).Run();
  ASSERT_EQ(answers.Remaining(), 0u) << "no menu opened";
  EXPECT_EQ(trim_->Side(), kTrimIncoming);

  ASSERT_TRUE(view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr));
  ASSERT_EQ(view_->Director()->Mode(), 1);
  view_->Director()->ActivatePane(3);
  sequencer_->SetCurrentTime(12, 0);
  view_->Program()->RefreshFromSequencer();
  // Below the picture, over the buttons: the menu still opens (at the
  // picture's centre) and its Mark In marks the programme.
  answers.AnswerMenu(32822);
  ui_->Script().Click(view_, CPoint(500, 21 + 240 + 60), ui::InputScript::Right).Run();
  ASSERT_EQ(answers.Remaining(), 0u) << "no menu opened";
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back().menu.front().id, 32822u);
  EXPECT_EQ(view_->Program()->Info().MarkIn(), 12);
  // The source pane shows nothing: no menu.
  view_->Director()->ActivatePane(1);
  const size_t asked = answers.Asked().size();
  ui_->Script().Click(view_, CPoint(100, 100), ui::InputScript::Right).Run();
  EXPECT_EQ(answers.Asked().size(), asked);

  int opened = 0;
  app_.MapCommand(ID_WINDOW_CONTROLS, [&] { ++opened; });
  sequencer_->SetCurrentTrack(1);
  ui_->Script().Click(view_, CPoint(320 + 320 - 195 + 11, 21 + 240 + 23 + 11)).Run();
  EXPECT_EQ(view_->Director()->MovieDisplay().ActivePane(), 3);
  EXPECT_EQ(sequencer_->GetCurrentTrack(), 2);
  EXPECT_EQ(opened, 1);
}
