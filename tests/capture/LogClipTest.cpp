// Logging clips for a later batch capture: a range logged as a clip of its
// tape, the capture window's Log Clip with the tape chosen first, the
// project's tapes made, renamed and removed, a logged clip's entry changed,
// and a batch of the clips selected in the project window.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProjectCaptureFixture.h"
#include "capture/CBatchDialogs.h"
#include "capture/CCaptureDialogDV.h"
#include "capture/CModifyLogEntryDialog.h"
#include "capture/CTapeIDDialog.h"
#include "capture/CaptureRules.h"
#include "capture/NLCaptureServices.h"
#include "model/NLComponentBin.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "DialogActions.h"
#include "support/TestPaths.h"
// Qt's keyword macros come last.
#include <QApplication>
#include <QDir>
#include <QWidget>

namespace {

namespace fs = std::filesystem;
using L = CCaptureDialogLogic;

using capturetest::Press;
using capturetest::Save;

CListBox* List(CDialog& d) { return dynamic_cast<CListBox*>(d.GetDlgItem(CTapeIDDialog::kList)); }

// Answers the change-tape-identity dialog with a name.
std::function<void(CDialog&)> NameTape(std::string name) {
  return [name](CDialog& d) {
    d.SetDlgItemText(CChangeTapeIDDialog::kName, name);
    Press(d, IDOK);
  };
}

class LogClipTest : public BatchCaptureTest {
 protected:
  void SetUp() override {
    BatchCaptureTest::SetUp();
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
    ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  }
  void TearDown() override {
    EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());
    BatchCaptureTest::TearDown();
  }
  ui::ScriptedModalRunner& Runner() { return ui::UiTestApp::Get().Runner(); }
  ui::ScriptedModalAnswers& Answers() { return ui::UiTestApp::Get().Answers(); }
};

}  // namespace

TEST_F(LogClipTest, ALoggedRangeBecomesAClipOfItsTapeThatABatchCaptures) {
  const uint8_t in[4] = {1, 0, 5, 0};
  const int32_t start = dvlib::FrameCount(&context, in);
  EXPECT_EQ(doc->LogClip(*editor, "A", "Harbour 1", 1), nullptr);  // no range yet
  doc->SetIn(start);
  doc->SetOut(start + 45);
  EXPECT_EQ(doc->LogClip(*editor, "", "Harbour 1", 1), nullptr);  // no tape
  NLMediaObject* clip = doc->LogClip(*editor, "A", "Harbour 1", 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->IsMaster());
  EXPECT_EQ(clip->GetName(), "Harbour 1");
  EXPECT_EQ(clip->GetTapeName(), "A");
  EXPECT_EQ(clip->GetPhysStart(), start);
  EXPECT_EQ(clip->GetPhysLength(), 45);
  EXPECT_EQ(header->GetBinList().CountBinItems(1), 1);
  EXPECT_FALSE(doc->RangeValid());
  EXPECT_EQ(doc->ClipName(), "Harbour 2");

  NLBatchOptions options;
  options.requestTape = [this](const std::string& tape) { return Insert(tape); };
  const NLBatchSummary summary =
      BatchCapture(*editor, *doc, CollectBatchClips(*editor, kBatchAllBins, {}), options);
  EXPECT_EQ(summary.captured, 1);
  EXPECT_EQ(summary.tapesRequested, std::vector<std::string>{"A"});
  EXPECT_FALSE(clip->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(bench.ExpectTapeFrames(bench.Path("Harbour 1.mov"), "A", in, 0), 45);
}

TEST_F(LogClipTest, TheCaptureWindowAsksForTheTapeThenTheNameAndLogsTheRange) {
  doc.reset();  // the window opens the deck itself
  NLRecordDocDV::Services s;
  s.idle = [this] { bench.Run(15); };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  const uint8_t in[4] = {1, 0, 5, 0};
  const int32_t start = dvlib::FrameCount(&context, in);
  Runner().Add([&](CDialog& d) {
    bench.Insert("A");
    bench.Run(500);
    window.IdleUpdate();
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kTapeName), "Tape: not named");
    window.Document()->SetIn(start);
    window.Document()->SetOut(start + 60);
    ASSERT_TRUE(d.GetDlgItem(L::kLogClip)->IsWindowEnabled());
    Press(d, L::kLogClip);
    EXPECT_EQ(window.Tape(), "Reel 7");
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kTapeName), "Tape: Reel 7");
    EXPECT_EQ(d.GetDlgItemText(L::kClipName), "Harbour 2");
    EXPECT_FALSE(window.Document()->RangeValid());
    EXPECT_FALSE(d.GetDlgItem(L::kLogClip)->IsWindowEnabled());
    // The next clip takes the same tape without asking, and the name the
    // user typed into the Clip name field is the one proposed.
    window.Document()->SetIn(start + 100);
    window.Document()->SetOut(start + 130);
    d.SetDlgItemText(L::kClipName, "Two");
    Press(d, L::kLogClip);
    Save(d, "capture-window-logged.png");
    d.EndDialog(IDCANCEL);
  });
  Runner().Add([&](CDialog& d) {  // no tape yet: New is the one way on
    // It came up by itself: its line says why.
    EXPECT_EQ(d.GetDlgItemText(CTapeIDDialog::kReason),
              "The tape in the deck has no name yet. Choose it, or make a new one, before "
              "logging a clip from it.");
    EXPECT_EQ(List(d)->GetCount(), 0);
    EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(d.GetDlgItem(CTapeIDDialog::kRename)->IsWindowEnabled());
    // Clicked, as a user does (the focus goes to it); then Return takes
    // the tape just made.
    QApplication::setActiveWindow(d.GetSafeHwnd());
    ui::UiTestApp::Get().Script().Click(d.GetDlgItem(CTapeIDDialog::kNew), CPoint(5, 5)).Run();
    EXPECT_EQ(List(d)->GetText(List(d)->GetCurSel()), "Reel 7");
    EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
    Save(d, "capture-tape-identity.png");
    QApplication::setActiveWindow(d.GetSafeHwnd());  // back from the name's box
    // The press alone: the dialog is gone before a release could reach it.
    ui::UiTestApp::Get().Script().KeyDown("Enter").Run();
    EXPECT_TRUE(d.HasEnded()) << "Return pressed OK";
    if (!d.HasEnded()) Press(d, IDOK);
  });
  Runner().Add([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CChangeTapeIDDialog::kName), "Untitled");
    Save(d, "capture-tape-name.png");
    NameTape("Reel 7")(d);
  });
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CCaptureRenameDialog::kName), "Untitled");
    // Nothing is captured yet: the dialog asks for the clip to log, with
    // nothing to discard.
    const std::string prompt = d.GetDlgItemText(CCaptureRenameDialog::kPrompt);
    EXPECT_EQ(prompt.find("captured"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("log"), std::string::npos) << prompt;
    EXPECT_FALSE(d.GetDlgItem(CCaptureRenameDialog::kDiscard)->IsWindowVisible());
    d.SetDlgItemText(CCaptureRenameDialog::kName, "Harbour 1");
    Press(d, CCaptureRenameDialog::kOK);
  });
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CCaptureRenameDialog::kName), "Two");
    Press(d, CCaptureRenameDialog::kOK);
  });
  window.DoModal();
  EXPECT_EQ(Runner().Ran(), (std::vector<UINT>{kDlgCapture, kDlgTapeID, kDlgChangeTapeID,
                                               kDlgCaptureRename, kDlgCaptureRename}));
  ASSERT_EQ(header->GetBinList().CountBinItems(1), 2);
  const std::pair<std::string, int32_t> expected[] = {{"Harbour 1", start}, {"Two", start + 100}};
  for (int i = 0; i < 2; ++i) {
    auto* clip = dynamic_cast<NLMediaObject*>(header->GetBinList().GetBinItem(1, i + 1));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetName(), expected[i].first);
    EXPECT_EQ(clip->GetTapeName(), "Reel 7");
    EXPECT_EQ(clip->GetPhysStart(), expected[i].second);
  }
}

// A clip captured from a tape nobody named would have no reel: the window
// asks for the tape before it captures (Capture Now as Capture In to Out),
// and the tape dialog says why it came up; told no, it captures nothing;
// the tape named, the clip is of it, and the next capture asks no more.
TEST_F(LogClipTest, ACaptureFromATapeNobodyNamedAsksForTheTapeFirst) {
  doc.reset();  // the window opens the deck itself
  NLRecordDocDV::Services s;
  s.idle = [this] { bench.Run(15); };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  const uint8_t in[4] = {1, 0, 5, 0};
  const int32_t start = dvlib::FrameCount(&context, in);
  auto movies = [this] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(bench.Path(""))) n += e.path().extension() == ".mov";
    return n;
  };
  Runner().Add([&](CDialog& d) {
    bench.Insert("A");
    bench.Run(500);
    window.IdleUpdate();
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kTapeName), "Tape: not named");
    d.SetDlgItemText(L::kClipName, "Harbour 1");
    // Capture Now, once the deck plays.
    ASSERT_EQ(window.Document()->Device().Transport(capture::kCmdPlay), 0);
    bench.Run(1000);
    window.IdleUpdate();
    ASSERT_TRUE(d.GetDlgItem(L::kCaptureNow)->IsWindowEnabled());
    Press(d, L::kCaptureNow);  // the tape is not named: nothing captured
    EXPECT_EQ(movies(), 0);
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kStatus),
              "Not captured: the tape in the deck has no name.");
    d.SetDlgItemText(CCaptureDialogDV::kStatus, "");
    ASSERT_EQ(window.Document()->Device().Transport(capture::kCmdPause), 0);
    bench.Run(500);
    window.IdleUpdate();
    window.Document()->SetIn(start);
    window.Document()->SetOut(start + 30);
    ASSERT_TRUE(d.GetDlgItem(L::kCaptureRange)->IsWindowEnabled());
    Press(d, L::kCaptureRange);  // the tape is not named: nothing captured
    EXPECT_EQ(movies(), 0);
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kStatus),
              "Not captured: the tape in the deck has no name.");
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kTapeName), "Tape: not named");
    Press(d, L::kCaptureRange);
    EXPECT_EQ(window.Tape(), "Reel 7");
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kTapeName), "Tape: Reel 7");
    EXPECT_EQ(movies(), 1);
    window.Document()->SetIn(start + 100);
    window.Document()->SetOut(start + 130);
    Press(d, L::kCaptureRange);  // the same tape, not asked for again
    EXPECT_EQ(movies(), 2);
    d.EndDialog(IDCANCEL);
  });
  const std::string why =
      "The tape in the deck has no name yet. Choose it, or make a new one, before capturing "
      "from it.";
  for (int cancelled = 0; cancelled < 2; ++cancelled) {
    Runner().Add([&, cancelled](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(CTapeIDDialog::kReason), why) << cancelled;
      if (cancelled == 0) Save(d, "capture-tape-why.png");
      Press(d, IDCANCEL);
    });
  }
  Runner().Add([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CTapeIDDialog::kReason), why);
    Press(d, CTapeIDDialog::kNew);
    Press(d, IDOK);
  });
  Runner().Add(NameTape("Reel 7"));
  window.DoModal();
  EXPECT_EQ(Runner().Ran(), (std::vector<UINT>{kDlgCapture, kDlgTapeID, kDlgTapeID, kDlgTapeID,
                                               kDlgChangeTapeID}));
  ASSERT_EQ(header->GetBinList().CountBinItems(1), 2);
  for (int i = 1; i <= 2; ++i) {
    auto* clip = dynamic_cast<NLMediaObject*>(header->GetBinList().GetBinItem(1, i));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTapeName(), "Reel 7") << clip->GetName();
  }
}

TEST_F(LogClipTest, TapesAreMadeRenamedAndRemovedButATapeInUseStays) {
  // The last tape removed: the buttons grey and the user is told.
  Runner().Add([&](CDialog& d) {
    // Opened by the user, the dialog's line says what it is for.
    EXPECT_EQ(d.GetDlgItemText(CTapeIDDialog::kReason),
              "Choose the tape in the deck, or make a new one.");
    Press(d, CTapeIDDialog::kNew);
    Answers().AnswerMessageBox(IDOK);
    Press(d, CTapeIDDialog::kRemove);
    EXPECT_EQ(List(d)->GetCount(), 0);
    for (int id : {int(CTapeIDDialog::kRename), int(CTapeIDDialog::kRemove), int(IDOK)})
      EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
    ASSERT_EQ(Answers().Asked().size(), 1u);
    EXPECT_NE(Answers().Asked()[0].text.find("no tapes left"), std::string::npos);
    Press(d, IDCANCEL);
  });
  Runner().Add(NameTape("Reel 9"));
  CTapeIDDialog empty(*editor, "");
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
  EXPECT_EQ(header->FindTapeByName("Reel 9"), nullptr);
  Answers().Clear();

  const uint8_t a1[4] = {1, 0, 5, 0};
  Log("A", "a1", a1, 10);
  Runner().Add([&](CDialog& d) {
    ASSERT_EQ(List(d)->GetCount(), 1);
    Press(d, CTapeIDDialog::kNew);
    Press(d, CTapeIDDialog::kRename);
    EXPECT_EQ(List(d)->GetText(1), "Spare 2");
    EXPECT_NE(header->FindTapeByName("Spare 2"), nullptr);
    // A tape clips come from stays.
    List(d)->SetCurSel(0);
    Answers().AnswerMessageBox(IDOK);
    Press(d, CTapeIDDialog::kRemove);
    EXPECT_EQ(List(d)->GetCount(), 2);
    EXPECT_NE(header->FindTapeByName("A"), nullptr);
    List(d)->SetCurSel(1);
    Press(d, CTapeIDDialog::kRemove);
    EXPECT_EQ(List(d)->GetCount(), 1);
    EXPECT_EQ(header->FindTapeByName("Spare 2"), nullptr);
    Press(d, IDOK);
  });
  Runner().Add(NameTape("Spare"));
  Runner().Add(NameTape("Spare 2"));
  CTapeIDDialog dialog(*editor, "A");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.Name(), "A");
  EXPECT_EQ(dialog.Index(), 0);
  ASSERT_EQ(Answers().Asked().size(), 1u);
  EXPECT_NE(Answers().Asked()[0].text.find("stays"), std::string::npos);
}

TEST_F(LogClipTest, ALogEntryTakesANewNameTapeAndRangeButNotAnOutBeforeItsIn) {
  const uint8_t a1[4] = {1, 0, 5, 0}, b1[4] = {2, 0, 3, 0};
  Log("A", "a1", a1, 10);
  NLMediaObject* clip = Log("B", "b1", b1, 30);
  const int32_t start = dvlib::FrameCount(&context, b1);
  Runner().Add([&](CDialog& d) {
    using D = CModifyLogEntryDialog;
    EXPECT_EQ(d.GetDlgItemText(D::kName), "b1");
    auto* tapes = dynamic_cast<CComboBox*>(d.GetDlgItem(D::kTape));
    ASSERT_NE(tapes, nullptr);
    ASSERT_EQ(tapes->GetCount(), 2);
    EXPECT_EQ(tapes->GetLBText(tapes->GetCurSel()), "B");
    EXPECT_EQ(d.GetDlgItemText(D::kIn), "02:00:03;00");
    EXPECT_EQ(d.GetDlgItemText(D::kOut), "02:00:04;00");
    Save(d, "capture-log-entry.png");
    // An out point on the in point is refused; the dialog stays.
    d.SetDlgItemText(D::kOut, "02:00:03;00");
    Answers().AnswerMessageBox(IDOK);
    Press(d, IDOK);
    EXPECT_FALSE(d.HasEnded());
    ASSERT_EQ(Answers().Asked().size(), 1u);
    EXPECT_NE(Answers().Asked()[0].text.find("after the in point"), std::string::npos);
    d.SetDlgItemText(D::kName, "Pier");
    tapes->SetCurSel(tapes->FindStringExact(-1, "A"));
    d.SetDlgItemText(D::kIn, "02:00:03;10");
    d.SetDlgItemText(D::kOut, "02:00:05;00");
    Press(d, IDOK);
  });
  EXPECT_TRUE(ModifyLogEntry(*editor, clip, false));
  EXPECT_EQ(clip->GetName(), "Pier");
  EXPECT_EQ(clip->GetTapeName(), "A");
  EXPECT_EQ(clip->GetPhysStart(), start + 10);
  EXPECT_EQ(clip->GetPhysLength(), 50);
}

// OK on an entry left as it was changes nothing: no undo step is posted.
TEST_F(LogClipTest, AnEntryLeftAsItWasIsNoUndoStep) {
  const uint8_t b1[4] = {2, 0, 3, 0};
  NLMediaObject* clip = Log("B", "b1", b1, 30);
  app.held.reset();
  const int posts = app.posts;
  Runner().Add([](CDialog& d) { Press(d, IDOK); });
  EXPECT_FALSE(ModifyLogEntry(*editor, clip, false));
  EXPECT_EQ(app.posts, posts);
  EXPECT_EQ(app.held, nullptr);
  EXPECT_EQ(clip->GetName(), "b1");
}

TEST_F(LogClipTest, ABatchOfTheSelectedClipsTakesThoseTheWindowIsGiven) {
  doc.reset();
  const uint8_t a1[4] = {1, 0, 5, 0}, a2[4] = {1, 0, 9, 0};
  NLMediaObject* first = Log("A", "a1", a1, 20);
  NLMediaObject* second = Log("A", "a2", a2, 20);
  NLRecordDocDV::Services s;
  s.idle = [this] { bench.Run(15); };
  s.stopKey = [] { return false; };
  CCaptureDialogDV window(false, bench.Path(""), s, editor.get());
  ASSERT_EQ(window.CreateRecordDocument(), 0);
  window.SetSelectionSource([&] { return std::vector<NLMediaObject*>{second}; });
  Runner().Add([&](CDialog& d) {
    bench.Run(500);
    window.IdleUpdate();
    Press(d, L::kBatchCapture);
    d.EndDialog(IDCANCEL);
  });
  Runner().Add([](CDialog& d) {  // the selected clips
    dynamic_cast<CButton*>(d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice))->SetCheck(0);
    dynamic_cast<CButton*>(d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice + 2))->SetCheck(1);
    Press(d, IDOK);
  });
  Runner().Add([&](CDialog& d) {
    bench.Insert("A");
    Press(d, IDOK);
  });
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kCaptured), "1 clip");
    Press(d, IDOK);
  });
  window.DoModal();
  EXPECT_TRUE(first->GetRefMediaObject()->IsDummy());
  EXPECT_FALSE(second->GetRefMediaObject()->IsDummy());
  // Only the clip still on tape has a log entry to change.
  EXPECT_TRUE(capture::IsLoggedClip(first));
  EXPECT_FALSE(capture::IsLoggedClip(second));
}
