// The source pane and the project: its history of clips, its marks as the
// shown clip's own in and out through the composition editor (with undo),
// and the project's notices about the clips it lists.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "MonitorWindowFixture.h"
#include "app/CMontaqDoc.h"
#include "editing/NLProjectEditor.h"
#include "foundation/Preferences.h"
#include "monitor/SlipDisplay.h"
#include "monitor/SoundMonitorWindow.h"
#include "ui/CGdiObject.h"
#include "support/TestPaths.h"

namespace {

TEST(SourceHistory, KeepsTheNewest21AndEvictsTheOldest) {
  std::vector<std::unique_ptr<NLSourceClip>> clips;
  std::vector<NLComponent*> list;
  for (int i = 0; i < 30; ++i) {
    clips.push_back(std::make_unique<NLSourceClip>(EditRate{30, 1}, ("C" + std::to_string(i)).c_str(), 10, 0,
                                                   nullptr, 1));
    list.push_back(clips.back().get());
  }
  CSrcClipComboBox box;
  EXPECT_FALSE(box.Enabled());
  box.AddClips(list, true);  // only the first 21 are taken
  ASSERT_EQ(box.Entries().size(), 21u);
  EXPECT_EQ(box.GetSelected(), list[0]);
  EXPECT_EQ(box.AddClip(list[5]), 5);  // listed already: keeps its entry
  box.AddClip(list[25]);                // a 22nd: the oldest goes
  ASSERT_EQ(box.Entries().size(), 21u);
  EXPECT_EQ(box.Entries().front().object, list[1]);
  EXPECT_EQ(box.Entries().back().name, "C25");
  // Removing the selected last entry selects the one before it.
  box.Select(20);
  box.RemoveClip(list[25]);
  EXPECT_EQ(box.GetSelected(), list[20]);
  clips[3]->SetName("Renamed");
  box.RenameClip(list[3]);
  EXPECT_EQ(box.Entries()[box.IndexOf(list[3])].name, "Renamed");
}

class SourcePaneTest : public monitortest::MonitorWindowFixture {
 protected:
  SourcePaneTest() : MonitorWindowFixture("SourcePaneTest") {}
  void SetUp() override {
    MonitorWindowFixture::SetUp();
    MakeEditors(false);
    OpenMonitorWindow();
    source_ = view_->Source();
    source_->SetEditors(editor_.get(), &project_);
    ui::PumpEvents();
  }

  // A master clip of a source movie made now: 90 frames at 30.
  NLMediaObject* Master(char name) {
    Source(name);
    FSSpec spec;
    PathToFSSpec(Path(std::string(1, name) + ".mov"), &spec);
    auto master = std::make_unique<NLMediaObject>(EditRate{30, 1}, (std::string("Clip ") + name).c_str(), 0,
                                                  kSourceFrames, nullptr);
    master->SetMaster(true);
    master->AddTrackForComponent(new NLFillerClip, true, 1);
    master->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
    masters_.push_back(std::move(master));
    return masters_.back().get();
  }

  std::vector<std::unique_ptr<NLMediaObject>> masters_;
  CSourceMonitor* source_ = nullptr;
  CBureaucrat project_;  // the project editor's notices
};

TEST_F(SourcePaneTest, MarksTrimTheShownClipAsOneUndoStepAndTheHistoryShowsAnother) {
  NLMediaObject* a = Master('A');
  NLMediaObject* b = Master('B');
  source_->LoadClips({a, b}, -1);
  ASSERT_EQ(source_->Shown(), a);
  EXPECT_EQ(source_->Info().First(), a->GetPhysStart());
  EXPECT_EQ(source_->Info().MarkIn(), a->GetStart());
  EXPECT_EQ(source_->Info().MarkOut(), a->GetStart() + a->GetLengthCount());
  const int32_t start = a->GetStart(), length = a->GetLengthCount();

  // Ten frames on, mark in: the clip's in point moves there, one step.
  view_->Director()->ActivatePane(1);
  source_->GoToFrame(start + 10, false, false);
  ASSERT_TRUE(view_->OnCmdMsg(32822, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(a->GetStart(), start + 10);
  EXPECT_EQ(a->GetStart() + a->GetLengthCount(), start + length);
  EXPECT_EQ(undo_.posts, 1);
  ASSERT_TRUE(undo_.Undo());
  EXPECT_EQ(a->GetStart(), start);
  EXPECT_EQ(source_->Info().MarkIn(), start);  // the pane follows the undo

  // The transport's buttons: forward 10 (button 8) from the in mark, then
  // the volume pop-up of button 1, three steps down and accepted.
  source_->GoToFrame(start, false, false);
  ui_->Script().Click(view_, CPoint(6 + 165 + 11, 21 + 240 + 23 + 11)).Run();
  EXPECT_EQ(source_->Info().GetCurrentFrame(), start + 10);
  EXPECT_EQ(source_->Volume(), 256);
  ui_->Script()
      .Press(view_, CPoint(6 + 11, 21 + 240 + 23 + 11))
      .Key("Down")
      .Key("Down")
      .Key("Down")
      .Key("Enter")
      .Release(view_, CPoint(6 + 11, 21 + 240 + 23 + 11))
      .Run();
  EXPECT_LT(source_->Volume(), 256);
  EXPECT_GT(source_->Volume(), 200);

  // Marks set while the clip plays are not the clip's.
  source_->Play(-1, -1);
  ASSERT_TRUE(source_->IsPlaying());
  source_->SetMarks(start + 3, -1, kNoticePaneMarks, false, true);
  EXPECT_EQ(a->GetStart(), start);
  source_->Stop(false);

  // The history box offers both clips; choosing the second shows it.
  ui_->Answers().AnswerMenu(kCmdHistoryFirst + 1);
  ui_->Script().Click(view_, CPoint(250, 21 + 240 + 30)).Run();
  EXPECT_EQ(source_->Shown(), b);
  EXPECT_EQ(source_->Clips().GetSelected(), b);
  Screenshot("monitor-source.png");

  // The project drops the shown clip: the one now selected is shown; a
  // renamed clip keeps its entry under its new name.
  a->SetName("Renamed A");
  NLEditLocation where;
  where.object = a;
  project_.NotifyDependents(4010, &where);
  EXPECT_EQ(source_->Clips().Entries()[0].name, "Renamed A");
  BinItemNotice removed{b};
  project_.NotifyDependents(kNoticeBinItemRemoved, &removed);
  EXPECT_EQ(source_->Shown(), a);
  EXPECT_EQ(source_->Clips().Entries().size(), 1u);
}

TEST_F(SourcePaneTest, ATrimPreviewMovesTheMarksAndPictureButNotTheClip) {
  NLMediaObject* a = Master('A');
  source_->LoadClips({a}, 5);
  const int32_t start = a->GetStart(), length = a->GetLengthCount();
  source_->BeginTrimPreview(start + 3, start + length, start + 3);
  source_->UpdateTrimPreview(start + 6, start + length, start + 6);
  EXPECT_EQ(source_->Info().MarkIn(), start + 6);
  EXPECT_EQ(source_->Info().GetCurrentFrame(), start + 6);
  source_->EndTrimPreview();
  EXPECT_EQ(source_->Info().GetCurrentFrame(), 5);
  EXPECT_EQ(a->GetStart(), start);
  EXPECT_EQ(undo_.posts, 0);
}

TEST_F(SourcePaneTest, TheMonitorOptionIsKeptInThePreferences) {
  view_->Director()->SetMonitorOption(1);
  EXPECT_EQ(GetPrefInt(kPrefMonitorOption, 0), 1);
  view_->Director()->SetMonitorOption(0);
  EXPECT_EQ(GetPrefInt(kPrefMonitorOption, 1), 0);
}

TEST_F(SourcePaneTest, TheDocumentsHooksShowClipsInTheSourcePaneAndStopItsPlayback) {
  // The monitor of a project document, in trim mode.
  frame_->DestroyWindow();
  ui::PumpEvents();
  auto* document = new CMontaqDoc();  // closed with its last view
  frame_ = tmpl_->CreateNewFrame(document, nullptr);
  ASSERT_NE(frame_, nullptr);
  tmpl_->InitialUpdateFrame(frame_, document, true);
  view_ = FindMonitorView(document);
  ASSERT_NE(view_, nullptr);
  view_->Director()->SetMode(2, false, false);
  NLMediaObject* a = Master('A');
  ShowSourceOptions options;
  options.frame = 12;
  options.activateSourcePane = true;
  ShowDocumentSourceClips(*document, {a}, options);
  EXPECT_EQ(view_->Director()->Mode(), 1);  // trim mode is left first
  EXPECT_EQ(view_->Director()->Current()->ActivePane(), 1);
  EXPECT_EQ(view_->Source()->Shown(), a);
  EXPECT_EQ(view_->Source()->Info().GetCurrentFrame(), 12);
  view_->Source()->Play(-1, -1);
  ASSERT_TRUE(view_->Source()->IsPlaying());
  StopDocumentMonitorPlayback(*document);
  EXPECT_FALSE(view_->Source()->IsPlaying());
  // An empty list clears the pane.
  ShowDocumentSourceClips(*document, {}, options);
  EXPECT_EQ(view_->Source()->Shown(), nullptr);
}

TEST_F(SourcePaneTest, TheSlipDisplayShowsTheClipsFramesAndLetsThemGoWhenLeft) {
  NLMediaObject* a = Master('A');
  NLSourceClip clip(EditRate{30, 1}, "Slipped", 30, 20, a, 1);
  view_->SetMonitorMode(4);
  auto* slip = dynamic_cast<CSlipDisplay*>(view_->Director()->Display(4));
  ASSERT_NE(slip, nullptr);
  slip->SetCaptions("Slipping \"Slipped\"", 0);
  // A picture without a clip ignores frames and stays black.
  slip->ShowFrames(1, 25, 25, 55, 3, 5, 0, 10, 0);
  EXPECT_FALSE(slip->Picture(1).HasMovie());
  EXPECT_EQ(slip->Picture(1).Picture(216, 162).pixel(108, 81) & 0xFFFFFF, 0u);
  // The slipped clip's first and last frames, its used range marked.
  ASSERT_TRUE(slip->SetClip(1, &clip, 20, 20, 50));
  ASSERT_TRUE(slip->SetClip(2, &clip, 49, 20, 50));
  EXPECT_EQ(slip->Picture(1).First(), 0);
  EXPECT_EQ(slip->Picture(1).Last(), kSourceFrames);
  slip->ShowFrames(1, 25, 25, 55, 2, 54, 25, 55, 5);
  view_->ShowSlipOffset(1, 5);
  EXPECT_EQ(slip->Offset(), 5);
  EXPECT_EQ(slip->Picture(1).Frame(), 25);
  EXPECT_EQ(slip->Picture(2).MarkOut(), 55);
  const QImage first = slip->Picture(1).Picture(216, 162), last = slip->Picture(2).Picture(216, 162);
  EXPECT_NE(first.pixel(108, 81) & 0xFFFFFF, 0u);
  EXPECT_NE(first, last);
  Screenshot("monitor-slip.png");
  // Leaving the display lets go of every movie.
  view_->SetMonitorMode(1);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(slip->Picture(i).HasMovie()) << i;
}

TEST_F(SourcePaneTest, TheSoundMonitorDrawsTheSourceClipsSoundZoomsAndScrubs) {
  NLMediaObject* a = Master('A');
  source_->LoadClips({a}, -1);
  CSoundMonitorDirector director([this] { return source_; });
  director.ShowWindow(false);
  CSoundMonitorView* view = director.View();
  ASSERT_NE(view, nullptr);
  ui::PumpEvents();
  EXPECT_EQ(view->Channels(), 1);
  EXPECT_NEAR(double(view->SampleFrames()), 3 * 11127.27, 50);
  // The square wave: red columns from well above to well below the middle.
  const QImage picture = view->Render(450, 174);
  const int middle = (174 - CSoundMonitorView::kBarHeight) / 2;
  EXPECT_EQ(picture.pixel(100, middle - 30) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.pixel(100, middle + 30) & 0xFFFFFF, 0xFF0000u);
  std::filesystem::create_directories(testsupport::ArtifactDir());
  EXPECT_TRUE(picture.save(QString(testsupport::ArtifactDir()) + "/sound-monitor.png"));

  // Ctrl-click zooms in, Shift-click out, the wheel toward the user in.
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 150);
  ui_->Script().KeyDown("Ctrl+F24").Click(view, CPoint(100, 40)).KeyUp("Ctrl+F24").Run();
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 300);
  ui_->Script().KeyDown("Shift+F24").Click(view, CPoint(100, 40)).KeyUp("Shift+F24").Run();
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 150);
  ui_->Script().Wheel(view, CPoint(100, 40), -120).Run();
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 300);

  // The bar's zoom buttons show their bitmaps; at the end of the range the
  // zoom-in button shows its disabled one.
  auto shows = [](const QImage& picture, QPoint at, UINT id) {
    CBitmap bitmap;
    bitmap.LoadBitmap(id);
    const QImage face = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) {
        if (qAlpha(face.pixel(x, y)) != 255) continue;
        ++opaque;
        if ((picture.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (face.pixel(x, y) & 0xFFFFFF)) return false;
      }
    return opaque > 0;
  };
  const QPoint zoomIn(8, 174 - 21), zoomOut(35, 174 - 21);
  EXPECT_TRUE(shows(view->Render(450, 174), zoomIn, 21506));
  EXPECT_TRUE(shows(view->Render(450, 174), zoomOut, 21509));
  CRect bar;
  view->GetClientRect(&bar);
  for (int i = 0; i < 5; ++i) ui_->Script().Click(view, CPoint(15, bar.Height() - 14)).Run();
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 4800);
  const QImage zoomed = view->Render(450, 174);
  EXPECT_TRUE(shows(zoomed, zoomIn, 21508));
  EXPECT_FALSE(shows(zoomed, zoomIn, 21506));
  EXPECT_TRUE(zoomed.save(QString(testsupport::ArtifactDir()) + "/sound-monitor-zoomed.png"));
  for (int i = 0; i < 4; ++i) ui_->Script().Click(view, CPoint(42, bar.Height() - 14)).Run();
  EXPECT_EQ(view->Converter().PixelsPerSecond(), 300);

  // Shuttle from the mode box; a drag 15 pixels left plays at -0.5.
  CRect client;
  view->GetClientRect(&client);
  ui_->Answers().AnswerMenu(kCmdScrubShuttle);
  ui_->Script().Click(view, CPoint(100, client.Height() - 12)).Run();
  EXPECT_EQ(director.Mode(), 2);
  ui_->Script()
      .Press(view, CPoint(200, 40))
      .Move(view, CPoint(185, 40))
      .Do([&] {
        ASSERT_NE(view->Scrub(), nullptr);
        EXPECT_EQ(view->Scrub()->LastRate(), -0.5);
        EXPECT_EQ(view->Scrub()->LastCursor(), 21502);
      })
      .Release(view, CPoint(185, 40))
      .Run();
  EXPECT_EQ(view->Scrub(), nullptr);
  director.SetDisplayMode(kCmdScrubPosition);

  // The source pane emptied: so is the waveform.
  source_->LoadClips({}, -1);
  EXPECT_EQ(view->SampleFrames(), 0u);
  // The project's monitor goes (and its source pane with it): the sound
  // monitor follows nothing, and showing it again is safe.
  source_->LoadClips({a}, -1);
  EXPECT_GT(view->SampleFrames(), 0u);
  frame_->DestroyWindow();
  frame_ = nullptr;
  ui::PumpEvents();
  EXPECT_EQ(view->SampleFrames(), 0u);
  source_ = nullptr;
  director.ShowWindow(false);
  director.Window()->DestroyWindow();
  // Closed while open: the next start opens it again.
  CSoundMonitorDirector next;
  next.Initialize(nullptr, false);
  EXPECT_NE(next.Window(), nullptr);
  EXPECT_EQ(director.Window(), nullptr);
}

}  // namespace
