// Property sheets: pages made when first shown, Apply, OK and the checks
// that keep a page.
#include "UiTestSupport.h"
#include "ui/CPropertySheet.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"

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
  EXPECT_EQ(log, (std::vector<std::string>{"show 23000", "show 23001", "apply 23000", "apply 23001"}));
  EXPECT_EQ(a.value, 42u);
  EXPECT_EQ(b.value, 7u);
  EXPECT_EQ(c.value, 10u) << "never shown, never written";
  EXPECT_FALSE(a.IsModified());
}
