#pragma once
// The patch of one kind of track (video or sound) under the source
// monitor: which track of the clip goes to which track of the sequence.
// Columns are the clip's tracks, rows the sequence's tracks of the kind.
// The matrix has a fixed number of columns (1 for video, 2 for sound); a
// clip with more tracks of the kind than that has only the first ones
// patched and shown, never a column past the patch or a button off the grid.
#include <array>
#include <cstdint>
#include <functional>

#include "app/base/TrackLabelCommands.h"

// The column buttons' first commands; the row buttons are the timeline's
// patch commands of the sequence's tracks of the kind.
enum PatchColumnCommand : int {
  kCmdPatchVideoColumnFirst = 32873,
  kCmdPatchSoundColumnFirst = 32874,
};

class CPatchMatrix {
 public:
  // Tells the source the destination of its k-th track of the kind (1-based;
  // -1 = not patched).
  using SourceSetter = std::function<void(int track, int32_t destination)>;

  CPatchMatrix(int trackType, SourceSetter setter);

  int Columns() const { return columns_; }
  int FirstColumnCommand() const {
    return trackType_ == 1 ? kCmdPatchVideoColumnFirst : kCmdPatchSoundColumnFirst;
  }
  int FirstRowCommand() const {
    return int(kCmdTrackPatchFirst + (trackType_ == 1 ? 0 : kSoundLabelCommands));
  }
  // The source's tracks of the kind (0: no source); only as many as there
  // are columns take part.
  void SetSource(int sourceTracks);
  int SourceTracks() const { return sourceTracks_; }
  int UsedColumns() const { return usedColumns_; }
  // The sequence's tracks of the kind and the index of its first such track
  // less one.
  void SetDestination(int rows, int32_t firstDestinationIndex);
  int Rows() const { return rows_; }
  // The row a column goes to, -1 when unpatched.
  int PatchOf(int column) const { return column >= 1 && column <= columns_ ? patch_[column - 1] : -1; }

  // A press at the point (matrix coordinates); false when it is off the grid.
  bool Click(int x, int y);

  // Geometry.
  int GridLeft() const { return 20 * (columns_ - usedColumns_); }
  int ColumnButtonX(int k) const { return GridLeft() + 20 * (k - 1); }  // k in 1..UsedColumns()
  int Width() const { return 20 * columns_ + 27; }
  int Height() const { return 12 * rows_ + 13; }

 private:
  void HandToSource();

  int trackType_;
  int columns_;
  SourceSetter setter_;
  std::array<int, 2> patch_{1, 2};
  int sourceTracks_ = 0;
  int usedColumns_ = 0;
  int rows_ = 0;
  int32_t firstDestination_ = 0;
};
