#pragma once
// The in-process application of AppHarness, seen through a header that
// leaves the movie layer's names out, so that tests can use it beside the
// project model.
#include <memory>
#include <string>
#include <vector>

#include "ui/CCmdTarget.h"
#include "ui/ModalAnswers.h"
#include "ui/UiTypes.h"
#include "ui/testing/ScriptedModalAnswers.h"
#include "ui/testing/ScriptedModalRunner.h"

class CDocument;

class ProjectAppHarness {
 public:
  ProjectAppHarness();
  ~ProjectAppHarness();
  ProjectAppHarness(const ProjectAppHarness&) = delete;
  ProjectAppHarness& operator=(const ProjectAppHarness&) = delete;

  // Starts the program with no project open.
  bool Start();
  bool Quit();
  void Send(UINT id);
  bool Enabled(UINT id);
  // What the menu would show for the command: handled, on, checked.
  ui::CmdUIState Command(UINT id);
  ui::ScriptedModalAnswers& Answers();
  ui::ScriptedModalRunner& Runner();
  void ExpectErrorBox();
  const std::vector<std::string>& ErrorTexts() const;

  CDocument* OpenDocumentFile(const std::string& path);
  CDocument* OpenProjectDocument();
  // File > New with the presets dialog answered OK (the default preset,
  // NTSC DV); answers the new project, null when none opened.
  CDocument* NewProject();
  // The program started with no project open, then File > New: what most
  // tests of projects begin with. Answers the new project; null, with a
  // failure of the test, when the program did not start or no project
  // opened.
  CDocument* StartWithNewProject();
  std::vector<std::string> RecentFiles();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};
