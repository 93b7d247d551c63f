#pragma once
// The sequencer's small modal dialogs: insert empty space at a time, set
// the length of the selected effects, set the speed of the selected clips.
// Each reads its starting values from the model, checks what was typed
// and commits through the composition editor as one undo step
// (SequencerDialogCommits.h holds the numbers and the commits).
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/CDialog.h"

class CSMPTEdit;
class NLAttributeFilter;
class NLClipSelectionList;
class NLComponent;
class NLCompositionEditor;
class NLNInputFilter;

constexpr UINT kDlgSpeedSettings = 21000;
constexpr UINT kDlgSetFilterLength = 21001;
constexpr UINT kDlgInsertFiller = 21003;
constexpr int kSpeedNewDurationEdit = 21005;
constexpr int kSpeedPercentEdit = 21006;
constexpr int kSpeedDurationEdit = 21007;
constexpr int kSpeedPercentText = 21008;
constexpr int kSpeedReverseCheck = 1024;
constexpr int kSpeedHoldCheck = 1025;
constexpr int kFilterLengthEdit = 21009;
constexpr int kFillerPositionEdit = 21013;
constexpr int kFillerLengthEdit = 21014;

// Empty space at `position` on every participating row.
class CInsertFillerDialog : public CDialog {
 public:
  CInsertFillerDialog(int32_t position, NLNInputFilter* composition, NLCompositionEditor* editor,
                      CWnd* parent = nullptr);
  ~CInsertFillerDialog() override;
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  int32_t position_;
  NLNInputFilter* composition_;
  NLCompositionEditor* editor_;
  short fps_ = 30;
  int32_t length_ = 0;
  std::unique_ptr<CSMPTEdit> positionField_, lengthField_;
};

// The length of every selected effect, from the first one's.
class CSetFilterLengthDialog : public CDialog {
 public:
  CSetFilterLengthDialog(NLClipSelectionList& selection, NLCompositionEditor* editor,
                         CWnd* parent = nullptr);
  ~CSetFilterLengthDialog() override;
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  // The selected effects the dialog sets (fillers passed over).
  static std::vector<NLComponent*> SelectedEffects(NLClipSelectionList& selection);

 private:
  NLClipSelectionList& selection_;
  NLCompositionEditor* editor_;
  NLComponent* effect_ = nullptr;
  short fps_ = 30;
  int32_t maximum_ = INT32_MAX;
  int32_t length_ = 0;
  std::unique_ptr<CSMPTEdit> lengthField_;
};

// The play rate of every selected clip, from the first one's: a new
// duration gives the percent, the percent and the reverse box the rate.
class CSpeedSettingsDialog : public CDialog {
 public:
  CSpeedSettingsDialog(NLClipSelectionList& selection, NLCompositionEditor* editor,
                       CWnd* parent = nullptr);
  ~CSpeedSettingsDialog() override;
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  // The selected clips the dialog sets: the play-rate wrappers of the
  // media rows.
  static std::vector<NLAttributeFilter*> SelectedClips(NLClipSelectionList& selection);

 private:
  void SetCheck(int id, bool on);
  bool Checked(int id);

  NLClipSelectionList& selection_;
  NLCompositionEditor* editor_;
  NLAttributeFilter* clip_ = nullptr;
  NLComponent* source_ = nullptr;
  short fps_ = 30;
  int percent_ = 100;
  bool showing_ = false;
  std::unique_ptr<CSMPTEdit> durationField_, newDurationField_;
};
