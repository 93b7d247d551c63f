#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "editing/EditingTestSupport.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLTrack.h"
#include "sequencer/SequencerPanes.h"
#include "sequencer/TrackListModel.h"
#include "ui/CDC.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

using namespace seq;

class PanesTest : public edittest::EditingTest {
 protected:
  void SetUp() override { ui::UiTestApp::Get(testsupport::AppDir()); }
  void Build(const std::string& text) {
    Load(text);
    converter = std::make_unique<NLSequencerTimeConverter>(30, composition.get());
    list = std::make_unique<TrackListModel>(composition.get(), sequencer.get(), converter.get());
    list->LoadTracks();
    list->UpdateDocumentWidth(400);
  }
  std::unique_ptr<NLSequencerTimeConverter> converter;
  std::unique_ptr<TrackListModel> list;
};

TEST_F(PanesTest, OverviewRowsFrameAndDrag) {
  // 2,000 frames: 4,000 document pixels, a list 400 wide.
  Build("V: C1000 F500 C500 | A: C2000");
  edittest::AddEffect(*composition, 1, 100);
  OverviewModel sky(list.get());
  sky.SetInner(CRect(9, 5, 209, 35));
  sky.SetList(400, 0);
  EXPECT_EQ(sky.Rows(), 1 + 2 + 1);
  EXPECT_EQ(sky.RowHeight(), 5);
  CRect frame = sky.VisibleFrame();
  ASSERT_GT(frame.Width(), 0);
  EXPECT_EQ(frame.left, 9 + 1);
  EXPECT_NEAR(frame.Width(), 200 * 400 / 4000, 2);
  // Collapsed rows leave the strip.
  composition->GetTrack(1)->SetCollapsed(true);
  EXPECT_EQ(sky.Rows(), 3);

  // The frame is dragged right, held inside the strip, and put back by a
  // cancel; a finished drag scrolls the list to where the frame stands.
  sky.BeginFrameDrag(frame.left - 9 + 2);
  int32_t middle = sky.DragFrame(100);
  EXPECT_EQ(sky.FrameLeft(), 98);
  EXPECT_GT(middle, 0);
  sky.DragFrame(10000);
  EXPECT_EQ(sky.FrameLeft(), 200 - 3);
  sky.DragFrame(-50);
  EXPECT_EQ(sky.FrameLeft(), 0);
  sky.DragFrame(60);
  sky.CancelFrameDrag();
  EXPECT_FALSE(sky.Dragging());
  EXPECT_EQ(sky.FrameLeft(), frame.left - 9);
  sky.BeginFrameDrag(2);
  sky.DragFrame(102);
  int scroll = sky.EndFrameDrag();
  EXPECT_NEAR(scroll, 100 * 4000 / 199, 30);

  // A strip one pixel wide and a minimised list still paint.
  sky.SetInner(CRect(9, 5, 10, 35));
  sky.SetList(2, 0);
  QImage image(20, 40, QImage::Format_RGB32);
  CDC dc(&image);
  sky.Paint(dc);
  EXPECT_GT(sky.Scale().scale, 0.0);
}

TEST_F(PanesTest, OverviewSeparatorsSkipFillerPairs) {
  Build("V: C100 F50 F50 C100");
  OverviewModel sky(list.get());
  sky.SetInner(CRect(0, 0, 301, 12));
  sky.SetList(1000, 0);
  QImage image(301, 12, QImage::Format_RGB32);
  std::vector<std::string> trace;
  {
    CDC dc(&image);
    dc.SetTrace(&trace);
    sky.Paint(dc);
  }
  // Separators: the first clip, the first gap, the last clip; not between
  // the two gaps.
  int separators = 0;
  for (const std::string& line : trace) {
    int l, t, r, b;
    if (std::sscanf(line.c_str(), "FillSolidRect %d,%d,%d,%d", &l, &t, &r, &b) == 4 && r == l + 1 &&
        t == sky.RowHeight())
      ++separators;
  }
  EXPECT_EQ(separators, 3);
}

TEST(PlayHead, StatesAndRepaints) {
  PlayHeadState head;
  struct Step {
    long notice;
    PlayHeadState::State want;
    bool line;
  } steps[] = {{3009, PlayHeadState::kTracking, true}, {3010, PlayHeadState::kNormal, true},
               {3016, PlayHeadState::kPlaying, false}, {3009, PlayHeadState::kPlaying, false},
               {3017, PlayHeadState::kNormal, true}};
  for (const Step& s : steps) {
    head.OnNotice(s.notice);
    EXPECT_EQ(head.GetState(), s.want) << s.notice;
    EXPECT_EQ(head.ShowsTrackListLine(), s.line) << s.notice;
  }
  EXPECT_EQ(head.MoveTo(50, 100).size(), 1u);
  EXPECT_TRUE(head.MoveTo(50, 100).empty());
  auto rects = head.MoveTo(60, 100);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], CRect(50, 0, 51, 100));
  EXPECT_EQ(rects[1], CRect(60, 0, 61, 100));
  head.OnNotice(3016);
  EXPECT_EQ(head.RulerLineBottom(31), 22);
}

TEST_F(PanesTest, LabelIdsAndCommands) {
  Build("V: C10 | V: C10 | A: C10 | A: C10");  // video tracks come first
  edittest::AddEffect(*composition, 2, 5);
  auto labels = TrackLabelsFor(*composition);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[1].ids.name, 34001u);  // second video track
  EXPECT_EQ(labels[3].ids.name, 35001u);  // second sound track
  EXPECT_EQ(labels[3].ids.media, 42003u);
  EXPECT_EQ(labels[1].ids.effectRows, 40001u);

  // Hiding the current track's rows while its effect row is current
  // deselects and goes back to the media row.
  sequencer->SetCurrentTrack(2);
  sequencer->SetCurrentFilterTrack(1);
  sequencer->SelectComponent(2, 1, Row(2, 1)->GetNthComponent(1), false, true);
  ASSERT_TRUE(sequencer->IsSelected(Row(2, 1)->GetNthComponent(1)));
  ASSERT_TRUE(RunLabelCommand(40001, *composition, sequencer.get()));
  EXPECT_TRUE(composition->GetTrack(2)->IsCollapsed());
  EXPECT_EQ(sequencer->GetCurrentFilterTrack(), 0);
  EXPECT_FALSE(sequencer->IsSelected(Row(2, 1)->GetNthComponent(1)));
  ASSERT_TRUE(RunLabelCommand(40001, *composition, sequencer.get()));
  EXPECT_FALSE(composition->GetTrack(2)->IsCollapsed());

  uint32_t before = Row(4)->GetCompFlags();
  ASSERT_TRUE(RunLabelCommand(42003, *composition, sequencer.get()));
  EXPECT_EQ(Row(4)->GetCompFlags(), before ^ kSequenceShowsWaveform);
  EXPECT_FALSE(RunLabelCommand(42001, *composition, sequencer.get()));  // a video track
  EXPECT_FALSE(RunLabelCommand(40010, *composition, sequencer.get()));  // no such track
  EXPECT_FALSE(RunLabelCommand(39999, *composition, sequencer.get()));
}

// The status bar's prompt over a clip names the tracks of its links.
TEST_F(PanesTest, LinkPromptNamesTheLinkedTracks) {
  std::string layout = "V: C10 C10 | V: C10 C10";
  for (int i = 0; i < 10; ++i) layout += " | A: C10 C10";
  Build(layout);  // V1 V2 A1..A10
  auto strings = [](long id) -> std::string {
    switch (id) {
      case 20520: return ", ";
      case 21030: return "one: %s";
      case 21031: return "some: %s";
      case 21032: return "%d video, %d sound";
    }
    return "?";
  };
  auto clip = [&](int32_t track, int32_t n = 1) { return Row(track)->GetNthComponent(n); };
  auto link = [&](std::vector<int32_t> tracks, int32_t n) {
    LinkID id = document.registry.MakeNewLinkID();
    for (int32_t t : tracks) document.registry.Register(id, clip(t, n));
  };
  auto prompt = [&](NLComponent* c) { return LinkPrompt(document.registry, c, *composition, strings); };
  EXPECT_EQ(prompt(clip(1)), "");
  link({1, 4}, 1);
  EXPECT_EQ(prompt(clip(1)), "one: A2");
  EXPECT_EQ(prompt(clip(4)), "one: V1");
  link({2, 3, 12, 5}, 1);
  EXPECT_EQ(prompt(clip(3)), "some: V2, A3, A10");
  link({6, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}, 2);
  EXPECT_EQ(prompt(clip(6, 2)), "2 video, 9 sound");
  EXPECT_EQ(prompt(nullptr), "");
}

// The name, enable and monitor buttons: each inverts its flag of the
// type's ordinal-th track; with Shift the track gets the flag alone, or,
// already alone with it, gives it to the others.
TEST_F(PanesTest, TrackFlagCommandsInvertOrSoloTheFlag) {
  Build("V: C10 | V: C10 | A: C10 | A: C10 | A: C10");
  auto flags = [&](int kind) {
    std::string s;
    for (int32_t t = 1; t <= composition->CountTracks(); ++t) s += composition->GetTrackFlag(t, kind) ? '1' : '0';
    return s;
  };
  struct {
    unsigned id;
    bool shift;
    int kind;
    const char* before;
    const char* after;
  } cases[] = {
      {34001, false, kTrackPatched, "11111", "10111"},  // second video track
      {35002, false, kTrackPatched, "10111", "10110"},  // third sound track
      {38000, false, kTrackEnabled, "11111", "01111"},
      {36001, false, kTrackMonitored, "11111", "10111"},
      {37000, true, kTrackMonitored, "10111", "10100"},  // the first sound track alone
      {37000, true, kTrackMonitored, "10100", "10011"},  // alone: the others get it
      {37001, true, kTrackMonitored, "10011", "10010"},
      {34000, true, kTrackPatched, "10110", "01110"},    // alone among the video ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(flags(c.kind), c.before);
    ASSERT_TRUE(RunTrackFlagCommand(c.id, *composition, *editor, c.shift));
    EXPECT_EQ(flags(c.kind), c.after);
  }
  EXPECT_EQ(TrackFlagOfCommand(33999), 0);
  EXPECT_EQ(TrackOfFlagCommand(34002, *composition), 0);  // two video tracks only
  EXPECT_FALSE(RunTrackFlagCommand(34002, *composition, *editor, false));
  EXPECT_FALSE(RunTrackFlagCommand(35003, *composition, *editor, true));
  EXPECT_FALSE(RunTrackFlagCommand(40000, *composition, *editor, false));
}

}  // namespace

namespace {

TEST_F(PanesTest, StateRecordRestoresAndKeepsWordsItDoesNotOwn) {
  Build("V: C1000");
  SequencerState saved;
  saved.words = {1, 7, 120, 40, 90, 300, 20, 0, 0, 1, 1, 0x55};
  CPoint scroll;
  ApplySequencerState(saved, sequencer.get(), converter.get(), &scroll);
  EXPECT_EQ(converter->GetZoomLevel(), 7);
  EXPECT_TRUE(sequencer->GetShowVideoFrames());
  EXPECT_EQ(sequencer->GetCurrentTime(), 120);
  EXPECT_EQ(sequencer->GetMarkIn(), 40);
  EXPECT_EQ(sequencer->GetMarkOut(), 90);
  EXPECT_EQ(scroll, CPoint(300, 20));
  SequencerState again = CaptureSequencerState(saved, *sequencer, *converter, scroll);
  EXPECT_EQ(again.words, saved.words);

  // A record with nothing sensible in it: the zoom stays, nothing negative.
  SequencerState bad;
  bad.words = {0, 99, -5, -1, -1, -40, -3, 0, 0, 0, 0, 0};
  ApplySequencerState(bad, sequencer.get(), converter.get(), &scroll);
  EXPECT_EQ(converter->GetZoomLevel(), 7);
  EXPECT_EQ(sequencer->GetCurrentTime(), 0);
  EXPECT_EQ(sequencer->GetMarkIn(), -1);
  EXPECT_EQ(scroll, CPoint(0, 0));
}

}  // namespace

namespace {

TEST_F(PanesTest, NavigationCommands) {
  Build("V: C300");
  struct Step {
    unsigned id;
    int32_t time, in, out;
    bool marks;
  } steps[] = {
      {32813, 0, -1, -1, false},    // at 0, back 10 stays at 0
      {32816, 10, -1, -1, false},   {32815, 11, -1, -1, false}, {32814, 10, -1, -1, false},
      {32817, 10, -1, -1, false},   // no mark in: nothing
      {32822, 10, 10, -1, true},    {32820, 300, 10, -1, false}, {32823, 300, 10, 300, true},
      {32819, 0, 10, 300, false},   {32818, 300, 10, 300, false}, {32817, 10, 10, 300, false},
      {32821, 10, -1, 300, true},   {32824, 10, -1, -1, true},   {32825, 10, -1, -1, true},
  };
  for (const Step& s : steps) {
    bool marks = false;
    ASSERT_TRUE(RunNavigationCommand(s.id, *sequencer, 305, 300, &marks)) << s.id;
    EXPECT_EQ(sequencer->GetCurrentTime(), s.time) << s.id;
    EXPECT_EQ(sequencer->GetMarkIn(), s.in) << s.id;
    EXPECT_EQ(sequencer->GetMarkOut(), s.out) << s.id;
    EXPECT_EQ(marks, s.marks) << s.id;
  }
  sequencer->SetCurrentTime(300, 0);
  bool marks = false;
  RunNavigationCommand(32816, *sequencer, 305, 300, &marks);
  EXPECT_EQ(sequencer->GetCurrentTime(), 305);  // stops at the sequence length
  EXPECT_FALSE(RunNavigationCommand(32826, *sequencer, 305, 300, &marks));
}

TEST_F(PanesTest, TypedTimeWidensTheListFirst) {
  Build("V: C30");
  // The sequencer hears the new time after the list was widened: a
  // listener reading the list's length then sees the time inside it.
  struct Listener : CCollaborator {
    TrackListModel* list = nullptr;
    int32_t lengthSeen = -1;
    void OnProviderChange(CCollaborator*, long reason, void*) override {
      if (reason == kNoticeCurrentTime) lengthSeen = list->GetSequenceLength();
    }
  } listener;
  listener.list = list.get();
  listener.AddDependency(sequencer.get());
  int32_t far = 30 * 3600;
  EXPECT_EQ(CommitTypedTime(far, *list, 400), far);
  EXPECT_GE(listener.lengthSeen, far);
  EXPECT_EQ(CommitTypedTime(-20, *list, 400), 0);
  EXPECT_EQ(sequencer->GetCurrentTime(), 0);
  listener.RemoveDependency(sequencer.get());
}

}  // namespace
