// The few services of the interchange interface (datakinds, the mob cache,
// media streams, the media layer's start) that the toolkit core calls. The
// interchange library sits above storage, so it installs its functions here
// when it initialises; until then each entry has a default that does the
// least that is safe, or answers OM_ERR_NOT_IMPLEMENTED.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct omfsInterchangeHooks {
  // Starts the media layer of a session (codecs, JPEG tables). Default: 0.
  omfErr_t (*mediaInit)(omfSessionHdl_t session);
  // Makes a DDEF object of a "omfi:data:" name and enters it in the file's
  // datakind table. Default: does exactly that.
  omfErr_t (*datakindNew)(omfHdl_t file, const char* name, omfDDefObj_t* definition);
  // Finds a datakind's definition object. Default: the file's datakind table
  // (none, with error 0, in files without one).
  omfBool (*datakindLookup)(omfHdl_t file, const char* name, omfDDefObj_t* definition,
                            omfErr_t* error);
  // Enters a mob into the file's mob table (UID keys). Default: nothing, 0.
  omfErr_t (*mobCacheAddMob)(omfHdl_t file, omfObject_t mob, omfUID_t uid,
                             omfTableDuplicate_t mode);
  // Records a track of a cached 1.x mob. Default: nothing, 0.
  omfErr_t (*mobCacheAddTrack)(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                               omfInt32 labelNumber, omfDDefObj_t datakind);
  // Cleans up one value of a file's mob table (not the value's own block,
  // which the table frees). Default: none.
  void (*mobCacheDispose)(void* value);
  // 1.x track kind to its datakind handle. Default: none.
  omfDDefObj_t (*trackTypeToDatakind)(omfHdl_t file, omfTrackType_t trackType);
  // Repairs the edit rates and group lengths of a 1.x file's mobs.
  // Default: OM_ERR_NOT_IMPLEMENTED.
  omfErr_t (*patch1xMobs)(omfHdl_t file);
  // Opens and closes a media stream on a raw file to see that it can be
  // reached. Default: OM_ERR_NOT_IMPLEMENTED.
  omfErr_t (*checkRawFile)(omfHdl_t file);
  // Whether the file has a media stream open for writing. Default: false.
  omfBool (*writeMediaOpen)(omfHdl_t file);
  // Releases what the interchange layer hung on the file (its
  // `interchange` slot) when the file is closed. Default: none.
  void (*fileClosing)(omfHdl_t file);
} omfsInterchangeHooks;

// Installs the interchange layer's functions; an entry left null keeps its
// default. None restores every default.
void omfsSetInterchangeHooks(const omfsInterchangeHooks* hooks);
const omfsInterchangeHooks* omfsGetInterchangeHooks(void);

#ifdef __cplusplus
}  // extern "C"
#endif
