// Transitions: the cut point, the neighbours' offsets, length limits and
// requests passed to the two clips.
#include "EffectTestSupport.h"

#include "model/NLTransition.h"

using namespace modeltest;

namespace {

// Remembers the times it is asked at.
class Probe : public NLFillerClip {
 public:
  using NLFillerClip::NLFillerClip;
  // Stands in for the filler's own answer and does not call it. Only the count is kept, not the
  // rate, and the request is left untouched.
  void DispatchAtTime(int16_t, int16_t*, intptr_t* out, TimeValue* time, TimeValue*,
                      NLRequest*) override {
    asked.push_back(time->count);
    if (out) *out = 1;
  }
  std::vector<int32_t> asked;
};

// The clips come in as raw pointers and stay the caller's, so the tests declare them before the
// transition and they outlive it. With length 10 the centred cut falls at 5.
std::unique_ptr<NLTransition> Between(NLComponent* out, NLComponent* in, int32_t length) {
  auto t = std::make_unique<NLTransition>();
  t->SetLengthCount(length);
  t->SetAlignment(kAlignCentre);
  t->SetOutgoingClip(out);
  t->SetIncomingClip(in);
  return t;
}

}  // namespace

TEST(Transitions, CutPointsFollowTheAlignment) {
  // With length 0 the cut is at both the start and the end; the start wins.
  EXPECT_EQ(NLTransition::ClassifyCutPoint(0, 0), kAlignStart);
  // The centre is half the length rounded down: 11 / 2 = 5.
  EXPECT_EQ(NLTransition::ClassifyCutPoint(5, 11), kAlignCentre);
  EXPECT_EQ(NLTransition::ClassifyCutPoint(11, 11), kAlignEnd);
  EXPECT_EQ(NLTransition::ClassifyCutPoint(4, 11), kAlignCustom);

  NLTransition centred;
  centred.SetLengthCount(10);
  centred.SetCutPoint(5);
  EXPECT_EQ(centred.GetAlignment(), kAlignCentre);
  // A centred cut is worked out again from the new length, 7 / 2 = 3, not kept at 5.
  centred.SetLengthCount(7);
  EXPECT_EQ(centred.GetCutPoint(), 3);
  EXPECT_EQ(centred.GetAlignment(), kAlignCentre);

  NLTransition custom;
  custom.SetLengthCount(10);
  custom.SetCutPoint(4);
  // The cut at 4 would lie past the new length, so it is pulled back to 3. That equals the length,
  // yet the alignment stays custom: shortening does not classify the cut anew.
  custom.SetLengthCount(3);
  EXPECT_EQ(custom.GetCutPoint(), 3);
  EXPECT_EQ(custom.GetAlignment(), kAlignCustom);
}

TEST(Transitions, NeighboursGiveUpTheirFramesOrKeepTheirOffsets) {
  NLFillerClip out(EditRate{30, 1}, "out", 40), in(EditRate{30, 1}, "in", 40);
  auto t = Between(&out, &in, 10);
  // The outgoing clip gives up the frames before the cut (5), the incoming one those after it (10
  // - 5 = 5).
  EXPECT_EQ(out.GetEffEndOff(), -5);
  EXPECT_EQ(in.GetEffStartOff(), 5);

  NLFillerClip other(EditRate{30, 1}, "other", 40);
  t->SetOutgoingClip(&other);  // the old clip gets its frames back
  EXPECT_EQ(out.GetEffEndOff(), 0);
  EXPECT_EQ(other.GetEffEndOff(), -5);

  NLFillerClip tiny(EditRate{30, 1}, "tiny", 3);
  t->SetIncomingClip(&tiny);
  EXPECT_EQ(tiny.GetEffStartOff(), 0);  // 3 - 5 would not be positive
  // The replaced clip is restored even though its successor was too short to give up any frames.
  EXPECT_EQ(in.GetEffStartOff(), 0);
}

TEST(Transitions, LengthLimits) {
  NLFillerClip out(EditRate{30, 1}, "out", 500), in(EditRate{30, 1}, "in", 500);
  auto t = Between(&out, &in, 10);
  EXPECT_EQ(t->GetMaximumLength(), 300);
  NLFillerClip one(EditRate{30, 1}, "one", 1), two(EditRate{30, 1}, "two", 1);
  auto none = Between(&one, &two, 0);
  // A clip has to keep one frame, so one-frame neighbours have nothing to give; the answer is then
  // -1, not 0.
  EXPECT_EQ(none->GetMaximumLength(), -1);
  EXPECT_EQ(t->GetMinimumLength(), 3);

  NLFillerClip shortOut(EditRate{30, 1}, "so", 6), shortIn(EditRate{30, 1}, "si", 4);
  auto limited = Between(&shortOut, &shortIn, 0);
  int32_t first = -1, last = -1;
  // The cut's range for a length of 10: the outgoing clip caps it from above, the incoming one
  // from below, and when the two clash the lower limit is brought down to the upper.
  limited->GetNeighbourLimits(10, &first, &last);
  EXPECT_EQ(last, 5);   // 6 - 1
  EXPECT_EQ(first, 5);  // 10 - 4 + 1 = 7 > last
  NLTransition alone;
  // Both variables still hold 5 from the call above, so the zeros show that they are written
  // without neighbours too.
  alone.GetNeighbourLimits(10, &first, &last);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(first, 0);
}

TEST(Transitions, BothClipsMeetAtTheCut) {
  Probe out(EditRate{30, 1}, "out", 40), in(EditRate{30, 1}, "in", 40);
  auto t = Between(&out, &in, 10);  // cut at 5
  // The first frame, the cut and the last frame of the ten.
  for (int32_t time : {0, 5, 9}) {
    // Each value of n reaches just one of the clips, so each clip is asked once per time.
    for (int n : {1, 2}) {
      TimeValue at{time, EditRate{30, 1}};
      t->GetTrackEnd(n, kSelectVideo, nullptr, nullptr, &at, nullptr, nullptr);
    }
  }
  // Times relative to each clip's effective start: the outgoing clip runs
  // on from its effective end (35) and reaches its real end (40) at the cut;
  // the incoming one (effective start 5) is at its real start (-5) there.
  EXPECT_EQ(out.asked, (std::vector<int32_t>{35, 40, 44}));
  // At time t the outgoing clip is asked at 35 + t and the incoming one at t - 10, so time 9 gives
  // 44 and -1.
  EXPECT_EQ(in.asked, (std::vector<int32_t>{-10, -5, -1}));

  NLRequest record;
  record.word6 = 9;
  TimeValue at{2, EditRate{30, 1}};
  // One dispatch asks both clips once more, taking each from three times to four, while the count
  // in the request is 1.
  t->DispatchAtTime(kSelectCount, nullptr, nullptr, &at, nullptr, &record);
  EXPECT_EQ(record.count, 1);
  EXPECT_EQ(out.asked.size(), 4u);
  EXPECT_EQ(in.asked.size(), 4u);
}

TEST(Transitions, KeyFramesAtTheEndStayAtTheEnd) {
  NLTransition t;
  t.EnsureMasterList();
  t.SetLengthCount(20);
  t.GetParameters()->Get(1)->AddKeyFrameAt(20);
  // The key frame sits exactly at the old length, so it moves with the end from 20 to 30 and
  // leaves nothing behind.
  t.SetLengthCount(30);
  EXPECT_NE(t.GetParameters()->Get(1)->FindKeyFrameAt(30), nullptr);
  EXPECT_EQ(t.GetParameters()->Get(1)->FindKeyFrameAt(20), nullptr);
}

class TransitionFile : public EffectTest {};

TEST_F(TransitionFile, ATransitionWithoutACutPointIsCentred) {
  omfObject_t head = omfsCompatCreateFile(Path("t.mtq").c_str());
  NLTransition t;
  t.SetLengthCount(11);
  // 2 of 11 is neither start, centre (5) nor end, so a lost cut point would show after reading.
  t.SetCutPoint(2);
  omfObject_t object = nullptr;
  t.Write(head, &object);
  NLTransition back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetCutPoint(), 2);
  EXPECT_EQ(back.GetAlignment(), kAlignCustom);

  omfObject_t bare = omfsCompatObjectNew(head, "TRAN");
  // Written as a plain component, the object gets the length but no cut point, so reading it as a
  // transition falls back to the centre, 11 / 2 = 5.
  NLComponent part(EditRate{30, 1}, "t");
  part.SetLengthCount(11);
  part.Write(head, &bare);
  NLTransition centred;
  centred.Read(nullptr, bare);
  EXPECT_EQ(centred.GetCutPoint(), 5);
  omfsCompatCloseFile(head);
}
