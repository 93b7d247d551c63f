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
#include "ProjectTestSupport.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "movie/DVCodecComponents.h"
#include "sequencer/CSequencerWindow.h"
#include "support/TempFolder.h"
#include "ui/CCmdTarget.h"
#include "ui/CDialog.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"

namespace {

class SequencerWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuiltEffectModules();
    movie::RegisterDVCodecComponents();
    ASSERT_TRUE(folder_.ok());
    CMontaqDoc::SetPresetFolder(folder_ / "Presets");
    ShellWindowMakers makers;
    makers.projectDocument = [] { return static_cast<CDocument*>(new CMontaqDoc); };
    SetShellWindowMakers(makers);
    InstallSequencerWindows();
  }
  void TearDown() override {
    SetShellWindowMakers(ShellWindowMakers{});
    CMontaqDoc::SetPresetFolder({});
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

  testsupport::TempFolder folder_;
};

TEST_F(SequencerWindowGui, ShowsTheSequenceAndZooms) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  app.Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  app.Send(ID_FILE_NEW);
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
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

  const std::string folder = MQ_ARTIFACT_DIR;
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
  ui::InputScript& script = ui::UiTestApp::Get(MQ_APP_DIR).Script();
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
  int32_t before = doc->GetSequencer()->GetCurrentTime();
  script.Wheel(view->TrackList(), CPoint(50, 20), -120).Run();
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTime(), before + 3);
  ui::PumpEvents();

  int32_t zoom = view->Converter()->GetZoomLevel();
  auto command = [&](UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); };
  EXPECT_TRUE(command(seq::kCmdZoomIn));
  EXPECT_EQ(view->Converter()->GetZoomLevel(), zoom - 1);  // more pixels a frame
  shoot("sequencer-window-zoomed.png");
  command(seq::kCmdZoomOut);
  command(seq::kCmdZoomOut);
  EXPECT_EQ(view->Converter()->GetZoomLevel(), zoom + 1);
  EXPECT_TRUE(app.Quit());
}

}  // namespace
