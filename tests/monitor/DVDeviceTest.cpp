// The monitors' play to the DV device, on the simulated bus in virtual
// time: what a pane plays out is what the deck records, frame for frame.
#include <gtest/gtest.h>

#include "MonitorWindowFixture.h"
#include "../platform/dv/PrintMovieSupport.h"
#include "../platform/dv/SimTestSupport.h"
#include "app/DVDriver.h"
#include "monitor/PrintToTape.h"
#include "monitor/TrimDisplay.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"

namespace {

using printtest::PrintBench;
using printtest::SameVideo;

class MonitorDVDeviceTest : public monitortest::MonitorWindowFixture {
 protected:
  MonitorDVDeviceTest() : MonitorWindowFixture("MonitorDVDeviceTest") {}
  void SetUp() override {
    MonitorWindowFixture::SetUp();
    gDVDriverHeld = false;
    OpenMonitorWindow();
    ui::PumpEvents();
  }
  void TearDown() override {
    if (view_) view_->Source()->ClearClip();
    MonitorWindowFixture::TearDown();
    GiveBackDVDriver();
  }

  // The print-to-tape dialog answered: Print, with the deck started by the
  // program or not (the tests' decks record already).
  void AnswerPrint(bool startDeck) {
    ui_->Runner().Add([startDeck](CDialog& d) {
      if (auto* box = dynamic_cast<CButton*>(d.GetDlgItem(kCtlPrintRecord)))
        box->SetCheck(startDeck ? 1 : 0);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
  }
  dv::SimDeck& RecordingDeck(bool pal) {
    dv::SimDeckProfile profile;
    profile.pal = pal;
    dv::SimDeck& deck = bus_.Deck(profile);
    deck.SetPosition(3000);
    deck.PressRecord();
    return deck;
  }
  // The frames the deck recorded that are not its own filler (the first
  // synthetic picture it records while nothing is sent) nor the last frame
  // sent again by the driver when no new one came in time.
  static std::vector<std::vector<uint8_t>> Sent(const dv::SimDeck& deck, bool pal) {
    const std::vector<uint8_t> filler = PrintBench::DVFrame(pal, 0);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [pos, bytes] : deck.CurrentTape()->Recorded()) {
      if (SameVideo(bytes.data(), filler.data(), pal)) continue;
      if (!out.empty() && SameVideo(bytes.data(), out.back().data(), pal)) continue;
      out.push_back(bytes);
    }
    return out;
  }

  dvsim::Bus bus_;
  PrintBench bench_;
};

// A DV clip in the source pane: Shift with the play-in-to-out button sends,
// once print to tape's dialog is answered, its marked frames as they are,
// the print command the marked range (out unset: to the end); the driver
// taken for them is given back.
TEST_F(MonitorDVDeviceTest, TheSourcePanePlaysItsMarkedFramesOutToTheDeck) {
  dv::SimDeck& deck = RecordingDeck(true);
  Movie m = bench_.NewMovieFile("clip.mov");
  bench_.AddDVTrack(m, true, 20);
  CSourceMonitor* source = view_->Source();
  ASSERT_TRUE(source->ShowClip(m, "clip", 25, 1, 0, 20, 360, 288));
  source->SetMarks(5, 10, 0, true, false);
  // Shift held over the source pane's play-in-to-out button (the third):
  // print to tape's dialog asks first.
  const CPoint playInToOut(6 + 50 + 11, 21 + 240 + 23 + 11);
  AnswerPrint(false);
  ui_->Script().KeyDown("Shift+F24").Click(view_, playInToOut).Run();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->LastPrintResult(), 0);
  EXPECT_FALSE(gDVDriverHeld);
  std::vector<std::vector<uint8_t>> got = Sent(deck, true);
  ASSERT_EQ(got.size(), 5u);
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_TRUE(SameVideo(got[k].data(), PrintBench::DVFrame(true, 5 + int64_t(k)).data(), true)) << k;

  source->SetMarks(16, -1, 0, true, false);
  AnswerPrint(false);
  ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr));
  got = Sent(deck, true);
  ASSERT_EQ(got.size(), 9u);
  for (size_t k = 5; k < got.size(); ++k)
    EXPECT_TRUE(SameVideo(got[k].data(), PrintBench::DVFrame(true, 11 + int64_t(k)).data(), true)) << k;
}

// Without a deck nothing goes out and the pane says so; it still plays in
// the monitor afterwards.
TEST_F(MonitorDVDeviceTest, WithoutADeckThePrintFailsAndThePaneStillPlays) {
  Movie m = bench_.NewMovieFile("clip.mov");
  bench_.AddDVTrack(m, true, 10);
  CSourceMonitor* source = view_->Source();
  ASSERT_TRUE(source->ShowClip(m, "clip", 25, 1, 0, 10, 360, 288));
  view_->Director()->ActivatePane(1);
  AnswerPrint(false);
  ui_->Answers().AnswerMessageBox(IDOK);  // what went wrong is told
  ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr));
  EXPECT_NE(source->LastPrintResult(), 0);
  EXPECT_EQ(ui_->Answers().Remaining(), 0u) << "the failure was not told";
  EXPECT_FALSE(gDVDriverHeld);
  source->DoTransportCommand(kCmdPlay);
  EXPECT_TRUE(source->IsPlaying());
  source->Stop(true);
}

// The programme goes out at the full frame size from the program pane's
// marks, and trim mode's play to the device sends the play range about the
// edit.
TEST_F(MonitorDVDeviceTest, TheProgrammeAndTrimModesPlayRangeGoOutToTheDeck) {
  Row(1, "A0:30 B30:30");
  root_.GetTrack(1)->SetPatched(true);
  CoverWholeSources();
  MakeEditors();
  dv::SimDeck& deck = RecordingDeck(false);
  CProgramMonitor* program = view_->Program();
  ASSERT_TRUE(program->BuildMovie(&root_, sequencer_.get(), 320, 240, kVideoScale, kFrame, 48000));
  program->SetMarks(20, 32, 0, true, false);
  AnswerPrint(false);
  ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(program->LastPrintResult(), 0);
  std::vector<std::vector<uint8_t>> got = Sent(deck, false);
  EXPECT_EQ(got.size(), 12u);

  // Trim mode at the edit (frame 30) with a play range of 10 sends 20.
  ASSERT_NO_FATAL_FAILURE(EnterTrimMode({}, 30));
  trim_->CommitPlayRange(10);
  const size_t before = got.size();
  ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(Sent(deck, false).size(), before + 20);
}

// The whole programme printed with no marks: the dialog counts every frame
// (drop-frame with ';' when the programme counts so), and the deck
// records every frame once, the last one too.
TEST_F(MonitorDVDeviceTest, TheWholeProgrammeGoesToTapeToItsLastFrame) {
  Row(1, "A0:30 B30:31");
  root_.GetTrack(1)->SetPatched(true);
  CoverWholeSources();
  MakeEditors();
  dv::SimDeck& deck = RecordingDeck(false);
  CProgramMonitor* program = view_->Program();
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop-frame" : "non-drop");
    root_.SetDropFrame(drop);
    ASSERT_TRUE(
        program->BuildMovie(&root_, sequencer_.get(), 320, 240, kVideoScale, kFrame, 48000));
    const size_t before = Sent(deck, false).size();
    std::string range;
    ui_->Runner().Add([&](CDialog& d) {
      range = d.GetDlgItemText(kCtlPrintRange);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(program->LastPrintResult(), 0);
    EXPECT_EQ(range, drop ? "00:00:00;00 to 00:00:02;01 (61 frames)"
                          : "00:00:00:00 to 00:00:02:01 (61 frames)");
    EXPECT_EQ(Sent(deck, false).size(), before + 61);
  }
}

// Print to tape with its dialog: the range is named, the program puts the
// stopped deck into record for the print and stops it after; a deck that
// will not record (a protected tape) is told of and nothing goes out;
// cancelling sends nothing.
TEST_F(MonitorDVDeviceTest, PrintToTapeRecordsOnTheDeckItStartsAndTellsARefusal) {
  struct Case {
    const char* name;
    bool protect, cancel;
    size_t sent;
    bool told;
  } cases[] = {
      {"a deck that records", false, false, 4, false},
      {"a protected tape", true, false, 0, true},
      {"cancelled", false, true, 0, false},
  };
  dv::SimDeckProfile profile;
  profile.pal = true;
  dv::SimDeck& deck = bus_.Deck(profile);
  deck.SetPosition(3000);
  Movie m = bench_.NewMovieFile("clip.mov");
  bench_.AddDVTrack(m, true, 20);
  CSourceMonitor* source = view_->Source();
  ASSERT_TRUE(source->ShowClip(m, "clip", 25, 1, 0, 20, 360, 288));
  view_->Director()->ActivatePane(1);
  source->SetMarks(5, 9, 0, true, false);
  for (const Case& c : cases) {
    deck.CurrentTape()->writeProtected = c.protect;
    const size_t before = Sent(deck, true).size();
    std::string range;
    ui_->Runner().Add([&](CDialog& d) {
      range = d.GetDlgItemText(kCtlPrintRange);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(c.cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    });
    if (c.told) ui_->Answers().AnswerMessageBox(IDOK);
    ASSERT_TRUE(view_->OnCmdMsg(ID_PRINT_TO_TAPE, CN_COMMAND, nullptr, nullptr)) << c.name;
    EXPECT_EQ(range, "00:00:00:05 to 00:00:00:09 (4 frames)") << c.name;
    EXPECT_EQ(ui_->Answers().Remaining(), 0u) << c.name << ": the refusal was not told";
    EXPECT_EQ(Sent(deck, true).size(), before + c.sent) << c.name;
    EXPECT_EQ(deck.StateOpcode(), 0xC4) << c.name << ": the deck was left recording";
    EXPECT_FALSE(gDVDriverHeld) << c.name;
  }
}

}  // namespace
