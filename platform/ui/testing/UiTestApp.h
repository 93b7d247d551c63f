#pragma once
// The application for tests: one offscreen Qt application per test
// program, templates' fonts mapped to Liberation faces, a temporary
// settings root (MONTAQ_CONFIG_HOME), the resource library from the build
// tree (MONTAQ_APP_DIR), and scripted seams: modal answers, modal runner
// and input.
#include <string>
#include <vector>

#include "ui/testing/FakeInputState.h"
#include "ui/testing/FakeTimerService.h"
#include "ui/testing/InputScript.h"
#include "ui/testing/ScriptedModalAnswers.h"
#include "ui/testing/ScriptedModalRunner.h"

namespace ui {

class UiTestApp {
 public:
  // Starts everything on first use. `appDir` is the program folder to read
  // the resource library from when MONTAQ_APP_DIR is not set.
  static UiTestApp& Get(const char* appDir = nullptr);

  ScriptedModalAnswers& Answers() { return answers_; }
  ScriptedModalRunner& Runner() { return runner_; }
  FakeInputState& Input() { return input_; }
  InputScript& Script() { return script_; }
  FakeTimerService& Timers() { return timers_; }
  const std::string& SettingsRoot() const { return settingsRoot_; }
  // Whether the program's resource library was found and loaded.
  bool ResourcesLoaded() const { return resourcesLoaded_; }

  // Empties the scripts, the input queue and the record of questions, and
  // puts the scripted seams back in force. Answers the script failures
  // reported since the last Reset (empty when all went as scripted).
  std::vector<std::string> Reset();

 private:
  UiTestApp() = default;
  void Start(const char* appDir);

  ScriptedModalAnswers answers_;
  ScriptedModalRunner runner_;
  FakeInputState input_;
  InputScript script_;
  FakeTimerService timers_;
  std::string settingsRoot_;
  bool resourcesLoaded_ = false;
};

}  // namespace ui
