#pragma once
// A dialog built from a template: its controls are made in template order
// and keep their numeric ids. Modal dialogs run through the current
// ModalRunner (the real modal loop, or a test script); modeless ones live
// until DestroyWindow.
#include <functional>
#include <optional>

#include "toolbox/ResourceModule.h"
#include "ui/CWnd.h"
#include "ui/DialogUnits.h"

class CDialog : public CWnd {
 public:
  CDialog() = default;
  // A modal dialog of template `templateId`, owned by `parent` (the main
  // window when null).
  explicit CDialog(UINT templateId, CWnd* parent = nullptr)
      : templateId_(templateId), parent_(parent) {}
  ~CDialog() override;

  // Makes DoModal use this template instead of the resource's.
  void InitModalIndirect(const toolbox::DialogTemplate& tmpl, CWnd* parent = nullptr);
  // Builds the dialog, calls OnInitDialog, runs it until EndDialog and
  // destroys it. Answers the code given to EndDialog, or kDialogFailed when
  // there is no such template or it could not be built.
  virtual INT_PTR DoModal();

  // Modeless: builds the dialog and calls OnInitDialog; it shows itself
  // when the template has WS_VISIBLE. False when there is no such template
  // or it could not be built.
  bool Create(UINT templateId, CWnd* parent = nullptr);
  bool CreateIndirect(const toolbox::DialogTemplate& tmpl, CWnd* parent = nullptr);

  // After the controls are made, before the dialog is shown. True: the
  // first tab stop gets the focus.
  // The default fills the controls from the members (UpdateData(false)).
  virtual bool OnInitDialog() {
    UpdateData(false);
    return true;
  }
  // The default reads and checks the controls; a failed check keeps the
  // dialog open.
  virtual void OnOK() {
    if (UpdateData(true)) EndDialog(IDOK);
  }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Ends a modal dialog with `result` (DoModal answers it); hides a
  // modeless one.
  void EndDialog(int result);

  bool IsModal() const { return modal_; }
  bool HasEnded() const { return ended_; }
  int GetModalResult() const { return result_; }
  UINT GetTemplateId() const { return templateId_; }

  // Dialog units of this dialog's font to pixels.
  void MapDialogRect(CRect* rect) const;
  ui::DialogBaseUnits GetBaseUnits() const { return units_; }
  // A new font brings its own dialog units: MapDialogRect follows it.
  void SetFont(CFont* font, bool redraw = true) override;

  // OK and Cancel go to OnOK and OnCancel; any other push button nobody
  // handled ends the dialog with its id.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // For modal runners: called when EndDialog ends the running dialog.
  void SetModalEndHook(std::function<void()> hook) { endHook_ = std::move(hook); }

 private:
  bool Build(const toolbox::DialogTemplate& tmpl, CWnd* parent);
  void FocusFirstTabStop();

  UINT templateId_ = 0;
  CWnd* parent_ = nullptr;
  std::optional<toolbox::DialogTemplate> indirect_;
  ui::DialogBaseUnits units_;
  int result_ = 0;
  bool ended_ = false;
  bool modal_ = false;
  std::function<void()> endHook_;
};
