#pragma once
// What the timecode view shows, apart from its drawing: the text of the
// timecode, the recording date or the recording time, and which character
// cells changed since the view was last drawn (only those are drawn again).
#include <cstdint>
#include <string>
#include <vector>

class CTimeCodeViewLogic {
 public:
  enum Mode { kTimecode = 1, kDate = 2, kTime = 3 };

  void SetMode(int mode);  // a change redraws everything
  int GetMode() const { return mode_; }
  // hmsf; null for "no timecode" ("??:??:??;??").
  void SetTimecode(const uint8_t* hmsf, bool dropFrame);
  // A DV recording date: year 0..99 (100 none), month, day, week day 0..7.
  void SetDate(int year, int month, int day, int weekDay);
  // A DV recording time, 24-hour.
  void SetTime(int hours, int minutes, int seconds);

  // The characters of the current mode.
  const std::string& Text() const { return text_; }
  // The cell of the day-name strip to draw (-1: none) in date mode.
  int DayCell() const { return mode_ == kDate ? dayCell_ : -1; }
  // In time mode: 0 AM, 1 PM.
  int Meridiem() const { return meridiem_; }
  // The positions of Text() that differ from what was drawn last, then
  // taken as drawn. All of them after a mode change or Invalidate().
  std::vector<int> TakeChangedCells();
  void Invalidate() { drawn_.clear(); }

 private:
  int mode_ = kTimecode;
  std::string text_ = "??:??:??;??";
  std::string drawn_;
  int dayCell_ = -1;
  int meridiem_ = 0;
};
