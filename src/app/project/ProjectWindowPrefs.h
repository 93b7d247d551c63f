#pragma once
// The project-window page of the preferences: which fields the clip list
// shows (all but the name, which always stays as it is) and the picture
// grid's column count. It starts from the director's record and gives the
// record back; the director marks the project modified only when the
// record changed, so OK without a change leaves the project as it was.
#include <array>

#include "app/project/ProjectLayout.h"

class CProjectDirector;

class ProjectWindowPrefs {
 public:
  // The check boxes of fields 1..7 (duration, start, end, tracks,
  // comments, media kind, tape) and the grid columns' edit.
  static constexpr std::array<int, kClipFieldCount - 1> kCheckBoxIds = {1049, 1050, 1051, 1052,
                                                                       1053, 1054, 1056};
  static constexpr int kGridColumnsEdit = 1055;
  static constexpr int kMinGridColumns = 1;
  static constexpr int kMaxGridColumns = 100;

  explicit ProjectWindowPrefs(const SProjectLayout& layout);
  std::array<bool, kClipFieldCount - 1> shown{};
  long gridColumns = 3;

  // False for a column count outside 1..100 (the page stays open).
  bool Valid() const;
  SProjectLayout Result() const;
  // Gives the record to the director; false (nothing applied) when not valid.
  bool Apply(CProjectDirector& director) const;

 private:
  SProjectLayout layout_;
};
