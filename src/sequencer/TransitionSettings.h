#pragma once
// The transition settings dialog: a transition's length, its cut point and
// the cut point's alignment (start, centre, end or custom). The model holds
// what the dialog shows and checks, without its window; the dialog is a
// thin adapter that runs it modally and commits through the editor as one
// undo step.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/CDialog.h"

class NLCompositionEditor;
class NLTransition;

constexpr UINT kDlgTransitionSettings = 21002;
constexpr int kTransitionLengthEdit = 21010;
constexpr int kTransitionAlignmentCombo = 21011;
constexpr int kTransitionCutEdit = 21012;
// Messages: the length out of its range (min, max); the cut point out of
// its range (first, last); the cut point other than the one it can be.
constexpr UINT kStrTransitionLengthRange = 21012;
constexpr UINT kStrTransitionCutRange = 21013;
constexpr UINT kStrTransitionCutExact = 21014;

class TransitionSettingsModel {
 public:
  explicit TransitionSettingsModel(NLTransition* transition);

  int32_t MinLength() const { return minLength_; }
  int32_t MaxLength() const { return maxLength_; }
  int32_t Length() const { return length_; }
  int32_t CutPoint() const { return cut_; }
  // The cut point's range at the current length.
  int32_t CutFirst() const { return cutFirst_; }
  int32_t CutLast() const { return cutLast_; }
  // The alignment codes offered (1 start, 2 centre, 3 end, 4 custom), in
  // the combo box's order; only start without an outgoing clip, only end
  // without an incoming one.
  const std::vector<int32_t>& Items() const { return items_; }
  int SelectedItem() const { return selected_; }
  // Without both clips the cut point follows the alignment only.
  bool CutPointReadOnly() const { return noOutgoing_ || noIncoming_; }

  // A new length puts the cut point where the alignment says and gives it
  // the range of that length.
  void SetLength(int32_t length);
  // A cut point typed selects the item of its alignment.
  void SetCutPoint(int32_t cut);
  void ChooseItem(int index);

  // 0 when both values are acceptable, else the id of the message that
  // says what is wrong (with its numbers in `a` and `b`).
  UINT Validate(long* a, long* b) const;
  // The message's text.
  std::string Problem() const;
  // After a null task, the new length and cut point as one undo step;
  // false (nothing edited) when the values do not pass.
  bool Commit(NLCompositionEditor* editor) const;

 private:
  void SelectAlignment(int32_t code);
  int32_t Alignment() const;

  NLTransition* transition_;
  int32_t minLength_ = 3;
  int32_t maxLength_ = 0;
  int32_t length_ = 0;
  int32_t cut_ = 0;
  int32_t cutFirst_ = 0;
  int32_t cutLast_ = 0;
  bool noOutgoing_ = false;
  bool noIncoming_ = false;
  std::vector<int32_t> items_;
  int selected_ = 0;
};

class CTransitionSettingsDialog : public CDialog {
 public:
  CTransitionSettingsDialog(NLTransition* transition, NLCompositionEditor* editor,
                            CWnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  TransitionSettingsModel& Model() { return model_; }

 private:
  // Shows the model's cut point (and item) without answering the change.
  void ShowCut();

  TransitionSettingsModel model_;
  NLCompositionEditor* editor_;
  bool showing_ = false;
  int32_t shownCut_ = 0;
};
