/*
 * Rebuilds a media handle's channel array from the codec's picture and sound counts, leaving the
 * handle untouched on both early returns.
 */
#include "interchange/OMMediaChannels.h"

#include "interchange/OMCodec.h"
#include "storage/toolkit/OMFile.h"

#include <new>

namespace omfx {

omfErr_t OpenAllChannels(omfMediaHdl_t media, omfTrackID_t firstTrack) {
  omfHdl_t file = media->mainFile;
  omfInt16 pictures = 0, sounds = 0;
  // A failed query counts as zero channels, so it leads to the early success return, not an error.
  if (codecGetNumChannels(file, media->fileMob, file->pictureKind, &pictures) != OM_ERR_NONE)
    pictures = 0;
  if (codecGetNumChannels(file, media->fileMob, file->soundKind, &sounds) != OM_ERR_NONE)
    sounds = 0;
  if (pictures <= 0 || sounds <= 0) return OM_ERR_NONE;
  omfInt32 total = omfInt32(pictures) + sounds;
  auto* channels = new (std::nothrow) omfSubChannel_t[size_t(total)];
  if (channels == nullptr) return OM_ERR_NO_MEMORY;
  // Every new channel starts as a copy of old channel 0, keeping its sample rate, offset and
  // sample count.
  omfSubChannel_t model = media->numChannels > 0 ? media->channels[0] : omfSubChannel_t{};
  for (omfInt32 i = 0; i < total; i++) {
    bool picture = i < pictures;
    channels[i] = model;
    channels[i].mediaKind = picture ? file->pictureKind : file->soundKind;
    channels[i].trackID = firstTrack + i;
    // One picture and two sounds give physical channels 1, 1, 2.
    channels[i].physicalOutChan = omfInt16(picture ? i + 1 : i - pictures + 1);
  }
  delete[] media->channels;
  media->channels = channels;
  media->numChannels = omfInt16(total);
  return OM_ERR_NONE;
}

}  // namespace omfx
