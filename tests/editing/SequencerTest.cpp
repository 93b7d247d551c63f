/*
 * Drives the sequencer's own state, namely time, marks, trim points, current track and row, and
 * playback quality, mostly without a composition behind it. A dependent turns each notice into a
 * short text, and the tests compare these texts, so they fix which calls are announced, in what
 * order and with what values. Calls that change nothing are mixed in to show which of them stay
 * silent. One test adds a dependent that calls back into the sequencer during a notice, to check
 * that the record being delivered stays intact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/NLSequencer.h"

namespace {

// Keeps the notices as text: the code, then what it carries.
class SequencerNoticeRecorder : public CCollaborator {
 public:
  // Each payload type is tried only for the reasons that carry it, so info is not read as the
  // wrong type. A reason that matches none of them is kept as the bare number, such as 3015 or
  // 3013.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    std::string entry = std::to_string(reason);
    if (const TrimPointNotice* p =
            NoticePayload<kNoticeTrimPointAdded, kNoticeTrimPointRemoved, kNoticeTrimPointMoved>(reason, info)) {
      entry += "(" + std::to_string(p->track) + "," + std::to_string(p->row) + "," +
               std::to_string(p->time) + ")";
    } else if (const TimeNotice* time = NoticePayload<kNoticeCurrentTime>(reason, info)) {
      // The text holds the flags and not the time, so a test that cares about the position must
      // ask the sequencer for it.
      entry += "(" + std::to_string(time->flags) + ")";
    } else if (const EditModeNotice* mode = NoticePayload<kNoticeEditMode>(reason, info)) {
      entry += "(" + std::to_string(mode->mode) + ")";
    } else if (const CurrentRowNotice* row = NoticePayload<kNoticeCurrentRow>(reason, info)) {
      // This is the row that was left, not the one entered: going from row 0 to row 2 reads
      // 3007(0).
      entry += "(" + std::to_string(row->previous) + ")";
    }
    notices.push_back(entry);
  }
  std::vector<std::string> notices;
};

// The recorder is declared after the sequencer and is therefore destroyed first, while the
// sequencer it depends on still exists.
class Sequencer : public testing::Test {
 protected:
  void SetUp() override { recorder.AddDependency(&sequencer); }
  NLSequencer sequencer{nullptr, nullptr, nullptr, nullptr};
  SequencerNoticeRecorder recorder;
};

TEST_F(Sequencer, TimeFromPlaybackIsAnnouncedOnlyWhenItMoves) {
  sequencer.SetCurrentTime(0, 0);
  sequencer.SetCurrentTime(0, 1);
  sequencer.SetCurrentTime(5, NLSequencer::kTimeFromPlayback);
  sequencer.SetCurrentTime(5, NLSequencer::kTimeFromPlayback);
  sequencer.SetCurrentFilterTrack(2);
  sequencer.SetCurrentFilterTrack(2);
  sequencer.SetEditMode(NLSequencer::kSlide);
  // The second call to time 0 is announced although nothing moved, because it does not come from
  // playback. Playback to 5 gives 3015 in place of 3001, and its repeat gives nothing. Setting the
  // same row again is silent too.
  EXPECT_EQ(recorder.notices,
            (std::vector<std::string>{"3001(0)", "3001(1)", "3015", "3007(0)", "3027(2)"}));
  EXPECT_EQ(sequencer.GetCurrentTime(), 5);
  EXPECT_EQ(sequencer.GetCurrentFilterTrack(), 2);
}

TEST_F(Sequencer, MarksKeepTheOutAfterTheIn) {
  struct Step {
    const char* call;
    int32_t a, b;
    int32_t in, out;
    bool notice;
  };
  // Each step starts from the marks the previous one left, so the order of the rows matters. The
  // value -1 means no mark, and b is used by the marks call alone. The mark set last wins: with 5
  // and 40 in place, moving the in to 40 drops the out, because an equal out is not after the in.
  // With the in at 40, setting the out to 40 drops the in instead.
  const Step steps[] = {
      {"marks", 10, 20, 10, 20, true}, {"marks", 10, 20, 10, 20, false},
      {"marks", 30, 20, 30, -1, true}, {"marks", 30, -1, 30, -1, true},
      {"in", 5, 0, 5, -1, true},       {"out", 40, 0, 5, 40, true},
      {"in", 40, 0, 40, -1, true},     {"out", 50, 0, 40, 50, true},
      {"out", 40, 0, -1, 40, true},    {"marks", -1, -1, -1, -1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.call << " " << s.a << " " << s.b);
    recorder.notices.clear();
    std::string call = s.call;
    if (call == "marks")
      sequencer.SetMarks(s.a, s.b);
    else if (call == "in")
      sequencer.SetMarkIn(s.a);
    else
      sequencer.SetMarkOut(s.a);
    EXPECT_EQ(sequencer.GetMarkIn(), s.in);
    EXPECT_EQ(sequencer.GetMarkOut(), s.out);
    EXPECT_EQ(recorder.notices,
              s.notice ? std::vector<std::string>{"3013"} : std::vector<std::string>{});
  }
}

TEST_F(Sequencer, TrimPointsStaySortedOnePerRow) {
  // Points are kept by track and then row, whatever the order of adding, with at most one for each
  // pair.
  sequencer.AddTrimPoint(2, 0, 30);
  sequencer.AddTrimPoint(1, 1, 10);
  sequencer.AddTrimPoint(1, 0, 20);
  sequencer.AddTrimPoint(1, 1, 15);  // replaces the one of that row
  sequencer.SetTrimPointTime(2, 0, 35);
  sequencer.SetTrimPointTime(2, 0, 35);  // same time: nothing
  sequencer.RemoveTrimPoint(1, 0);
  sequencer.RemoveTrimPoint(9, 0);  // absent: nothing
  EXPECT_EQ(sequencer.GetTrimPointList(), (std::vector<NLTrimPoint>{{1, 1, 15}, {2, 0, 35}}));
  int32_t time = 0;
  EXPECT_TRUE(sequencer.FindTrimPoint(1, 1, &time));
  EXPECT_EQ(time, 15);
  EXPECT_FALSE(sequencer.FindTrimPoint(1, 0, &time));
  sequencer.SetSingleTrimPoint(3, 0, 7);
  EXPECT_EQ(sequencer.GetTrimPointList(), (std::vector<NLTrimPoint>{{3, 0, 7}}));
  // Replacing the point of row (1, 1) reads as a removal with the old time 10 and an addition with
  // 15, whereas SetTrimPointTime gives a single 3020. SetSingleTrimPoint first removes the two
  // remaining points, last first, and then adds its own.
  EXPECT_EQ(recorder.notices,
            (std::vector<std::string>{
                "3018(2,0,30)", "3018(1,1,10)", "3018(1,0,20)", "3019(1,1,10)", "3018(1,1,15)",
                "3020(2,0,35)", "3019(1,0,20)", "3019(2,0,35)", "3019(1,1,15)", "3018(3,0,7)"}));
}

}  // namespace

#include "editing/NLSelectionList.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"

namespace {

TEST(SequencerTrack, AnotherTrackResetsTheRowAndClearsTheSelection) {
  NLNInputFilter composition;
  for (int i = 0; i < 2; ++i)
    composition.AddTrackForComponent(new NLFillerClip(EditRate{30, 1}, "g", 10), true, 1);
  ASSERT_EQ(composition.CountTracks(), 2);
  NLSequencer sequencer(nullptr, &composition, nullptr, nullptr);
  SequencerNoticeRecorder recorder;
  recorder.AddDependency(&sequencer);
  // This item is not part of the composition. It only gives the selection something to lose when
  // the track changes.
  NLFillerClip item(EditRate{30, 1}, "x", 5);

  struct Step {
    int32_t track;
    bool hold;
    std::vector<std::string> notices;
    int32_t current;
  };
  // Switching first resets the row, then clears the selection, and announces the new track last
  // with 3003. A held selection gives the same series without 3022, as no item leaves it.
  const Step steps[] = {
      {1, false, {}, 1},  // already current
      {0, false, {}, 1},  // not a track
      {3, false, {}, 1},  // past the last track
      {2, false, {"3007(1)", "3021", "3022", "3008", "3003"}, 2},
      {1, true, {"3007(1)", "3021", "3008", "3003"}, 1},  // held: the item stays
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.track);
    // Every step is set up afresh: one selected item and current row 1, so that a reset to row 0
    // can be seen. The notices of this set-up are thrown away before the call under test.
    sequencer.SetHold(s.hold);
    sequencer.GetClipSelection().RemoveAll();
    sequencer.GetClipSelection().AddToTrack(1, 0, &item);
    sequencer.SetCurrentFilterTrack(1);
    recorder.notices.clear();
    sequencer.SetCurrentTrack(s.track);
    EXPECT_EQ(sequencer.GetCurrentTrack(), s.current);
    if (s.notices.empty()) {
      EXPECT_EQ(recorder.notices, std::vector<std::string>{});
      // A refused or needless switch leaves the row and the selection as they were, so the checks
      // below apply only to a real one.
      continue;
    }
    EXPECT_EQ(recorder.notices, s.notices);
    EXPECT_EQ(sequencer.GetCurrentFilterTrack(), 0);
    EXPECT_EQ(sequencer.GetClipSelection().CountAllItems(), s.hold ? 1 : 0);
  }
}

}  // namespace

namespace {

// A dependent that changes the trim points while it is being told of a
// change, then reads the record it was given.
class MeddlingDependent : public CCollaborator {
 public:
  explicit MeddlingDependent(NLSequencer* sequencer) : sequencer_(sequencer) {}
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    const TrimPointNotice* point =
        NoticePayload<kNoticeTrimPointAdded, kNoticeTrimPointRemoved, kNoticeTrimPointMoved>(reason, info);
    if (point == nullptr) return;
    if (armed) {
      // Disarm before calling the sequencer, because the calls below send notices that come back
      // to this method. Left armed, each would move a point again and the nesting would not end.
      armed = false;
      sequencer_->SetTrimPointTime(point->track, point->row, point->time + 100);
      // Several additions make it likely that the list moves its storage, so a record that pointed
      // into the list would not survive until it is read below.
      for (int32_t t = 5; t <= 9; ++t) sequencer_->AddTrimPoint(t, 0, t);  // the array grows
    }
    // Written after the meddling, so notices that arrive during it are recorded first and the
    // outer one comes last. The test therefore looks at the back of the vector.
    seen.push_back(std::to_string(reason) + "(" + std::to_string(point->track) + "," +
                   std::to_string(point->time) + ")");
  }
  std::vector<std::string> seen;
  bool armed = false;

 private:
  NLSequencer* sequencer_;
};

TEST(SequencerTrimPoints, NoticesCarryARecordThatTheListCannotChangeUnderneath) {
  NLSequencer sequencer(nullptr, nullptr, nullptr, nullptr);
  sequencer.AddTrimPoint(1, 0, 10);
  sequencer.AddTrimPoint(2, 0, 20);
  MeddlingDependent dependent(&sequencer);
  dependent.AddDependency(&sequencer);
  dependent.armed = true;
  // The dependent moves the point on to 111 while it is being told of 11, yet the record must
  // still say 11.
  sequencer.SetTrimPointTime(1, 0, 11);
  ASSERT_FALSE(dependent.seen.empty());
  EXPECT_EQ(dependent.seen.back(), "3020(1,11)");  // not 111, not another entry
  dependent.seen.clear();
  // Clearing happens while the dependent is unarmed, so it only records. The empty list lets the
  // next round of additions make it grow again.
  sequencer.ClearTrimPoints();
  dependent.armed = true;
  sequencer.AddTrimPoint(3, 0, 30);
  EXPECT_EQ(dependent.seen.back(), "3018(3,30)");
  dependent.seen.clear();
  dependent.armed = true;
  sequencer.RemoveTrimPoint(3, 0);
  // The time is 130 because the dependent had added 100 to the 30 during the previous notice.
  EXPECT_EQ(dependent.seen.back(), "3019(3,130)");  // as it was when removed
}

// Stands in for the decoder and keeps every mode it is sent, so calls that should not reach it
// show up as extra entries.
class FakeCodec : public NLDVDecompressMode {
 public:
  void SetDVDecompressMode(int32_t mode) override { modes.push_back(mode); }
  std::vector<int32_t> modes;
};

TEST(SequencerPlayback, TheQualityReachesTheCodecOnlyWhenApplied) {
  NLSequencer sequencer(nullptr, nullptr, nullptr, nullptr);
  FakeCodec codec;
  sequencer.SetDVDecompressMode(&codec);
  sequencer.SetPlaybackQuality(3, false);
  EXPECT_EQ(sequencer.GetPlaybackQuality(), 3);
  sequencer.SetPlaybackQuality(2, true);
  // One entry proves two things: attaching the codec sends it no mode, and quality 3, set with
  // false, was stored without being passed on.
  EXPECT_EQ(codec.modes, std::vector<int32_t>{2});
  SequencerNoticeRecorder recorder;
  recorder.AddDependency(&sequencer);
  // Tracking is bracketed by 3016 at the start and 3017 at the end, and the sequencer reports
  // itself busy in between.
  sequencer.BeginPlaybackTracking();
  EXPECT_TRUE(sequencer.IsBusy());
  sequencer.EndPlaybackTracking();
  EXPECT_EQ(recorder.notices, (std::vector<std::string>{"3016", "3017"}));
}

}  // namespace
