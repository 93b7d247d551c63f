#pragma once
// The modal runner of tests: each modal dialog is handed, live, to the next
// script the test added.
#include <deque>
#include <functional>
#include <vector>

#include "ui/ModalRunner.h"

namespace ui {

// Each DoModal gets the next script with the live dialog (shown, after
// OnInitDialog). The script works the dialog's controls and must end it.
// A dialog with no script left, or left open by its script, is a script
// failure (ReportScriptFailure).
class ScriptedModalRunner final : public ModalRunner {
 public:
  using Script = std::function<void(CDialog&)>;
  void Add(Script script) { scripts_.push_back(std::move(script)); }
  size_t Remaining() const { return scripts_.size(); }
  // Template ids of the dialogs run, in order.
  const std::vector<UINT>& Ran() const { return ran_; }
  void Clear() {
    scripts_.clear();
    ran_.clear();
  }
  int Run(CDialog& dialog) override;

 private:
  std::deque<Script> scripts_;
  std::vector<UINT> ran_;
};

}  // namespace ui
