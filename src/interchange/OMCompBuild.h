// The building half of compositions: mob IDs, composition mobs and their
// identity, slots and tracks, and the components a slot holds, in both file
// revisions.
#pragma once

#include "interchange/OMCompRead.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The ID has three parts, prefix, major and minor. The readers take two IDs as the same just when
// all three agree.
omfErr_t omfiMobIDNew(omfHdl_t file, omfUID_t* mobID);
omfErr_t omfiCompMobNew(omfHdl_t file, const char* name, omfBool isPrimary, omfMobObj_t* mob);
// A source clip names its mob by ID and not by object. omfiSourceClipResolveRef looks the clip's
// sourceID up in the mob cache, so the clip must carry the ID given here.
omfErr_t omfiMobSetIdentity(omfHdl_t file, omfMobObj_t mob, omfUID_t mobID);
omfErr_t omfiMobSetName(omfHdl_t file, omfMobObj_t mob, const char* name);
omfErr_t omfiMobSetModTime(omfHdl_t file, omfMobObj_t mob, omfTimeStamp_t modTime);
omfErr_t omfiMobSetPrimary(omfHdl_t file, omfMobObj_t mob, omfBool isPrimary);
omfErr_t omfiMobAppendComment(omfHdl_t file, omfMobObj_t mob, const char* category,
                              const char* comment);
// omfiMobGetDefaultFade wants a 2.x composition mob and marks the fade valid once length, type and
// edit unit can all be read.
omfErr_t omfiMobSetDefaultFade(omfHdl_t file, omfMobObj_t mob, omfLength_t fadeLength,
                               omfFadeType_t fadeType, omfRational_t fadeEditUnit);

// Where the rate is read back differs: omfiMobSlotGetInfo takes it from the slot in 2.x, but from
// the segment's own component in 1.x.
omfErr_t omfiMobAppendNewSlot(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                              omfSegObj_t segment, omfMSlotObj_t* slot);
// omfiMobFindTrackByID returns the first track that carries the ID, so a duplicate within a mob
// hides the later track.
omfErr_t omfiMobAppendNewTrack(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                               omfSegObj_t segment, omfPosition_t origin, omfTrackID_t trackID,
                               const char* trackName, omfTrackObj_t* track);
// A track without a stored number reads back as 0 from omfiTrackGetPhysicalNum, so 0 can't be told
// from unset.
omfErr_t omfiTrackSetPhysicalNum(omfHdl_t file, omfTrackObj_t track, omfUInt32 number);

omfErr_t omfiSourceClipNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfSourceRef_t sourceRef, omfCpntObj_t* clip);
omfErr_t omfiSourceClipSetRef(omfHdl_t file, omfCpntObj_t clip, omfSourceRef_t sourceRef);
// On reading, a side counts as present when both its length and its type are stored.
omfErr_t omfiSourceClipSetFade(omfHdl_t file, omfCpntObj_t clip, omfInt32 fadeInLen,
                               omfFadeType_t fadeInType, omfInt32 fadeOutLen,
                               omfFadeType_t fadeOutType);
omfErr_t omfiTimecodeNew(omfHdl_t file, omfLength_t length, omfTimecode_t timecode,
                         omfCpntObj_t* clip);
omfErr_t omfiEdgecodeNew(omfHdl_t file, omfLength_t length, omfEdgecode_t edgecode,
                         omfCpntObj_t* clip);
omfErr_t omfiFillerNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                       omfCpntObj_t* filler);
omfErr_t omfiSequenceNew(omfHdl_t file, omfDDefObj_t datakind, omfCpntObj_t* sequence);
omfErr_t omfiSequenceAppendCpnt(omfHdl_t file, omfCpntObj_t sequence, omfCpntObj_t component);
// The cut point is read as a 32-bit number in 1.x and as a position in 2.x.
omfErr_t omfiTransitionNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfPosition_t cutPoint, omfEffObj_t effect, omfCpntObj_t* transition);
omfErr_t omfiSelectorNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                         omfCpntObj_t* selector);
// In 1.x the reader finds the selected segment by matching a stored track number against the
// labels of the selector's tracks.
omfErr_t omfiSelectorSetSelected(omfHdl_t file, omfCpntObj_t selector, omfSegObj_t segment);
// In 1.x alternates and the selected track share one array, so omfiSelectorGetNumAltSlots takes
// one off the count.
omfErr_t omfiSelectorAddAlt(omfHdl_t file, omfCpntObj_t selector, omfSegObj_t segment);
omfErr_t omfiConstValueNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfInt64 valueSize, const void* value, omfCpntObj_t* constValue);
omfErr_t omfiVaryValueNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                          omfInterpKind_t interpolation, omfCpntObj_t* varyValue);
omfErr_t omfiVaryValueAddPoint(omfHdl_t file, omfCpntObj_t varyValue, omfRational_t time,
                               omfEditHint_t editHint, omfDDefObj_t datakind, omfInt64 valueSize,
                               const void* value);
omfErr_t omfiNestedScopeNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                            omfCpntObj_t* scope);
omfErr_t omfiNestedScopeAppendSlot(omfHdl_t file, omfCpntObj_t scope, omfSegObj_t segment);
omfErr_t omfiScopeRefNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                         omfUInt32 relScope, omfUInt32 relSlot, omfCpntObj_t* scopeRef);
// The name, description, bypass and time warp flag are optional to omfiEffectDefGetInfo, which
// gives "" or 0 for a missing one. The ID is required when asked for.
omfErr_t omfiEffectDefNew(omfHdl_t file, const char* effectID, const char* effectName,
                          const char* description, const omfArgIDType_t* bypass, omfBool isTimeWarp,
                          omfEDefObj_t* def);
// The answer and the error are separate: the return value says whether the definition was found.
omfBool omfiEffectDefLookup(omfHdl_t file, const char* effectID, omfEDefObj_t* def,
                            omfErr_t* error);
omfErr_t omfiEffectNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                       omfEDefObj_t effectDef, omfEffObj_t* effect);
omfErr_t omfiEffectAddNewSlot(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t argID,
                              omfSegObj_t segment, omfESlotObj_t* slot);
// Final renders read back from 2.x files; a 1.x file answers OM_ERR_EFFECT_RENDERING_MISSING.
omfErr_t omfiEffectSetFinalRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t clip);
omfErr_t omfiEffectSetWorkingRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t clip);
omfErr_t omfiEffectSetBypassOverride(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t argID);
omfErr_t omfiMediaGroupNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfCpntObj_t* group);
omfErr_t omfiMediaGroupAddChoice(omfHdl_t file, omfCpntObj_t group, omfCpntObj_t clip);
omfErr_t omfiMediaGroupSetStillFrame(omfHdl_t file, omfCpntObj_t group, omfCpntObj_t clip);

// Gives every component below a root that has no edit rate (1.x) the rate.
omfErr_t omfiSetMissingEditRate(omfHdl_t file, omfObject_t root, omfRational_t editRate);

#ifdef __cplusplus
}  // extern "C"

namespace omfx {
// The calendar clock (seconds) that new mob IDs are taken from; none puts
// back the system's. Tests set a fixed one.
using CalendarClock = omfInt64 (*)();
void SetCalendarClock(CalendarClock clock);
// The set-up every new mob gets: a new ID, its name, times, usage (1.x) and
// primary flag (2.x); the ID enters the mob cache.
omfErr_t MobSetup(omfHdl_t file, omfMobObj_t mob, const char* name, bool master, omfBool isPrimary);
}  // namespace omfx
#endif
