// How a composition movie's stretch follows the editor's placement and
// removal notices (the program monitor and its model both rebuild it).
#pragma once

#include "editing/EditorNotices.h"
#include "media/movie/NLCompositionMovie.h"

// The stretch edit for a placement or removal notice; 0 for other notices.
inline long TrackEditOfNotice(long notice) {
  switch (notice) {
    case kNoticePlacedInsert:
      return kTrackEditInsert;
    case kNoticePlaced:
      return kTrackEditReplace;
    case kNoticeRemovedGap:
      return kTrackEditClear;
    case kNoticeRemovedRipple:
      return kTrackEditRemove;
    default:
      return 0;
  }
}
