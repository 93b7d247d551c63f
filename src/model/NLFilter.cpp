#include "model/NLFilter.h"

#include "model/ModelErrors.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

NLFilter::NLFilter() = default;
NLFilter::NLFilter(NLOMFObject* owner) { SetOwner(owner); }
NLFilter::NLFilter(const NLFilter& other)
    : NLTrackGroup(other), plugInName_(other.plugInName_), mediaKind_(other.mediaKind_) {}
NLFilter::~NLFilter() = default;

bool NLFilter::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryEnclosingFilter) {
    *static_cast<NLFilter**>(result) = this;
    return true;
  }
  return NLTrackGroup::Query(code, requester, result);
}

void NLFilter::Read(NLHeader* context, omfObject_t object) {
  char name[256] = {};
  if (ReadPrivateString(object, kFobjPIName, name, sizeof name))
    plugInName_ = name;
  NLTrackGroup::Read(context, object);
}

void NLFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "FOBJ");
  WriteFilterPart(file, object);
}

void NLFilter::WriteFilterPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(*object != nullptr, kErrModelWrite);
  if (!plugInName_.empty())
    ModelCheck(WritePrivateString(*object, kFobjPIName, plugInName_.c_str()), kErrModelWrite);
  WriteGroupPart(file, object);
}

void NLOneInputFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "ONEF");
  WriteFilterPart(file, object);
}

void NLFillerFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "FILF");
  WriteFilterPart(file, object);
}
