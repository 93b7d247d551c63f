// The EDL options dialog's window over its state: the controls it fills,
// the format list switching audio 3 and 4, Enter in a field, OK with the
// save dialog answered or cancelled.
#include <gtest/gtest.h>

#include "../EdlTestSupport.h"
#include "edl/window/CEDLDialog.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/testing/UiTestApp.h"

namespace edltest {
namespace {

class EDLDialogWindow : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    ui::UiTestApp::Get(MQ_APP_DIR).Reset();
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

}  // namespace
}  // namespace edltest
