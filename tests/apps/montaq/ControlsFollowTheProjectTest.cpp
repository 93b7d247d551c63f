// The controls window in the running program, offscreen: shown before any
// project is open, it follows the project made next, shows the pages of the
// effect selected on that project's timeline, and shows no pages once the
// project closes (the effect and its pages go with the project).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <memory>
#include <string>

#include "ProjectAppHarness.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "app/toolkit/DragPlugin.h"
#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrackLayout.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "sequencer/CSequencerWindow.h"
#include "startup/StartUp.h"
#include "support/TempFolder.h"
#include "ui/CDialog.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"

namespace {

void Shot(QWidget* window, const char* name) {
  ui::PumpEvents();
  ASSERT_TRUE(QDir().mkpath(MQ_ARTIFACT_DIR));
  EXPECT_TRUE(window->grab().toImage().save(QString(MQ_ARTIFACT_DIR) + "/" + name));
}

TEST(ControlsFollowTheProject, TheOpenProjectsSelectedEffectShowsItsPagesUntilTheProjectCloses) {
  testsupport::TempFolder folder("ctlproject");
  ASSERT_TRUE(folder.ok());
  ui::UiTestApp::Get(MQ_APP_DIR);
  CMontaqDoc::SetPresetFolder(folder.path() + "/Presets");
  montaq::InstallServices();
  montaq::InstallShellServices();
  montaq::RegisterEffectPlugins(MQ_APP_DIR);
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());

  // The controls window is open before there is a project.
  app.Send(ID_WINDOW_CONTROLS);
  auto* director = dynamic_cast<controls::CControlsDirector*>(gControlsDirector);
  ASSERT_NE(director, nullptr);
  controls::ControlsWindow* window = director->Window();
  ASSERT_TRUE(window != nullptr && window->isVisible());
  EXPECT_EQ(director->Document(), nullptr);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), nullptr);

  // A new project: the director follows it and its editor at once.
  app.Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  app.Send(ID_FILE_NEW);
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(director->Document(), doc);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), doc->GetCompositionEditor());
  EXPECT_EQ(window->Shown(), nullptr);

  // A title on an effect row of the first video track, not selected, the
  // time beyond it.
  NLSequencer* sequencer = doc->GetSequencer();
  sequencer->SetCurrentTrack(1);
  app.Send(ID_ADD_EFFECT_TRACK);
  NLNInputFilter* top = doc->GetTopComposition();
  ASSERT_GE(top->GetTrackRowCount(1), 1);
  auto drops = std::make_unique<CDragPluginObjectList>();
  auto title = std::make_unique<CDragPlugin>(DragPluginKind::FilterPlugin);
  title->SetPlugin(doc, std::string(MQ_APP_DIR) + "/Effects/Video Effects/Simple Title.mfx", false);
  drops->Add(title.release());
  drops->DropEffects(doc->GetCompositionEditor(), 0, 60, 1, 1);
  NLSequence* row = top->GetTrackSequence(1, 1);
  ASSERT_NE(row, nullptr);
  NLFilter* effect = nullptr;
  for (int32_t i = 1; i <= row->CountComponents(); ++i)
    if (auto* f = dynamic_cast<NLFilter*>(row->GetNthComponent(i))) effect = f;
  ASSERT_NE(effect, nullptr) << "the title is not on the effect row";
  const int32_t length = effect->GetLengthCount();
  ASSERT_GT(length, 1);
  sequencer->DeselectAll(true);
  sequencer->SetCurrentTime(length + 10, 0);
  window->ShowPages(nullptr, 0);

  // Clicked on the timeline, then the time moved inside it: its pages show.
  seq::CSequencerView* view = nullptr;
  for (CView* v : doc->GetViews())
    if (auto* s = dynamic_cast<seq::CSequencerView*>(v)) view = s;
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->ShowFrame();
  frame->SetWindowPos(nullptr, 0, 300, 900, 320, 0);
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, effect));
  seq::CTrackListView* list = view->TrackList();
  const CPoint at = list->DocToClient(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
  ui::UiTestApp::Get().Script().Click(list, at).Run();
  ASSERT_TRUE(sequencer->IsSelected(effect)) << "the click did not select the title";
  sequencer->SetCurrentTime(length / 2, 0x23);
  ui::PumpEvents();
  ASSERT_NE(window->Shown(), nullptr) << "the selected title shows no pages";
  EXPECT_EQ(&window->Shown()->Effect(), effect);
  Shot(window, "controls-follow-project-open.png");

  // The project closes (its changes not saved): the director lets go of
  // it, and the window shows no pages of the effect that went with it.
  doc->SetModifiedFlag(false);
  doc->OnCloseDocument();
  ui::PumpEvents();
  EXPECT_EQ(app.OpenProjectDocument(), nullptr);
  EXPECT_EQ(director->Document(), nullptr);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), nullptr);
  EXPECT_EQ(window->Shown(), nullptr) << "the window still shows the closed project's effect";
  window->Refresh();
  Shot(window, "controls-follow-project-closed.png");
  window->hide();
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  CMontaqDoc::SetPresetFolder({});
}

}  // namespace
