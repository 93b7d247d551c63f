// The channels of media opened all at once: a codec may keep picture and
// sound channels in one file mob.
#pragma once

#include "interchange/OMMedia.h"
#include "storage/toolkit/OMTypes.h"

namespace omfx {

// Gives open media a channel for each one its codec reports: the picture
// channels first (physical channels 1..P), then the sound ones (1..S), track
// IDs counting up from `firstTrack`. Media whose codec holds one kind keeps
// the channels it was opened with.
omfErr_t OpenAllChannels(omfMediaHdl_t media, omfTrackID_t firstTrack);

}  // namespace omfx
