/*
 * Converts the project window's layout between the record in memory, the preference values and a
 * fixed-size byte block. Both reading paths send the grid column count and view mode through the
 * same two checks and turn negative widths into 0, so a record from either has a known view and 1
 * to 100 grid columns. Writing stores the values as they stand, without checks.
 */
#include "app/project/ProjectLayout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/Preferences.h"

namespace {

constexpr int16_t kDefaultWidths[kClipFieldCount] = {32, 0, 0, 0, 15, 27, 18, 27};
constexpr int16_t kMaxGridColumns = 100;

int16_t ValidViewMode(long mode) {
  return mode == kViewPictureGrid ? kViewPictureGrid : kViewTextList;
}

// Zero and negative counts give 3, the record's own default, and large ones are cut to the
// maximum: 0 gives 3, 7 stays 7, 250 gives 100.
int16_t ValidGridColumns(long columns) {
  if (columns < 1) return 3;
  return int16_t(columns > kMaxGridColumns ? kMaxGridColumns : columns);
}

void PutShort(uint8_t* at, int16_t value) {
  // Low byte first whatever the machine's byte order: 258 is stored as 2, 1 and -1 as 255, 255.
  at[0] = uint8_t(value);
  at[1] = uint8_t(uint16_t(value) >> 8);
}
int16_t GetShort(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }

}  // namespace

SProjectLayout SProjectLayout::Defaults() {
  SProjectLayout layout;
  for (int i = 0; i < kClipFieldCount; ++i) layout.columns[i] = {1, kDefaultWidths[i]};
  return layout;
}

std::string FormatLayoutNumbers(const std::array<int16_t, kClipFieldCount>& n) {
  // A number takes at most six characters (-32768) and a comma, so eight take 56, with one more
  // for the terminator.
  char text[8 * 7 + 1];
  std::snprintf(text, sizeof text, "%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd", n[0], n[1], n[2], n[3],
                n[4], n[5], n[6], n[7]);
  return text;
}

bool ParseLayoutNumbers(const std::string& text, std::array<int16_t, kClipFieldCount>* numbers) {
  const char* p = text.c_str();
  for (int i = 0; i < kClipFieldCount; ++i) {
    if (i) {
      while (*p == ' ') ++p;
      if (*p != ',') return false;
      ++p;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so a leftover value would reject a good
    // number.
    errno = 0;
    long value = std::strtol(p, &end, 10);
    // end stays at p when no number was found, which rejects "1,,3". Earlier numbers are already
    // stored by then, so the output counts only when true is returned.
    if (end == p || errno || value < INT16_MIN || value > INT16_MAX) return false;
    (*numbers)[i] = int16_t(value);
    p = end;
  }
  while (*p == ' ') ++p;
  return *p == '\0';
}

SProjectLayout LayoutFromPreferenceValues(const std::string& visible, const std::string& widths,
                                          long gridColumns, long viewMode) {
  SProjectLayout layout = SProjectLayout::Defaults();
  std::array<int16_t, kClipFieldCount> flags{}, sizes{};
  // Both texts are parsed before a column is touched, so one bad text cannot mix saved flags with
  // default widths.
  if (ParseLayoutNumbers(visible, &flags) && ParseLayoutNumbers(widths, &sizes)) {
    for (int i = 0; i < kClipFieldCount; ++i)
      layout.columns[i] = {int16_t(flags[i] != 0), sizes[i] < 0 ? int16_t(0) : sizes[i]};
  }
  layout.gridColumns = ValidGridColumns(gridColumns);
  layout.viewMode = ValidViewMode(viewMode);
  layout.currentBin = 1;
  return layout;
}

SProjectLayout ReadLayoutPreferences() {
  return LayoutFromPreferenceValues(GetPrefString(kPrefLayoutVisible),
                                    GetPrefString(kPrefLayoutWidths),
                                    GetPrefInt(kPrefLayoutGridColumns, 0),
                                    GetPrefInt(kPrefLayoutViewMode, kViewTextList));
}

void WriteLayoutPreferences(const SProjectLayout& layout) {
  std::array<int16_t, kClipFieldCount> flags{}, sizes{};
  for (int i = 0; i < kClipFieldCount; ++i) {
    flags[i] = layout.columns[i].visible;
    sizes[i] = layout.columns[i].width;
  }
  WritePrefString(kPrefLayoutVisible, FormatLayoutNumbers(flags).c_str());
  WritePrefString(kPrefLayoutWidths, FormatLayoutNumbers(sizes).c_str());
  WritePrefInt(kPrefLayoutGridColumns, layout.gridColumns);
  // The mode goes in as the number it is and comes back through the same
  // reading: 1 the text list, 2 the picture grid.
  WritePrefInt(kPrefLayoutViewMode, layout.viewMode);
}

void LayoutToBlock(const SProjectLayout& layout, uint8_t (&block)[kLayoutBlockSize]) {
  for (int i = 0; i < kClipFieldCount; ++i) {
    PutShort(block + i * 4, layout.columns[i].visible);
    PutShort(block + i * 4 + 2, layout.columns[i].width);
  }
  // The eight columns take 4 bytes each and end at 32; three 2-byte values fill the block to 38.
  PutShort(block + 32, layout.gridColumns);
  PutShort(block + 34, layout.viewMode);
  PutShort(block + 36, layout.currentBin);
}

SProjectLayout LayoutFromBlock(const uint8_t (&block)[kLayoutBlockSize]) {
  SProjectLayout layout;
  for (int i = 0; i < kClipFieldCount; ++i) {
    int16_t width = GetShort(block + i * 4 + 2);
    layout.columns[i] = {int16_t(GetShort(block + i * 4) != 0), width < 0 ? int16_t(0) : width};
  }
  layout.gridColumns = ValidGridColumns(GetShort(block + 32));
  layout.viewMode = ValidViewMode(GetShort(block + 34));
  int16_t bin = GetShort(block + 36);
  layout.currentBin = bin < 1 ? int16_t(1) : bin;
  return layout;
}
