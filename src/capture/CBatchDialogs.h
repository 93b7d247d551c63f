#pragma once
// The small dialogs of batch capture and of naming a capture: what a batch
// should take, its progress and its end, a tape request, a capture's check
// report, and a captured clip's name. Each shows a record and answers
// through it (or through its result).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/NLCaptureStatus.h"
#include "ui/CDialog.h"

constexpr UINT kDlgInsertTape = 24500, kDlgBatchDone = 24501, kDlgCaptureError = 24503,
               kDlgBatchDecision = 24510, kDlgBatchProgress = 24512, kDlgCaptureRename = 24545;

// Batch capture's progress, modeless while the batch runs. Its Cancel
// button (taken while the batch runs) asks the batch to stop.
class CBatchCaptureProgressDialog : public CDialog {
 public:
  enum : int { kLine1 = 1087, kLine2 = 24627, kLine3 = 1089, kLine4 = 1090, kLine5 = 1091,
               kStateLine = 1088, kBar = 1030 };
  bool Create(CWnd* parent);
  bool OnInitDialog() override;
  // Shows the record: a line only when its text changed, the bar only for a
  // fraction of 0 to 1 that rounds to another percentage.
  void Update(const NLCaptureStatus& status);
  int ShownPercent() const { return lastPercent_; }
  // While the deck searches the tape for a clip: the state line says so
  // (`text`), until an empty text puts the record's state back.
  void ShowSearch(const std::string& text);
  // Cancel was pressed (the button, Esc): the batch is to stop.
  bool Cancelled() const { return cancelled_; }
  void OnCancel() override;

 private:
  bool ShowState(const std::string& text);  // false: shown already
  std::string stateText_, shownState_;
  bool cancelled_ = false;
  std::string shown_[5];
  int lastState_ = -1;
  int lastPercent_ = 0;
  NLProgressPercent percent_;
};

// Which clips a batch takes: the radio buttons give scopes 3 (every bin),
// 2 (the current bin), 4 (the selection) and 1 (the attached clips of every
// bin). The capture folders are shown; their button, when the program gave
// one, lets the user change them.
class CBatchDigDecisionDialog : public CDialog {
 public:
  enum : int { kFirstChoice = 1024, kFolders = 1075, kChangeFolders = 1028 };
  explicit CBatchDigDecisionDialog(CWnd* parent = nullptr)
      : CDialog(kDlgBatchDecision, parent) {}
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The scope chosen (after OK).
  int Scope() const { return scope_; }
  static int ScopeOfChoice(int choice);
  // Lets the user change the capture folders; true after OK.
  static void SetFolderEditor(std::function<bool(CWnd* parent)> editor);
  // The folders the batch captures into, in their order (the preferences'
  // folder list when not given).
  void SetFolders(std::function<std::vector<std::string>()> folders) {
    folders_ = std::move(folders);
  }

 private:
  void ShowFolders();
  std::function<std::vector<std::string>()> folders_;
  int choice_ = 1;
  int scope_ = 3;
};

struct NLBatchDoneRecord {
  bool stopped = false;
  int captured = 0, notCaptured = 0;
  std::string text;
  // The clips not captured, each with why; the box names the first few.
  std::vector<std::pair<std::string, std::string>> missed;
  // The lines naming the clips not captured: the first `shown`, then how many more.
  std::string MissedText(size_t shown = 3) const;
};

class CBatchDoneDialog : public CDialog {
 public:
  enum : int { kCaptured = 1084, kNotCaptured = 1085, kText = 1086, kHeadline = 1088 };
  explicit CBatchDoneDialog(NLBatchDoneRecord record, CWnd* parent = nullptr)
      : CDialog(kDlgBatchDone, parent), record_(std::move(record)) {}
  bool OnInitDialog() override;

 private:
  NLBatchDoneRecord record_;
};

// A capture's check report: OK keeps the capture, Cancel discards it.
class CCaptureErrorDialog : public CDialog {
 public:
  enum : int { kText = 1108 };
  explicit CCaptureErrorDialog(std::string text, CWnd* parent = nullptr)
      : CDialog(kDlgCaptureError, parent), text_(std::move(text)) {}
  bool OnInitDialog() override;

 private:
  std::string text_;
};

// A captured clip's name: OK (1) takes it unless it holds a character a
// file name may not; Cancel and Discard answer 2.
class CCaptureRenameDialog : public CDialog {
 public:
  enum : int { kPrompt = 1042, kName = 1043, kOK = 1044, kDiscard = 1045 };
  // A clip captured is named after its capture (Discard drops its movie);
  // a clip logged is named before anything is captured, so the dialog asks
  // for the clip to log and has nothing to discard.
  enum class Purpose { kCaptured, kLogged };
  explicit CCaptureRenameDialog(std::string name, CWnd* parent = nullptr,
                                Purpose purpose = Purpose::kCaptured)
      : CDialog(kDlgCaptureRename, parent), name_(std::move(name)), purpose_(purpose) {}
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override { EndDialog(2); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  Purpose purpose_;
};

// Asks for a tape: OK (1) it is in the deck, Cancel (2) ends the batch,
// Skip (3) leaves that tape's clips.
class CInsertTapeDialog : public CDialog {
 public:
  enum : int { kText = 1083, kSkip = 1082 };
  explicit CInsertTapeDialog(std::string tape, CWnd* parent = nullptr)
      : CDialog(kDlgInsertTape, parent), tape_(std::move(tape)) {}
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  int Answer() const { return answer_; }
  // Shows the dialog and answers 1, 2 or 3.
  int Ask();

 private:
  std::string tape_;
  int answer_ = 2;
};
