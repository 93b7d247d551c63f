// The project window's layout as it comes from outside: the 38-byte block
// of a project file, and the two column strings of the preferences. Reading
// never crashes, and what it answers is always a layout the window can
// show (a view that exists, grid columns 1..100, a bin from 1, no negative
// width); the block read back from what was read is the same layout.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/project/ProjectLayout.h"

namespace {

void Check(const SProjectLayout& layout) {
  if (layout.viewMode != kViewTextList && layout.viewMode != kViewPictureGrid) std::abort();
  if (layout.gridColumns < 1 || layout.gridColumns > 100) std::abort();
  if (layout.currentBin < 1) std::abort();
  for (const auto& column : layout.columns)
    if (column.width < 0 || (column.visible != 0 && column.visible != 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[kLayoutBlockSize] = {};
  if (size > 0) std::memcpy(block, data, size < kLayoutBlockSize ? size : kLayoutBlockSize);
  const SProjectLayout read = LayoutFromBlock(block);
  Check(read);
  uint8_t again[kLayoutBlockSize] = {};
  LayoutToBlock(read, again);
  if (!(LayoutFromBlock(again) == read)) std::abort();

  if (size <= kLayoutBlockSize) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + kLayoutBlockSize),
                         size - kLayoutBlockSize);
  const size_t split = rest.find('\n');
  const std::string visible = rest.substr(0, split);
  const std::string widths = split == std::string::npos ? std::string() : rest.substr(split + 1);
  long grid = 0, mode = 0;
  if (size >= 4) grid = int8_t(data[0]), mode = int8_t(data[1]);
  Check(LayoutFromPreferenceValues(visible, widths, grid, mode));
  std::array<int16_t, kClipFieldCount> numbers{};
  if (ParseLayoutNumbers(visible, &numbers) && !ParseLayoutNumbers(FormatLayoutNumbers(numbers), &numbers))
    std::abort();
  return 0;
}
