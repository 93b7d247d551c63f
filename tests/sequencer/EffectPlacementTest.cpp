// What the user is told on letting go of a title or filter where it cannot
// go: why (a render track, a track of the other kind, the clips' row), and
// which track's FX row takes it, or how to make one.
#include <gtest/gtest.h>

#include <string>

#include "EditingTestSupport.h"
#include "model/NLTrack.h"
#include "sequencer/EffectPlacement.h"

namespace {

// Each text as its id with the label it was given: "21033(VP)" (a text
// that names no track keeps its "%s").
std::string Ids(long id) { return std::to_string(id) + "(%s)"; }

TEST(EffectPlacement, SaysWhyAndWhichTrackTakesTheFilter) {
  // V1 with an FX row, V2 without, the render tracks VP and AP, A1.
  auto composition = edittest::MakeComposition("V: C10 | V: C10 | V: | A: C10 | A:");
  composition->EnsureEffectRow(1);
  composition->GetTrack(3)->SetAuxiliary(true);
  composition->GetTrack(5)->SetAuxiliary(true);
  struct {
    int32_t track, row;
    short kind;
    const char* told;
  } cases[] = {
      {1, 1, 1, ""},                               // V1's FX row takes a title
      {3, 0, 1, "21033(VP) 21037(V1)"},            // the render track
      {2, 0, 1, "21036(V2) 21038(V2)"},            // V2's clips; V2 can have an FX row
      {1, 0, 1, "21036(V1) 21037(V1)"},            // V1's clips; its FX row takes it
      {4, 0, 1, "21034(A1) 21037(V1)"},            // a title on a sound track
      {1, 0, 2, "21035(V1) 21038(A1)"},            // a sound filter on a video track
      {5, 0, 2, "21033(AP) 21038(A1)"},
      {0, 0, 1, ""},                               // no track there: nothing to say
      {6, 0, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seq::EffectPlacementAdvice(*composition, c.track, c.row, c.kind, Ids), c.told)
        << "track " << c.track << " row " << c.row << " kind " << c.kind;
  }
}

TEST(EffectPlacement, WithoutAnOrdinaryTrackOfItsKindSaysHowToMakeOne) {
  auto composition = edittest::MakeComposition("V: | A: C10");
  composition->GetTrack(1)->SetAuxiliary(true);
  EXPECT_EQ(seq::EffectPlacementAdvice(*composition, 1, 0, 1, Ids), "21033(VP) 21039(%s)");
  composition->GetTrack(1)->SetAuxiliary(false);
  composition->GetTrack(2)->SetAuxiliary(true);
  EXPECT_EQ(seq::EffectPlacementAdvice(*composition, 1, 0, 2, Ids), "21035(V1) 21040(%s)");
}

}  // namespace
