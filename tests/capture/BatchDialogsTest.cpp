// Batch capture's small dialogs, each run offscreen through the window
// framework with its buttons pressed by a script: the answers they give,
// the texts they show, a refused clip name, a progress bar that ignores a
// fraction out of range.
#include <gtest/gtest.h>

#include "capture/CBatchDialogs.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "ui/CButton.h"
#include "ui/CProgressCtrl.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "DialogActions.h"
#include "support/TestPaths.h"
// Qt's keyword macros come last.
#include <QDir>
#include <QWidget>

namespace {

// All tests share one application object, so each starts and ends with a reset to keep scripts and
// queued answers from leaking into the next.
class BatchDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // This call passes the application directory; later calls to Get() take no argument and rely
    // on it having come first.
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
    ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  }
  // Whatever the closing reset reports must be empty, otherwise the test that has just run fails.
  void TearDown() override { EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty()); }
  ui::ScriptedModalRunner& Runner() { return ui::UiTestApp::Get().Runner(); }
  ui::ScriptedModalAnswers& Answers() { return ui::UiTestApp::Get().Answers(); }
};

using capturetest::Press;
using capturetest::Save;

}  // namespace

// Each pass queues its script before Ask(), because Ask() returns only once the dialog has ended
// and the script is what presses the button. OK answers 1, Cancel 2 and Skip 3.
TEST_F(BatchDialogs, InsertTapeAsksForTheTapeAndAnswersOneTwoOrThree) {
  const std::pair<int, int> cases[] = {{IDOK, 1}, {IDCANCEL, 2}, {CInsertTapeDialog::kSkip, 3}};
  for (const auto& [button, answer] : cases) {
    // The init capture makes a plain copy, since C++17 does not let a lambda capture a structured
    // binding directly.
    Runner().Add([button = button](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(CInsertTapeDialog::kText),
                "Please insert the tape 'Reel 2' into the deck.");
      if (button == IDOK) Save(d, "capture-insert-tape.png");
      Press(d, button);
    });
    CInsertTapeDialog dialog("Reel 2");
    EXPECT_EQ(dialog.Ask(), answer) << button;
  }
}

TEST_F(BatchDialogs, RenameRefusesANameAFileCannotHaveAndDiscardAnswersTwo) {
  Runner().Add([this](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CCaptureRenameDialog::kName), "Take 3");
    d.SetDlgItemText(CCaptureRenameDialog::kName, "Take: 3");
    // The answer has to be queued before the press, because the refused name raises a message box
    // while the press is still being handled.
    Answers().AnswerMessageBox(IDOK);
    Press(d, CCaptureRenameDialog::kOK);
    // A refusal leaves the dialog open, so the same script can enter a second name and press OK
    // again.
    EXPECT_FALSE(d.HasEnded());
    // The assertion guards the index on the next line. It leaves only the lambda when it fails,
    // not the whole test.
    ASSERT_EQ(Answers().Asked().size(), 1u);
    EXPECT_NE(Answers().Asked()[0].text.find(":*?"), std::string::npos);
    d.SetDlgItemText(CCaptureRenameDialog::kName, "Harbour at dawn");
    Press(d, CCaptureRenameDialog::kOK);
  });
  CCaptureRenameDialog rename("Take 3");
  EXPECT_EQ(rename.DoModal(), 1);
  EXPECT_EQ(rename.Name(), "Harbour at dawn");

  // The casts give both list elements the type int, which the braced list needs to deduce one
  // type. Discard and Cancel must both answer 2.
  for (int button : {int(CCaptureRenameDialog::kDiscard), int(IDCANCEL)}) {
    Runner().Add([button](CDialog& d) {
      EXPECT_TRUE(d.GetDlgItem(CCaptureRenameDialog::kDiscard)->IsWindowVisible());
      Press(d, button);
    });
    CCaptureRenameDialog discard("Take 4");
    EXPECT_EQ(discard.DoModal(), 2) << button;
  }
}

TEST_F(BatchDialogs, DecisionGivesTheScopeOfTheChoice) {
  // Each pair is the one-based position of a choice and the value Scope() must then give. The two
  // do not run in step: the first choice gives 3 and the last gives 1.
  const std::pair<int, int> cases[] = {{1, 3}, {2, 2}, {3, 4}, {4, 1}};
  for (const auto& [choice, scope] : cases) {
    Runner().Add([choice = choice](CDialog& d) {
      auto* first = dynamic_cast<CButton*>(d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice));
      ASSERT_NE(first, nullptr);
      // The first choice is already checked when the dialog opens.
      EXPECT_EQ(first->GetCheck(), 1);
      // The choice buttons have consecutive ids, so choice 3 is kFirstChoice + 2.
      auto* chosen = dynamic_cast<CButton*>(
          d.GetDlgItem(CBatchDigDecisionDialog::kFirstChoice + choice - 1));
      // Clearing comes before setting because for choice 1 both pointers name the same button; the
      // other order would leave nothing checked.
      first->SetCheck(0);
      chosen->SetCheck(1);
      Press(d, CBatchDigDecisionDialog::kFirstChoice + choice - 1);
      Press(d, IDOK);
    });
    CBatchDigDecisionDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.Scope(), scope) << choice;
  }
}

TEST_F(BatchDialogs, TheFoldersButtonLetsTheUserChangeTheFoldersShown) {
  CPSPreferences prefs;
  // The global points at a local object for the length of this test, so the old pointer must be
  // put back before prefs is destroyed.
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  int opened = 0;
  // The editor is set on the class, not on one dialog, and captures locals by reference. It is
  // therefore replaced by an empty one before the test returns.
  CBatchDigDecisionDialog::SetFolderEditor([&](CWnd*) {
    ++opened;
    NLFSSpecArray list;
    FSSpec spec;
    PathToFSSpec("/tmp", &spec);
    list.AddSpec(spec);
    prefs.SetFolderList(&list);
    return true;
  });
  Runner().Add([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDigDecisionDialog::kFolders), "");
    ASSERT_TRUE(d.GetDlgItem(CBatchDigDecisionDialog::kChangeFolders)->IsWindowEnabled());
    Press(d, CBatchDigDecisionDialog::kChangeFolders);
    EXPECT_EQ(opened, 1);
    // The text is read again after the press, which shows that the dialog refreshes it once the
    // editor returns true. Each folder is followed by a newline, even the last.
    EXPECT_EQ(d.GetDlgItemText(CBatchDigDecisionDialog::kFolders), "/tmp\n");
    Press(d, IDCANCEL);
  });
  CBatchDigDecisionDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  CBatchDigDecisionDialog::SetFolderEditor({});
  gPreferences = saved;
}

// The "Capture folders:" line names where the batch captures, the capture
// window's own folder first, even with no folder list in the preferences.
TEST_F(BatchDialogs, TheCaptureFoldersLineNamesWhereTheBatchCaptures) {
  Runner().Add([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDigDecisionDialog::kFolders), "/captures\n/more\n");
    Press(d, IDCANCEL);
  });
  CBatchDigDecisionDialog dialog;
  // The folders come from a callable, and the dialog shows them in the order it returns them.
  dialog.SetFolders([] { return std::vector<std::string>{"/captures", "/more"}; });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The record holds the stopped flag, the captured count, the missed count and the summary text.
// Counts of 3 and 1 cover both the plural "3 clips" and the singular "1 clip".
TEST_F(BatchDialogs, DoneShowsTheCountsAndWhetherTheBatchWasStopped) {
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kHeadline), "The batch capture was stopped.");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kCaptured), "3 clips");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kNotCaptured), "1 clip");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kText), "3 of 4 clips captured (75.0%)");
    Press(d, IDOK);
  });
  CBatchDoneDialog(NLBatchDoneRecord{true, 3, 1, "3 of 4 clips captured (75.0%)"}).DoModal();
}

// The box names the clips not captured and why, before the totals.
TEST_F(BatchDialogs, DoneNamesTheClipsNotCapturedAndWhy) {
  NLBatchDoneRecord record{false, 1, 1, "1 of 2 clips captured (50.0%)"};
  // Each entry pairs a clip name with a reason. The dialog quotes the name, adds a colon and the
  // reason, and ends the line before the summary.
  record.missed = {{"Harbour", "Skipped: the clip is too long for one movie file: 'Harbour'"}};
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kNotCaptured), "1 clip");
    EXPECT_EQ(d.GetDlgItemText(CBatchDoneDialog::kText),
              "'Harbour': Skipped: the clip is too long for one movie file: 'Harbour'\n"
              "1 of 2 clips captured (50.0%)");
    Press(d, IDOK);
  });
  CBatchDoneDialog(record).DoModal();
}

TEST_F(BatchDialogs, ProgressShowsEachLineAndIgnoresAFractionOutOfRange) {
  // This dialog is created modeless, so no script is queued: the test drives it directly and
  // destroys the window itself at the end.
  CBatchCaptureProgressDialog progress;
  ASSERT_TRUE(progress.Create(nullptr));
  auto* bar = dynamic_cast<CProgressCtrl*>(progress.GetDlgItem(CBatchCaptureProgressDialog::kBar));
  ASSERT_NE(bar, nullptr);
  NLCaptureStatus status;
  status.SetState(1);
  status.SetLine(1, "Capturing 'a1' (1/2)");
  // The bar counts in percent, so 0.5 becomes position 50.
  status.SetFraction(0.5f);
  progress.Update(status);
  EXPECT_EQ(progress.GetDlgItemText(CBatchCaptureProgressDialog::kLine1), "Capturing 'a1' (1/2)");
  EXPECT_EQ(progress.GetDlgItemText(CBatchCaptureProgressDialog::kStateLine), "State:  capturing");
  EXPECT_EQ(bar->GetPos(), 50);
  Save(progress, "capture-batch-progress.png");
  // The next clip in the same state still shows.
  status.SetLine(1, "Capturing 'a2' (2/2)");
  // A fraction of 1.5 is dropped, not clamped: the bar stays at 50 instead of jumping to 100,
  // while the new line of text from the same update still appears.
  status.SetFraction(1.5f);
  progress.Update(status);
  EXPECT_EQ(progress.GetDlgItemText(CBatchCaptureProgressDialog::kLine1), "Capturing 'a2' (2/2)");
  EXPECT_EQ(bar->GetPos(), 50);
  status.SetState(7);
  // The upper bound is inclusive, so exactly 1.0 is accepted and fills the bar.
  status.SetFraction(1.0f);
  progress.Update(status);
  EXPECT_EQ(progress.GetDlgItemText(CBatchCaptureProgressDialog::kStateLine), "State:  done");
  EXPECT_EQ(bar->GetPos(), 100);
  progress.DestroyWindow();
}
