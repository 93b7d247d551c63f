// Every item of the program's menus does something: with a project open and
// a clip selected, each command of the main menu and of every window's
// pop-up menus is handled somewhere on the route, and is on at least once
// while the user goes from window to window.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProjectAppHarness.h"
#include "app/CMontaqDoc.h"
#include "app/project/CProjectWindow.h"
#include "app/project/ProjectViews.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "monitor/MonitorPanes.h"
#include "monitor/MonitorWindow.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/SequencerCommands.h"
#include "startup/ProgramWindows.h"
#include "startup/StartUp.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "ui/CCmdTarget.h"
#include "ui/CDialog.h"
#include "ui/CMenu.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#include "app/project/ClipPainting.h"
#include "editing/NLTrackLayout.h"
#include "support/TestPaths.h"

namespace {

struct MenuItemRef {
  UINT menu;
  std::string text;
};

// The commands of a menu of the resource library, with their texts.
void CollectItems(CMenu* menu, UINT menuId, std::map<UINT, MenuItemRef>* items) {
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    if (CMenu* sub = menu->GetSubMenu(i)) {
      CollectItems(sub, menuId, items);
      continue;
    }
    const UINT id = menu->GetMenuItemID(i);
    if (id == 0 || id == UINT(-1)) continue;
    items->emplace(id, MenuItemRef{menuId, menu->GetMenuString(UINT(i), MF_BYPOSITION)});
  }
}

testsupport::MediaSpec WalkMovie() {
  return testsupport::DVMovie()
      .Size("64x48")
      .Rate("30")
      .Frames(90)
      .Codec(testsupport::VideoCodec::kMjpeg)
      .Quality(8);
}

// The program with a new project holding one small movie in its first bin,
// its project window and timeline found; at the end the program quits
// without saving.
class MenuWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    const std::string path = folder_.path() + "/walk.mov";
    ASSERT_TRUE(testsupport::MakeMedia(path, WalkMovie()));
    montaq::InstallServices();
    SetShellWindowMakers({});
    montaq::InstallProgramWindows();
    doc_ = dynamic_cast<CMontaqDoc*>(app_.StartWithNewProject());
    ASSERT_NE(doc_, nullptr);
    doc_->GetProjectEditor()->ImportDroppedFiles({path}, 1, nullptr, false);
    ui::PumpEvents();
    for (CView* view : doc_->GetViews()) {
      if (auto* f = dynamic_cast<CProjectWindow*>(view->GetParentFrame())) project_ = f;
      if (auto* f = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame())) timeline_ = f;
    }
    ASSERT_NE(project_, nullptr);
    ASSERT_NE(timeline_, nullptr);
    started_ = true;
  }
  void TearDown() override {
    if (started_) {
      app_.Answers().AnswerMessageBox(IDNO);  // the project changed: not saved
      EXPECT_TRUE(app_.Quit());
    }
    SetShellWindowMakers({});
  }

  testsupport::TempFolder folder_{"menuwalk"};
  ProjectAppHarness app_;
  CMontaqDoc* doc_ = nullptr;
  CProjectWindow* project_ = nullptr;
  seq::CSequencerWindow* timeline_ = nullptr;
  bool started_ = false;
};

}  // namespace

TEST_F(MenuWalk, EveryMenuItemIsHandledAndOnAtSomePoint) {

  // The menus the user meets: the main menu with a project, and the
  // windows' pop-up menus whose choices are sent as commands (the drop
  // menus only answer which drop the user chose).
  std::map<UINT, MenuItemRef> items;
  for (UINT id : {129u, 500u, 501u, 502u, 503u, 504u, 505u, 506u, 509u, 515u, 516u, 517u, 522u}) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(id)) << "menu " << id;
    CollectItems(&menu, id, &items);
  }
  // The recent-project item stands for the list that replaces it.
  items.erase(57616);

  // The clip of the first bin on the first video track and in the source pane.
  CMonitorView* monitor = FindMonitorView(doc_);
  ASSERT_NE(monitor, nullptr);
  project_->ShowFrame();
  timeline_->ShowFrame();
  ui::PumpEvents();
  ClipViewLogic& clips = project_->Director()->Clips();
  ASSERT_FALSE(clips.Rows().empty()) << "the movie was not imported";
  NLComponent* clip = clips.Rows().front().item;
  clips.SelectOnly(clip);
  ShowSourceOptions options;
  ShowDocumentSourceClips(*doc_, {clip}, options);
  ASSERT_NE(monitor->Source()->Shown(), nullptr);
  monitor->Source()->SetMarks(10, 40, kNoticePaneMarks, true, true);
  NLSequencer* sequencer = doc_->GetSequencer();
  sequencer->SetCurrentTrack(1);
  sequencer->SetCurrentTime(0, 0);
  app_.Send(seq::kCmdThreePointEdit);
  NLSequence* row = doc_->GetTopComposition()->GetTrackSequence(1, 0);
  ASSERT_NE(row, nullptr);
  NLComponent* placed = row->GetComponentAtTime(5);
  ASSERT_NE(placed, nullptr) << "the edit from the source placed nothing";

  std::set<UINT> handled, enabled;
  auto probe = [&](const char* state) {
    ui::PumpEvents();
    for (const auto& [id, item] : items) {
      const ui::CmdUIState s = app_.Command(id);
      if (s.handled) handled.insert(id);
      if (s.handled && s.enabled) enabled.insert(id);
    }
    (void)state;
  };
  auto activate = [&](CFrameWnd* frame) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame)) child->MDIActivate();
    ui::PumpEvents();
  };
  CFrameWnd* monitorFrame = monitor->GetParentFrame();

  // The project window with the clip selected, then a logged clip.
  activate(project_);
  probe("project window, clip selected");
  NLLoggedClip logged;
  logged.tapeName = "Tape 1";
  logged.name = "Logged";
  logged.start = 10;
  logged.length = 30;
  logged.bin = 1;
  NLMediaObject* loggedClip = doc_->GetProjectEditor()->AddLoggedClip(logged);
  ASSERT_NE(loggedClip, nullptr);
  ui::PumpEvents();
  clips.SelectOnly(loggedClip);
  probe("project window, logged clip selected");
  clips.SelectOnly(clip);
  // The timeline with the placed clip selected and marks set.
  activate(timeline_);
  sequencer->SetCurrentTime(5, 0);
  sequencer->SelectComponent(1, 0, placed, true, true);
  sequencer->SetMarks(10, 20);
  probe("timeline, clip selected");
  // The render tracks made current and deleted: they may be made again.
  NLNInputFilter* composition = doc_->GetTopComposition();
  for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
    for (int32_t t = 1; t <= composition->CountTracks(); ++t)
      if (composition->GetTrackType(t) == type && composition->GetTrack(t)->IsAuxiliary())
        sequencer->SetCurrentTrack(t);
    app_.Send(ID_DELETE_CURRENT_TRACK);
  }
  probe("timeline without render tracks");
  app_.Send(57643);  // Edit > Undo, twice
  app_.Send(57643);
  sequencer->SetCurrentTrack(2);
  probe("timeline, second track current");
  sequencer->SetCurrentTrack(1);
  // The monitor with the source pane active, then trim mode.
  activate(monitorFrame);
  monitor->Director()->ActivatePane(1);
  probe("monitor, source pane");
  // Render tracks made; an effect track added on the current track and made
  // current; a second video track.
  activate(timeline_);
  app_.Send(ID_ADD_RENDER_VIDEO_TRACK);
  app_.Send(ID_ADD_RENDER_AUDIO_TRACK);
  app_.Send(ID_ADD_VIDEO_TRACK);
  sequencer->SetCurrentTrack(1);
  app_.Send(ID_ADD_EFFECT_TRACK);
  probe("timeline with render and effect tracks");
  activate(project_);
  probe("project window after edits");
  app_.Send(57643);  // Edit > Undo
  probe("after an undo");

  // What the walk builds no timeline for: a transition (its settings), an
  // effect (its key frames, settings file and settings), trim mode (its
  // pop-up menu's trims).
  for (UINT id : {32894u, 32898u, 32901u, 32943u}) {
    EXPECT_TRUE(handled.count(id)) << id << " has no handler";
    items.erase(id);
  }
  for (UINT id : {32861u, 32862u, 32863u}) items.erase(id);
  std::string never, unhandled;
  for (const auto& [id, item] : items) {
    const std::string name = std::to_string(id) + " \"" + item.text + "\" (menu " +
                             std::to_string(item.menu) + ")\n";
    if (!handled.count(id))
      unhandled += name;
    else if (!enabled.count(id))
      never += name;
  }
  EXPECT_EQ(unhandled, "") << "items whose command nothing handles";
  EXPECT_EQ(never, "") << "items never enabled";

}

// The pop-up menus of the project window and of the timeline's track
// labels, as the user opens them with the right button: a bin's row gets
// the bin menu (New Bin makes a bin), a clip the clips menu (Duplicate
// copies it), empty space in the clip list the clip pane's menu, and a
// track label the track menu (Add Video Track adds one; the Layer
// composition takes up to eight).
TEST_F(MenuWalk, ThePopUpMenusOfTheProjectWindowAndTheTrackLabelsAct) {
  project_->ShowFrame();
  project_->SetWindowPos(nullptr, 0, 0, 700, 400, 0);
  ui::PumpEvents();
  ui::InputScript& script = ui::UiTestApp::Get(testsupport::AppDir()).Script();
  auto menuShown = [&]() -> std::vector<ui::MenuChoiceItem> {
    const auto& asked = app_.Answers().Asked();
    return asked.empty() ? std::vector<ui::MenuChoiceItem>{} : asked.back().menu;
  };
  auto has = [](const std::vector<ui::MenuChoiceItem>& menu, UINT id) {
    for (const ui::MenuChoiceItem& item : menu)
      if (item.id == id) return item.enabled;
    return false;
  };

  // The bin list: the first bin's row.
  CWnd* bins = project_->BinList();
  ASSERT_NE(bins, nullptr);
  const int binsBefore = project_->Director()->Bins().Count();
  app_.Answers().AnswerMenu(32828);  // New Bin
  script.Click(bins, CPoint(30, CBinListView::kRowHeight / 2), ui::InputScript::Right).Run();
  EXPECT_EQ(app_.Answers().Remaining(), 0u) << "no bin menu";
  EXPECT_TRUE(has(menuShown(), 32803)) << "no Rename on the bin menu";
  EXPECT_EQ(project_->Director()->Bins().Count(), binsBefore + 1);

  // Back in the first bin: the clip's row, then empty space.
  project_->Director()->SetCurrentBin(1);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(project_->ClipPane());
  ASSERT_NE(list, nullptr);
  ClipViewLogic& clips = project_->Director()->Clips();
  ASSERT_EQ(clips.Rows().size(), 1u);
  app_.Answers().AnswerMenu(32779);  // Duplicate
  script.Click(list, CPoint(40, kTextListHeaderHeight + 8), ui::InputScript::Right).Run();
  EXPECT_EQ(app_.Answers().Remaining(), 0u) << "no clips menu";
  EXPECT_TRUE(has(menuShown(), ID_PRINT_TO_TAPE)) << "no Print to Tape for the clip";
  EXPECT_EQ(clips.Rows().size(), 2u) << "Duplicate made no copy";
  app_.Answers().AnswerMenu(0);
  script.Click(list, CPoint(40, kTextListHeaderHeight + 10 * CTextListView::kRowHeight),
               ui::InputScript::Right)
      .Run();
  EXPECT_TRUE(has(menuShown(), 32777)) << "no Import Media on the clip pane's menu";
  EXPECT_TRUE(clips.Selection().empty());

  // The timeline's track labels.
  timeline_->ShowFrame();
  timeline_->SetWindowPos(nullptr, 0, 400, 900, 320, 0);
  ui::PumpEvents();
  seq::CSequencerView* view = timeline_->View();
  ASSERT_NE(view, nullptr);
  NLNInputFilter* composition = doc_->GetTopComposition();
  NLRect band;
  view->Model()->Layout().GetTrackRowRect(&band, 1, 0, 200, 0);
  const CPoint label(20, band.top + 6 - view->TrackList()->GetScrollPosition().y);
  for (int videos = 1; videos < 8; ++videos) {
    const int32_t tracks = composition->CountTracks();
    app_.Answers().AnswerMenu(ID_ADD_VIDEO_TRACK);
    script.Click(view->Labels(), label, ui::InputScript::Right).Run();
    ASSERT_EQ(app_.Answers().Remaining(), 0u) << "Add Video Track off with " << videos;
    ASSERT_EQ(composition->CountTracks(), tracks + 1);
  }
  app_.Answers().AnswerMenu(0);
  script.Click(view->Labels(), label, ui::InputScript::Right).Run();
  EXPECT_FALSE(has(menuShown(), ID_ADD_VIDEO_TRACK)) << "a ninth video track offered";
  EXPECT_TRUE(has(menuShown(), ID_ADD_AUDIO_TRACK));
  EXPECT_TRUE(has(menuShown(), ID_DELETE_CURRENT_TRACK));

}
