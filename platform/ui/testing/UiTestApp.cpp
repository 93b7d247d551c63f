#include "ui/testing/UiTestApp.h"

#include <cstdlib>
#include <filesystem>

#include "toolbox/ResourceModule.h"
#include "ui/ModalAnswers.h"
#include "ui/UiApplication.h"

namespace ui {
namespace {

std::string g_settingsToRemove;

void RemoveSettingsRoot() {
  std::error_code ec;
  if (!g_settingsToRemove.empty()) std::filesystem::remove_all(g_settingsToRemove, ec);
}

std::string g_dataToRemove;

void RemoveDataRoot() {
  std::error_code ec;
  if (!g_dataToRemove.empty()) std::filesystem::remove_all(g_dataToRemove, ec);
}

}  // namespace

UiTestApp& UiTestApp::Get(const char* appDir) {
  // Never destroyed: the seams it installs are read until the process ends.
  static UiTestApp* app = [appDir] {
    auto* a = new UiTestApp();
    a->Start(appDir);
    return a;
  }();
  return *app;
}

void UiTestApp::Start(const char* appDir) {
  // Both must be in place before Qt starts and before anyone reads settings.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (appDir != nullptr && getenv("MONTAQ_APP_DIR") == nullptr) setenv("MONTAQ_APP_DIR", appDir, 1);

  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/montaq-ui-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) {
    settingsRoot_ = pattern;
    g_settingsToRemove = pattern;
    std::atexit(&RemoveSettingsRoot);
    setenv("MONTAQ_CONFIG_HOME", settingsRoot_.c_str(), 1);
  }
  // The user's data (presets, the work folder) and temporary files, too,
  // are the test program's own and go with it.
  std::string data =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/montaq-ui-data-XXXXXX";
  if (mkdtemp(data.data()) != nullptr) {
    g_dataToRemove = data;
    std::atexit(&RemoveDataRoot);
    setenv("XDG_DATA_HOME", (data + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (data + "/cache").c_str(), 1);
  }

  static int argc = 1;
  static char name[] = "montaq-tests";
  static char* argv[] = {name, nullptr};
  StartApplication(argc, argv);

  if (toolbox::CurrentResourceSource() == nullptr)
    resourcesLoaded_ = toolbox::LoadProgramResources();
  else
    resourcesLoaded_ = true;

  Reset();
}

std::vector<std::string> UiTestApp::Reset() {
  answers_.Clear();
  runner_.Clear();
  input_.Clear();
  script_.Clear();
  timers_.Clear();
  SetTimerService(&timers_);
  SetInputFeed(&script_);
  SetModalAnswers(&answers_);
  SetModalRunner(&runner_);
  SetInputState(&input_);
  return TakeScriptFailures();
}

}  // namespace ui
