#pragma once
// The director of a project's monitor window: it holds the four displays,
// switches between them, and is how the project, the timeline and the
// effect code reach the monitor. It tells its dependents of a mode change
// (kNoticeMonitorMode with a MonitorModeChange) only when the mode number
// changed.
#include <array>
#include <functional>
#include <memory>

#include "app/MonitorHooks.h"
#include "app/base/MonitorCommands.h"
#include "foundation/CBureaucrat.h"
#include "monitor/CMonitorDisplay.h"

// Message ids of the monitor's creation failures, one for each display.
constexpr long kStrMonitorViewSetUpFailed = 20516;
constexpr long kStrMovieDisplayFailed = 20511;
constexpr long kStrTrimDisplayFailed = 20513;
constexpr long kStrEffectDisplayFailed = 20521;
constexpr long kStrSlipDisplayFailed = 20525;

constexpr unsigned kPrefMonitorOption = 20505;

// The display mode commands are the ribbon bar's too (MonitorCommands.h).

// What the director asks of its window.
class MonitorWindowHost {
 public:
  virtual ~MonitorWindowHost() = default;
  virtual bool IsVisible() = 0;
  virtual bool IsMinimized() { return false; }
  virtual void Show() = 0;  // command kCmdShowMonitorWindow
  virtual void Activate() = 0;
  virtual void RepaintNow() = 0;
};

class CMonitorDirector : public CBureaucrat {
 public:
  // Makes the display of a mode (1 movie, 2 trim, 3 effect, 4 slip); the
  // plain ones by default.
  using DisplayMaker = std::function<std::unique_ptr<CMonitorDisplay>(int mode)>;
  explicit CMonitorDirector(MonitorWindowHost* window, CBureaucrat* supervisor = nullptr,
                            DisplayMaker maker = {});
  ~CMonitorDirector() override;

  // Creates the displays in order: movie, trim, effect, slip. A display that
  // cannot be made throws CGenericException with its own message id.
  void CreateMonitorWindow();
  void StartInProgramMode();
  void ResetDisplays();

  void SetMode(int mode, bool show, bool activate);
  int Mode() const { return current_ ? current_->Mode() : 0; }
  void ActivatePane(int pane);
  void DoModeCommand(long command, bool activate);
  void DoTransportCommand(long command);
  bool DoMonitorCommand(long command);
  void FocusSequencePane();
  void ActivateSourcePane();
  void SetMonitorOption(long value);
  bool IsWindowShown();
  void OnWheel(int delta, int lines, bool shift, bool control);

  CMonitorDisplay* Display(int mode) { return mode >= 1 && mode <= 4 ? displays_[mode - 1].get() : nullptr; }
  CMonitorDisplay* Current() { return current_; }
  CMovieDisplay& MovieDisplay() { return static_cast<CMovieDisplay&>(*displays_[0]); }

  // kNoticeEndBatch (of a kNoticeTrackMonitored batch) in effect mode: back
  // to program mode; kNoticeTracksRebuilt: back to program mode;
  // kNoticeWindowGone: the window is going.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

 private:
  MonitorWindowHost* window_;
  std::array<std::unique_ptr<CMonitorDisplay>, 4> displays_;
  CMonitorDisplay* current_ = nullptr;
};
