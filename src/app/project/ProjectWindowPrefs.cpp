/*
 * Holds the editable copy of the layout's column switches and grid column count, and hands the
 * merged record to the director once the count is in range.
 */
#include "app/project/ProjectWindowPrefs.h"

#include "app/project/ProjectWindowLogic.h"

ProjectWindowPrefs::ProjectWindowPrefs(const SProjectLayout& layout) : layout_(layout) {
  // Column 0 has no switch, so shown[0] stands for columns[1].
  for (size_t i = 0; i < shown.size(); ++i) shown[i] = layout.columns[i + 1].visible != 0;
  gridColumns = layout.gridColumns;
}

bool ProjectWindowPrefs::Valid() const {
  return gridColumns >= kMinGridColumns && gridColumns <= kMaxGridColumns;
}

SProjectLayout ProjectWindowPrefs::Result() const {
  SProjectLayout layout = layout_;
  for (size_t i = 0; i < shown.size(); ++i) layout.columns[i + 1].visible = shown[i] ? 1 : 0;
  // An out-of-range count keeps the original one.
  if (Valid()) layout.gridColumns = int16_t(gridColumns);
  return layout;
}

bool ProjectWindowPrefs::Apply(CProjectDirector& director) const {
  if (!Valid()) return false;
  director.SetLayout(Result());
  return true;
}
