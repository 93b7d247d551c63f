// The representation of a media group that best meets media criteria.
#pragma once

#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMTypes.h"

namespace omfx {

// Scores each choice of `group` whose file mob's media a codec reads and
// whose data is at hand, by the criteria (null criteria, or a kind with no
// score, make every such choice equal: the first one wins); *choice is the
// best, null when none qualifies.
omfErr_t ChooseRepresentation(omfHdl_t file, omfObject_t group, const omfMediaCriteria_s* criteria,
                              omfObject_t* choice);

}  // namespace omfx
