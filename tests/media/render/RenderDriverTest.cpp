// The render driver over a target and a renderer of the test's own: the
// free-space rule, the clean-up on every way out, the abort, the progress.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Failure.h"
#include "media/render/NLRenderer.h"

namespace {

// Runs NLRenderer::BeginRender against in-memory fakes and checks what it asks for, how often and
// in what order. The target answers from plain fields and logs the picture and sound requests; the
// host counts dialogs, time changes, space measurements and abort polls; the renderer notes the
// frames it was given and how the output ended. Driven ties the three together and turns a thrown
// CTCLException into a returned code. A test sets the fields, calls Render, then reads the logs,
// which keep growing if one Driven renders twice.
class FakeTarget : public NLRenderTarget {
 public:
  EditRate GetRate() const override { return rate; }
  int32_t GetLength() const override { return length; }
  // Returns the first edge past t, so edges must be in ascending order; -1 means no change is
  // left.
  int32_t NextChange(int32_t t, uint32_t) override {
    for (int32_t e : edges)
      if (e > t) return e;
    return -1;
  }
  bool IsPlainRun(int32_t t) override { return plainBefore > t; }
  NLRenderSample GetVideo(int16_t kind, int32_t t, int32_t n) override {
    // Fails before the request is logged, so asked holds only the requests that were answered.
    if (t == failAt) FailWithError(-36);
    asked.push_back({kind, t, n});
    NLRenderSample s;
    s.kind = kind == kRenderKindRun ? kRenderKindRun : kRenderKindStored;
    return s;
  }
  Movie GetSound(int32_t t, int32_t n) override {
    chunks.push_back({0, t, n});
    return nullptr;
  }
  struct Ask {
    int16_t kind;
    int32_t t, n;
  };
  EditRate rate{30, 1};
  int32_t length = 100;
  std::vector<int32_t> edges;
  int32_t plainBefore = -1;
  int32_t failAt = -1;
  std::vector<Ask> asked, chunks;
};

// Counts itself in and out through alive_, so a count of 0 after a render shows that no dialog was
// left open.
class FakeProgress : public NLRenderProgress {
 public:
  explicit FakeProgress(int* alive, std::vector<double>* fractions)
      : alive_(alive), fractions_(fractions) {
    ++*alive_;
  }
  ~FakeProgress() override { --*alive_; }
  void SetPhase(long, int16_t kind, double fraction, const std::string&) override {
    // Drops the closing 1.0, which leaves only the reports made on the way.
    if (kind == 1 && fraction < 1.0) fractions_->push_back(fraction);
  }
  int* alive_;
  std::vector<double>* fractions_;
};

class FakeHost : public NLRenderHost {
 public:
  std::unique_ptr<NLRenderProgress> NewProgressDialog() override {
    return std::make_unique<FakeProgress>(&dialogs, &fractions);
  }
  int32_t GetCurrentTime() override { return current; }
  void SetCurrentTime(int32_t t) override {
    current = t;
    ++timeChanges;
  }
  void BeginTimeTracking() override { ++tracking; }
  void EndTimeTracking() override { --tracking; }
  int64_t FreeKilobytes(const std::string&) override {
    ++measures;
    return freeKB;
  }
  // True at exactly one poll, so a declined abort is not raised again; the default -1 is never
  // reached by counting up.
  bool UserAborted() override { return ++polls == abortAtPoll; }
  bool ConfirmAbort(long) override {
    ++confirms;
    return confirm;
  }
  int dialogs = 0, tracking = 0, measures = 0, polls = 0, abortAtPoll = -1, confirms = 0,
      timeChanges = 0;
  bool confirm = true;
  int32_t current = 777;
  int64_t freeKB = 1 << 30;
  std::vector<double> fractions;
};

class FakeRenderer : public NLRenderer {
 public:
  // IsBusy is sampled here because the test gets control back only once BeginRender has ended.
  void Open() override {
    NLRenderer::Open();
    busyWhileOpen = IsBusy();
  }
  void Discard() override { ++discards; }
  void Close() override {
    NLRenderer::Close();
    ++closes;
  }
  // Logs one entry per stretch, not per frame: a run of 25 from frame 0 adds a single 0 and passes
  // 25 as the limit.
  void RenderVideoFrame(NLRenderSample& s, int32_t t, int32_t n) override {
    NLRenderer::RenderVideoFrame(s, t, n);
    frames.push_back(t);
    SetAudioLengthLimit(t + n);
  }
  bool busyWhileOpen = false;
  int discards = 0, closes = 0;
  std::vector<int32_t> frames;
};

struct Driven {
  FakeTarget target;
  FakeHost host;
  FakeRenderer renderer;
  Driven() { renderer.SetHost(&host); }
  // An aborted render also returns 0, so WasAborted is needed to tell it from a finished one.
  long Render(int32_t length, uint32_t flags) {
    try {
      renderer.BeginRender(target, "/tmp/out.mov", 0, length, flags);
    } catch (const CTCLException& e) {
      return e.error;
    }
    return 0;
  }
};

// The four endings share one set of checks: not busy, no dialog, tracking balanced and the time
// back at 777. Only the finished render is closed; the other three are discarded, once each.
TEST(RenderDriver, EveryWayOutPutsTheProgramBackAsItWas) {
  struct Case {
    const char* what;
    int32_t failAt;
    int64_t freeKB;
    int abortAtPoll;
    long error;
    bool closed;
  } cases[] = {
      {"finished", -1, 1 << 30, -1, 0, true},
      {"failed frame", 20, 1 << 30, -1, -36, false},
      {"disk full", -1, 9999, -1, dskFulErr, false},
      {"aborted", -1, 1 << 30, 5, 0, false},
  };
  for (const Case& c : cases) {
    Driven run;
    run.target.failAt = c.failAt;
    run.host.freeKB = c.freeKB;
    run.host.abortAtPoll = c.abortAtPoll;
    EXPECT_EQ(run.Render(50, kRenderNoAudio), c.error) << c.what;
    EXPECT_TRUE(run.renderer.busyWhileOpen) << c.what;
    EXPECT_FALSE(run.renderer.IsBusy()) << c.what;
    EXPECT_EQ(run.host.dialogs, 0) << c.what;
    EXPECT_EQ(run.host.tracking, 0) << c.what;
    EXPECT_EQ(run.host.current, 777) << c.what;
    EXPECT_EQ(run.renderer.closes, c.closed ? 1 : 0) << c.what;
    EXPECT_EQ(run.renderer.discards, c.closed ? 0 : 1) << c.what;
    EXPECT_EQ(run.renderer.WasAborted(), c.abortAtPoll > 0) << c.what;
  }
}

// With single frames the measurements fall at frames 0, 31 and 62, so 31 frames need one, 32 need
// two and 63 need three.
TEST(RenderDriver, MeasuresFreeSpaceBeforeTheFirstFrameThenAfterThirtyMore) {
  for (auto [length, measures] : {std::pair{1, 1}, std::pair{31, 1}, std::pair{32, 2},
                                  std::pair{62, 2}, std::pair{63, 3}}) {
    Driven run;
    EXPECT_EQ(run.Render(length, kRenderNoAudio | kRenderSilent), 0);
    EXPECT_EQ(run.host.measures, measures) << length;
  }
}

TEST(RenderDriver, SilentRendersLeaveTheTimeAndShowNoDialog) {
  Driven run;
  EXPECT_EQ(run.Render(40, kRenderNoAudio | kRenderSilent), 0);
  EXPECT_EQ(run.host.timeChanges, 0);
  EXPECT_TRUE(run.host.fractions.empty());
  EXPECT_EQ(run.renderer.frames.size(), 40u);
}

// Frame 0 reports 1/40, frame 10 reports 11/40, and so on up to frame 30.
TEST(RenderDriver, SingleStoredFramesReportEveryTenthFrame) {
  Driven run;
  EXPECT_EQ(run.Render(40, kRenderNoAudio), 0);
  EXPECT_EQ(run.host.fractions, (std::vector<double>{1 / 40.0, 11 / 40.0, 21 / 40.0, 31 / 40.0}));
}

TEST(RenderDriver, ADeclinedAbortGoesOnWithTheNextFrame) {
  Driven run;
  run.host.abortAtPoll = 3;
  run.host.confirm = false;
  EXPECT_EQ(run.Render(10, kRenderNoAudio | kRenderConfirmAbort), 0);
  EXPECT_EQ(run.host.confirms, 1);
  EXPECT_FALSE(run.renderer.WasAborted());
  EXPECT_EQ(run.renderer.frames.size(), 10u);
}

// Frames 0 to 24 are one request and frames 25 to 39 are fifteen single ones, which makes 16.
TEST(RenderDriver, PlainStretchesGoAsOneRunUpToTheNextChange) {
  Driven run;
  run.target.edges = {25, 40};
  run.target.plainBefore = 25;
  EXPECT_EQ(run.Render(40, kRenderNoAudio | kRenderSilent), 0);
  ASSERT_EQ(run.target.asked.size(), 16u);
  EXPECT_EQ(run.target.asked[0].kind, kRenderKindRun);
  EXPECT_EQ(run.target.asked[0].n, 25);
  EXPECT_EQ(run.target.asked[1].t, 25);
  EXPECT_EQ(run.target.asked[1].n, 1);
}

// The edges cut the range into 0-1, 1-2 and 2-10. The two one-frame stretches are asked as stored
// frames unless kRenderRuns is set; the last is a run of 8 either way.
TEST(RenderDriver, AStretchOfOneStoredFrameIsAskedAsThatFrame) {
  struct Case {
    uint32_t flags;
    int16_t first;  // the kind asked for each one-frame stretch
  };
  for (const Case& c : {Case{0, kRenderKindStored}, Case{kRenderRuns, kRenderKindRun}}) {
    Driven run;
    run.target.edges = {1, 2, 10};
    run.target.plainBefore = 100;
    EXPECT_EQ(run.Render(10, kRenderNoAudio | kRenderSilent | c.flags), 0);
    ASSERT_EQ(run.target.asked.size(), 3u) << c.flags;
    EXPECT_EQ(run.target.asked[0].kind, c.first) << c.flags;
    EXPECT_EQ(run.target.asked[1].kind, c.first) << c.flags;
    EXPECT_EQ(run.target.asked[2].kind, kRenderKindRun) << c.flags;
    EXPECT_EQ(run.target.asked[2].n, 8) << c.flags;
    EXPECT_EQ(run.renderer.frames, (std::vector<int32_t>{0, 1, 2})) << c.flags;
  }
}

// 29.97 rounds to 30 frames a chunk, so 100 frames start chunks at 0, 30, 60 and 90. The last has
// just 10 frames left and gets no extra one.
TEST(RenderDriver, SoundGoesInChunksOfASecondAtTheDropFrameRate) {
  Driven run;
  run.target.rate = EditRate{2997, 100};
  EXPECT_EQ(run.Render(100, kRenderSilent), 0);
  ASSERT_EQ(run.target.chunks.size(), 4u);
  // Each chunk's sound is asked with one frame more, within the range.
  EXPECT_EQ(run.target.chunks[0].t, 0);
  EXPECT_EQ(run.target.chunks[0].n, 31);
  EXPECT_EQ(run.target.chunks[1].t, 30);
  EXPECT_EQ(run.target.chunks[3].t, 90);
  EXPECT_EQ(run.target.chunks[3].n, 10);
  // The volume is measured for every chunk of sound (after the pictures'
  // four measurements).
  EXPECT_EQ(run.host.measures, 4 + 4);
}

TEST(RenderDriver, ASteppedRenderIsNamedForWhatItIs) {
  Driven run;
  EXPECT_EQ(run.Render(5, kRenderNoAudio | kRenderSilent | kRenderStepped), 0);
  EXPECT_TRUE(run.renderer.IsSteppedRender());
  EXPECT_EQ(run.renderer.IsAudioRender(), run.renderer.IsSteppedRender());
  // The same renderer is used again to show that the stepped state does not carry over into the
  // next render.
  EXPECT_EQ(run.Render(5, kRenderNoAudio | kRenderSilent), 0);
  EXPECT_FALSE(run.renderer.IsSteppedRender());
  // An empty range is refused by a throw, which Render hands back as the code.
  EXPECT_EQ(run.Render(0, kRenderSilent), kRenderCancelled);
}

}  // namespace
