// A user's work from start to finish in the real program, in-process and
// offscreen: the windows the program's start-up installs, driven by
// scripted input, scripted answers to its questions and dialogs, the deck
// of the simulated bus on virtual time and playback on the test's timers.
//
// The run: a new project saved under a name; a clip captured from the deck
// (the tape is a DV file made by ffmpeg); a WAVE (sox) and a still (ffmpeg)
// imported; clips placed on the timeline, trimmed and slipped; a dissolve
// and an effect with key frames; the programme played, rendered and
// exported as a DV stream; a CMX 3600 list exported; saved; quit; the
// program started again, the project reopened, the last edit undone and
// redone. Each result is checked on the way: the bin's clips, the saved
// project read back by the model and by the exported interchange library's
// dump tool, the movies by ffprobe, the sound by sox, the list by the EDL
// tests' fixed-column reader.
#include <gtest/gtest.h>

// The capture window's headers come before any that brings in Qt's keyword
// macros.
#include "capture/CCaptureDialogDV.h"
#include "capture/CTapeIDDialog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CMXColumns.h"
#include "EndToEndSupport.h"
#include "ProjectAppHarness.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/NLOMFDoc.h"
#include "app/project/CImportImageDialog.h"
#include "app/project/CProjectWindow.h"
#include "app/project/ClipPainting.h"
#include "app/project/ProjectViews.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "edl/window/CEDLDialog.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLProjectPreferences.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "monitor/CMovieMonitor.h"
#include "monitor/MonitorWindow.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/CTrimClipTask.h"
#include "sequencer/SequencerCommands.h"
#include "controls/ControlsWindow.h"
#include "controls/InstallControls.h"
#include "effects/CEffectsWindow.h"
#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLTrackLayout.h"
#include "ui/Cursors.h"
#include "startup/StartUp.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"
#include "system/Clock.h"
#include "ui/CDialog.h"
#include "ui/CDocument.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/ScriptedModalAnswers.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"
// Qt's keyword macros come after the DV library's headers.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTreeWidget>
#include <QWidget>

namespace {

namespace fs = std::filesystem;

std::string DescribeRow(const NLSequence& row) {
  std::string text;
  for (int32_t i = 1; i <= row.CountComponents(); ++i) {
    NLComponent* c = row.GetNthComponent(i);
    if (!text.empty()) text += ' ';
    if (auto* t = dynamic_cast<NLTransition*>(c))
      text += "T" + std::to_string(c->GetLengthCount()) + "/" + std::to_string(t->GetCutPoint());
    else
      text += (row.IsGap(c) ? "F" : "C") + std::to_string(c->GetLengthCount());
  }
  return text;
}

// The media rows: "V: C60 C30 | A: C60".
std::string Describe(NLNInputFilter& composition) {
  std::string text;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i) {
    if (i > 1) text += " | ";
    text += composition.GetTrackType(i) == 2 ? "A: " : "V: ";
    text += DescribeRow(*composition.GetTrackSequence(i, 0));
  }
  return text;
}

std::vector<std::string> BinClipNames(CMontaqDoc* doc, int bin) {
  std::vector<std::string> names;
  NLComponentBin* b = doc->GetHeader()->GetBinList().Get(bin);
  for (int32_t k = 1; b && k <= b->Count(); ++k)
    if (dynamic_cast<NLMediaObject*>(b->Get(k))) names.push_back(b->Get(k)->GetName());
  return names;
}

NLMediaObject* BinClip(CMontaqDoc* doc, const std::string& name) {
  NLComponentBin* b = doc->GetHeader()->GetBinList().Get(1);
  for (int32_t k = 1; b && k <= b->Count(); ++k)
    if (b->Get(k)->GetName() == name) return dynamic_cast<NLMediaObject*>(b->Get(k));
  return nullptr;
}

// A step that failed leaves the project changed; the program then quits
// without asking to save it, so that the failure is what the run reports.
class KeepQuietOnFailure {
 public:
  explicit KeepQuietOnFailure(CMontaqDoc* doc) : doc_(doc) {}
  ~KeepQuietOnFailure() {
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0) doc_->SetModifiedFlag(false);
  }

 private:
  CMontaqDoc* doc_;
};

class EditorEndToEnd : public ::testing::Test {
 protected:
  // The media a user brings, made in `folder`: four seconds of NTSC DV with
  // a tone (the deck's tape), three seconds of a stereo tone (the music), a
  // still picture (the title card), two seconds of DV in a movie file.
  static bool MakeMedia(const std::string& folder) {
    fs::create_directories(folder);
    testsupport::MediaSpec tape = testsupport::DVStream().Tone(440).Shortest();
    tape.sourceDuration = tape.soundDuration = "4";
    testsupport::MediaSpec interview = testsupport::DVMovie()
                                           .Sound(48000, 2)
                                           .Tone(660)
                                           .Shortest()
                                           .Frames(60)
                                           .Scales(2997, 2997)
                                           .Timecode("00:01:00;02")
                                           .Reel("Tape7");
    return testsupport::MakeMedia(folder + "/tape.dv", tape) &&
           e2e::Run("sox -n -r 48000 -c 2 -b 16 '" + folder +
                    "/music.wav' synth 3 sine 330 sine 550 vol 0.5") &&
           testsupport::MakeMedia(folder + "/card.png",
                                  testsupport::MediaSpec().Picture("color=c=navy").Size("720x480").Frames(1)) &&
           // As a capture writes it: DV in a movie, with a timecode track.
           testsupport::MakeMedia(folder + "/interview.mov", interview);
  }
  static void SetUpTestSuite() {
    folder_ = new testsupport::TempFolder("e2e");
    media_ = (*folder_ / "media");
    ASSERT_TRUE(MakeMedia(media_));
    setenv("MONTAQ_SIM_TAPE", (media_ + "/tape.dv").c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("MONTAQ_SIM_TAPE");
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir());
    clock_.SetWatchdog(sys::SimClock::kDefaultWatchdogMs,
                       [](uint64_t now) { ADD_FAILURE() << "virtual time ran away: " << now; });
    sys::SetClock(&clock_);
    CMontaqDoc::SetPresetFolder(*folder_ / "Presets");
    e2e::UseExportSettingsFolder(*folder_ / "Export Settings");
    // The program's own start-up wiring, as main() runs it.
    montaq::InstallServices();
    montaq::InstallShellServices();
    montaq::RegisterEffectPlugins(testsupport::AppDir());
  }
  void TearDown() override {
    SetShellWindowMakers({});
    CMontaqDoc::SetPresetFolder({});
    e2e::UseExportSettingsFolder({});
    sys::ResetClock();
  }

  static ui::InputScript& Script() { return ui::UiTestApp::Get().Script(); }
  static ui::FakeTimerService& Timers() { return ui::UiTestApp::Get().Timers(); }
  static CMontaqDoc* Project(ProjectAppHarness& app) {
    return dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  }
  template <typename T>
  static T* ViewOf(CMontaqDoc* doc) {
    for (CView* view : doc->GetViews())
      if (auto* v = dynamic_cast<T*>(view)) return v;
    return nullptr;
  }
  template <typename T>
  static T* FrameOf(CMontaqDoc* doc) {
    for (CView* view : doc->GetViews())
      if (auto* f = dynamic_cast<T*>(view->GetParentFrame())) return f;
    return nullptr;
  }
  // The main window as it is drawn now, in the artifacts folder.
  static void Shoot(const std::string& name) {
    ui::PumpEvents();
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (!main || w->width() * w->height() > main->width() * main->height()))
        main = w;
    ASSERT_NE(main, nullptr);
    QDir().mkpath(testsupport::ArtifactDir());
    EXPECT_TRUE(main->grab().save(
        QString::fromStdString(std::string(testsupport::ArtifactDir()) + "/e2e-" + name + ".png")));
  }
  // Time passes for the deck and for the windows' timers alike.
  void Pass(int ms) {
    for (int done = 0; done < ms; done += 10) {
      clock_.Advance(10);
      Timers().Advance(10);
      ui::PumpEvents();
    }
  }

  static testsupport::TempFolder* folder_;
  static std::string media_;
  sys::SimClock clock_;
};

testsupport::TempFolder* EditorEndToEnd::folder_ = nullptr;
std::string EditorEndToEnd::media_;

TEST_F(EditorEndToEnd, AUsersWorkFromNewProjectToReopenedUndoAndRedo) {
  const std::string project = *folder_ / "Harbour.mtq";
  const std::string dvOut = *folder_ / "programme.dv";
  const std::string rendered = *folder_ / "render.mov";
  const std::string edl = *folder_ / "programme.edl";
  const std::string wavOut = *folder_ / "programme.wav";
  std::string timelineSaved;
  int32_t programmeLength = 0;
  std::string effectRowSaved;
  std::vector<std::string> binSaved;
  // The render's file, in the project's media folder (the program's work
  // folder): moved to the test's folder once the program has quit.
  std::string renderFile;

  {
    ProjectAppHarness app;
    ASSERT_TRUE(app.Start());

    // ---- a new project, saved under its name ----
    app.NewProject();
    CMontaqDoc* doc = Project(app);
    ASSERT_NE(doc, nullptr);
    KeepQuietOnFailure quiet(doc);
    ASSERT_NE(FrameOf<CProjectWindow>(doc), nullptr) << "no project window";
    ASSERT_NE(ViewOf<seq::CSequencerView>(doc), nullptr) << "no sequencer window";
    ASSERT_NE(ViewOf<CMonitorView>(doc), nullptr) << "no monitor window";
    app.Answers().AnswerFile({project});
    app.Send(ID_FILE_SAVE_AS);
    ASSERT_TRUE(fs::exists(project));
    EXPECT_EQ(doc->GetPathName(), project);

    // ---- capture from the deck: a name, in and out typed, then "Capture
    // in to out" ----
    int captured = -1;
    std::string captureStatus;
    app.Runner().Add([&](CDialog& d) {
      auto* dialog = dynamic_cast<CCaptureDialogDV*>(&d);
      ASSERT_NE(dialog, nullptr) << "the capture window did not come up";
      // The deck answers once its session is up: time passes as the
      // window's timer sees it.
      auto settle = [&](int ms) {
        for (int t = 0; t < ms; t += 40) {
          clock_.Advance(40);
          dialog->IdleUpdate();
          ui::PumpEvents();
        }
      };
      settle(1000);
      auto type = [&](int id, const char* text) {
        CWnd* field = d.GetDlgItem(id);
        ASSERT_NE(field, nullptr) << id;
        field->SetFocus();
        d.SetDlgItemText(id, text);
        Script().Key("Enter").Run();
      };
      type(CCaptureDialogLogic::kClipName, "Harbour");
      type(CCaptureDialogLogic::kInField, "01:00:04;00");
      type(CCaptureDialogLogic::kOutField, "01:00:06;00");
      settle(200);
      CWnd* capture = d.GetDlgItem(CCaptureDialogLogic::kCaptureRange);
      ASSERT_NE(capture, nullptr);
      captureStatus = std::string(capture->IsWindowEnabled() ? "enabled" : "disabled") +
                      ", deck " + (dialog->Logic()->DeckConnected() ? "connected" : "not connected");
      QDir().mkpath(testsupport::ArtifactDir());
      static_cast<QWidget*>(d.GetSafeHwnd())
          ->grab()
          .save(QString(testsupport::ArtifactDir()) + "/e2e-capture.png");
      CRect button;
      capture->GetClientRect(&button);
      Script().Click(capture, CPoint(button.Width() / 2, button.Height() / 2)).Run();
      const NLCaptureResult& result = dialog->Logic()->LastCapture();
      captured = int(result.frames);
      captureStatus += ", error " + std::to_string(result.error) + " " + result.path + ": " +
                       d.GetDlgItemText(CCaptureDialogLogic::kInField) + " - " +
                       d.GetDlgItemText(CCaptureDialogLogic::kOutField);
      d.EndDialog(IDCANCEL);
    });
    // No tape is named yet: the capture asks for it first. New, its name, OK.
    app.Runner().Add([](CDialog& d) {
      d.SendMessage(WM_COMMAND, MAKEWPARAM(CTapeIDDialog::kNew, BN_CLICKED), 0);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    app.Runner().Add([](CDialog& d) {
      d.SetDlgItemText(CChangeTapeIDDialog::kName, "Reel 1");
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The captured clip is named in its own dialog: the name typed in the
    // capture window is offered, OK keeps it.
    std::string offered;
    app.Runner().Add([&](CDialog& d) {
      offered = d.GetDlgItemText(1043);
      CWnd* ok = d.GetDlgItem(1044);
      ASSERT_NE(ok, nullptr);
      CRect r;
      ok->GetClientRect(&r);
      Script().Click(ok, CPoint(r.Width() / 2, r.Height() / 2)).Run();
      if (!d.HasEnded()) d.EndDialog(IDOK);
    });
    app.Send(ID_CAPTURE);
    EXPECT_EQ(offered, "Harbour");
    // Two seconds and the preferences' handles, three frames on each side
    // (the clip itself covers the two seconds).
    EXPECT_GE(captured, 61) << captureStatus;
    EXPECT_LE(captured, 71) << captureStatus;

    // ---- import a WAVE and a still through the import dialog ----
    // The still opens its own dialog: a second's duration typed, OK; the
    // one-frame movie it becomes goes where the next file choice says.
    const std::string cardMovie = *folder_ / "card.mov";
    app.Answers().AnswerFile({media_ + "/music.wav", media_ + "/card.png"});
    app.Answers().AnswerFile({cardMovie});
    app.Answers().AnswerFile({});
    app.Runner().Add([&](CDialog& d) {
      ASSERT_NE(dynamic_cast<CImportImageDialog*>(&d), nullptr) << "no still-image dialog";
      CWnd* duration = d.GetDlgItem(kCtlImageDuration);
      ASSERT_NE(duration, nullptr);
      duration->SetFocus();
      d.SetDlgItemText(kCtlImageDuration, "00:00:01:00");
      CWnd* ok = d.GetDlgItem(IDOK);
      ASSERT_NE(ok, nullptr);
      CRect r;
      ok->GetClientRect(&r);
      Script().Click(ok, CPoint(r.Width() / 2, r.Height() / 2)).Run();
      if (!d.HasEnded()) d.EndDialog(IDCANCEL);
    });
    app.Send(ID_IMPORT_MEDIA);
    std::vector<std::string> clips = BinClipNames(doc, 1);
    std::string names;
    for (const std::string& n : clips) names += n + ";";
    std::cout << "[ e2e     ] bin 1: " << names << std::endl;
    NLMediaObject* harbour = BinClip(doc, "Harbour");
    NLMediaObject* music = BinClip(doc, "music");
    NLMediaObject* card = BinClip(doc, "card");
    ASSERT_NE(harbour, nullptr) << names;
    EXPECT_EQ(harbour->GetTapeName(), "Reel 1");
    ASSERT_NE(music, nullptr) << names;
    ASSERT_NE(card, nullptr) << names;
    EXPECT_EQ(harbour->CountTracksOfType(1), 1);
    EXPECT_EQ(harbour->CountTracksOfType(2), 1);
    EXPECT_EQ(music->CountTracksOfType(1), 0);
    EXPECT_EQ(music->CountTracksOfType(2), 1);
    EXPECT_EQ(card->CountTracksOfType(1), 1);
    // The still's movie lasts the second chosen, and so does its clip.
    EXPECT_NEAR(std::atof(e2e::Probe(cardMovie, "stream=duration").c_str()), 1.001, 0.002);
    EXPECT_NEAR(double(card->GetLengthCount()) * card->GetEditRate().denominator /
                    card->GetEditRate().numerator,
                1.001, 0.002)
        << card->GetLengthCount() << " units at " << card->GetEditRate().numerator << "/"
        << card->GetEditRate().denominator;
    EXPECT_EQ(e2e::Probe(cardMovie, "stream=codec_name,width,height"), "qtrle\n720\n480\n");

    // The windows as a user has them: the sequencer wide enough for the
    // whole programme.
    seq::CSequencerView* sequencer = ViewOf<seq::CSequencerView>(doc);
    ASSERT_TRUE(sequencer->IsBuilt());
    FrameOf<seq::CSequencerWindow>(doc)->ShowFrame();
    FrameOf<seq::CSequencerWindow>(doc)->SetWindowPos(nullptr, 0, 300, 900, 320, 0);
    ui::PumpEvents();

    // ---- clips from the bin onto the timeline, dragged ----
    // Harbour twice on the first video track (its sound comes along), the
    // title card after them, the music on the sound track after Harbour's
    // sound. Each drop lands where the pointer is, on an edit point near it.
    NLCompositionEditor* editor = doc->GetCompositionEditor();
    NLNInputFilter* top = doc->GetTopComposition();
    ASSERT_NE(editor, nullptr);
    CProjectWindow* projectWindow = FrameOf<CProjectWindow>(doc);
    projectWindow->ShowFrame();
    projectWindow->SetWindowPos(nullptr, 0, 0, 600, 280, 0);
    ui::PumpEvents();
    auto* clipList = dynamic_cast<CTextListView*>(projectWindow->ClipPane());
    ASSERT_NE(clipList, nullptr) << "the project window shows no text list";
    seq::CTrackListView* trackList = sequencer->TrackList();
    auto rowOf = [&](const char* name) {
      const ClipViewLogic& rows = projectWindow->Director()->Clips();
      for (size_t i = 0; i < rows.Rows().size(); ++i)
        if (rows.Rows()[i].text[kFieldName] == name)
          return CPoint(40, kTextListHeaderHeight + int(i) * CTextListView::kRowHeight + 8);
      ADD_FAILURE() << "no row " << name;
      return CPoint();
    };
    auto dragToTimeline = [&](const char* name, int32_t track, int32_t time) {
      const CPoint from = rowOf(name);
      const CPoint to = trackList->DocToClient(
          CPoint(sequencer->Converter()->TimeToPixel(time) + 2,
                 sequencer->Model()->GetTrackTop(track) + 6));
      Script()
          .Press(clipList, from)
          .Move(clipList, CPoint(from.x + 12, from.y + 4))
          .Move(trackList, to)
          .Move(trackList, CPoint(to.x + 1, to.y))
          .Release(trackList, CPoint(to.x + 1, to.y))
          .Run();
    };
    const int32_t harbourLength = harbour->GetLengthCount();
    ASSERT_EQ(harbourLength, 60);
    int32_t soundTrack = 0;
    for (int32_t t = top->CountTracks(); t >= 1; --t)
      if (top->GetTrackType(t) == 2) soundTrack = t;
    ASSERT_GT(soundTrack, 0) << Describe(*top);
    dragToTimeline("Harbour", 1, 0);
    dragToTimeline("Harbour", 1, harbourLength);
    dragToTimeline("music", soundTrack, 2 * harbourLength);
    std::cout << "[ e2e     ] placed: " << Describe(*top) << std::endl;
    // (The title card stays in the bin.)
    ASSERT_EQ(DescribeRow(*top->GetTrackSequence(1, 0)), "C60 C60");
    ASSERT_EQ(DescribeRow(*top->GetTrackSequence(soundTrack, 0)), "C60 C60 C90");
    sequencer->OnUpdate(nullptr, 0, nullptr);
    ui::PumpEvents();

    // ---- trim: the second clip's head ten frames later, with ripple ----
    // A press on the edge between the two Harbour clips, just inside the
    // second, and a drag ten frames to the right: the clip and its sound
    // start ten frames into their media, the music after them follows.
    const NLSequencerTimeConverter& converter = *sequencer->Converter();
    const int tenFrames = converter.TimeToPixel(10) - converter.TimeToPixel(0);
    ASSERT_GE(tenFrames, 4) << "the timeline is zoomed out too far to drag by frames";
    NLComponent* second = top->GetTrackSequence(1, 0)->GetNthComponent(2);
    NLComponent* secondSound = top->GetTrackSequence(soundTrack, 0)->GetNthComponent(2);
    {
      NLRect rect;
      ASSERT_TRUE(sequencer->Model()->Layout().GetComponentRect(&rect, second));
      const CPoint edge = trackList->DocToClient(CPoint(rect.left + 1, rect.top + 8));
      Script().Move(trackList, edge).Run();
      EXPECT_EQ(CursorId(GetCursor()), 21080u) << "no trim pointer on the clip's head";
      bool trimming = false;
      Script()
          .Press(trackList, edge)
          .Move(trackList, CPoint(edge.x + tenFrames / 2, edge.y))
          .Move(trackList, CPoint(edge.x + tenFrames, edge.y))
          .Do([&] { trimming = dynamic_cast<CTrimClipTask*>(trackList->Task()) != nullptr; })
          .Release(trackList, CPoint(edge.x + tenFrames, edge.y))
          .Run();
      EXPECT_TRUE(trimming) << "the press on the edge started no trim";
    }
    std::cout << "[ e2e     ] trimmed: " << Describe(*top) << std::endl;
    EXPECT_EQ(DescribeRow(*top->GetTrackSequence(1, 0)), "C60 C50");
    EXPECT_EQ(DescribeRow(*top->GetTrackSequence(soundTrack, 0)), "C60 C50 C90");

    // ---- slip: the second clip's picture five frames back, with the slip tool ----
    // The tool chosen by its menu command; Ctrl held from the press slips
    // the picture alone (its sound stays), by a drag of half ten frames'
    // width to the left on the clip's body, into the ten frames the trim
    // left before it.
    const int32_t sourceBefore = second->GetStart();
    const int32_t soundBefore = secondSound->GetStart();
    app.Send(ID_TOOL_SELECT + 1);
    ASSERT_EQ(doc->GetSequencer()->GetEditMode(), NLSequencer::kSlip);
    {
      NLRect rect;
      ASSERT_TRUE(sequencer->Model()->Layout().GetComponentRect(&rect, second));
      const CPoint body = trackList->DocToClient(CPoint((rect.left + rect.right) / 2, rect.top + 8));
      Script().Move(trackList, body).Run();
      EXPECT_EQ(CursorId(GetCursor()), 21078u) << "no slip pointer on the clip's body";
      Script()
          .KeyDown("Ctrl+F24")
          .Press(trackList, body)
          .Move(trackList, CPoint(body.x - tenFrames / 4, body.y))
          .Move(trackList, CPoint(body.x - tenFrames / 2, body.y))
          .Release(trackList, CPoint(body.x - tenFrames / 2, body.y))
          .KeyUp("Ctrl+F24")
          .Run();
    }
    app.Send(ID_TOOL_SELECT);
    EXPECT_EQ(doc->GetSequencer()->GetEditMode(), NLSequencer::kSelect);
    std::cout << "[ e2e     ] slipped from " << sourceBefore << " to " << second->GetStart() << std::endl;
    EXPECT_EQ(second->GetStart(), sourceBefore - 5);
    EXPECT_EQ(secondSound->GetStart(), soundBefore);
    EXPECT_EQ(DescribeRow(*top->GetTrackSequence(1, 0)), "C60 C50");

    // ---- the effects window: its effects dragged onto the timeline ----
    app.Send(ID_WINDOW_EFFECTS);
    auto* montaq = dynamic_cast<CMontaqApp*>(AfxGetApp());
    ASSERT_NE(montaq, nullptr);
    auto* effectsDirector = dynamic_cast<effects::CEffectsDirector*>(montaq->EffectsDirector());
    ASSERT_NE(effectsDirector, nullptr);
    effects::CEffectsWindow* effectsWindow = effectsDirector->Window();
    ASSERT_NE(effectsWindow, nullptr) << "the Effects command showed no window";
    ui::PumpEvents();
    Shoot("effects");
    // A list's row by its text: a point on its text near the row's left
    // (the panes are narrow), in the list's own coordinates.
    auto rowOfList = [](CListView* view, const std::string& text) {
      CListCtrl& list = view->GetListCtrl();
      auto* tree = qobject_cast<QTreeWidget*>(list.GetSafeHwnd());
      std::string rows;
      for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->text(0).toStdString() == text) {
          const QRect r = tree->visualItemRect(item);
          const QPoint at = tree->viewport()->mapTo(tree, QPoint(r.left() + 24, r.center().y()));
          return CPoint(at.x(), at.y());
        }
        rows += item->text(0).toStdString() + ";";
      }
      ADD_FAILURE() << "no row " << text << " in " << rows;
      return CPoint(-1, -1);
    };
    // The bin chosen by a click, the effect dragged from its row onto the
    // timeline's track and row at the time. The press makes the effects
    // window the active one; the drag still goes to the open project.
    auto dragEffect = [&](const char* bin, const char* name, int32_t track, int32_t row, int32_t time) {
      Script().Click(&effectsWindow->Bins()->GetListCtrl(), rowOfList(effectsWindow->Bins(), bin)).Run();
      ASSERT_EQ(effectsWindow->Bins()->GetSelectedBinName(), bin);
      CListCtrl* effectsList = &effectsWindow->Effects()->GetListCtrl();
      const CPoint from = rowOfList(effectsWindow->Effects(), name);
      NLRect rowRect;
      ASSERT_TRUE(sequencer->Model()->Layout().GetTrackRowRect(&rowRect, track, row, time, 1));
      // Released on the pixel of the time itself: an effect lands where
      // the pointer is.
      const CPoint to = trackList->DocToClient(CPoint(converter.TimeToPixel(time), rowRect.top + 4));
      NLSequence* target = top->GetTrackSequence(track, row);
      const std::string before = DescribeRow(*target);
      Script()
          .Press(effectsList, from)
          .Move(effectsList, CPoint(from.x + 12, from.y + 4))
          .Move(trackList, CPoint(to.x + 1, to.y))
          .Move(trackList, to)
          .Release(trackList, to)
          .Run();
      EXPECT_NE(DescribeRow(*target), before) << "the drag of " << name << " from the effects window dropped nothing";
      ui::PumpEvents();
    };

    // ---- a dissolve over the cut ----
    // Dropped on the cut between the Harbour clips, it would take a second
    // centred on the cut; but the first clip ends at its media's last frame
    // and the second, slipped by 5, has 5 frames before its in point: the
    // dissolve takes those 5, all before the cut.
    dragEffect("Standard Transitions", "Cross Dissolve", 1, 0, harbourLength);
    std::cout << "[ e2e     ] dissolved: " << Describe(*top) << std::endl;
    EXPECT_EQ(DescribeRow(*top->GetTrackSequence(1, 0)), "C60 T5/5 C50");

    // ---- a title over the first clip, with key frames ----
    // An effect row by the menu command; the timeline zoomed out by Shift
    // and clicks on its ruler, since a dropped title covers what ten pixels
    // show; the title (in its plug-in form, whose parameters take key
    // frames) dragged onto the row at the start; zoomed in again by Ctrl and
    // clicks. Then it is selected by a click, and at two times set by clicks
    // on the ruler its size is typed on its page in the controls window.
    doc->GetSequencer()->SetCurrentTrack(1);
    app.Send(ID_ADD_EFFECT_TRACK);
    ASSERT_GE(top->GetTrackRowCount(1), 1);
    sequencer->OnUpdate(nullptr, 0, nullptr);
    ui::PumpEvents();
    // The zoom keeps the current time where it is: a click on the ruler
    // puts it at the start first. Each zoom click a few pixels from the one
    // before, so that no two make a double click.
    {
      const int x = converter.TimeToPixel(0) - sequencer->Ruler()->GetScrollPosition().x;
      Script().Press(sequencer->Ruler(), CPoint(x, 5)).Release(sequencer->Ruler(), CPoint(x, 5)).Run();
      ASSERT_EQ(doc->GetSequencer()->GetCurrentTime(), 0);
    }
    int zoomClicks = 0;
    auto zoom = [&](const char* key, int times) {
      for (int i = 0; i < times; ++i) {
        const int x = converter.TimeToPixel(0) - sequencer->Ruler()->GetScrollPosition().x + 1 +
                      (zoomClicks++ % 2) * 12;
        Script().KeyDown(key).Click(sequencer->Ruler(), CPoint(x, 5)).KeyUp(key).Run();
      }
      sequencer->OnUpdate(nullptr, 0, nullptr);
      ui::PumpEvents();
    };
    zoom("Shift+F24", 3);
    std::cout << "[ e2e     ] zoomed out: ten pixels show "
              << converter.PixelToTime(converter.TimeToPixel(0) + 10) << " frames" << std::endl;
    dragEffect("Video Effects", "Simple Title", 1, 1, 0);
    for (int i = 0; i < 8 && converter.TimeToPixel(10) - converter.TimeToPixel(0) < tenFrames; ++i)
      zoom("Ctrl+F24", 1);
    ASSERT_EQ(converter.TimeToPixel(10) - converter.TimeToPixel(0), tenFrames) << "not zoomed in again";
    std::cout << "[ e2e     ] title: " << DescribeRow(*top->GetTrackSequence(1, 1)) << std::endl;
    // The effects window closed by its close box: the project's windows
    // are the active ones again, and stay so after the dialogs to come.
    {
      QWidget* inner = effectsWindow->GetSafeHwnd();
      auto* sub = inner ? qobject_cast<QMdiSubWindow*>(inner->parentWidget()) : nullptr;
      ASSERT_NE(sub, nullptr);
      QStyleOptionTitleBar bar;
      bar.initFrom(sub);
      bar.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
      bar.subControls = QStyle::SC_All;
      bar.titleBarFlags = sub->windowFlags();
      bar.titleBarState = sub->windowState();
      const QRect box = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub);
      const QPoint at = inner->mapFrom(sub, box.center());
      Script().Move(effectsWindow, CPoint(at.x(), at.y())).Click(effectsWindow, CPoint(at.x(), at.y())).Run();
      EXPECT_EQ(effectsDirector->Window(), nullptr) << "the close box did not close the effects window";
      ASSERT_EQ(dynamic_cast<CMDIFrameWnd*>(AfxGetApp()->m_pMainWnd)->GetActiveDocument(),
                static_cast<CDocument*>(doc))
          << "the project's windows did not become the active ones";
    }
    auto* title = dynamic_cast<NLFilter*>(top->GetTrackSequence(1, 1)->GetNthComponent(1));
    ASSERT_NE(title, nullptr) << DescribeRow(*top->GetTrackSequence(1, 1));
    sequencer->OnUpdate(nullptr, 0, nullptr);
    ui::PumpEvents();
    NLRect where;
    ASSERT_TRUE(sequencer->Model()->Layout().GetComponentRect(&where, title));
    // The controls window (the Window menu's command) shows the selected
    // title's page; at each time its size is typed into the size slider's
    // readout, and Enter takes it as a key frame there.
    app.Send(ID_WINDOW_CONTROLS);
    auto* controlsDirector = dynamic_cast<controls::CControlsDirector*>(gControlsDirector);
    ASSERT_NE(controlsDirector, nullptr);
    controls::ControlsWindow* controlsWindow = controlsDirector->Window();
    ASSERT_TRUE(controlsWindow != nullptr && controlsWindow->isVisible()) << "no controls window";
    Script().Click(sequencer->TrackList(), CPoint(where.left + 6, where.top + 4)).Run();
    EXPECT_TRUE(doc->GetSequencer()->IsSelected(title));
    auto typeInto = [](QWidget* w, const std::string& text) {
      for (char c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &press);
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(w, &enter);
    };
    const std::pair<int32_t, const char*> sizes[] = {{15, "40"}, {25, "200"}};
    for (const auto& [at, size] : sizes) {
      const int x = sequencer->Converter()->TimeToPixel(at) - sequencer->Ruler()->GetScrollPosition().x;
      Script()
          .Press(sequencer->Ruler(), CPoint(x, 5))
          .Move(sequencer->Ruler(), CPoint(x, 5))
          .Release(sequencer->Ruler(), CPoint(x, 5))
          .Run();
      EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), at);
      ui::PumpEvents();
      ASSERT_NE(controlsWindow->Shown(), nullptr) << "the controls window shows no page at " << at;
      auto* readout = controlsWindow->findChild<QLineEdit*>(QStringLiteral("item-9"));
      ASSERT_NE(readout, nullptr) << "the title's page has no size readout";
      readout->setFocus();
      readout->selectAll();
      typeInto(readout, size);
      ui::PumpEvents();
    }
    QDir().mkpath(testsupport::ArtifactDir());
    EXPECT_TRUE(
        controlsWindow->grab().save(QString(testsupport::ArtifactDir()) + "/e2e-controls.png"));
    // The size's key frames, at the times, with the values typed.
    NLKeyFrameList* sizeList = title->FindListByName("Size");
    ASSERT_NE(sizeList, nullptr);
    std::string keys;
    for (int32_t k = 1; k <= sizeList->Count(); ++k) {
      int32_t value = 0;
      if (const NLParameter* p = sizeList->Get(k)->GetValue()) std::memcpy(&value, p->GetData(), sizeof value);
      keys += std::to_string(sizeList->Get(k)->GetTime()) + ":" + std::to_string(value) + " ";
    }
    std::cout << "[ e2e     ] the title's size keys: " << keys << std::endl;
    EXPECT_NE(keys.find("15:40 25:200 "), std::string::npos) << keys;

    // ---- export a CMX 3600 list through its dialog ----
    app.Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    app.Answers().AnswerFile({edl});
    // The media have no tape names: the dialog says which reels it gave them.
    app.Answers().AnswerMessageBox(IDOK);
    app.Send(ID_EXPORT_EDIT_LIST);
    ASSERT_TRUE(fs::exists(edl));

    timelineSaved = Describe(*top);
    effectRowSaved = DescribeRow(*top->GetTrackSequence(1, 1));
    binSaved = BinClipNames(doc, 1);
    Shoot("edited");

    // ---- save, quit ----
    app.Send(ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified()) << "File Save left the project unsaved";
    EXPECT_TRUE(app.Quit());
  }
  EXPECT_FALSE(timelineSaved.empty());

  // ---- the list as other programs read it: by its fixed columns ----
  {
    std::vector<std::string> m2;
    const std::vector<edltest::CMXEvent> events = edltest::ReadCMX(e2e::Shell("cat '" + edl + "'"), 30, &m2);
    std::string seen;
    for (const auto& e : events)
      seen += std::to_string(e.number) + " " + e.reel + " " + e.channels + " " + e.type + " " +
              std::to_string(e.transition) + "; ";
    std::cout << "[ e2e     ] list: " << seen << std::endl;
    ASSERT_GE(events.size(), 2u) << seen;
    bool dissolve = false;
    for (const auto& e : events) dissolve = dissolve || (e.type == "D" && e.transition == 5);
    EXPECT_TRUE(dissolve) << "no dissolve of 5 frames: " << seen;
  }

  // ---- the saved project read by the exported interchange library ----
  std::string failure;
  const std::map<std::string, int> classes = e2e::InterchangeObjectClasses(project, &failure);
  std::string listing;
  for (const auto& [cls, n] : classes) listing += cls + "=" + std::to_string(n) + " ";
  std::cout << "[ e2e     ] interchange objects: " << listing << std::endl;
  EXPECT_TRUE(failure.empty()) << failure;
  // Five clips on the timeline (two pictures, three sounds), each in its
  // attribute wrapper; the host's dissolve and the title; the master clips.
  auto count = [&](const char* cls) {
    auto it = classes.find(cls);
    return it == classes.end() ? 0 : it->second;
  };
  EXPECT_EQ(count("ATTF"), 5) << listing;
  EXPECT_EQ(count("QTTX"), 1) << listing;
  EXPECT_EQ(count("ONEF"), 1) << listing;  // the title, in its plug-in form
  EXPECT_GE(count("MOBJ"), 2) << listing;

  // ---- start again, reopen ----
  {
    ProjectAppHarness app;
    ASSERT_TRUE(app.Start());
    auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenDocumentFile(project));
    ASSERT_NE(doc, nullptr);
    KeepQuietOnFailure quiet(doc);
    NLNInputFilter* reopened = doc->GetTopComposition();
    EXPECT_EQ(Describe(*reopened), timelineSaved);
    EXPECT_EQ(DescribeRow(*reopened->GetTrackSequence(1, 1)), effectRowSaved);
    EXPECT_EQ(BinClipNames(doc, 1), binSaved);
    Shoot("reopened");

    // ---- undo and redo: an effect row added by the menu command ----
    seq::CSequencerView* sequencer = ViewOf<seq::CSequencerView>(doc);
    ASSERT_NE(sequencer, nullptr);
    FrameOf<seq::CSequencerWindow>(doc)->ShowFrame();
    FrameOf<seq::CSequencerWindow>(doc)->SetWindowPos(nullptr, 0, 300, 900, 320, 0);
    ui::PumpEvents();
    NLRect first;
    ASSERT_TRUE(sequencer->Model()->Layout().GetComponentRect(
        &first, reopened->GetTrackSequence(1, 0)->GetNthComponent(1)));
    Script().Click(sequencer->TrackList(), CPoint(first.left + 4, first.top + 4)).Run();
    ASSERT_EQ(doc->GetSequencer()->GetCurrentTrack(), 1);
    const int32_t rows = reopened->GetTrackRowCount(1);
    app.Send(ID_ADD_EFFECT_TRACK);
    EXPECT_EQ(reopened->GetTrackRowCount(1), rows + 1);
    ASSERT_TRUE(app.Enabled(ID_EDIT_UNDO));
    app.Send(ID_EDIT_UNDO);
    EXPECT_EQ(reopened->GetTrackRowCount(1), rows);
    ASSERT_TRUE(app.Enabled(ID_EDIT_REDO));
    app.Send(ID_EDIT_REDO);
    EXPECT_EQ(reopened->GetTrackRowCount(1), rows + 1);
    EXPECT_EQ(Describe(*reopened), timelineSaved);

    // The monitor window shows the programme as the project opens; its
    // clips find their media through the project the model works on.
    ASSERT_EQ(GetCurrentDocument(), static_cast<NLModelDocument*>(doc));
    // ---- play the programme in the monitor window ----
    CMonitorView* monitor = ViewOf<CMonitorView>(doc);
    NLNInputFilter* top = doc->GetTopComposition();
    CProgramMonitor* program = monitor->Program();
    ASSERT_NE(program, nullptr);
    // A click on the monitor window brings it in front of the timeline;
    // then its program pane's play button (the second of the transport row
    // under the pane's picture), clicked, plays the programme on the
    // playback timer as time passes, and clicked again stops it; the pane
    // then shows another frame than it started on.
    Script().Click(monitor, CPoint(480, 100)).Run();
    ui::PumpEvents();
    CRect client;
    monitor->GetClientRect(&client);
    const int paneWidth = (client.Width() - 2) / 2, pictureHeight = client.Height() - 150;
    const CPoint play(2 * paneWidth - 195 + 27 + 11, 21 + pictureHeight + 23 + 11);
    const QRect pane(paneWidth + 4, 25, paneWidth - 8, pictureHeight - 8);
    auto picture = [&] { return static_cast<QWidget*>(monitor->GetSafeHwnd())->grab().toImage().copy(pane); };
    const QImage still = picture();
    const int32_t fromFrame = program->Info().GetCurrentFrame();
    Script().Click(monitor, play).Run();
    EXPECT_TRUE(program->IsPlaying()) << "the play button did not start the programme";
    Pass(1000);
    EXPECT_TRUE(program->IsPlaying()) << "the programme stopped by itself";
    QDir().mkpath(testsupport::ArtifactDir());
    EXPECT_TRUE(static_cast<QWidget*>(monitor->GetSafeHwnd())
                    ->grab()
                    .save(QString(testsupport::ArtifactDir()) + "/e2e-playing.png"));
    Script().Click(monitor, play).Run();
    EXPECT_FALSE(program->IsPlaying()) << "the play button did not stop the programme";
    const int32_t played = program->Info().GetCurrentFrame() - fromFrame;
    std::cout << "[ e2e     ] played " << played << " frames from frame " << fromFrame << std::endl;
    EXPECT_GT(played, 15);
    EXPECT_LT(played, 45) << "a second of the programme is 30 frames";
    // The pane shows the frame it stopped on: decoded off the window's
    // thread and drawn on the playback timer, so time passes until it is
    // there (a few seconds at most).
    auto differing = [&](const QImage& a, const QImage& b) {
      int n = 0;
      for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) n += a.pixel(x, y) != b.pixel(x, y);
      return n;
    };
    QImage shown = picture();
    for (int wait = 0; wait < 600 && differing(still, shown) == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Pass(10);
      shown = picture();
    }
    EXPECT_GT(differing(still, shown), still.width() * still.height() / 40)
        << "the pane shows the frame it started on";

    // ---- render: the Render menu's "Render Video" ----
    // The whole programme (no marks) rendered into a file of the project's
    // media folder, named after the project, and placed on the video
    // render track from the render bin.
    ASSERT_TRUE(app.Enabled(ID_RENDER_VIDEO_CLIPS + 3)) << "Render Video is disabled";
    const std::string mediaFolder = doc->GetProjectPreferences()->GetMediaFolder();
    auto filesIn = [](const std::string& folder) {
      std::set<std::string> files;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(folder, error)) files.insert(entry.path());
      return files;
    };
    const std::set<std::string> before = filesIn(mediaFolder);
    app.Send(ID_RENDER_VIDEO_CLIPS + 3);
    // Named after the project (other programs may write there too).
    for (const std::string& file : filesIn(mediaFolder))
      if (!before.count(file) && fs::path(file).filename().string().rfind("Harbour-pr", 0) == 0)
        renderFile = file;
    ASSERT_FALSE(renderFile.empty()) << "no render file named after the project in " << mediaFolder;
    std::cout << "[ e2e     ] rendered: " << fs::path(renderFile).filename() << std::endl;
    // The render track holds the render's clip over the programme.
    int32_t renderTrack = 0;
    for (int32_t t = 1; t <= top->CountTracks(); ++t)
      if (top->GetTrackType(t) == 1 && top->GetTrack(t)->IsAuxiliary()) renderTrack = t;
    ASSERT_GT(renderTrack, 0);
    EXPECT_EQ(DescribeRow(*top->GetTrackSequence(renderTrack, 0)), "C" + std::to_string(top->GetLengthCount()));
    std::cout << "[ e2e     ] after the render: " << Describe(*top) << std::endl;

    // ---- export a DV stream and the sound: File > Export Movie... ----
    // The monitor window (the active one) exports its programme: in the
    // export dialog the component is chosen from the panel's list by the
    // keyboard, and the file named.
    auto exportAs = [&](const std::string& label, const std::string& path) {
      std::vector<std::string> offered;
      bool chosen = false;
      app.Answers().AnswerFile({path}, 1, [&](ui::ScriptedFileDialog&) {
        chosen = e2e::ChooseExporterByKeys(label, &offered);
      });
      ASSERT_TRUE(app.Enabled(ID_EXPORT_MOVIE)) << "Export Movie is disabled";
      app.Send(ID_EXPORT_MOVIE);
      std::string labels;
      for (const std::string& l : offered) labels += l + ";";
      EXPECT_TRUE(chosen) << "no " << label << " in the export dialog's list: " << labels;
      EXPECT_TRUE(fs::exists(path)) << label << ": no file";
    };
    exportAs("Movie to DV stream", dvOut);
    exportAs("Sound to WAVE", wavOut);
    exportAs("Movie to DV stream", dvOut);
    exportAs("Sound to WAVE", wavOut);
    programmeLength = top->GetLengthCount();

    // The changes (the effect row, the render) are not kept.
    app.Answers().AnswerMessageBox(IDNO);
    EXPECT_TRUE(app.Quit());
  }

  if (!renderFile.empty()) {
    fs::copy_file(renderFile, rendered, fs::copy_options::overwrite_existing);
    fs::remove(renderFile);
  }

  // ---- the movies and the sound as other programs read them ----
  // The programme: two clips of 60 frames, the first trimmed by 10, with a
  // dissolve of 10 over the cut (the second clip starts under it).
  EXPECT_GT(programmeLength, 100);
  // The rendered movie: one picture for each frame of the programme.
  EXPECT_EQ(e2e::Probe(rendered, "stream=nb_frames"), std::to_string(programmeLength) + "\n");
  EXPECT_EQ(e2e::Probe(rendered, "stream=codec_name"), "dvvideo\n");
  // The title's size keyed at 15 (40) and at 25 (200): far more of its
  // white in the rendered frame at 25.
  {
    auto white = [&](int frame) {
      const std::vector<uint8_t> gray =
          testsupport::DecodedPictures(rendered, "gray", "select=eq(n\\," + std::to_string(frame) + ")", 1);
      return std::count_if(gray.begin(), gray.end(), [](uint8_t c) { return c >= 235; });
    };
    const long small = white(15), large = white(25);
    std::cout << "[ e2e     ] white in the render at 15: " << small << ", at 25: " << large << std::endl;
    EXPECT_GT(large, small + 10000) << "the title's size keys do not show in the render";
    for (int frame : {15, 25})
      testsupport::SavePicture(
          rendered, frame,
          std::string(testsupport::ArtifactDir()) + "/e2e-render-" + std::to_string(frame) + ".png");
  }
  // The DV stream: whole NTSC DV frames of 720 x 480.
  const long dvBytes = long(fs::file_size(dvOut));
  EXPECT_EQ(dvBytes % 120000, 0);
  EXPECT_EQ(e2e::Probe(dvOut, "stream=width,height"), "720\n480\n");
  EXPECT_EQ(dvBytes / 120000, programmeLength) << "the DV stream holds the programme's frames";
  // The sound: two channels, not silent.
  EXPECT_EQ(e2e::Shell("soxi -c '" + wavOut + "'"), "2\n");
  EXPECT_GT(std::atof(e2e::Shell("sox '" + wavOut +
                                 "' -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'")
                          .c_str()),
            0.1)
      << "the programme's sound is silent";
  const double seconds = std::atof(e2e::Shell("soxi -D '" + wavOut + "'").c_str());
  EXPECT_NEAR(seconds, programmeLength / 29.97, 0.05) << "the sound lasts the programme";

}

// The shortcuts typed in a project's windows run their commands: Ctrl+S in
// the project window saves the project, Ctrl+Z in the timeline undoes.
TEST_F(EditorEndToEnd, ShortcutsTypedInTheProjectWindowsRunTheirCommands) {
  const std::string project = *folder_ / "Keys.mtq";
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);
  KeepQuietOnFailure quiet(doc);

  CProjectWindow* projectWindow = FrameOf<CProjectWindow>(doc);
  ASSERT_NE(projectWindow, nullptr);
  projectWindow->ShowFrame();
  ui::PumpEvents();
  auto* clipList = dynamic_cast<CTextListView*>(projectWindow->ClipPane());
  ASSERT_NE(clipList, nullptr);
  Script().Click(clipList, CPoint(20, 20)).Run();
  app.Answers().AnswerFile({project});
  Script().Key("Ctrl+S").Run();
  EXPECT_TRUE(fs::exists(project)) << "Ctrl+S in the project window did not save";
  EXPECT_EQ(doc->GetPathName(), project);

  auto* timeline = FrameOf<seq::CSequencerWindow>(doc);
  seq::CSequencerView* sequencer = ViewOf<seq::CSequencerView>(doc);
  ASSERT_NE(timeline, nullptr);
  ASSERT_NE(sequencer, nullptr);
  timeline->ShowFrame();
  ui::PumpEvents();
  NLNInputFilter* top = doc->GetTopComposition();
  const int32_t tracks = top->CountTracks();
  app.Send(ID_ADD_VIDEO_TRACK);
  ASSERT_EQ(top->CountTracks(), tracks + 1);
  Script().Click(sequencer->TrackList(), CPoint(4, 4)).Run();
  Script().Key("Ctrl+Z").Run();
  EXPECT_EQ(top->CountTracks(), tracks) << "Ctrl+Z in the timeline did not undo";
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// The project the run on a real X server opens (editor_on_x_server.py):
// made through the same windows, at MONTAQ_E2E_PROJECT when that is set
// (with its media in a folder beside it), else in the test's folder.
TEST_F(EditorEndToEnd, MakesTheProjectOfTheXServerRun) {
  const char* asked = std::getenv("MONTAQ_E2E_PROJECT");
  const std::string project = asked ? asked : *folder_ / "OnX.mtq";
  const std::string media = fs::path(project).parent_path() / "media";
  if (asked) {
    ASSERT_TRUE(MakeMedia(media));
  }
  std::string timeline;
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
    ASSERT_NE(doc, nullptr);
    app.Answers().AnswerFile({project});
    app.Send(ID_FILE_SAVE_AS);
    // Imported; the dialog, open for more, then cancelled.
    app.Answers().AnswerFile({media + "/interview.mov", media + "/music.wav"});
    app.Send(ID_IMPORT_MEDIA);
    NLMediaObject* tape = BinClip(doc, "interview");
    ASSERT_NE(tape, nullptr);
    ASSERT_NE(BinClip(doc, "music"), nullptr);
    NLCompositionEditor* editor = doc->GetCompositionEditor();
    editor->PostTask(nullptr);
    editor->BeginUndoGroup(34);
    editor->DropComponent(tape, 1, 0, 0, 2, false, false, false);
    editor->EndUndoGroup();
    ui::PumpEvents();
    timeline = Describe(*doc->GetTopComposition());
    app.Send(ID_FILE_SAVE);
    EXPECT_TRUE(app.Quit());
  }
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenDocumentFile(project));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Describe(*doc->GetTopComposition()), timeline);
  EXPECT_NE(timeline.find("V: C"), std::string::npos) << timeline;
  EXPECT_TRUE(app.Quit());
}

}  // namespace
