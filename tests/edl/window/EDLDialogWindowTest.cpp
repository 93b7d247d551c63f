// The EDL options dialog's window over its state: the controls it fills,
// the format list switching audio 3 and 4, Enter in a field, OK with the
// save dialog answered or cancelled.
#include <gtest/gtest.h>

#include "../EdlTestSupport.h"
#include "edl/window/CEDLDialog.h"
#include "foundation/AppStrings.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace edltest {
namespace {

class EDLDialogWindow : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());
    SequenceFixture::TearDown();
  }
  ui::ScriptedModalRunner& Runner() { return ui::UiTestApp::Get().Runner(); }
  ui::ScriptedModalAnswers& Answers() { return ui::UiTestApp::Get().Answers(); }
};

CComboBox* Combo(CDialog& d, int id) { return dynamic_cast<CComboBox*>(d.GetDlgItem(id)); }

TEST_F(EDLDialogWindow, TheFormatListSwitchesAudioThreeAndFourAndOKWritesTheList) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  NewSequence(EditRate{2997, 100}, 1, 4, true);
  Clip(1, 1, Tape("Reel"), 0, 30);
  const std::string path = TempDir("window") + "/cut.edl";
  Runner().Add([](CDialog& d) {
    ASSERT_NE(Combo(d, kEDLFormatCombo), nullptr);
    EXPECT_EQ(Combo(d, kEDLFormatCombo)->GetCount(), 5);
    EXPECT_EQ(Combo(d, kEDLVideoCombo)->GetCount(), 2);
    EXPECT_EQ(Combo(d, kEDLAudio1Combo + 3)->GetLBText(4), "A4");
    EXPECT_EQ(d.GetDlgItemText(kEDLRecordStart), "01:00:00;00");
    EXPECT_FALSE(d.GetDlgItem(kEDLAudio1Combo + 2)->IsWindowEnabled());
    Combo(d, kEDLFormatCombo)->SetCurSel(2);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kEDLFormatCombo, CBN_SELCHANGE), 0);
    EXPECT_TRUE(d.GetDlgItem(kEDLAudio1Combo + 2)->IsWindowEnabled());
    // Enter in the title stays in the dialog.
    MSG enter;
    enter.hwnd = d.GetDlgItem(kEDLTitleEdit)->GetSafeHwnd();
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_TRUE(d.PreTranslateMessage(&enter));
    EXPECT_FALSE(d.HasEnded());
    d.SetDlgItemText(kEDLTitleEdit, "Final");
    // Typed into the timecode field and the number readout.
    auto* start = dynamic_cast<CSMPTEdit*>(d.GetDlgItem(kEDLRecordStart));
    auto* first = dynamic_cast<CReadout*>(d.GetDlgItem(kEDLFirstEvent));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLogic().Text(), "1");
    start->GetLogic().OnTextEdited("00:50:00;00");
    first->GetLogic().OnTextEdited("7");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Answers().AnswerFile({path});
  CEDLDialog dialog(&document, false);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(ReadFile(path).rfind("\r\nFINAL\r\nGVG SUPER EDIT", 0), 0u);
  EXPECT_NE(ReadFile(path).find("0007  REEL   V      C        00:00:00:00 00:00:01:00 00:50:00;00"),
            std::string::npos);
}

TEST_F(EDLDialogWindow, CancellingTheFileDialogClosesWithoutWriting) {
  NewSequence(EditRate{30, 1}, 1, 2, false);
  const std::string dir = TempDir("window-cancel");
  Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  Answers().AnswerFile({});
  CEDLDialog dialog(&document, false);
  dialog.DoModal();
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir + "')\"").c_str()), 0);
}

// OK with audio 3 and 4 in a Sony list says why it cannot be written and
// keeps the dialog open; with a format that tells them apart it writes the
// list and then tells which reel names the list shows other than the tapes'.
TEST_F(EDLDialogWindow, OKRefusesAudioThreeAndFourInASonyListAndTellsWhatTheListChanged) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  NewSequence(EditRate{30, 1}, 1, 4, false);
  Clip(1, 1, Tape("Interview_A"), 0, 30);
  for (int slot = 1; slot <= 4; ++slot) Clip(2, slot, Tape("Interview_B"), 0, 30);
  const std::string path = TempDir("window-report") + "/cut.edl";
  Runner().Add([](CDialog& d) {
    auto choose = [&](int id, int index) {
      Combo(d, id)->SetCurSel(index);
      d.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    };
    choose(kEDLFormatCombo, 4);
    choose(kEDLAudio1Combo + 2, 3);
    choose(kEDLAudio1Combo + 3, 4);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(d.HasEnded());
    choose(kEDLFormatCombo, 1);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Answers().AnswerMessageBox(IDOK);
  Answers().AnswerFile({path});
  Answers().AnswerMessageBox(IDOK);
  CEDLDialog dialog(&document, false);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  const auto& asked = Answers().Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[0].text.find("audio 3 and audio 4"), std::string::npos) << asked[0].text;
  EXPECT_NE(asked[2].text.find("Interview_A  ->  INTERVIE\n"), std::string::npos) << asked[2].text;
  EXPECT_NE(asked[2].text.find("Interview_B  ->  INTERVI1\n"), std::string::npos) << asked[2].text;
  EXPECT_NE(ReadFile(path).find("INTERVI1 A     C"), std::string::npos);
  // A list with more reels than three digits number fails with a text that
  // says so, not with a bare number.
  EXPECT_NE(LoadAppString(kErrEDLTooManyReels).find("999 reels"), std::string::npos);
  EXPECT_NE(LoadAppString(kErrEDLTransitionTooLong).find("999 frames"), std::string::npos);
  EXPECT_NE(LoadAppString(kStrEDLSpeedsAsCuts).find("plain cuts"), std::string::npos);
  EXPECT_NE(LoadAppString(kStrEDLSpeedsClamped).find("999.9"), std::string::npos);
}

}  // namespace
}  // namespace edltest
