/*
 * Turns mouse, key and frame events into deck commands and keeps mode_, the panel's idea of what
 * the deck is doing. MouseDown starts what acts while a button is held; Idle, which has to be
 * called repeatedly, handles releases, repeats, the end of a key shuttle and the polling of the
 * deck's real mode. During a search, FrameArrived looks for jumps in the recording date and time.
 * Momentary commands go through Send alone, so mode_ still holds what to resume.
 */
#include "capture/DVDeckPanelLogic.h"

#include <cstdlib>

#include "dvlib/DeckControl.h"

namespace {
struct ButtonBox {
  int l, t, r, b;
};
// A row's index is the button code that ButtonAt returns and ButtonBounds takes, so the order
// matters.
constexpr ButtonBox kButtons[10] = {{11, 16, 35, 39},   {84, 16, 108, 39},  {38, 16, 81, 39},
                               {11, 43, 35, 66},   {84, 43, 108, 66},  {38, 43, 81, 66},
                               {129, 16, 153, 39}, {156, 16, 180, 39}, {129, 43, 153, 66},
                               {156, 43, 180, 66}};
constexpr uint32_t kRepeatTicks = 30, kPollTicks = 30, kHoldOffTicks = 120, kKeyShuttleTicks = 30;

int DaysBeforeMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = 0;
  for (int m = 1; m < month && m <= 12; ++m) days += kDays[m - 1] + (m == 2 && year % 4 == 0);
  return days;
}
}  // namespace

int DVDeckPanelLogic::ButtonAt(int x, int y) {
  for (int i = 0; i < 10; ++i) {
    const ButtonBox& r = kButtons[i];
    if (x >= r.l && x < r.r && y >= r.t && y < r.b) return i;
  }
  return kNoButton;
}

bool DVDeckPanelLogic::ButtonBounds(int button, int* left, int* top, int* right, int* bottom) {
  if (button < 0 || button >= 10) return false;
  const ButtonBox& r = kButtons[button];
  *left = r.l, *top = r.t, *right = r.r, *bottom = r.b;
  return true;
}

int16_t DVDeckPanelLogic::DeckModeOfPanelMode(int mode) {
  // Entries 7 and 11 are the same deck mode, and so are 8 and 12, so a polled mode can't tell them
  // apart; Idle consults searching_ for that.
  static constexpr int16_t kModes[13] = {
      kDeckRewind,          kDeckFastForward,     kDeckPlay,          kDeckPlayPause,
      kDeckPreviousFrame,   kDeckNextFrame,       kDeckStop,          kDeckFastReversePlay,
      kDeckFastForwardPlay, kDeckSlowReverse,     kDeckSlowForward,   kDeckFastReversePlay,
      kDeckFastForwardPlay};
  return mode >= 0 && mode < 13 ? kModes[mode] : int16_t(kDeckUnknown);
}

bool DVDeckPanelLogic::Playing() const {
  return mode_ == kPlay || mode_ == kPause || mode_ == kSlowReverse || mode_ == kSlowForward;
}

void DVDeckPanelLogic::Send(int mode) {
  if (!deck_) return;
  deck_->Command(DeckModeOfPanelMode(mode));
  if (mode == kStop) deck_->GiveBackFrames();
}

void DVDeckPanelLogic::SetMode(int mode) {
  mode_ = mode;
  Send(mode);
}

// Has to run before SetMode, because it saves the current mode as the one to go back to. A base
// year of 100, outside the valid 0 to 99, means that no frame serves as the base yet.
void DVDeckPanelLogic::StartSearch(int mode) {
  searchReturn_ = mode_;
  searching_ = true;
  baseYear_ = 100;
  jumps_ = 0;
}

void DVDeckPanelLogic::EndSearch() { searching_ = false; }

void DVDeckPanelLogic::MouseDown(int button, uint32_t tick) {
  if (disabled_ || button == kNoButton) return;
  if ((mode_ == kPlay || mode_ == kPause || mode_ == kStop) && deck_) deck_->GiveBackFrames();
  // Holds back Idle's poll so that the deck's earlier mode can't overwrite mode_ right after a
  // command: from tick 1000, no poll comes before tick 1151.
  holdOff_ = tick + kHoldOffTicks;
  held_ = button;
  lastRepeat_ = tick;
  switch (button) {
    case kBtnRewind:
    case kBtnFastForward:
      if (Playing()) {
        momentary_ = button == kBtnRewind ? kShuttleBack : kShuttleForward;
        Send(momentary_);
      }
      break;
    case kBtnPrevFrame:
    case kBtnNextFrame:
      if (mode_ != kPause) SetMode(kPause);
      momentary_ = button == kBtnPrevFrame ? kPrevFrame : kNextFrame;
      Send(momentary_);
      break;
    default:
      break;  // the rest act on release
  }
}

void DVDeckPanelLogic::Idle(uint32_t tick, bool mouseDown, int under) {
  if (!deck_) return;
  if (!deck_->HasSession()) {
    // noDeckSeen_ records that the panel was disabled here, so that it is enabled again when a
    // session returns.
    if (!noDeckSeen_) {
      noDeckSeen_ = true;
      disabled_ = true;
    }
    held_ = kNoButton;
    momentary_ = kNoMomentary;
    return;
  }
  if (noDeckSeen_) {
    noDeckSeen_ = false;
    disabled_ = false;
  }
  if (disabled_) return;

  if (keyShuttle_ && tick >= keyShuttleEnd_) {
    keyShuttle_ = false;
    momentary_ = kNoMomentary;
    Send(mode_);
  }

  if (held_ != kNoButton) {
    const bool inside = under == held_;
    const bool shuttle = momentary_ == kShuttleBack || momentary_ == kShuttleForward;
    const bool step = momentary_ == kPrevFrame || momentary_ == kNextFrame;
    if (mouseDown) {
      if (step && inside && tick - lastRepeat_ >= kRepeatTicks) {
        Send(momentary_);
        lastRepeat_ = tick;
      }
    } else {
      // Released: a click acts only inside its button.
      const int button = held_;
      held_ = kNoButton;
      if (shuttle) {
        // A shuttle ends wherever the pointer is released: the deck is still running at the
        // momentary speed and has to be sent mode_ again.
        momentary_ = kNoMomentary;
        Send(mode_);
      } else if (step) {
        momentary_ = kNoMomentary;
      } else if (inside) {
        switch (button) {
          case kBtnRewind: SetMode(kRewind); break;
          case kBtnFastForward: SetMode(kFastForward); break;
          case kBtnPlayPause: SetMode(mode_ == kPlay ? kPause : kPlay); break;
          case kBtnStop: SetMode(kStop); break;
          case kBtnSearchBack: StartSearch(kSearchBack); SetMode(kSearchBack); break;
          case kBtnSearchForward: StartSearch(kSearchForward); SetMode(kSearchForward); break;
          case kBtnSlowReverse: SetMode(kSlowReverse); break;
          case kBtnSlowForward: SetMode(kSlowForward); break;
          default: break;
        }
      }
      holdOff_ = tick + kHoldOffTicks;
    }
  }

  // The signed difference is negative while holdOff_ lies ahead; unsigned, it would be huge and
  // the poll would run at once.
  if (held_ == kNoButton && !keyShuttle_ && int32_t(tick - holdOff_) > int32_t(kPollTicks)) {
    switch (deck_->QueryMode()) {
      case kDeckFastForwardPlay: if (!searching_) mode_ = kShuttleForward; break;
      case kDeckSlowForward: mode_ = kSlowForward; break;
      case kDeckFastReversePlay: if (!searching_) mode_ = kShuttleBack; break;
      case kDeckSlowReverse: mode_ = kSlowReverse; break;
      case kDeckPlay: mode_ = kPlay; break;
      case kDeckPlayPause: mode_ = kPause; EndSearch(); break;
      case kDeckStop: mode_ = kStop; EndSearch(); deck_->GiveBackFrames(); break;
      case kDeckRewind: mode_ = kRewind; break;
      case kDeckFastForward: mode_ = kFastForward; break;
      case kDeckNextFrame: mode_ = kNextFrame; break;
      case kDeckPreviousFrame: mode_ = kPrevFrame; break;
      default: break;
    }
    holdOff_ = tick;
  }
  // After more than 30 ticks without a dated frame, the next one becomes a new base instead of
  // being compared with an old one.
  if (searching_ && tick - lastSearchFrame_ > kPollTicks) baseYear_ = 100;
}

void DVDeckPanelLogic::Key(int key, bool shift, bool ctrl, uint32_t tick) {
  if (disabled_) return;
  holdOff_ = tick + kHoldOffTicks;
  const bool back = key == kKeyLeft;
  if (key == kKeyLeft || key == kKeyRight) {
    if (shift && ctrl) {
      StartSearch(back ? kSearchBack : kSearchForward);
      SetMode(back ? kSearchBack : kSearchForward);
    } else if (ctrl) {
      SetMode(back ? kSlowReverse : kSlowForward);
    } else if (shift) {
      if (Playing()) {
        momentary_ = back ? kShuttleBack : kShuttleForward;
        Send(momentary_);
        keyShuttle_ = true;
        // Idle sends mode_ again once this tick is reached; pressing the key again before then
        // moves the end on.
        keyShuttleEnd_ = tick + kKeyShuttleTicks;
      } else {
        SetMode(back ? kRewind : kFastForward);
      }
    } else {
      if (mode_ != kPause) SetMode(kPause);
      Send(back ? kPrevFrame : kNextFrame);
    }
  } else if (key == kKeyUp || (key == kKeySpace && spaceEnabled_)) {
    EndSearch();
    SetMode(mode_ == kPlay ? kPause : kPlay);
  } else if (key == kKeyDown) {
    EndSearch();
    SetMode(kStop);
  }
}

void DVDeckPanelLogic::FrameArrived(int year, int month, int day, int h, int m, int s,
                                    uint32_t tick) {
  if (!searching_ || year < 0 || year > 99 || month < 1 || month > 12) return;
  lastSearchFrame_ = tick;
  // The day of the month counts too: two recordings at the same time of
  // day on different days are apart.
  const int64_t seconds =
      int64_t(DaysBeforeMonth(year, month) + day - 1) * 86400 + h * 3600 + m * 60 + s;
  if (baseYear_ == 100) {
    baseYear_ = year;
    baseSeconds_ = seconds;
    return;
  }
  bool jump;
  if (year == baseYear_) {
    // More than 10 seconds either way is a jump: with the base at 12:00:00, a frame at 12:00:10
    // still belongs and one at 12:00:11 doesn't.
    jump = std::llabs(seconds - baseSeconds_) > 10;
  } else {
    // The seconds count from the start of the year and can't be compared across years. A change of
    // year is therefore a jump unless the frame falls in the first minute of January 1, as when a
    // recording runs past midnight.
    jump = !(month == 1 && day == 1 && h == 0 && m == 0);
    baseYear_ = year;
  }
  if (!jump) {
    // The base follows the recording, so only the gap since the last matching frame counts,
    // however long the recording runs.
    baseSeconds_ = seconds;
    return;
  }
  // The base stays: frames of another recording go on counting until the
  // boundary is certain.
  if (++jumps_ >= 3) {
    // The three jumps need not be consecutive, as a matching frame doesn't reset the count.
    jumps_ = 0;
    searching_ = false;
    // A search begun from any other mode, such as stop, ends in pause.
    const int back = searchReturn_ == kPlay || searchReturn_ == kSlowReverse ||
                             searchReturn_ == kSlowForward
                         ? searchReturn_
                         : int(kPause);
    SetMode(back);
  }
}
