/*
 * Forwards the calls of ProjectAppHarness to an AppHarness kept behind a pointer, and adds the
 * steps that tests of projects repeat. Dialog answers are queued before the command that opens the
 * dialog, because a modal dialog has to be answered while that command is still running.
 */
#include "ProjectAppHarness.h"

#include <gtest/gtest.h>

#include "AppHarness.h"

class ProjectAppHarness::Impl {
 public:
  AppHarness app;
};

ProjectAppHarness::ProjectAppHarness() : impl_(std::make_unique<Impl>()) {}
// Defined here because deleting impl_ needs the complete Impl.
ProjectAppHarness::~ProjectAppHarness() = default;

bool ProjectAppHarness::Start() {
  // Started without a project on its command line the program offers a
  // new one: the presets dialog is cancelled, the tests make their own.
  impl_->app.Runner().Add([](CDialog& d) { d.EndDialog(IDCANCEL); });
  return impl_->app.Start();
}
bool ProjectAppHarness::Quit() { return impl_->app.Quit(); }
void ProjectAppHarness::Send(UINT id) { impl_->app.Send(id); }
bool ProjectAppHarness::Enabled(UINT id) { return impl_->app.Command(id).enabled; }
ui::CmdUIState ProjectAppHarness::Command(UINT id) { return impl_->app.Command(id); }
ui::ScriptedModalAnswers& ProjectAppHarness::Answers() { return impl_->app.Answers(); }
ui::ScriptedModalRunner& ProjectAppHarness::Runner() { return impl_->app.Runner(); }
void ProjectAppHarness::ExpectErrorBox() { impl_->app.ExpectErrorBox(); }
const std::vector<std::string>& ProjectAppHarness::ErrorTexts() const {
  return impl_->app.ErrorTexts();
}
CDocument* ProjectAppHarness::OpenDocumentFile(const std::string& path) {
  CDocument* doc = impl_->app.App().OpenDocumentFile(path);
  // Lets events posted during the opening run before the caller looks at the result or the error
  // texts.
  ui::PumpEvents();
  return doc;
}
CDocument* ProjectAppHarness::OpenProjectDocument() {
  return impl_->app.App().OpenProjectDocument();
}
CDocument* ProjectAppHarness::NewProject() {
  // Presses OK through the dialog's own command handling, where Start ends its dialog directly.
  Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  Send(ID_FILE_NEW);
  return OpenProjectDocument();
}
CDocument* ProjectAppHarness::StartWithNewProject() {
  if (!Start()) {
    // ADD_FAILURE does not stop the test, so callers must check for null.
    ADD_FAILURE() << "the program did not start";
    return nullptr;
  }
  CDocument* doc = NewProject();
  if (!doc) ADD_FAILURE() << "File > New opened no project";
  return doc;
}
std::vector<std::string> ProjectAppHarness::RecentFiles() { return impl_->app.App().RecentFiles(); }
