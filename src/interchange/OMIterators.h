// Iterators over a file's objects, an object's properties, a file's mobs and
// a mob's slots and tracks, the readers they need (mob counts, track
// information, component lengths), and the match-and-execute walk over an
// object tree.
#pragma once

#include "storage/toolkit/OMTable.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef omfInt32 omfIterKind_t;
enum {
  kIterNull = 0,
  kIterObject = 1,
  kIterProperty = 2,
  kIterMob = 3,
  kIterTrack = 4,
  kIterEffectSlot = 5,
  kIterAltSlot = 6,
  kIterNestedSlot = 7,
  kIterSequence = 8,
  kIterRendering = 12,
  kIterControlPoint = 13,
  kIterLocator = 14,
  kIterComment = 16,
  kIterDone = 17
};

typedef omfInt32 omfSearchTag_t;
enum {
  kNoSearch = 0,
  kByMobID = 1,
  kByMobKind = 2,
  kByName = 3,
  kByClass = 4,
  kByDatakind = 5,
  kByMediaCrit = 6
};

typedef struct omfSearchCrit {
  omfSearchTag_t searchTag = kNoSearch;
  union {
    omfUID_t mobID = {};
    omfMobKind_t mobKind;
    const char* name;
    char objClass[4];
    char datakind[64];
    omfInt32 mediaCrit;
  } tags;
} omfSearchCrit_t;

struct omfIterRec {
  omfUInt32 cookie = 0;  // 'ITER'
  omfIterKind_t iterType = kIterNull;
  omfInt32 currentIndex = 0;
  omfHdl_t file = nullptr;
  omfInt32 maxIter = 0;
  omfInt32 maxMobs = 0;
  omfObject_t head = nullptr;
  omfSearchTag_t searchTag = kNoSearch;
  omfUID_t mobID = {};
  omfMobKind_t mobKind = 0;
  char* name = nullptr;
  omfTableIterate_t* tableIter = nullptr;
  struct omfIterRec* nextIterator = nullptr;
  // Property walks: the object walked, the container property whose values
  // are being stepped (held until the walk moves past it) and how many of
  // its values were looked at. Object walks: the object delivered last.
  omfObject_t parent = nullptr;
  CMProperty property = nullptr;
  omfInt32 valueIndex = 0;
  omfObject_t current = nullptr;
  // Sequence walks: the running offset, the length of the component given
  // last, the length of the last transition and whether the last component
  // given was one.
  omfPosition_t sequOffset = 0;
  omfLength_t prevLength = 0;
  omfLength_t prevTransLength = 0;
  omfBool prevTransition = 0;
  char classID[4] = {};
  char datakind[64] = {};
};

omfErr_t omfiIteratorAlloc(omfHdl_t file, omfIterHdl_t* iter);
omfErr_t omfiIteratorClear(omfHdl_t file, omfIterHdl_t iter);
omfErr_t omfiIteratorDispose(omfHdl_t file, omfIterHdl_t iter);

// Steps over the values of an object's properties in the container's order
// and gives the property code and type code of each; values whose property
// or type has no code in the file (the container's own) are passed over.
// Every step must name the object the walk began with
// (OM_ERR_INVALID_OBJECT otherwise); OM_ERR_NO_MORE_OBJECTS after the last
// value.
omfErr_t omfiGetNextProperty(omfIterHdl_t iter, omfObject_t object, omfProperty_t* prop,
                             omfType_t* type);
// Steps over the file's objects in the container's order, HEAD first; the
// container's type and property objects are passed over. The object given
// last is where the walk goes on, so it must stay in the file until the
// next step. OM_ERR_NO_MORE_OBJECTS after the last.
omfErr_t omfiGetNextObject(omfIterHdl_t iter, omfObject_t* object);

omfErr_t omfiGetNumMobs(omfHdl_t file, omfMobKind_t kind, omfInt32* count);
omfErr_t omfiGetNextMob(omfIterHdl_t iter, const omfSearchCrit_t* criteria, omfMobObj_t* mob);
omfBool omfiMobSlotIsTrack(omfHdl_t file, omfObject_t slot, omfErr_t* error);
omfErr_t omfiMobGetNumTracks(omfHdl_t file, omfMobObj_t mob, omfInt32* count);
omfErr_t omfiMobGetNextSlot(omfIterHdl_t iter, omfMobObj_t mob, const omfSearchCrit_t* criteria,
                            omfObject_t* slot);
omfErr_t omfiMobGetNextTrack(omfIterHdl_t iter, omfMobObj_t mob, const omfSearchCrit_t* criteria,
                             omfObject_t* track);
omfErr_t omfiEffectGetNextSlot(omfIterHdl_t iter, omfObject_t effect,
                               const omfSearchCrit_t* criteria, omfObject_t* slot);
omfErr_t omfiSelectorGetNextAltSlot(omfIterHdl_t iter, omfObject_t selector,
                                    const omfSearchCrit_t* criteria, omfObject_t* slot);
omfErr_t omfiNestedScopeGetNextSlot(omfIterHdl_t iter, omfObject_t scope,
                                    const omfSearchCrit_t* criteria, omfObject_t* slot);
omfErr_t omfiVaryValueGetNextPoint(omfIterHdl_t iter, omfObject_t value,
                                   const omfSearchCrit_t* criteria, omfObject_t* point);
// The comments of a mob: name and text of each, cut to the buffers' sizes.
omfErr_t omfiMobGetNextComment(omfIterHdl_t iter, omfMobObj_t mob, omfInt32 nameSize, char* name,
                               omfInt32 commentSize, char* comment);
// Renderings of an effect: the master mob of each representation of the
// rendered track (one, the best for the criteria, with tag 6).
omfErr_t omfiEffectGetNumFinalRenders(omfHdl_t file, omfObject_t effect, omfInt32* count);
omfErr_t omfiEffectGetNumWorkingRenders(omfHdl_t file, omfObject_t effect, omfInt32* count);
omfErr_t omfiEffectGetNextFinalRender(omfIterHdl_t iter, omfObject_t effect,
                                      const omfSearchCrit_t* criteria, omfMobObj_t* mob);
omfErr_t omfiEffectGetNextWorkingRender(omfIterHdl_t iter, omfObject_t effect,
                                        const omfSearchCrit_t* criteria, omfMobObj_t* mob);
omfErr_t omfmMobGetNextLocator(omfIterHdl_t iter, omfMobObj_t fileMob, omfObject_t* locator);
omfErr_t omfiTrackGetInfo(omfHdl_t file, omfMobObj_t mob, omfObject_t track,
                          omfRational_t* editRate, omfInt32 nameSize, char* name,
                          omfPosition_t* origin, omfTrackID_t* trackID, omfSegObj_t* segment);
omfErr_t omfiComponentGetLength(omfHdl_t file, omfCpntObj_t component, omfLength_t* length);

typedef omfBool (*omfMatchFunc_t)(omfHdl_t file, omfObject_t object, void* matchData);
typedef omfErr_t (*omfExecuteFunc_t)(omfHdl_t file, omfObject_t object, omfInt32 level,
                                     void* executeData);
// Depth first over the object references below the root (the root
// included); an object reachable twice is visited twice, but a reference
// back to an object on the current path is not followed.
omfErr_t omfiMobMatchAndExecute(omfHdl_t file, omfObject_t root, omfInt32 level,
                                omfMatchFunc_t match, void* matchData, omfExecuteFunc_t execute,
                                void* executeData, omfInt32* matches);
omfBool ReturnBoolTrue(omfHdl_t file, omfObject_t object, void* data);

// Gives every component of a 1.x file's tracks an edit rate and every mob a
// group length covering its tracks.
omfErr_t omfmPatch1xMobs(omfHdl_t file);

#ifdef __cplusplus
}  // extern "C"
#endif
