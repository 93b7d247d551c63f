// Drag tasks with paced auto-scroll, and the payload of drags between
// windows.
#include <gtest/gtest.h>

#include <memory>

#include "app/base/InterfaceUtilities.h"
#include "app/toolkit/DragTask.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

// A view without a window: it records the scrolls asked of it and shifts its visible rectangle, so
// the next step is worked out from where the last one ended.
class FakeView final : public DragTaskView {
 public:
  AutoScrollView v;
  std::vector<CSize> scrolls;
  AutoScrollView GetAutoScrollView() const override { return v; }
  bool ScrollViewBy(CSize delta) override {
    scrolls.push_back(delta);
    // Only the horizontal part moves the view; the whole delta is still recorded above.
    v.visibleDoc.OffsetRect(delta.cx, 0);
    return true;
  }
  CWnd* DragWindow() override { return nullptr; }
};

// Writes down each delta passed to Track and, when a view is set in fake, how many scrolls that
// view had seen by then. That count is what proves the order of Track and scroll.
class RecordingTask final : public CDragTask {
 public:
  using CDragTask::CDragTask;
  std::vector<int> tracks;
  std::vector<size_t> scrollsSeenAtTrack;
  FakeView* fake = nullptr;
  long Track(int delta) override {
    tracks.push_back(delta);
    if (fake != nullptr) scrollsSeenAtTrack.push_back(fake->scrolls.size());
    return 0;
  }
};

// The client area and the visible part of the document have the same size, so one pixel equals one
// document unit in the expected deltas.
FakeView ViewAt(int visibleLeft, int docWidth) {
  FakeView f;
  f.v.client = CRect(0, 0, 200, 100);
  f.v.visibleDoc = CRect(visibleLeft, 0, visibleLeft + 200, 100);
  f.v.docWidth = docWidth;
  return f;
}

class Item final : public CDragObject {
 public:
  Item(int32_t length, bool video, bool audio, bool track, bool filter, bool transition)
      : video_(video), audio_(audio), track_(track), filter_(filter), transition_(transition) {
    // The length belongs to the base class, so it is assigned here; a member initialiser list can
    // only name the class's own members.
    length_ = length;
  }
  bool HasVideo() const override { return video_; }
  bool HasAudio() const override { return audio_; }
  bool IsTrackItem() const override { return track_; }
  bool IsFilterTrackItem() const override { return filter_; }
  bool IsTransition() const override { return transition_; }

 private:
  bool video_, audio_, track_, filter_, transition_;
};

class Tracks final : public DropTrackQuery {
 public:
  // Track 1 video with 2 effect rows, 2 audio with 1, 3 refuses drops.
  bool TrackAcceptsDrop(int32_t t) const override { return t >= 1 && t <= 2; }
  // Track 3 also reports kind 2 and one row, so a refused drop there comes from TrackAcceptsDrop
  // and not from a wrong kind.
  short TrackMediaKind(int32_t t) const override { return t == 1 ? 1 : 2; }
  int32_t TrackRowCount(int32_t t) const override { return t == 1 ? 2 : 1; }
};

class Rows final : public DropRowGeometry {
 public:
  bool GetTrackRowRect(CRect* r, int32_t track, int32_t row, int32_t start,
                       int32_t length) const override {
    *r = CRect(start, track * 100 + row * 10, start + length, track * 100 + row * 10 + 10);
    return true;
  }
};

}  // namespace

// The step is the distance past the view's edge, limited to 100 and then to what the document has
// left. With 9750 at the left and 200 visible, the view ends at 9950, so only 50 of 10000 remain.
TEST(AutoScrollTest, StepsAreAtMost100PixelsAndStopAtTheDocumentsEnds) {
  struct Case {
    const char* name;
    int x;
    int visibleLeft;
    int docWidth;
    int delta;
  } cases[] = {
      {"250 right of the view", 450, 0, 10000, 100},
      {"3 right", 203, 0, 10000, 3},
      {"shortened at the right end", 450, 9750, 10000, 50},
      {"at the right end", 450, 9800, 10000, 0},
      {"250 left", -250, 5000, 10000, -100},
      {"shortened at the left end", -250, 30, 10000, -30},
      {"over the view", 150, 500, 10000, 0},
      {"on the right edge", 200, 500, 10000, 0},
  };
  for (const Case& c : cases) {
    FakeView f = ViewAt(c.visibleLeft, c.docWidth);
    EXPECT_EQ(AutoScrollDelta(c.x, f.v), c.delta) << c.name;
  }
}

TEST(AutoScrollTest, StepsArePacedAndTrackRunsBeforeTheScroll) {
  FakeView f = ViewAt(0, 10000);
  RecordingTask task(&f, CPoint(450, -500), nullptr);  // far above: only x counts
  task.fake = &f;
  // The first step needs no waiting time. It runs Track with 100 while the view has seen no
  // scroll, which is the 0 in the list checked below.
  EXPECT_TRUE(task.AutoScroll(1000));
  EXPECT_FALSE(task.AutoScroll(1010)) << "10 ms later: too soon";
  EXPECT_TRUE(task.AutoScroll(1030)) << "30 ms after the first";
  // The call refused at 1010 reached neither Track nor the view, so two entries stand for three
  // calls.
  EXPECT_EQ(task.tracks, (std::vector<int>{100, 100}));
  EXPECT_EQ(task.scrollsSeenAtTrack, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(f.scrolls.size(), 2u);
  // The clock wraps: the difference still counts.
  EXPECT_TRUE(task.AutoScroll(1030 + 40));
  RecordingTask wrap(&f, CPoint(450, 0), nullptr);
  EXPECT_TRUE(wrap.AutoScroll(0xFFFFFFF0u));
  // Unsigned subtraction carries over the wrap: 0x20 - 0xFFFFFFF0 is 0x30, or 48 ms. Comparing the
  // two times directly would make the clock seem to run backwards.
  EXPECT_TRUE(wrap.AutoScroll(0x20u));
}

TEST(AutoScrollTest, IdleNoticesDriveItUnlessSwitchedOff) {
  ui::UiTestApp& app = ui::UiTestApp::Get(testsupport::AppDir());
  // The timer count is taken after the reset, so the comparisons at the end see only what the
  // tasks in this test start.
  app.Reset();
  const size_t timersBefore = app.Timers().Running();
  FakeView f = ViewAt(0, 10000);
  CBureaucrat document;
  {
    // The inner block ends both tasks while the document is still alive, so the checks after it
    // can see what they leave behind.
    RecordingTask task(&f, CPoint(450, 0), &document);
    // The task listens to the document it was given; the idle notice passes through AutoScroll
    // into a single Track call.
    document.NotifyDependents(kNoticeIdleTick, nullptr);
    EXPECT_EQ(task.tracks.size(), 1u);
    task.SetAutoScroll(false);
    RecordingTask quiet(&f, CPoint(450, 0), &document);
    quiet.SetAutoScroll(false);
    document.NotifyDependents(kNoticeIdleTick, nullptr);
    EXPECT_TRUE(quiet.tracks.empty());
    EXPECT_EQ(task.tracks.size(), 1u);
    // Begin tracks once with a delta of 0, even though auto-scroll is switched off by now.
    EXPECT_EQ(task.Begin(), 0);
    EXPECT_EQ(task.tracks.back(), 0);
    EXPECT_GT(app.Timers().Running(), timersBefore) << "idle passes while the pointer is still";
  }
  // A task left in the list would be called after its destruction at the next notice.
  EXPECT_EQ(document.Dependents(), nullptr) << "a task that ends stops listening";
  EXPECT_EQ(app.Timers().Running(), timersBefore);
}

// The toolkit reaches the document a drag runs over through DragDocument
// alone: a drag begun over one stops its playback; over a plain bureaucrat
// (or none) nothing is asked.
TEST(DragDocumentTest, ADragBegunOverTheDocumentStopsItsPlayback) {
  class Document final : public CBureaucrat, public DragDocument {
   public:
    int stops = 0;
    void StopMonitorPlayback() override { ++stops; }
    // The call must name CBureaucrat; an unqualified PostTask would call this override again
    // without end.
    void PostTask(CTask* task) override { CBureaucrat::PostTask(task); }
  };
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();
  FakeView f = ViewAt(0, 10000);
  Document document;
  CBureaucrat plain;
  {
    // Begin is not called on any of the three: creating a task is enough to stop playback, and
    // ending it does not ask a second time, as the count of 1 shows.
    RecordingTask over(&f, CPoint(10, 0), &document);
    RecordingTask beside(&f, CPoint(10, 0), &plain);
    RecordingTask alone(&f, CPoint(10, 0), nullptr);
  }
  EXPECT_EQ(document.stops, 1);
  CDragObjectList list(&document);
  // With two base classes the DragDocument part can have another address than the whole object, so
  // the converted pointer is the one to expect.
  EXPECT_EQ(list.GetDocument(), static_cast<DragDocument*>(&document));
}

TEST(DragObjectListTest, FlagsAddUpAndNeverClear) {
  CDragObjectList empty;
  // An empty list answers true, so this flag alone does not tell that there is a transition in it.
  EXPECT_TRUE(empty.AllTransitions());
  EXPECT_EQ(empty.GetTotalLength(), 0);

  CDragObjectList list;
  list.Add(new Item(10, false, false, false, true, true));
  list.Add(new Item(20, false, false, false, true, true));
  EXPECT_TRUE(list.AllTransitions());
  EXPECT_FALSE(list.HasVideo());
  list.Add(new Item(30, true, true, true, false, false));
  list.Add(new Item(5, false, false, false, true, true));
  // The last item added is a transition again, yet the flag lost to the clip before it does not
  // come back.
  EXPECT_FALSE(list.AllTransitions()) << "0 for good once a clip joined";
  EXPECT_TRUE(list.HasVideo() && list.HasAudio() && list.HasTrackItems() &&
              list.HasFilterTrackItems());
  EXPECT_FALSE(list.HasComponentItems());
  // 10 + 20 + 30 + 5; transitions count towards the length like clips.
  EXPECT_EQ(list.GetTotalLength(), 65);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetAt(5), nullptr);
  int32_t start = 0, length = 0;
  // The span is as long as the whole list, and the start passed in comes back unchanged.
  EXPECT_EQ(list.GetDropSpan(0, 0, 77, &start, &length), 65);
  EXPECT_EQ(start, 77);
}

TEST(DragObjectListTest, DropChecksFollowTheTracks) {
  Tracks tracks;
  CDragObjectList video(nullptr, &tracks);
  video.Add(new Item(10, true, false, true, true, false));
  CDragObjectList audioClip(nullptr, &tracks);
  audioClip.Add(new Item(10, false, true, true, false, false));
  // This item has every property a drop could ask for, so only the missing track query can make
  // the answer false.
  CDragObjectList noTracks;
  noTracks.Add(new Item(10, true, true, true, true, false));
  struct Case {
    const char* name;
    const CDragObjectList* list;
    int track, row;  // row < 0: the media row check
    bool expected;
  } cases[] = {
      {"video on the video track", &video, 1, -1, true},
      {"video on an audio track", &video, 2, -1, false},
      {"track 0", &video, 0, -1, false},
      {"a track that refuses drops", &audioClip, 3, -1, false},
      {"audio on the audio track", &audioClip, 2, -1, true},
      {"effect row 1", &video, 1, 1, true},
      {"effect row 2", &video, 1, 2, true},
      {"row past the track's rows", &video, 1, 3, false},
      {"row 0 is not an effect row", &video, 1, 0, false},
      {"no effect items", &audioClip, 2, 1, false},
      {"no tracks known", &noTracks, 1, -1, false},
  };
  for (const Case& c : cases) {
    const bool answer = c.row < 0 ? c.list->CanDropOnTrackOf(c.track)
                                  : c.list->CanDropOnFilterTrackOf(c.track, c.row);
    EXPECT_EQ(answer, c.expected) << c.name;
  }
  DropTrackInfoList infos;
  // The single item gives one entry. Its left edge is the start, 300, its right edge adds the
  // item's length of 10, and its top is 1 * 100 + 2 * 10 = 120.
  video.BuildDropTrackInfos(1, 2, 300, Rows(), 0, &infos);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].track, 1);
  EXPECT_EQ(infos[0].row, 2);
  EXPECT_EQ(CRect(infos[0].left, infos[0].top, infos[0].right, infos[0].bottom),
            CRect(300, 120, 310, 130));
}

TEST(DragPayloadTest, TheDropSeesTheWholeAddressAndNothingOnceTheSourceIsGone) {
  ui::UiTestApp::Get(testsupport::AppDir());
  // Registration has to come first, because it fills in the format numbers that the sources and
  // the lookups below share.
  RegisterSessionClipboardFormats();
  ASSERT_NE(gMediaObjectsFormat, 0u);
  auto list = std::make_unique<CDragObjectList>();
  // The plain pointers are taken before the move, which leaves the unique_ptr empty; afterwards
  // they serve only for comparing addresses.
  CDragObjectList* raw = list.get();
  auto converted = std::make_unique<CConvertedDragList>();
  CConvertedDragList* rawConverted = converted.get();
  COleDataObject data;
  {
    CCustomOleDataSource source(gMediaObjectsFormat, std::move(list), std::move(converted));
    data.Attach(&source);
    EXPECT_EQ(CCustomOleDataSource::GetDragData(&data, gMediaObjectsFormat),
              reinterpret_cast<uintptr_t>(raw))
        << "the full pointer-sized value";
    EXPECT_EQ(CCustomOleDataSource::GetDragList(&data, gMediaObjectsFormat), raw);
    EXPECT_EQ(CCustomOleDataSource::GetConvertedList(&data), rawConverted);
    EXPECT_EQ(CCustomOleDataSource::GetDragData(&data, gEffectsObjectsFormat), 0u);
    EXPECT_EQ(source.RenderData(0), 0u);
  }
  // The data object is still attached, but the source and its lists ended with the block, so the
  // lookup must give 0 and not the old address.
  EXPECT_EQ(CCustomOleDataSource::GetDragData(&data, gMediaObjectsFormat), 0u)
      << "a stale handle reads nothing";
  // Any other format offers no converted list.
  auto other = std::make_unique<CDragObjectList>();
  CCustomOleDataSource source(gSequencerObjectsFormat, std::move(other),
                              std::make_unique<CConvertedDragList>());
  data.Attach(&source);
  EXPECT_NE(CCustomOleDataSource::GetDragData(&data, gSequencerObjectsFormat), 0u);
  // A converted list was handed over with this format too, yet neither the data object nor the
  // source offers it, while the drag list itself can still be read.
  EXPECT_EQ(CCustomOleDataSource::GetConvertedList(&data), nullptr);
  EXPECT_EQ(source.GetConvertedList(), nullptr);
}

TEST(DragPayloadTest, TheHeldButtonDropsAndTheOtherCancels) {
  struct Case {
    bool left, right;
    UINT drop, cancel;
  } cases[] = {{true, false, MK_LBUTTON, MK_RBUTTON},
               {false, true, MK_RBUTTON, MK_LBUTTON},
               {true, true, MK_LBUTTON, MK_RBUTTON},
               {false, false, 0, 0}};
  for (const Case& c : cases) {
    // Starting from 99 shows that both outputs are written in each case, also when no button is
    // held and both must become 0. With both held, the left button counts as the dragging one.
    UINT drop = 99, cancel = 99;
    CCustomOleDropSource::ChooseButtons(c.left, c.right, &drop, &cancel);
    EXPECT_EQ(drop, c.drop);
    EXPECT_EQ(cancel, c.cancel);
  }
}
