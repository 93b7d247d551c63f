/*
 * Edits the segment of an existing track in place, either swapping a source clip for a pulldown
 * object or carving a range out of the filler that ends a sequence. Both entry points fetch the
 * segment from the track's slot, then walk the sequence's components by 1-based index. The helpers
 * hide the differences between 1.x and later files in where components and lengths are kept.
 */
#include "interchange/OMTrackPlacement.h"

#include "interchange/OMCompBuild.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMLocal.h"
#include "interchange/OMMobBuild.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"

namespace omfx {
namespace {

omfProperty_t ListOf(omfHdl_t file) { return Is1x(file) ? kOmPropSequence1x : kOmPropComponents; }

omfLength_t LengthOf(omfHdl_t file, omfObject_t c) {
  omfLength_t length = 0;
  omfiComponentGetLength(file, c, &length);
  return length;
}

// 1.x clips and fillers keep their length as a 32-bit count.
omfErr_t SetLength(omfHdl_t file, omfObject_t c, omfLength_t length) {
  return Is1x(file) ? omfsWriteInt32(file, c, kOmPropClipLength, omfInt32(length))
                    : omfsWriteLength(file, c, kOmPropLength2x, length);
}

// Does nothing for 1.x files, where no length is written on the sequence itself. `delta` may be
// negative.
omfErr_t AddToSequenceLength(omfHdl_t file, omfObject_t sequence, omfLength_t delta) {
  if (Is1x(file) || delta == 0) return OM_ERR_NONE;
  return omfsWriteLength(file, sequence, kOmPropLength2x, LengthOf(file, sequence) + delta);
}

}  // namespace

omfErr_t PlacePulldownInTrack(omfHdl_t file, omfObject_t track, omfObject_t pulldown) {
  omfSegObj_t segment = nullptr;
  omfErr_t status = omfiMobSlotGetInfo(file, track, nullptr, &segment);
  if (status != OM_ERR_NONE) return status;
  if (!omfiIsASequence(file, segment, nullptr)) {
    if (!omfiIsASourceClip(file, segment, nullptr)) return OM_ERR_NOT_SOURCE_CLIP;
    omfProperty_t slotSegment =
        Is1x(file) ? omfProperty_t(kOmPropTrackComponent) : omfProperty_t(omtk::kPropSegment);
    // The slot must point at the pulldown before the old clip is deleted, or it would briefly
    // refer to a deleted object.
    status = omfsWriteObjRef(file, track, slotSegment, pulldown);
    if (status == OM_ERR_NONE) status = omfsObjectDelete(file, segment);
    return status;
  }
  omfProperty_t list = ListOf(file);
  omfInt32 n = omfsLengthObjRefArray(file, segment, list);
  if (n == 0) return omfiSequenceAppendCpnt(file, segment, pulldown);
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t old = nullptr;
    if ((status = omfsGetNthObjRefArray(file, segment, list, &old, i)) != OM_ERR_NONE)
      return status;
    omfLength_t oldLength = LengthOf(file, old);
    // Zero-length components take up no time, so the first one with a length decides: it is
    // replaced if it is a source clip, else the call fails.
    if (oldLength == 0) continue;
    if (!omfiIsASourceClip(file, old, nullptr)) return OM_ERR_NOT_SOURCE_CLIP;
    if ((status = omfsPutNthObjRefArray(file, segment, list, pulldown, i)) == OM_ERR_NONE &&
        (status = AddToSequenceLength(file, segment, LengthOf(file, pulldown) - oldLength)) ==
            OM_ERR_NONE)
      status = omfsObjectDelete(file, old);
    return status;
  }
  return OM_ERR_NOT_SOURCE_CLIP;
}

// Splits the last filler into a shortened filler, `clip` and a new filler. The remainder is
// computed from `length`, not read from the clip, so the two must agree.
omfErr_t ReserveRangeInTrack(omfHdl_t file, omfObject_t track, omfObject_t clip, omfDDefObj_t kind,
                             omfRational_t editRate, omfPosition_t offset, omfLength_t length) {
  omfSegObj_t segment = nullptr;
  omfErr_t status = omfiMobSlotGetInfo(file, track, nullptr, &segment);
  if (status != OM_ERR_NONE) return status;
  if (!omfiIsASequence(file, segment, nullptr)) return OM_ERR_NOT_IMPLEMENTED;
  omfProperty_t list = ListOf(file);
  omfInt32 n = omfsLengthObjRefArray(file, segment, list);
  omfPosition_t start = 0;
  omfObject_t filler = nullptr;
  omfInt32 at = 0;
  for (omfInt32 i = 1; i <= n && filler == nullptr; i++) {
    omfObject_t c = nullptr;
    if ((status = omfsGetNthObjRefArray(file, segment, list, &c, i)) != OM_ERR_NONE) return status;
    omfLength_t l = LengthOf(file, c);
    // `start` is the sum of the lengths before this component; the range is half-open, so an
    // offset on a boundary belongs to the next component.
    if (l > 0 && offset < start + l) {
      filler = c;
      at = i;
    } else {
      start += l;
    }
  }
  // The new pieces are appended at the end, so the filler found must be the last component; even a
  // zero-length one behind it is refused.
  if (filler == nullptr || at != n || !omfiIsAFiller(file, filler, nullptr))
    return OM_ERR_NOT_IMPLEMENTED;
  omfLength_t fillerLength = LengthOf(file, filler), keep = offset - start;
  // With a filler of 100 starting at 0, offset 30 and length 20, keep is 30 and rest is 50. Either
  // may be 0, which leaves an empty filler.
  omfLength_t rest = fillerLength - keep - length;
  if (rest < 0) return OM_ERR_SAMPLE_INDEX_RANGE;
  omfCpntObj_t after = nullptr;
  if ((status = SetLength(file, filler, keep)) != OM_ERR_NONE ||
      (status = AddToSequenceLength(file, segment, keep - fillerLength)) != OM_ERR_NONE ||
      (status = omfiFillerNew(file, kind, rest, &after)) != OM_ERR_NONE)
    return status;
  // In 1.x files each of the two added components gets the edit rate written on it; the shortened
  // filler is left as it was.
  if (Is1x(file))
    for (omfObject_t c : {clip, after})
      if ((status = omfsWriteExactEditRate(file, c, kOmPropEditRate1x, editRate.numerator,
                                           editRate.denominator)) != OM_ERR_NONE)
        return status;
  if ((status = omfiSequenceAppendCpnt(file, segment, clip)) == OM_ERR_NONE)
    status = omfiSequenceAppendCpnt(file, segment, after);
  return status;
}

}  // namespace omfx
