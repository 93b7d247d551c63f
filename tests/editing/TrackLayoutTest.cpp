#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLTrackLayout.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"

namespace {

// Track heights as the view would have them; tops are their sums.
class FakeTrackList : public NLTrackListGeometry {
 public:
  int GetTrackTop(int32_t track) const override {
    int y = 0;
    for (int32_t t = 1; t < track; ++t) y += heights[size_t(t - 1)];
    return y;
  }
  int GetTrackHeight(int32_t track) const override { return heights[size_t(track - 1)]; }
  int32_t GetTrackHeightCount(int32_t track) const override {
    auto found = counts.find(track);
    return found == counts.end() ? 1 : found->second;
  }
  std::vector<int> heights{60, 80, 40, 100};
  std::map<int32_t, int32_t> counts;
};

// A one-input effect with a stored length that may draw its key frames by
// value.
class TestEffect : public NLOneInputFilter {
 public:
  explicit TestEffect(int32_t length) : NLOneInputFilter(nullptr, std::string("Fx")) {
    SetEditRate(EditRate{30, 1});
    SetLengthCount(length);
  }
  bool ImplementsSelector(int32_t selector) override {
    return byValue && selector == NLTrackLayout::kKeyFramesByValue;
  }
  bool byValue = true;
};

std::unique_ptr<NLComponent> Clip(int32_t length) {
  return std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip", length, 0, nullptr, 1);
}

// "C10 T4/2 C20": clips of 10 and 20 with a transition of 4 cut at 2.
void Fill(NLSequence* row, const std::string& text) {
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    size_t slash = item.find('/');
    int32_t length = std::stoi(item.substr(1, slash - 1));
    if (item[0] == 'T') {
      auto t = std::make_unique<NLTransition>();
      t->SetEditRate(EditRate{30, 1});
      t->SetLengthCount(length);
      t->SetCutPoint(std::stoi(item.substr(slash + 1)));
      row->AppendComponent(std::move(t));
    } else {
      row->AppendComponent(Clip(length));
    }
  }
  row->UpdatePositions();
}

// Three video tracks and one sound track (tops 0, 60, 140, 180). Track 1 and
// the sound track have two effect rows each. At 30 frames and level 5 a
// time t is at x = 6 + 2t.
class TrackLayout : public testing::Test {
 protected:
  void SetUp() override {
    composition.AddTracks(3, 1);
    composition.AddTracks(1, 2);
    for (int32_t track : {1, 1, 4, 4}) composition.EnsureEffectRow(track);
  }
  NLSequence* Row(int32_t track, int32_t row) { return composition.GetTrackSequence(track, row); }
  NLComponent* Item(int32_t track, int32_t row, int32_t n) {
    return Row(track, row)->GetNthComponent(n);
  }

  NLNInputFilter composition;
  FakeTrackList view;
  NLSequencerTimeConverter converter{30};
  NLTrackLayout layout{&composition, &view, &converter};
};

TEST_F(TrackLayout, RowsStackBelowTheMediaBandByTrackType) {
  struct Case {
    int32_t track, row, start, length;
    int32_t heightCount;  // the view's, for the case's track
    NLRect rect;
    bool shown;
  };
  const Case cases[] = {
      {1, 0, 0, 10, 1, {6, 5, 26, 22}, true},     // the media band
      {1, 0, 5, 10, 4, {16, 5, 36, 56}, true},    // three bands tall
      {1, 0, 0, 10, 2, {6, 22, 26, 39}, true},    // the second band
      {1, 0, 0, 10, 3, {6, 39, 26, 56}, true},    //
      {1, 1, 0, 10, 1, {6, 22, 26, 39}, true},    // effect rows: 17 at a 19 pitch
      {1, 2, 0, 10, 1, {6, 41, 26, 58}, true},    //
      {1, 1, 0, 10, 4, {6, 56, 26, 73}, true},    // below a tall media row
      {1, 1, 0, 10, 2, {6, 39, 26, 56}, true},    //
      {2, 0, 0, 0, 1, {6, 65, 6, 82}, true},      // under the first track's 60
      {4, 0, 0, 10, 4, {6, 185, 26, 202}, true},  // sound: one band, whatever the view
      {4, 1, 0, 10, 4, {6, 202, 26, 236}, true},  // sound effect rows: 34 at a 36 pitch
      {4, 2, 0, 10, 1, {6, 238, 26, 272}, true},  //
      {5, 0, 0, 10, 1, {6, -1, 26, -1}, false},   // no such track
      {5, 1, 0, 10, 1, {6, -1, 26, -1}, false},   //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "track " << c.track << " row " << c.row << " count " << c.heightCount);
    view.counts = {{c.track, c.heightCount}};
    NLRect rect;
    EXPECT_EQ(layout.GetTrackRowRect(&rect, c.track, c.row, c.start, c.length), c.shown);
    EXPECT_EQ(rect, c.rect);
  }
  // The row kind given outright wins over the view's.
  view.counts = {{1, 4}};
  NLRect rect;
  layout.GetVideoTrackRect(&rect, 1, 0, 10, 2);
  EXPECT_EQ(rect, (NLRect{6, 22, 26, 39}));
}

TEST_F(TrackLayout, ACollapsedTrackHidesItsEffectRowsOnly) {
  auto* effect =
      static_cast<TestEffect*>(Row(1, 1)->AppendComponent(std::make_unique<TestEffect>(10)));
  composition.GetTrack(1)->SetCollapsed(true);
  NLRect rect;
  EXPECT_FALSE(layout.GetFilterTrackRect(&rect, 1, 1, 0, 10));
  EXPECT_EQ(rect, (NLRect{6, -1, 26, -1}));
  EXPECT_FALSE(layout.GetTrackRowRect(&rect, 1, 2, 0, 10));
  EXPECT_FALSE(layout.GetComponentRect(&rect, effect));
  EXPECT_TRUE(layout.GetTrackRowRect(&rect, 1, 0, 0, 10));
  EXPECT_EQ(rect, (NLRect{6, 5, 26, 22}));
  int32_t track = 0, row = 0;
  EXPECT_TRUE(layout.HitTestTrack({10, 10}, &track, &row));
  EXPECT_FALSE(layout.HitTestTrack({10, 30}, &track, &row));  // was effect row 1
  EXPECT_EQ(track, -1);
  EXPECT_EQ(row, -1);
}

TEST_F(TrackLayout, HitTestTrackFindsTheRowUnderTheY) {
  struct Case {
    int y;
    int32_t track, row;
  };
  const Case cases[] = {
      {-1, -1, -1},                              // above the tracks
      {4, -1, -1},                               // the first track's top margin
      {5, 1, 0},    {22, 1, 0},                  // the line both rows share goes to the media row
      {23, 1, 1},   {39, 1, 1},   {40, -1, -1},  // between the effect rows
      {41, 1, 2},   {59, -1, -1},                // below the rows
      {65, 2, 0},   {83, -1, -1},                // no effect rows
      {185, 4, 0},  {220, 4, 1},  {237, -1, -1}, {272, 4, 2}, {280, -1, -1},  // past the last track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    int32_t track = 0, row = 0;
    EXPECT_EQ(layout.HitTestTrack({100, c.y}, &track, &row), c.track != -1);
    EXPECT_EQ(track, c.track);
    EXPECT_EQ(row, c.row);
  }
}

TEST_F(TrackLayout, ComponentsAtATransitionAreItsClipsOutgoingFirst) {
  Fill(Row(1, 0), "C10 T4/2 C20");  // transition over 8..12, the cut at 10
  NLComponent* outgoing = Item(1, 0, 1);
  NLComponent* transition = Item(1, 0, 2);
  NLComponent* incoming = Item(1, 0, 3);
  ASSERT_EQ(static_cast<NLTransition*>(transition)->GetOutgoingClip(), outgoing);

  // A clip's rectangle reaches under the transition to the cut.
  NLRect rect;
  ASSERT_TRUE(layout.GetComponentRect(&rect, outgoing));
  EXPECT_EQ(rect, (NLRect{6, 5, 26, 22}));
  ASSERT_TRUE(layout.GetComponentRect(&rect, incoming));
  EXPECT_EQ(rect, (NLRect{26, 5, 66, 22}));
  ASSERT_TRUE(layout.GetComponentRect(&rect, transition));
  EXPECT_EQ(rect, (NLRect{22, 5, 30, 22}));

  struct Case {
    NLPoint point;
    NLComponent* hit;
  };
  const Case cases[] = {
      {{12, 10}, outgoing}, {{24, 10}, outgoing},  // under the transition, before the cut
      {{26, 10}, outgoing},                        // the cut's pixel: the outgoing clip first
      {{27, 10}, incoming}, {{29, 10}, incoming},
      {{60, 10}, incoming}, {{70, 10}, nullptr},  // past the row's end
      {{12, 30}, nullptr},                        // the empty effect row
      {{12, 4}, nullptr},                         // above the band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(layout.HitTestComponent(c.point), c.hit);
  }
}

TEST_F(TrackLayout, ComponentRectsFollowTheOwnersUpToTheirRow) {
  auto wrapper = std::make_unique<NLAttributeFilter>(EditRate{30, 1}, "w");
  auto* clip = static_cast<NLSourceClip*>(Clip(10).release());
  wrapper->SetInput(clip);
  Row(4, 0)->AppendComponent(Clip(5));
  Row(4, 0)->AppendComponent(std::move(wrapper));
  Row(4, 0)->UpdatePositions();
  NLRect rect;
  ASSERT_TRUE(layout.GetComponentRect(&rect, clip));
  EXPECT_EQ(rect, (NLRect{16, 185, 36, 202}));

  auto loose = Clip(10);
  EXPECT_FALSE(layout.GetComponentRect(&rect, loose.get()));
  NLMediaTrack elsewhere(nullptr, EditRate{30, 1}, "other");
  NLComponent* foreign = elsewhere.AppendComponent(Clip(10));
  EXPECT_FALSE(layout.GetComponentRect(&rect, foreign));
}

TEST_F(TrackLayout, EdgesWithinFivePixelsNameBothSides) {
  Fill(Row(2, 0), "C10 C3 C20");  // edges 0, 10, 13, 33: x 6, 26, 32, 72
  NLComponent* a = Item(2, 0, 1);
  NLComponent* b = Item(2, 0, 2);
  NLComponent* c = Item(2, 0, 3);
  struct Case {
    int x;
    NLComponent *before, *after;
    int32_t time;
  };
  const Case cases[] = {
      {6, nullptr, a, 0},
      {24, a, b, 10},
      {31, a, b, 10},  // five pixels is near
      {32, b, c, 13},
      {50, nullptr, nullptr, -1},  // far from both ends
      {70, c, nullptr, 33},        // the row's end
      {77, c, nullptr, 33},        // past it: the last one's end
      {78, nullptr, nullptr, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    NLComponent *before = a, *after = a;
    int32_t time = 0;
    EXPECT_EQ(layout.HitTestEdge({k.x, 70}, &before, &after, &time), k.time != -1);
    EXPECT_EQ(before, k.before);
    EXPECT_EQ(after, k.after);
    EXPECT_EQ(time, k.time);
  }
  NLComponent *before = nullptr, *after = nullptr;
  int32_t time = 0;
  EXPECT_FALSE(layout.HitTestEdge({6, 10}, &before, &after, &time));  // an empty row
}

TEST_F(TrackLayout, BoundariesAreNearEditPointsOfTrimmableMediaRows) {
  Fill(Row(2, 0), "C10 C3 C20");  // edit points 0, 10, 13, 33: x 6, 26, 32, 72
  struct Case {
    NLPoint point;
    int32_t time;
  };
  const Case cases[] = {
      {{27, 70}, 10},  // on the edit point
      {{29, 70}, 10},  // 3 pixels from both: the earlier one
      {{30, 70}, 13},  // the later one is strictly nearer
      {{40, 70}, -1},  // 8 pixels from the nearest
      {{8, 70}, 0},    // the first clip's head
      {{74, 70}, 33},  // the row's end
      {{8, 190}, -1},  // an empty row: the edit point at 0 has no component beside it
      {{26, 30}, -1},  // effect rows have no boundaries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    int32_t time = 0;
    EXPECT_EQ(layout.HitTestComponentBoundary(c.point, &time), c.time != -1);
    EXPECT_EQ(time, c.time);
  }
  composition.GetTrack(2)->SetPatched(false);
  int32_t time = 0;
  EXPECT_FALSE(layout.HitTestComponentBoundary({27, 70}, &time));
}

TEST_F(TrackLayout, KeyFramesArePlacedByValueOrOnTheBaseline) {
  // On the sound track's first effect row (202..236), after a gap of 10.
  Row(4, 1)->AppendComponent(std::make_unique<NLFillerFilter>(nullptr, "g", 10));
  auto* effect =
      static_cast<TestEffect*>(Row(4, 1)->AppendComponent(std::make_unique<TestEffect>(20)));
  Row(4, 1)->UpdatePositions();
  NLComplexParamList* lists = effect->GetParameters();
  NLKeyFrameList* master = lists->GetMasterList();  // a key frame at 0
  NLKeyFrame* m0 = master->Get(1);
  NLKeyFrame* m4 = master->AddKeyFrameAt(4);
  NLKeyFrame* m5 = master->AddKeyFrameAt(5);
  float zero = 0;
  auto level = std::make_unique<NLKeyFrameList>("Level", kParamFloat, 1, &zero, 4);
  level->SetOwner(lists);
  NLKeyFrameList* values = lists->Append(std::move(level));
  auto at = [&](int32_t time, float value) {
    values->InsertKeyFrame(
        std::make_unique<NLKeyFrame>(time, std::make_unique<NLParameter>(kParamFloat, &value, 4),
                                     0.f, 0.f, 0.f, 0.f, 0.f, kMethodEase));
    return values->FindKeyFrameAt(time);
  };
  NLKeyFrame* v2 = at(2, 0);
  NLKeyFrame* v6 = at(6, 200);
  NLKeyFrame* v10 = at(10, 100);

  NLRect rect;
  ASSERT_TRUE(layout.GetComponentRect(&rect, effect));
  EXPECT_EQ(rect, (NLRect{26, 202, 66, 236}));
  // 200 on a 34-pixel row: 26 + 5 above its bottom.
  ASSERT_TRUE(layout.GetComponentRect(&rect, v6));
  EXPECT_EQ(rect, (NLRect{34, 203, 43, 208}));
  layout.GetKeyFrameRect(&rect, NLRect{0, 0, 100, 34}, 0, v6);
  EXPECT_EQ(rect.top + 2, 34 - 26 - 5);

  struct Case {
    bool byValue;
    NLPoint point;
    NLKeyFrame* hit;
  };
  const Case cases[] = {
      // The value list: t + 10 at x = 6 + 2 (t + 10); y by value.
      {true, {30, 231}, v2},
      {true, {38, 205}, v6},
      {true, {38, 209}, nullptr},
      {true, {46, 218}, v10},
      {true, {22, 231}, nullptr},  // the master's key frames do not count
      // The master list on the baseline (y 231): 0 at 26, 4 at 34, 5 at 36.
      {false, {22, 231}, m0},
      {false, {31, 231}, m4},  // overlapping handles: the later wins
      {false, {33, 231}, m5},
      {false, {38, 205}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.byValue << " " << c.point.x << "," << c.point.y);
    effect->byValue = c.byValue;
    EXPECT_EQ(layout.HitTestKeyFrame(c.point, effect), c.hit);
  }
}

TEST_F(TrackLayout, FillerAndMovieLayerEffectsHaveNoKeyFrameHandles) {
  auto filler = std::make_unique<NLFillerFilter>(nullptr, "g", 10);
  auto movieEffect = std::make_unique<NLQTOneInputFilter>();
  movieEffect->SetLengthCount(10);
  for (NLFilter* effect :
       {static_cast<NLFilter*>(filler.get()), static_cast<NLFilter*>(movieEffect.get())})
    effect->EnsureMasterList();  // a key frame at 0
  auto* placedFiller = static_cast<NLFilter*>(Row(1, 1)->AppendComponent(std::move(filler)));
  auto* placedMovie = static_cast<NLFilter*>(Row(1, 2)->AppendComponent(std::move(movieEffect)));
  // Both key frames have a handle where a plain effect's would be hit.
  NLRect rect;
  ASSERT_TRUE(
      layout.GetComponentRect(&rect, placedFiller->GetParameters()->GetMasterList()->Get(1)));
  EXPECT_TRUE(rect.Contains({6, 34}));
  ASSERT_TRUE(
      layout.GetComponentRect(&rect, placedMovie->GetParameters()->GetMasterList()->Get(1)));
  EXPECT_TRUE(rect.Contains({6, 53}));
  EXPECT_EQ(layout.HitTestKeyFrame({6, 34}, placedFiller), nullptr);
  EXPECT_EQ(layout.HitTestKeyFrame({6, 53}, placedMovie), nullptr);
  EXPECT_EQ(layout.HitTestKeyFrame({6, 34}, nullptr), nullptr);
}

}  // namespace
