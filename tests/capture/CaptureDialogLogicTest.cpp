// The capture dialog's rules: buttons enabled as the deck and the range
// allow, readouts of free space beyond 4 GB, keys that never close it,
// fields checked when left, and the shuttle slider driving the deck.
#include <gtest/gtest.h>

#include "support/TestPaths.h"
#include "DVTestBench.h"
#include "capture/CCaptureDialogLogic.h"
#include "dvlib/DeckControl.h"
#include "system/DiskSpace.h"
#include "ui/testing/UiTestApp.h"

namespace {

using D = CCaptureDialogLogic;

struct BigDisk : sys::FreeSpaceSource {
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->freeBytes = 3ull << 30;  // 3 GiB: past what 32 bits of bytes hold
    out->totalBytes = 8ull << 30;
    out->sectorSize = 512;
    return 0;
  }
};

struct Fixture {
  explicit Fixture(bool pal = true) : b(pal) {
    b.DeckWithTape(60).SetPosition(300);
    sys::SetFreeSpaceSource(&disk);
    NLRecordDocDV::Services s;
    s.idle = [this] { b.Run(15); };
    doc = std::make_unique<NLRecordDocDV>(pal, b.Path(""), s, 3);
    doc->OpenDevice();
    D::Services ds;
    ds.deckFrame = [this] { return frame; };
    ds.message = [this](long a, long m) { messages.emplace_back(a, m); };
    dialog = std::make_unique<D>(doc.get(), ds);
    dialog->Init();
  }
  ~Fixture() { sys::ResetFreeSpaceSource(); }
  dvtest::Bench b;
  BigDisk disk;
  std::unique_ptr<NLRecordDocDV> doc;
  std::unique_ptr<D> dialog;
  int32_t frame = 90000 + 250;
  std::vector<std::pair<long, long>> messages;
};

}  // namespace

TEST(CaptureDialogLogic, ButtonsFollowTheDeckAndTheRange) {
  Fixture f;
  D& d = *f.dialog;
  EXPECT_NE(d.Text(D::kFreeSpace).find("3.00"), std::string::npos);
  EXPECT_EQ(d.Text(D::kCaptureTime), "00:14:58:19");  // 3 GiB at 140 KB a frame
  EXPECT_TRUE(d.Enabled(D::kBatchCapture));
  for (int id : {D::kCaptureNow, D::kCaptureRange, D::kPlayInOut, D::kLogClip})
    EXPECT_FALSE(d.Enabled(id)) << id;
  EXPECT_FALSE(d.Command(D::kCaptureRange));  // no deck yet

  EXPECT_TRUE(d.Command(D::kMarkIn));
  f.frame += 100;
  EXPECT_TRUE(d.Command(D::kMarkOut));
  EXPECT_EQ(d.Text(D::kInField), "01:00:10:00");
  EXPECT_EQ(d.Text(D::kDuration), "00:00:04:00");
  EXPECT_FALSE(d.Enabled(D::kCaptureRange));  // a range, but no deck
  d.DeckState(2, 6, 100, true);
  EXPECT_TRUE(d.DeckConnected());
  for (int id : {D::kCaptureNow, D::kCaptureRange, D::kPlayInOut, D::kLogClip, D::kSeekIn})
    EXPECT_TRUE(d.Enabled(id)) << id;
  d.DeckState(2, 3, 110, true);  // a status other than 6 is checked every 20 ticks only
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
  d.DeckState(2, 3, 120, true);
  EXPECT_FALSE(d.Enabled(D::kCaptureNow));
  EXPECT_FALSE(d.Command(D::kCaptureNow));
  EXPECT_TRUE(d.Command(D::kClearIn));
  EXPECT_EQ(d.Text(D::kInField), "");
  EXPECT_FALSE(d.Enabled(D::kCaptureRange));
  EXPECT_FALSE(d.Enabled(D::kSeekIn));
  // A camera's live pictures (tape state 1): no range to find on a tape,
  // but Capture Now takes them as they come.
  d.DeckState(1, 0, 200, true);
  EXPECT_FALSE(d.DeckConnected());
  EXPECT_FALSE(d.Command(D::kSeekOut));
  EXPECT_FALSE(d.Enabled(D::kLogClip));
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
  // No deck at all: nothing to capture, without waiting for the next check.
  d.DeckState(2, 6, 205, false);
  EXPECT_FALSE(d.DeckConnected());
  EXPECT_FALSE(d.Enabled(D::kCaptureNow));
  EXPECT_FALSE(d.Command(D::kCaptureNow));
}

// Play given from the window turns Capture Now on at once, not at the next
// check of the deck's status: a click on it right after Play is taken while
// the deck runs up. Pause given from the window turns it off as at once.
TEST(CaptureDialogLogic, CaptureNowFollowsPlayGivenFromTheWindowAtOnce) {
  Fixture f;
  D& d = *f.dialog;
  d.DeckState(2, 3, 100, true);  // paused, its status checked
  ASSERT_FALSE(d.Enabled(D::kCaptureNow));
  d.DeckCommanded(true, 105);
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
  // The deck still runs up: its status is checked again 20 ticks on.
  d.DeckState(2, 3, 110, true);
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
  d.DeckState(2, 6, 125, true);
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
  d.DeckCommanded(false, 130);
  EXPECT_FALSE(d.Enabled(D::kCaptureNow));
  EXPECT_FALSE(d.Command(D::kCaptureNow));
  // Without a tape the window's commands decide nothing.
  d.DeckState(1, 0, 200, true);
  d.DeckCommanded(false, 205);
  EXPECT_TRUE(d.Enabled(D::kCaptureNow));
}

TEST(CaptureDialogLogic, KeysNeverCloseTheDialog) {
  Fixture f;
  struct Case {
    D::DialogKey key;
    int focus;
    D::KeyRoute route;
  } cases[] = {{D::kEnter, 0, D::kKeyConsumed},
               {D::kEscape, 0, D::kKeyConsumed},
               {D::kSpace, 0, D::kKeyToPanel},
               {D::kLeft, D::kBatchCapture, D::kKeyToPanel},
               {D::kOther, 0, D::kKeyAccelerator},
               {D::kEnter, D::kClipName, D::kKeyFocusDisplayMode},
               {D::kEnter, D::kOutField, D::kKeyFocusDisplayMode},
               {D::kLeft, D::kInField, D::kKeyNormal},
               {D::kEscape, D::kNote, D::kKeyNormal}};
  for (const Case& c : cases) EXPECT_EQ(f.dialog->Key(c.key, c.focus), c.route) << c.key << " " << c.focus;
}

TEST(CaptureDialogLogic, FieldsAreCheckedWhenLeft) {
  Fixture f(false);
  D& d = *f.dialog;
  EXPECT_FALSE(d.FieldLeft(D::kClipName, "a/b"));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(d.FocusRequest(), D::kClipName);
  EXPECT_TRUE(d.FieldLeft(D::kClipName, "Interview 2"));
  EXPECT_EQ(d.Text(D::kClipName), "Interview 2");
  EXPECT_TRUE(d.FieldLeft(D::kInField, "01:00:10;02"));
  EXPECT_EQ(d.Text(D::kInField), "01:00:10;02");
  EXPECT_FALSE(d.FieldLeft(D::kOutField, "soon"));
  EXPECT_TRUE(d.FieldLeft(D::kDuration, "00:00:02;00"));
  EXPECT_EQ(f.doc->Range().duration, 60);
}

// A timecode field takes only a time of the tape, and says so when it
// refuses one: a text typed into the old one, a field out of its range or a
// frame drop-frame timecode skips leaves the point as it was.
TEST(CaptureDialogLogic, ATimecodeFieldRefusesWhatIsNotATimeAndSaysSo) {
  Fixture f(false);
  D& d = *f.dialog;
  ASSERT_TRUE(d.FieldLeft(D::kInField, "01:00:10;02"));
  const int32_t in = f.doc->Range().in;
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"01:00:101:00:12;00:11;29", false}, {"01:00:12;00:11;29", false}, {"01:61:00;00", false},
      {"01:00:60;00", false},              {"01:00:10;30", false},       {"01:01:00;00", false},
      {"01:01:00;02", true},               {"24:00:00;00", false},       {"1:00:11;29", true},
      {"", false},                         {"01::00;00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = f.messages.size();
    EXPECT_EQ(d.FieldLeft(D::kInField, c.text), c.taken);
    EXPECT_EQ(f.messages.size(), before + (c.taken ? 0 : 1));
    if (!c.taken) {
      EXPECT_EQ(f.doc->Range().in, in);
      EXPECT_EQ(d.FocusRequest(), D::kInField);
    }
    ASSERT_TRUE(d.FieldLeft(D::kInField, "01:00:10;02"));
  }
}

// An in point typed after the out point moves the out point on, keeping the
// duration, rather than being put back before the out point in silence.
TEST(CaptureDialogLogic, AnInPointTypedAfterTheOutMovesTheOut) {
  Fixture f(false);
  D& d = *f.dialog;
  ASSERT_TRUE(d.FieldLeft(D::kInField, "01:00:10;00"));
  ASSERT_TRUE(d.FieldLeft(D::kOutField, "01:00:12;00"));
  ASSERT_EQ(f.doc->Range().duration, 60);
  EXPECT_TRUE(d.FieldLeft(D::kInField, "01:00:20;00"));
  EXPECT_EQ(d.Text(D::kInField), "01:00:20;00");
  EXPECT_EQ(d.Text(D::kOutField), "01:00:22;00");
  EXPECT_EQ(f.doc->Range().duration, 60);
}

TEST(CaptureDialogLogic, TheShuttleDrivesTheDeckAndPausesWhenLetGo) {
  Fixture f;
  D& d = *f.dialog;
  d.ShuttleMoved(65);
  f.b.Run(1000);
  int16_t mode = kDeckUnknown;
  GetTransportMode(f.doc->Device().Handle(), &mode);
  EXPECT_EQ(mode, kDeckPlay);
  d.ShuttleEnded();
  f.b.Run(1000);
  GetTransportMode(f.doc->Device().Handle(), &mode);
  EXPECT_EQ(mode, kDeckPlayPause);
  EXPECT_EQ(d.ShuttlePosition(), 0);
}

// A point typed past the end of the tape's recording (as the deck tells
// it) is refused, saying where the tape ends; so is a clip logged past it.
// A deck that cannot tell refuses nothing.
TEST(CaptureDialogLogic, APointPastTheTapesEndIsRefusedSayingWhereItEnds) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the messages' texts
  Fixture f;  // a 60 s recording from 01:00:00:00
  std::vector<std::string> told;
  bool deckTells = true;
  D::Services ds;
  ds.message = [&](long a, long m) { f.messages.emplace_back(a, m); };
  ds.tapeEnd = [&] { return deckTells ? f.doc->Device().TapeEnd() : capture::kUnset; };
  ds.tell = [&](const std::string& text) { told.push_back(text); };
  D d(f.doc.get(), ds);
  d.Init();
  EXPECT_EQ(f.doc->Device().TapeEnd(), 25 * 3659 + 24);
  struct Case {
    int field;
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {D::kInField, "01:00:10:00", true},
      {D::kOutField, "01:09:10:00", false},  // nine minutes on a one-minute tape
      {D::kOutField, "01:01:00:00", true},   // the out point follows the last frame
      {D::kDuration, "00:09:00:00", false},
      {D::kInField, "01:02:00:00", false},
      {D::kOutField, "01:00:20:00", true},
      {D::kInField, "01:00:55:00", false},  // it would move the out point past the end
      {D::kInField, "01:00:30:00", true},   // the out point moves to 01:00:40:00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    told.clear();
    const capture::CaptureRange before = f.doc->Range();
    EXPECT_EQ(d.FieldLeft(c.field, c.text), c.taken);
    if (c.taken) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.text), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("ends at 01:00:59:24"), std::string::npos) << told[0];
    EXPECT_EQ(f.doc->Range().in, before.in);
    EXPECT_EQ(f.doc->Range().out, before.out);
    EXPECT_EQ(d.FocusRequest(), c.field);
  }
  told.clear();
  EXPECT_TRUE(d.RangeOnTape());
  f.doc->SetRange(25 * 3620, 25 * (3600 + 540));  // as a range set some other way
  EXPECT_FALSE(d.RangeOnTape());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("01:09:00:00"), std::string::npos) << told[0];
  deckTells = false;
  EXPECT_TRUE(d.RangeOnTape());
  EXPECT_TRUE(d.FieldLeft(D::kOutField, "01:09:10:00"));
}
