// Sequences and media tracks: finding, the elementary edits, trims, edit
// points and transitions, checked on positions and lengths after each edit.
#include "ModelTestSupport.h"

#include "model/NLAttributeFilter.h"

#include <algorithm>

using namespace modeltest;

namespace {

class Sequences : public ModelTest {};

// Keeps what an edit removes, as the editor's undo task does.
class Recorder : public NLEditRecorder {
 public:
  void NoteAffectedComponent(NLComponent* c) override { affected.push_back(c); }
  void NoteRemovedComponent(std::unique_ptr<NLComponent> c) override {
    removed.push_back(std::move(c));
  }
  std::vector<NLComponent*> affected;
  std::vector<std::unique_ptr<NLComponent>> removed;
};

struct EditCase {
  const char* name;
  const char* before;
  std::function<void(NLMediaTrack&)> edit;
  const char* after;  // kind, position and effective length of each child
};

}  // namespace

TEST_F(Sequences, FindsTheChildAtATimeWithoutChangingIt) {
  NLSequence sequence(nullptr, EditRate{30, 1}, "S");
  Fill(sequence, "C10 C0 C5");
  EXPECT_EQ(Describe(sequence), "C0+10 C10+0 C10+5");
  EXPECT_EQ(sequence.GetLength().count, 15);
  struct {
    int32_t time;
    int32_t child;  // 0: none
    int32_t position, local;
  } cases[] = {{10, 3, 3, 0}, {-3, 1, 1, 0}, {9, 1, 1, 9}, {15, 0, 3, 0}, {20, 0, 3, 5}};
  for (auto& c : cases) {
    TimeValue time{c.time, {30, 1}};
    NLComponent* found = nullptr;
    TimeValue local;
    int32_t position = 0;
    sequence.FindComponentAtTime(time, &found, &local, &position);
    EXPECT_EQ(found, c.child ? sequence.GetNthComponent(c.child) : nullptr) << c.time;
    EXPECT_EQ(position, c.position) << c.time;
    EXPECT_EQ(local.count, c.local) << c.time;
    EXPECT_EQ(time.count, c.time);  // the caller's value stays as it was
  }
  // A time in another rate is found in the sequence's rate.
  TimeValue inFrames{24, {60, 1}};
  NLComponent* found = nullptr;
  TimeValue local;
  int32_t position = 0;
  sequence.FindComponentAtTime(inFrames, &found, &local, &position);
  EXPECT_EQ(found, sequence.GetNthComponent(3));
  EXPECT_EQ(local.count, 2);
}

TEST_F(Sequences, EditsKeepPositionsAndLengths) {
  const EditCase cases[] = {
      {"remove without ripple leaves a gap", "C10 C10 C10",
       [](NLMediaTrack& t) { t.RemoveRange(10, 20, false, nullptr); }, "C0+10 F10+10 C20+10"},
      {"remove with ripple closes up", "C10 C10 C10",
       [](NLMediaTrack& t) { t.RemoveRange(10, 20, true, nullptr); }, "C0+10 C10+10"},
      {"remove inside one clip splits it", "C30",
       [](NLMediaTrack& t) { t.RemoveRange(10, 20, false, nullptr); }, "C0+10 F10+10 C20+10"},
      {"removed stretch joins the gap after it", "C10 F10 C10",
       [](NLMediaTrack& t) { t.RemoveRange(5, 15, false, nullptr); }, "C0+5 F5+15 C20+10"},
      {"overwrite inside one gap replaces that stretch", "C10 F20 C10",
       [](NLMediaTrack& t) {
         int32_t s = 15, e = 20;
         t.InsertOrOverwrite(2, MakeItem('C', 5, 0), &s, &e, nullptr);
       },
       "C0+10 F10+5 C15+5 F20+10 C30+10"},
      {"overwrite across clips", "C10 C10 C10",
       [](NLMediaTrack& t) {
         int32_t s = 5, e = 25;
         t.InsertOrOverwrite(2, MakeItem('C', 20, 0), &s, &e, nullptr);
       },
       "C0+5 C5+20 C25+5"},
      {"insert moves later material", "C10 C10",
       [](NLMediaTrack& t) {
         int32_t s = 10, e = 15;
         t.InsertOrOverwrite(1, MakeItem('C', 5, 0), &s, &e, nullptr);
       },
       "C0+10 C10+5 C15+10"},
      {"insert at the end appends", "C10",
       [](NLMediaTrack& t) {
         int32_t s = 10, e = 15;
         t.InsertOrOverwrite(1, MakeItem('C', 5, 0), &s, &e, nullptr);
       },
       "C0+10 C10+5"},
      {"put into an empty track opens a gap first", "",
       [](NLMediaTrack& t) { t.PutComponentAtTime(MakeItem('C', 5, 0), 30, 5); }, "F0+30 C30+5"},
      {"put past the end opens a gap", "C10",
       [](NLMediaTrack& t) { t.PutComponentAtTime(MakeItem('C', 5, 0), 14, 5); },
       "C0+10 F10+4 C14+5"},
      {"put strictly inside a gap cuts it in two", "F20",
       [](NLMediaTrack& t) { t.PutComponentAtTime(MakeItem('C', 5, 0), 5, 5); },
       "F0+5 C5+5 F10+10"},
      {"gap inserted before a clip", "C10 C10",
       [](NLMediaTrack& t) { t.InsertGapAtTime(10, 4, nullptr); }, "C0+10 F10+4 C14+10"},
      {"gap insertion splits a gap and grows its second piece", "C10 F5 C10",
       [](NLMediaTrack& t) { t.InsertGapAtTime(12, 4, nullptr); }, "C0+10 F10+2 F12+7 C19+10"},
      {"gap past the end does nothing", "C10",
       [](NLMediaTrack& t) { t.InsertGapAtTime(10, 4, nullptr); }, "C0+10"},
      {"place puts clips in order and transitions at the cut", "C10",
       [](NLMediaTrack& t) {
         std::vector<std::unique_ptr<NLComponent>> run;
         run.push_back(MakeItem('C', 6, 0));
         run.push_back(MakeItem('T', 4, 2));
         run.push_back(MakeItem('C', 8, 0));
         t.PlaceComponents(1, std::move(run), 10, 24, nullptr);
       },
       "C0+10 C10+4 T14+4 C18+6"},
      {"trim out of the outgoing clip to nothing removes it", "C10 C10",
       [](NLMediaTrack& t) {
         int32_t time = 10, d1 = -10, d2 = 0;
         t.TrimAtEdit(&time, &d1, &d2);
       },
       "C0+10"},
      {"trim out one short of its length keeps it", "C10 C10",
       [](NLMediaTrack& t) {
         int32_t time = 10, d1 = -9, d2 = 0;
         t.TrimAtEdit(&time, &d1, &d2);
       },
       "C0+1 C1+10"},
      {"trim in of the incoming clip", "C10 C10",
       [](NLMediaTrack& t) {
         int32_t time = 10, d1 = 0, d2 = 3;
         t.TrimAtEdit(&time, &d1, &d2);
       },
       "C0+10 C10+7"},
      {"trim consuming a clip takes its transition along", "C10 T4/2 C10",
       [](NLMediaTrack& t) {
         int32_t time = 10, d1 = -10, d2 = 0;
         t.TrimAtEdit(&time, &d1, &d2);
       },
       "C0+10"},
      {"no-ripple trim over the whole next clip removes it", "C10 C10 C10",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(10, 10, 0); }, "C0+20 C20+10"},
      {"no-ripple trim one short keeps one unit", "C10 C10 C10",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(10, 9, 0); }, "C0+19 C19+1 C20+10"},
      {"no-ripple trim back leaves a gap", "C10 C10",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(10, -4, 0); }, "C0+6 F6+4 C10+10"},
      {"no-ripple trim of an in point leaves a gap", "C10 C10",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(10, 0, 4); }, "C0+10 F10+4 C14+6"},
      {"no-ripple trim of an in point back shortens the previous clip", "C10 C10",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(10, 0, -4); }, "C0+6 C6+14"},
  };
  for (const EditCase& c : cases) {
    std::unique_ptr<NLMediaTrack> track = MakeTrack(c.before);
    c.edit(*track);
    EXPECT_EQ(Describe(*track), c.after) << c.name;
  }
}

TEST_F(Sequences, SplittingAClipGivesTwoPiecesOfTheSameMedia) {
  auto track = MakeTrack("C100");
  auto* clip = static_cast<NLSourceClip*>(track->GetNthComponent(1));
  clip->SetSourceTrack(3);
  clip->SetAudioLevel(300);
  track->SplitAtTime(40, nullptr);
  EXPECT_EQ(Ranges(*track), "0:40 40:60");
  auto* second = dynamic_cast<NLSourceClip*>(track->GetNthComponent(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetSourceTrack(), 3);
  EXPECT_EQ(second->GetAudioLevel(), 300);

  // At a cut the transition there goes and no clip changes.
  auto cut = MakeTrack("C10 T4/2 C10");
  EXPECT_EQ(Describe(*cut), "C0+8 T8+4 C12+8");
  cut->SplitAtTime(10, nullptr);
  EXPECT_EQ(Describe(*cut), "C0+10 C10+10");
  EXPECT_EQ(Ranges(*cut), "0:10 0:10");
}

TEST_F(Sequences, LinkedPiecesOfASplitStayPaired) {
  auto video = MakeTrack("C30");
  auto audio = MakeTrack("C30");
  LinkID id = doc_.registry.MakeNewLinkID();
  doc_.registry.Register(id, video->GetNthComponent(1));
  doc_.registry.Register(id, audio->GetNthComponent(1));
  NLLinkRemap remap(doc_.registry);
  video->SplitAtTime(10, &remap);
  audio->SplitAtTime(10, &remap);
  LinkID right = video->GetNthComponent(2)->GetLinkID();
  EXPECT_FALSE(right.IsZero());
  EXPECT_NE(right, id);
  EXPECT_EQ(audio->GetNthComponent(2)->GetLinkID(), right);
  EXPECT_EQ(video->GetNthComponent(1)->GetLinkID(), id);
  EXPECT_EQ(audio->GetNthComponent(1)->GetLinkID(), id);
}

TEST_F(Sequences, EditSidesAndTheirLimits) {
  auto track = MakeTrack("C10 C10");
  NLComponent *out = nullptr, *in = nullptr;
  int32_t a, b, c, d;
  int32_t time = 20;
  track->GetEditAtTime(&time, &out, &a, &b, &in, &c, &d);
  EXPECT_EQ(out, track->GetNthComponent(2));
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(d, -1);
  time = 21;
  track->GetEditAtTime(&time, &out, &a, &b, &in, &c, &d);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), std::vector<int32_t>({0, 0, -1, -1}));
  time = 0;
  track->GetEditAtTime(&time, &out, &a, &b, &in, &c, &d);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(in, track->GetNthComponent(1));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);

  auto withTransition = MakeTrack("C10 T4/2 C10");
  time = 12;  // the start of the clip after a transition that runs on past its cut
  withTransition->GetEditAtTime(&time, &out, &a, &b, &in, &c, &d);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(in, nullptr);
  time = 10;  // the cut
  withTransition->GetEditNeighbours(&time, &out, &in);
  EXPECT_EQ(out, withTransition->GetNthComponent(1));
  EXPECT_EQ(in, withTransition->GetNthComponent(3));
  int32_t editIn = 0, editOut = 0;
  withTransition->GetNthComponent(2)->GetEditPointsInSequence(&editIn, &editOut);
  EXPECT_EQ(editIn, 10);
  EXPECT_EQ(editOut, 10);

  // A filler has media without end after its out point.
  auto gap = MakeTrack("F10 C10");
  gap->GetTrimLimitAtHead(gap->GetNthComponent(1), &a, &b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, kUnlimitedMedia);
}

TEST_F(Sequences, EditPoints) {
  auto track = MakeTrack("C10 T4/2 C10 C6");
  // positions: C0+8 T8+4 C12+8 C20+6
  struct {
    int32_t time;
    uint32_t options;
    int32_t expected;
  } cases[] = {
      {3, kEditForward, 8},                        // next child's start
      {8, kEditForward, 10},                       // inside a transition: its cut
      {8, kEditForward | kEditIncludeTime, 8},     // the time itself at a boundary
      {22, kEditForward, 26},                      // the end of the last child
      {30, kEditForward, -1},                      // nothing plays
      {15, 0, 12},                                 // back to the child's start
      {12, 0, 10},                                 // back to the cut before it
      {11, 0, 10},                                 // inside a transition, after its cut
      {26, 0, 20},                                 // at the end: the last child's start
      {40, 0, 26},                                 // beyond the end: its end
      {3, kEditForward | kEditNominalPoints, 10},  // nominal out point
  };
  for (auto& c : cases)
    EXPECT_EQ(track->FindEditPoint(c.time, c.options), c.expected)
        << c.time << " options " << c.options;
  track->SetCompFlags(0);
  EXPECT_EQ(track->FindEditPoint(3, kEditForward | kEditNeedEditable), -1);
}

TEST_F(Sequences, TransitionsFitBetweenClipsOrFail) {
  auto track = MakeTrack("C10 C50");
  auto transition =
      std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 30, 15).release()));
  transition->SetFitToRoom(true);
  NLTransition* placed = transition.get();
  track->PutComponentAtTime(std::move(transition), 10, 0);
  EXPECT_EQ(placed->GetLengthCount(), 30);
  EXPECT_EQ(placed->GetCutPoint(), 9);
  EXPECT_EQ(placed->GetOutgoingClip(), track->GetNthComponent(1));
  EXPECT_EQ(placed->GetIncomingClip(), track->GetNthComponent(3));

  auto strict = MakeTrack("C10 C50");
  EXPECT_EQ(ErrorOf([&] { strict->PutComponentAtTime(MakeItem('T', 30, 15), 10, 0); }), 3511);
  EXPECT_EQ(Describe(*strict), "C0+10 C10+50");

  auto shortTrack = MakeTrack("C2");
  auto tail =
      std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 10, 5).release()));
  tail->SetFitToRoom(true);
  EXPECT_EQ(ErrorOf([&] { shortTrack->PutComponentAtTime(std::move(tail), 2, 0); }), 3511);

  auto touching = MakeTrack("C10 T4/2 C10");
  EXPECT_EQ(ErrorOf([&] { touching->PutComponentAtTime(MakeItem('T', 4, 2), 12, 0); }), 3510);
  EXPECT_EQ(touching->CountComponents(), 3);
  EXPECT_FALSE(touching->CanInsertTransitionAt(12));
  EXPECT_TRUE(track->CanInsertTransitionAt(0));
}

// A transition takes the outgoing clip's frames after its out point and
// the incoming clip's before its in point: dropped where the media lack
// them, it is shortened and its cut moved so that it needs no more.
TEST_F(Sequences, ATransitionTakesNoMoreFramesThanTheMediaHold) {
  struct Case {
    const char* what;
    int32_t outMedia, outIn, inIn;  // A's media length, A's and B's in points
    int32_t length, cut;            // as placed; -1: refused
  } cases[] = {
      {"handles on both sides", 130, 0, 18, 30, 15},
      {"no frames before the incoming in point", 130, 0, 0, 30, 0},
      {"a few frames before it", 130, 0, 6, 30, 6},
      {"ten frames after the outgoing out point", 110, 0, 0, 10, 0},
      {"no frames on either side", 100, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    const EditRate rate{30, 1};
    NLMediaObject a(rate, "A", 0, c.outMedia, nullptr), b(rate, "B", 0, 200, nullptr);
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate, "V1");
    track->SetType(1);
    track->AppendComponent(std::make_unique<NLSourceClip>(rate, "A", 100, c.outIn, &a, 1));
    track->AppendComponent(std::make_unique<NLSourceClip>(rate, "B", 100, c.inIn, &b, 1));
    auto transition =
        std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 30, 15).release()));
    transition->SetAlignment(kAlignCentre);
    NLTransition* placed = transition.get();
    const long error = ErrorOf([&] { track->PutComponentAtTime(std::move(transition), 100, 0); });
    if (c.length < 0) {
      EXPECT_EQ(error, 3511) << c.what;
      EXPECT_EQ(Describe(*track), "C0+100 C100+100") << c.what;
      continue;
    }
    ASSERT_EQ(error, 0) << c.what;
    EXPECT_EQ(placed->GetLengthCount(), c.length) << c.what;
    EXPECT_EQ(placed->GetCutPoint(), c.cut) << c.what;
    // The cut stays where it was; the transition spans what it shows.
    const int32_t from = 100 - c.cut;
    EXPECT_EQ(Describe(*track), "C0+" + std::to_string(from) + " T" + std::to_string(from) + "+" +
                                    std::to_string(c.length) + " C" +
                                    std::to_string(from + c.length) + "+" +
                                    std::to_string(200 - from - c.length))
        << c.what;
  }

  // A reversed clip runs on past its out point into the frames before its
  // in point: from its media's first frame it has none there.
  const EditRate rate{30, 1};
  NLMediaObject a(rate, "A", 0, 130, nullptr), b(rate, "B", 0, 200, nullptr);
  auto track = std::make_unique<NLMediaTrack>(nullptr, rate, "V1");
  track->SetType(1);
  auto reversed = std::make_unique<NLAttributeFilter>(rate, "Speed");
  reversed->SetInput(new NLSourceClip(rate, "A", 100, 0, &a, 1));
  reversed->SetPlayRate(-1.0f);
  reversed->SetLengthCount(100);
  track->AppendComponent(std::move(reversed));
  track->AppendComponent(std::make_unique<NLSourceClip>(rate, "B", 100, 18, &b, 1));
  auto transition =
      std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 30, 15).release()));
  transition->SetAlignment(kAlignCentre);
  NLTransition* placed = transition.get();
  ASSERT_EQ(ErrorOf([&] { track->PutComponentAtTime(std::move(transition), 100, 0); }), 0);
  EXPECT_EQ(placed->GetLengthCount(), 18);
  EXPECT_EQ(placed->GetCutPoint(), 18);
}

// Once placed, a transition asked for a new length or cut point takes no
// more of the media than they hold either: its longest length, its cut
// point's range and what fits stay within the outgoing clip's frames after
// its out point and the incoming clip's before its in point.
TEST_F(Sequences, ATransitionsLimitsKeepToTheMediaItShows) {
  const EditRate rate{30, 1};
  // A's out point 12 before its media's end; B's in point 6 after its start.
  NLMediaObject a(rate, "A", 0, 112, nullptr), b(rate, "B", 0, 200, nullptr);
  auto track = std::make_unique<NLMediaTrack>(nullptr, rate, "V1");
  track->SetType(1);
  track->AppendComponent(std::make_unique<NLSourceClip>(rate, "A", 100, 0, &a, 1));
  track->AppendComponent(std::make_unique<NLSourceClip>(rate, "B", 100, 6, &b, 1));
  auto made =
      std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 10, 5).release()));
  made->SetAlignment(kAlignCentre);
  NLTransition* t = made.get();
  ASSERT_EQ(ErrorOf([&] { track->PutComponentAtTime(std::move(made), 100, 0); }), 0);
  ASSERT_EQ(t->GetLengthCount(), 10);
  ASSERT_EQ(t->GetCutPoint(), 5);
  EXPECT_EQ(t->GetMaximumLength(), 18);  // 6 before the cut, 12 after it
  int32_t first = -1, last = -1;
  t->GetNeighbourLimits(16, &first, &last);
  EXPECT_EQ(first, 4);  // 16 - 12
  EXPECT_EQ(last, 6);
  struct {
    int32_t length, cut;
    bool fits;
  } cases[] = {
      {18, 6, true}, {10, 6, true}, {10, 7, false}, {19, 6, false}, {19, 7, false},
      {20, 5, false}, {12, 0, true}, {13, 0, false}, {6, 6, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t->Fits(c.length, c.cut), c.fits) << c.length << "/" << c.cut;
}

// A transition fitted to a cut whose incoming clip has few frames before
// its in point moves its cut into the outgoing clip's side - never so far
// that the side after the cut asks more than the short incoming clip holds:
// each clip gives what the transition takes, and keeps a frame.
TEST_F(Sequences, ATransitionFittedToTheMediaStaysWithinShortClips) {
  const EditRate rate{30, 1};
  // A: 12 frames with 38 more after its out point; B: 12 frames from 3.
  NLMediaObject a(rate, "A", 0, 60, nullptr), b(rate, "B", 0, 40, nullptr);
  auto track = std::make_unique<NLMediaTrack>(nullptr, rate, "V1");
  track->SetType(1);
  NLComponent* outgoing = track->AppendComponent(std::make_unique<NLSourceClip>(rate, "A", 12, 10, &a, 1));
  NLComponent* incoming = track->AppendComponent(std::make_unique<NLSourceClip>(rate, "B", 12, 3, &b, 1));
  auto made =
      std::unique_ptr<NLTransition>(static_cast<NLTransition*>(MakeItem('T', 30, 15).release()));
  made->SetAlignment(kAlignCentre);
  made->SetFitToRoom(true);
  NLTransition* t = made.get();
  ASSERT_EQ(ErrorOf([&] { track->PutComponentAtTime(std::move(made), 12, 0); }), 0);
  EXPECT_LE(t->GetCutPoint(), 3);
  EXPECT_LE(t->GetLengthAfterCut(), 11);
  EXPECT_EQ(outgoing->GetEffEndOff(), -t->GetCutPoint());
  EXPECT_EQ(incoming->GetEffStartOff(), t->GetLengthAfterCut());
  EXPECT_GT(incoming->GetEffectiveLengthCount(), 0);
}

// A clip played backwards shows its media's last frame first: an edge
// moved on the row moves the other end of its media, and a split gives the
// second piece the media's start, so every picture left stays where it was.
TEST_F(Sequences, AClipPlayedBackwardsKeepsItsPicturesWhenItsEdgesMove) {
  const EditRate rate{30, 1};
  NLMediaObject a(rate, "A", 0, 200, nullptr);
  struct Case {
    const char* what;
    std::function<void(NLMediaTrack&)> edit;
    std::vector<std::pair<int32_t, int32_t>> media;  // each piece's media start and length
  };
  const Case cases[] = {
      {"its end trimmed by 10",
       [](NLMediaTrack& t) {
         int32_t time = 60, out = -10, in = 0;
         t.TrimAtEdit(&time, &out, &in);
       },
       {{20, 100}}},
      {"its end trimmed by 10 without ripple",
       [](NLMediaTrack& t) { t.TrimAtEditNoRipple(60, -10, 0); },
       {{20, 100}}},
      {"its start trimmed by 10",
       [](NLMediaTrack& t) {
         int32_t time = 0, out = 0, in = 10;
         t.TrimAtEdit(&time, &out, &in);
       },
       {{0, 100}}},
      {"split at 30", [](NLMediaTrack& t) { t.SplitAtTime(30, nullptr); }, {{60, 60}, {0, 60}}},
  };
  for (const Case& c : cases) {
    NLMediaTrack track(nullptr, rate, "V1");
    track.SetType(1);
    auto reversed = std::make_unique<NLAttributeFilter>(rate, "Speed");
    reversed->SetInput(new NLSourceClip(rate, "A", 120, 0, &a, 1));
    reversed->SetPlayRate(-2.0f);
    reversed->SetLengthCount(60);
    track.AppendComponent(std::move(reversed));
    c.edit(track);
    std::vector<std::pair<int32_t, int32_t>> media;
    for (int32_t i = 1; i <= track.CountComponents(); ++i) {
      auto* filter = dynamic_cast<NLAttributeFilter*>(track.GetNthComponent(i));
      if (filter == nullptr) continue;
      NLSourceClip* clip = filter->GetSourceClipInput();
      ASSERT_NE(clip, nullptr) << c.what;
      media.emplace_back(clip->GetStart(), clip->GetLengthCount());
    }
    EXPECT_EQ(media, c.media) << c.what;
  }
}

TEST_F(Sequences, RemovedComponentsGoToTheRecorderOrAreDeleted) {
  Recorder recorder;
  auto track = MakeTrack("C10 C10 C10");
  track->SetEditRecorder(&recorder);
  NLComponent* middle = track->GetNthComponent(2);
  track->RemoveRange(10, 20, true, nullptr);
  ASSERT_EQ(recorder.removed.size(), 1u);
  EXPECT_EQ(recorder.removed[0].get(), middle);
  EXPECT_EQ(middle->GetOwner(), nullptr);
  // Without a recorder the removed pieces are deleted (the sanitizer run
  // shows nothing is lost).
  auto plain = MakeTrack("C10 F10 C10 T4/2 C10");
  plain->RemoveRange(5, 40, true, nullptr);
  EXPECT_EQ(Describe(*plain), "C0+5");
  std::unique_ptr<NLComponent> taken = plain->RemoveComponent(plain->GetNthComponent(1));
  EXPECT_EQ(plain->CountComponents(), 0);
  EXPECT_EQ(taken->GetOwner(), nullptr);
}

// A placement that fails hands the recorder every component it was given
// and did not place, the one that failed among them: the undo task still
// names them when it puts the row back.
TEST_F(Sequences, ComponentsAPlacementCouldNotPlaceGoToTheRecorder) {
  Recorder recorder;
  auto track = MakeTrack("C10 T4/2 C10");
  track->SetEditRecorder(&recorder);
  std::vector<std::unique_ptr<NLComponent>> run;
  run.push_back(MakeItem('T', 4, 2));
  run.push_back(MakeItem('C', 6, 0));
  run.push_back(MakeItem('T', 4, 2));
  NLComponent* first = run[0].get();
  NLComponent* last = run[2].get();
  // A transition of the run finds no room beside the clip placed at 12.
  EXPECT_EQ(ErrorOf([&] { track->PlaceComponents(1, std::move(run), 12, 18, nullptr); }), 3511);
  std::vector<NLComponent*> kept;
  for (auto& c : recorder.removed) kept.push_back(c.get());
  EXPECT_NE(std::find(kept.begin(), kept.end(), first), kept.end());
  EXPECT_NE(std::find(kept.begin(), kept.end(), last), kept.end());

  // One transition put on its own is kept as well.
  recorder.removed.clear();
  auto transition = MakeItem('T', 4, 2);
  NLComponent* lone = transition.get();
  EXPECT_EQ(ErrorOf([&] { track->PutComponentAtTime(std::move(transition), 0, 0); }), 3511);
  ASSERT_EQ(recorder.removed.size(), 1u);
  EXPECT_EQ(recorder.removed[0].get(), lone);
}

TEST_F(Sequences, DispatchReachesOnlyTheChildAtTheTime) {
  struct Probe : NLSourceClip {
    using NLSourceClip::NLSourceClip;
    void DispatchAtTime(int16_t, int16_t*, intptr_t* out, TimeValue* time, TimeValue*,
                        NLRequest*) override {
      *out = 1000 + time->count;
    }
  };
  auto track = MakeTrack("C10");
  track->AppendComponent(std::make_unique<Probe>(EditRate{30, 1}, "p", 10, 0, nullptr, 1));
  int16_t kind = 2;
  intptr_t out = 0;
  TimeValue time{13, {30, 1}}, one{1, {30, 1}};
  track->DispatchAtTime(kSelectVideo, &kind, &out, &time, &one, nullptr);
  EXPECT_EQ(out, 1003);
  out = 0;
  time.count = 25;
  track->DispatchAtTime(kSelectVideo, &kind, &out, &time, &one, nullptr);
  EXPECT_EQ(out, 0);
}

TEST_F(Sequences, RowsKindsAndRanges) {
  auto track = MakeTrack("C10 T4/2 C10 F5 C6");
  // A/B rows alternate clip by clip; transitions sit on row 2.
  EXPECT_EQ(track->GetABRollRow(track->GetNthComponent(1)), 1);
  EXPECT_EQ(track->GetABRollRow(track->GetNthComponent(2)), 2);
  EXPECT_EQ(track->GetABRollRow(track->GetNthComponent(3)), 3);
  EXPECT_EQ(track->GetABRollRow(track->GetNthComponent(4)), 1);
  EXPECT_EQ(MakeTrack("")->GetABRollRow(nullptr), 1);
  // Inside a transition, the clip on the side of the cut.
  EXPECT_EQ(track->FindClipAtTime(9), track->GetNthComponent(1));
  EXPECT_EQ(track->FindClipAtTime(10), track->GetNthComponent(3));
  // A clip without media plays nothing the renderer classifies.
  EXPECT_EQ(track->ClassifyAtTime(3), 0);
  EXPECT_EQ(track->ClassifyAtTime(99), 0);

  // A plain sequence fits a range into the gap at its start; a media track
  // takes it as it is.
  struct GapSequence : NLSequence {
    using NLSequence::NLSequence;
    bool IsGap(const NLComponent* c) const override { return dynamic_cast<const NLFillerClip*>(c); }
  } plain(nullptr, EditRate{30, 1}, "S");
  Fill(plain, "C10 F20 C10");
  int32_t start = 0, length = 0;
  EXPECT_TRUE(plain.PrepareEditRange(15, 25, 10, 0, 0, &start, &length));
  EXPECT_EQ(start, 20);
  EXPECT_EQ(length, 10);
  EXPECT_TRUE(plain.PrepareEditRange(15, 0, 30, 0, 0, &start, &length));
  EXPECT_EQ(start, 10);
  EXPECT_EQ(length, 20);
  EXPECT_FALSE(plain.PrepareEditRange(5, 5, 3, 0, 0, &start, &length));
  EXPECT_TRUE(plain.PrepareEditRange(50, 2, 3, 0, 0, &start, &length));
  EXPECT_EQ(start, 40);
  EXPECT_TRUE(track->PrepareEditRange(5, 5, 3, 0, 0, &start, &length));
  EXPECT_EQ(start, 5);
}

// A row built by appending its children one at a time (as a project is read
// and an edit list is turned into a row) has every position a full walk of
// the row gives, transitions and their clips' shared frames included.
TEST_F(Sequences, ARowBuiltByAppendingHasThePositionsOfAFullWalk) {
  for (const char* items : {"C10 T4/2 C12 T6/3 C9 F5 T2/1 C8 T10/5 C20", "T4/2 C10 T6/3",
                            "C3 T6/3 C3 T2/1 C40", "F5 C10 C10 T30/15 C30"}) {
    SCOPED_TRACE(items);
    NLMediaTrack row(nullptr, EditRate{30, 1}, "V1");
    std::istringstream in(items);
    std::string item;
    while (in >> item) {
      const size_t slash = item.find('/');
      const int32_t length = std::atoi(item.substr(1, slash - 1).c_str());
      const int32_t cut = slash == std::string::npos ? 0 : std::atoi(item.substr(slash + 1).c_str());
      row.AppendComponent(MakeItem(item[0], length, cut));
      const std::string appended = Describe(row);
      row.UpdatePositions();
      EXPECT_EQ(appended, Describe(row)) << "after " << item;
    }
  }
}
