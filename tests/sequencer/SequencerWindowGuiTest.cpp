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
