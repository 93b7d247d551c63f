#pragma once
// Property sheets: a row of tabs over the pages, with OK, Cancel and Apply.
// A page's window is made the first time its tab is shown, so "the page was
// shown" and "the page's window exists" are the same thing: a page never
// shown keeps its members as they were, and OK writes only shown pages.
#include <string>
#include <vector>

#include "ui/CDialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0)
      : templateId_(templateId), captionId_(captionId) {}
  // A page that goes before its sheet (a page held by a sheet that derives
  // from it, say) leaves the sheet's list, so the sheet never reaches it.
  ~CPropertyPage() override;

  // The sheet shows the page: true lets it show.
  virtual bool OnSetActive() { return true; }
  // The sheet leaves the page: false (a failed check) keeps it.
  virtual bool OnKillActive() { return UpdateData(true); }
  // OK and Apply: answer false to keep the sheet open.
  virtual bool OnApply() {
    SetModified(false);
    return true;
  }
  virtual void OnReset() {}
  // Enter and Esc on a page are the sheet's OK and Cancel.
  void OnOK() override;
  void OnCancel() override;
  // Enables Apply while a page is modified.
  void SetModified(bool changed = true);
  bool IsModified() const { return modified_; }
  UINT GetPageTemplateId() const { return templateId_; }
  std::string GetCaption() const;
  CPropertySheet* GetSheet() const { return sheet_; }

  // A page also accepts its own template given at run time (an effect
  // module's), instead of the resource library's.
  void SetTemplate(const toolbox::DialogTemplate& tmpl) { indirectTemplate_ = tmpl; }

 private:
  friend class CPropertySheet;
  UINT templateId_ = 0;
  UINT captionId_ = 0;
  bool modified_ = false;
  CPropertySheet* sheet_ = nullptr;
  std::optional<toolbox::DialogTemplate> indirectTemplate_;
};

constexpr UINT ID_APPLY_NOW = 0x3021;
constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;

// The sheet is a dialog of its own (tabs, page area, OK, Cancel, Apply)
// sized to its largest page, so a modal sheet runs through the modal
// runner like any dialog (and test scripts work it the same way).
class CPropertySheet : public CDialog {
 public:
  explicit CPropertySheet(std::string_view caption = {}, CWnd* parent = nullptr,
                          UINT selectPage = 0);
  ~CPropertySheet() override;

  // Pages stay their owner's. Adding or removing works shown or hidden.
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return int(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  int GetActiveIndex() const { return active_; }
  bool SetActivePage(int index);
  bool SetActivePage(CPropertyPage* page);
  class CTabCtrl* GetTabControl() const;

  INT_PTR DoModal() override;
  // Modeless: shows the sheet and returns.
  bool Create(CWnd* parent = nullptr);

  // Apply: applies the shown pages; false when one refused.
  bool PressApply();
  bool IsApplyEnabled() const;
  void UpdateApply();

  bool OnInitDialog() override;
  // OK: the active page is left (its check), then every shown page
  // applied; a page that refuses keeps the sheet open on it.
  void OnOK() override;
  // Cancel: each shown page is reset.
  void OnCancel() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  toolbox::DialogTemplate SheetTemplate() const;
  std::optional<toolbox::DialogTemplate> PageTemplate(CPropertyPage* page) const;
  bool ShowPage(int index);
  void AddTab(CPropertyPage* page, int index);

  std::string caption_;
  friend class CPropertyPage;
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
  UINT start_ = 0;
};
