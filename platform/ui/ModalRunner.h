#pragma once
// How a modal dialog runs once it is built and initialised: the real
// runner shows it and runs a nested loop until EndDialog; tests install a
// scripted runner (ui/testing) that hands each dialog to the next script.
#include "ui/UiTypes.h"

class CDialog;

namespace ui {

class ModalRunner {
 public:
  virtual ~ModalRunner() = default;
  // Answers the code the dialog was ended with (kDialogFailed if its window
  // went without EndDialog).
  virtual int Run(CDialog& dialog) = 0;
};

// The runner in force; SetModalRunner(nullptr) restores the real one.
ModalRunner& CurrentModalRunner();
void SetModalRunner(ModalRunner* runner);

class QtModalRunner final : public ModalRunner {
 public:
  int Run(CDialog& dialog) override;
};

}  // namespace ui
