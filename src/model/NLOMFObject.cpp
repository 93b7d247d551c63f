/*
 * Passes questions up the chain of owners and guards the reading of nested stored objects. A typed
 * getter presets its answer, calls Query and returns what is there, so -1, null, false or zeros
 * mean that no owner answered. Reading keeps one process-wide stack, gReading, that must match the
 * calls in progress.
 */
#include "model/NLOMFObject.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"

#include <vector>

void ModelCheck(bool ok, long error) {
  if (!ok) Failure(error, 0);
}

namespace {
// The stored objects being read, outermost first.
std::vector<omfObject_t> gReading;
}  // namespace

void ReadStoredChild(NLOMFObject& child, NLHeader* context, omfObject_t object) {
  ModelCheck(gReading.size() < size_t(kMaxStoredNesting) &&
                 std::find(gReading.begin(), gReading.end(), object) == gReading.end(),
             kErrObjectRead);
  gReading.push_back(object);
  // Declared after the push, so the stack is popped exactly once when Read returns or an exception
  // leaves it; a stale entry would make a later read of the same object fail.
  struct Pop {
    ~Pop() { gReading.pop_back(); }
  } pop;
  child.Read(context, object);
}

bool NLOMFObject::Query(long code, NLOMFObject* requester, void* result) {
  if (!owner_) return false;
  // Passes this, not requester, so an owner sees its direct child even when the question began
  // deeper down.
  return owner_->Query(code, this, result);
}

int32_t NLOMFObject::QueryCode4() {
  int32_t value = -1;
  Query(kQueryValue4, this, &value);
  return value;
}

int32_t NLOMFObject::GetTrackIndex() {
  int32_t value = -1;
  Query(kQueryTrackIndex, this, &value);
  return value;
}

int32_t NLOMFObject::GetEnclosingFilterTrackIndex() {
  int32_t value = -1;
  Query(kQueryFilterTrackIndex, this, &value);
  return value;
}

bool NLOMFObject::QueryCode2() { return Query(kQueryNothing2, this, nullptr); }

void NLOMFObject::GetFrameSize(int32_t* width, int32_t* height) {
  int32_t rect[4] = {0, 0, 0, 0};
  Query(kQueryFrameRect, this, rect);
  *width = rect[2] - rect[0];
  *height = rect[3] - rect[1];
}

NLFilter* NLOMFObject::GetEnclosingFilter() {
  NLFilter* filter = nullptr;
  Query(kQueryEnclosingFilter, this, &filter);
  return filter;
}

bool NLOMFObject::IsAttached() {
  bool attached = false;
  Query(kQueryAttached, this, &attached);
  return attached;
}

void NLOMFObject::GetExtentInSequence(int32_t* start, int32_t* end) {
  int32_t extent[2] = {0, 0};
  Query(kQueryExtent, this, extent);
  *start = extent[0];
  *end = extent[1];
}

void NLOMFObject::GetEditPointsInSequence(int32_t* in, int32_t* out) {
  int32_t points[2] = {0, 0};
  Query(kQueryEditPoints, this, points);
  *in = points[0];
  *out = points[1];
}

NLSuperTrack* NLOMFObject::GetEnclosingSuperTrack() {
  NLSuperTrack* track = nullptr;
  Query(kQuerySuperTrack, this, &track);
  return track;
}

void NLList::DeleteAll() {
  while (!items_.empty() && items_.front()) {
    NLOMFObject* item = items_.front();
    // Taken off the list before the delete, so the item's destructor can't meet itself here.
    items_.erase(items_.begin());
    delete item;
  }
}
