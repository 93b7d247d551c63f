/*
 * Picks one member of a media group by walking its choices in stored order and giving each usable
 * one a score. A choice is usable when the whole chain succeeds: clip to file mob, mob to
 * descriptor, descriptor to codec, then the codec's selection facts and the presence of the data.
 * A failure in that chain skips the choice and is not reported, so success with a null *choice
 * means nothing qualified.
 */
#include "interchange/OMMediaChoice.h"

#include "interchange/OMCodec.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMMedia.h"
#include "interchange/OMProps.h"
#include "storage/toolkit/OMAccess.h"

#include <cstdint>

namespace omfx {

omfErr_t ChooseRepresentation(omfHdl_t file, omfObject_t group, const omfMediaCriteria_s* criteria,
                              omfObject_t* choice) {
  *choice = nullptr;
  omfInt32 count = omfsLengthObjRefArray(file, group, prop::kPropMGRPChoices);
  // Starting at the lowest value lets negative scores win, which the smallest-size rule depends
  // on.
  omfInt64 best = INT64_MIN;
  for (omfInt32 i = 1; i <= count; i++) {
    omfCpntObj_t candidate = nullptr;
    omfMobObj_t fileMob = nullptr;
    omfObject_t mdes = nullptr;
    omfCodecRec_t codec = {};
    omfCodecSelectInfo_t select = {};
    omfCodecInfo_t info = {};
    omfUID_t id = {};
    if (omfsGetNthObjRefArray(file, group, prop::kPropMGRPChoices, &candidate, i) != OM_ERR_NONE ||
        omfiSourceClipResolveRef(file, candidate, &fileMob) != OM_ERR_NONE ||
        omfmMobGetMediaDescription(file, fileMob, &mdes) != OM_ERR_NONE ||
        omfmCodecForDescriptor(file, mdes, 1, &codec) != OM_ERR_NONE ||
        codecGetSelectInfo(file, &codec, mdes, &select) != OM_ERR_NONE ||
        omfiMobGetMobID(file, fileMob, &id) != OM_ERR_NONE || !omfmIsMediaDataPresent(file, id, 0))
      continue;
    omfInt64 score = 0;
    switch (criteria != nullptr ? criteria->type : 0) {
      case kOmfFastestRepresentation:
        // Either trait alone gives 10 and both give 20, so a native codec ties with a
        // hardware-assisted one.
        score = (select.hwAssisted ? 10 : 0) + (select.isNative ? 10 : 0);
        break;
      case kOmfBestFidelityRepresentation:
        score = 100 - select.relativeLoss;
        break;
      case kOmfSmallestRepresentation:
        // Negated so that fewer bits score higher: -1000 beats -5000.
        score = -omfInt64(select.avgBitsPerSec);
        break;
      case kOmfAnyRepresentation:
        if (criteria->proc != nullptr && omfmCodecGetInfo(&codec, nullptr, 0, &info) == OM_ERR_NONE)
          score = criteria->proc(file, mdes, info.codecID);
        break;
      default:
        break;
    }
    // Ties keep the earlier choice.
    if (score > best) {
      best = score;
      *choice = candidate;
    }
  }
  return OM_ERR_NONE;
}

}  // namespace omfx
