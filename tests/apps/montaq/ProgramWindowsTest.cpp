// The program gives the shell the windows built above it: every project gets
// its project window, and the export of edit decision lists is on offer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ProjectAppHarness.h"
#include "app/DVDriver.h"
#include "dv/DVFW.h"
#include "foundation/AppStrings.h"
#include "app/CMontaqDoc.h"
#include "editing/NLSequencer.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLTrack.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "monitor/CMonitorDirector.h"
#include "monitor/MonitorWindow.h"
#include "monitor/SlipDisplay.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "toolbox/FileSpec.h"
#include "ui/CDialog.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"

#include "app/CaptureCommand.h"
#include "app/MonitorHooks.h"
#include "app/ShellDirectors.h"
#include "app/project/CProjectWindow.h"
#include "app/project/ClipPainting.h"
#include "app/project/ClipRows.h"
#include "app/project/ProjectViews.h"
#include "capture/CModifyLogEntryDialog.h"
#include "capture/NLCaptureServices.h"
#include "editing/NLProjectEditor.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "ui/Controls.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/CTrimClipTask.h"
#include "sequencer/SequencerCommands.h"
#include "model/NLAttributeFilter.h"
#include "model/ObjectFactory.h"
#include "monitor/MonitorPanes.h"
#include "media/movie/QTWrappers.h"
#include "app/project/ProjectDrag.h"
#include "ui/DragDrop.h"
#include "editing/NLTrackLayout.h"
#include "startup/ProgramWindows.h"
#include "startup/StartUp.h"
#include "support/TestPaths.h"

TEST(ProgramWindows, TheShellMakesProjectWindowsAndExportsEditLists) {
  // The controls director makes its window when it is made.
  static int argc = 1;
  static char name[] = "montaq_startup_tests";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  const ShellWindowMakers& makers = GetShellWindowMakers();
  EXPECT_TRUE(makers.projectDocument) << "no project could be made";
  EXPECT_TRUE(makers.projectFrame) << "projects would open in the shell's plain frame";
  EXPECT_TRUE(makers.sequencerTemplate) << "no timeline";
  EXPECT_TRUE(makers.monitorTemplate) << "no monitors";
  ASSERT_TRUE(makers.director);
  EXPECT_TRUE(makers.director(ToolWindow::Controls)->IsAvailable()) << "no controls window";
  EXPECT_TRUE(makers.director(ToolWindow::Effects)->IsAvailable()) << "no effects window";
  EXPECT_TRUE(makers.director(ToolWindow::SoundMonitor)->IsAvailable()) << "no sound monitor";
  EXPECT_TRUE(makers.exportEditList) << "the export command would stay disabled";
  EXPECT_TRUE(GetCaptureCommand()) << "the capture command would stay disabled";
  EXPECT_TRUE(capture::GetSelectedClipsSource()) << "a batch of the selected clips would be empty";
  EXPECT_TRUE(GetMonitorHooks().stopPlayback) << "a document could not stop its monitor";
  EXPECT_TRUE(GetMonitorHooks().showSourceClips) << "clips would never reach the source pane";
  // The timeline's drags see the monitor's display: the movie display
  // while the document has no monitor window.
  ASSERT_TRUE(seq::GetSequencerMonitorLinkMaker()) << "timeline presses would never see trim mode";
  seq::SequencerMonitorLink link = seq::GetSequencerMonitorLinkMaker()(nullptr);
  ASSERT_NE(link.trimPreview, nullptr);
  EXPECT_EQ(link.trimPreview->GetMonitorMode(), 1);
  ASSERT_TRUE(link.compositionMovie) << "waveforms would never find the program's sound";
  EXPECT_EQ(link.compositionMovie(), nullptr);
  ASSERT_TRUE(link.audioScrub) << "the ruler could never scrub the program's sound";
  EXPECT_EQ(link.audioScrub(), nullptr);  // no monitor: the ruler drags the time
  ASSERT_TRUE(link.monitorDirector) << "the ribbon's display buttons would not follow the monitor";
  EXPECT_EQ(link.monitorDirector(), nullptr);
  SetShellWindowMakers({});
  SetMonitorHooks({});
  SetCaptureCommand({});
  seq::SetSequencerMonitorLinkMaker({});
  capture::SetSelectedClipsSource({});
}

// A small movie of `frames` JPEG pictures of ffmpeg's test picture, 30 a second.
static testsupport::MediaSpec SmallMovie(int frames) {
  return testsupport::DVMovie()
      .Size("64x48")
      .Rate("30")
      .Frames(frames)
      .Codec(testsupport::VideoCodec::kMjpeg)
      .Quality(8);
}

// With the program's windows, a slip dragged on the timeline shows the
// slipped clip's first and last frames in the monitor's slip display, the
// neighbours' frames beside them, and gives the monitor back at the end.
TEST(ProgramWindows, ASlipOnTheTimelineShowsTheClipsFramesInTheMonitor) {
  testsupport::TempFolder folder("slip");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/take.mov";
  ASSERT_TRUE(testsupport::MakeMedia(path, SmallMovie(120)));
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);

  // Three clips of one take: Before (its frames 10..40), Slipped (40..70)
  // and After (80..100).
  FSSpec spec;
  PathToFSSpec(path, &spec);
  auto master = std::make_unique<NLMediaObject>(EditRate{30, 1}, "Take", 0, 120, nullptr);
  master->SetMaster(true);
  master->AddTrackForComponent(new NLFillerClip, true, 1);
  master->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
  NLNInputFilter* top = doc->GetTopComposition();
  NLSequence* row = top->GetTrackSequence(1, 0);
  ASSERT_NE(row, nullptr);
  NLSourceClip* clips[3] = {};
  const struct {
    const char* name;
    int32_t start, length;
  } takes[] = {{"Before", 10, 30}, {"Slipped", 40, 30}, {"After", 80, 20}};
  for (int i = 0; i < 3; ++i) {
    auto clip = std::make_unique<NLSourceClip>(top->GetEditRate(), "Clip", takes[i].length, takes[i].start,
                                               master.get(), 1);
    clip->SetName(takes[i].name);
    clip->SetPhysStart(0);
    clip->SetPhysLength(120);
    clips[i] = clip.get();
    row->AppendComponent(std::move(clip));
  }
  row->UpdatePositions();
  // A clip linked to Slipped on the next track: the caption names it.
  NLSequence* sound = top->GetTrackSequence(2, 0);
  ASSERT_NE(sound, nullptr);
  auto partner = std::make_unique<NLSourceClip>(top->GetEditRate(), "Clip", 100, 10, master.get(), 2);
  partner->SetPhysStart(0);
  partner->SetPhysLength(120);
  NLLinkRegistry* links = doc->GetSequencer()->GetLinkRegistry();
  const LinkID link = links->MakeNewLinkID();
  links->Register(link, clips[1]);
  links->Register(link, partner.get());
  sound->AppendComponent(std::move(partner));
  sound->UpdatePositions();

  seq::CSequencerWindow* window = nullptr;
  for (CView* view : doc->GetViews())
    if (auto* frame = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame())) window = frame;
  ASSERT_TRUE(window != nullptr && window->View() != nullptr);
  seq::CSequencerView* view = window->View();
  window->ShowFrame();
  window->SetWindowPos(nullptr, 0, 400, 900, 320, 0);
  view->OnUpdate(nullptr, 0, nullptr);
  CMonitorView* monitor = FindMonitorView(doc);
  ASSERT_NE(monitor, nullptr) << "the project has no monitor window";
  auto* slip = dynamic_cast<CSlipDisplay*>(monitor->Director()->Display(4));
  ASSERT_NE(slip, nullptr);
  ui::PumpEvents();

  // Drag Slipped's body five frames right with the slip tool.
  doc->GetSequencer()->SetEditMode(NLSequencer::kSlip);
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, clips[1]));
  seq::CTrackListView* list = view->TrackList();
  const NLSequencerTimeConverter& conv = *view->Converter();
  const int step = conv.TimeToPixel(5) - conv.TimeToPixel(0);
  const CPoint body = list->DocToClient(CPoint((rect.left + rect.right) / 2, rect.top + 8));
  const CPoint to(body.x + step + step / 10, body.y);
  int32_t mode = 0;
  int32_t frames[4] = {};
  bool movies[4] = {};
  QImage first, last;
  ui::UiTestApp::Get(testsupport::AppDir())
      .Script()
      .Press(list, body)
      .Move(list, CPoint(body.x + step / 2, body.y))
      .Move(list, to)
      .Do([&] {
        mode = monitor->Director()->Mode();
        for (int i = 0; i < 4; ++i) {
          frames[i] = slip->Picture(i).Frame();
          movies[i] = slip->Picture(i).HasMovie();
        }
        first = slip->Picture(1).Picture(216, 162);
        last = slip->Picture(2).Picture(216, 162);
        ui::PumpEvents();
        QDir().mkpath(testsupport::ArtifactDir());
        QImage shot = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())->MainWindow()->grab().toImage();
        EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/program-slip-drag.png"));
        shot = monitor->GetParentFrame()->MainWindow()->grab().toImage();
        EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/program-slip-display.png"));
      })
      .Release(list, to)
      .Run();
  EXPECT_EQ(mode, 4) << "the monitor did not show the slip display";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(movies[i]) << "picture " << i << " got no clip";
  // Before's last frame, Slipped's first and last frames five frames on,
  // After's first frame.
  EXPECT_EQ(frames[0], 39);
  EXPECT_EQ(frames[1], 45);
  EXPECT_EQ(frames[2], 74);
  EXPECT_EQ(frames[3], 80);
  EXPECT_EQ(slip->Offset(), 5);
  EXPECT_EQ(slip->SecondLine(), "frames slipped");
  EXPECT_EQ(slip->Caption().rfind("Slipping with the clip on ", 0), 0u) << slip->Caption();
  EXPECT_NE(first.pixel(108, 81) & 0xFFFFFF, 0u) << "the clip's first frame is black";
  EXPECT_NE(first, last);
  // The slip is made and the monitor shows its movies again.
  EXPECT_EQ(clips[1]->GetStart(), 45);
  EXPECT_EQ(monitor->Director()->Mode(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(slip->Picture(i).HasMovie()) << i;
  doc->GetSequencer()->SetEditMode(NLSequencer::kSelect);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  seq::SetSequencerMonitorLinkMaker({});
}

// The source pane's marked clip edited into the sequence from the timeline's
// commands: three marks (the record in is the current time) overwrite the
// marked length there; four marks fit the source into the record range by
// speed; each edit is one undo step. A clip dropped on the source picture
// is shown there, and the picture dragged to a track places its clip.
TEST(ProgramWindows, EditsFromTheSourcePaneByMarksAndByDragAndDrop) {
  testsupport::TempFolder folder("points");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/take.mov";
  ASSERT_TRUE(testsupport::MakeMedia(path, SmallMovie(120)));
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);
  FSSpec spec;
  PathToFSSpec(path, &spec);
  auto master = std::make_unique<NLMediaObject>(EditRate{30, 1}, "Take", 0, 120, nullptr);
  master->SetMaster(true);
  master->AddTrackForComponent(new NLSourceClip(EditRate{30, 1}, "Clip", 120, 0, nullptr, 1), true, 1)
      ->SetPatched(true);
  master->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));

  seq::CSequencerWindow* window = nullptr;
  for (CView* view : doc->GetViews())
    if (auto* frame = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame())) window = frame;
  ASSERT_TRUE(window != nullptr && window->View() != nullptr);
  CMonitorView* monitor = FindMonitorView(doc);
  ASSERT_NE(monitor, nullptr);
  ShowSourceOptions options;
  ShowDocumentSourceClips(*doc, {master.get()}, options);
  CSourceMonitor* source = monitor->Source();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Shown(), master.get());
  source->SetMarks(10, 40, kNoticePaneMarks, true, false);
  window->ShowFrame();
  window->SetWindowPos(nullptr, 0, 400, 900, 320, 0);
  ui::PumpEvents();
  NLSequencer* sequencer = doc->GetSequencer();
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  ASSERT_NE(row, nullptr);
  auto placedAt = [&](int32_t time, int32_t* start, int32_t* end) -> NLComponent* {
    NLComponent* c = row->GetComponentAtTime(time);
    if (c == nullptr || GetSourceClip(c) == nullptr) return nullptr;
    row->GetExtent(c, start, end);
    return c;
  };
  EXPECT_FALSE(app.Enabled(seq::kCmdFourPointEdit)) << "on without the record marks";

  // Three marks: the source's 30 frames at the current time, 50.
  sequencer->SetCurrentTrack(1);  // the user's click on the first video track
  sequencer->SetCurrentTime(50, 0);
  app.Send(seq::kCmdThreePointEdit);

  int32_t start = 0, end = 0;
  NLComponent* placed = placedAt(60, &start, &end);
  ASSERT_NE(placed, nullptr) << "nothing placed at 50";
  EXPECT_EQ(start, 50);
  EXPECT_EQ(end, 80);
  EXPECT_EQ(GetSourceClip(placed)->GetStart(), 10);
  app.Send(57643);  // Edit > Undo
  EXPECT_EQ(placedAt(60, &start, &end), nullptr);

  // Four marks: 30 source frames into the 15 of 100..115, at double speed.
  sequencer->SetMarks(100, 115);
  EXPECT_TRUE(app.Enabled(seq::kCmdFourPointEdit));
  app.Send(seq::kCmdFourPointEdit);
  placed = placedAt(105, &start, &end);
  ASSERT_NE(placed, nullptr) << "nothing placed at 100";
  EXPECT_EQ(start, 100);
  EXPECT_EQ(end, 115);
  auto* speed = dynamic_cast<NLAttributeFilter*>(placed);
  ASSERT_NE(speed, nullptr);
  EXPECT_FLOAT_EQ(speed->GetPlayRate(), 2.0f);
  app.Send(57643);
  EXPECT_EQ(placedAt(105, &start, &end), nullptr);

  // The source pane's picture (its centre, below the 21-pixel title row):
  // a project clip dropped there is shown; the shown clip dragged from
  // there to the first video track lands where it is let go.
  seq::CSequencerView* view = window->View();
  int16_t fw = 0, fh = 0;
  media::GetSquarePixelFrameSize(gProjectIsPAL != 0, false, &fw, &fh);
  const CPoint picture(fw / 4, 21 + fh / 4);
  ShowDocumentSourceClips(*doc, {}, options);
  ASSERT_EQ(source->Shown(), nullptr);
  auto clips = NewClipsDataSource({master.get()}, 0, nullptr, doc->GetTopComposition()->GetEditRate());
  // The button is held where a press starts nothing of its own (the empty
  // source picture): a press that starts a drag of its window's own (the
  // ruler's) would keep the mouse captured after the drop, and no later
  // drag could start.
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  script.Press(monitor, CPoint(picture.x - 30, picture.y))
      .Do([&] { clips->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE); })
      .Move(monitor, CPoint(picture.x - 30, picture.y))
      .Move(monitor, picture)
      .Release(monitor, picture)
      .Run();
  EXPECT_EQ(source->Shown(), master.get()) << "the dropped clip is not in the source pane";
  ASSERT_EQ(CWnd::GetCapture(), nullptr) << "the mouse is still held after the drop";
  source->SetMarks(10, 40, kNoticePaneMarks, true, true);  // as the user marks it
  view->OnUpdate(nullptr, 0, nullptr);
  NLRect band;
  view->Model()->Layout().GetTrackRowRect(&band, 1, 0, 200, 0);
  const CPoint track = view->TrackList()->DocToClient(CPoint(band.left + 2, band.top + 6));
  script.Press(monitor, picture)
      .Move(monitor, CPoint(picture.x + 10, picture.y))
      .Move(view->TrackList(), CPoint(track.x - 20, track.y))
      .Move(view->TrackList(), track)
      .Release(view->TrackList(), track)
      .Run();
  placed = placedAt(210, &start, &end);
  ASSERT_NE(placed, nullptr) << "the source picture's clip did not land on the track";
  EXPECT_EQ(end - start, 30) << "the marked part";

  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  seq::SetSequencerMonitorLinkMaker({});
}

// "[" and "]" mark the monitor's active pane as its Mark In and Mark Out
// buttons do: in the source pane they trim the shown clip (one undo step
// each), in the program pane they mark the programme at its time.
TEST(ProgramWindows, TheBracketKeysMarkTheMonitorsActivePaneAsItsButtonsDo) {
  testsupport::TempFolder folder("brackets");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/take.mov";
  ASSERT_TRUE(testsupport::MakeMedia(path, SmallMovie(120)));
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);
  FSSpec spec;
  PathToFSSpec(path, &spec);
  auto master = std::make_unique<NLMediaObject>(EditRate{30, 1}, "Take", 0, 120, nullptr);
  master->SetMaster(true);
  master->AddTrackForComponent(new NLSourceClip(EditRate{30, 1}, "Clip", 120, 0, nullptr, 1), true, 1)
      ->SetPatched(true);
  master->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
  CMonitorView* monitor = FindMonitorView(doc);
  ASSERT_NE(monitor, nullptr);
  ShowSourceOptions options;
  options.activateSourcePane = true;
  ShowDocumentSourceClips(*doc, {master.get()}, options);
  CSourceMonitor* source = monitor->Source();
  ASSERT_EQ(source->Shown(), master.get());
  ui::PumpEvents();
  ASSERT_TRUE(monitor->IsWindowVisible());

  // The source picture clicked (the pane active, the keys the window's).
  AfxGetMainWnd()->ShowWindow(SW_SHOW);
  QApplication::setActiveWindow(AfxGetMainWnd()->GetSafeHwnd());
  int16_t fw = 0, fh = 0;
  media::GetSquarePixelFrameSize(gProjectIsPAL != 0, false, &fw, &fh);
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  script.Click(monitor, CPoint(fw / 4, 21 + fh / 4)).Run();
  ASSERT_EQ(monitor->Director()->Current()->ActivePane(), 1);
  source->GoToFrame(20, true, true);
  script.Key("[").Run();
  EXPECT_EQ(source->Info().MarkIn(), 20);
  EXPECT_EQ(master->GetStart(), 20) << "[ did not mark the source in";
  EXPECT_EQ(master->GetStart() + master->GetLengthCount(), 120);
  source->GoToFrame(50, true, true);
  script.Key("]").Run();
  EXPECT_EQ(source->Info().MarkOut(), 50);
  EXPECT_EQ(master->GetStart() + master->GetLengthCount(), 50) << "] did not mark the source out";
  app.Send(57643);  // Edit > Undo: the out mark alone is taken back
  EXPECT_EQ(master->GetStart(), 20);
  EXPECT_EQ(master->GetStart() + master->GetLengthCount(), 120);

  // The marked source edited into the programme at 0; the program
  // picture clicked, the keys mark the programme at its time.
  NLSequencer* sequencer = doc->GetSequencer();
  sequencer->SetCurrentTrack(1);
  sequencer->SetCurrentTime(0, 0);
  app.Send(seq::kCmdThreePointEdit);
  ASSERT_NE(doc->GetTopComposition()->GetTrackSequence(1, 0)->GetComponentAtTime(50), nullptr);
  sequencer->SetMarks(-1, -1);
  sequencer->SetCurrentTime(30, 0);
  ui::PumpEvents();
  script.Click(monitor, CPoint(fw / 2 + fw / 4, 21 + fh / 4)).Run();
  ASSERT_EQ(monitor->Director()->Current()->ActivePane(), 3);
  script.Key("[").Run();
  EXPECT_EQ(sequencer->GetMarkIn(), 30) << "[ did not mark the programme in";
  EXPECT_EQ(master->GetStart(), 20) << "the source's marks stay as they were";

  ShowDocumentSourceClips(*doc, {}, options);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  seq::SetSequencerMonitorLinkMaker({});
}

namespace {

// The main frame's menu item of the command, as the user finds it: its menu
// is about to open, so the item asks the command's route whether it is on.
QAction* MenuItem(UINT id) {
  QMenuBar* bar = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())->MainWindow()->menuBar();
  for (QAction* top : bar->actions()) {
    QMenu* menu = top->menu();
    if (menu == nullptr) continue;
    for (QAction* item : menu->actions()) {
      if (item->menu() == nullptr && item->data().toUInt() == id) {
        emit menu->aboutToShow();
        return item;
      }
    }
  }
  return nullptr;
}

}  // namespace

// A logged clip selected in the project window: File > Modify Log Entry
// shows its entry, the answers become the clip's name, tape and range, and
// Edit > Undo takes the whole change back as one step. The item is off
// without exactly one logged clip selected.
TEST(ProgramWindows, ALoggedClipsEntryChangesFromTheMenuAsOneUndoStep) {
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);
  const int fps = gProjectIsPAL ? 25 : 30;
  NLProjectEditor& editor = *doc->GetProjectEditor();
  auto log = [&](const char* tape, const char* name, int32_t start) {
    NLLoggedClip clip;
    clip.tapeName = tape;
    clip.name = name;
    clip.start = start;
    clip.length = 30;
    clip.bin = 1;
    return editor.AddLoggedClip(clip);
  };
  NLMediaObject* pier = log("Tape 1", "Pier", 10);
  NLMediaObject* harbour = log("Tape 2", "Harbour", 40);
  CProjectWindow* window = nullptr;
  for (CView* view : doc->GetViews())
    if (auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame())) window = frame;
  ASSERT_NE(window, nullptr);
  window->ShowFrame();
  window->SetWindowPos(nullptr, 0, 0, 700, 400, 0);
  ui::PumpEvents();

  QAction* item = MenuItem(capture::kCmdModifyLogEntry);
  ASSERT_NE(item, nullptr) << "no menu item";
  EXPECT_FALSE(item->isEnabled()) << "on with nothing selected";
  // The user clicks Pier's row.
  ClipViewLogic& clips = window->Director()->Clips();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  int row = -1;
  for (size_t i = 0; i < clips.Rows().size(); ++i)
    if (clips.Rows()[i].item == pier) row = int(i);
  ASSERT_GE(row, 0);
  ui::UiTestApp::Get(testsupport::AppDir())
      .Script()
      .Click(list, CPoint(40, kTextListHeaderHeight + row * CTextListView::kRowHeight + 8))
      .Run();
  ASSERT_EQ(clips.Selection(), std::vector<NLComponent*>{pier});
  EXPECT_TRUE(MenuItem(capture::kCmdModifyLogEntry)->isEnabled());
  clips.Toggle(harbour);
  EXPECT_FALSE(MenuItem(capture::kCmdModifyLogEntry)->isEnabled()) << "on with two clips";
  clips.Toggle(harbour);

  NLMediaObject* tape2 = doc->GetHeader()->FindTapeByName("Tape 2");
  ASSERT_NE(tape2, nullptr);
  app.Runner().Add([&](CDialog& d) {
    using D = CModifyLogEntryDialog;
    EXPECT_EQ(d.GetDlgItemText(D::kName), "Pier");
    d.SetDlgItemText(D::kName, "Jetty");
    auto* tapes = dynamic_cast<CComboBox*>(d.GetDlgItem(D::kTape));
    ASSERT_NE(tapes, nullptr);
    tapes->SetCurSel(tapes->FindStringExact(-1, "Tape 2"));
    d.SetDlgItemText(D::kIn, "00:00:02:00");
    d.SetDlgItemText(D::kOut, "00:00:04:00");
    ui::PumpEvents();
    QDir().mkpath(testsupport::ArtifactDir());
    EXPECT_TRUE(d.GetSafeHwnd()->grab().toImage().save(QString(testsupport::ArtifactDir()) +
                                                       "/program-log-entry.png"));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  item = MenuItem(capture::kCmdModifyLogEntry);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(app.Runner().Remaining(), 0u) << "the dialog was not shown";
  EXPECT_EQ(pier->GetName(), "Jetty");
  EXPECT_EQ(pier->GetTapeName(), "Tape 2");
  EXPECT_EQ(pier->GetPhysStart(), 2 * fps);
  EXPECT_EQ(pier->GetPhysLength(), 2 * fps);
  EXPECT_TRUE(doc->IsModified());
  ui::PumpEvents();
  EXPECT_TRUE(window->MainWindow()->grab().toImage().save(QString(testsupport::ArtifactDir()) +
                                                          "/program-log-entry-changed.png"));
  QAction* undo = MenuItem(57643);
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_NE(undo->text().toStdString().find("Log Entry"), std::string::npos)
      << undo->text().toStdString();
  undo->trigger();
  EXPECT_EQ(pier->GetName(), "Pier");
  EXPECT_EQ(pier->GetTapeName(), "Tape 1");
  EXPECT_EQ(pier->GetPhysStart(), 10);
  EXPECT_EQ(pier->GetPhysLength(), 30);
  app.Send(57644);  // Redo
  EXPECT_EQ(pier->GetName(), "Jetty");
  EXPECT_EQ(pier->GetTapeName(), "Tape 2");
  EXPECT_EQ(pier->GetPhysStart(), 2 * fps);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  seq::SetSequencerMonitorLinkMaker({});
}

// File > Import Batch List: the list chosen becomes logged clips of the
// current bin, their 8-bit names read as the program's text; a list damaged
// at a line keeps the entries before it and the user is told where and why.
TEST(ProgramWindows, ABatchListImportedFromTheMenuBecomesLoggedClips) {
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  ProjectAppHarness app;
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  ASSERT_NE(doc, nullptr);
  testsupport::TempFolder folder;
  const std::string list = folder / "list.txt";
  {
    std::ofstream out(list, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\r\nProject Entries=3\r\nData\r\n"
           "Quai\tTape 1\t00:00:01:00\t00:00:03:00\tVA1A2\t\r\n"
           "Caf\xE9\tTape 2\t00:00:05:00\t00:00:06:00\tVA1A2\tterrasse\r\n"
           "Broken\tTape 2\t00:0x:05:00\t00:00:06:00\tVA1A2\t\r\n";
  }
  QAction* item = MenuItem(capture::kCmdImportBatchList);
  ASSERT_NE(item, nullptr) << "no menu item";
  ASSERT_TRUE(item->isEnabled());
  app.Answers().AnswerFile({list});
  app.Answers().AnswerMessageBox(IDOK);  // the damaged line is reported
  item->trigger();
  EXPECT_EQ(app.Answers().Remaining(), 0u);
  // The report names the file and the line, and says what an entry is.
  ASSERT_FALSE(app.Answers().Asked().empty());
  const std::string told = app.Answers().Asked().back().text;
  EXPECT_NE(told.find("\"list.txt\""), std::string::npos) << told;
  EXPECT_NE(told.find("line 6"), std::string::npos) << told;
  EXPECT_NE(told.find("hh:mm:ss:ff"), std::string::npos) << told;
  EXPECT_NE(told.find("is not a timecode"), std::string::npos) << told;
  // A list refused at a line adds none of its entries; once mended, all.
  const auto namesInBin = [&] {
    std::vector<std::string> names;
    NLComponentBin* bin =
        doc->GetHeader()->GetBinList().Get(doc->GetProjectEditor()->GetCurrentBin());
    if (bin == nullptr) return names;
    for (int32_t k = 1; k <= bin->Count(); ++k)
      if (auto* clip = dynamic_cast<NLMediaObject*>(bin->Get(k))) {
        names.push_back(clip->GetName());
        EXPECT_TRUE(capture::IsLoggedClip(clip)) << clip->GetName();
      }
    return names;
  };
  EXPECT_EQ(namesInBin(), std::vector<std::string>{});
  {
    std::ofstream out(list, std::ios::binary);
    out << "Montaq\xAA Batch List 1.5\r\nProject Entries=2\r\nData\r\n"
           "Quai\tTape 1\t00:00:01:00\t00:00:03:00\tVA1A2\t\r\n"
           "Caf\xE9\tTape 2\t00:00:05:00\t00:00:06:00\tVA1A2\tterrasse\r\n";
  }
  app.Answers().AnswerFile({list});
  item->trigger();
  EXPECT_EQ(app.Answers().Remaining(), 0u);
  EXPECT_EQ(namesInBin(), (std::vector<std::string>{"Quai", "Caf\u00e9"}));
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  seq::SetSequencerMonitorLinkMaker({});
}

// A machine without FireWire ports and no choice made: the program starts
// and its capture command says there is no DV device, with no capture window.
TEST(ProgramWindows, WithoutFireWireTheCaptureCommandSaysThereIsNoDevice) {
  if (DVFWMachineHasFireWire()) GTEST_SKIP() << "this machine has FireWire ports";
  DVFWInstallBackend(nullptr);
  unsetenv("MONTAQ_DV_BACKEND");
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(DVFWSelectedBackend(), DVFWBackendKind::Absent);
    // The one box is the alert: a capture window would be a modal no
    // script answers.
    app.ExpectErrorBox();
    app.Send(ID_CAPTURE);
    ASSERT_EQ(app.ErrorTexts().size(), 1u) << "the missing device is not reported";
    EXPECT_EQ(app.ErrorTexts()[0], LoadAppString(kStrDriverMissing));
    EXPECT_EQ(app.Runner().Remaining(), 0u);
    app.Answers().AnswerMessageBox(IDNO);
  }
  SetShellWindowMakers({});
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
}

// A recorded packet stream that cannot be played (no such file, or a file
// of another kind) is no DV device: the capture command says so as it does
// without a driver, and the message on the error output names the file.
TEST(ProgramWindows, AReplayOfAnUnplayableFileMakesTheCaptureCommandSayNoDevice) {
  testsupport::TempFolder folder("replay");
  const std::string notAStream = folder.File("movie.dv", "not a packet stream");
  montaq::InstallServices();
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  for (const std::string& file : {folder / "missing.dump", notAStream}) {
    SCOPED_TRACE(file);
    DVFWInstallBackend(nullptr);
    setenv("MONTAQ_DV_BACKEND", ("replay:" + file).c_str(), 1);
    ProjectAppHarness app;
    CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(DVFWSelectedBackend(), DVFWBackendKind::Replay);
    app.ExpectErrorBox();
    testing::internal::CaptureStderr();
    app.Send(ID_CAPTURE);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(app.ErrorTexts().size(), 1u) << "the unplayable stream is not reported";
    EXPECT_EQ(app.ErrorTexts()[0], LoadAppString(kStrDriverMissing));
    EXPECT_NE(said.find(file), std::string::npos) << said;
    app.Answers().AnswerMessageBox(IDNO);
  }
  SetShellWindowMakers({});
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
}
