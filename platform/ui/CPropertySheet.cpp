/*
 * Runs a dialog of tabbed pages whose template is computed from the templates of its pages.
 * DoModal or Create builds that template, OnInitDialog adds the tabs and shows the start page, and
 * later tab clicks arrive in OnNotify and go on to ShowPage. A page's window is made only when the
 * page is first shown, so the code tests GetSafeHwnd to tell pages the user has seen from the
 * others. Sheet and pages point to each other without owning each other, and each destructor
 * undoes the link.
 */
#include "ui/CPropertySheet.h"

#include <QWidget>
#include <algorithm>

#include "toolbox/ResourceModule.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/MemoryResources.h"
#include "ui/UiResources.h"

namespace {

// The page area in dialog units: below the tabs, above the buttons.
constexpr int kMargin = 7;
// Added above the page area when the sheet is sized; the real height of the tab row is asked from
// the tab control in ShowPage.
constexpr int kTabHeight = 14;
constexpr int kButtonRow = 24;

}  // namespace

// The flag is stored first, because UpdateApply works out the button's state from the flags of all
// pages.
void CPropertyPage::SetModified(bool changed) {
  modified_ = changed;
  if (sheet_ != nullptr) sheet_->UpdateApply();
}

// Passed on to the sheet, since OK in a page has to apply every shown page and end the whole
// dialog, not just the child window.
void CPropertyPage::OnOK() {
  if (sheet_ != nullptr) sheet_->OnOK();
}

void CPropertyPage::OnCancel() {
  if (sheet_ != nullptr) sheet_->OnCancel();
}

// A caption id wins over the template's caption, and a template given in memory wins over one from
// the resources. If none is found the tab's text is empty.
std::string CPropertyPage::GetCaption() const {
  if (captionId_ != 0) return LoadString(captionId_);
  if (indirectTemplate_) return indirectTemplate_->caption;
  const std::optional<toolbox::DialogTemplate> t =
      toolbox::LoadDialogTemplate(int32_t(templateId_));
  return t ? t->caption : std::string();
}

CPropertySheet::CPropertySheet(std::string_view caption, CWnd* parent, UINT selectPage)
    : CDialog(0, parent), caption_(caption), start_(selectPage) {}

// Takes the page out of the sheet's list, so the sheet is not left with a pointer to a destroyed
// page.
CPropertyPage::~CPropertyPage() {
  if (sheet_ != nullptr) {
    auto& pages = sheet_->pages_;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  }
}

// Pages may outlive the sheet; with the link cleared, their destructors and SetModified no longer
// reach for it.
CPropertySheet::~CPropertySheet() {
  for (CPropertyPage* p : pages_) p->sheet_ = nullptr;
}

std::optional<toolbox::DialogTemplate> CPropertySheet::PageTemplate(CPropertyPage* page) const {
  if (page->indirectTemplate_) return page->indirectTemplate_;
  return ui::FindDialogTemplate(int32_t(page->templateId_));
}

// The page area takes the largest width and the largest height found, which may come from
// different pages. A page without a template does not count.
toolbox::DialogTemplate CPropertySheet::SheetTemplate() const {
  toolbox::DialogTemplate t;
  int cx = 120, cy = 60;
  for (CPropertyPage* p : pages_) {
    if (std::optional<toolbox::DialogTemplate> pt = PageTemplate(p)) {
      cx = std::max(cx, pt->cx);
      cy = std::max(cy, pt->cy);
      if (t.items.empty()) {
        t.fontName = pt->fontName;
        t.fontSize = pt->fontSize;
      }
    }
  }
  // In dialog units, a largest page of 200 by 100 gives a sheet of 214 by 145. The tab control
  // then ends at y 121 and the buttons start at 126.
  t.cx = cx + 2 * kMargin;
  t.cy = cy + kMargin + kTabHeight + kButtonRow;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.caption = caption_;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  auto item = [&](int32_t id, const char* cls, const char* text, int x, int y, int w, int h,
                  DWORD style) {
    t.items.push_back(ui::MakeDialogItem(id, cls, text, x, y, w, h, child | style));
  };
  // The tab control holds the row of tabs and, below it, the pages.
  item(int32_t(AFX_IDC_TAB_CONTROL), "systabcontrol32", "", kMargin, kMargin, cx, kTabHeight + cy,
       WS_TABSTOP);
  const int by = t.cy - kButtonRow + 5;
  // The buttons are 50 wide and placed 54 apart, counted from the right edge. In a sheet 214 wide
  // they start at 52, 106 and 160.
  item(IDOK, "button", "OK", t.cx - 3 * 54, by, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
  item(IDCANCEL, "button", "Cancel", t.cx - 2 * 54, by, 50, 14, WS_TABSTOP);
  // Starts disabled, and UpdateApply enables it once a page reports a change.
  item(int32_t(ID_APPLY_NOW), "button", "&Apply", t.cx - 54, by, 50, 14, WS_TABSTOP | WS_DISABLED);
  return t;
}

// Null and a page already in the list are ignored. Before the window exists the page is only
// listed, and OnInitDialog makes its tab later.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page == nullptr || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  page->sheet_ = this;
  pages_.push_back(page);
  if (GetSafeHwnd() != nullptr) AddTab(page, int(pages_.size()) - 1);
}

void CPropertySheet::AddTab(CPropertyPage* page, int index) {
  if (CTabCtrl* tabs = GetTabControl()) tabs->InsertItem(index, page->GetCaption());
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it != pages_.end()) RemovePage(int(it - pages_.begin()));
}

// The page's window goes first, while the page still belongs to the sheet. The tab is deleted at
// the same index, which keeps tabs and pages_ in step.
void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= int(pages_.size())) return;
  CPropertyPage* page = pages_[size_t(index)];
  if (page->GetSafeHwnd() != nullptr) page->DestroyWindow();
  page->sheet_ = nullptr;
  pages_.erase(pages_.begin() + index);
  if (CTabCtrl* tabs = GetTabControl()) tabs->DeleteItem(index);
  if (GetSafeHwnd() == nullptr) return;
  if (active_ == index) {
    // Cleared before ShowPage, because this index now belongs to the next page or to none.
    // Removing the last of three pages shows the one at index 1.
    active_ = -1;
    if (!pages_.empty()) ShowPage(std::min(index, int(pages_.size()) - 1));
  } else if (active_ > index) {
    // The pages behind the removed one moved down: with page 3 active, removing page 1 makes it
    // page 2.
    --active_;
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

CTabCtrl* CPropertySheet::GetTabControl() const {
  return dynamic_cast<CTabCtrl*>(GetDlgItem(int(AFX_IDC_TAB_CONTROL)));
}

// The current page is asked first, and its refusal ends the call before anything has changed.
// Callers must check the answer, as false also means a bad index, no sheet window or a page that
// could not be made.
bool CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = GetPage(index);
  if (page == nullptr || GetSafeHwnd() == nullptr) return false;
  if (CPropertyPage* current = GetActivePage(); current != nullptr && current != page) {
    if (current->GetSafeHwnd() != nullptr && !current->OnKillActive()) return false;
    if (current->GetSafeHwnd() != nullptr) current->ShowWindow(SW_HIDE);
  }
  if (page->GetSafeHwnd() == nullptr) {
    // Made when first shown: from here on the page counts as shown.
    std::optional<toolbox::DialogTemplate> t = PageTemplate(page);
    if (!t) return false;
    // A page template may describe a window of its own, so it is turned into a child without
    // caption. It also starts hidden and appears only after it has been placed.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE)) | WS_CHILD;
    if (!page->CreateIndirect(*t, this)) return false;
    QWidget* w = page->GetSafeHwnd();
    // Qt hides a widget when its parent is set, so the ShowWindow further down is needed to make
    // it visible.
    w->setParent(GetSafeHwnd(), Qt::Widget);
  }
  // In the tab control's display area, wherever the tabs' row ends now.
  if (CTabCtrl* tabs = GetTabControl()) {
    const QRect g = tabs->GetSafeHwnd()->geometry();
    // Right and bottom are computed from the size because QRect's own right() and bottom() lie one
    // pixel short of the edge.
    CRect area(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    tabs->AdjustRect(false, &area);
    page->GetSafeHwnd()->move(area.left, area.top);
    page->GetSafeHwnd()->raise();
  }
  // Set before OnSetActive, so a page that asks for the active page there finds the new one.
  active_ = index;
  if (CTabCtrl* tabs = GetTabControl()) tabs->SetCurSel(index);
  page->ShowWindow(SW_SHOW);
  page->OnSetActive();
  return true;
}

// Before the window exists the index is only remembered for OnInitDialog, and true means that it
// is in range, not that the page was shown.
bool CPropertySheet::SetActivePage(int index) {
  if (GetSafeHwnd() == nullptr) {
    if (index < 0 || index >= int(pages_.size())) return false;
    start_ = UINT(index);
    return true;
  }
  return ShowPage(index);
}

bool CPropertySheet::SetActivePage(CPropertyPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it != pages_.end() && SetActivePage(int(it - pages_.begin()));
}

// The template is built on each call, so pages added or removed since the last run are counted.
INT_PTR CPropertySheet::DoModal() {
  InitModalIndirect(SheetTemplate(), nullptr);
  return CDialog::DoModal();
}

bool CPropertySheet::Create(CWnd* parent) {
  toolbox::DialogTemplate t = SheetTemplate();
  // SheetTemplate leaves this style out, so a modeless sheet has to ask for it here.
  t.style |= WS_VISIBLE;
  return CreateIndirect(t, parent);
}

bool CPropertySheet::OnInitDialog() {
  for (size_t i = 0; i < pages_.size(); ++i) AddTab(pages_[i], int(i));
  active_ = -1;
  // A start page that is out of range falls back to the first one.
  ShowPage(start_ < pages_.size() ? int(start_) : 0);
  return true;
}

bool CPropertySheet::IsApplyEnabled() const {
  CWnd* apply = GetDlgItem(int(ID_APPLY_NOW));
  return apply != nullptr && apply->IsWindowEnabled();
}

void CPropertySheet::UpdateApply() {
  CWnd* apply = GetDlgItem(int(ID_APPLY_NOW));
  if (apply == nullptr) return;
  bool any = false;
  for (CPropertyPage* p : pages_) any = any || p->IsModified();
  apply->EnableWindow(any);
}

// The current page may refuse first, then the shown pages are applied in order. The first one to
// refuse is brought to the front and stops the run, but the pages before it have already been
// applied.
bool CPropertySheet::PressApply() {
  CPropertyPage* current = GetActivePage();
  if (current != nullptr && current->GetSafeHwnd() != nullptr && !current->OnKillActive())
    return false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    CPropertyPage* p = pages_[i];
    if (p->GetSafeHwnd() == nullptr) continue;  // never shown: nothing to write
    if (!p->OnApply()) {
      ShowPage(int(i));
      return false;
    }
  }
  // Worked out again from the pages' flags, so the button stays enabled while a page still reports
  // a change.
  UpdateApply();
  return true;
}

void CPropertySheet::OnOK() {
  if (PressApply()) EndDialog(IDOK);
}

// Only pages that were shown are told to reset, as the others have no window.
void CPropertySheet::OnCancel() {
  for (CPropertyPage* p : pages_) {
    if (p->GetSafeHwnd() != nullptr) p->OnReset();
  }
  EndDialog(IDCANCEL);
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == ID_APPLY_NOW && HIWORD(wParam) == BN_CLICKED) {
    PressApply();
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// The tab control has already moved its selection when this arrives, so a refusal has to set it
// back. Other notifications answer false and stay unhandled here.
bool CPropertySheet::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr == nullptr || hdr->idFrom != AFX_IDC_TAB_CONTROL || hdr->code != TCN_SELCHANGE)
    return false;
  CTabCtrl* tabs = GetTabControl();
  const int want = tabs != nullptr ? tabs->GetCurSel() : -1;
  // A page that refuses to be left keeps its tab.
  if (!ShowPage(want) && tabs != nullptr) tabs->SetCurSel(active_);
  if (result != nullptr) *result = 0;
  return true;
}
