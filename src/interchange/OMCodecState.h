// What the built-in codecs share inside the library: the state each keeps
// for one open media, made at open or create and hung on the handle, and
// the ending of a close (or of an open that failed half-way).
#pragma once

#include "interchange/OMCodec.h"
#include "interchange/OMMedia.h"
#include "interchange/OMStream.h"
#include "storage/toolkit/OMAccess.h"

#include <new>

namespace omfx {

// Makes a codec's state and hangs it on the media handle. Answers
// OM_ERR_BAD_MEDIA_HDL for a handle that is not a live media and
// OM_ERR_NO_MEMORY when the state cannot be made; the caller reports them.
template <class State>
omfErr_t AttachState(omfMediaHdl_t media, State** out) {
  *out = nullptr;
  if (media == nullptr || media->cookie != OMF_FOURCC('M', 'D', 'I', 'A'))
    return OM_ERR_BAD_MEDIA_HDL;
  *out = new (std::nothrow) State();
  if (*out == nullptr) return OM_ERR_NO_MEMORY;
  media->userData = *out;
  return OM_ERR_NONE;
}

// Frees a codec's state and takes it off the handle.
template <class State>
void DetachState(omfMediaHdl_t media, State* s) {
  delete s;
  media->userData = nullptr;
}

// Closes the media's data stream when it is open; a failure before the
// close is the one reported.
inline omfErr_t CloseDataStream(omfMediaHdl_t media, omfErr_t status) {
  if (media->stream->cookie == 0) return status;
  omfErr_t closed = omfmStreamClose(media->stream);
  return status != OM_ERR_NONE ? status : closed;
}

// The buffer of a size request or other word-sized info: its words when it
// holds at least `bytes`, none when it is smaller.
inline omfInt64* InfoWords(omfCodecParms_t* parms, omfInt64 bytes) {
  auto* words = static_cast<omfInt64*>(parms->args[0].ptr);
  return parms->args[1].num < bytes ? nullptr : words;
}

// Opens the media's data stream on the property that holds its samples.
inline omfErr_t OpenDataStream(omfMediaHdl_t media, omfProperty_t prop, omfType_t type) {
  return omfmStreamOpen(media->mainFile, media->dataFile, media->stream, media->dataObj, prop,
                        type);
}

// The answer to "is the media contiguous": whether the property that holds
// its samples is one run of bytes in its file.
inline omfErr_t DataIsContiguous(omfCodecParms_t* parms, omfMediaHdl_t media, omfProperty_t prop,
                                 omfType_t type) {
  return OMIsPropertyContiguous(media->dataFile, media->dataObj, prop, type,
                                static_cast<omfBool*>(parms->args[0].ptr));
}

}  // namespace omfx
