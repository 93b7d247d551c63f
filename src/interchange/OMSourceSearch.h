// Source search: from a position on a track of a mob, down through the
// segments there (selectors, media groups, scopes, effects, transitions,
// pulldowns) to a source clip, into the mob it names, and on until a mob of
// the kind asked for. A chain that comes back to a mob it has passed, or
// runs deeper than any real file, ends with an error instead of looping.
#pragma once

#include "interchange/OMCompRead.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  omfMobObj_t mob;
  omfTrackID_t mobTrackID;
  omfPosition_t position;
  omfRational_t editrate;
  omfLength_t minLength;
  omfObject_t filmTapePdwn;
  omfInt32 filmTapePhase;
  omfObject_t tapeFilmPdwn;
  omfInt32 tapeFilmPhase;
  omfEffObj_t effeObject;
} omfSourceInfo_t;

// What the walk does at an effect or a transition: 0-2 stop at an effect
// (OM_ERR_EFFECT_NEEDS_INFO); 3 follows the rendering; 4 and up follow the
// effect slot whose argument ID is 3 minus the code. At a transition 1
// follows the segment before it, 2 the one after, others the rendering.
typedef omfInt32 omfEffectChoice_t;
typedef omfInt32 omfMediaCriteria_t;

struct omfSearchRec;
typedef struct omfSearchRec* omfSearchHdl_t;

omfErr_t omfiMobOpenSearch(omfHdl_t file, omfMobObj_t mob, omfTrackObj_t track,
                           omfSearchHdl_t* search);
omfErr_t omfiMobCloseSearch(omfHdl_t file, omfSearchHdl_t search);
omfErr_t omfiMobGetNextSource(omfSearchHdl_t search, omfMobKind_t mobKind,
                              omfMediaCriteria_t mediaCrit, omfEffectChoice_t* effectChoice,
                              omfCpntObj_t* component, omfPosition_t* position,
                              omfSourceInfo_t* info, omfBool* foundTransition);
omfErr_t omfiMobGetThisSource(omfSearchHdl_t search, omfMobKind_t mobKind,
                              omfMediaCriteria_t mediaCrit, omfEffectChoice_t* effectChoice,
                              omfCpntObj_t* component, omfPosition_t* position,
                              omfSourceInfo_t* info, omfBool* foundTransition);
omfErr_t omfiMobSearchSource(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                             omfPosition_t offset, omfMobKind_t mobKind,
                             omfMediaCriteria_t mediaCrit, omfEffectChoice_t* effectChoice,
                             omfCpntObj_t* component, omfSourceInfo_t* info);
omfErr_t omfiMobFindSource(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                           omfPosition_t offset, omfMobKind_t mobKind, omfMediaCriteria_t mediaCrit,
                           omfUID_t* sourceID, omfTrackID_t* sourceTrackID,
                           omfPosition_t* sourcePosition, omfLength_t* minLength,
                           omfMobObj_t* sourceMob);

#ifdef __cplusplus
}  // extern "C"
#endif
