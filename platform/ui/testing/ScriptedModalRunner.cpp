/*
 * Hands each modal dialog to the oldest queued script, then returns the result that script left in
 * the dialog.
 */
#include "ui/testing/ScriptedModalRunner.h"

#include <string>

#include "ui/CDialog.h"
#include "ui/testing/ScriptedModalAnswers.h"

namespace ui {

int ScriptedModalRunner::Run(CDialog& dialog) {
  ran_.push_back(dialog.GetTemplateId());
  if (scripts_.empty()) {
    ReportScriptFailure("unscripted modal dialog " + std::to_string(dialog.GetTemplateId()));
  }
  // Off the queue before it runs, so a dialog the script opens in turn gets the next script.
  Script script = std::move(scripts_.front());
  scripts_.pop_front();
  dialog.ShowWindow(SW_SHOW);
  script(dialog);
  if (!dialog.HasEnded()) {
    ReportScriptFailure("the script left modal dialog " + std::to_string(dialog.GetTemplateId()) +
                        " open");
  }
  return dialog.GetModalResult();
}

}  // namespace ui
