// Reference checks and walks over the TOC.
#pragma once

#include "storage/container/records/DataBuffers.h"

namespace cm {

// ---- reference checks and walks ----
// Every operation starts with these checks, so the passing case is inline.
inline bool IsLiveContainer(const CMContainerRec* c) { return c && c->self == c; }
bool ReportDeletedValue(const TOCValueHdr* value);                      // answers false
bool ReportUnusableObject(const TOCObject* object, uint16_t kindMask);  // answers false
inline bool CheckValueRef(const TOCValueHdr* value) {
  if (!value || !IsLiveContainer(value->Container())) return false;
  return (value->flags & kValueDeleted) ? ReportDeletedValue(value) : true;
}
inline bool CheckObjectRef(const TOCObject* object, uint16_t kindMask) {
  if (!object || !IsLiveContainer(object->container)) return false;
  if (!(object->flags & kObjDeleted) && (object->flags & kindMask)) return true;
  return ReportUnusableObject(object, kindMask);
}

// A walk over objects, their properties (the runs of an object's values of
// one property), their values and the values' segments. Each action gets the
// caller's data and answers where to go on:
// - object: 0 skips the object;
// - property: 0 stops this object, 1 goes to the next property, anything
//   else visits its values;
// - value: 0 stops this object, 1 goes to the next property, 2 to the next
//   value, anything else visits its segments;
// - segment: 0 stops this object, 1 goes to the next property, 2 to the next
//   value, anything else to the next segment.
// Absent actions answer "visit"; with none but the object action, only
// objects are visited. A reported failure in an action ends the walk.
using WalkObjectAction = int (*)(TOCObject* object, void* data);
using WalkPropertyAction = int (*)(TOCObject* object, uint32_t propertyID, void* data);
using WalkValueAction = int (*)(TOCValueHdr* value, void* data);
using WalkSegmentAction = int (*)(TOCValueHdr* value, TOCSegment* segment, void* data);
// The objects of `table` with ids first..last, ascending. Answers 0 when the
// walk ran to its end, 1 when a reported failure ended it.
int WalkTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID, void* data,
            WalkObjectAction objectAction, WalkPropertyAction propertyAction,
            WalkValueAction valueAction, WalkSegmentAction segmentAction);
// The same for one object.
int WalkObject(TOCObject* object, void* data, WalkObjectAction objectAction,
               WalkPropertyAction propertyAction, WalkValueAction valueAction,
               WalkSegmentAction segmentAction);

}  // namespace cm
