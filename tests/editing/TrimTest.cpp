// Trims, slips and slides through the composition editor, and trim mode, as
// the user sees them on the timeline: the rows before, after, after Undo and
// after Redo.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLTrimUndoList.h"
#include "editing/NLTrimUndoTasks.h"
#include "model/NLFilter.h"
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaObject.h"
#include "model/ObjectFactory.h"
#include "model/NLSequence.h"

namespace {

using edittest::EditingTest;

// The notices that carry a location, with the words a view reads.
struct Heard {
  long reason;
  int32_t time;
  int32_t extra;
  NLOMFObject* extraObject;
};

class TrimLocationRecorder : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (reason == kNoticeTrimOffsets) ++offsetNotices;
    if (const NLEditLocation* l =
            NoticePayload<kNoticeRowEdited, kNoticePlacedInsert, kNoticePlaced, kNoticeRemovedGap,
                          kNoticeRemovedRipple, kNoticeRowUndone, kNoticeRowRedone>(reason, info)) {
      heard.push_back({reason, l->time, l->extra, l->extraObject});
    }
  }
  // The range notices (placed, removed), which views redraw from.
  std::vector<Heard> Ranges() const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.reason >= kNoticePlacedInsert && h.reason <= kNoticeRemovedRipple) out.push_back(h);
    return out;
  }
  std::vector<Heard> heard;
  int offsetNotices = 0;
};

class TrimTest : public EditingTest {
 protected:
  // A fresh document; a test may load several.
  void Load(const std::string& text) {
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
    heard.heard.clear();
    EditingTest::Load(text);
    heard.AddDependency(editor.get());
  }
  // Gives a clip media around what it plays: `before` units before its in
  // point and `after` after its out point.
  void Room(int32_t track, int32_t n, int32_t before, int32_t after) {
    NLComponent* c = Item(track, n);
    c->SetStart(before);
    c->SetPhysStart(0);
    c->SetPhysLength(before + c->GetLengthCount() + after);
  }
  void RoomEverywhere(int32_t room) {
    for (int32_t t = 1; t <= composition->CountTracks(); ++t)
      for (int32_t n = 1; n <= Row(t)->CountComponents(); ++n)
        if (!Row(t)->IsGap(Item(t, n))) Room(t, n, room, room);
  }
  bool Trim(std::vector<NLTrimPoint> points, int32_t out, int32_t in) {
    return editor->ApplyTrim(points, &out, &in);
  }
  // The row with each clip's source in point: "C10@3".
  std::string Sources(int32_t track) const {
    std::string text;
    for (int32_t n = 1; n <= Row(track)->CountComponents(); ++n) {
      NLComponent* c = Item(track, n);
      if (!text.empty()) text += ' ';
      text += "C" + std::to_string(c->GetLengthCount()) + "@" + std::to_string(c->GetStart());
    }
    return text;
  }
  int32_t TrimPointTime(int32_t track, int32_t row = 0) const {
    int32_t time = -1;
    sequencer->FindTrimPoint(track, row, &time);
    return time;
  }

  TrimLocationRecorder heard;
};

// ---- limits and clamping ----

TEST_F(TrimTest, TrimLimitsAreTheSmallestOverTheTrimPoints) {
  Load("V: C10 C10 | A: C10 C10");
  Room(1, 1, 0, 7);  // outgoing video may grow by 7
  Room(1, 2, 5, 0);  // incoming video may start 5 earlier
  Room(2, 1, 0, 3);
  Room(2, 2, 9, 0);
  int32_t l[4];
  editor->GetTrimLimits({{1, 0, 10}, {2, 0, 10}}, &l[0], &l[1], &l[2], &l[3]);
  EXPECT_EQ(l[0], 10);  // the outgoing clips' lengths
  EXPECT_EQ(l[1], 3);
  EXPECT_EQ(l[2], 5);
  EXPECT_EQ(l[3], 10);  // the incoming clips' lengths
  editor->GetTrimLimits({}, &l[0], &l[1], &l[2], &l[3]);
  EXPECT_EQ(l[0], -1);
  EXPECT_EQ(l[3], -1);

  NLComponent *outgoing = nullptr, *incoming = nullptr;
  editor->GetEditNeighbours(1, 10, &outgoing, &incoming);
  EXPECT_EQ(outgoing, Item(1, 1));
  EXPECT_EQ(incoming, Item(1, 2));
}

TEST_F(TrimTest, ApplyTrimClampsEqualDeltasTogether) {
  Load("V: C10 C10");
  Room(1, 1, 0, 20);
  Room(1, 2, 4, 0);  // the incoming side allows only 4 earlier
  int32_t out = -10, in = -10;
  editor->ApplyTrim({{1, 0, 10}}, &out, &in);
  EXPECT_EQ(out, -4);
  EXPECT_EQ(in, -4);
  EXPECT_EQ(Timeline(), "V: C6 C14");

  // Unequal deltas are clamped each on its own.
  Load("V: C10 C10");
  Room(1, 1, 0, 2);
  Room(1, 2, 0, 0);
  out = 5, in = 3;
  editor->ApplyTrim({{1, 0, 10}}, &out, &in);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(Timeline(), "V: C12 C7");
}

// A roll (equal deltas) by each of trim mode's steps over two tracks: it
// goes as far as the smallest room of any track allows, both sides alike,
// and Undo puts every track back.
TEST_F(TrimTest, ARollGoesAsFarAsEveryTrackHasRoom) {
  struct Case {
    int32_t delta, done;
    const char* after;
    const char* video;  // the video clips with their source in points
  };
  const Case cases[] = {
      {1, 1, "V: C11 C9 | A: C11 C9", "C11@0 C9@6"},
      {10, 3, "V: C13 C7 | A: C13 C7", "C13@0 C7@8"},  // sound: 3 past its out
      {-1, -1, "V: C9 C11 | A: C9 C11", "C9@0 C11@4"},
      {-10, -5, "V: C5 C15 | A: C5 C15", "C5@0 C15@0"},  // video: 5 before its in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    Load("V: C10 C10 | A: C10 C10");
    Room(1, 1, 0, 7);
    Room(1, 2, 5, 0);
    Room(2, 1, 0, 3);
    Room(2, 2, 9, 0);
    int32_t out = c.delta, in = c.delta;
    editor->ApplyTrim({{1, 0, 10}, {2, 0, 10}}, &out, &in);
    EXPECT_EQ(out, c.done);
    EXPECT_EQ(in, c.done);
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_EQ(Sources(1), c.video);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10 | A: C10 C10");
    EXPECT_EQ(Sources(1), "C10@0 C10@5");
  }
}

// A clip already past the end (or the start) of its media has no room
// there at all, however far past it is.
TEST_F(TrimTest, AClipPastItsMediaHasNoRoomThere) {
  for (int32_t past : {1, 2}) {
    SCOPED_TRACE(past);
    Load("V: C10 C10");
    Room(1, 1, 0, -past);  // the outgoing clip plays past its media's end
    Room(1, 2, 4, 6);
    int32_t l[4];
    editor->GetTrimLimits({{1, 0, 10}}, &l[0], &l[1], &l[2], &l[3]);
    EXPECT_EQ(l[1], 0);
    int32_t out = 3, in = 3;  // a roll later
    EXPECT_FALSE(editor->ApplyTrim({{1, 0, 10}}, &out, &in));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(Timeline(), "V: C10 C10");
    // The same for an incoming clip that starts before its media.
    Load("V: C10 C10");
    Room(1, 1, 0, 5);
    Room(1, 2, 0, 0);
    Item(1, 2)->SetStart(past);
    Item(1, 2)->SetPhysStart(2 * past);
    out = -3, in = -3;  // a roll earlier
    EXPECT_FALSE(editor->ApplyTrim({{1, 0, 10}}, &out, &in));
    EXPECT_EQ(Timeline(), "V: C10 C10");
  }
}

TEST_F(TrimTest, ATrimThatClampsToNothingRecordsNothing) {
  Load("V: C10 C10");  // no media beyond what the clips play
  CTask* before = app.held.get();
  int posts = app.posts;
  int32_t out = 5, in = -5;  // both sides would need more media
  EXPECT_FALSE(editor->ApplyTrim({{1, 0, 10}}, &out, &in));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(app.posts, posts);
  EXPECT_EQ(app.held.get(), before);
  EXPECT_EQ(Timeline(), "V: C10 C10");
  EXPECT_TRUE(heard.heard.empty());
  EXPECT_FALSE(Trim({}, -3, -3));            // no trim points
  EXPECT_FALSE(Trim({{7, 0, 10}}, -3, -3));  // a track the composition lacks
  EXPECT_EQ(Timeline(), "V: C10 C10");
}

// ---- the ripple trim ----

TEST_F(TrimTest, RippleTrimTable) {
  struct Case {
    int32_t out, in;
    const char* after;
    long notice;
    int32_t time, length;
    int32_t editAfter;
  };
  const Case cases[] = {
      {-4, -4, "V: C6 C14", kNoticePlaced, 6, 4, 6},
      {-4, 3, "V: C6 C7", kNoticeRemovedRipple, 6, 4, 6},
      {3, 2, "V: C13 C8", kNoticePlaced, 10, 3, 13},
      {3, -2, "V: C13 C12", kNoticePlacedInsert, 10, 3, 13},
      {0, -2, "V: C10 C12", kNoticePlacedInsert, 10, 2, 10},
      {0, 3, "V: C10 C7", kNoticeRemovedRipple, 10, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.out) + "," + std::to_string(c.in));
    Load("V: C10 C10");
    RoomEverywhere(10);
    sequencer->AddTrimPoint(1, 0, 10);
    int32_t out = c.out, in = c.in;
    EXPECT_FALSE(editor->ApplyTrimToSelection(&out, &in));  // the same clips meet
    EXPECT_EQ(Timeline(), c.after);
    ASSERT_EQ(heard.Ranges().size(), 1u);
    Heard h = heard.Ranges()[0];
    EXPECT_EQ(h.reason, c.notice);
    EXPECT_EQ(h.time, c.time);
    EXPECT_EQ(h.extra, c.length);
    EXPECT_EQ(TrimPointTime(1), c.editAfter);

    int offsets = heard.offsetNotices;
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10");
    EXPECT_EQ(TrimPointTime(1), 10);
    EXPECT_EQ(heard.offsetNotices, offsets + 1);
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_EQ(TrimPointTime(1), c.editAfter);
    EXPECT_EQ(heard.offsetNotices, offsets + 2);
  }

  // Both deltas 0: no change and no range notice.
  Load("V: C10 C10");
  int32_t zero = 0;
  editor->BeginUndoGroup(39);
  editor->RippleTrim(1, 10, &zero, &zero);
  editor->EndUndoGroup();
  EXPECT_EQ(Timeline(), "V: C10 C10");
  EXPECT_TRUE(heard.Ranges().empty());
}

TEST_F(TrimTest, TrimTasksKeepTheirOwnCopyOfTheDeltas) {
  Load("V: C10 C10");
  RoomEverywhere(10);
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, Row(1), 1, 0, 10, -1, nullptr);
  location.deltas = {-3, 0};
  auto task = std::make_unique<NLTrimUndoTask>(
      NLCompositionUndoTask::Params{.kind = 39, .location = location, .mode = 2});
  NLTrimNoRippleUndoTask still({.kind = 39, .location = location, .mode = 2});
  location.deltas.out = 99;  // the caller's record changes (or goes) after the call
  EXPECT_EQ(task->GetLocation().extraObject, nullptr);
  EXPECT_EQ(still.GetLocation().extraObject, nullptr);
  EXPECT_EQ(still.GetDeltaOut(), -3);
  task->Do();
  EXPECT_EQ(Timeline(), "V: C7 C10");
  EXPECT_EQ(task->GetDeltaOut(), -3);
  ASSERT_FALSE(heard.heard.empty());
  for (const Heard& h : heard.heard) EXPECT_EQ(h.extraObject, nullptr) << h.reason;

  // Through the editor as well: every notice of a trim group.
  heard.heard.clear();
  int32_t out = -2, in = 0;
  editor->BeginUndoGroup(39);
  editor->RippleTrim(1, 7, &out, &in);
  editor->EndUndoGroup();
  app.Undo();
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C5 C10");
  ASSERT_FALSE(heard.heard.empty());
  for (const Heard& h : heard.heard) EXPECT_EQ(h.extraObject, nullptr) << h.reason;
}

TEST_F(TrimTest, ConsumingAClipReportsWhatWasTakenAndChangesTheEdit) {
  Load("V: C10 C10 C10");
  RoomEverywhere(10);
  sequencer->AddTrimPoint(1, 0, 20);
  NLComponent* consumed = Item(1, 2);
  // The limit is the outgoing clip's length, so this takes it whole.
  EXPECT_TRUE(Trim({{1, 0, 20}}, -10, 0));
  EXPECT_EQ(Timeline(), "V: C10 C10");
  EXPECT_EQ(TrimPointTime(1), 10);
  ASSERT_EQ(heard.Ranges().size(), 1u);
  EXPECT_EQ(heard.Ranges()[0].time, 10);
  EXPECT_EQ(heard.Ranges()[0].extra, 10);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C10 C10");
  EXPECT_EQ(Item(1, 2), consumed);
  EXPECT_EQ(TrimPointTime(1), 20);
}

TEST_F(TrimTest, ATransitionTakenAlongLivesAsLongAsTheTrimThatCanPutItBack) {
  for (bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "deleted undone" : "deleted done");
    Load("V: C10 T4/2 C10");
    RoomEverywhere(10);
    EXPECT_TRUE(Trim({{1, 0, 10}}, -10, 0));  // the outgoing clip, whole
    EXPECT_EQ(Timeline(), "V: C10");
    app.Undo();
    EXPECT_EQ(Timeline(), "V: C10 T4/2 C10");
    if (!undone) {
      app.Redo();
      EXPECT_EQ(Timeline(), "V: C10");
    }
    // Out of the row, the trim's components go with it; in the row they
    // stay the row's.
    app.held.reset();
    EXPECT_EQ(Timeline(), undone ? "V: C10 T4/2 C10" : "V: C10");
  }
}

TEST_F(TrimTest, RowTrimsReportWhatTheRowCouldApply) {
  Load("V: C10 C10");
  int32_t time = 10, d1 = -25, d2 = 0;
  Row(1)->TrimAtEdit(&time, &d1, &d2);
  EXPECT_EQ(d1, -10);  // the whole outgoing clip, not more
  EXPECT_EQ(Timeline(), "V: C10");
  time = 0, d1 = -3, d2 = 12;
  Row(1)->TrimAtEdit(&time, &d1, &d2);
  EXPECT_EQ(d1, 0);  // nothing goes out at the start of the row
  EXPECT_EQ(d2, 10);
  EXPECT_EQ(Timeline(), "V: ");
}

TEST_F(TrimTest, ApplyTrimTrimsTheRowEachTrimPointNames) {
  Load("V: C10 C10 | A: C10 C10");
  RoomEverywhere(10);
  NLSequence* effects = composition->EnsureEffectRow(1);
  ASSERT_EQ(effects, Row(1, 1));
  effects->AppendComponent(effects->MakeGapObject(10));
  effects->AppendComponent(effects->MakeGapObject(10));
  effects->UpdatePositions();
  Trim({{1, 1, 10}, {2, 0, 10}}, -4, -4);
  EXPECT_EQ(edittest::DescribeRow(*Row(1, 1)), "F6 F14");
  EXPECT_EQ(Timeline(), "V: C10 C10 | A: C6 C14");
  app.Undo();
  EXPECT_EQ(edittest::DescribeRow(*Row(1, 1)), "F10 F10");
  EXPECT_EQ(Timeline(), "V: C10 C10 | A: C10 C10");
}

TEST_F(TrimTest, UndoAndRedoPutTheMonitorOffsetsBack) {
  Load("V: C10 C10");
  RoomEverywhere(10);
  monitor.outgoing = 1, monitor.incoming = 2;
  Trim({{1, 0, 10}}, 3, 3);
  monitor.outgoing = 4, monitor.incoming = 5;  // the trim view accumulated
  app.Undo();
  EXPECT_EQ(monitor.outgoing, 1);
  EXPECT_EQ(monitor.incoming, 2);
  monitor.outgoing = 0, monitor.incoming = 0;
  app.Redo();
  EXPECT_EQ(monitor.outgoing, 4);
  EXPECT_EQ(monitor.incoming, 5);
}

TEST_F(TrimTest, TrimWithoutRippleLeavesTheRestInPlace) {
  Load("V: C10 C10 C10");
  int32_t out = -4, in = 0;
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(39);
  editor->TrimNoRipple(1, 10, &out, &in);
  editor->EndUndoGroup();
  EXPECT_EQ(Timeline(), "V: C6 F4 C10 C10");
  ASSERT_EQ(heard.Ranges().size(), 1u);
  EXPECT_EQ(heard.Ranges()[0].time, 6);
  EXPECT_EQ(heard.Ranges()[0].extra, 4);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C10 C10");
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C6 F4 C10 C10");

  // Outside a group the trim runs at once and is its own undo step.
  Load("V: C10 C10");
  out = 0, in = 4;
  editor->TrimNoRipple(1, 10, &out, &in);
  EXPECT_EQ(Timeline(), "V: C10 F4 C6");
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C10");
}

// Deltas past what the two clips have are cut back, as the callers' are
// reported: the side that shrinks keeps a unit, the side that grows takes
// no more than its media and at most the whole clip beside it. No clip or
// gap is left without length.
TEST_F(TrimTest, TrimWithoutRippleStaysWithinTheClipsAtTheEdit) {
  struct Case {
    int32_t out, in, room;
    const char* after;
    int32_t outAfter, inAfter;
  };
  const Case cases[] = {
      {-14, 0, 0, "V: C1 F9 C10 | V: C10", -9, 0},  // the outgoing clip keeps a unit
      {0, 14, 0, "V: C10 F9 C1 | V: C10", 0, 9},    // the incoming one as well
      {6, 0, 0, "V: C10 C10 | V: C10", 0, 0},       // no media after the out point
      {14, 0, 20, "V: C20 | V: C10", 10, 0},        // the incoming clip is used up
      {0, -14, 20, "V: C20 | V: C10", 0, -10},
      {3, 0, -3, "V: C10 C10 | V: C10", 0, 0},  // clips already past their media
      {0, -3, -3, "V: C10 C10 | V: C10", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    app.held.reset();
    Load("V: C10 C10 | V: C10");
    RoomEverywhere(c.room);
    int32_t out = c.out, in = c.in;
    editor->TrimNoRipple(1, 10, &out, &in);
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_EQ(out, c.outAfter);
    EXPECT_EQ(in, c.inAfter);
    app.Undo();
    EXPECT_EQ(Timeline(), "V: C10 C10 | V: C10");
  }
}

// Frames a transition takes from a clip stay the transition's: a trim
// without ripple leaves each clip beside one a unit of its own besides them,
// takes no more than that from the clip on the other side, and keeps the
// transition.
TEST_F(TrimTest, TrimWithoutRippleLeavesTransitionsTheirFrames) {
  struct Case {
    const char* before;
    int32_t time, out, in;
    const char* after;
    int32_t outAfter, inAfter;
  };
  const Case cases[] = {
      // At a transition's cut, either clip grows into the other.
      {"V: C20 T10/5 C20 T10/5 C20", 20, 15, 0, "V: C29 T10/5 C11 T10/5 C20", 9, 0},
      {"V: C20 T10/5 C20 T10/5 C20", 40, 0, -15, "V: C20 T10/5 C11 T10/5 C29", 0, -9},
      // The row's ends shrink towards the transitions beside them.
      {"V: C20 T10/5 C20 T10/5 C20", 60, -19, 0, "V: C20 T10/5 C20 T10/5 C6", -14, 0},
      {"V: C20 T10/5 C20 T10/5 C20", 0, 0, 19, "V: F14 C6 T10/5 C20 T10/5 C20", 0, 14},
      // At a plain cut, the clip after it keeps what the transition takes.
      {"V: C20 C20 T10/5 C20", 20, 18, 0, "V: C34 C6 T10/5 C20", 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " at " + std::to_string(c.time));
    Load(c.before);
    RoomEverywhere(30);
    int32_t out = c.out, in = c.in;
    editor->TrimNoRipple(1, c.time, &out, &in);
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_TRUE(Consistent()) << TimelineFaults();
    EXPECT_EQ(out, c.outAfter);
    EXPECT_EQ(in, c.inAfter);
    app.Undo();
    EXPECT_EQ(Timeline(), c.before);
    app.Redo();
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_TRUE(Consistent()) << TimelineFaults();
  }
}

// A transition shows the outgoing clip's media past its out point and the
// incoming clip's before its in point. A trim at its cut moves those points
// no further into the media than leaves the transition its frames there.
TEST_F(TrimTest, TrimsAtATransitionLeaveItTheMediaItShows) {
  enum Command { kTrimPoints, kRipple, kNoRipple };
  struct Case {
    Command command;
    int32_t out, in;
    const char* after;
    int32_t outAfter, inAfter;
  };
  // Either clip has 10 frames of media past the cut; the transition shows 5.
  const Case cases[] = {
      {kTrimPoints, 8, 8, "V: C25 T10/5 C15", 5, 5},      // a roll
      {kTrimPoints, -8, -8, "V: C15 T10/5 C25", -5, -5},  // a roll the other way
      {kTrimPoints, 8, 0, "V: C25 T10/5 C20", 5, 0},
      {kTrimPoints, 0, -8, "V: C20 T10/5 C25", 0, -5},
      {kRipple, 8, 0, "V: C25 T10/5 C20", 5, 0},  // a clip's edge dragged
      {kRipple, 0, -8, "V: C20 T10/5 C25", 0, -5},
      {kNoRipple, 8, 0, "V: C25 T10/5 C15", 5, 0},
      {kNoRipple, 0, -8, "V: C15 T10/5 C25", 0, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.out) + "," +
                 std::to_string(c.in));
    Load("V: ");
    NLMediaObject a(edittest::kRate, "A", 0, 40, nullptr), b(edittest::kRate, "B", 0, 40, nullptr);
    Row(1)->AppendComponent(std::make_unique<NLSourceClip>(edittest::kRate, "A", 20, 10, &a, 1));
    Row(1)->AppendComponent(edittest::MakeItem("T10/5"));
    Row(1)->AppendComponent(std::make_unique<NLSourceClip>(edittest::kRate, "B", 20, 10, &b, 1));
    Row(1)->UpdatePositions();
    auto* transition = static_cast<NLTransition*>(Item(1, 2));
    int32_t out = c.out, in = c.in;
    if (c.command == kTrimPoints)
      editor->ApplyTrim({{1, 0, 20}}, &out, &in);
    else if (c.command == kRipple)
      editor->RippleTrim(1, 20, &out, &in);
    else
      editor->TrimNoRipple(1, 20, &out, &in);
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_EQ(out, c.outAfter);
    EXPECT_EQ(in, c.inAfter);
    EXPECT_TRUE(transition->Fits(10, 5));
    EXPECT_TRUE(Consistent()) << TimelineFaults();
    // The timeline goes before the media it plays.
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
  }
}

// ---- slip and slide ----

TEST_F(TrimTest, SlipMovesTheMediaUnderTheClip) {
  Load("V: C10 C10 | A: C10 C10");
  RoomEverywhere(10);
  LinkID id = document.registry.MakeNewLinkID();
  document.registry.Register(id, Item(1, 1));
  document.registry.Register(id, Item(2, 1));

  editor->Slip(Item(1, 1), 3, false);  // linked, but only this clip
  EXPECT_EQ(Sources(1), "C10@13 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@10");
  ASSERT_EQ(heard.Ranges().size(), 1u);
  EXPECT_EQ(heard.Ranges()[0].reason, kNoticePlaced);
  EXPECT_EQ(heard.Ranges()[0].time, 0);
  EXPECT_EQ(heard.Ranges()[0].extra, 10);
  app.Undo();
  EXPECT_EQ(Sources(1), "C10@10 C10@10");

  editor->Slip(Item(1, 1), -2, true);
  EXPECT_EQ(Sources(1), "C10@8 C10@10");
  EXPECT_EQ(Sources(2), "C10@8 C10@10");
  app.Undo();
  EXPECT_EQ(Sources(1), "C10@10 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@10");
  app.Redo();
  EXPECT_EQ(Sources(2), "C10@8 C10@10");
}

TEST_F(TrimTest, SlideMovesTheClipBetweenItsNeighbours) {
  Load("V: C10 C10 C10");
  RoomEverywhere(10);
  editor->Slide(Item(1, 2), 3, false);
  EXPECT_EQ(Timeline(), "V: C13 C10 C7");
  EXPECT_EQ(Sources(1), "C13@10 C10@10 C7@13");
  ASSERT_EQ(heard.Ranges().size(), 1u);
  EXPECT_EQ(heard.Ranges()[0].time, 0);
  EXPECT_EQ(heard.Ranges()[0].extra, 23);
  app.Undo();
  EXPECT_EQ(Sources(1), "C10@10 C10@10 C10@10");
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C13 C10 C7");

  heard.heard.clear();
  editor->Slide(Item(1, 2), -2, false);
  ASSERT_EQ(heard.Ranges().size(), 1u);
  EXPECT_EQ(heard.Ranges()[0].time, 11);
  EXPECT_EQ(heard.Ranges()[0].extra, 19);
}

// A slide may use up the gap beside the clip, which then leaves the row
// (a gap of no length stays nowhere) and comes back on Undo; it may not
// leave a clip without length.
TEST_F(TrimTest, ASlideUsesUpAGapButNoClip) {
  Load("V: C10 F3 C5 C10 F2 C4");
  RoomEverywhere(10);
  editor->Slide(Item(1, 3), -3, false);
  EXPECT_EQ(Timeline(), "V: C10 C5 C13 F2 C4");
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 F3 C5 C10 F2 C4");
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C10 C5 C13 F2 C4");
  editor->Slide(Item(1, 2), -10, false);  // the clip before would have no length
  EXPECT_EQ(Timeline(), "V: C10 C5 C13 F2 C4");
  editor->Slide(Item(1, 3), 2, false);  // the gap after it is used up
  EXPECT_EQ(Timeline(), "V: C10 C7 C13 C4");
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C5 C13 F2 C4");
}

// A slide leaves a neighbour a transition takes frames from a unit of its
// own besides them, or does not happen.
TEST_F(TrimTest, ASlideLeavesTransitionsTheirFrames) {
  struct Case {
    const char* before;
    int32_t clip, delta;
    const char* after;  // null: refused, the row as it was
  };
  const Case cases[] = {
      {"V: C20 T10/5 C20 T10/5 C20", 3, 14, "V: C34 T10/5 C20 T10/5 C6"},
      {"V: C20 T10/5 C20 T10/5 C20", 3, 15, nullptr},
      {"V: C20 T10/5 C20 T10/5 C20", 3, 16, nullptr},
      {"V: C20 T10/5 C20 T10/5 C20", 3, -16, nullptr},
      {"V: F20 T10/5 C20 C20", 3, -14, "V: F6 T10/5 C20 C34"},
      {"V: F20 T10/5 C20 C20", 3, -18, nullptr},  // a gap a transition leaves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " by " + std::to_string(c.delta));
    Load(c.before);
    RoomEverywhere(30);
    editor->Slide(Item(1, c.clip), c.delta, false);
    EXPECT_EQ(Timeline(), c.after ? c.after : c.before);
    EXPECT_TRUE(Consistent()) << TimelineFaults();
    app.Undo();
    EXPECT_EQ(Timeline(), c.before);
  }
}

// A slip or a slide that moves a clip's in or out point into its media
// leaves a transition there the frames it shows past that point: a slip
// goes as far as that, a slide that would go further does not happen.
TEST_F(TrimTest, SlipsAndSlidesLeaveTransitionsTheMediaTheyShow) {
  enum Command { kSlip, kSlide };
  struct Case {
    Command command;
    int32_t clip, delta;
    const char* after;  // the row, each item's length and source in point
  };
  // Every clip has 10 frames of media on either side; each transition
  // shows 5 past each clip's edge.
  const Case cases[] = {
      {kSlip, 1, 8, "C20@15 C10@0 C20@10 C10@0 C20@10"},
      {kSlip, 1, -8, "C20@2 C10@0 C20@10 C10@0 C20@10"},  // nothing before it
      {kSlip, 3, -8, "C20@10 C10@0 C20@5 C10@0 C20@10"},
      {kSlip, 3, 8, "C20@10 C10@0 C20@15 C10@0 C20@10"},
      {kSlide, 3, 4, "C24@10 C10@0 C20@10 C10@0 C16@14"},
      {kSlide, 3, 8, "C20@10 C10@0 C20@10 C10@0 C20@10"},
      {kSlide, 3, -8, "C20@10 C10@0 C20@10 C10@0 C20@10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.clip) + " by " +
                 std::to_string(c.delta));
    Load("V: ");
    NLMediaObject a(edittest::kRate, "A", 0, 40, nullptr), b(edittest::kRate, "B", 0, 40, nullptr),
        d(edittest::kRate, "D", 0, 40, nullptr);
    for (NLMediaObject* media : {&a, &b, &d}) {
      if (media != &a) Row(1)->AppendComponent(edittest::MakeItem("T10/5"));
      Row(1)->AppendComponent(
          std::make_unique<NLSourceClip>(edittest::kRate, "C", 20, 10, media, 1));
    }
    Row(1)->UpdatePositions();
    if (c.command == kSlip)
      editor->Slip(Item(1, c.clip), c.delta, false);
    else
      editor->Slide(Item(1, c.clip), c.delta, false);
    EXPECT_EQ(Sources(1), c.after);
    for (int32_t n : {2, 4}) EXPECT_TRUE(static_cast<NLTransition*>(Item(1, n))->Fits(10, 5)) << n;
    EXPECT_TRUE(Consistent()) << TimelineFaults();
    // The timeline goes before the media it plays.
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
  }
}

TEST_F(TrimTest, AClipAtARowEndDoesNotSlide) {
  Load("V: C10 C10");
  RoomEverywhere(10);
  CTask* before = app.held.get();
  editor->Slide(Item(1, 1), 3, false);  // nothing before it
  editor->Slide(Item(1, 2), 3, false);  // nothing after it
  EXPECT_EQ(Sources(1), "C10@10 C10@10");
  EXPECT_EQ(app.held.get(), before);
  EXPECT_TRUE(heard.Ranges().empty());

  // The task itself refuses a neighbour that is not on the row.
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, Row(1), 1, 0, -1, -1, Item(1, 2));
  NLSlideUndoTask task(53, location, Item(1, 1), nullptr, 3);
  task.Do();
  task.Undo();
  EXPECT_EQ(Sources(1), "C10@10 C10@10");
}

// ---- trim mode ----

TEST_F(TrimTest, ATrimModeWithOneTrimIsOneUndoStep) {
  Load("V: C10 C10");
  RoomEverywhere(10);
  editor->BeginTrimMode();
  Trim({{1, 0, 10}}, -3, -3);
  EXPECT_EQ(app.held, nullptr);  // held back while trim mode runs
  editor->EndTrimMode();
  EXPECT_FALSE(editor->IsTrimModeActive());
  EXPECT_EQ(Timeline(), "V: C7 C13");
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10");
  ASSERT_TRUE(app.Redo());
  EXPECT_EQ(Timeline(), "V: C7 C13");

  // A trim without ripple as well.
  Load("V: C10 C10");
  editor->BeginTrimMode();
  int32_t out = -3, in = 0;
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(39);
  editor->TrimNoRipple(1, 10, &out, &in);
  editor->EndUndoGroup();
  editor->EndTrimMode();
  EXPECT_EQ(Timeline(), "V: C7 F3 C10");
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10");
}

TEST_F(TrimTest, ATrimModeRunIsOneUndoStepEvenWhenAClipIsConsumed) {
  Load("V: C10 C10 C10 | A: C10 C10 C10");
  RoomEverywhere(10);
  monitor.outgoing = 1, monitor.incoming = 1;
  sequencer->SetCurrentTime(3, 0);
  std::vector<NLTrimPoint> points = {{1, 0, 20}, {2, 0, 20}};
  editor->BeginTrimMode();
  EXPECT_FALSE(Trim(points, -4, 0));
  monitor.outgoing = 5;
  sequencer->SetCurrentTime(17, 0);
  points = {{1, 0, 16}, {2, 0, 16}};
  // The clip the first trim shortened is consumed now; the answer is this
  // trim's: other components meet at the edit.
  EXPECT_TRUE(Trim(points, -6, 0));
  EXPECT_EQ(Timeline(), "V: C10 C10 | A: C10 C10");
  monitor.outgoing = 9;
  points = {{1, 0, 10}, {2, 0, 10}};
  EXPECT_FALSE(Trim(points, -2, 0));  // the clip before it now
  editor->EndTrimMode();
  EXPECT_EQ(Timeline(), "V: C8 C10 | A: C8 C10");

  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  EXPECT_EQ(Sources(1), "C10@10 C10@10 C10@10");
  EXPECT_EQ(monitor.outgoing, 1);  // as the run began
  EXPECT_EQ(sequencer->GetCurrentTime(), 3);
  ASSERT_TRUE(app.Redo());
  EXPECT_EQ(Timeline(), "V: C8 C10 | A: C8 C10");
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
}

TEST_F(TrimTest, TrimModePairsTrimsByTheirRow) {
  Load("V: C10 C10 | A: C10 C10");
  RoomEverywhere(10);
  editor->BeginTrimMode();
  Trim({{1, 0, 10}, {2, 0, 10}}, -2, -2);
  // The same rows in the other order: the groups' tasks are not in step.
  Trim({{2, 0, 8}, {1, 0, 8}}, -3, -3);
  editor->EndTrimMode();
  EXPECT_EQ(Timeline(), "V: C5 C15 | A: C5 C15");
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C10 | A: C10 C10");
  EXPECT_EQ(Sources(1), "C10@10 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@10");
}

TEST_F(TrimTest, TrimModeLeavesAnOlderTrimGroupAlone) {
  Load("V: C10 C10");
  RoomEverywhere(10);
  // A trim by dragging before trim mode: its group is the undo step.
  int32_t out = -2, in = -2;
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(39);
  editor->RippleTrim(1, 10, &out, &in);
  editor->EndUndoGroup();
  EXPECT_EQ(Timeline(), "V: C8 C12");
  // A trim in trim mode that does not clear the undo slot first.
  editor->BeginTrimMode();
  out = -3, in = -3;
  editor->BeginUndoGroup(39);
  editor->RippleTrim(1, 8, &out, &in);
  editor->EndUndoGroup();
  editor->EndTrimMode();
  EXPECT_EQ(Timeline(), "V: C5 C15");
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C8 C12");  // the trim-mode trim only
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C5 C15");
}

TEST_F(TrimTest, TrimModeDoesNotJoinTrimsAcrossOtherEdits) {
  Load("V: C10 C10 C10");
  RoomEverywhere(10);
  editor->BeginTrimMode();
  Trim({{1, 0, 20}}, -4, 0);
  editor->Slip(Item(1, 2), 2, false);  // another edit of the trimmed row
  Trim({{1, 0, 16}}, -6, 0);           // consumes the slipped clip
  editor->EndTrimMode();
  EXPECT_EQ(Timeline(), "V: C10 C10");
  app.Undo();  // only the last trim: the run was not one piece
  EXPECT_EQ(Timeline(), "V: C10 C6 C10");
  EXPECT_EQ(Sources(1), "C10@10 C6@12 C10@10");
}

TEST_F(TrimTest, TrimModeGivesTheMonitorItsEditStateBack) {
  int saved = 0, during = 0;
  struct Path {
    const char* name;
    int trims;  // how many trims the run makes
  };
  for (const Path& path : {Path{"no trim", 0}, Path{"one trim", 1}, Path{"a run", 3}}) {
    SCOPED_TRACE(path.name);
    Load("V: C10 C10");
    RoomEverywhere(10);
    monitor.state = &saved;
    monitor.disposed = 0;
    editor->BeginTrimMode();
    for (int k = 0; k < path.trims; ++k) {
      Trim({{1, 0, 10 - k}}, -1, -1);
      if (k == 0) {
        EXPECT_EQ(monitor.state, nullptr);  // set aside while the run goes on
      }
      monitor.state = &during;  // the monitor makes a new one
    }
    editor->EndTrimMode();
    EXPECT_EQ(monitor.state, &saved);
    EXPECT_EQ(monitor.disposed, path.trims > 0 ? 1 : 0);
  }

  // A run that cannot be joined gives it back too.
  Load("V: C10 C10 C10");
  RoomEverywhere(10);
  monitor.state = &saved;
  monitor.disposed = 0;
  editor->BeginTrimMode();
  Trim({{1, 0, 20}}, -1, 0);
  monitor.state = &during;
  editor->Slip(Item(1, 3), 1, false);
  Trim({{1, 0, 19}}, -1, 0);
  editor->EndTrimMode();
  EXPECT_EQ(monitor.state, &saved);
  EXPECT_EQ(monitor.disposed, 1);

  // A document closed while trim mode runs.
  Load("V: C10 C10");
  RoomEverywhere(10);
  monitor.state = &saved;
  monitor.disposed = 0;
  editor->BeginTrimMode();
  Trim({{1, 0, 10}}, -1, -1);
  monitor.state = &during;
  app.held.reset();
  editor.reset();
  EXPECT_EQ(monitor.state, &saved);
  EXPECT_EQ(monitor.disposed, 1);
}

}  // namespace

// A clip captured from an NTSC tape whose timecode starts at 01:00:00;00:
// its master counts drop-frame 29.97 frames (01:00:04;00 is frame 108012)
// and the clip placed in a 30 fps sequence counts the same time in the
// sequence's rate (108120). Its room in the media is measured in one rate:
// the clip's tail trims and it slips both ways within its 60 frames, and a
// trim past the media's end stops there.
TEST_F(TrimTest, ACapturedDropFrameClipTrimsAndSlipsWithinItsMedia) {
  Load("V: | A: ");
  NLMediaObject master(EditRate{2997, 100}, "Harbour", 108012, 60, nullptr);
  master.AddTracks(1, 1);
  master.AddTracks(1, 2);
  master.CreateSubclip();
  master.SetMaster(true);
  master.SetDropFrame(true);
  master.NLComponent::SetPhysStart(108012);
  master.NLComponent::SetPhysLength(60);
  editor->DropComponent(&master, 1, 0, 0, 2, false, false, false);
  editor->EndUndoGroup();
  ASSERT_EQ(Timeline(), "V: C60 | A: C60");
  NLComponent* clip = Item(1, 1);
  NLSourceClip* source = GetSourceClip(clip);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(Sources(1), "C60@108120");
  EXPECT_EQ(source->GetStart(), 108120);
  EXPECT_EQ(source->GetPhysStart(), 108120);
  EXPECT_EQ(source->GetPhysLength(), 60);
  EXPECT_EQ(clip->GetPhysStart(), 108120);

  NLTrackLookup& tracks = editor->GetTrackLookup();
  int32_t shorter = 0, longer = 0, copy = 0, gap = 0, earlier = 0, later = 0;
  ComputeLinkedTrimLimitsAtTail(document.registry, tracks, clip, &shorter, &longer, &copy, &gap,
                                false);
  EXPECT_EQ(shorter, 59);
  EXPECT_EQ(longer, 0);
  ComputeLinkedTrimLimitsAtHead(document.registry, tracks, clip, &earlier, &later, &gap, &copy,
                                false);
  EXPECT_EQ(earlier, 0);
  EXPECT_EQ(later, 59);

  // The tail four frames shorter.
  int32_t out = -4, in = 0;
  editor->RippleTrim(1, 60, &out, &in);
  EXPECT_EQ(out, -4);
  EXPECT_EQ(Sources(1), "C56@108120");

  // Four frames of media after the out point now, none before the in point.
  ComputeLinkedSlipLimits(document.registry, tracks, clip, &earlier, &later, false);
  EXPECT_EQ(earlier, 0);
  EXPECT_EQ(later, 4);
  editor->Slip(clip, 3, false);
  EXPECT_EQ(Sources(1), "C56@108123");
  EXPECT_EQ(source->GetStart(), 108123);
  ComputeLinkedSlipLimits(document.registry, tracks, clip, &earlier, &later, false);
  EXPECT_EQ(earlier, 3);
  EXPECT_EQ(later, 1);
  editor->Slip(clip, -2, false);
  EXPECT_EQ(Sources(1), "C56@108121");

  // Ten frames longer asked for: the media has three left (the mouse's
  // trim stops at the limit above; the editor's own trim clamps).
  ComputeLinkedTrimLimitsAtTail(document.registry, tracks, clip, &shorter, &longer, &copy, &gap,
                                false);
  EXPECT_EQ(longer, 3);
  out = 10, in = 0;
  editor->TrimNoRipple(1, 56, &out, &in);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(Sources(1), "C59@108121");
  ComputeLinkedTrimLimitsAtTail(document.registry, tracks, clip, &shorter, &longer, &copy, &gap,
                                false);
  EXPECT_EQ(longer, 0);
  EXPECT_EQ(Timeline(), "V: C59 | A: C60");
}
