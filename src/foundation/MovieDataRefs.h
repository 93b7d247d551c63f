#pragma once
// What media-file locating needs of a movie: its tracks, the data
// references of each track's media, a way to replace one, and a way to tell
// the movie that a track's references changed. The movie layer implements
// it for its movies; tests use a fake.
#include "toolbox/ToolboxTypes.h"

// A data reference that is an alias record (Alias.h).
constexpr OSType kAliasDataRefType = FOUR_CHAR("alis");

class MovieDataRefs {
 public:
  virtual ~MovieDataRefs() = default;

  // Tracks are numbered from 1.
  virtual long GetTrackCount() = 0;
  // References of the track's media, numbered from 1 (0 when it has none).
  virtual long GetDataRefCount(long track) = 0;
  // The reference's type and a new handle holding its bytes, which the
  // caller disposes of.
  virtual OSErr GetDataRef(long track, long index, OSType* type, Handle* data) = 0;
  // Replaces the reference with a copy of data's bytes.
  virtual OSErr SetDataRef(long track, long index, OSType type, Handle data) = 0;
  // The track's references changed (the movie must be saved again).
  virtual OSErr TrackChanged(long track) = 0;
};
