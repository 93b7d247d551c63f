// The sequencer window in the running program: a new project's window is
// built with its panes, shows the clips placed in the sequence, zooms by
// its commands, and a picture of it is kept in the artifacts.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <string>

#include "ProjectAppHarness.h"
#include "ProjectDocumentFixture.h"
#include "EditingTestSupport.h"
#include "ProjectTestSupport.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "editing/NLSelectionList.h"
#include "foundation/CBureaucrat.h"
#include "editing/NLSequencer.h"
#include "model/NLMediaObject.h"
#include "sequencer/CTrimClipTask.h"
#include "sequencer/SequencerCommands.h"
#include "sequencer/TransitionSettings.h"
#include "sequencer/SequencerDialogCommits.h"
#include "sequencer/SequencerDialogs.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "app/project/ProjectDrag.h"
#include "app/toolkit/DragPlugin.h"
#include "model/NLQTFilter.h"
#include "model/NLFilter.h"
#include "editing/NLTrackLayout.h"
#include "model/NLParameter.h"
#include "movie/DVCodecComponents.h"
#include "movie/EffectSequence.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/EffectPlacement.h"
#include "model/ModelErrors.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "support/TempFolder.h"
#include "ui/CCmdTarget.h"
#include "ui/CDialog.h"
#include "ui/CButton.h"
#include "app/toolkit/Fields.h"
#include "ui/Cursors.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/FakeInputState.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

class SequencerWindowGui : public projecttest::ProjectDocumentFixture {
 protected:
  SequencerWindowGui() : ProjectDocumentFixture("sequencer-window") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProjectDocumentFixture::SetUp());
    movie::RegisterDVCodecComponents();
    InstallSequencerWindows();
  }
  void TearDown() override {
    seq::SetSequencerMonitorLinkMaker({});
    ProjectDocumentFixture::TearDown();
  }
  static seq::CSequencerWindow* Window(CMontaqDoc* doc) {
    for (CView* view : doc->GetViews())
      if (auto* frame = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame())) return frame;
    return nullptr;
  }
  // Clips, a transition and a gap on the sequence's first video track and
  // a clip on its first sound track.
  static void PlaceClips(NLNInputFilter* top) {
    const EditRate rate = top->GetEditRate();
    auto add = [&](int32_t track, std::unique_ptr<NLComponent> c, const char* name) {
      c->SetName(name);
      top->GetTrackSequence(track, 0)->AppendComponent(std::move(c));
    };
    add(1, std::make_unique<NLSourceClip>(rate, "Clip", 90, 0, nullptr, 1), "Harbour");
    auto t = std::make_unique<NLTransition>();
    t->SetEditRate(rate);
    t->SetLengthCount(20);
    t->SetCutPoint(10);
    add(1, std::move(t), "Dissolve");
    add(1, std::make_unique<NLSourceClip>(rate, "Clip", 120, 0, nullptr, 1), "Market");
    add(1, std::make_unique<NLFillerClip>(rate, "Gap", 30), "Gap");
    add(1, std::make_unique<NLSourceClip>(rate, "Clip", 80, 0, nullptr, 1), "Night");
    top->GetTrackSequence(1, 0)->UpdatePositions();
    for (int32_t track = 2; track <= top->CountTracks(); ++track) {
      add(track, std::make_unique<NLSourceClip>(rate, "Clip", 200, 0, nullptr, 1), "Music");
      top->GetTrackSequence(track, 0)->UpdatePositions();
    }
  }

  // A new project's sequencer window, 900 x 320, with the clips placed
  // (unless the test places its own).
  static seq::CSequencerView* OpenSequencer(ProjectAppHarness& app, CMontaqDoc** doc,
                                            bool place = true) {
    *doc = dynamic_cast<CMontaqDoc*>(app.NewProject());
    seq::CSequencerWindow* window = *doc ? Window(*doc) : nullptr;
    if (!window || !window->View() || !window->View()->IsBuilt()) return nullptr;
    if (place) PlaceClips((*doc)->GetTopComposition());
    window->ShowFrame();
    window->SetWindowPos(nullptr, 0, 0, 900, 320, 0);
    window->View()->OnUpdate(nullptr, 0, nullptr);
    ui::PumpEvents();
    return window->View();
  }
  static void Shoot(CFrameWnd* frame, const char* name) {
    const std::string folder = testsupport::ArtifactDir();
    QDir().mkpath(QString::fromStdString(folder));
    ui::PumpEvents();
    QImage shot = frame->MainWindow()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name)));
  }
};

TEST_F(SequencerWindowGui, ShowsTheSequenceAndZooms) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  seq::CSequencerWindow* window = Window(doc);
  ASSERT_NE(window, nullptr) << "the sequencer template made no sequencer window";
  seq::CSequencerView* view = window->View();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsBuilt());
  // The panes have ids of their own.
  EXPECT_EQ(view->GetDlgItem(seq::kTrackListId), view->TrackList());
  EXPECT_EQ(view->GetDlgItem(seq::kTrackLabelsId), view->Labels());
  EXPECT_EQ(view->GetDlgItem(seq::kRulerId), view->Ruler());

  PlaceClips(doc->GetTopComposition());
  doc->GetSequencer()->SetMarks(40, 150);
  doc->GetSequencer()->SetCurrentTime(100, 0);
  window->ShowFrame();
  window->SetWindowPos(nullptr, 0, 0, 900, 320, 0);
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();
  EXPECT_EQ(view->Model()->CountRows(), doc->GetTopComposition()->CountTracks());

  const std::string folder = testsupport::ArtifactDir();
  QDir().mkpath(QString::fromStdString(folder));
  auto shoot = [&](const char* name) {
    ui::PumpEvents();
    QImage shot = window->MainWindow()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name)));
  };
  shoot("sequencer-window.png");

  // Scripted input: a click on a clip selects it; the first track's
  // effect-rows button hides its rows; the wheel moves the time.
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  NLComponent* market = doc->GetTopComposition()->GetTrackSequence(1, 0)->GetNthComponent(3);
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, market));
  script.Click(view->TrackList(), CPoint(rect.right - 10, rect.top + 5)).Run();
  EXPECT_TRUE(doc->GetSequencer()->IsSelected(market));
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTrack(), 1);
  CRect button = seq::EffectRowsButtonRect(view->Model()->GetTrackTop(1));
  int tallBefore = view->Model()->GetTrackHeight(1);
  script.Click(view->Labels(), CPoint(button.left + 5, button.top + 5)).Run();
  EXPECT_TRUE(doc->GetTopComposition()->GetTrack(1)->IsCollapsed());
  EXPECT_LE(view->Model()->GetTrackHeight(1), tallBefore);
  script.Click(view->Labels(), CPoint(button.left + 5, button.top + 5)).Run();
  EXPECT_FALSE(doc->GetTopComposition()->GetTrack(1)->IsCollapsed());
  // A track without effect rows has no such button.
  ASSERT_EQ(doc->GetTopComposition()->GetTrackRowCount(2), 0);
  CRect none = seq::EffectRowsButtonRect(view->Model()->GetTrackTop(2));
  script.Click(view->Labels(), CPoint(none.left + 5, none.top + 5)).Run();
  EXPECT_FALSE(doc->GetTopComposition()->GetTrack(2)->IsCollapsed());
  // The flag buttons: the name button unpatches the first video track, the
  // enable button disables it, a second click enables it again; the
  // document is changed.
  NLNInputFilter* top = doc->GetTopComposition();
  const int trackTop = view->Model()->GetTrackTop(1);
  CRect nameBox = seq::NameButtonRect(trackTop), enableBox = seq::EnableButtonRect(trackTop);
  CPoint name(nameBox.left + 5, nameBox.top + 5), enable(enableBox.left + 5, enableBox.top + 5);
  doc->SetModifiedFlag(false);
  script.Click(view->Labels(), name).Click(view->Labels(), enable).Run();
  EXPECT_FALSE(top->GetTrackFlag(1, kTrackPatched));
  EXPECT_FALSE(top->GetTrackFlag(1, kTrackEnabled));
  EXPECT_TRUE(top->GetTrackFlag(1, kTrackMonitored));
  EXPECT_TRUE(doc->IsModified());
  shoot("sequencer-labels-flags.png");
  script.Click(view->Labels(), enable).Run();
  EXPECT_TRUE(top->GetTrackFlag(1, kTrackEnabled));
  // Over a linked clip the status bar names the tracks of its links;
  // elsewhere it goes back to the idle prompt.
  NLLinkRegistry* registry = doc->GetSequencer()->GetLinkRegistry();
  ASSERT_NE(registry, nullptr);
  LinkID linkId = registry->MakeNewLinkID();
  registry->Register(linkId, market);
  registry->Register(linkId, top->GetTrackSequence(2, 0)->GetNthComponent(1));
  auto* mainFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  ASSERT_NE(mainFrame, nullptr);
  CPoint overMarket = view->TrackList()->DocToClient(CPoint(rect.left + 30, rect.top + 5));
  script.Move(view->TrackList(), overMarket).Run();
  EXPECT_EQ(mainFrame->GetMessageText().rfind("Linked to the clip on ", 0), 0u) << mainFrame->GetMessageText();
  CRect listClient;
  view->TrackList()->GetClientRect(&listClient);
  script.Move(view->TrackList(), CPoint(overMarket.x, listClient.bottom - 2)).Run();
  EXPECT_EQ(mainFrame->GetMessageText().find("Linked"), std::string::npos);
  int32_t before = doc->GetSequencer()->GetCurrentTime();
  script.Wheel(view->TrackList(), CPoint(50, 20), -120).Run();
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), before + 3);
  ui::PumpEvents();

  // The ribbon bar: its tool buttons follow the sequencer and set its
  // tool; a time typed into its field becomes the current time, the
  // document widened to show it.
  seq::CSequencerRibbonBar* bar = view->Ribbon();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->CheckedTool(), 32949u);
  doc->GetSequencer()->SetEditMode(NLSequencer::kSlip);
  EXPECT_EQ(bar->CheckedTool(), 32950u);
  script.Click(bar->Button(5), CPoint(8, 8)).Run();
  EXPECT_EQ(doc->GetSequencer()->GetEditMode(), NLSequencer::kSlide);
  EXPECT_EQ(bar->CheckedTool(), 32951u);
  doc->GetSequencer()->SetEditMode(NLSequencer::kSelect);
  SmpteEditViewLogic& field = bar->Field().GetLogic();
  field.OnTextEdited("01:00:00:00");
  field.CommitText();
  const int32_t hour = doc->GetSequencer()->GetCurrentTime();
  EXPECT_GT(hour, 100000);
  EXPECT_GE(view->Model()->GetSequenceLength(), hour);
  EXPECT_EQ(bar->Field().GetWindowText(), field.Text());
  doc->GetSequencer()->SetCurrentTime(before, 3);

  // A drag along the ruler moves the current time with the pointer (to an
  // edit point when near one); Esc puts it back.
  const NLSequencerTimeConverter& conv = *view->Converter();
  auto rulerAt = [&](int32_t time) {
    return CPoint(conv.TimeToPixel(time) - view->Ruler()->GetScrollPosition().x, 5);
  };
  int32_t seen = -1;
  script.Press(view->Ruler(), rulerAt(40))
      .Move(view->Ruler(), rulerAt(100))
      .Move(view->Ruler(), rulerAt(150))
      .Do([&] { seen = doc->GetSequencer()->GetCurrentTime(); })
      .Release(view->Ruler(), rulerAt(150))
      .Run();
  EXPECT_NEAR(seen, 150, 5);
  EXPECT_EQ(view->Ruler()->Task(), nullptr);
  const int32_t kept = doc->GetSequencer()->GetCurrentTime();
  EXPECT_NEAR(kept, 150, 5);
  script.Press(view->Ruler(), rulerAt(60)).Move(view->Ruler(), rulerAt(200)).Key("Escape").Run();
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), kept);
  script.Release(view->Ruler(), rulerAt(200)).Run();
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), kept);

  int32_t zoom = view->Converter()->GetZoomLevel();
  auto command = [&](UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); };
  EXPECT_TRUE(command(ID_ZOOM_IN));
  EXPECT_EQ(view->Converter()->GetZoomLevel(), zoom - 1);  // more pixels a frame
  shoot("sequencer-window-zoomed.png");
  command(ID_ZOOM_OUT);
  command(ID_ZOOM_OUT);
  EXPECT_EQ(view->Converter()->GetZoomLevel(), zoom + 1);
  app.Answers().AnswerMessageBox(IDNO);  // the flags changed the project
  EXPECT_TRUE(app.Quit());
}

// A press on a clip's edge and a drag trims it (ripple: the clips after it
// follow); with the slip tool a drag on its body slips its media; each is
// one undo step.
TEST_F(SequencerWindowGui, TrimsAndSlipsByMouse) {
  // Market shows frames 30..150 of a media object of 300 frames.
  std::unique_ptr<NLMediaObject> media = edittest::MakeMasterClip(300, {1});
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  auto* market = static_cast<NLSourceClip*>(row->GetNthComponent(3));
  NLComponent* night = row->GetNthComponent(5);
  market->SetMediaObject(media.get());
  market->SetStart(30);
  market->SetPhysStart(0);
  market->SetPhysLength(300);
  auto position = [&](NLComponent* c) {
    int32_t start = 0, end = 0;
    row->GetExtent(c, &start, &end);
    return start;
  };
  const int32_t nightStart = position(night);
  seq::CTrackListView* list = view->TrackList();
  const NLSequencerTimeConverter& conv = *view->Converter();
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, market));
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();

  // Trim Market's tail 10 frames shorter.
  const int step = conv.TimeToPixel(10) - conv.TimeToPixel(0);
  CPoint edge = list->DocToClient(CPoint(rect.right - 1, rect.top + 8));
  // The pointer shows what a press would do.
  script.Move(list, edge).Run();
  EXPECT_EQ(CursorId(GetCursor()), 21079u);  // a tail to trim
  bool trimming = false;
  script.Press(list, edge)
      .Move(list, CPoint(edge.x - step / 2, edge.y))
      .Move(list, CPoint(edge.x - step, edge.y))
      .Do([&] {
        trimming = dynamic_cast<CTrimClipTask*>(list->Task()) != nullptr;
        Shoot(view->GetParentFrame(), "sequencer-trim-drag.png");
      })
      .Release(list, CPoint(edge.x - step, edge.y))
      .Run();
  EXPECT_TRUE(trimming) << "the press on the edge started no trim";
  EXPECT_EQ(list->Task(), nullptr);
  EXPECT_EQ(market->GetLengthCount(), 110);
  EXPECT_EQ(position(night), nightStart - 10);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(market->GetLengthCount(), 120);
  EXPECT_EQ(position(night), nightStart);

  // A press on the edge let go where it was only selects the clip.
  script.Click(list, edge).Run();
  EXPECT_EQ(market->GetLengthCount(), 120);
  EXPECT_TRUE(doc->GetSequencer()->IsSelected(market));

  // With the slip tool, drag Market's body 5 frames right.
  doc->GetSequencer()->SetEditMode(NLSequencer::kSlip);
  CPoint body = list->DocToClient(CPoint((rect.left + rect.right) / 2, rect.top + 8));
  script.Move(list, body).Run();
  EXPECT_EQ(CursorId(GetCursor()), 21078u);  // a body to slip
  script.Press(list, body).Move(list, CPoint(body.x + step / 2, body.y)).Release(list, CPoint(body.x + step / 2, body.y)).Run();
  EXPECT_EQ(market->GetStart(), 35);
  EXPECT_EQ(market->GetLengthCount(), 120);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(market->GetStart(), 30);
  doc->GetSequencer()->SetEditMode(NLSequencer::kSelect);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
}

// Two butted clips of 60 frames of one media object (no spare media),
// each linked to its sound on the first sound track, which goes on with a
// clip of 90: "V: C60 C60 | A: C60 C60 C90". A press on an edge between the
// clips and a drag trims that edge of the clip and of its sound, with
// ripple (the clips after it follow) or, Shift held, without (a gap takes
// the room); each trim is one undo step.
TEST_F(SequencerWindowGui, TrimsButtedLinkedClipsByMouse) {
  std::unique_ptr<NLMediaObject> media = edittest::MakeMasterClip(60, {1});
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc, false);
  ASSERT_NE(view, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  int32_t sound = 0;
  for (int32_t t = top->CountTracks(); t >= 1; --t)
    if (top->GetTrackType(t) == 2) sound = t;
  ASSERT_GT(sound, 1);
  NLSequence* pictures = top->GetTrackSequence(1, 0);
  NLSequence* sounds = top->GetTrackSequence(sound, 0);
  NLLinkRegistry* registry = doc->GetSequencer()->GetLinkRegistry();
  ASSERT_NE(registry, nullptr);
  auto add = [&](NLSequence* row, int32_t length) {
    auto clip = std::make_unique<NLSourceClip>(top->GetEditRate(), "Clip", length, 0, nullptr, 1);
    clip->SetMediaObject(media.get());
    clip->SetStart(0);
    clip->SetPhysStart(0);
    clip->SetPhysLength(length);
    return row->AppendComponent(std::move(clip));
  };
  for (int i = 0; i < 2; ++i) {
    LinkID id = registry->MakeNewLinkID();
    registry->Register(id, add(pictures, 60));
    registry->Register(id, add(sounds, 60));
  }
  add(sounds, 90);
  pictures->UpdatePositions();
  sounds->UpdatePositions();
  view->OnUpdate(nullptr, 0, nullptr);
  Window(doc)->ShowFrame();  // over the windows the new project opened
  ui::PumpEvents();
  const std::string before = "V: C60 C60 | A: C60 C60 C90";
  auto describe = [&] {
    return "V: " + edittest::DescribeRow(*pictures) + " | A: " + edittest::DescribeRow(*sounds);
  };
  ASSERT_EQ(describe(), before);

  seq::CTrackListView* list = view->TrackList();
  const NLSequencerTimeConverter& conv = *view->Converter();
  const int step = conv.TimeToPixel(10) - conv.TimeToPixel(0);
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  struct Case {
    const char* what;
    int clip;      // 1 or 2, on the picture track
    bool tail;     // the edge pressed
    int frames;    // the drag, in frames (negative: to the left)
    bool noRipple; // Shift held
    const char* after;
  };
  const Case cases[] = {
      {"first clip's tail, ripple", 1, true, -10, false, "V: C50 C60 | A: C50 C60 C90"},
      {"second clip's head, ripple", 2, false, 10, false, "V: C60 C50 | A: C60 C50 C90"},
      {"second clip's tail, ripple", 2, true, -10, false, "V: C60 C50 | A: C60 C50 C90"},
      {"first clip's tail, no ripple", 1, true, -10, true, "V: C50 F10 C60 | A: C50 F10 C60 C90"},
      {"second clip's head, no ripple", 2, false, 10, true,
       "V: C60 F10 C50 | A: C60 F10 C50 C90"},
  };
  // Presses the case's edge, drags it and lets go; true when a trim ran.
  auto trim = [&](const Case& c) {
    NLComponent* clip = pictures->GetNthComponent(c.clip);
    NLRect rect;
    EXPECT_TRUE(view->Model()->Layout().GetComponentRect(&rect, clip));
    CPoint edge = list->DocToClient(CPoint(c.tail ? rect.right - 1 : rect.left + 1, rect.top + 8));
    script.Move(list, edge).Run();
    EXPECT_EQ(CursorId(GetCursor()), c.tail ? 21079u : 21080u);
    const int dx = c.frames / 10 * step;
    bool trimming = false;
    if (c.noRipple) script.KeyDown("Shift+F24");
    script.Press(list, edge)
        .Move(list, CPoint(edge.x + dx / 2, edge.y))
        .Move(list, CPoint(edge.x + dx, edge.y))
        .Do([&] { trimming = dynamic_cast<CTrimClipTask*>(list->Task()) != nullptr; })
        .Release(list, CPoint(edge.x + dx, edge.y));
    if (c.noRipple) script.KeyUp("Shift+F24");
    script.Run();
    EXPECT_EQ(list->Task(), nullptr);
    return trimming;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(trim(c)) << "the press on the edge started no trim";
    EXPECT_EQ(describe(), c.after);
    app.Send(ID_EDIT_UNDO);
    EXPECT_EQ(describe(), before);
    ui::PumpEvents();
  }

  // With the first clip's tail 10 frames shorter it has 10 spare frames of
  // media: the slip tool's drag on its body, Ctrl held (the clip alone, not
  // its sound), slips its picture 5 frames on.
  ASSERT_TRUE(trim(cases[0]));
  ASSERT_EQ(describe(), "V: C50 C60 | A: C50 C60 C90");
  NLComponent* first = pictures->GetNthComponent(1);
  doc->GetSequencer()->SetEditMode(NLSequencer::kSlip);
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, first));
  CPoint body = list->DocToClient(CPoint((rect.left + rect.right) / 2, rect.top + 8));
  script.Move(list, body).Run();
  EXPECT_EQ(CursorId(GetCursor()), 21078u);
  script.KeyDown("Ctrl+F24")
      .Press(list, body)
      .Move(list, CPoint(body.x + step / 4, body.y))
      .Move(list, CPoint(body.x + step / 2, body.y))
      .Release(list, CPoint(body.x + step / 2, body.y))
      .KeyUp("Ctrl+F24")
      .Run();
  EXPECT_EQ(first->GetStart(), 5);
  EXPECT_EQ(sounds->GetNthComponent(1)->GetStart(), 0);
  EXPECT_EQ(describe(), "V: C50 C60 | A: C50 C60 C90");
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(first->GetStart(), 0);
  doc->GetSequencer()->SetEditMode(NLSequencer::kSelect);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
}

// An effect whose second parameter list shows as a band line.
class BandLineEffect : public NLOneInputFilter {
 public:
  BandLineEffect() : NLOneInputFilter(nullptr, std::string("Band")) {}
  bool ImplementsSelector(int32_t selector) override { return selector == NLTrackLayout::kKeyFramesByValue; }
};

// A key frame of an effect on the first track's effect row is dragged
// along it by mouse: it lands where it is dropped, as one undo step.
TEST_F(SequencerWindowGui, DragsAKeyFrameAlongItsEffect) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  NLSequence* row = top->EnsureEffectRow(1);
  row->AppendComponent(row->MakeGapObject(20));
  auto owned = std::make_unique<BandLineEffect>();
  owned->SetEditRate(top->GetEditRate());
  owned->SetLengthCount(60);  // from 20 to 80 in the sequence
  auto* effect = static_cast<BandLineEffect*>(row->AppendComponent(std::move(owned)));
  row->UpdatePositions();
  effect->EnsureMasterList();
  float hundred = 100;
  auto level = std::make_unique<NLKeyFrameList>("Level", kParamFloat, 1, &hundred, 4);
  NLComplexParamList* lists = effect->GetParameters();
  level->SetOwner(lists);
  NLKeyFrameList* band = lists->Append(std::move(level));
  for (auto [time, value] : {std::pair{0, 100.f}, std::pair{20, 50.f}})
    band->InsertKeyFrame(std::make_unique<NLKeyFrame>(
        time, std::make_unique<NLParameter>(kParamFloat, &value, 4), 0.f, 0.f, 0.f, 0.f, 0.f, kMethodEase));
  view->Model()->LoadTracks();
  view->TrackList()->Refresh();
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();

  seq::CTrackListView* list = view->TrackList();
  NLRect rowRect, handle;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rowRect, effect));
  view->Model()->Layout().GetKeyFrameRect(&handle, rowRect, 20 + 20, band->Get(2));
  const CPoint from = list->DocToClient(CPoint(handle.left + 4, handle.top + 2));
  const int step = view->Converter()->TimeToPixel(10) - view->Converter()->TimeToPixel(0);
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  // A click brings the window in front of the project window, which the
  // list's corner lies under.
  script.Click(list, CPoint(300, 200)).Run();
  script.Press(list, from)
      .Move(list, CPoint(from.x + 4, from.y))
      .Move(list, CPoint(from.x + step, from.y))
      .Release(list, CPoint(from.x + step, from.y))
      .Run();
  EXPECT_EQ(list->Task(), nullptr);
  EXPECT_EQ(band->Get(2)->GetTime(), 30);
  Shoot(view->GetParentFrame(), "sequencer-key-frame-drag.png");
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(band->Get(2)->GetTime(), 20);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// A right click on a clip selects it and opens its menu, whose Delete
// leaves a gap; below the tracks the timeline's menu opens with nothing
// selected; the transition settings dialog changes the selected transition.
TEST_F(SequencerWindowGui, ContextMenusAndTransitionSettings) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  NLComponent* market = row->GetNthComponent(3);
  seq::CTrackListView* list = view->TrackList();
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, market));
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();

  app.Answers().AnswerMenu(ID_EDIT_CLEAR);
  CPoint inside = list->DocToClient(CPoint(rect.right - 10, rect.top + 8));
  script.Click(list, inside, ui::InputScript::Right).Run();
  ASSERT_FALSE(app.Answers().Asked().empty()) << "no menu opened";
  EXPECT_EQ(app.Answers().Remaining(), 0u);
  // Market goes with the dissolve into it; a gap keeps Night in place.
  EXPECT_EQ(edittest::DescribeRow(*row), "C90 F150 C80");
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(row->GetNthComponent(3), market);

  doc->GetSequencer()->SelectComponent(1, 0, market, true, true);
  app.Answers().AnswerMenu(0);
  const int below = view->Model()->DocumentHeight() + 10;
  script.Click(list, list->DocToClient(CPoint(rect.left, below)), ui::InputScript::Right).Run();
  EXPECT_EQ(app.Answers().Remaining(), 0u);
  EXPECT_EQ(doc->GetSequencer()->GetClipSelection().CountItems(), 0);

  // The dissolve: 20 frames cut at 10; 30 frames keep it centred.
  auto* dissolve = static_cast<NLTransition*>(row->GetNthComponent(2));
  doc->GetSequencer()->SelectComponent(1, 0, dissolve, false, true);
  app.Runner().Add([](CDialog& d) {
    d.GetDlgItem(kTransitionLengthEdit)->SetWindowText("30");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_TRUE(view->OnCmdMsg(seq::kCmdTransitionSettings, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(dissolve->GetLengthCount(), 30);
  EXPECT_EQ(dissolve->GetCutPoint(), 15);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(dissolve->GetLengthCount(), 20);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// The dissolve under the pointer: a click on its middle selects it (not
// the clip under it), its length is set by Effect Length, a drag of its
// left edge lengthens it into the outgoing clip, and a double click takes
// the time into it.
TEST_F(SequencerWindowGui, ATransitionIsPickedSizedAndOpenedByMouse) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  // On top of the project's other windows, which cover its left part.
  Window(doc)->MDIActivate();
  ui::PumpEvents();
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  auto* dissolve = static_cast<NLTransition*>(row->GetNthComponent(2));
  NLSequencer* sequencer = doc->GetSequencer();
  seq::CTrackListView* list = view->TrackList();
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, dissolve));
  const int middle = (rect.top + rect.bottom) / 2;

  // At the cut, where a press may trim the clips, a click still selects.
  CPoint cut = list->DocToClient(CPoint((rect.left + rect.right) / 2, middle));
  script.Move(list, cut).Click(list, cut).Run();
  EXPECT_EQ(sequencer->GetClipSelection().GetSelectedTransition(), dissolve);
  sequencer->DeselectAll(true);
  script.Click(list, list->DocToClient(CPoint(rect.left + 10, middle))).Run();
  EXPECT_EQ(sequencer->GetClipSelection().GetSelectedTransition(), dissolve);
  EXPECT_TRUE(app.Enabled(seq::kCmdTransitionSettings));
  EXPECT_TRUE(app.Enabled(seq::kCmdSetFilterLength));

  app.Runner().Add([](CDialog& d) {
    d.GetDlgItem(kTransitionLengthEdit)->SetWindowText("30");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_TRUE(view->OnCmdMsg(seq::kCmdSetFilterLength, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(app.Runner().Remaining(), 0u) << "Effect Length opened nothing";
  EXPECT_EQ(dissolve->GetLengthCount(), 30);
  app.Send(ID_EDIT_UNDO);
  ASSERT_EQ(dissolve->GetLengthCount(), 20);

  // The left edge 14 pixels to the left: longer by what they hold, the cut
  // where it was.
  CPoint edge = list->DocToClient(CPoint(rect.left + 1, middle));
  script.Press(list, edge).Move(list, CPoint(edge.x - 5, edge.y)).Move(list, CPoint(edge.x - 14, edge.y))
      .Release(list, CPoint(edge.x - 14, edge.y)).Run();
  EXPECT_EQ(row->GetNthComponent(2), dissolve) << edittest::DescribeRow(*row);
  const int32_t longer = view->Model()->Converter().PixelToTime(rect.left) -
                         view->Model()->Converter().PixelToTime(rect.left - 14);
  EXPECT_EQ(dissolve->GetLengthCount(), 20 + longer);
  EXPECT_EQ(dissolve->GetCutPoint(), 10 + longer);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(dissolve->GetLengthCount(), 20);

  int32_t start = 0, end = 0;
  dissolve->GetExtentInSequence(&start, &end);
  sequencer->SetCurrentTime(0, 0);
  script.DoubleClick(list, list->DocToClient(CPoint(rect.left + 10, middle))).Run();
  EXPECT_GE(sequencer->GetCurrentTime(), start);
  EXPECT_LT(sequencer->GetCurrentTime(), end);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// Clips dragged from the project window land on the track under the
// pointer (video and sound, one undo step, the time after them); an effect
// dragged from the effects window lands on an effect row, and a double
// click opens it; a selected clip dragged along its track moves.
TEST_F(SequencerWindowGui, DropsMediaAndEffectsAndOpensThem) {
  std::unique_ptr<NLMediaObject> media = edittest::MakeMasterClip(150, {1, 2});
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  movie::RegisterHostEffects(testsupport::AppDir());  // the host's blur
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  NLSequence* row = top->GetTrackSequence(1, 0);
  seq::CTrackListView* list = view->TrackList();
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  auto pointAt = [&](int32_t track, int32_t rowIndex, int32_t time) {
    NLRect band;
    view->Model()->Layout().GetTrackRowRect(&band, track, rowIndex, time, 0);
    return list->DocToClient(CPoint(band.left, band.top + 6));
  };
  auto drag = [&](COleDataSource& source, CPoint at) {
    // As from another window: the button is held when the drag starts
    // (here pressed on the ruler).
    DROPEFFECT effect = DROPEFFECT_NONE;
    script.Press(view->Ruler(), CPoint(at.x, 5))
        .Do([&] { effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE); })
        .Move(list, CPoint(at.x - 30, at.y))
        .Move(list, at)
        .Release(list, at)
        .Run();
    return effect;
  };

  // Past Night's end (300), clear of its edge.
  const std::string before = edittest::DescribeRow(*row);
  auto clips = NewClipsDataSource({media.get()}, 0, nullptr, top->GetEditRate());
  EXPECT_NE(drag(*clips, pointAt(1, 0, 330)), DROPEFFECT_NONE);
  NLComponent* placed = row->GetComponentAtTime(340);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(dynamic_cast<NLFillerClip*>(placed), nullptr) << edittest::DescribeRow(*row);
  EXPECT_EQ(placed->GetLengthCount(), 150);
  NLComponent* sound = top->GetTrackSequence(3, 0)->GetComponentAtTime(340);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetLengthCount(), 150);
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), 480);
  Shoot(view->GetParentFrame(), "sequencer-after-drop.png");
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(edittest::DescribeRow(*row), before);

  // The host's blur on the first track's effect row.
  auto blur = std::make_unique<CDragPluginObjectList>();
  auto object = std::make_unique<CDragPlugin>(DragPluginKind::HostFilter);
  object->SetPlugin(doc, "/bins/Standard Filters/Blur.Soft", false);
  object->SetPluginRecord({"Blur.Soft", 0x626C7572u /* blur */, 2, 0});
  blur->Add(object.release());
  auto effects = MakePluginDragSource(std::move(blur));
  EXPECT_NE(drag(*effects, pointAt(1, 1, 60)), DROPEFFECT_NONE);
  NLComponent* effect = top->GetTrackSequence(1, 1)->GetComponentAtTime(61);
  ASSERT_NE(dynamic_cast<NLQTFilter*>(effect), nullptr);
  int32_t start = 0, end = 0;
  effect->GetExtentInSequence(&start, &end);
  EXPECT_GT(end, start);
  doc->GetSequencer()->SetCurrentTime(200, 0);
  script.DoubleClick(list, pointAt(1, 1, start + 1)).Run();
  EXPECT_TRUE(doc->GetSequencer()->IsSelected(effect));
  EXPECT_GE(doc->GetSequencer()->GetCurrentTime(), start);
  EXPECT_LT(doc->GetSequencer()->GetCurrentTime(), end);

  // Night, selected, dragged 20 frames later: it lands there, a gap where
  // it was; one undo step puts it back.
  NLComponent* night = row->GetNthComponent(5);
  int32_t nightStart = 0, nightEnd = 0;
  row->GetExtent(night, &nightStart, &nightEnd);
  CPoint grab = pointAt(1, 0, nightStart + 20);
  const int step = view->Converter()->TimeToPixel(20) - view->Converter()->TimeToPixel(0);
  script.Click(list, grab).Run();
  ASSERT_TRUE(doc->GetSequencer()->IsSelected(night));
  script.Press(list, grab)
      .Move(list, CPoint(grab.x + 10, grab.y))
      .Move(list, CPoint(grab.x + step, grab.y))
      .Release(list, CPoint(grab.x + step, grab.y))
      .Run();
  int32_t movedStart = 0, movedEnd = 0;
  row->GetExtent(night, &movedStart, &movedEnd);
  EXPECT_EQ(movedStart, nightStart + 20) << edittest::DescribeRow(*row);
  EXPECT_NE(dynamic_cast<NLFillerClip*>(row->GetComponentAtTime(nightStart + 5)), nullptr);
  app.Send(ID_EDIT_UNDO);
  row->GetExtent(night, &movedStart, &movedEnd);
  EXPECT_EQ(movedStart, nightStart);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// Alt and a double click on a clip open its speed, on an effect its length;
// the Timeline menu's items open the same dialogs and insert space at the
// current time. Each OK is one undo step. An effect's end dragged later
// lengthens it.
TEST_F(SequencerWindowGui, SpeedEffectLengthAndInsertSpaceByAltDoubleClickAndMenu) {
  std::unique_ptr<NLMediaObject> media = edittest::MakeMasterClip(150, {1, 2});
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  movie::RegisterHostEffects(testsupport::AppDir());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  NLSequence* row = top->GetTrackSequence(1, 0);
  seq::CTrackListView* list = view->TrackList();
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  ui::FakeInputState& keys = ui::UiTestApp::Get(testsupport::AppDir()).Input();
  auto pointAt = [&](int32_t track, int32_t rowIndex, int32_t time) {
    NLRect band;
    view->Model()->Layout().GetTrackRowRect(&band, track, rowIndex, time, 0);
    return list->DocToClient(CPoint(band.left, band.top + 6));
  };
  auto drop = [&](COleDataSource& source, CPoint at) {
    script.Press(view->Ruler(), CPoint(at.x, 5))
        .Do([&] { source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE); })
        .Move(list, CPoint(at.x - 30, at.y))
        .Move(list, at)
        .Release(list, at)
        .Run();
  };
  auto altDoubleClick = [&](CPoint at) {
    script.Click(list, at).Run();
    keys.SetDown(VK_MENU, true);
    script.DoubleClick(list, at).Run();
    keys.SetDown(VK_MENU, false);
    ui::PumpEvents();  // the posted command
  };
  auto clips = NewClipsDataSource({media.get()}, 0, nullptr, top->GetEditRate());
  drop(*clips, pointAt(1, 0, 330));  // past Night's end
  auto* clip = dynamic_cast<NLAttributeFilter*>(row->GetComponentAtTime(340));
  ASSERT_NE(clip, nullptr) << edittest::DescribeRow(*row);
  ASSERT_EQ(clip->GetLengthCount(), 150);
  doc->GetSequencer()->DeselectAll(true);
  EXPECT_FALSE(app.Enabled(seq::kCmdSpeedSettings)) << "enabled with nothing selected";
  EXPECT_TRUE(app.Enabled(seq::kCmdInsertFiller));

  // Half speed by the percent; then a new duration of 75 frames asks for
  // 200 %, played backwards.
  struct SpeedCase {
    const char* what;
    const char* percent;       // typed into the percent field, or null
    int32_t newDuration;       // typed as a duration, or 0
    bool reverse;
    float rate;
    int32_t length;
  };
  for (const SpeedCase& c : {SpeedCase{"half speed", "50", 0, false, 0.5f, 300},
                             SpeedCase{"double, backwards", nullptr, 75, true, -2.0f, 75}}) {
    SCOPED_TRACE(c.what);
    std::string shownPercent, shownDuration, wantedDuration;
    app.Runner().Add([&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItem(kSpeedPercentEdit)->GetWindowText(), "100");
      if (c.percent) {
        // A speed typed: the new duration follows it.
        d.GetDlgItem(kSpeedPercentEdit)->SetWindowText(c.percent);
        auto* field = dynamic_cast<CSMPTEdit*>(d.GetDlgItem(kSpeedNewDurationEdit));
        ASSERT_NE(field, nullptr);
        shownDuration = field->GetWindowText();
        wantedDuration = field->GetLogic().FormatValue(float(c.length), false);
      }
      if (c.newDuration) {
        auto* field = dynamic_cast<CSMPTEdit*>(d.GetDlgItem(kSpeedNewDurationEdit));
        ASSERT_NE(field, nullptr);
        field->SetWindowText(field->GetLogic().FormatValue(float(c.newDuration), false));
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kSpeedNewDurationEdit, EN_CHANGE), 0);
      }
      shownPercent = d.GetDlgItem(kSpeedPercentEdit)->GetWindowText();
      if (c.reverse) dynamic_cast<CButton*>(d.GetDlgItem(kSpeedReverseCheck))->SetCheck(1);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    altDoubleClick(pointAt(1, 0, 345));
    EXPECT_EQ(app.Runner().Remaining(), 0u) << "no speed dialog";
    if (c.newDuration) {
      EXPECT_EQ(shownPercent, "200");
    }
    EXPECT_EQ(shownDuration, wantedDuration) << "the new duration did not follow the speed";
    EXPECT_FLOAT_EQ(clip->GetPlayRate(), c.rate);
    EXPECT_EQ(clip->GetLengthCount(), c.length);
    app.Send(ID_EDIT_UNDO);
    EXPECT_FLOAT_EQ(clip->GetPlayRate(), 1.0f);
    EXPECT_EQ(clip->GetLengthCount(), 150);
  }

  // Timeline > Insert Space at the clip's start proposes one second (when
  // no space was inserted before: it proposes the last length after).
  CInsertFillerModel::Forget();
  doc->GetSequencer()->SetCurrentTime(330, 0);
  std::string proposed;
  app.Runner().Add([&](CDialog& d) {
    auto* field = dynamic_cast<CSMPTEdit*>(d.GetDlgItem(kFillerLengthEdit));
    ASSERT_NE(field, nullptr);
    proposed = field->GetWindowText();
    EXPECT_EQ(field->GetLogic().ParseText(proposed), 30.0f) << proposed;
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  app.Send(seq::kCmdInsertFiller);
  EXPECT_EQ(app.Runner().Remaining(), 0u) << "no insert-space dialog";
  EXPECT_NE(dynamic_cast<NLFillerClip*>(row->GetComponentAtTime(340)), nullptr)
      << edittest::DescribeRow(*row);
  EXPECT_EQ(row->GetComponentAtTime(370), clip);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(row->GetComponentAtTime(340), clip);

  // An effect on the clip's effect row: Alt and a double click set its
  // length.
  auto blur = std::make_unique<CDragPluginObjectList>();
  auto object = std::make_unique<CDragPlugin>(DragPluginKind::HostFilter);
  object->SetPlugin(doc, "/bins/Standard Filters/Blur.Soft", false);
  object->SetPluginRecord({"Blur.Soft", 0x626C7572u /* blur */, 2, 0});
  blur->Add(object.release());
  auto effects = MakePluginDragSource(std::move(blur));
  drop(*effects, pointAt(1, 1, 340));
  NLSequence* effectRow = top->GetTrackSequence(1, 1);
  ASSERT_NE(effectRow, nullptr);
  NLComponent* effect = nullptr;
  for (int32_t n = 1; n <= effectRow->CountComponents() && !effect; ++n)
    if (auto* e = dynamic_cast<NLFilter*>(effectRow->GetNthComponent(n)); e && !dynamic_cast<NLFillerFilter*>(e))
      effect = e;
  ASSERT_NE(effect, nullptr) << "no effect dropped";
  ASSERT_NE(dynamic_cast<NLQTFilter*>(effect), nullptr);
  int32_t start = 0, end = 0;
  effect->GetExtentInSequence(&start, &end);
  const int32_t length = effect->GetLengthCount();
  app.Runner().Add([&](CDialog& d) {
    auto* field = dynamic_cast<CSMPTEdit*>(d.GetDlgItem(kFilterLengthEdit));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetLogic().ParseText(field->GetWindowText()), float(length));
    field->SetWindowText(field->GetLogic().FormatValue(float(length + 12), false));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  altDoubleClick(pointAt(1, 1, start + 1));
  EXPECT_EQ(app.Runner().Remaining(), 0u) << "no effect-length dialog";
  EXPECT_EQ(effect->GetLengthCount(), length + 12);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(effect->GetLengthCount(), length);

  // Its end dragged eight frames later lengthens it by as much.
  doc->GetSequencer()->DeselectAll(true);
  const NLSequencerTimeConverter& conv = *view->Converter();
  const int step = conv.TimeToPixel(8) - conv.TimeToPixel(0);
  const CPoint endAt = pointAt(1, 1, start + length);
  const CPoint grab = endAt;
  script.Press(list, grab)
      .Move(list, CPoint(grab.x + 3, grab.y))
      .Move(list, CPoint(grab.x + step, grab.y))
      .Release(list, CPoint(grab.x + step, grab.y))
      .Run();
  EXPECT_EQ(effect->GetLengthCount(), length + 8);
  app.Send(ID_EDIT_UNDO);
  EXPECT_EQ(effect->GetLengthCount(), length);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

// Ctrl+Alt and a drag on the ruler scrub the program's sound: the monitor
// plays towards each time the pointer reaches, and the current time
// follows it. The ribbon's monitor buttons reach the monitor window.
TEST_F(SequencerWindowGui, ScrubsTheProgramSoundUnderTheRuler) {
  struct Scrub final : ProgramScrubHost {
    explicit Scrub(std::vector<std::string>* log) : log(log) {}
    void Begin(int32_t t) override { log->push_back("begin " + std::to_string(t)); }
    void Track(int32_t t) override { log->push_back("track " + std::to_string(t)); }
    void Finish() override { log->push_back("finish"); }
    std::vector<std::string>* log;
  };
  std::vector<std::string> log;
  std::vector<UINT> routed;  // monitor commands from the ribbon
  CBureaucrat monitor;        // the monitor window's director, once it exists
  bool monitorMade = false;
  seq::SetSequencerMonitorLinkMaker([&log, &routed, &monitor, &monitorMade](CDocument*) {
    seq::SequencerMonitorLink link;
    link.monitorDirector = [&]() -> CCollaborator* { return monitorMade ? &monitor : nullptr; };
    link.audioScrub = [&log] { return std::make_unique<Scrub>(&log); };
    link.monitorCommand = [&routed](UINT id, int code, void*, CmdHandlerInfo* info) {
      if (code == CN_COMMAND && info == nullptr) routed.push_back(id);
      return true;
    };
    return link;
  });
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = OpenSequencer(app, &doc);
  ASSERT_NE(view, nullptr);
  const NLSequencerTimeConverter& conv = *view->Converter();
  auto rulerAt = [&](int32_t time) {
    return CPoint(conv.TimeToPixel(time) - view->Ruler()->GetScrollPosition().x, 5);
  };
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  bool scrubbing = false;
  int32_t during = -1;
  // A click brings the window in front of the project window, which the
  // ruler's corner lies under.
  script.Click(view->TrackList(), CPoint(300, 200)).Run();
  // Ctrl and Alt held (the desktop's own use of them is not in the way here).
  ui::FakeInputState& keys = ui::UiTestApp::Get(testsupport::AppDir()).Input();
  keys.SetDown(VK_CONTROL, true);
  keys.SetDown(VK_MENU, true);
  script.Press(view->Ruler(), rulerAt(40))
      .Move(view->Ruler(), rulerAt(80))
      .Do([&] {
        scrubbing = dynamic_cast<CProgramAudioScrubTask*>(view->Ruler()->Task()) != nullptr;
        during = doc->GetSequencer()->GetCurrentTime();
      })
      .Release(view->Ruler(), rulerAt(80))
      .Run();
  keys.SetDown(VK_CONTROL, false);
  keys.SetDown(VK_MENU, false);
  EXPECT_TRUE(scrubbing);
  EXPECT_EQ(during, 80);
  EXPECT_EQ(log, (std::vector<std::string>{"begin 40", "track 80", "finish"}));
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), 80);
  EXPECT_EQ(view->Ruler()->Task(), nullptr);

  // The ribbon's display buttons go to the monitor window (the plain
  // effects button as the effects display).
  script.Click(view->Ribbon()->Button(1), CPoint(8, 8)).Click(view->Ribbon()->Button(6), CPoint(8, 8)).Run();
  EXPECT_EQ(routed, (std::vector<UINT>{32867, 32867}));

  // The display buttons follow the monitor's display (7755), from the idle
  // pass after the monitor window is made.
  seq::CSequencerRibbonBar* bar = view->Ribbon();
  monitorMade = true;
  doc->NotifyDependents(kNoticeIdleTick, nullptr);
  EXPECT_EQ(bar->CheckedDisplay(), 32865u);
  for (auto [mode, radio] : {std::pair{2, 32866u}, {3, 32867u}, {4, 32865u}, {2, 32866u}, {1, 32865u}}) {
    int32_t record[3] = {mode, 0, 0};
    monitor.NotifyDependents(7755, record);
    EXPECT_EQ(bar->CheckedDisplay(), radio) << mode;
  }
  EXPECT_TRUE(app.Quit());
}

// What a user who drags an effect from the effects window meets where it
// cannot go: the drop is refused and a box says why. A Cross Dissolve on a
// cut whose clips have no frames past it is not made ("too short", as the
// transition's settings say); a title let go on the render track or among
// a track's clips names the track whose FX row takes it. The Timeline
// menu gives effect rows to ordinary tracks only.
class EffectDropsGui : public SequencerWindowGui {
 protected:
  // Drags the effect's list from the ruler to the point of the track list.
  static void Drag(seq::CSequencerView* view, std::unique_ptr<CDragPlugin> object, CPoint at) {
    auto list = std::make_unique<CDragPluginObjectList>();
    list->Add(object.release());
    auto source = MakePluginDragSource(std::move(list));
    ui::UiTestApp::Get(testsupport::AppDir())
        .Script()
        .Press(view->Ruler(), CPoint(at.x, 5))
        .Do([&] { source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE); })
        .Move(view->TrackList(), CPoint(at.x - 30, at.y))
        .Move(view->TrackList(), at)
        .Release(view->TrackList(), at)
        .Run();
  }
  // A new project's sequencer window, on top of the project's other
  // windows so that the drags reach it.
  static seq::CSequencerView* Open(ProjectAppHarness& app, CMontaqDoc** doc) {
    seq::CSequencerView* view = OpenSequencer(app, doc, false);
    if (view == nullptr) return nullptr;
    Window(*doc)->MDIActivate();
    ui::PumpEvents();
    return view;
  }
  static CPoint PointAt(seq::CSequencerView* view, int32_t track, int32_t row, int32_t time) {
    NLRect band;
    view->Model()->Layout().GetTrackRowRect(&band, track, row, time, 0);
    return view->TrackList()->DocToClient(CPoint(band.left, band.top + 6));
  }
};

TEST_F(EffectDropsGui, ADissolveTheClipsHaveNoRoomForIsNotMadeAndTheBoxSaysWhy) {
  // Two clips each showing the whole of their media, then one with ten
  // frames before and after it: only the second cut has room.
  std::unique_ptr<NLMediaObject> media = edittest::MakeMasterClip(60, {1});
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  movie::RegisterHostEffects(testsupport::AppDir());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = Open(app, &doc);
  ASSERT_NE(view, nullptr);
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  const EditRate rate = doc->GetTopComposition()->GetEditRate();
  for (int32_t in : {0, 0, 10}) {
    auto clip = std::make_unique<NLSourceClip>(rate, "Clip", in == 0 ? 60 : 40, in, nullptr, 1);
    clip->SetMediaObject(media.get());
    clip->SetPhysStart(0);
    clip->SetPhysLength(60);
    row->AppendComponent(std::move(clip));
  }
  row->UpdatePositions();
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();
  auto dissolve = [&] {
    auto object = std::make_unique<CDragPlugin>(DragPluginKind::HostTransition);
    object->SetPlugin(doc, "/bins/Standard Transitions/Cross Dissolve", false);
    object->SetPluginRecord({"Cross Dissolve", 0x64736C76u /* dslv */, 2, 0});
    return object;
  };
  auto transitions = [&] {
    int n = 0;
    for (int32_t i = 1; i <= row->CountComponents(); ++i) n += dynamic_cast<NLTransition*>(row->GetNthComponent(i)) != nullptr;
    return n;
  };

  app.ExpectErrorBox();
  Drag(view, dissolve(), PointAt(view, 1, 0, 60));
  EXPECT_EQ(transitions(), 0) << edittest::DescribeRow(*row);
  ASSERT_EQ(app.ErrorTexts().size(), 1u) << "nothing said";
  EXPECT_NE(app.ErrorTexts()[0].find(LoadAppString(kErrTransitionTooShort)), std::string::npos)
      << app.ErrorTexts()[0];
  EXPECT_FALSE(doc->GetCompositionEditor()->IsGroupOpen());

  Drag(view, dissolve(), PointAt(view, 1, 0, 120));
  EXPECT_EQ(transitions(), 1) << edittest::DescribeRow(*row);
  EXPECT_EQ(app.ErrorTexts().size(), 1u) << "a dissolve that fits is made without a word";
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
}

TEST_F(EffectDropsGui, ATitleWhereItCannotGoIsRefusedWithWhereItCan) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  movie::RegisterHostEffects(testsupport::AppDir());
  CMontaqDoc* doc = nullptr;
  seq::CSequencerView* view = Open(app, &doc);
  ASSERT_NE(view, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  // A new project: V1 with its FX row, the render track VP, A1, A2, AP.
  ASSERT_EQ(top->GetTrackLabel(2), "VP");
  ASSERT_EQ(top->GetTrackRowCount(1), 1);
  top->GetTrackSequence(1, 0)->AppendComponent(
      std::make_unique<NLSourceClip>(top->GetEditRate(), "Clip", 90, 0, nullptr, 1));
  top->GetTrackSequence(1, 0)->UpdatePositions();
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();
  doc->GetSequencer()->SetCurrentTrack(2);
  EXPECT_FALSE(app.Enabled(ID_ADD_EFFECT_TRACK)) << "a render track takes no effect row";
  doc->GetSequencer()->SetCurrentTrack(1);
  EXPECT_TRUE(app.Enabled(ID_ADD_EFFECT_TRACK));

  auto title = [&] {
    auto object = std::make_unique<CDragPlugin>(DragPluginKind::HostFilter);
    object->SetPlugin(doc, "/bins/Video Effects/Simple Title", false);
    object->SetPluginRecord({"Simple Title", 0x546C3030u /* Tl00 */, 1, 0});
    return object;
  };
  auto filters = [&] {
    NLSequence* fx = top->GetTrackSequence(1, 1);
    int n = 0;
    for (int32_t i = 1; i <= fx->CountComponents(); ++i)
      n += dynamic_cast<NLFillerFilter*>(fx->GetNthComponent(i)) == nullptr;
    return n;
  };
  const int32_t before = filters();
  struct {
    const char* where;
    int32_t track, row;
    long why;
  } cases[] = {{"the render track", 2, 0, seq::kStrFilterOnRenderTrack},
               {"V1's clips", 1, 0, seq::kStrFilterAmongClips},
               {"a sound track", 3, 0, seq::kStrVideoFilterOnSound}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const size_t asked = app.Answers().Asked().size();
    app.Answers().AnswerMessageBox(IDOK);
    Drag(view, title(), PointAt(view, c.track, c.row, 30));
    EXPECT_EQ(filters(), before);
    ASSERT_EQ(app.Answers().Asked().size(), asked + 1) << "nothing said";
    const std::string told = app.Answers().Asked().back().text;
    EXPECT_EQ(told, FormatWithOneString(LoadAppString(c.why), top->GetTrackLabel(c.track)) + " " +
                        FormatWithOneString(LoadAppString(seq::kStrFilterGoesOnFxOf), "V1"));
  }
  // Where it can go, it goes, without a word.
  const size_t asked = app.Answers().Asked().size();
  Drag(view, title(), PointAt(view, 1, 1, 30));
  EXPECT_EQ(filters(), before + 1);
  EXPECT_EQ(app.Answers().Asked().size(), asked);
  app.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
  EXPECT_TRUE(app.Quit());
}

}  // namespace
