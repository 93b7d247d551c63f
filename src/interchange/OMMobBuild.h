// Datakind definitions and the per-file mob cache: mob IDs to mobs and, in
// 1.x files, track IDs to track label numbers.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Property codes of the dictionary used here.
enum {
  kOmPropTrackKind = 24,
  kOmPropEditRate1x = 25,
  kOmPropDataKind = 30,
  kOmPropLength2x = 31,
  kOmPropDataKindID = 32,
  kOmPropClipLength = 18,
  kOmPropMobID = 66,
  kOmPropSlots = 72,
  kOmPropSegment = 78,
  kOmPropSlotEditRate = 79,
  kOmPropTrackDesc = 80,
  kOmPropSequence1x = 93,
  kOmPropComponents = 94,
  kOmPropLabelNumber = 108,
  kOmPropTrackComponent = 111,
  kOmPropGroupLength = 116,
  kOmPropTracks = 117,
  kOmPropMobs = 157,
  kOmPropObjectSpine = 49,
  kOmPropTrackID = 179,
  kOmPropTrackName = 180,
  kOmPropOrigin = 178
};

// One mob of the file's mob table.
typedef struct {
  omfObject_t mob = nullptr; // none while only a reference to the mob has been seen
  omfRational_t sampleRate = {0, 1};
  omfTable_t tracks = nullptr; // 1.x: track ID -> {label number, track type}
} omfMobCacheRec_t;

omfErr_t omfiDatakindNew(omfHdl_t file, const char* name, omfDDefObj_t* definition);
omfBool omfiDatakindLookup(omfHdl_t file, const char* name, omfDDefObj_t* definition,
                           omfErr_t* error);
// 1.x files have no datakind objects: five fixed handles stand for the
// track kinds 0 (none) to 4 (edge code). These are not container objects.
omfDDefObj_t omfiFixedDatakind1x(omfTrackType_t trackType);
omfTrackType_t omfiDatakindToTrackType(omfHdl_t file, omfDDefObj_t datakind);
omfDDefObj_t omfiTrackTypeToDatakind(omfHdl_t file, omfTrackType_t trackType);

omfErr_t omfsMobCacheAddMob(omfHdl_t file, omfObject_t mob, omfUID_t mobID,
                            omfTableDuplicate_t mode);
omfMobCacheRec_t* omfsMobCacheFind(omfHdl_t file, omfUID_t mobID);
omfErr_t omfsMobCacheNewTrackLabel(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                                   omfDDefObj_t datakind);
omfErr_t omfsMobCacheAddTrack(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                              omfInt32 labelNumber, omfDDefObj_t datakind);
omfErr_t omfsMobCacheFindLabel(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                               omfInt16* label);
omfErr_t omfsMobCacheFindTrackID(omfHdl_t file, omfUID_t mobID, omfInt16 label,
                                 omfTrackType_t trackType, omfTrackID_t* trackID);
// Value disposer of the mob table: frees a record's track table.
void omfsMobCacheDisposeRecord(void* value);

#ifdef __cplusplus
} // extern "C"
#endif
