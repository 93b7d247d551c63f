#include "model/NLNInputFilter.h"

#include "storage/compat/OMCompat.h"

void NLNInputFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "NINF");
  WriteFilterPart(file, object);
}

bool NLNInputFilter::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryFrameRect) {
    int32_t* rect = static_cast<int32_t*>(result);
    rect[0] = rect[1] = 0;
    rect[2] = width_;
    rect[3] = height_;
    return true;
  }
  return NLFilter::Query(code, requester, result);
}
