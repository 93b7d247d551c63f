/*
 * Walks the contents of a media file one step per call: properties, objects, mobs, slots, sequence
 * components, effect renders, locators and comments. A caller allocates an iterator record, hands
 * it to the same step function until OM_ERR_NO_MORE_OBJECTS, then disposes of it. The record holds
 * the position, the criteria and the kind of walk, which the first step fixes and CheckStep
 * enforces. Walks over reference arrays run through ArrayStep, often with ClassStep checking the
 * parent first. Beside the steps stand counts, component lengths and a recursive match-and-execute
 * walk, which the 1.x mob repair at the end combines.
 */
#include "interchange/OMIterators.h"

#include "interchange/OMCompRead.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMProps.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMChainWalk.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using omfx::prop::kPropATTBKind;
using omfx::prop::kPropATTBName;
using omfx::prop::kPropATTBObj;
using omfx::prop::kPropATTBString;
using omfx::prop::kPropAttributes1x;
using omfx::prop::kPropCompositionMobs;
using omfx::prop::kPropEFFESlots;
using omfx::prop::kPropLocator;
using omfx::prop::kPropMediaDescription;
using omfx::prop::kPropNESTSlots;
using omfx::prop::kPropPhysicalMedia;
using omfx::prop::kPropPrimaryMobs;
using omfx::prop::kPropSLCTAlternates;
using omfx::prop::kPropSLCTSelectedTrack;
using omfx::prop::kPropSourceMobs;
using omfx::prop::kPropStartPosition;
using omfx::prop::kPropUserAttributes;
using omfx::prop::kPropVVALPoints;

// Stamped into the cookie of a live record by omfiIteratorAlloc and ClearFields and zeroed by
// omfiIteratorDispose; CheckStep, StepFile and omfiIteratorClear refuse a record without it.
constexpr omfUInt32 kIterMagic = OMF_FOURCC('I', 'T', 'E', 'R');
// Errors go through this with the file they concern and the line. Where the file handle itself is
// bad, nullptr is passed instead, as there is no file to note the error against.
constexpr omfx::Source kIteratorsSource{"omCompIt.cpp"};

using omtk::kPropName1x;
using omtk::kPropName2x;
using omtk::kTypeExactEditRate;
using omtk::kTypeObjRef;
using omtk::kTypeObjRefArray;

using omfx::Is1x;

// The gate of the step functions. The order matters: the null and cookie tests come first, because
// the later ones read fields, and the end is tested before the kind, so a finished walk answers
// OM_ERR_NO_MORE_OBJECTS whatever step is asked of it. A record of kind kIterNull has no walk yet
// and may start one of any kind.
omfErr_t CheckStep(omfIterHdl_t iter, omfIterKind_t kind) {
  if (iter == nullptr || iter->cookie != kIterMagic) return OM_ERR_BAD_ITER_HDL;
  if (iter->iterType == kIterDone) return OM_ERR_NO_MORE_OBJECTS;
  if (iter->iterType != kIterNull && iter->iterType != kind) return OM_ERR_WRONG_ITER_KIND;
  if (!omfsIsFileHandle(iter->file)) return OM_ERR_BAD_FHDL;
  return OM_ERR_NONE;
}

// The file to note a refused step against: none when the iterator or its
// file is not sound.
omfHdl_t StepFile(omfIterHdl_t iter) {
  return iter != nullptr && iter->cookie == kIterMagic && omfsIsFileHandle(iter->file) ? iter->file
                                                                                       : nullptr;
}

// What a record holds besides its own memory: the criteria name, the mob
// table walk and the container property of a property walk.
void ReleaseHeld(omfIterHdl_t iter) {
  // The name came from malloc, the table walk from new and the property from the container, so
  // each goes back its own way. The pointers are nulled afterwards, so a second release of the
  // same record frees nothing twice.
  std::free(iter->name);
  iter->name = nullptr;
  delete iter->tableIter;
  iter->tableIter = nullptr;
  if (iter->property != nullptr) CMReleaseObject(iter->property);
  iter->property = nullptr;
}

// Puts a record back to its fresh state, ready for a walk of any kind. First steps that fail after
// they began to fill the record call this, so that the next call starts over instead of resuming a
// half-made walk. What the record holds is released before the assignment overwrites the pointers,
// and the chain link is carried over because omfiIteratorDispose follows it to free the linked
// iterators.
void ClearFields(omfIterHdl_t iter, omfHdl_t file) {
  ReleaseHeld(iter);
  omfIterHdl_t chain = iter->nextIterator;
  *iter = omfIterRec();
  iter->nextIterator = chain;
  iter->cookie = kIterMagic;
  iter->file = file;
}

// The type of the object's value number n (from 0) of a property, or none
// past its last value. The values are looked up afresh on every step, so a
// caller may write to the object between steps.
CMType ValueType(CMObject object, CMProperty property, omfInt32 n) {
  // Counts from the first value and releases each value once its successor is fetched: n = 2
  // fetches three values and releases all three, the last after its type is read. An n past the
  // end leaves the loop with a null value.
  CMValue value = CMGetNextValue(object, property, nullptr);
  for (omfInt32 i = 0; value != nullptr && i < n; i++) {
    CMValue next = CMGetNextValue(object, property, value);
    CMReleaseValue(value);
    value = next;
  }
  if (value == nullptr) return nullptr;
  CMType type = nullptr;
  CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
  CMReleaseValue(value);
  return type;
}

// 1.x mobs list tracks, while 2.x mobs list slots that need not be tracks; omfiMobGetNumTracks and
// omfiMobGetNextTrack sort those out with omfiMobSlotIsTrack.
omfProperty_t TracksProperty(omfHdl_t file) { return Is1x(file) ? kOmPropTracks : kOmPropSlots; }

// The file's mobs: 1.x from the header's two object indexes, 2.x from its
// Mobs list.
omfErr_t CountAllMobs(omfHdl_t file, omfObject_t head, omfInt32* count) {
  // The lengths are taken as they stand, without looking at the entries: 3 source and 5
  // composition entries give 8. The sum can exceed the mobs omfiGetNextMob finds in the cache,
  // which omfmPatch1xMobs allows for.
  if (Is1x(file)) {
    *count = omfsLengthObjIndex(file, head, kPropSourceMobs) +
             omfsLengthObjIndex(file, head, kPropCompositionMobs);
  } else {
    *count = omfsLengthObjRefArray(file, head, kOmPropMobs);
  }
  return OM_ERR_NONE;
}

// The status goes out through the pointer, so a caller can tell a name that could not be read from
// one that merely differs.
bool ReadName(omfHdl_t file, omfObject_t mob, char* buffer, omfInt32 size, omfErr_t* status) {
  *status = omfsReadString(file, mob, Is1x(file) ? kPropName1x : kPropName2x, buffer, size);
  return *status == OM_ERR_NONE;
}

// What the recursive walk shares between its levels: the caller's two callbacks with their data,
// the matches so far, and the chain of objects from the root down to the one in hand, against
// which loops are found. `references` is looked up once per walk by omfiMobMatchAndExecute instead
// of at each object.
struct WalkState {
  omfMatchFunc_t match = nullptr;
  void* matchData = nullptr;
  omfExecuteFunc_t execute = nullptr;
  void* executeData = nullptr;
  omfInt32 matches = 0;
  std::vector<omfObject_t> path;
  omtk::ReferenceTypes references;
};

// No composition nests this deep; a damaged file's chain of references
// must not run the walk out of stack.
constexpr size_t kMaxWalkDepth = 1000;

// Goes depth first, parent before children: the object is tested and acted on, then the objects it
// refers to are walked one level deeper. The first status other than OM_ERR_NONE, from execute or
// from a read, ends the whole walk and is returned. An object reached along two separate paths is
// visited, and counted, twice; just an object's own ancestors are barred.
omfErr_t WalkObjects(omfHdl_t file, omfObject_t object, omfInt32 level, WalkState& state) {
  // `path` holds the ancestors of `object`, so its size is the depth: the root comes in at 0, and
  // an object with 1000 ancestors is refused.
  if (state.path.size() >= kMaxWalkDepth) return OM_ERR_TRAVERSAL_FAILED;
  if (state.match(file, object, state.matchData)) {
    state.matches++;
    omfErr_t status = state.execute(file, object, level, state.executeData);
    if (status != OM_ERR_NONE) return status;
  }
  // Collect the references first: the callbacks may write new properties.
  std::vector<omfObject_t> children;
  omfErr_t status = omtk::ReferencedObjects(file, object, state.references, children);
  if (status != OM_ERR_NONE) return status;
  // The object joins the path before its children are looked at, so a reference to itself is
  // caught as well as one to an ancestor. For A -> B -> A the walk enters B, finds A on the path
  // and goes on with B's next reference.
  state.path.push_back(object);
  for (omfObject_t child : children) {
    bool onPath = false;
    for (omfObject_t p : state.path) onPath = onPath || p == child;
    if (onPath) continue;  // a damaged file's loop of references
    status = WalkObjects(file, child, level + 1, state);
    if (status != OM_ERR_NONE) break;
  }
  // Runs after a break too, so a level leaves the path as it found it.
  state.path.pop_back();
  return status;
}

}  // namespace

// One step over an object-reference array of a parent (slots, sequence
// components): the first step fixes the list and the criteria (none, a
// datakind, or a class for sequence components); later steps give the next
// element that matches. The end leaves the position where it was.
static omfErr_t ArrayStep(omfIterHdl_t iter, omfObject_t parent, omfProperty_t prop,
                          omfIterKind_t kind, const omfSearchCrit_t* criteria,
                          omfObject_t* element) {
  // The parent is not kept in the record. Its list is read afresh on each step, with the length
  // the first step found, so a caller must pass the same parent throughout a walk.
  omfHdl_t file = iter->file;
  if (parent == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  // Index 0 marks a walk not yet begun, as list entries are numbered from 1. The criteria are
  // copied into the record, so the caller's need not outlive the first step and those passed to
  // later steps are ignored.
  if (iter->currentIndex == 0) {
    omfSearchTag_t tag = criteria != nullptr ? criteria->searchTag : kNoSearch;
    if (tag == kByDatakind) {
      std::memcpy(iter->datakind, criteria->tags.datakind, sizeof iter->datakind);
      // The copy takes the whole fixed array, so the last byte is forced to 0 for the strcmp
      // below.
      iter->datakind[sizeof iter->datakind - 1] = 0;
    } else if (tag == kByClass && kind == kIterSequence) {
      // A class is accepted as a criterion for sequence components alone; on another kind of list
      // the same tag falls through to the refusal below.
      std::memcpy(iter->classID, criteria->tags.objClass, sizeof iter->classID);
    } else if (tag != kNoSearch) {
      ClearFields(iter, file);
      return kIteratorsSource.Raise(file, OM_ERR_BAD_SEARCH_CRITERIA, __LINE__);
    }
    iter->searchTag = tag;
    // The length is taken once, so elements appended to the list during the walk are not reached.
    iter->maxIter = omfsLengthObjRefArray(file, parent, prop);
    iter->currentIndex = 1;
    iter->iterType = kind;
  }
  // The position on entry is put back when a read fails or nothing further matches, so a repeated
  // call searches the same stretch again. With five elements and the last match at 3, the step
  // starts at 4, tests 4 and 5, and returns the position to 4.
  omfInt32 entry = iter->currentIndex;
  while (iter->currentIndex <= iter->maxIter) {
    omfObject_t candidate = nullptr;
    omfErr_t status = omfsGetNthObjRefArray(file, parent, prop, &candidate, iter->currentIndex);
    if (status != OM_ERR_NONE) {
      iter->currentIndex = entry;
      return kIteratorsSource.Pass(file, status, __LINE__);
    }
    // Moved on before the test, so a match leaves the position at the element after it.
    iter->currentIndex++;
    bool match = true;
    if (iter->searchTag == kByDatakind) {
      // An element whose datakind is absent or cannot be read counts as no match; the walk goes on
      // instead of failing.
      omfDDefObj_t datakind = nullptr;
      char name[64] = {};
      match = omfiObjectGetDatakind(file, candidate, &datakind) == OM_ERR_NONE &&
              datakind != nullptr &&
              omfiDatakindGetName(file, datakind, sizeof name, name) == OM_ERR_NONE &&
              std::strcmp(name, iter->datakind) == 0;
    } else if (iter->searchTag == kByClass) {
      // 1.x keeps the class under another property and needs another reader. The class is four
      // bytes with no terminator, hence memcmp, and a failed read counts as no match.
      char cls[4] = {};
      omfProperty_t clsProp = Is1x(file) ? omtk::kPropObjID : omtk::kPropObjClass;
      match = (Is1x(file) ? omfsReadObjectTag(file, candidate, clsProp, cls)
                          : omfsReadClassID(file, candidate, clsProp, cls)) == OM_ERR_NONE &&
              std::memcmp(cls, iter->classID, 4) == 0;
    }
    if (match) {
      *element = candidate;
      return OM_ERR_NONE;
    }
  }
  iter->currentIndex = entry;
  return OM_ERR_NO_MORE_OBJECTS;
}

extern "C" {

// A ready match function for omfiMobMatchAndExecute that accepts whatever object it is given, so
// execute runs on the whole tree.
omfBool ReturnBoolTrue(omfHdl_t, omfObject_t, void*) { return 1; }

// *iter is nulled before the other checks, so a failed call leaves a handle that
// omfiIteratorDispose accepts. The caller owns the record and must dispose of it.
omfErr_t omfiIteratorAlloc(omfHdl_t file, omfIterHdl_t* iter) {
  if (iter == nullptr) return OM_ERR_NULL_PARAM;
  *iter = nullptr;
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  auto* rec = new (std::nothrow) omfIterRec();
  if (rec == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
  rec->cookie = kIterMagic;
  rec->file = file;
  *iter = rec;
  return OM_ERR_NONE;
}

// Lets a record serve a second walk without a new allocation, even one of another kind. The record
// is bound to the file passed here, and what the earlier walk held is released.
omfErr_t omfiIteratorClear(omfHdl_t file, omfIterHdl_t iter) {
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (iter == nullptr || iter->cookie != kIterMagic)
    return kIteratorsSource.Raise(file, OM_ERR_BAD_ITER_HDL, __LINE__);
  ClearFields(iter, file);
  return OM_ERR_NONE;
}

// Frees the whole chain linked through nextIterator, not just the record passed. The link is read
// before the delete, and ReleaseHeld runs first because the pointers it needs go with the record.
// A null iterator succeeds and does nothing.
omfErr_t omfiIteratorDispose(omfHdl_t file, omfIterHdl_t iter) {
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  while (iter != nullptr) {
    omfIterHdl_t next = iter->nextIterator;
    ReleaseHeld(iter);
    iter->cookie = 0;
    delete iter;
    iter = next;
  }
  return OM_ERR_NONE;
}

// Gives one pair of property and type per step, so a property with values of two types takes two
// steps. The position is the current container property plus the number of its next value; when
// the values run out, the walk moves to the next property and starts again at value 0. Properties
// and types for which the file has no toolkit code are passed over.
omfErr_t omfiGetNextProperty(omfIterHdl_t iter, omfObject_t object, omfProperty_t* prop,
                             omfType_t* type) {
  if (prop != nullptr) *prop = 0;
  if (type != nullptr) *type = 0;
  if (prop == nullptr || type == nullptr) return OM_ERR_NULL_PARAM;
  omfErr_t status = CheckStep(iter, kIterProperty);
  if (status != OM_ERR_NONE)
    return status == OM_ERR_NO_MORE_OBJECTS
               ? status
               : kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  if (object == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  if (file->container == nullptr)
    return kIteratorsSource.Raise(file, OM_ERR_WRONG_FILE_TYPE, __LINE__);
  if (iter->iterType == kIterNull) {
    iter->parent = object;
    iter->iterType = kIterProperty;
    iter->currentIndex = 1;
  } else if (object != iter->parent) {
    // The stored property and value number belong to the object of the first step; walking another
    // object needs omfiIteratorClear first.
    return kIteratorsSource.Raise(file, OM_ERR_INVALID_OBJECT, __LINE__);
  }
  // Container failures are read from an error flag on the file. An earlier error has to be gone
  // before the test in the loop, or it would be taken for one of this step.
  omfsClearBentoError(file);
  for (;;) {
    omfProperty_t code = 0;
    if (iter->property != nullptr && omfsFindPropertyCode(file, iter->property, &code)) {
      while (CMType valueType = ValueType(iter->parent, iter->property, iter->valueIndex)) {
        // Moved on before the type is looked up, so a value of an unknown type is passed for good
        // and not tried again on the next round.
        iter->valueIndex++;
        omfType_t typeCode = 0;
        if (omfsFindTypeCode(file, valueType, &typeCode)) {
          iter->currentIndex++;
          *prop = code;
          *type = typeCode;
          return OM_ERR_NONE;
        }
      }
    }
    // The next property is found from the old one, so the old one is released just after this
    // call. On the first step iter->property is null, which asks for the object's first property.
    CMProperty next = CMGetNextObjectProperty(iter->parent, iter->property);
    if (iter->property != nullptr) CMReleaseObject(iter->property);
    iter->property = next;
    iter->valueIndex = 0;
    if (omfsBentoErrorRaised(file))
      return kIteratorsSource.Raise(file, OM_ERR_CONTAINER_ERROR, __LINE__);
    if (next == nullptr) {
      iter->iterType = kIterDone;
      return OM_ERR_NO_MORE_OBJECTS;
    }
  }
}

// Steps through the container's objects, leaving out those that are themselves types or
// properties. `current` is the object given last, and the next search starts from it, so that
// object must not be deleted before the next step.
omfErr_t omfiGetNextObject(omfIterHdl_t iter, omfObject_t* object) {
  if (object == nullptr) return OM_ERR_NULL_PARAM;
  *object = nullptr;
  omfErr_t status = CheckStep(iter, kIterObject);
  if (status != OM_ERR_NONE)
    return status == OM_ERR_NO_MORE_OBJECTS
               ? status
               : kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  if (file->container == nullptr)
    return kIteratorsSource.Raise(file, OM_ERR_WRONG_FILE_TYPE, __LINE__);
  if (iter->iterType == kIterNull) {
    iter->current = nullptr;
    iter->iterType = kIterObject;
    iter->currentIndex = 1;
  }
  omfsClearBentoError(file);
  // The walk gives back the use it took of the object it stops at, so a
  // later omfsObjectDelete of it is not refused; where the walk goes on
  // from must stay in the file meanwhile.
  CMObject next = omfsWalkChain(
      file->container, CMGetNextObject,
      [](CMObject object) { return !CMIsType(object) && !CMIsProperty(object); }, iter->current);
  if (omfsBentoErrorRaised(file))
    return kIteratorsSource.Raise(file, OM_ERR_CONTAINER_ERROR, __LINE__);
  // Stored after the error test, so a container error leaves the walk at the last object given.
  iter->current = next;
  if (next == nullptr) {
    iter->iterType = kIterDone;
    return OM_ERR_NO_MORE_OBJECTS;
  }
  iter->currentIndex++;
  *object = next;
  return OM_ERR_NONE;
}

// Counts by testing the kind of the listed mobs one by one, save for two kinds that are answered
// from list lengths: primary mobs, which have a list of their own in 2.x, and all mobs. The count
// found goes to *count after the loop, so an error midway leaves 0 and no partial number.
omfErr_t omfiGetNumMobs(omfHdl_t file, omfMobKind_t kind, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfObject_t head = nullptr;
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
  if (kind == kPrimaryMob) {
    if (Is1x(file)) return kIteratorsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
    *count = omfsLengthObjRefArray(file, head, kPropPrimaryMobs);
    return OM_ERR_NONE;
  }
  if (kind == kAllMob) return CountAllMobs(file, head, count);
  // An unknown kind is an error in 2.x files, but in 1.x files it succeeds with a count of 0.
  if (kind < 0 || kind > kAllMob)
    return Is1x(file) ? OM_ERR_NONE
                      : kIteratorsSource.Raise(file, OM_ERR_INVALID_MOB_KIND, __LINE__);
  // 2.x keeps one list; 1.x keeps composition and master mobs in one index
  // and the physical sources in the other.
  omfProperty_t list = kOmPropMobs;
  // Relies on the order of the enum: the kinds up to kMasterMob are the ones looked for in the
  // composition index.
  if (Is1x(file)) list = kind <= kMasterMob ? kPropCompositionMobs : kPropSourceMobs;
  omfInt32 n =
      Is1x(file) ? omfsLengthObjIndex(file, head, list) : omfsLengthObjRefArray(file, head, list);
  omfInt32 found = 0;
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t mob = nullptr;
    if (Is1x(file)) {
      omfObjIndexElement_t e = {};
      status = omfsGetNthObjIndex(file, head, list, &e, i);
      mob = e.Mob;
    } else {
      status = omfsGetNthObjRefArray(file, head, list, &mob, i);
    }
    if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
    if (mob == nullptr) continue;
    if (omfiMobIsOfKind(file, mob, kind, &status)) found++;
    if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
  }
  *count = found;
  return OM_ERR_NONE;
}

// Walks the file's mob cache, not the lists under its head object, and filters by the criteria
// kept from the first step. A first step that fails before the table walk begins clears the
// iterator, so it can be tried again with other criteria.
omfErr_t omfiGetNextMob(omfIterHdl_t iter, const omfSearchCrit_t* criteria, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  omfErr_t status = CheckStep(iter, kIterMob);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  omfBool found = 0;
  if (iter->currentIndex == 0) {
    omfSearchTag_t tag = criteria != nullptr ? criteria->searchTag : kNoSearch;
    if (tag != kNoSearch && tag != kByMobID && tag != kByMobKind && tag != kByName) {
      ClearFields(iter, file);
      return kIteratorsSource.Raise(file, OM_ERR_BAD_SEARCH_CRITERIA, __LINE__);
    }
    // The assignments run in order and stop at the first failure; CountAllMobs needs the head
    // object that the call before it has just stored.
    if (file->mobs == nullptr || (status = omfsGetHeadObject(file, &iter->head)) != OM_ERR_NONE ||
        (status = CountAllMobs(file, iter->head, &iter->maxMobs)) != OM_ERR_NONE) {
      ClearFields(iter, file);
      // A missing mob table leaves `status` at OM_ERR_NONE, so that case gets its own code here.
      return kIteratorsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_TABLE_BAD_HDL,
                                    __LINE__);
    }
    // The record owns the table walk from here on; ClearFields or omfiIteratorDispose frees it.
    iter->tableIter = new (std::nothrow) omfTableIterate_t();
    if (iter->tableIter == nullptr) {
      ClearFields(iter, file);
      return kIteratorsSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
    }
    iter->searchTag = tag;
    if (tag == kByMobID) iter->mobID = criteria->tags.mobID;
    if (tag == kByMobKind) iter->mobKind = criteria->tags.mobKind;
    if (tag == kByName) {
      const char* name = criteria->tags.name != nullptr ? criteria->tags.name : "";
      // Copied, with one byte for the terminator, because the caller's string may be gone by the
      // next step. ReleaseHeld frees the copy.
      iter->name = static_cast<char*>(std::malloc(std::strlen(name) + 1));
      if (iter->name == nullptr) {
        ClearFields(iter, file);
        return kIteratorsSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
      }
      std::strcpy(iter->name, name);
    }
    iter->iterType = kIterMob;
    iter->currentIndex = 1;
    status = omfsTableFirstUniqueEntry(file->mobs, iter->tableIter, &found);
  } else {
    status = omfsTableNextEntry(iter->tableIter, &found);
  }
  // The first step positions the table walk and later steps move it on; both leave `found` for
  // this shared loop. A `continue` inside reaches the next entry through the loop's own increment,
  // so a rejected mob cannot stall the walk.
  for (; status == OM_ERR_NONE && found; status = omfsTableNextEntry(iter->tableIter, &found)) {
    const auto* rec = static_cast<const omfMobCacheRec_t*>(iter->tableIter->valuePtr);
    if (rec == nullptr || rec->mob == nullptr) continue;  // a mob referred to but not in the file
    if (iter->searchTag == kByMobID) {
      omfUID_t id = {};
      // The key is the mob's ID as raw bytes. Copying it out avoids reading it through a pointer
      // that may not be aligned for the type.
      std::memcpy(&id, iter->tableIter->key, sizeof id);
      if (std::memcmp(&id, &iter->mobID, sizeof id) != 0) continue;
    } else if (iter->searchTag == kByMobKind) {
      bool match = omfiMobIsOfKind(file, rec->mob, iter->mobKind, &status);
      // Tested before the match, so a mob whose kind cannot be found out fails the step instead of
      // passing for one of another kind.
      if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
      if (!match) continue;
    } else if (iter->searchTag == kByName) {
      char name[64];
      if (!ReadName(file, rec->mob, name, sizeof name, &status))
        return kIteratorsSource.Pass(file, status, __LINE__);
      if (std::strcmp(name, iter->name) != 0) continue;
    }
    iter->currentIndex++;
    *mob = rec->mob;
    return OM_ERR_NONE;
  }
  if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
  return OM_ERR_NO_MORE_OBJECTS;
}

// There are three outcomes: a track, a slot that is no track, and an error. The middle one exists
// in 2.x alone, where a slot counts as a track when it has a track descriptor; in 1.x an entry
// that is not a TRAK is an error. The result is 0 for an error as well, so a caller that must tell
// it from a plain no has to pass `error`.
omfBool omfiMobSlotIsTrack(omfHdl_t file, omfObject_t slot, omfErr_t* error) {
  if (error != nullptr) *error = OM_ERR_NONE;
  omfErr_t status = OM_ERR_NONE;
  omfBool result = 0;
  if (!omfsIsFileHandle(file)) {
    status = OM_ERR_BAD_FHDL;
  } else if (slot == nullptr) {
    status = OM_ERR_NULL_OBJ;
  } else if (Is1x(file)) {
    result = omfsIsTypeOf(file, slot, "TRAK", &status);
    if (!result && status == OM_ERR_NONE) status = OM_ERR_INVALID_OBJECT;
  } else if (!omfsIsTypeOf(file, slot, "MSLT", &status)) {
    if (status == OM_ERR_NONE) status = OM_ERR_INVALID_OBJECT;
  } else {
    result = omfsIsPropPresent(file, slot, kOmPropTrackDesc, kTypeObjRef);
  }
  if (error != nullptr) *error = status;
  return status == OM_ERR_NONE ? result : 0;
}

// In 1.x the list length is the answer. In 2.x slots without a track descriptor are left out, so a
// mob of 4 slots, 3 of them with one, gives 3. An error midway puts the count back to 0.
omfErr_t omfiMobGetNumTracks(omfHdl_t file, omfMobObj_t mob, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  if (omfErr_t bad = kIteratorsSource.Check(file, mob, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfInt32 n = omfsLengthObjRefArray(file, mob, TracksProperty(file));
  if (Is1x(file)) {
    *count = n;
    return OM_ERR_NONE;
  }
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t slot = nullptr;
    omfErr_t status = omfsGetNthObjRefArray(file, mob, kOmPropSlots, &slot, i);
    if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
    if (omfiMobSlotIsTrack(file, slot, &status)) (*count)++;
    if (status != OM_ERR_NONE) {
      *count = 0;
      return kIteratorsSource.Pass(file, status, __LINE__);
    }
  }
  return OM_ERR_NONE;
}

// In 2.x this gives slots that are no tracks as well; a caller who wants tracks alone uses
// omfiMobGetNextTrack.
omfErr_t omfiMobGetNextSlot(omfIterHdl_t iter, omfMobObj_t mob, const omfSearchCrit_t* criteria,
                            omfObject_t* slot) {
  if (slot == nullptr) return OM_ERR_NULL_PARAM;
  *slot = nullptr;
  omfErr_t status = CheckStep(iter, kIterTrack);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  return ArrayStep(iter, mob, TracksProperty(iter->file), kIterTrack, criteria, slot);
}

// Adds to the list step the start of the component within the sequence. The running offset and the
// previous lengths live in the record, so the offset rests on the steps taken before and cannot be
// had for a component out of turn.
omfErr_t omfiSequenceGetNextCpnt(omfIterHdl_t iter, omfCpntObj_t sequence,
                                 const omfSearchCrit_t* criteria, omfPosition_t* offset,
                                 omfCpntObj_t* component) {
  if (component == nullptr) return OM_ERR_NULL_PARAM;
  *component = nullptr;
  omfErr_t status = CheckStep(iter, kIterSequence);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  // A null sequence is let through here so that ArrayStep reports it as OM_ERR_NULL_OBJ.
  if (sequence != nullptr && !omfsIsTypeOf(file, sequence, "SEQU", &status))
    return kIteratorsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT,
                                  __LINE__);
  status = ArrayStep(iter, sequence, Is1x(file) ? kOmPropSequence1x : kOmPropComponents,
                     kIterSequence, criteria, component);
  if (status != OM_ERR_NONE) return status;
  // A transition overlaps the component before it, so the one after starts
  // where the transition does plus its length.
  omfLength_t length = 0;
  if ((status = omfiComponentGetLength(file, *component, &length)) != OM_ERR_NONE) {
    *component = nullptr;
    return kIteratorsSource.Pass(file, status, __LINE__);
  }
  bool transition = omfsIsTypeOf(file, *component, "TRAN", &status);
  // Lengths of 100, a transition of 20, 50 and 40 give the offsets 0, 80, 100 and 130. The
  // transition starts at 100 - 20 = 80; the 50 after it is given at 80 + 20 = 100 and leaves 50 -
  // 20 = 30 to run, so the 40 starts at 130.
  if (transition) {
    iter->prevTransition = 1;
    iter->sequOffset += iter->prevLength - length;
    iter->prevLength = length;
    iter->prevTransLength = length;
  } else if (iter->prevTransition) {
    // Just the part beyond the overlap is kept, since the next line puts the overlap itself into
    // the offset; keeping the full length would count it twice.
    iter->prevLength = length - iter->prevTransLength;
    iter->sequOffset += iter->prevTransLength;
    iter->prevTransLength = 0;
    iter->prevTransition = 0;
  } else {
    iter->sequOffset += iter->prevLength;
    iter->prevLength = length;
  }
  if (offset != nullptr) *offset = iter->sequOffset;
  return OM_ERR_NONE;
}

// The slot step applies the criteria first, so what comes back both matches them and is a track.
// Slots that are no tracks are stepped over, and the loop ends because each turn moves the
// position on or returns.
omfErr_t omfiMobGetNextTrack(omfIterHdl_t iter, omfMobObj_t mob, const omfSearchCrit_t* criteria,
                             omfObject_t* track) {
  if (track == nullptr) return OM_ERR_NULL_PARAM;
  for (;;) {
    omfErr_t status = omfiMobGetNextSlot(iter, mob, criteria, track);
    if (status != OM_ERR_NONE) return status;
    if (omfiMobSlotIsTrack(iter->file, *track, &status)) return OM_ERR_NONE;
    if (status != OM_ERR_NONE) {
      *track = nullptr;
      return kIteratorsSource.Pass(iter->file, status, __LINE__);
    }
  }
}

// Steps whose parent must be of one class and whose list is one property;
// `only2x` steps refuse 1.x files.
static omfErr_t ClassStep(omfIterHdl_t iter, omfObject_t parent, const char* cls, bool only2x,
                          omfProperty_t prop, omfIterKind_t kind, const omfSearchCrit_t* criteria,
                          omfObject_t* element) {
  if (element == nullptr) return OM_ERR_NULL_PARAM;
  *element = nullptr;
  omfErr_t status = CheckStep(iter, kind);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  // The version is tested before the parent, so a 1.x file gets OM_ERR_NOT_IN_1X whatever object
  // is passed.
  if (only2x && Is1x(file)) return kIteratorsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  if (parent == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  if (!omfsIsTypeOf(file, parent, cls, &status))
    return kIteratorsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT,
                                  __LINE__);
  return ArrayStep(iter, parent, prop, kind, criteria, element);
}

omfErr_t omfiEffectGetNextSlot(omfIterHdl_t iter, omfObject_t effect,
                               const omfSearchCrit_t* criteria, omfObject_t* slot) {
  // The `true` has ClassStep refuse 1.x files; the next two steps ask for the same.
  return ClassStep(iter, effect, "EFFE", true, kPropEFFESlots, kIterEffectSlot, criteria, slot);
}

omfErr_t omfiNestedScopeGetNextSlot(omfIterHdl_t iter, omfObject_t scope,
                                    const omfSearchCrit_t* criteria, omfObject_t* slot) {
  return ClassStep(iter, scope, "NEST", true, kPropNESTSlots, kIterNestedSlot, criteria, slot);
}

omfErr_t omfiVaryValueGetNextPoint(omfIterHdl_t iter, omfObject_t value,
                                   const omfSearchCrit_t* criteria, omfObject_t* point) {
  return ClassStep(iter, value, "VVAL", true, kPropVVALPoints, kIterControlPoint, criteria, point);
}

omfErr_t omfiSelectorGetNextAltSlot(omfIterHdl_t iter, omfObject_t selector,
                                    const omfSearchCrit_t* criteria, omfObject_t* slot) {
  omfHdl_t file = StepFile(iter);
  // An unsound iterator gives no file here and goes on to ClassStep, whose CheckStep reports what
  // is wrong with it.
  if (file == nullptr || !Is1x(file))
    return ClassStep(iter, selector, "SLCT", false, kPropSLCTAlternates, kIterAltSlot, criteria,
                     slot);
  // 1.x selectors keep every choice as a track; the selected one is not an
  // alternate, and the others give their track component.
  omfInt16 selected = 0;
  // A null selector is skipped here and left for ClassStep to report.
  if (selector != nullptr) omfsReadInt16(file, selector, kPropSLCTSelectedTrack, &selected);
  for (;;) {
    omfObject_t track = nullptr;
    omfErr_t status =
        ClassStep(iter, selector, "SLCT", false, kOmPropTracks, kIterAltSlot, criteria, &track);
    if (status != OM_ERR_NONE) {
      if (slot != nullptr) *slot = nullptr;
      return status;
    }
    omfInt16 label = 0;
    // With tracks labelled 1, 2 and 3 and 2 selected, the steps give the components of 1 and 3. A
    // track whose label cannot be read is not taken for the selected one and is given too.
    if (omfsReadInt16(file, track, kOmPropLabelNumber, &label) == OM_ERR_NONE && label == selected)
      continue;
    return kIteratorsSource.Pass(file, omfsReadObjRef(file, track, kOmPropTrackComponent, slot),
                                 __LINE__);
  }
}

// The rendering clip of an effect and the master mob and track it names;
// none (and success) when the clip's source is the null reference.
static omfErr_t RenderTrack(omfHdl_t file, omfObject_t effect, bool final, omfMobObj_t* master,
                            omfTrackID_t* trackID) {
  *master = nullptr;
  *trackID = 0;
  omfCpntObj_t clip = nullptr;
  omfErr_t status = final ? omfiEffectGetFinalRender(file, effect, &clip)
                          : omfiEffectGetWorkingRender(file, effect, &clip);
  if (status != OM_ERR_NONE) return status;
  omfSourceRef_t ref = {};
  if ((status = omfiSourceClipGetRef(file, clip, &ref)) != OM_ERR_NONE) return status;
  // The null reference names no mob: the call succeeds with *master still null, from which
  // NumRenders reports 0 and RenderStep goes straight to the end.
  if (ref.sourceID.prefix == 0 && ref.sourceID.major == 0 && ref.sourceID.minor == 0)
    return OM_ERR_NONE;
  *trackID = ref.sourceTrackID;
  return omfiSourceClipResolveRef(file, clip, master);
}

// The number of renders is the number of representations of the master mob track that the effect's
// render clip names.
static omfErr_t NumRenders(omfHdl_t file, omfObject_t effect, bool final, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (Is1x(file)) return kIteratorsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  omfMobObj_t master = nullptr;
  omfTrackID_t trackID = 0;
  omfErr_t status = RenderTrack(file, effect, final, &master, &trackID);
  if (status != OM_ERR_NONE || master == nullptr) return status;
  return omfmGetNumRepresentations(file, master, trackID, count);
}

omfErr_t omfiEffectGetNumFinalRenders(omfHdl_t file, omfObject_t effect, omfInt32* count) {
  return NumRenders(file, effect, true, count);
}
omfErr_t omfiEffectGetNumWorkingRenders(omfHdl_t file, omfObject_t effect, omfInt32* count) {
  return NumRenders(file, effect, false, count);
}

// Final and working renders differ just in the clip RenderTrack opens. The first step follows that
// clip to a master mob and track and keeps both; each step then finds the source clip of one
// representation of the track and resolves it to the mob given in *mob.
static omfErr_t RenderStep(omfIterHdl_t iter, omfObject_t effect, const omfSearchCrit_t* criteria,
                           bool final, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  omfErr_t status = CheckStep(iter, kIterRendering);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  if (Is1x(file)) return kIteratorsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  if (effect == nullptr || !omfsIsTypeOf(file, effect, "EFFE", &status)) {
    // A wrong effect clears the iterator even in mid-walk, so the next call starts over from the
    // first render.
    ClearFields(iter, file);
    return kIteratorsSource.Raise(file, OM_ERR_INVALID_OBJECT, __LINE__);
  }
  if (iter->currentIndex == 0) {
    omfSearchTag_t tag = criteria != nullptr ? criteria->searchTag : kNoSearch;
    if (tag != kNoSearch && tag != kByMediaCrit) {
      ClearFields(iter, file);
      return kIteratorsSource.Raise(file, OM_ERR_BAD_SEARCH_CRITERIA, __LINE__);
    }
    omfTrackID_t trackID = 0;
    if ((status = NumRenders(file, effect, final, &iter->maxIter)) != OM_ERR_NONE ||
        (status = RenderTrack(file, effect, final, &iter->current, &trackID)) != OM_ERR_NONE) {
      ClearFields(iter, file);
      return kIteratorsSource.Pass(file, status, __LINE__);
    }
    iter->searchTag = tag;
    // Fields of other walks are borrowed here: mobKind holds the media criterion, valueIndex the
    // track number and `current` the master mob. The calls below read them in that sense.
    iter->mobKind = tag == kByMediaCrit ? criteria->tags.mediaCrit : 0;
    iter->valueIndex = trackID;
    iter->iterType = kIterRendering;
    iter->currentIndex = 1;
  }
  if (iter->currentIndex > iter->maxIter || iter->current == nullptr) return OM_ERR_NO_MORE_OBJECTS;
  omfCpntObj_t clip = nullptr;
  if (iter->searchTag == kByMediaCrit) {
    omfMediaCriteria_s crit = {iter->mobKind, nullptr};
    status = omfmGetCriteriaSourceClip(file, iter->current, iter->valueIndex, &crit, &clip);
    // One call settles a criterion, so the position jumps past the end: with maxIter 3 it becomes
    // 4, and the next step reports no more objects.
    iter->currentIndex = iter->maxIter + 1;
  } else {
    status = omfmGetRepresentationSourceClip(file, iter->current, iter->valueIndex,
                                             iter->currentIndex, &clip);
    // Moved on even when the call failed, so the next step tries the following representation
    // instead of the same one again.
    iter->currentIndex++;
  }
  if (status == OM_ERR_NONE) status = omfiSourceClipResolveRef(file, clip, mob);
  return kIteratorsSource.Pass(file, status, __LINE__);
}

omfErr_t omfiEffectGetNextFinalRender(omfIterHdl_t iter, omfObject_t effect,
                                      const omfSearchCrit_t* criteria, omfMobObj_t* mob) {
  return RenderStep(iter, effect, criteria, true, mob);
}
omfErr_t omfiEffectGetNextWorkingRender(omfIterHdl_t iter, omfObject_t effect,
                                        const omfSearchCrit_t* criteria, omfMobObj_t* mob) {
  return RenderStep(iter, effect, criteria, false, mob);
}

omfErr_t omfmMobGetNextLocator(omfIterHdl_t iter, omfMobObj_t fileMob, omfObject_t* locator) {
  if (locator == nullptr) return OM_ERR_NULL_PARAM;
  *locator = nullptr;
  omfErr_t status = CheckStep(iter, kIterLocator);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  if (fileMob == nullptr || !omfiIsAFileMob(file, fileMob, &status))
    return kIteratorsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_NEED_FILE_MOB,
                                  __LINE__);
  // The locators hang on the media descriptor, not on the mob, so the descriptor is read on each
  // step and handed to ArrayStep as the parent. If the reference comes back null, ArrayStep
  // reports OM_ERR_NULL_OBJ.
  omfObject_t mdes = nullptr;
  if ((status = omfsReadObjRef(file, fileMob,
                               Is1x(file) ? kPropPhysicalMedia : kPropMediaDescription, &mdes)) !=
      OM_ERR_NONE)
    return kIteratorsSource.Pass(file, status, __LINE__);
  return ArrayStep(iter, mdes, kPropLocator, kIterLocator, nullptr, locator);
}

// Gives one user attribute of the mob per step. An attribute whose kind is not 2 is not skipped:
// the step succeeds with both strings empty, so a caller must be ready for that. A buffer whose
// size is 0 or less is not written to.
omfErr_t omfiMobGetNextComment(omfIterHdl_t iter, omfMobObj_t mob, omfInt32 nameSize, char* name,
                               omfInt32 commentSize, char* comment) {
  if (name == nullptr || comment == nullptr)
    return kIteratorsSource.Raise(StepFile(iter), OM_ERR_NULL_OBJ, __LINE__);
  if (nameSize > 0) name[0] = 0;
  if (commentSize > 0) comment[0] = 0;
  omfErr_t status = CheckStep(iter, kIterComment);
  if (status != OM_ERR_NONE) return kIteratorsSource.Raise(StepFile(iter), status, __LINE__);
  omfHdl_t file = iter->file;
  if (mob == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  if (!omfsIsTypeOf(file, mob, "MOBJ", &status))
    return kIteratorsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT,
                                  __LINE__);
  if (iter->currentIndex == 0) {
    omfObject_t list = nullptr;
    if (!Is1x(file)) {
      omfsReadObjRef(file, mob, kPropUserAttributes, &list);
    } else {
      omfObject_t attrs = nullptr;
      omfsReadObjRef(file, mob, kPropAttributes1x, &attrs);
      omfInt32 n = attrs != nullptr ? omfsNumAttributes(file, attrs, omtk::kPropAttrRefs) : 0;
      // In 1.x the list is the object of an attribute named _USER, of kind 3, among the mob's
      // attributes. The search stops at the first such attribute that yields a list.
      for (omfInt32 i = 1; i <= n && list == nullptr; i++) {
        omfObject_t attr = nullptr;
        omfInt32 kind = 0;
        char attrName[64] = {};
        if (omfsGetNthAttribute(file, attrs, omtk::kPropAttrRefs, i, &attr) == OM_ERR_NONE &&
            omfsReadAttrKind(file, attr, kPropATTBKind, &kind) == OM_ERR_NONE && kind == 3 &&
            omfsReadString(file, attr, kPropATTBName, attrName, sizeof attrName) == OM_ERR_NONE &&
            std::strcmp(attrName, "_USER") == 0)
          omfsReadObjRef(file, attr, kPropATTBObj, &list);
      }
    }
    iter->iterType = kIterComment;
    iter->currentIndex = 1;
    iter->current = list;
    // No list counts as a length of 0, so a mob without comments ends the walk at once instead of
    // failing.
    iter->maxIter = list != nullptr ? omfsNumAttributes(file, list, omtk::kPropAttrRefs) : 0;
  }
  if (iter->currentIndex > iter->maxIter) return OM_ERR_NO_MORE_OBJECTS;
  omfObject_t attr = nullptr;
  status = omfsGetNthAttribute(file, iter->current, omtk::kPropAttrRefs, iter->currentIndex, &attr);
  if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
  // Moved on once the attribute is in hand, so one that could not be fetched is tried again on the
  // next call.
  iter->currentIndex++;
  omfInt32 kind = 0;
  if (omfsReadAttrKind(file, attr, kPropATTBKind, &kind) == OM_ERR_NONE && kind == 2) {
    if (nameSize > 0 && omfsReadString(file, attr, kPropATTBName, name, nameSize) != OM_ERR_NONE)
      name[0] = 0;
    if (commentSize > 0 &&
        omfsReadString(file, attr, kPropATTBString, comment, commentSize) != OM_ERR_NONE)
      comment[0] = 0;
  }
  return OM_ERR_NONE;
}

// The outputs are optional, and a null pointer also saves the read behind it, so a value nobody
// asked for cannot fail the call. omfmPatch1xMobs uses this to ask for the edit rate and the
// segment alone.
omfErr_t omfiTrackGetInfo(omfHdl_t file, omfMobObj_t mob, omfObject_t track,
                          omfRational_t* editRate, omfInt32 nameSize, char* name,
                          omfPosition_t* origin, omfTrackID_t* trackID, omfSegObj_t* segment) {
  if (origin != nullptr) *origin = 0;
  if (trackID != nullptr) *trackID = 0;
  if (segment != nullptr) *segment = nullptr;
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (mob == nullptr || track == nullptr)
    return kIteratorsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  if (Is1x(file)) {
    // 1.x spreads a track over several objects: the edit rate and kind are on its component, the
    // start position is on the mob and the label is on the track. The component is therefore read
    // first, whatever was asked for. The name comes back empty.
    omfObject_t component = nullptr;
    if ((status = omfsReadObjRef(file, track, kOmPropTrackComponent, &component)) != OM_ERR_NONE)
      return kIteratorsSource.Pass(file, status, __LINE__);
    if (segment != nullptr) *segment = component;
    if (editRate != nullptr && (status = omfsReadExactEditRate(file, component, kOmPropEditRate1x,
                                                               editRate)) != OM_ERR_NONE)
      return kIteratorsSource.Pass(file, status, __LINE__);
    if (name != nullptr && nameSize > 0) name[0] = 0;
    // A start position that cannot be read is no error; the origin stays at 0.
    omfInt32 start = 0;
    if (origin != nullptr && omfsReadInt32(file, mob, kPropStartPosition, &start) == OM_ERR_NONE)
      *origin = start;
    omfInt16 label = 0;
    if (trackID != nullptr &&
        omfsReadInt16(file, track, kOmPropLabelNumber, &label) == OM_ERR_NONE) {
      // The label alone does not settle the track ID: the mob cache is asked with the mob's ID,
      // the label and the kind of the component together.
      omfUID_t id = {};
      if ((status = omfsReadUID(file, mob, kOmPropMobID, &id)) != OM_ERR_NONE)
        return kIteratorsSource.Pass(file, status, __LINE__);
      omfTrackType_t kind = kTrackNone;
      omfsReadTrackType(file, component, kOmPropTrackKind, &kind);
      status = omfsMobCacheFindTrackID(file, id, label, kind, trackID);
      if (status != OM_ERR_NONE) return kIteratorsSource.Raise(file, status, __LINE__);
    }
    return OM_ERR_NONE;
  }
  if (segment != nullptr &&
      (status = omfsReadObjRef(file, track, kOmPropSegment, segment)) != OM_ERR_NONE)
    return kIteratorsSource.Pass(file, status, __LINE__);
  if (editRate != nullptr &&
      (status = omfsReadRational(file, track, kOmPropSlotEditRate, editRate)) != OM_ERR_NONE)
    return kIteratorsSource.Pass(file, status, __LINE__);
  // A slot without a track descriptor still succeeds, with the origin and track ID left at the 0
  // set on entry.
  omfObject_t desc = nullptr;
  if (omfsReadObjRef(file, track, kOmPropTrackDesc, &desc) != OM_ERR_NONE || desc == nullptr)
    return OM_ERR_NONE;
  if (name != nullptr && nameSize > 0 &&
      omfsReadString(file, desc, kOmPropTrackName, name, nameSize) != OM_ERR_NONE)
    name[0] = 0;
  if (origin != nullptr &&
      (status = omfsReadPosition(file, desc, kOmPropOrigin, origin)) != OM_ERR_NONE)
    return kIteratorsSource.Pass(file, status, __LINE__);
  omfUInt32 id = 0;
  if (trackID != nullptr) {
    if ((status = omfsReadUInt32(file, desc, kOmPropTrackID, &id)) != OM_ERR_NONE)
      return kIteratorsSource.Pass(file, status, __LINE__);
    *trackID = static_cast<omfTrackID_t>(id);
  }
  return OM_ERR_NONE;
}

// A 2.x component carries its own length. In 1.x the class decides where the length lies, and a
// sequence is added up from its parts, which may be sequences again; `depth` counts that nesting,
// starting at 0.
static omfErr_t ComponentLength(omfHdl_t file, omfCpntObj_t component, omfLength_t* length,
                                int depth) {
  *length = 0;
  omfErr_t status = OM_ERR_NONE;
  if (!Is1x(file)) return omfsReadLength(file, component, kOmPropLength2x, length);
  if (omfsIsTypeOf(file, component, "TRKG", &status)) {
    omfInt32 v = 0;
    status = omfsReadInt32(file, component, kOmPropGroupLength, &v);
    *length = v;
    return status;
  }
  // `status` tells a class test that failed from a plain no. Once it holds an error the remaining
  // tests are skipped and the last line returns it; a component of none of the three classes ends
  // there as OM_ERR_INVALID_OBJECT.
  if (status == OM_ERR_NONE && omfsIsTypeOf(file, component, "CLIP", &status)) {
    omfInt32 v = 0;
    status = omfsReadInt32(file, component, kOmPropClipLength, &v);
    *length = v;
    return status;
  }
  if (status == OM_ERR_NONE && omfsIsTypeOf(file, component, "SEQU", &status)) {
    // A damaged file can nest a sequence in itself; give up well before the
    // stack does.
    if (depth > 64) return OM_ERR_INVALID_OBJECT;
    omfInt32 n = omfsLengthObjRefArray(file, component, kOmPropSequence1x);
    omfLength_t sum = 0;
    for (omfInt32 i = 1; i <= n; i++) {
      omfObject_t entry = nullptr;
      omfLength_t part = 0;
      if ((status = omfsGetNthObjRefArray(file, component, kOmPropSequence1x, &entry, i)) !=
              OM_ERR_NONE ||
          (status = ComponentLength(file, entry, &part, depth + 1)) != OM_ERR_NONE)
        return status;
      bool transition = omfsIsTypeOf(file, entry, "TRAN", &status);
      if (status != OM_ERR_NONE) return status;
      // A transition overlaps its neighbours, so its length comes off: 100, a transition of 20 and
      // 50 give 100 - 20 + 50 = 130, which is also where omfiSequenceGetNextCpnt starts the
      // component after them.
      sum = transition ? sum - part : sum + part;
    }
    *length = sum;
    return OM_ERR_NONE;
  }
  return status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT;
}

omfErr_t omfiComponentGetLength(omfHdl_t file, omfCpntObj_t component, omfLength_t* length) {
  if (length == nullptr) return OM_ERR_NULL_PARAM;
  *length = 0;
  if (omfErr_t bad = kIteratorsSource.Check(file, component, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfErr_t status = ComponentLength(file, component, length, 0);
  // ComponentLength may have stored a value along with a failing status, so the length is put back
  // to 0 before the error goes out.
  if (status != OM_ERR_NONE) {
    *length = 0;
    return kIteratorsSource.Raise(file, status, __LINE__);
  }
  return OM_ERR_NONE;
}

// `level` is the number execute gets for the root, and it grows by one with each step down.
// *matches is filled when the whole walk succeeds; after a failure it is 0, although execute may
// already have run on some objects.
omfErr_t omfiMobMatchAndExecute(omfHdl_t file, omfObject_t root, omfInt32 level,
                                omfMatchFunc_t match, void* matchData, omfExecuteFunc_t execute,
                                void* executeData, omfInt32* matches) {
  if (matches != nullptr) *matches = 0;
  if (omfErr_t bad = kIteratorsSource.Check(file, root, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  if (match == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_MATCH_FUNC, __LINE__);
  if (execute == nullptr) return kIteratorsSource.Raise(file, OM_ERR_NULL_CALLBACK_FUNC, __LINE__);
  WalkState state{match, matchData, execute, executeData, 0, {}};
  state.references = omtk::FileReferenceTypes(file);
  omfErr_t status = WalkObjects(file, root, level, state);
  if (status != OM_ERR_NONE) return kIteratorsSource.Pass(file, status, __LINE__);
  if (matches != nullptr) *matches = state.matches;
  return OM_ERR_NONE;
}

// ---- repairing 1.x mobs ----

struct EditRateFill {
  // Reaches GiveEditRate through the untyped data pointer of the walk and carries the rate of the
  // track being repaired.
  omfRational_t rate = {0, 1};
};

// The execute callback of the repair. An edit rate already present is left alone, so the rate of
// the track goes just to objects that lack one and a second repair finds nothing to write.
static omfErr_t GiveEditRate(omfHdl_t file, omfObject_t object, omfInt32, void* data) {
  if (omfsIsPropPresent(file, object, kOmPropEditRate1x, kTypeExactEditRate)) return OM_ERR_NONE;
  const omfRational_t& r = static_cast<EditRateFill*>(data)->rate;
  return omfsWriteExactEditRate(file, object, kOmPropEditRate1x, r.numerator, r.denominator);
}

// Completes 1.x mobs in two ways: the objects below a track that omfx::NotATrack accepts get an
// edit rate if they lack one, and the mob's group length is raised to its longest track. 2.x files
// succeed untouched. The first failure ends the repair, and what was written before it stays.
omfErr_t omfmPatch1xMobs(omfHdl_t file) {
  if (!omfsIsFileHandle(file)) return kIteratorsSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (!Is1x(file)) return OM_ERR_NONE;
  omfIterHdl_t mobs = nullptr;
  omfErr_t status = omfiIteratorAlloc(file, &mobs);
  if (status != OM_ERR_NONE) return status;
  omfInt32 numMobs = 0;
  omfiGetNumMobs(file, kAllMob, &numMobs);
  for (omfInt32 m = 0; m < numMobs && status == OM_ERR_NONE; m++) {
    omfMobObj_t mob = nullptr;
    status = omfiGetNextMob(mobs, nullptr, &mob);
    if (status == OM_ERR_NO_MORE_OBJECTS) {
      status = OM_ERR_NONE;  // the indexes name more mobs than the file holds
      break;
    }
    if (status != OM_ERR_NONE || mob == nullptr) {
      status = OM_ERR_MOB_NOT_FOUND;
      break;
    }
    // A fresh iterator for each mob, as the position and list length in the record belong to the
    // track list of one mob.
    omfIterHdl_t tracks = nullptr;
    if ((status = omfiIteratorAlloc(file, &tracks)) != OM_ERR_NONE) break;
    omfInt32 numTracks = 0;
    omfiMobGetNumTracks(file, mob, &numTracks);
    omfInt32 groupLength = 0;
    // Whether the length could be read is kept apart from its value, so a mob without the property
    // gets one written even when the longest track is 0.
    bool hadGroupLength = omfsReadInt32(file, mob, kOmPropGroupLength, &groupLength) == OM_ERR_NONE;
    // Starting from the stored length means the repair does not shorten a mob: 120 stored with
    // tracks of 100 and 90 stays 120, while a track of 150 raises it to 150.
    omfInt32 longest = groupLength;
    for (omfInt32 t = 0; t < numTracks && status == OM_ERR_NONE; t++) {
      omfObject_t track = nullptr;
      if ((status = omfiMobGetNextTrack(tracks, mob, nullptr, &track)) != OM_ERR_NONE) break;
      omfSegObj_t component = nullptr;
      EditRateFill fill = {{0, 1}};
      if ((status = omfiTrackGetInfo(file, mob, track, &fill.rate, 0, nullptr, nullptr, nullptr,
                                     &component)) != OM_ERR_NONE)
        break;
      // The walk starts at the component, not at the track, and spreads the component's own rate
      // to the objects below it.
      status = omfiMobMatchAndExecute(file, component, 0, omfx::NotATrack, nullptr, GiveEditRate,
                                      &fill, nullptr);
      omfLength_t length = 0;
      if (status == OM_ERR_NONE &&
          (status = omfiComponentGetLength(file, component, &length)) == OM_ERR_NONE) {
        omfInt32 length32 = static_cast<omfInt32>(static_cast<omfUInt32>(length));
        if (length32 > longest) longest = length32;
      }
    }
    // Reached after a break out of the track loop too, so the iterator is freed before the outer
    // loop sees the status and stops.
    omfiIteratorDispose(file, tracks);
    if (status == OM_ERR_NONE && (!hadGroupLength || longest != groupLength))
      status = omfsWriteInt32(file, mob, kOmPropGroupLength, longest);
  }
  omfiIteratorDispose(file, mobs);
  return status != OM_ERR_NONE ? kIteratorsSource.Pass(file, status, __LINE__) : OM_ERR_NONE;
}

}  // extern "C"
