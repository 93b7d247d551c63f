#pragma once
// The project window's layout record: which fields the clip list shows and
// how wide, the picture grid's column count, the view shown and the current
// bin. It is kept in the program's preferences (for new projects) and as a
// 38-byte block in each project.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kClipFieldCount = 8;
constexpr size_t kLayoutBlockSize = 38;

enum : int16_t { kViewTextList = 1, kViewPictureGrid = 2 };

// Preference ids.
enum : unsigned {
  kPrefProjectWindowPlacement = 20035,
  kPrefBinListWidth = 20036,  // in average character widths
  kPrefLayoutVisible = 20037,
  kPrefLayoutWidths = 20038,
  kPrefLayoutGridColumns = 20039,
  kPrefLayoutViewMode = 20040,
};

struct SProjectLayout {
  struct Column {
    int16_t visible = 1;
    int16_t width = 0;  // in average character widths; 0: as wide as a timecode
    friend bool operator==(const Column&, const Column&) = default;
  };
  std::array<Column, kClipFieldCount> columns{};
  int16_t gridColumns = 3;
  int16_t viewMode = kViewTextList;
  int16_t currentBin = 1;

  static SProjectLayout Defaults();
  friend bool operator==(const SProjectLayout&, const SProjectLayout&) = default;
};

// "%hd,%hd,..." of eight numbers.
std::string FormatLayoutNumbers(const std::array<int16_t, kClipFieldCount>& numbers);
// True only when the text holds exactly eight numbers (each within 16 bits).
bool ParseLayoutNumbers(const std::string& text, std::array<int16_t, kClipFieldCount>* numbers);

// From the preference texts and numbers: both column strings must give
// eight numbers, else every column takes its default; a grid column count
// of 0 gives 3; the view mode is read exactly as it is written, and any
// value other than the two views gives the text list; the current bin is 1.
SProjectLayout LayoutFromPreferenceValues(const std::string& visible, const std::string& widths,
                                          long gridColumns, long viewMode);
// Reads and writes the program's preferences.
SProjectLayout ReadLayoutPreferences();
void WriteLayoutPreferences(const SProjectLayout& layout);

// The project's copy: nineteen 16-bit little-endian numbers in the record's
// order. Values that cannot be right (a view mode that is neither view, no
// grid columns, no bin) are put right when read.
void LayoutToBlock(const SProjectLayout& layout, uint8_t (&block)[kLayoutBlockSize]);
SProjectLayout LayoutFromBlock(const uint8_t (&block)[kLayoutBlockSize]);
