#pragma once
// The EDL options dialog (template kDlgEDLOptions): the controls over EDLDialogState,
// which holds what they show and does the work; the record start is the
// toolkit's timecode field, the first event number its number readout. OK asks for the file with
// the framework's save dialog and exports; the dialog then closes, also
// when the file dialog was cancelled, and tells the user which reel names
// the list changed and which transitions it shortened. Choices that cannot
// make a list (audio 3 and 4 in a Sony list) are refused with a message
// before the file is asked for. Failures of the export pass to the caller
// of DoModal.
#include "app/toolkit/Fields.h"
#include "edl/EDLDialogState.h"
#include "ui/CDialog.h"

constexpr long kStrEDLFirstFormat = 24653;  // to 24657, the five formats in order

class CEDLDialog : public CDialog {
 public:
  CEDLDialog(NLModelDocument* document, bool pal, CWnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Enter in the title, the record start or the first event number moves
  // to the format list instead of closing the dialog.
  bool PreTranslateMessage(MSG* msg) override;

  EDLDialogState& GetState() { return state_; }

 private:
  void EnableAudioChoices();

  EDLDialogState state_;
  CSMPTEdit recordStart_;
  CReadout firstEvent_;
  int checks_[4] = {};  // merge, B-roll, level notes, clip-name notes
};

// The framework's save dialog as the state's file chooser.
class FrameworkFileChooser : public EDLFileChooser {
 public:
  explicit FrameworkFileChooser(CWnd* parent) : parent_(parent) {}
  bool ChooseSaveFile(const std::string& extension, const std::string& filter,
                      std::string* path) override;

 private:
  CWnd* parent_;
};
