#pragma once
// The whole application in-process, for tests of the shell and of every
// window built on it: the offscreen test application (fake keyboard,
// scripted modal answers and dialogs, a settings root of its own, the
// resource library of the build tree), the program's alert boxes, and one
// CMontaqApp started and ended through its real start-up and shut-down.
//
//   AppHarness app;                       // nothing started yet
//   app.Setup().args = {project};         // the command line
//   ASSERT_TRUE(app.Start());
//   EXPECT_TRUE(app.Command(57643).enabled);
//   app.Send(57664);                       // a command, through the main frame
//   app.Quit();
//
// Error boxes (the program's own dialog) are answered by ExpectErrorBox,
// message boxes and file choices by Answers(), other dialogs by Runner().
// The destructor quits a started application and fails the test on script
// answers left unused or script failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CMontaqApp.h"
#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "movie/CompressionComponent.h"
#include "toolbox/ResourceModule.h"
#include "ui/CCmdTarget.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

class AppHarness {
 public:
  // What the application meets when it starts. Each member has the value
  // of a healthy machine.
  struct Machine {
    std::vector<std::string> args;  // the command line after the program's name
    int displayDepth = 32;
    bool resourceLibrary = true;
    std::string programFolder = std::string(testsupport::AppDir()) + "/";
    // Changes to the engine's calls (to make one of them fail).
    std::function<void(EngineServices&)> engine;
    // Record of the effect components' folder registration.
    std::function<int(const std::string&)> registerEffects;
  };

  AppHarness() : ui_(ui::UiTestApp::Get(testsupport::AppDir())) {
    ui_.Reset();
    ResetFailureState();
    InstallDialogAlertSink();
    movie::RegisterStandardCompressionComponent();
  }

  ~AppHarness() {
    if (app_ && !ended_) Quit();
    app_.reset();
    const std::vector<std::string> failures = ui_.Reset();
    for (const std::string& f : failures) ADD_FAILURE() << "script failure: " << f;
    EXPECT_EQ(ui_.Answers().Remaining(), 0u) << "answers left unused";
    EXPECT_EQ(ui_.Runner().Remaining(), 0u) << "dialog scripts left unused";
    ResetFailureState();
    // Later tests of the program read the library again.
    toolbox::LoadProgramResources();
  }
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  Machine& Setup() { return machine_; }
  ui::UiTestApp& Ui() { return ui_; }
  ui::ScriptedModalAnswers& Answers() { return ui_.Answers(); }
  ui::ScriptedModalRunner& Runner() { return ui_.Runner(); }
  ui::FakeInputState& Keys() { return ui_.Input(); }

  // Makes the application object (start-up not yet run).
  CMontaqApp& Make() {
    if (app_) return *app_;
    app_ = std::make_unique<CMontaqApp>();
    StartUpProviders p = StartUpProviders::Real();
    const bool library = machine_.resourceLibrary;
    p.loadResources = [library] {
      // The test program loaded the library already; a missing one is
      // played by taking it away.
      if (!library) toolbox::SetResourceSource(nullptr);
      return library && toolbox::LoadProgramResources();
    };
    p.freeResources = [] {};
    const int depth = machine_.displayDepth;
    p.displayDepth = [depth] { return depth; };
    p.programFolder = [folder = machine_.programFolder] { return folder; };
    if (machine_.registerEffects) p.registerEffectComponents = machine_.registerEffects;
    p.openWithDesktop = [this](const std::string& path) {
      desktopOpened_.push_back(path);
      return desktopAnswer_;
    };
    app_->SetStartUpProviders(std::move(p));
    EngineServices engine = EngineServices::Real();
    if (machine_.engine) machine_.engine(engine);
    app_->SetEngineServices(std::move(engine));
    app_->SetCommandLine(machine_.args);
    return *app_;
  }

  // Runs start-up; false when it ended the program (the main window is then
  // gone and shut-down has run, as the program itself does).
  bool Start() {
    CMontaqApp& app = Make();
    const bool started = app.InitInstance();
    if (!started) {
      ended_ = true;
      app.EndAfterFailedStart();
    }
    ui::PumpEvents();
    return started;
  }

  // Ends a started application as the Quit command does, then shut-down.
  // False when the user kept it running (cancelled a save question).
  bool Quit() {
    if (!app_ || ended_) return true;
    app_->OnAppExit();
    if (app_->m_pMainWnd != nullptr) return false;
    ended_ = true;
    app_->ExitInstance();
    return true;
  }

  CMontaqApp& App() { return *app_; }
  CMainFrame* Frame() { return app_ ? app_->MainFrame() : nullptr; }

  // A command's state as its menu item would show it, through the main
  // frame's route (or the application's when there is no frame).
  ui::CmdUIState Command(UINT id) {
    CCmdTarget* target = Frame() != nullptr ? static_cast<CCmdTarget*>(Frame())
                                            : static_cast<CCmdTarget*>(app_.get());
    return ui::CmdUIProbe(target, id);
  }
  // Carries out a command as a menu choice does (a disabled one is not).
  void Send(UINT id) {
    if (Frame() != nullptr)
      Frame()->SendMessage(WM_COMMAND, id, 0);
    else
      app_->OnCmdMsg(id, 0, nullptr, nullptr);
    ui::PumpEvents();
  }

  // The next error box is answered with OK; its text is kept in ErrorTexts.
  void ExpectErrorBox() {
    Runner().Add([this](CDialog& box) {
      errorTexts_.push_back(box.GetDlgItemText(19001));
      box.EndDialog(IDOK);
    });
  }
  const std::vector<std::string>& ErrorTexts() const { return errorTexts_; }
  // The texts of the message boxes asked so far.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& q : ui_.Answers().Asked()) texts.push_back(q.text);
    return texts;
  }

  // What the Help command handed to the desktop, and the desktop's answer.
  const std::vector<std::string>& DesktopOpened() const { return desktopOpened_; }
  void SetDesktopAnswer(long answer) { desktopAnswer_ = answer; }

  // Makes preference reads and writes go where the program keeps them, as
  // they do once start-up has run (for settings a test puts in place first).
  void UseProgramPreferences() {
    SetPreferenceProfile(LoadAppString(kStrRegistryKey), AfxGetAppTitle());
    InitPreferenceSections(kStrPrefSection);
  }

  // Removes every setting: the user starts with none.
  void ClearSettings() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ui_.SettingsRoot(), ec))
      std::filesystem::remove_all(entry.path(), ec);
  }

  // Every file under the settings root with its bytes: what the program
  // keeps of the user's settings.
  std::map<std::string, std::string> SettingsSnapshot() const {
    std::map<std::string, std::string> files;
    namespace fs = std::filesystem;
    const fs::path root = ui_.SettingsRoot();
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files[fs::relative(entry.path(), root).string()] = bytes.str();
    }
    return files;
  }

 private:
  ui::UiTestApp& ui_;
  Machine machine_;
  std::unique_ptr<CMontaqApp> app_;
  bool ended_ = false;
  std::vector<std::string> errorTexts_;
  std::vector<std::string> desktopOpened_;
  long desktopAnswer_ = 42;
};
