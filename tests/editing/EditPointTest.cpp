// Edit points, snapping, marks of the selection and the source under a time,
// as the sequencer answers them on a real composition.
#include <memory>
#include <string>

#include "EditingTestSupport.h"
#include "editing/NLSelectionList.h"
#include "editing/NLTimeConverter.h"
#include "model/NLAttributeFilter.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

using namespace edittest;

namespace {

// Ten pixels are five counts.
class HalfConverter : public NLTimeConverter {
 public:
  int32_t XToTime(int x) const override { return x / 2; }
  int TimeToX(int32_t time) const override { return time * 2; }
  int32_t XToMovieTime(int x) const override { return x / 2; }
  int MovieTimeToX(int32_t time) const override { return time * 2; }
  int32_t WidthToDuration(int width) const override { return width / 2; }
};

class EditPoints : public EditingTest {
 protected:
  void Select(int32_t track, int32_t n) {
    sequencer->SelectComponent(track, 0, Item(track, n), false, false);
  }
  // A speed wrapper at the end of a track's media row around a clip of 20
  // starting at 100 in its media, played at double speed.
  NLAttributeFilter* AppendWrapper(int32_t track) {
    auto wrapper = std::make_unique<NLAttributeFilter>(kRate, "w");
    wrapper->SetInput(new NLSourceClip(kRate, "c", 20, 100, nullptr, 1));
    wrapper->SetPlayRate(2.0f);
    wrapper->RecomputeLength();
    auto* placed = static_cast<NLAttributeFilter*>(Row(track)->AppendComponent(std::move(wrapper)));
    Row(track)->UpdatePositions();
    return placed;
  }
  HalfConverter converter;
};

TEST_F(EditPoints, TheSelectedItemsMarkersJoinTheCompositionsEditPoints) {
  Load("V: C10 C10 C10 | A: C15 C15");
  EXPECT_EQ(sequencer->FindEditPoint(12, 1), 15);  // nothing selected: the tracks
  EXPECT_EQ(sequencer->FindEditPoint(12, 2), 10);
  Item(1, 2)->AddMarker(3);  // clip [10, 20), markers at 13 and 17
  Item(1, 2)->AddMarker(7);
  Select(1, 2);
  struct Case {
    int32_t time;
    uint32_t flags;
    int32_t expected;
  };
  const Case cases[] = {
      {12, 1, 13},        // the marker before the audio cut at 15
      {14, 1, 15},        // the audio cut before the marker at 17
      {18, 1 | 128, 20},  // no marker after: the item's end
      {18, 1 | 16 | 128, -1},
      {12, 2 | 128, 10},  // no marker before: flag 2 falls back to the start
      {12, 128, -1},      // without flag 2 it does not
      {12, 2 | 16 | 128, -1},
      {13, 2 | 4 | 128, 13},  // the time itself counts
      {13, 2 | 128, 10},
      {25, 2 | 128, 20},  // after the item: its end
      {20, 1 | 4 | 128, 20},
      {16, 2, 15},  // backward: the later of marker 13 and cut 15
  };
  for (const Case& c : cases)
    EXPECT_EQ(sequencer->FindEditPoint(c.time, c.flags), c.expected)
        << c.time << " flags " << c.flags;

  // A speed wrapper's markers are its clip's, through the play rate.
  NLAttributeFilter* wrapper = AppendWrapper(2);  // [30, 40)
  wrapper->GetSourceClipInput()->AddMarker(8);    // 4 counts into the wrapper
  Select(2, 3);
  EXPECT_EQ(sequencer->FindEditPoint(31, 1 | 128), 34);
  EXPECT_EQ(sequencer->FindEditPoint(36, 2 | 16 | 128), 34);

  // An effect's key frames; a one-input effect ends one count early.
  NLFilter* effect = AddEffect(*composition, 1, 30);
  int32_t v = 1;
  effect->DefineParameter("Level", kParamLong, 0x0102, &v, nullptr);
  effect->FindListByName("Level")->SetValueAtTime(&v, 5);
  effect->FindListByName("Level")->SetValueAtTime(&v, 12);
  sequencer->SelectComponent(1, 1, effect, false, false);
  const Case keys[] = {{6, 1 | 128, 12}, {6, 2 | 128, 5}, {20, 1 | 128, 29}, {29, 1 | 4 | 128, 29}};
  for (const Case& c : keys)
    EXPECT_EQ(sequencer->FindEditPoint(c.time, c.flags), c.expected)
        << c.time << " flags " << c.flags;
}

TEST_F(EditPoints, SnappingTakesTheNearerPointWithinTenPixelsAndTheEarlierOnATie) {
  Load("V: C10 C8 C20 | A: C38");  // edit points 0, 10, 18, 38
  struct Case {
    int32_t time, snapped;
  };
  const Case cases[] = {{14, 10}, {16, 18}, {13, 10}, {24, 24}, {35, 38}, {10, 10}, {45, 45}};
  for (const Case& c : cases) {
    int32_t time = c.time;
    EXPECT_EQ(sequencer->SnapToEditPoint(&time, converter), c.snapped != c.time) << c.time;
    EXPECT_EQ(time, c.snapped) << c.time;
  }

  // Drops: the start snaps, else the end; never while Alt is held.
  struct Drop {
    int32_t start, length;
    bool alt;
    int32_t outStart;
  };
  const Drop drops[] = {
      {14, 5, false, 10},  {14, 5, true, 14}, {26, 10, false, 28},  // the end 36 snaps to 38
      {26, 0, false, 26},   // no length: the end is not tried
      {-8, 10, false, -8},  // the end would snap to 0, the start before the composition
  };
  for (const Drop& d : drops) {
    keyboard.alt = d.alt;
    int32_t start = 0, length = 0;
    sequencer->SnapDropSpan(1, 0, d.start, d.length, &start, &length, converter);
    EXPECT_EQ(start, d.outStart) << d.start;
    EXPECT_EQ(length, d.length);
  }
}

TEST_F(EditPoints, SnappingWithinAComponentStaysInsideIt) {
  Load("V: C10 C8 C20 | A: C38");
  NLComponent* clip = Item(1, 2);  // [10, 18), markers at 12 and 16
  clip->AddMarker(2);
  clip->AddMarker(6);
  Select(1, 2);
  struct Case {
    int32_t time, snapped;
  };
  const Case cases[] = {{13, 12}, {14, 16}, {5, 12}, {30, 16}};
  for (const Case& c : cases) {
    int32_t time = c.time;
    sequencer->SnapWithinComponent(&time, clip);
    EXPECT_EQ(time, c.snapped) << c.time;
  }
  struct Inside {
    int32_t time;
    bool inside;
  };
  for (Inside c : {Inside{9, false}, Inside{10, true}, Inside{17, true}, Inside{18, false}}) {
    sequencer->SetCurrentTime(c.time, 0);
    EXPECT_EQ(sequencer->IsCurrentTimeInComponent(clip), c.inside) << c.time;
  }
  EXPECT_FALSE(sequencer->IsCurrentTimeInComponent(nullptr));
}

TEST_F(EditPoints, MarkSelectionMarksTheTransitionTheRangeOrTheEditsAround) {
  Load("V: C10 C8 C20 | A: C10 T4/2 C10");
  sequencer->SetCurrentTime(14, 0);
  sequencer->MarkSelection();
  EXPECT_EQ(sequencer->GetMarkIn(), 12);  // the clip after the transition starts there
  EXPECT_EQ(sequencer->GetMarkOut(), 18);

  sequencer->SelectComponent(1, 0, Item(1, 2), false, false);
  sequencer->SelectRange(1, 0, Item(1, 3), Item(1, 2), false, false);
  sequencer->MarkSelection();
  EXPECT_EQ(sequencer->GetMarkIn(), 10);
  EXPECT_EQ(sequencer->GetMarkOut(), 38);

  NLComponent* transition = Item(2, 2);
  int32_t start = 0, end = 0;
  transition->GetExtentInSequence(&start, &end);
  sequencer->SelectComponent(2, 0, transition, false, false);
  sequencer->MarkSelection();
  EXPECT_EQ(sequencer->GetMarkIn(), start);
  EXPECT_EQ(sequencer->GetMarkOut(), end);
}

TEST_F(EditPoints, TheSourceUnderATimeFollowsTransitionsAndPlayRates) {
  Load("V: C10 T4/2 C10 F5");
  NLAttributeFilter* wrapper = AppendWrapper(1);
  int32_t wrapperStart = 0, wrapperEnd = 0;
  wrapper->GetExtentInSequence(&wrapperStart, &wrapperEnd);
  auto* outgoing = static_cast<NLSourceClip*>(Item(1, 1));
  auto* incoming = static_cast<NLSourceClip*>(Item(1, 3));
  int32_t cut = 0, unused = 0;
  Item(1, 2)->GetEditPointsInSequence(&cut, &unused);
  int32_t inStart = 0, inEnd = 0;
  incoming->GetEffectiveExtent(&inStart, &inEnd);

  struct Case {
    int32_t time;
    NLSourceClip* clip;
    int32_t sourceTime;
  };
  const Case cases[] = {
      {5, outgoing, 5},
      {cut - 1, outgoing, cut - 1},    // under the transition, before its cut
      {cut, incoming, cut - inStart},  // from the cut on
      {inEnd, nullptr, -1},            // the gap
      {wrapperStart + 3, wrapper->GetSourceClipInput(), 106},
      {wrapperEnd, nullptr, -1},  // past the end
  };
  for (const Case& c : cases) {
    int32_t sourceTime = 0;
    NLSourceClip* clip = nullptr;
    sequencer->FindSourceAtTime(1, c.time, &sourceTime, &clip);
    EXPECT_EQ(clip, c.clip) << c.time;
    EXPECT_EQ(sourceTime, c.sourceTime) << c.time;
  }

  wrapper->GetSourceClipInput()->AddMarker(106);
  bool marker = false;
  int32_t sourceTime = 0;
  sequencer->SetCurrentTime(wrapperStart + 3, 0);
  EXPECT_EQ(sequencer->FindSourceAtCurrentTime(&marker, &sourceTime),
            wrapper->GetSourceClipInput());
  EXPECT_EQ(sourceTime, 106);
  EXPECT_TRUE(marker);
  sequencer->SetCurrentTime(5, 0);  // a plain clip: no wrapper, no answer
  EXPECT_EQ(sequencer->FindSourceAtCurrentTime(&marker, &sourceTime), nullptr);
}

}  // namespace
