/*
 * Tracks which pane of a display is active and routes commands to it. A pane's request arrives in
 * OnProviderChange, PaneOf turns the sender into a pane number, and SetActivePane makes the
 * switch. The movie display also keeps a shown flag for each pane, updated as modes change, and
 * drops transport commands for a pane that is not shown.
 */
#include "monitor/CMonitorDisplay.h"

void CMonitorDisplay::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (reason == kNoticeActivatePane) {
    // A sender that is not one of the panes gives 0 and the notice ends here. A notice without a
    // payload activates the pane without focus.
    const int pane = PaneOf(provider);
    const ActivatePaneNotice* activate = NoticePayload<kNoticeActivatePane>(reason, info);
    if (pane) ActivatePane(pane, activate && activate->focus);
    return;
  }
  CBureaucrat::OnProviderChange(provider, reason, info);
}

void CMonitorDisplay::SetActivePane(int pane, bool focus) {
  if (pane == activePane_) return;
  // Must come before the pane number changes, because StopPlayback acts on the active pane.
  StopPlayback();
  const int old = activePane_;
  activePane_ = pane;
  PaneActivated(old, pane);
}

CMovieDisplay::CMovieDisplay() : CMonitorDisplay(1) {}

void CMovieDisplay::SetPanes(std::unique_ptr<CMovieMonitor> source,
                             std::unique_ptr<CMovieMonitor> program) {
  source_ = std::move(source);
  program_ = std::move(program);
  AddDependency(source_.get());
  AddDependency(program_.get());
}

bool CMovieDisplay::Create(long option) {
  // If either pane is missing, both are replaced. This comes before the option is set, which skips
  // missing panes.
  if (!source_ || !program_) SetPanes(std::make_unique<CMovieMonitor>(1), std::make_unique<CMovieMonitor>(3));
  SetMonitorOption(option);
  ActivatePane(3, true);
  return true;
}

int CMovieDisplay::PaneOf(CCollaborator* provider) const {
  if (provider == source_.get()) return 1;
  if (provider == program_.get()) return 3;
  return 0;
}

// The source pane stays up between modes 1 and 3, so its flag is left alone there: going from 1 to
// 3 and back clears and sets only the program flag.
void CMovieDisplay::Activate(int oldMode) {
  if (oldMode != 1) {
    if (oldMode != 3) sourceShown_ = true;
    programShown_ = true;
  }
  CMonitorDisplay::Activate(oldMode);
}

void CMovieDisplay::Deactivate(int newMode) {
  if (newMode != 1) {
    if (newMode != 3) sourceShown_ = false;
    programShown_ = false;
  }
  CMonitorDisplay::Deactivate(newMode);
}

void CMovieDisplay::StopPlayback() {
  if (CMovieMonitor* pane = Active()) pane->Stop(true);
}

bool CMovieDisplay::DoDisplayCommand(long command) {
  CMovieMonitor* pane = Active();
  return pane && pane->DoPaneCommand(command);
}

void CMovieDisplay::DoTransportCommand(long command) {
  CMovieMonitor* pane = Active();
  // Any pane number but 1 counts as the program pane, as in Active().
  const bool shown = activePane_ == 1 ? sourceShown_ : programShown_;
  if (pane && shown) pane->DoTransportCommand(command);
}

void CMovieDisplay::OnWheel(int delta, int lines, bool shift) {
  if (CMovieMonitor* pane = Active()) pane->OnWheel(delta, lines, shift);
}

void CMovieDisplay::SetMonitorOption(long option) {
  if (source_) source_->SetStepWithSound(option);
  if (program_) program_->SetStepWithSound(option);
}
