#pragma once
// The file open / save dialog. DoModal asks through the current
// ModalAnswers and answers IDOK with the chosen path(s), or IDCANCEL.
// While it is open the hooks below are told what the user does, and a
// panel of the program's own (a dialog template) stands beside the file
// list: the panel is this object's window then, so GetDlgItem and
// SubclassDlgItem reach its controls.
#include <memory>
#include <string>
#include <vector>

#include "ui/CDialog.h"

namespace ui {
class FileDialogHost;
}

// The file-name field of the file dialog (for SetControlText).
constexpr int edt1 = 0x0480;

class CFileDialog : public CDialog {
 public:
  // `filter`: "Label|*.a;*.b|Label 2|*.c||". `fileName` may hold a folder.
  explicit CFileDialog(bool openFileDialog, const char* defaultExtension = nullptr,
                       const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       const char* filter = nullptr, CWnd* parent = nullptr);
  ~CFileDialog() override;

  INT_PTR DoModal() override;

  // What callers may set before DoModal (and read after).
  struct Options {
    DWORD Flags = 0;
    std::string title;          // empty: "Open" or "Save As"
    std::string initialFolder;  // empty: the folder of the proposed name
    int nFilterIndex = 1;       // 1-based; the chosen filter after DoModal
    UINT templateId = 0;        // the panel's dialog template; 0: none
  } m_ofn;

  // Hooks while the dialog is open: the panel is made (and its
  // OnInitDialog run); the user opened another folder; picked or typed
  // another file; pressed OK (true refuses the choice, the dialog stays).
  virtual void OnInitDone() {}
  virtual void OnFolderChange() {}
  virtual void OnFileNameChange() {}
  virtual bool OnFileNameOK() { return false; }
  // While open: sets the file-name field (edt1), names the dialog's OK
  // (IDOK) or Cancel (IDCANCEL) button, or sets a control of the panel.
  void SetControlText(int id, std::string_view text);
  // While open: shows the filter of that place (1-based) in the list.
  void SelectFilter(int index);
  bool IsOpen() const { return host_ != nullptr; }

  // The chosen file: full path, name with extension, extension without
  // the dot, name without extension, and its folder. While the dialog is
  // open: what the user has picked so far (the folder shown, the field).
  std::string GetPathName() const;
  std::string GetFileName() const;
  std::string GetFileExt() const;
  std::string GetFileTitle() const;
  std::string GetFolderPath() const;
  // Every chosen file (several with OFN_ALLOWMULTISELECT).
  const std::vector<std::string>& GetPathNames() const { return chosen_; }

  // A save choice without an extension gets the default one.
  static std::string WithDefaultExtension(const std::string& path, const std::string& extension);

 private:
  bool open_ = true;
  std::string defaultExtension_;
  std::string fileName_;
  std::string filter_;
  std::vector<std::string> chosen_;
  class Hooks;
  friend class Hooks;
  std::unique_ptr<Hooks> hooks_;
  ui::FileDialogHost* host_ = nullptr;
};
