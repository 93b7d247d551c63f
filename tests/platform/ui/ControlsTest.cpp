// The remaining control classes and data exchange, in one dialog of every
// kind of control.
#include <QApplication>
#include <QScrollBar>
#include <QSlider>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/CDC.h"
#include "ui/CDialog.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"
#include "ui/UiApplication.h"
#include "ui/testing/InputScript.h"

namespace {

constexpr uint32_t kChild = 0x50000000u;  // child | visible

// One control of each kind, placed so that none overlap. WS_GROUP on 1060 starts the pair of radio
// buttons, and on 1062 it ends the pair, so the radio exchange does not run on into the check box.
toolbox::DialogTemplate EveryControl() {
  return Template(
      23000, 240, 160,
      {
          Item(1050, "edit", "", 5, 5, 60, 12, kChild | WS_TABSTOP),
          Item(1051, "combobox", "", 5, 20, 60, 60, kChild | CBS_DROPDOWNLIST),
          Item(1052, "listbox", "", 5, 35, 60, 40, kChild),
          Item(1053, "msctls_trackbar32", "", 70, 5, 80, 14, kChild),
          Item(1054, "scrollbar", "", 70, 22, 80, 10, kChild),
          Item(1055, "systabcontrol32", "", 70, 35, 80, 14, kChild),
          Item(1056, "syslistview32", "", 70, 52, 80, 40, kChild),
          Item(1057, "richedit", "", 155, 5, 80, 40, kChild),
          Item(1060, "button", "One", 155, 50, 40, 10, kChild | BS_AUTORADIOBUTTON | WS_GROUP),
          Item(1061, "button", "Two", 155, 62, 40, 10, kChild | BS_AUTORADIOBUTTON),
          Item(1062, "button", "Check", 155, 74, 40, 10, kChild | BS_AUTOCHECKBOX | WS_GROUP),
          Item(IDOK, "button", "OK", 150, 140, 40, 14, kChild | BS_DEFPUSHBUTTON),
      },
      "Every control");
}

// The members hold the dialog's values, and DoDataExchange moves them both ways: into the controls
// when the dialog opens, and back when OK is pressed. The starting values differ from those the
// test enters, so a missing transfer in either direction shows.
class Settings : public CDialog {
 public:
  Settings() : CDialog(23000) {}
  unsigned percent = 50;
  int choice = 1;
  int radio = 1;
  int check = 1;
  std::vector<std::string> scrolls;
  bool OnInitDialog() override {
    // The entries go in before the base call, because that call fills the controls from the
    // members and index 1 can be selected only once it exists.
    combo().AddString("Dissolve");
    combo().AddString("Wipe");
    combo().AddString("Iris");
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1050, percent);
    // Follows directly after the transfer of the same field. A failed check puts the focus on the
    // control exchanged last, so another exchange in between would send the user to the wrong
    // field.
    DDV_MinMaxUInt(dx, percent, 1, 100);
    DDX_CBIndex(dx, 1051, choice);
    DDX_Radio(dx, 1060, radio);
    DDX_Check(dx, 1062, check);
  }
  // Records each message as id:code@position, so one string comparison checks the sender, the kind
  // of movement and the value.
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
    scrolls.push_back(std::to_string(bar->GetDlgCtrlID()) + ":" + std::to_string(code) + "@" +
                      std::to_string(pos));
  }
  // Looks the control up on each call; it can be used only while the dialog's window exists.
  CComboBox& combo() { return *static_cast<CComboBox*>(GetDlgItem(1051)); }
};

}  // namespace

TEST_F(UiTest, DataExchangeFillsChecksAndReadsTheControls) {
  res_.dialogs[23000] = EveryControl();
  Settings dlg;
  // Queued before DoModal, which blocks until the dialog ends; the function runs while the dialog
  // is open and must close it with the final OK.
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1050), "50") << "filled from the members";
    EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1051))->GetCurSel(), 1);
    // Index 1 counts from the first button of the group, so it stands for 1061.
    EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(1061))->GetCheck(), BST_CHECKED);
    // Out of range: the user is told, the dialog stays open.
    d.SetDlgItemText(1050, "150");
    // SendMessage returns after the command has been handled, so the next line already sees its
    // outcome.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetSafeHwnd()->focusWidget(), d.GetDlgItem(1050)->GetSafeHwnd())
        << "focus on the field that failed";
    d.SetDlgItemText(1050, "-3");  // not wrapped into a huge unsigned number
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(d.HasEnded());
    d.SetDlgItemText(1050, "75");
    static_cast<CComboBox*>(d.GetDlgItem(1051))->SetCurSel(2);
    static_cast<CButton*>(d.GetDlgItem(1060))->Click();
    static_cast<CButton*>(d.GetDlgItem(1062))->SetCheck(BST_UNCHECKED);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // One answer for each rejected value, 150 and -3. They have to be queued up front, since the
  // message boxes open inside DoModal.
  Answers().AnswerMessageBox(IDOK);
  Answers().AnswerMessageBox(IDOK);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Answers().Asked().at(0).text, "Please enter a whole number from 1 to 100.");
  EXPECT_EQ(dlg.percent, 75u);
  EXPECT_EQ(dlg.choice, 2);
  EXPECT_EQ(dlg.radio, 0);
  EXPECT_EQ(dlg.check, 0);
}

TEST_F(UiTest, ListsSlidersScrollBarsTabsAndReportListsActAsTheOldControls) {
  res_.dialogs[23000] = EveryControl();
  Settings dlg;
  // Created without a modal loop, so the test can work on the controls directly and has to destroy
  // the window itself.
  ASSERT_TRUE(dlg.Create(23000));

  CComboBox& combo = dlg.combo();
  EXPECT_EQ(combo.FindString(-1, "w"), 1) << "prefix, without case";
  // The search starts after the given index: from 1 it tries "Iris", then wraps round to
  // "Dissolve" at 0. With -1 it starts at the first entry.
  EXPECT_EQ(combo.FindString(1, "d"), 0) << "searching wraps";
  EXPECT_EQ(combo.FindString(-1, "x"), CB_ERR);
  EXPECT_EQ(combo.SelectString(-1, "IR"), 2);
  EXPECT_EQ(combo.GetLBText(2), "Iris");

  auto* list = static_cast<CListBox*>(dlg.GetDlgItem(1052));
  list->AddString("b\tsecond");
  // Inserting at 0 moves the earlier line to index 1, where its tab must still be intact.
  list->InsertString(0, "a");
  EXPECT_EQ(list->GetText(1), "b\tsecond");
  list->SetItemData(1, 77);
  EXPECT_EQ(list->GetItemData(1), 77u);

  // The slider moves itself and reports; the scroll bar only reports.
  auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(1053));
  slider->SetRange(0, 200);
  slider->SetPos(10);
  slider->SetPageSize(20);
  EXPECT_TRUE(dlg.scrolls.empty()) << "setting it tells nobody";
  // Triggers the action a user's click on the track would cause. One page up from 10 with a page
  // of 20 gives 30.
  qobject_cast<QSlider*>(slider->GetSafeHwnd())->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(slider->GetPos(), 30);
  ASSERT_FALSE(dlg.scrolls.empty());
  // Code 3 is the page step to the right, and 8 ends the scrolling. Both carry the new position.
  EXPECT_EQ(dlg.scrolls.front(), "1053:3@30");
  EXPECT_EQ(dlg.scrolls.back(), "1053:8@30") << "then the end of tracking";

  dlg.scrolls.clear();
  auto* bar = static_cast<CScrollBar*>(dlg.GetDlgItem(1054));
  bar->SetScrollRange(0, 100000);
  bar->SetScrollPos(70000);
  qobject_cast<QScrollBar*>(bar->GetSafeHwnd())
      ->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The bar reports the position asked for, 70001, but the message has room for only 16 bits, so
  // 4465 arrives. An owner with a larger range cannot take the position from the message alone.
  EXPECT_EQ(dlg.scrolls, std::vector<std::string>{"1054:1@" + std::to_string(70001 & 0xFFFF)});
  EXPECT_EQ(bar->GetScrollPos(), 70000) << "it moves only where its owner puts it";

  auto* tabs = static_cast<CTabCtrl*>(dlg.GetDlgItem(1055));
  tabs->InsertItem(0, "Video");
  tabs->InsertItem(1, "Audio");
  // SetCurSel returns the previous selection; 0 shows that the first tab became current when it
  // was inserted.
  EXPECT_EQ(tabs->SetCurSel(1), 0);
  EXPECT_EQ(tabs->GetItemText(1), "Audio");

  auto* report = static_cast<CListCtrl*>(dlg.GetDlgItem(1056));
  report->InsertColumn(0, "Name");
  report->InsertColumn(1, "Length");
  // The rows are "c", "b" and "a" with lengths 0, 1 and 2 and item data 10, 9 and 8, so sorting by
  // data must reverse them.
  for (int i = 0; i < 3; ++i) {
    report->InsertItem(i, std::string(1, char('c' - i)));
    report->SetItemText(i, 1, std::to_string(i));
    report->SetItemData(i, uintptr_t(10 - i));
  }
  // The comparison receives the item data of two rows, not their indexes. Ascending order puts 8
  // first, which is row "a", and its second column "2" must move along with it.
  report->SortItems([](uintptr_t a, uintptr_t b) { return int(a) - int(b); });
  EXPECT_EQ(report->GetItemText(0, 0), "a");
  EXPECT_EQ(report->GetItemText(0, 1), "2");
  // The first argument gives the new state, the second the mask of bits to change. A bit outside
  // the mask keeps its value.
  report->SetItemState(1, LVIS_SELECTED | LVIS_DROPHILITED, LVIS_SELECTED | LVIS_DROPHILITED);
  EXPECT_EQ(report->GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(report->GetItemState(1, LVIS_DROPHILITED), LVIS_DROPHILITED);
  EXPECT_EQ(report->GetItemState(0, LVIS_SELECTED), 0u);

  auto* rich = static_cast<CRichEditCtrl*>(dlg.GetDlgItem(1057));
  rich->SetHtml("<b>Title</b> text");
  // Positions count the visible characters and not the HTML tags, so 0 to 5 covers "Title".
  rich->SetSel(0, 5);
  int a = 0, b = 0;
  rich->GetSel(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(rich->GetWindowText(), "Title text");
  CRichEditCtrl::CharFormat red;
  red.color = RGB(255, 0, 0);
  red.italic = true;
  // A point has 20 twips, so this is 24 points.
  red.twips = 480;
  rich->SetSelectionCharFormat(red);
  rich->SetParagraphAlignment(PFA_CENTER);
  // Reads the format back from a smaller range inside the formatted word, so the answer has to
  // come from the text itself and not from the earlier selection.
  rich->SetSel(1, 3);
  const CRichEditCtrl::CharFormat back = rich->GetSelectionCharFormat();
  EXPECT_EQ(back.color, RGB(255, 0, 0));
  EXPECT_TRUE(back.italic);
  EXPECT_EQ(back.twips, 480);
  EXPECT_EQ(rich->GetParagraphAlignment(), PFA_CENTER);
  EXPECT_NE(rich->GetHtml().find("italic"), std::string::npos) << "the format travels in the HTML";
  dlg.DestroyWindow();
}

TEST_F(UiTest, ImageListsCutAStripIntoCellsAndDropTheMaskColour) {
  CBitmap strip;
  // 32 pixels of width make two cells of 16. Add returns the index of the first new image, hence 0
  // with a count of 2.
  strip.CreateBitmap(32, 16);
  CDC mem;
  mem.SelectObject(&strip);
  mem.FillSolidRect(CRect(0, 0, 32, 16), RGB(255, 0, 255));
  // The blue square lies wholly in the first cell, inside a border of the mask colour. Pixel (1,
  // 1) is then border and pixel (6, 6) is square.
  mem.FillSolidRect(CRect(4, 4, 12, 12), RGB(0, 0, 255));
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_MASK | ILC_COLOR32));
  EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(images.GetImageCount(), 2);
  // White is neither of the strip's colours, so a pixel that stays white was not drawn on.
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc(&img);
  images.Draw(&dc, 0, CPoint(0, 0));
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255)) << "magenta is transparent";
  EXPECT_EQ(img.pixel(6, 6), qRgb(0, 0, 255));
}

namespace {

// Two runs of automatic radios split by WS_GROUP, and a plain radio that
// leaves its check to its owner.
class Radios : public CDialog {
 public:
  Radios() : CDialog(23400) {}
  std::vector<int> clicks;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The high word holds the notification and the low word the control's id. Recording happens
    // before the base class handles the command, so a click counts even if nothing changes.
    if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  // Gives one digit for each button from 1060 to 1065: "010010" means that 1061 and 1064 are
  // checked.
  std::string Checks() {
    std::string s;
    for (int id = 1060; id <= 1065; ++id)
      s += static_cast<CButton*>(GetDlgItem(id))->GetCheck() == BST_CHECKED ? '1' : '0';
    return s;
  }
};

}  // namespace

TEST_F(UiTest, AutomaticRadiosExcludeOnlyTheirOwnGroup) {
  // The groups are 1060 to 1061 and 1062 to 1064. The plain button also has WS_GROUP, which ends
  // the second group before it.
  const uint32_t radio = kChild | BS_AUTORADIOBUTTON;
  res_.dialogs[23400] =
      Template(23400, 120, 100,
               {
                   Item(1060, "button", "A1", 5, 5, 40, 10, radio | WS_GROUP),
                   Item(1061, "button", "A2", 5, 17, 40, 10, radio),
                   Item(1062, "button", "B1", 5, 29, 40, 10, radio | WS_GROUP),
                   Item(1063, "button", "B2", 5, 41, 40, 10, radio),
                   Item(1064, "button", "B3", 5, 53, 40, 10, radio),
                   Item(1065, "button", "Plain", 5, 65, 40, 10, kChild | BS_RADIOBUTTON | WS_GROUP),
               });
  Radios dlg;
  ASSERT_TRUE(dlg.Create(23400));
  // The script clicks at positions in the window, so the dialog is shown and its pending events
  // are handled first.
  dlg.ShowWindow(SW_SHOW);
  ui::PumpEvents();
  struct Case {
    int click;
    const char* checks;
  };
  const Case cases[] = {
      {1060, "100000"}, {1063, "100100"},  // the other group keeps its choice
      {1061, "010100"}, {1064, "010010"},  // within a group one at most
      {1064, "010010"},                    // clicking the chosen one keeps it
      {1065, "010010"},                    // a plain radio waits for its owner
  };
  for (const Case& c : cases) {
    CWnd* b = dlg.GetDlgItem(c.click);
    ui::InputScript script;
    script.Click(b, CPoint(5, 5)).Run();
    EXPECT_EQ(dlg.Checks(), c.checks) << c.click;
    EXPECT_EQ(dlg.clicks.back(), c.click) << "the owner hears every click";
  }
  // DDX reads each group by itself.
  int a = -1, bIndex = -1;
  // True means from the controls to the variables. Each call names the first button of a group and
  // gets the index within it: 1061 is 1 in the first group, 1064 is 2 in the second.
  CDataExchange dx(&dlg, true);
  DDX_Radio(&dx, 1060, a);
  DDX_Radio(&dx, 1062, bIndex);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(bIndex, 2);
  dlg.DestroyWindow();
}

// A group box's frame runs through the middle of its title: a check box
// placed just below the title (as templates place them) stays clear of it.
TEST_F(UiTest, AGroupBoxsFrameRunsThroughItsTitleAboveItsControls) {
  res_.dialogs[23401] =
      Template(23401, 120, 60,
               {
                   Item(1070, "button", "Options", 5, 5, 100, 36, kChild | BS_GROUPBOX),
                   Item(1071, "button", "Ripple", 10, 15, 70, 10, kChild | BS_AUTOCHECKBOX),
               });
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(23401));
  dlg.ShowWindow(SW_SHOW);
  ui::PumpEvents();
  QWidget* group = dlg.GetDlgItem(1070)->GetSafeHwnd();
  QWidget* check = dlg.GetDlgItem(1071)->GetSafeHwnd();
  // Renders the widget itself, so the rows of the image count from the top of the group box.
  const QImage shot = group->grab().toImage();
  // The frame's top line: the first row that is not the window's colour,
  // right of the title.
  const QRgb window = group->palette().color(QPalette::Window).rgb();
  // Four pixels in from the right edge keeps the column away from the frame's vertical side, which
  // would otherwise be found in its place.
  const int x = shot.width() - 4;
  int line = -1;
  for (int y = 0; y < shot.height() && line < 0; ++y) {
    if (shot.pixel(x, y) != window) line = y;
  }
  ASSERT_GE(line, 0) << "a frame is drawn";
  // Adding group->y() turns the row into the dialog's coordinates, in which the check box's
  // position is given.
  EXPECT_LT(group->y() + line, check->y()) << "the frame passes above the check box";
  dlg.DestroyWindow();
}
