#pragma once
// The four displays of the monitor window and the panes they arrange.
// A display keeps one of its panes active; the director switches displays.
//   mode 1  movie display: source pane (1) left, program pane (3) right
//   mode 2  trim display: the two sides of an edit point
//   mode 3  effect display: the source pane stays, the effect preview (2)
//   mode 4  slip display
#include <memory>

#include "foundation/CBureaucrat.h"
#include "monitor/CMovieMonitor.h"

class CMonitorDisplay : public CBureaucrat {
 public:
  explicit CMonitorDisplay(int mode) : mode_(mode) {}
  ~CMonitorDisplay() override = default;

  int Mode() const { return mode_; }
  int ActivePane() const { return activePane_; }
  bool IsActive() const { return active_; }

  // Makes the display's parts; false when one cannot be made. `option` is
  // the step-with-sound preference.
  virtual bool Create(long option) = 0;
  virtual void Reset() {}
  virtual void ActivatePane(int pane, bool focus) { SetActivePane(pane, focus); }
  virtual void TogglePane() {}
  virtual void Activate(int oldMode) { active_ = true; }
  virtual void Deactivate(int newMode) { active_ = false; }
  virtual void StopPlayback() {}
  // Commands for the active pane; false when not taken.
  virtual bool DoDisplayCommand(long command) { return false; }
  virtual void DoTransportCommand(long command) {}
  virtual void OnWheel(int delta, int lines, bool shift) {}

  // Notice kNoticeActivatePane from a pane asks for it to become active.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

 protected:
  void SetActivePane(int pane, bool focus);
  // The pane that sent a notice; 0 when it is none of the display's.
  virtual int PaneOf(CCollaborator* provider) const { return 0; }
  virtual void PaneActivated(int oldPane, int newPane) {}

  int mode_;
  int activePane_ = 0;
  bool active_ = false;
};

// Mode 1.
class CMovieDisplay : public CMonitorDisplay {
 public:
  CMovieDisplay();
  bool Create(long option) override;
  void ActivatePane(int pane, bool focus) override { SetActivePane(pane == 1 ? 1 : 3, focus); }
  void TogglePane() override { ActivatePane(activePane_ == 1 ? 3 : 1, true); }
  void Activate(int oldMode) override;
  void Deactivate(int newMode) override;
  void StopPlayback() override;
  bool DoDisplayCommand(long command) override;
  void DoTransportCommand(long command) override;
  void OnWheel(int delta, int lines, bool shift) override;
  void SetMonitorOption(long option);

  CMovieMonitor& SourcePane() { return *source_; }
  CMovieMonitor& ProgramPane() { return *program_; }
  bool SourceShown() const { return sourceShown_; }
  bool ProgramShown() const { return programShown_; }
  // The panes; they are made by the program's windows (the source and
  // program panes) or plain ones until then.
  void SetPanes(std::unique_ptr<CMovieMonitor> source, std::unique_ptr<CMovieMonitor> program);

 protected:
  int PaneOf(CCollaborator* provider) const override;
  CMovieMonitor* Active() { return activePane_ == 1 ? source_.get() : program_.get(); }

  std::unique_ptr<CMovieMonitor> source_;
  std::unique_ptr<CMovieMonitor> program_;
  bool sourceShown_ = false;
  bool programShown_ = false;
};

// Mode 2 is CTrimDisplay (monitor/TrimDisplay.h), mode 3 CFXDisplay
// (monitor/EffectDisplay.h), mode 4 CSlipDisplay (monitor/SlipDisplay.h).
