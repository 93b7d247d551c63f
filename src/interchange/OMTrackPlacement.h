// Source references placed into a track that a mob already has: a pulldown
// in front of the track's clip, a reserved range cut out of the filler that
// ends a tape track.
#pragma once

#include "storage/toolkit/OMTypes.h"

namespace omfx {

// The pulldown takes the place of the track's first clip of non-zero length
// (or of its whole segment, or starts an empty sequence); the clip it
// replaces must be a source clip (OM_ERR_NOT_SOURCE_CLIP) and is dropped:
// the pulldown carries its own clip with the new reference.
omfErr_t PlacePulldownInTrack(omfHdl_t file, omfObject_t track, omfObject_t pulldown);

// Cuts [offset, offset + length) out of the filler that ends the track's
// sequence and puts `clip` there, a filler for the rest after it.
// OM_ERR_NOT_IMPLEMENTED when the track is no sequence or the offset falls
// anywhere but in its last filler; OM_ERR_SAMPLE_INDEX_RANGE when the range
// runs past that filler.
omfErr_t ReserveRangeInTrack(omfHdl_t file, omfObject_t track, omfObject_t clip, omfDDefObj_t kind,
                             omfRational_t editRate, omfPosition_t offset, omfLength_t length);

}  // namespace omfx
