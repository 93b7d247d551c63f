// Property sheets: pages made when first shown, Apply, OK and the checks
// that keep a page.
#include "UiTestSupport.h"
#include "ui/CPropertySheet.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"
#include "ui/CGdiObject.h"
#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

class Page : public CPropertyPage {
 public:
  Page(UINT id, std::vector<std::string>* log) : CPropertyPage(id), log_(log) {}
  unsigned value = 10;
  bool OnSetActive() override {
    log_->push_back("show " + std::to_string(GetPageTemplateId()));
    return true;
  }
  bool OnApply() override {
    log_->push_back("apply " + std::to_string(GetPageTemplateId()));
    return CPropertyPage::OnApply();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1049, value);
    DDV_MinMaxUInt(dx, value, 1, 100);
  }

 private:
  std::vector<std::string>* log_;
};

}  // namespace

TEST_F(UiTest, SheetsMakePagesWhenShownAndApplyOnlyThose) {
  for (int id : {23000, 23001, 23002}) {
    res_.dialogs[id] = Template(id, 150, 80, {Item(1049, "edit", "", 10, 10, 40, 12)}, "Page");
    res_.dialogs[id].caption = "Page " + std::to_string(id - 22999);
  }
  std::vector<std::string> log;
  Page a(23000, &log), b(23001, &log), c(23002, &log);
  CPropertySheet sheet("Preferences");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  Runner().Add([&](CDialog& d) {
    auto& s = dynamic_cast<CPropertySheet&>(d);
    EXPECT_EQ(s.GetTabControl()->GetItemCount(), 3);
    EXPECT_EQ(s.GetTabControl()->GetItemText(1), "Page 2");
    EXPECT_TRUE(a.IsWindow());
    EXPECT_FALSE(b.IsWindow()) << "not shown yet, so not made";
    EXPECT_FALSE(s.IsApplyEnabled());
    a.SetModified();
    EXPECT_TRUE(s.IsApplyEnabled());

    // A page that fails its check keeps the sheet on it.
    a.SetDlgItemText(1049, "0");
    EXPECT_FALSE(s.SetActivePage(1));
    EXPECT_EQ(s.GetActiveIndex(), 0);
    a.SetDlgItemText(1049, "42");
    EXPECT_TRUE(s.SetActivePage(1));
    EXPECT_TRUE(b.IsWindow());
    b.SetDlgItemText(1049, "7");
    s.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Answers().AnswerMessageBox(IDOK);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(log,
            (std::vector<std::string>{"show 23000", "show 23001", "apply 23000", "apply 23001"}));
  EXPECT_EQ(a.value, 42u);
  EXPECT_EQ(b.value, 7u);
  EXPECT_EQ(c.value, 10u) << "never shown, never written";
  EXPECT_FALSE(a.IsModified());
}

namespace {

// A sheet that gives its pages and tabs a font of its own after it is
// made, as the interface's font-bearing sheets do: each page is shown
// once, re-fonted and its controls scaled by the new dialog units; the
// sheet and its tab control grow by what the first page grew, and the tabs
// take the font's height.
class FontSheet : public CPropertySheet {
 public:
  explicit FontSheet(CFont* font) : CPropertySheet("Controls"), font_(font) {}
  int grewBy = 0;
  bool OnInitDialog() override {
    CPropertySheet::OnInitDialog();
    for (int i = 0; i < GetPageCount(); ++i) {
      SetActivePage(i);
      const int grown = Refont(GetPage(i));
      if (i == 0) grewBy = grown;
    }
    SetActivePage(0);
    CRect r;
    GetWindowRect(&r);
    SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + grewBy, SWP_NOMOVE | SWP_NOZORDER);
    CTabCtrl* tabs = GetTabControl();
    tabs->SetFont(font_);
    const QRect t = tabs->GetSafeHwnd()->geometry();
    tabs->SetWindowPos(nullptr, 0, 0, t.width(), t.height() + grewBy, SWP_NOMOVE | SWP_NOZORDER);
    tabs->SetItemSize(CSize(0, QFontMetrics(font_->Font()).height() + 3));
    SetActivePage(0);
    return true;
  }
  // Answers how much taller the page became.
  int Refont(CPropertyPage* page) {
    const ui::DialogBaseUnits before = page->GetBaseUnits();
    page->SetFont(font_);
    page->SendMessageToDescendants(WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    const ui::DialogBaseUnits after = page->GetBaseUnits();
    for (CWnd* w = page->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
      const QRect g = w->GetSafeHwnd()->geometry();
      w->MoveWindow(g.x() * after.x / before.x, g.y() * after.y / before.y,
                    g.width() * after.x / before.x, g.height() * after.y / before.y);
    }
    const QSize s = page->GetSafeHwnd()->size();
    const int height = s.height() * after.y / before.y;
    page->GetSafeHwnd()->resize(s.width() * after.x / before.x, height);
    return height - s.height();
  }

 private:
  CFont* font_;
};

}  // namespace

TEST_F(UiTest, SheetsCanGiveTheirPagesAndTabsAFontOfTheirOwn) {
  for (int id : {23000, 23001}) {
    res_.dialogs[id] = Template(id, 150, 80, {Item(1049, "edit", "", 10, 10, 40, 12)}, "Page");
  }
  std::vector<std::string> log;
  Page a(23000, &log), b(23001, &log), late(23001, &log);
  CFont big;
  ASSERT_TRUE(big.CreatePointFont(140, "Arial"));
  FontSheet sheet(&big);
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  ASSERT_TRUE(sheet.Create());
  const ui::DialogBaseUnits units = ui::BaseUnitsOfFont(big.Font());
  for (Page* p : {&a, &b}) {
    ASSERT_TRUE(p->IsWindow()) << "each page was shown once";
    EXPECT_EQ(p->GetBaseUnits().y, units.y) << "the page measures in its new font";
    EXPECT_EQ(p->GetDlgItem(1049)->GetSafeHwnd()->font(), big.Font())
        << "its controls have the font";
  }
  CRect mapped(0, 0, 4, 8);
  a.MapDialogRect(&mapped);
  EXPECT_EQ(mapped, CRect(0, 0, units.x, units.y));
  EXPECT_GT(sheet.grewBy, 0);

  // The pages sit below the tabs' new row, inside the grown tab control.
  CTabCtrl* tabs = sheet.GetTabControl();
  CRect tab;
  ASSERT_TRUE(tabs->GetItemRect(0, &tab));
  EXPECT_EQ(tab.Height(), QFontMetrics(big.Font()).height() + 3);
  const QRect area = tabs->GetSafeHwnd()->geometry();
  EXPECT_EQ(a.GetSafeHwnd()->y(), area.top() + tab.Height());
  EXPECT_GE(area.bottom() + 1, a.GetSafeHwnd()->geometry().bottom() + 1)
      << "the tab control holds the grown page";

  // A page added to the live sheet lands in the same place.
  sheet.AddPage(&late);
  ASSERT_TRUE(sheet.SetActivePage(2));
  sheet.Refont(&late);
  EXPECT_EQ(late.GetSafeHwnd()->pos(), a.GetSafeHwnd()->pos());
  sheet.DestroyWindow();
}
