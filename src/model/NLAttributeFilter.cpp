#include "model/NLAttributeFilter.h"

#include "model/ModelErrors.h"
#include "model/NLClip.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cmath>

NLSourceClip* NLAttributeFilter::GetSourceClipInput() const {
  return dynamic_cast<NLSourceClip*>(GetFirstTrackComponent());
}

void NLAttributeFilter::Read(NLHeader* context, omfObject_t object) {
  float rate = 1.0f;
  if (ReadPrivateFloat(object, kAttfPlayRate, &rate)) {
    // Times are divided by the rate: a rate of 0 (or no number) is damage.
    ModelCheck(rate != 0.0f && std::isfinite(rate), kErrModelRead);
    playRate_ = rate;
  }
  NLTrackGroup::Read(context, object);
}

void NLAttributeFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "ATTF");
  ModelCheck(*object && WritePrivateFloat(*object, kAttfPlayRate, playRate_), kErrModelWrite);
  WriteGroupPart(file, object);
}
