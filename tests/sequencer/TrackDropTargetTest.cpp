// Dragging timeline components over the track list and dropping them:
// through the framework's in-process drag data, with this run's private
// format, the markers planned while moving, the menu of a right-button
// drop, and the drop as one undo step.
#include <memory>
#include <string>

#include "SeqEditTestSupport.h"
#include "app/base/InterfaceUtilities.h"
#include "editing/NLTrackLayout.h"
#include "sequencer/CDragSequencerObjectList.h"
#include "sequencer/CTrackListDragTask.h"
#include "sequencer/CTrackOleDropTarget.h"
#include "sequencer/DropModes.h"

namespace {

using seqtest::SeqEditTest;
using seqtest::Tracks;

// Answers the drop menu without showing one. An answer of 0 stands for a menu closed without a
// choice; the menus and default items asked for are kept for checking.
class FakeDropView : public DropTargetView {
 public:
  int32_t DocumentWidth() const override { return 4000; }
  long PopupDropMenu(long menu, long defaultItem, CPoint) override {
    menus.push_back(menu);
    defaults.push_back(defaultItem);
    return answer;
  }
  long answer = 0;
  std::vector<long> menus, defaults;
};

class TrackDropTargetTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    // Must run before a drag is built, because DragMiddleClip makes its data source with
    // gSequencerObjectsFormat.
    RegisterSessionClipboardFormats();
    LoadTimeline("V: C10 C10 C10 | A: C10 C10 C10");
    layout = std::make_unique<NLTrackLayout>(composition.get(), &tracks, converter.get());
    target = std::make_unique<CTrackOleDropTarget>(sequencer.get(), layout.get(), converter.get(),
                                                   &dropView);
    recorder.AddDependency(sequencer.get());
  }
  void TearDown() override {
    // The target was given raw pointers to the sequencer, layout and converter, so it goes before
    // the base class tears down.
    target.reset();
    source.reset();
    SeqEditTest::TearDown();
  }
  // The data object of a drag of the middle video clip.
  COleDataObject* DragMiddleClip() {
    auto list = std::make_unique<CDragSequencerObjectList>(composition.get());
    list->AddSequencerObject(1, 0, 1, Item(1, 2), nullptr);
    // The source takes over the list and is held by the fixture, because the data object is
    // attached to it by raw pointer and must not outlive it during a test. Each call replaces the
    // source and attaches the new one.
    source = std::make_unique<CCustomOleDataSource>(gSequencerObjectsFormat, std::move(list));
    data.Attach(source.get());
    return &data;
  }
  // Gives the point at the pixel of the time, halfway down the track's media row, so that the hit
  // is clear of the row's edges.
  CPoint OnTrack(int32_t track, int32_t time) const {
    NLRect r;
    layout->GetTrackRowRect(&r, track, 0, time, 0);
    return CPoint(r.left, (r.top + r.bottom) / 2);
  }

  Tracks tracks;
  FakeDropView dropView;
  std::unique_ptr<NLTrackLayout> layout;
  std::unique_ptr<CTrackOleDropTarget> target;
  std::unique_ptr<CCustomOleDataSource> source;
  COleDataObject data;
};

TEST_F(TrackDropTargetTest, TracksOfTheWrongKindRefuseAndTheMarksFollowThePointer) {
  COleDataObject* d = DragMiddleClip();
  EXPECT_EQ(target->OnDragEnter(nullptr, d, 0, OnTrack(1, 40)), DROPEFFECT_MOVE);
  int32_t left = 0, right = 0;
  ASSERT_TRUE(target->GetDropExtent(1, 0, &left, &right));
  EXPECT_EQ(left, converter->TimeToPixel(40));
  // The dragged clip is ten frames long, so a drop at 40 is marked as 40..50.
  EXPECT_EQ(right, converter->TimeToPixel(50));
  // Key state 8 is MK_CONTROL.
  EXPECT_EQ(target->OnDragOver(nullptr, d, 8, OnTrack(1, 40)), DROPEFFECT_COPY) << "Ctrl copies";
  EXPECT_EQ(target->OnDragOver(nullptr, d, 0, OnTrack(1, 31)), DROPEFFECT_MOVE);
  EXPECT_EQ(target->GetLastDropTime(), 30) << "snapped to the end of the sequence";

  // Cleared so that the drag-ended notice found below can only come from the move onto the sound
  // track.
  recorder.notices.clear();
  // Track 2 holds sound and the dragged clip is video, so the drop is refused and the marks on
  // track 1 have to go too.
  EXPECT_EQ(target->OnDragOver(nullptr, d, 0, OnTrack(2, 40)), DROPEFFECT_NONE);
  EXPECT_FALSE(target->GetDropExtent(1, 0, &left, &right));
  EXPECT_NE(std::find(recorder.notices.begin(), recorder.notices.end(), kNoticeDragEnded),
            recorder.notices.end());

  COleDataObject foreign;  // a drag that carries none of this run's formats
  EXPECT_EQ(target->OnDragEnter(nullptr, &foreign, 0, OnTrack(1, 40)), DROPEFFECT_NONE);
}

TEST_F(TrackDropTargetTest, DropPlacesTheClipInTheModeTheKeysChoseAsOneUndoStep) {
  // The sequence ends at 30, so a drop at 35 first needs five frames of filler. Moving leaves ten
  // frames of filler where the clip was; copying leaves the clip in place.
  struct {
    const char* name;
    UINT key;
    DROPEFFECT effect;
    const char* after;
  } cases[] = {
      {"overwrite move", 0, DROPEFFECT_MOVE, "V: C10 F10 C10 F5 C10 | A: C10 C10 C10"},
      {"insert copy (Shift)", VK_SHIFT, DROPEFFECT_COPY, "V: C10 C10 C10 F5 C10 | A: C10 C10 C10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps a key set by one case from reaching the next.
    keys.Clear();
    if (c.key) keys.SetDown(c.key, true);
    COleDataObject* d = DragMiddleClip();
    // Alt held while moving: no snapping to the sequence's end.
    keyboard.alt = true;
    target->OnDragEnter(nullptr, d, 0, OnTrack(1, 35));
    // Alt is up again before the drop, yet the clip must still land at 35 and not snap back to 30.
    keyboard.alt = false;
    app.held.reset();
    EXPECT_TRUE(target->OnDrop(nullptr, d, c.effect, OnTrack(1, 35)));
    // A group left open would swallow later edits into this drop's step.
    EXPECT_FALSE(editor->IsGroupOpen());
    EXPECT_EQ(Timeline(), c.after);
    // One Undo has to take back the filler, the placed clip and, for a move, the removal at the
    // old place.
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  }
}

TEST_F(TrackDropTargetTest, RightButtonDropAsksTheMenuAndACancelDropsNothing) {
  COleDataObject* d = DragMiddleClip();
  keyboard.alt = true;
  // Key state 2 is MK_RBUTTON, which makes the drop ask the menu.
  target->OnDragEnter(nullptr, d, 2, OnTrack(1, 35));
  keyboard.alt = false;
  dropView.answer = 0;
  app.held.reset();
  EXPECT_FALSE(target->OnDrop(nullptr, d, DROPEFFECT_MOVE, OnTrack(1, 35)));
  EXPECT_EQ(dropView.menus, std::vector<long>{kMenuDropTimeline});
  // No Shift is held, so overwrite is the item offered as default.
  EXPECT_EQ(dropView.defaults, std::vector<long>{kCmdDropOverwrite});
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  EXPECT_FALSE(app.held);
  int32_t left = 0, right = 0;
  EXPECT_FALSE(target->GetDropExtent(1, 0, &left, &right)) << "the marks are gone";

  keyboard.alt = true;
  // The refused drop ended the drag and removed its marks, so a second drop needs a new enter.
  target->OnDragEnter(nullptr, d, 2, OnTrack(1, 35));
  keyboard.alt = false;
  // The menu's choice outranks the effect passed in: OnDrop gets DROPEFFECT_MOVE, but the original
  // clip stays because a copy was picked.
  dropView.answer = kCmdDropInsertCopy;
  EXPECT_TRUE(target->OnDrop(nullptr, d, DROPEFFECT_MOVE, OnTrack(1, 35)));
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 F5 C10 | A: C10 C10 C10");
}

}  // namespace
