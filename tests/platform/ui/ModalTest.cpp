// Modal dialogs run through scripts, and the questions that go through the
// modal-answer seam: message boxes, file and folder choices.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"
#include "ui/CFileDialog.h"
#include "ui/CWinApp.h"
#include "ui/MessageBox.h"
#include "ui/ModalAnswers.h"

namespace {

constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;

// Builds dialog 19015, with the ids 7, 1 and 2 standing for IDNO, IDOK and IDCANCEL. The flag
// gives the default style to button 19022; without it no button has that style, and Enter has to
// fall back to OK.
toolbox::DialogTemplate ConfirmTemplate(bool defaultIsAll) {
  return Template(
      19015, 200, 80,
      {
          Item(19024, "static", "", 7, 7, 186, 30),
          Item(1081, "edit", "", 7, 40, 100, 12, kChildVisible | WS_TABSTOP),
          Item(19022, "button", "&All", 7, 60, 40, 14,
               kChildVisible | WS_TABSTOP | (defaultIsAll ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)),
          Item(7, "button", "&No", 50, 60, 40, 14, kChildVisible | WS_TABSTOP),
          Item(1, "button", "OK", 100, 60, 40, 14, kChildVisible | WS_TABSTOP),
          Item(2, "button", "Cancel", 150, 60, 40, 14, kChildVisible | WS_TABSTOP),
          Item(1082, "button", "Check", 7, 24, 60, 10,
               kChildVisible | BS_AUTOCHECKBOX | WS_TABSTOP),
      });
}

// Sends the key straight to the dialog's window, whatever control has the focus. sendEvent
// delivers at once and does not take ownership, so the event can live on the stack.
void Key(CDialog& d, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(d.GetSafeHwnd(), &press);
}

TEST_F(UiTest, ModalDialogEndsWithTheCodeItsInputGives) {
  struct Case {
    const char* name;
    bool defaultIsAll;
    std::function<void(CDialog&)> act;
    int want;
  };
  // Makes a script step that clicks one control. The id is captured by value because the step runs
  // long after this call has returned.
  auto click = [](int id) {
    return [id](CDialog& d) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); };
  };
  const Case cases[] = {
      {"OK button", false, click(IDOK), IDOK},
      {"Cancel button", false, click(IDCANCEL), IDCANCEL},
      {"own button", false, click(19022), 19022},
      {"No button", false, click(IDNO), IDNO},
      {"Esc", false, [](CDialog& d) { Key(d, Qt::Key_Escape); }, IDCANCEL},
      {"Enter with a default button", true, [](CDialog& d) { Key(d, Qt::Key_Return); }, 19022},
      {"Enter without one", false, [](CDialog& d) { Key(d, Qt::Key_Enter); }, IDOK},
      {"close box", false, [](CDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL},
      {"check box, then OK", false,
       [](CDialog& d) {
         static_cast<CButton*>(d.GetDlgItem(1082))->Click();
         EXPECT_FALSE(d.HasEnded()) << "a check box ends nothing";
         EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(1082))->GetCheck(), BST_CHECKED);
         // The check box has ended nothing, so the script has to end the dialog itself.
         d.EndDialog(IDOK);
       },
       IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Registered again for each case, before the dialog is made, because the default button
    // differs between cases.
    res_.dialogs[19015] = ConfirmTemplate(c.defaultIsAll);
    CWnd* seen = nullptr;
    // Queued before DoModal, which runs it once the dialog is visible. The captured references are
    // good because DoModal finishes within the same turn of the loop.
    Runner().Add([&](CDialog& d) {
      seen = &d;
      EXPECT_TRUE(d.IsWindowVisible());
      c.act(d);
    });
    CDialog dlg(19015);
    EXPECT_EQ(dlg.DoModal(), c.want);
    // The script must be handed the very object that DoModal was called on, not a stand-alone
    // wrapper for its window.
    EXPECT_EQ(seen, &dlg);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << "the window goes when DoModal returns";
  }
  // One entry for each case: every DoModal ran exactly one script, and none was left out or run
  // twice.
  EXPECT_EQ(Runner().Ran(), std::vector<UINT>(std::size(cases), 19015u));
}

// The script receives the dialog after OnInitDialog and reads what it set.
class InitDialog : public CDialog {
 public:
  InitDialog() : CDialog(19015) {}
  // Runs before the script sees the dialog, so the script can check this text as proof of the
  // order.
  bool OnInitDialog() override {
    SetDlgItemText(19024, "prepared");
    return true;
  }
  void OnOK() override {
    // The field is read before the base class ends the dialog. After DoModal the window is gone,
    // and only this copy remains for the caller.
    typed = GetDlgItemText(1081);
    CDialog::OnOK();
  }
  std::string typed;
};

TEST_F(UiTest, ScriptWorksTheLiveDialogAfterInit) {
  res_.dialogs[19015] = ConfirmTemplate(false);
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(19024), "prepared");
    d.SetDlgItemText(1081, "from the script");
    static_cast<CButton*>(d.GetDlgItem(IDOK))->Click();
  });
  InitDialog dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.typed, "from the script");
  // The same object runs again with a fresh window.
  Runner().Add([](CDialog& d) { d.EndDialog(IDCANCEL); });
  // This run ends through EndDialog and not through OnOK, so `typed` is not written again.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(UiTest, ScriptMistakesFailTheTest) {
  res_.dialogs[19015] = ConfirmTemplate(false);
  CDialog unscripted(19015);
  // No script is queued, so DoModal throws instead of waiting for input that would not come.
  EXPECT_THROW(unscripted.DoModal(), ui::ScriptError);
  EXPECT_EQ(unscripted.GetSafeHwnd(), nullptr) << "cleaned up on the way out";

  Runner().Add([](CDialog&) {});  // forgets to end the dialog
  CDialog leftOpen(19015);
  // A script that returns with the dialog still open is a mistake too. The window must be gone
  // here as well, although the exception cuts DoModal short.
  EXPECT_THROW(leftOpen.DoModal(), ui::ScriptError);
  EXPECT_EQ(leftOpen.GetSafeHwnd(), nullptr);

  EXPECT_THROW(AfxMessageBox("nobody scripted this"), ui::ScriptError);
  // IDYES is not among the buttons of an MB_OK box, so the seam rejects it rather than passing on
  // an answer that a user could not give.
  Answers().AnswerMessageBox(IDYES);
  EXPECT_THROW(AfxMessageBox("yes is no answer to OK", MB_OK), ui::ScriptError);
  Answers().AnswerFolder("/tmp");
  EXPECT_THROW(AfxMessageBox("a folder is no answer either", MB_OKCANCEL), ui::ScriptError);

  // The five throws above are also kept as failures, even though each was caught. Taking them here
  // accounts for them as expected.
  EXPECT_EQ(ui::TakeScriptFailures().size(), 5u);
}

TEST_F(UiTest, MessageBoxesAnswerAsScripted) {
  res_.strings[AFX_IDS_APP_TITLE] = "Montaq Test Title";
  res_.strings[19102] = "The file was not found.";
  struct Case {
    UINT type;
    int answer;
  };
  const Case cases[] = {{MB_OK | MB_ICONEXCLAMATION, IDOK},
                        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
                        {MB_YESNO | MB_ICONHAND, IDNO},
                        {MB_YESNOCANCEL | MB_ICONASTERISK | MB_DEFBUTTON3, IDYES},
                        {MB_YESNOCANCEL, IDCANCEL}};
  // All answers are queued first and used up in the same order, so the n-th box gets the n-th
  // answer.
  for (const Case& c : cases) Answers().AnswerMessageBox(c.answer);
  for (const Case& c : cases) EXPECT_EQ(AfxMessageBox("Save changes?", c.type), c.answer) << c.type;
  ASSERT_EQ(Answers().Asked().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Answers().Asked()[i].text, "Save changes?");
    EXPECT_EQ(Answers().Asked()[i].caption, "Montaq Test Title")
        << "the program's title from its strings";
    // The whole flag word is recorded, so the icon and the default button are checked along with
    // the set of buttons.
    EXPECT_EQ(Answers().Asked()[i].type, cases[i].type);
  }
  Answers().AnswerMessageBox(IDOK);
  // The number picks the overload that loads its text from the string resources, so the text
  // recorded below is that of string 19102.
  EXPECT_EQ(AfxMessageBox(19102u, MB_OK | MB_ICONHAND), IDOK);
  EXPECT_EQ(Answers().Asked().back().text, "The file was not found.");
  MessageBeep();
  EXPECT_EQ(Answers().Beeps(), 1);
}

TEST_F(UiTest, FileDialogTakesItsAnswerFromTheSeam) {
  struct Case {
    bool open;
    const char* answer;  // nullptr: cancelled
    int want;
    const char* path;
    const char* name;
    const char* ext;
    const char* title;
    const char* folder;
  };
  // When saving, a name without an extension gets the default "mov": /media/new becomes new.mov,
  // while cut.dv keeps its own. A dot in the folder (/a.b/plain) or at the start of the name
  // (/.hidden) does not count as an extension.
  const Case cases[] = {
      {true, "/media/take.mov", IDOK, "/media/take.mov", "take.mov", "mov", "take", "/media"},
      {false, "/media/new", IDOK, "/media/new.mov", "new.mov", "mov", "new", "/media"},
      {false, "/media/cut.dv", IDOK, "/media/cut.dv", "cut.dv", "dv", "cut", "/media"},
      {false, "/a.b/plain", IDOK, "/a.b/plain.mov", "plain.mov", "mov", "plain", "/a.b"},
      {false, "/.hidden", IDOK, "/.hidden.mov", ".hidden.mov", "mov", ".hidden", "/"},
      {true, nullptr, IDCANCEL, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "cancel");
    if (c.answer != nullptr) {
      // The 2 is the filter the user is taken to have chosen; it is read back from nFilterIndex
      // below.
      Answers().AnswerFile({c.answer}, 2);
    } else {
      // An empty list of files stands for Cancel.
      Answers().AnswerFile({});
    }
    // The dialog starts from a full path, so the cancelled case also shows that this starting name
    // is not reported as a choice.
    CFileDialog dlg(c.open, "mov", "/media/take.mov", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                    "Movies (*.mov)|*.mov|All Files (*.*)|*.*||");
    EXPECT_EQ(dlg.DoModal(), c.want);
    EXPECT_EQ(dlg.GetPathName(), c.path);
    EXPECT_EQ(dlg.GetFileName(), c.name);
    EXPECT_EQ(dlg.GetFileExt(), c.ext);
    EXPECT_EQ(dlg.GetFileTitle(), c.title);
    EXPECT_EQ(dlg.GetFolderPath(), c.folder);
    if (c.want == IDOK) {
      EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2);
    }
  }
}

TEST(UiLogic, FileFiltersParse) {
  struct Case {
    const char* filter;
    std::vector<ui::FileFilter> want;
  };
  // Patterns are split at ";" and trimmed of blanks. "*.*" becomes "*", which also matches names
  // that have no dot.
  const Case cases[] = {
      {"Movies (*.mov)|*.mov|All Files (*.*)|*.*||",
       {{"Movies (*.mov)", {"*.mov"}}, {"All Files (*.*)", {"*"}}}},
      {"DV|*.dv; *.dif|", {{"DV", {"*.dv", "*.dif"}}}},
      {"Lists|*.txt|Broken", {{"Lists", {"*.txt"}}}},  // a label without patterns is dropped
      {"Movies|*.mov||Later|*.x||", {{"Movies", {"*.mov"}}}},  // "||" ends the list
      {"Empty||Later|*.x||", {}},
      {"||Never|*.y", {}},  // the list ends at "||"
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::vector<ui::FileFilter> got = ui::ParseFileFilter(c.filter);
    // Stops the test on a wrong count, because the loop below indexes both lists by the parsed
    // size.
    ASSERT_EQ(got.size(), c.want.size()) << c.filter;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].label, c.want[i].label) << c.filter;
      EXPECT_EQ(got[i].patterns, c.want[i].patterns) << c.filter;
    }
  }
}

TEST(UiLogic, DialogUnitArithmetic) {
  struct Case {
    int a, b, c, want;
  };
  // Rounded halves away from zero; a zero divisor answers -1 rather than
  // trapping; 64-bit products do not overflow.
  const Case cases[] = {{7, 6, 4, 11},
                        {-7, 6, 4, -11},
                        {5, 6, 4, 8},
                        {1, 1, 3, 0},
                        {2, 1, 3, 1},
                        {10, 1, 0, -1},
                        {100000, 100000, 100000, 100000},
                        {7, -6, 4, -11},
                        {-7, -6, 4, 11}};
  // Some cases worked out: 7*6/4 is 10.5 and gives 11, -10.5 gives -11, 1/3 gives 0 and 2/3 gives
  // 1. 100000*100000 does not fit in 32 bits, yet the quotient does.
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  // The width is averaged in whole numbers: 333 / 26 is 12, and (12 + 1) / 2 is 6. The height is
  // taken over as it is.
  const ui::DialogBaseUnits u = ui::BaseUnitsFromMetrics(333, 12);
  EXPECT_EQ(u.x, 6);
  EXPECT_EQ(u.y, 12);
  EXPECT_EQ(ui::BaseUnitsFromMetrics(364, 16).x, 7);  // (14 + 1) / 2
  // Four horizontal units make one base width and eight vertical units one base height, so 4 by 8
  // units become 7 by 16 pixels.
  EXPECT_EQ(ui::MapDialogRect(CRect(0, 0, 4, 8), ui::DialogBaseUnits{7, 16}), CRect(0, 0, 7, 16));
}

}  // namespace

namespace {

// An open-file dialog with a panel of its own and every hook, as the
// interface's picture-preview dialog has.
class PreviewFileDialog : public CFileDialog {
 public:
  PreviewFileDialog()
      : CFileDialog(true, "mov", "/media/take.mov", OFN_HIDEREADONLY, "Movies (*.mov)|*.mov||") {
    // Names the template of the extra panel. It is set in the constructor because the panel is
    // made when DoModal opens the dialog.
    m_ofn.templateId = 23300;
  }
  std::vector<std::string> log;
  // Logs whether the panel's control exists by now, then writes to both sides: the panel through
  // the dialog's own items, and the file-name field through edt1. The test reads both back while
  // the dialog is open.
  void OnInitDone() override {
    log.push_back(std::string("init, panel ") + (GetDlgItem(1076) != nullptr ? "made" : "missing"));
    SetDlgItemText(1076, "Preview");
    SetControlText(edt1, "start.mov");
  }
  void OnFolderChange() override { log.push_back("folder " + GetFolderPath()); }
  void OnFileNameChange() override { log.push_back("picked " + GetPathName()); }
  // True means refuse, the opposite of what the name suggests. The name is logged first, so a
  // refused file still leaves its "ok" entry.
  bool OnFileNameOK() override {
    log.push_back("ok " + GetFileName());
    return GetFileExt() == "txt";  // refused
  }
};

}  // namespace

TEST_F(UiTest, FileDialogPanelsAndHooksFollowWhatTheUserDoes) {
  res_.dialogs[23300] =
      Template(23300, 120, 60,
               {Item(1076, "button", "", 5, 5, 60, 10, kChildVisible | BS_AUTOCHECKBOX),
                Item(1075, "button", "Show", 5, 20, 40, 14, kChildVisible)});
  struct Case {
    const char* name;
    // The files the user confirms; empty means that the dialog is cancelled.
    std::vector<std::string> answer;
    INT_PTR want;
    std::vector<std::string> log;
  };
  // GoTo gives the "folder" entry, Select the "picked" entry, and confirming the answer the "ok"
  // entry. A cancelled dialog therefore stops after "picked".
  const Case cases[] = {
      {"chosen",
       {"/clips/a.mov"},
       IDOK,
       {"init, panel made", "folder /clips", "picked /clips/a.mov", "ok a.mov"}},
      {"refused by the hook",
       {"/clips/notes.txt"},
       IDCANCEL,
       {"init, panel made", "folder /clips", "picked /clips/a.mov", "ok notes.txt"}},
      {"cancelled", {}, IDCANCEL, {"init, panel made", "folder /clips", "picked /clips/a.mov"}},
  };
  for (const Case& c : cases) {
    PreviewFileDialog dlg;
    std::string fieldAtStart, panelText;
    // The callback runs inside DoModal while the dialog is open, the only time the panel can be
    // read. It copies the texts out so that they can be compared after the window has gone.
    Answers().AnswerFile(c.answer, 1, [&](ui::ScriptedFileDialog& d) {
      fieldAtStart = d.Spec();
      panelText = dlg.GetDlgItemText(1076);
      EXPECT_TRUE(dlg.IsOpen());
      d.GoTo("/clips");
      // Picks a.mov in every case, even where another file is confirmed, so the log shows that the
      // pick and the final answer are told apart.
      d.Select("a.mov");
    });
    EXPECT_EQ(dlg.DoModal(), c.want) << c.name;
    EXPECT_EQ(dlg.log, c.log) << c.name;
    EXPECT_EQ(fieldAtStart, "start.mov") << "the hook set the file-name field";
    EXPECT_EQ(panelText, "Preview") << "the panel is the dialog's window while open";
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_FALSE(dlg.IsWindow()) << "the panel goes with the dialog";
    // A refusal and a cancel both return IDCANCEL. The record tells them apart: refused is true
    // only when there was an answer and the hook turned it down.
    EXPECT_EQ(Answers().Asked().back().refused, c.want == IDCANCEL && !c.answer.empty()) << c.name;
    // After a refusal the path is empty, although a.mov had been picked and reported while the
    // dialog was open.
    EXPECT_EQ(dlg.GetPathName(), c.want == IDOK ? c.answer.front() : "") << c.name;
  }
}
