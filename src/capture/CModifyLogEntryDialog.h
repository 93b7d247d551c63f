#pragma once
// A logged clip's entry changed: its name, its tape (one of the project's)
// and its range on the tape. An out point that is not after the in point
// is refused and the dialog stays open. OK makes the change one undo step
// of the project (none when nothing changed).
#include <memory>
#include <string>

#include "app/toolkit/Fields.h"
#include "ui/CDialog.h"

class NLMediaObject;
class NLProjectEditor;

constexpr UINT kDlgModifyLogEntry = 24505;
constexpr short kUndoLogEntry = 56;  // the undo step's name: string 18056

class CModifyLogEntryDialog : public CDialog {
 public:
  enum : int { kName = 1109, kTape = 1110, kIn = 1111, kOut = 1112 };
  // `clip`: a master clip of the project; timecodes at `fps` (drop-frame
  // for NTSC).
  CModifyLogEntryDialog(NLProjectEditor& editor, NLMediaObject* clip, short fps, bool dropFrame,
                        CWnd* parent = nullptr);
  ~CModifyLogEntryDialog() override;
  bool OnInitDialog() override;
  void OnOK() override;
  // Enter in a field goes on to the next field.
  bool PreTranslateMessage(MSG* msg) override;
  // After OK: whether the entry is now another than it was.
  bool Changed() const { return changed_; }

 private:
  long FieldFrames(int id);

  NLProjectEditor& editor_;
  NLMediaObject* clip_;
  short fps_;
  bool dropFrame_;
  std::unique_ptr<CSMPTEdit> in_, out_;
  bool changed_ = false;
};

// Shows the dialog for the master clip (the document's command for the one
// logged clip selected); true when the entry was changed.
bool ModifyLogEntry(NLProjectEditor& editor, NLMediaObject* clip, bool pal, CWnd* parent = nullptr);
