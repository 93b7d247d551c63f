#pragma once
// The file open / save dialog. DoModal asks through the current
// ModalAnswers and answers IDOK with the chosen path(s), or IDCANCEL.
#include <string>
#include <vector>

#include "ui/CDialog.h"

class CFileDialog : public CDialog {
 public:
  // `filter`: "Label|*.a;*.b|Label 2|*.c||". `fileName` may hold a folder.
  explicit CFileDialog(bool openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                       CWnd* parent = nullptr);

  INT_PTR DoModal() override;

  // What callers may set before DoModal (and read after).
  struct Options {
    DWORD Flags = 0;
    std::string title;          // empty: "Open" or "Save As"
    std::string initialFolder;  // empty: the folder of the proposed name
    int nFilterIndex = 1;       // 1-based; the chosen filter after DoModal
  } m_ofn;

  // The chosen file: full path, name with extension, extension without
  // the dot, name without extension, and its folder.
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
};
