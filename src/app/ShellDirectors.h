#pragma once
// The directors of the program-wide tool windows (controls, effects, sound
// monitor) and the makers of the windows later layers build (the project,
// sequencer and monitor frames). The shell reaches these windows only
// through what is here; the program's start-up installs the real ones, and
// until a window exists its stub director says so, which disables its
// commands.
#include <functional>
#include <memory>
#include <string>

class CAboutDlg;
class CMultiDocTemplate;
class CFrameWnd;

// A director of one program-wide tool window.
class CToolWindowDirector {
 public:
  virtual ~CToolWindowDirector() = default;
  // Whether the window exists in this program; a stub answers false and
  // the commands that show the window are disabled.
  virtual bool IsAvailable() const = 0;
  // Made once at start-up, after the main frame; `splash` takes status
  // lines (the effects director reports its scan of the effect modules).
  virtual void Initialize(CAboutDlg* splash, bool toolTipsEnabled) {}
  // Shows (and brings forward) the window.
  virtual void ShowWindow(bool toolTipsEnabled) {}
  // The tool-tips setting changed.
  virtual void SetToolTips(bool enabled) {}
  // A project document made its windows (opened or new): a director that
  // follows the current project takes it from here, and lets go of it when
  // the document tells that it is closing.
  virtual void SetDocument(class CMontaqDoc* document) {}
  // Whether its window is the active one.
  virtual bool IsWindowActive() const { return false; }
  // The effects window: the effect's settings saved as a settings file in
  // its current bin; false when nothing was written.
  virtual bool SaveEffectSettings(class NLFilter& effect) { return false; }
};

// A director for a window not built yet.
class CStubDirector final : public CToolWindowDirector {
 public:
  bool IsAvailable() const override { return false; }
};

// Which tool window a maker makes.
enum class ToolWindow { Controls, Effects, SoundMonitor };

// What the program installs: makers of the directors and of the templates
// of a project's windows. Every maker may be empty: a stub director, or no
// template.
struct ShellWindowMakers {
  std::function<std::unique_ptr<CToolWindowDirector>(ToolWindow)> director;
  // The project document (the framework's side of an open project).
  std::function<class CDocument*()> projectDocument;
  // The frame of a project's project window (made by the project template).
  std::function<CFrameWnd*()> projectFrame;
  // The templates of a project's sequencer and monitor windows; the
  // application owns them.
  std::function<CMultiDocTemplate*()> sequencerTemplate;
  std::function<CMultiDocTemplate*()> monitorTemplate;
  // Runs the edit-decision-list export of a project (its dialog, modal).
  std::function<void(class CMontaqDoc&)> exportEditList;
  // Runs the preferences sheet over a project (modal).
  std::function<void(class CMontaqDoc&)> showPreferences;
  // The still-image import of one file: the movie file made of it, empty
  // when the user cancelled.
  std::function<std::string(class CMontaqDoc&, const std::string& imagePath)> importStillImage;
  // Runs once at start, when the main window shows and before a project
  // opens: work that an earlier run left half done is finished and the user
  // told of it.
  std::function<void()> afterStart;
};
void SetShellWindowMakers(ShellWindowMakers makers);
// What the program has today: the project document, and stubs for the
// windows later layers build.
ShellWindowMakers ProgramWindowMakers();
const ShellWindowMakers& GetShellWindowMakers();

// The one controls director, which other windows reach; null outside the
// application's life.
extern CToolWindowDirector* gControlsDirector;
