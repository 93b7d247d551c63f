// Datakind definitions and the per-file mob cache: mob IDs to mobs and, in
// 1.x files, track IDs to track label numbers.
#pragma once

#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Property codes of the dictionary used here, under the interface's names.
enum {
  kOmPropTrackKind = omtk::kPropTrackKind,
  kOmPropEditRate1x = omtk::kPropEditRate1x,
  kOmPropDataKind = omtk::kPropDataKind,
  kOmPropLength2x = omtk::kPropLength2x,
  kOmPropDataKindID = omtk::kPropDataKindID,
  kOmPropClipLength = omtk::kPropClipLength,
  kOmPropMobID = omtk::kPropMobID,
  kOmPropSlots = omtk::kPropSlots,
  kOmPropSegment = omtk::kPropSegment,
  kOmPropSlotEditRate = omtk::kPropSlotEditRate,
  kOmPropTrackDesc = omtk::kPropTrackDesc,
  kOmPropSequence1x = omtk::kPropSequence1x,
  kOmPropComponents = omtk::kPropComponents,
  kOmPropLabelNumber = omtk::kPropLabelNumber,
  kOmPropTrackComponent = omtk::kPropTrackComponent,
  kOmPropGroupLength = omtk::kPropGroupLength,
  kOmPropTracks = omtk::kPropTracks,
  kOmPropMobs = omtk::kPropMobs,
  kOmPropObjectSpine = omtk::kPropObjectSpine,
  kOmPropTrackID = omtk::kPropTrackID,
  kOmPropTrackName = omtk::kPropTrackName,
  kOmPropOrigin = omtk::kPropOrigin
};

// One mob of the file's mob table.
typedef struct omfMobCacheRec {
  omfObject_t mob = nullptr;  // none while only a reference to the mob has been seen
  omfRational_t sampleRate = {0, 1};
  omfTable_t tracks = nullptr;  // 1.x: track ID -> {label number, track type}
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
}  // extern "C"
#endif
