// The event record and the list's passes: classes, levels, bounded texts,
// ordering, black runs, channel merging, split pairs, numbering, B-roll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edl/NLEdlEventList.h"

namespace {

// The fields are filled by position, record times before source times, then kind and channel: {10,
// 20, 0, 10, kEdlAudio, 2} is audio 2 at record 10 to 20 from source 0 to 10. A change in their
// order silently changes the braced lists below.
struct Ev {
  int32_t recordIn, recordOut, sourceIn, sourceOut;
  uint16_t kind = kEdlVideo;
  int32_t channel = 0;
  const char* type = "C";
  const char* reel = "R1";
  int32_t transition = 0;
  int32_t number = 0;
};

// The texts go in by strcpy without a length check, so reel and edit type must fit their fields.
// The event number is passed beside the record, not in it.
std::unique_ptr<NLEdlEvent> Make(const Ev& e) {
  NLEdlEventRecord r;
  std::strcpy(r.reelName, e.reel);
  r.channelKind = e.kind;
  r.channel = e.channel;
  std::strcpy(r.editType, e.type);
  r.transitionLength = e.transition;
  r.sourceIn = e.sourceIn;
  r.sourceOut = e.sourceOut;
  r.recordIn = e.recordIn;
  r.recordOut = e.recordOut;
  return std::make_unique<NLEdlEvent>(0, e.number, r);
}

// "V", "A1", "A2", codes as numbers.
std::string Channel(const NLEdlEvent& e) {
  // Only plain video and plain audio get letters; a merged kind prints as its number, so an
  // expected "103" below means one event that carries several channels.
  if (e.GetChannelKind() == kEdlVideo) return "V";
  if (e.GetChannelKind() == kEdlAudio) return "A" + std::to_string(e.GetChannels());
  return std::to_string(e.GetChannelKind());
}

TEST(EdlEvent, ClassesFollowSourceRangeAndExactEditType) {
  struct Case {
    int32_t in, out;
    const char* type;
    int cls;
  };
  // An empty source range wins over the edit type: 5 to 5 with "D" is class 1, while "D" over 0 to
  // 9 is class 2. The type must match in full and in case, so "d" and "W002" fall back to 0.
  const Case cases[] = {{5, 5, "D", 1},    {0, 9, "D", 2},     {0, 9, "W001", 2}, {0, 9, "d", 0},
                        {0, 9, "W002", 0}, {0, 9, "SPLIT", 3}, {0, 9, "C", 0}};
  for (const Case& c : cases) {
    Ev e{0, 9, c.in, c.out};
    e.type = c.type;
    EXPECT_EQ(Make(e)->ClassifyEvent(), c.cls) << c.type << " " << c.in;
  }
}

TEST(EdlEvent, LevelsAndPansAsWritten) {
  struct Case {
    int32_t a, b;
    const char* text;
  };
  // A muted clip writes the lowest level a gain gives, never "-inf".
  const Case cases[] = {{256, 256, "    0"}, {128, 256, "   -6"}, {0, 256, "  -48"},
                        {256, 0, "  -48"},   {-5, 256, "  -48"},  {512, 256, "    6"}};
  // The wanted texts fit 20 * log10 of the level over 256: 128 gives -6.02, 512 gives 6.02. Zero
  // and below count as 1, and 1/256 gives -48.16. Either argument can pull the level down.
  for (const Case& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.0f", EdlLevelDecibels(c.a, c.b));
    EXPECT_STREQ(text, c.text) << c.a << " " << c.b;
  }
  // Full pan is 128 units, so -64 is half way to the negative side.
  EXPECT_DOUBLE_EQ(EdlPanPercent(-64), -50.0);
  EXPECT_DOUBLE_EQ(EdlPanPercent(128), 100.0);
}

TEST(EdlEvent, TextsAreCutToTheirFields) {
  NLEdlEventRecord r;
  // Filled to the last byte, no terminator anywhere.
  std::memset(r.reelName, 'R', sizeof r.reelName);
  std::memset(r.editType, 'T', sizeof r.editType);
  std::memset(r.clipName, 'N', sizeof r.clipName);
  // With no terminator in the record, strlen on the event's texts stays in bounds only if the
  // event ends each text itself.
  NLEdlEvent e(0, 1, r);
  EXPECT_EQ(std::strlen(e.GetObjectName()), 255u);
  EXPECT_EQ(std::strlen(e.GetEditType()), 11u);
  EXPECT_EQ(std::strlen(e.GetClipName()), 35u);
  const std::string longName(1000, 'x');
  e.SetObjectName(longName.c_str());
  e.SetClipName(longName.c_str());
  e.SetEditType(longName.c_str());
  EXPECT_EQ(std::strlen(e.GetObjectName()), 255u);
  EXPECT_EQ(std::strlen(e.GetClipName()), 35u);
  EXPECT_EQ(std::strlen(e.GetEditType()), 11u);
  char small[4];
  // A short buffer gets a cut text that is still terminated: four bytes hold three characters and
  // the zero. The result here is 4, not the text's length of 3.
  EXPECT_EQ(e.GetObjectName(small, sizeof small), 4u);
  EXPECT_STREQ(small, "xxx");
  NLEdlEventRecord back;
  e.GetAll(&back);
  EXPECT_EQ(std::strlen(back.reelName), 255u);
}

TEST(EdlEventList, InsertionOrdersByRecordInThenVideoAndChannel) {
  struct Case {
    std::vector<Ev> inserted;
    std::string order;
  };
  // All three share record in 10, so only the tie rules can order them.
  Ev a2{10, 20, 0, 10, kEdlAudio, 2}, a1{10, 20, 0, 10, kEdlAudio, 1}, v{10, 20, 0, 10};
  Ev early{5, 10, 0, 5}, late{20, 30, 0, 10};
  const Case cases[] = {
      {{v, early, late, a1}, "5V 10V 10A1 20V"},
      {{a2, a1, v}, "10V 10A1 10A2"},
      {{a1, v}, "10V 10A1"},  // a list of one event breaks the tie too
      {{late, a2, early, v, a1}, "5V 10V 10A1 10A2 20V"},
  };
  for (const Case& c : cases) {
    NLEdlEventList list;
    // Events go in one by one in the case's order, since the place of each is found against those
    // already in the list.
    for (const Ev& e : c.inserted) list.InsertSorted(Make(e));
    std::string order;
    for (int32_t n = 1; n <= list.Count(); ++n)
      order +=
          (n > 1 ? " " : "") + std::to_string(list.Get(n)->GetRecordIn()) + Channel(*list.Get(n));
    EXPECT_EQ(order, c.order);
  }
}

TEST(EdlEventList, BackToBackBlackBecomesOneEvent) {
  NLEdlEventList list;
  list.Append(Make({0, 10, 0, 10}));
  for (int i = 0; i < 3; ++i) {
    // The runs are 10-15, 15-20 and 20-25, each with source 0 to 5. Merged, they span record 10 to
    // 25, and the source out grows with them to 15.
    Ev black{10 + 5 * i, 15 + 5 * i, 0, 5};
    black.reel = "BL";
    list.Append(Make(black));
  }
  // This black touches the run at 25 but lies on another channel, so it must stay an event of its
  // own.
  Ev otherChannel{25, 30, 0, 5, kEdlAudio, 1};
  otherChannel.reel = "BL";
  list.Append(Make(otherChannel));
  list.MergeBlack();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(2)->GetRecordIn(), 10);
  EXPECT_EQ(list.Get(2)->GetRecordOut(), 25);
  EXPECT_EQ(list.Get(2)->GetSourceOut(), 15);
  EXPECT_EQ(Channel(*list.Get(3)), "A1");
}

TEST(EdlEventList, ChannelMergeCodesByFormat) {
  struct Case {
    Ev first, second;
    int kind;
    int32_t code;
  };
  Ev v{0, 9, 0, 9}, a1{0, 9, 0, 9, kEdlAudio, 1}, a2{0, 9, 0, 9, kEdlAudio, 2},
      a3{0, 9, 0, 9, kEdlAudio, 3}, a4{0, 9, 0, 9, kEdlAudio, 4};
  Ev c100{0, 9, 0, 9, kEdlVideoA1}, c103{0, 9, 0, 9, kEdlVideoA1A2},
      c105{0, 9, 0, 9, kEdlVideoA1A2A3};
  // The code -100 means the pair does not merge. Order matters: A1 then A2 gives 102, A2 then A1
  // gives -100. A merged event takes only the next channel, so 105 accepts A4 but not A3 again.
  const Case cases[] = {
      {v, a1, 1, 100},     {v, a2, 5, 101},    {a1, a2, 6, 102},   {c100, a2, 2, 103},
      {v, a1, 3, 100},     {c103, a3, 3, 105}, {c105, a4, 3, 107}, {c105, a3, 3, -100},
      {c103, a3, 1, -100}, {v, a3, 1, -100},   {v, a1, 7, -100},   {a2, a1, 1, -100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NLEdlEventList::ChannelMergeCode(*Make(c.first), *Make(c.second), c.kind), c.code)
        << c.first.kind << "/" << c.first.channel << " + " << c.second.kind << "/"
        << c.second.channel << " kind " << c.kind;
}

TEST(EdlEventList, ChannelsOfOneEditMergeUpToWhatTheFormatWrites) {
  struct Case {
    int kind;
    std::string channels;
  };
  // Merging runs in steps: video and A1 make 100, A2 makes 103, A3 makes 105 and A4 makes 107.
  // Kinds 1 and 4 stop at 103 and leave A3 and A4 as separate events.
  const Case cases[] = {{1, "103 A3 A4"}, {3, "107"}, {4, "103 A3 A4"}};
  for (const Case& c : cases) {
    NLEdlEventList list;
    list.Append(Make({0, 9, 0, 9}));
    for (int32_t ch = 1; ch <= 4; ++ch) list.Append(Make({0, 9, 0, 9, kEdlAudio, ch}));
    list.MergeChannels(c.kind);
    std::string channels;
    for (int32_t n = 1; n <= list.Count(); ++n)
      channels += (n > 1 ? " " : "") + Channel(*list.Get(n));
    EXPECT_EQ(channels, c.channels) << c.kind;
  }
}

TEST(EdlEventList, TransitionLinesMergeInPairsAndSplitsPair) {
  NLEdlEventList list;
  // Outgoing and transition lines of video, then of A1.
  Ev out{10, 10, 50, 50}, in{10, 40, 100, 130};
  in.type = "D";
  in.transition = 10;
  Ev outA = out, inA = in;
  outA.kind = inA.kind = kEdlAudio;
  outA.channel = inA.channel = 1;
  // The matching lines are not neighbours: each video line has its A1 partner two places on, so
  // the pass must match the lines pair by pair.
  for (const Ev& e : {out, in, outA, inA}) list.Append(Make(e));
  // A split: the sound of the next clip starts 5 frames later.
  Ev video{40, 80, 200, 240}, sound{45, 80, 205, 240, kEdlAudio, 2};
  list.Append(Make(video));
  list.Append(Make(sound));
  list.MergeChannels(1);
  // Four transition lines become two, and the split's two events both stay, the first holding the
  // offset 45 - 40 = 5.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(1)->GetChannelKind(), kEdlVideoA1);
  EXPECT_EQ(list.Get(2)->GetChannelKind(), kEdlVideoA1);
  EXPECT_STREQ(list.Get(3)->GetEditType(), "SPLIT");
  EXPECT_EQ(list.Get(3)->GetTransitionLength(), 5);
  EXPECT_EQ(Channel(*list.Get(4)), "A2");
}

TEST(EdlEventList, OutgoingLinesAndSplitsShareTheNextNumber) {
  NLEdlEventList list;
  Ev cut{0, 10, 0, 10}, outgoing{10, 10, 10, 10}, dissolve{10, 20, 0, 10}, split{20, 30, 0, 10};
  dissolve.type = "D";
  split.type = "SPLIT";
  for (const Ev& e : {cut, outgoing, dissolve, split, cut}) list.Append(Make(e));
  // The number moves on only after a line that is neither outgoing nor a split. The cut takes 1,
  // the outgoing line and its dissolve share 2, and the split shares 3 with the last cut.
  list.Renumber(1);
  std::vector<int32_t> numbers;
  for (int32_t n = 1; n <= list.Count(); ++n) numbers.push_back(list.Get(n)->GetEventNumber());
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 2, 3, 3}));
}

TEST(EdlEventList, BRollHandlesStopAtTheStartOfTheTape) {
  struct Case {
    int32_t sourceIn;
    int32_t wantIn, wantLength;
  };
  // Transition line of 30 frames; handles of 300 frames unless the tape
  // begins sooner.
  const Case cases[] = {{1000, 700, 630}, {100, 0, 430}, {0, 0, 330}, {-10, 0, 320}};
  // For source in 1000 the range is 1000 - 300 = 700 to 1030 + 300 = 1330, 630 frames. For 100 the
  // start stops at 0 and the end is 430. For -10 the end is 320, so the length is 320.
  for (const Case& c : cases) {
    NLEdlEventList list, bRoll;
    Ev outgoing{50, 50, 10, 10}, transition{50, 80, c.sourceIn, c.sourceIn + 30};
    transition.type = "W001";
    transition.transition = 30;
    Ev otherReel = transition;
    otherReel.reel = "R2";
    // The first transition comes from the same reel as its outgoing line and needs B-roll; the
    // second changes from R1 to R2 and must be left alone.
    for (const Ev& e : {outgoing, transition, outgoing, otherReel}) list.Append(Make(e));
    list.BuildBRoll(&bRoll, 1000);
    list.BuildBRoll(&bRoll, 5000);
    ASSERT_EQ(bRoll.Count(), 1) << c.sourceIn;  // the line renamed BROLL is not taken again
    const NLEdlEvent& b = *bRoll.Get(1);
    EXPECT_EQ(b.GetSourceIn(), c.wantIn);
    EXPECT_EQ(b.GetSourceOut(), c.sourceIn + 30 + 300);
    // The start is the one given to the first call, so the second call at 5000 neither added nor
    // moved anything.
    EXPECT_EQ(b.GetRecordIn(), 1000);
    EXPECT_EQ(b.GetRecordOut() - b.GetRecordIn(), c.wantLength);
    EXPECT_EQ(b.GetRecordOut() - b.GetRecordIn(), b.GetSourceOut() - b.GetSourceIn());
    EXPECT_STREQ(b.GetEditType(), "C");
    EXPECT_STREQ(list.Get(2)->GetObjectName(), "BROLL");
    EXPECT_STREQ(list.Get(4)->GetObjectName(), "R2");
  }
}

}  // namespace
