/*
 * Builds the text of the timecode view and works out which of its characters need drawing. One
 * setter serves each mode, and a call for a mode that isn't current is ignored. TakeChangedCells
 * compares the text with the copy last taken as drawn; emptying that copy makes the next call
 * report every position.
 */
#include "capture/CTimeCodeViewLogic.h"

#include <cstdio>

#include "capture/CaptureRules.h"

void CTimeCodeViewLogic::SetMode(int mode) {
  if (mode < kTimecode || mode > kTime || mode == mode_) return;
  mode_ = mode;
  text_ = mode == kTimecode ? "??:??:??;??" : mode == kDate ? "?\?/?\?/??" : "??:??:??";
  Invalidate();
}

void CTimeCodeViewLogic::SetTimecode(const uint8_t* t, bool dropFrame) {
  if (mode_ != kTimecode) return;
  if (!t || t[0] > 23 || t[1] > 59 || t[2] > 59 || t[3] > 29) {
    text_ = "??:??:??;??";
    return;
  }
  char s[16];
  std::snprintf(s, sizeof s, "%02u:%02u:%02u%c%02u", t[0], t[1], t[2], dropFrame ? ';' : ':', t[3]);
  text_ = s;
}

void CTimeCodeViewLogic::SetDate(int year, int month, int day, int weekDay) {
  if (mode_ != kDate) return;
  if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31) {
    text_ = "?\?/?\?/??";
    dayCell_ = -1;
    return;
  }
  char s[16];
  std::snprintf(s, sizeof s, "%02d/%02d/%02d", month, day, year);
  text_ = s;
  dayCell_ = capture::DayNameCell(weekDay);
}

void CTimeCodeViewLogic::SetTime(int hours, int minutes, int seconds) {
  if (mode_ != kTime) return;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
    text_ = "??:??:??";
    return;
  }
  meridiem_ = hours >= 12 ? 1 : 0;
  // Hour 0 becomes 12 AM, 12 stays 12 PM, and 13 becomes 1 PM.
  const int h12 = hours % 12 == 0 ? 12 : hours % 12;
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d", h12, minutes, seconds);
  text_ = s;
}

std::vector<int> CTimeCodeViewLogic::TakeChangedCells() {
  std::vector<int> changed;
  for (size_t i = 0; i < text_.size(); ++i)
    if (i >= drawn_.size() || drawn_[i] != text_[i]) changed.push_back(int(i));
  drawn_ = text_;
  return changed;
}
