/*
 * Owns the four displays and decides which one is current, with modes 1 to 4 kept in slots 0 to 3.
 * Commands and notices that change the mode go through SetMode, which closes down the old display,
 * brings up the new one and then tells dependents. Most other calls are handed to the current
 * display, and until the first SetMode there is none, so they have no display to act on.
 */
#include "monitor/CMonitorDirector.h"

#include <cerrno>

#include "app/CCustomChildWnd.h"
#include "app/base/CGenericException.h"
#include "editing/EditorNotices.h"
#include "foundation/Preferences.h"
#include "monitor/EffectDisplay.h"
#include "monitor/SlipDisplay.h"
#include "monitor/TrimDisplay.h"

namespace {

// Modes other than 1 to 3 give the slip display, so the result is never null; the constructor's
// fallback relies on that.
std::unique_ptr<CMonitorDisplay> PlainDisplay(int mode) {
  switch (mode) {
    case 1: return std::make_unique<CMovieDisplay>();
    case 2: return std::make_unique<CTrimDisplay>();
    case 3: return std::make_unique<CFXDisplay>();
    default: return std::make_unique<CSlipDisplay>();
  }
}

}  // namespace

// A missing maker, or one that returns null for a mode, is replaced by the plain display, so each
// slot is filled. MovieDisplay casts slot 0 without a check, so a maker must return a
// CMovieDisplay for mode 1.
CMonitorDirector::CMonitorDirector(MonitorWindowHost* window, CBureaucrat* supervisor,
                                   DisplayMaker maker)
    : CBureaucrat(supervisor), window_(window) {
  if (!maker) maker = PlainDisplay;
  for (int mode = 1; mode <= 4; ++mode) {
    displays_[mode - 1] = maker(mode);
    if (!displays_[mode - 1]) displays_[mode - 1] = PlainDisplay(mode);
  }
}

CMonitorDirector::~CMonitorDirector() {
  // Destroyed in reverse order of making.
  for (int i = 3; i >= 0; --i) displays_[i].reset();
}

void CMonitorDirector::CreateMonitorWindow() {
  const long option = GetPrefInt(kPrefMonitorOption, 0);
  // Each display's failure names that display.
  static constexpr long kFailureIds[4] = {kStrMovieDisplayFailed, kStrTrimDisplayFailed,
                                          kStrEffectDisplayFailed, kStrSlipDisplayFailed};
  // Stops at the first failure, leaving the displays before it created. errno is read for the
  // exception straight after the failed Create.
  for (int i = 0; i < 4; ++i) {
    if (!displays_[i]->Create(option)) throw CGenericException(kFailureIds[i], errno);
  }
}

void CMonitorDirector::StartInProgramMode() {
  ResetDisplays();
  SetMode(1, false, false);
  // Must follow SetMode, because the pane is activated in whichever display is current.
  ActivatePane(3);
}

void CMonitorDirector::ResetDisplays() {
  for (auto& display : displays_) display->Reset();
}

// An unknown mode changes nothing. The old mode is read before the current display is replaced,
// since each side is told the other's mode: the movie display uses that to keep its source pane
// through a switch to mode 3. Choosing the mode already set still stops playback and runs
// Deactivate and Activate, but sends no notice.
void CMonitorDirector::SetMode(int mode, bool show, bool activate) {
  CMonitorDisplay* next = Display(mode);
  if (!next) return;
  if (current_) current_->StopPlayback();
  const int oldMode = Mode();
  if (current_) current_->Deactivate(mode);
  current_ = next;
  current_->Activate(oldMode);
  if (oldMode != mode) {
    MonitorModeChange change{mode, show, activate};
    NotifyDependents(kNoticeMonitorMode, &change);
  }
  // The activate flag counts only together with show.
  if (show && window_) {
    if (!window_->IsVisible()) window_->Show();
    if (activate) window_->Activate();
  }
}

void CMonitorDirector::ActivatePane(int pane) {
  if (current_) current_->ActivatePane(pane, true);
}

void CMonitorDirector::DoModeCommand(long command, bool activate) {
  switch (command) {
    case kCmdProgramMode:
      SetMode(1, true, activate);
      ActivatePane(3);
      break;
    case kCmdTrimMode:
      SetMode(2, true, activate);
      break;
    case kCmdEffectMode:
      // The preview frame is rendered before the display shows it.
      if (auto* fx = dynamic_cast<CFXDisplay*>(Display(3))) fx->RenderFXFrame();
      SetMode(3, true, activate);
      break;
    default:
      break;
  }
}

void CMonitorDirector::DoTransportCommand(long command) {
  // With the effect preview active, transport first returns to program mode, so the command below
  // reaches the program pane. The current display is read again there because the switch replaces
  // it.
  if (current_ && current_->Mode() == 3 && current_->ActivePane() == 2) {
    DoModeCommand(kCmdProgramMode, true);
  } else if (window_) {
    window_->Activate();
  }
  if (current_) current_->DoTransportCommand(command);
}

bool CMonitorDirector::DoMonitorCommand(long command) {
  // Relies on the transport command ids being consecutive from play to stop.
  if (command >= kCmdPlay && command <= kCmdStop) {
    DoTransportCommand(command);
    return true;
  }
  if (command == kCmdProgramMode || command == kCmdTrimMode || command == kCmdEffectMode) {
    DoModeCommand(command, true);
    return true;
  }
  // False tells the caller that the command was not taken, also when no display is current.
  return current_ && current_->DoDisplayCommand(command);
}

void CMonitorDirector::FocusSequencePane() {
  if (Mode() == 1) ActivatePane(3);
  if (Mode() == 3) ActivatePane(2);
}

void CMonitorDirector::ActivateSourcePane() {
  if (Mode() != 2) ActivatePane(1);
}

void CMonitorDirector::SetMonitorOption(long value) {
  // Only the movie display changes at once; the others get the stored value when
  // CreateMonitorWindow passes it to them.
  MovieDisplay().SetMonitorOption(value);
  WritePrefInt(kPrefMonitorOption, value);
}

bool CMonitorDirector::IsWindowShown() {
  return window_ && window_->IsVisible() && !window_->IsMinimized();
}

void CMonitorDirector::OnWheel(int delta, int lines, bool shift, bool control) {
  // A wheel turned with Ctrl held is not the monitor's.
  if (control || !current_) return;
  current_->OnWheel(delta, lines, shift);
}

void CMonitorDirector::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  switch (reason) {
    case kNoticeEndBatch:
      // The batch's code is a 16-bit word: reading more than that reads
      // past it.
      if (const BatchNotice* batch = NoticePayload<kNoticeEndBatch>(reason, info);
          Mode() == 3 && batch && batch->code == kNoticeTrackMonitored)
        DoModeCommand(kCmdProgramMode, true);
      break;
    case kNoticeTracksRebuilt:
      // Returns to program mode without showing the window or bringing it forward.
      SetMode(1, false, false);
      ActivatePane(3);
      break;
    case kNoticeWindowGone:
      // The other uses of the window test for null, so modes can still change after it has gone.
      window_ = nullptr;
      break;
    default:
      break;
  }
}
