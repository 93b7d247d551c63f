#pragma once
// The project's tapes, chosen, named and removed from the capture window:
// the tape-identity dialog lists them; its New and Rename buttons ask for a
// name in the change-tape-identity dialog. A clip logged in the capture
// window belongs to the tape chosen here.
#include <string>
#include <vector>

#include "ui/CDialog.h"

class NLProjectEditor;

constexpr UINT kDlgTapeID = 24540, kDlgChangeTapeID = 24541;

// The names of the project's tapes, in the order of its tape list.
std::vector<std::string> ProjectTapeNames(NLProjectEditor& editor);

// A tape's name: OK (1) takes the text unless it is empty, Cancel answers 2.
class CChangeTapeIDDialog : public CDialog {
 public:
  enum : int { kName = 1040 };
  explicit CChangeTapeIDDialog(std::string name, CWnd* parent = nullptr)
      : CDialog(kDlgChangeTapeID, parent), name_(std::move(name)) {}
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { EndDialog(2); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The project's tapes: New adds one, Rename renames the selected one (in
// the project, whose window shows it), Remove takes an unused one out. OK
// keeps the selected tape. A line above the list says what the dialog is
// for: the template's words, or why it came up by itself.
class CTapeIDDialog : public CDialog {
 public:
  enum : int { kList = 1035, kNew = 1036, kRename = 1037, kRemove = 1038, kReason = 1039 };
  // `current`, when the project has it, is selected at first; `reason`,
  // when not empty, is the line above the list.
  CTapeIDDialog(NLProjectEditor& editor, std::string current, CWnd* parent = nullptr,
                std::string reason = {})
      : CDialog(kDlgTapeID, parent),
        editor_(editor),
        name_(std::move(current)),
        reason_(std::move(reason)) {}
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  // After OK: the tape chosen (its index in the list from 0, and its name).
  int Index() const { return index_; }
  const std::string& Name() const { return name_; }

 private:
  void NewTape();
  void RenameTape();
  void RemoveTape();
  void EnableButtons(bool on);
  std::string Selected() const;

  NLProjectEditor& editor_;
  std::string name_;
  std::string reason_;
  int index_ = -1;
};
