// The effects window in the running program, offscreen: the press on an
// effect's row makes the effects window the active one (it shows no
// project), and the drag it starts still goes to the open project: dropped
// on the sequencer's effect row, the effect is on the timeline.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <string>

#include "ProjectAppHarness.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLTrackLayout.h"
#include "effects/CEffectsWindow.h"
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
#include "support/TestPaths.h"

namespace {

class EffectDragInTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir());
    CMontaqDoc::SetPresetFolder(folder_ / "Presets");
    montaq::InstallServices();
    montaq::InstallShellServices();
    montaq::RegisterEffectPlugins(testsupport::AppDir());
  }
  void TearDown() override {
    SetShellWindowMakers({});
    CMontaqDoc::SetPresetFolder({});
  }
  static ui::InputScript& Script() { return ui::UiTestApp::Get().Script(); }

  // The point on a list's row of that text, in the list's coordinates.
  static CPoint RowOf(CListView* view, const std::string& text) {
    auto* tree = qobject_cast<QTreeWidget*>(view->GetListCtrl().GetSafeHwnd());
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = tree->topLevelItem(i);
      if (item->text(0).toStdString() != text) continue;
      const QRect r = tree->visualItemRect(item);
      const QPoint at = tree->viewport()->mapTo(tree, QPoint(r.left() + 24, r.center().y()));
      return CPoint(at.x(), at.y());
    }
    ADD_FAILURE() << "no row " << text;
    return CPoint(-1, -1);
  }

  testsupport::TempFolder folder_{"fxdrag"};
};

TEST_F(EffectDragInTheProgram, AnEffectDraggedFromTheActiveEffectsWindowLandsOnTheTimeline) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto* doc = dynamic_cast<CMontaqDoc*>(app.NewProject());
  ASSERT_NE(doc, nullptr);
  seq::CSequencerView* sequencer = nullptr;
  seq::CSequencerWindow* sequencerWindow = nullptr;
  for (CView* view : doc->GetViews())
    if (auto* v = dynamic_cast<seq::CSequencerView*>(view)) {
      sequencer = v;
      sequencerWindow = dynamic_cast<seq::CSequencerWindow*>(v->GetParentFrame());
    }
  ASSERT_NE(sequencer, nullptr);
  ASSERT_NE(sequencerWindow, nullptr);
  sequencerWindow->ShowFrame();
  sequencerWindow->SetWindowPos(nullptr, 0, 300, 900, 320, 0);
  // An effect row on the first video track.
  doc->GetSequencer()->SetCurrentTrack(1);
  app.Send(ID_ADD_EFFECT_TRACK);
  NLNInputFilter* top = doc->GetTopComposition();
  ASSERT_GE(top->GetTrackRowCount(1), 1);
  sequencer->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();

  app.Send(ID_WINDOW_EFFECTS);
  auto* montaq = dynamic_cast<CMontaqApp*>(AfxGetApp());
  ASSERT_NE(montaq, nullptr);
  auto* director = dynamic_cast<effects::CEffectsDirector*>(montaq->EffectsDirector());
  ASSERT_NE(director, nullptr);
  effects::CEffectsWindow* effectsWindow = director->Window();
  ASSERT_NE(effectsWindow, nullptr);
  ui::PumpEvents();
  Script().Click(&effectsWindow->Bins()->GetListCtrl(), RowOf(effectsWindow->Bins(), "Video Effects")).Run();
  ASSERT_EQ(effectsWindow->Bins()->GetSelectedBinName(), "Video Effects");

  seq::CTrackListView* trackList = sequencer->TrackList();
  NLRect rowRect;
  ASSERT_TRUE(sequencer->Model()->Layout().GetTrackRowRect(&rowRect, 1, 1, 0, 1));
  const CPoint to = trackList->DocToClient(CPoint(sequencer->Converter()->TimeToPixel(0) + 1, rowRect.top + 4));
  CListCtrl* effects = &effectsWindow->Effects()->GetListCtrl();
  const CPoint from = RowOf(effectsWindow->Effects(), "Simple Title");
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  ASSERT_NE(main, nullptr);
  CMDIChildWnd* activeAtPress = nullptr;
  Script()
      .Press(effects, from)
      .Do([&] { activeAtPress = main->MDIGetActive(); })
      .Move(effects, CPoint(from.x + 12, from.y + 4))
      .Move(trackList, to)
      .Move(trackList, CPoint(to.x + 1, to.y))
      .Release(trackList, CPoint(to.x + 1, to.y))
      .Run();
  EXPECT_EQ(activeAtPress, effectsWindow) << "the press did not make the effects window the active one";
  NLSequence* row = top->GetTrackSequence(1, 1);
  ASSERT_NE(row, nullptr);
  NLFilter* title = nullptr;
  for (int32_t i = 1; i <= row->CountComponents(); ++i)
    if (auto* f = dynamic_cast<NLFilter*>(row->GetNthComponent(i)); f && f->GetPlugInName() == "Simple Title")
      title = f;
  ASSERT_NE(title, nullptr) << "the dragged effect is not on the effect row";
  EXPECT_GT(title->GetLengthCount(), 0);
  EXPECT_TRUE(doc->GetSequencer()->IsSelected(title));

  // The controls window opened after the drop: once the time moves inside
  // the selected effect (as the ruler moves it; the effect is only a few
  // frames long, too short for a click that the ruler would not snap to
  // its ends), it shows its page.
  app.Send(ID_WINDOW_CONTROLS);
  auto* controlsDirector = dynamic_cast<controls::CControlsDirector*>(gControlsDirector);
  ASSERT_NE(controlsDirector, nullptr);
  controls::ControlsWindow* controlsWindow = controlsDirector->Window();
  ASSERT_TRUE(controlsWindow != nullptr && controlsWindow->isVisible());
  const int32_t inside = title->GetLengthCount() / 2;
  ASSERT_GT(inside, 0);
  doc->GetSequencer()->SetCurrentTime(inside, 0x23);
  ui::PumpEvents();
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), inside);
  ASSERT_NE(controlsWindow->Shown(), nullptr) << "the controls window shows no page inside the effect";
  EXPECT_EQ(&controlsWindow->Shown()->Effect(), title);
  controlsWindow->hide();
  doc->SetModifiedFlag(false);
  ASSERT_TRUE(app.Quit());
}

}  // namespace
