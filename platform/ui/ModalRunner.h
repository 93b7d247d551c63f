#pragma once
// How a modal dialog runs once it is built and initialised: the real
// runner shows it and runs a nested loop until EndDialog; tests install a
// scripted runner that hands each dialog to the next script.
#include <deque>
#include <functional>
#include <vector>

#include "ui/UiTypes.h"

class CDialog;

namespace ui {

class ModalRunner {
 public:
  virtual ~ModalRunner() = default;
  // Answers the code the dialog was ended with (-1 if its window went
  // without EndDialog).
  virtual int Run(CDialog& dialog) = 0;
};

// The runner in force; SetModalRunner(nullptr) restores the real one.
ModalRunner& CurrentModalRunner();
void SetModalRunner(ModalRunner* runner);

class QtModalRunner final : public ModalRunner {
 public:
  int Run(CDialog& dialog) override;
};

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
