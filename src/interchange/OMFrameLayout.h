// Frame layouts of pictures in memory and in files: 1 a full frame (4, mixed
// fields, counts as 1), 2 two fields one after the other, 3 one field. The
// translation link changes a picture's layout line by line; codecs move
// whole frames through the link with the helpers here.
#pragma once

#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMStream.h"
#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace omfx {

bool SameFrameLayout(omfInt32 a, omfInt32 b);

// The lines of `bytes` (whole lines of `lineBytes`) in layout `from`, into
// *out in layout `to`. Fields are separated and interleaved starting with
// line 1 when `topFirst` (the second line of a frame is the top field's),
// else with line 0. OM_ERR_MEMORY_FORMAT_TRANSLATION for sizes that are no
// whole lines and for pairs of layouts that do not convert.
omfErr_t ConvertFrameLayout(const uint8_t* src, size_t bytes, size_t lineBytes, omfInt32 from,
                            omfInt32 to, bool topFirst, std::vector<uint8_t>* out);

// Bytes in layout `to` for `count` bytes in layout `from`.
omfInt64 FrameLayoutBytes(omfInt64 count, omfInt32 from, omfInt32 to);

// Moves `frames` whole frames between the stream and the caller's buffer,
// through the stream's translation when its formats differ: reading takes
// `fileFrame` bytes a frame from the stream, writing `memFrame` bytes a
// frame from the buffer. The buffer must hold every frame in memory format
// (OM_ERR_SAMPLE_TOO_LARGE otherwise). *moved is the memory bytes moved.
omfErr_t ReadFramesThrough(omfStream_t stream, omfInt64 frames, omfUInt32 fileFrame, void* buffer,
                           omfUInt32 bufSize, omfUInt32* moved);
omfErr_t WriteFramesThrough(omfStream_t stream, omfInt64 frames, omfUInt32 memFrame,
                            const void* buffer, omfUInt32 bufSize, omfUInt32* moved);

// A picture media's two formats as video format lists: the file's, and the
// caller's memory format (entries over the file's). They live as long as
// the media's stream points at them.
struct PictureFormats {
  std::vector<omfVideoMemOp_t> file, memory;
};

// The file list of a picture: item 1, frame layout, stored size, pixel
// size, line map and, for 8-bit component pixels, their letters and sizes.
std::vector<omfVideoMemOp_t> PictureFileList(omfInt32 item1, omfInt32 layout, omfInt32 width,
                                             omfInt32 height, omfInt32 pixelBits,
                                             const omfInt32 lineMap[2], const char* letters,
                                             const omfUInt8* sizes);
// Keeps the caller's memory list (its end marker included).
void KeepMemoryList(const omfVideoMemOp_t* list, PictureFormats* formats);
// Gives the media's stream both formats and the standard translation link;
// nothing while no memory format was given.
omfErr_t SetPictureFormats(omfMediaHdl_t media, PictureFormats* formats);

// A codec's transfer through the memory format: PrepareFramesThrough sets
// the stream's formats from `formats` (file list already built) and gives
// the memory size of a frame, 0 when frames move as stored; MoveFramesThrough
// moves one transfer block's samples and counts them (and, writing, adds them
// to the media's sample count).
omfErr_t PrepareFramesThrough(omfMediaHdl_t media, PictureFormats* formats, omfUInt32 fileFrame,
                              omfUInt32* memFrame);
omfErr_t MoveFramesThrough(omfMediaHdl_t media, omfmMultiXfer_t* x, bool write, omfUInt32 fileFrame,
                           omfUInt32 memFrame);

}  // namespace omfx
