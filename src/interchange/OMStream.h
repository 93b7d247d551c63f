// Media streams: a buffered, positioned byte channel over a property value
// of an interchange file or over a raw media file, reached through the
// file's stream callbacks (the standard package serves both kinds).
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef omfErr_t (*omfStreamOpenProc_t)(omfStream_t stream, omfObject_t object, omfProperty_t prop,
                                        omfType_t type);
typedef omfErr_t (*omfStreamWriteProc_t)(omfStream_t stream, omfUInt32 count, const void* data);
typedef omfErr_t (*omfStreamReadProc_t)(omfStream_t stream, omfUInt32 count, void* data,
                                        omfUInt32* bytesRead);
typedef omfErr_t (*omfStreamSeekProc_t)(omfStream_t stream, omfInt64 position);
typedef omfErr_t (*omfStreamLengthProc_t)(omfStream_t stream, omfInt64* length);
typedef omfErr_t (*omfStreamTruncateProc_t)(omfStream_t stream, omfInt64 position);
typedef omfErr_t (*omfStreamCloseProc_t)(omfStream_t stream);
typedef omfErr_t (*omfStreamFilePosProc_t)(omfStream_t stream, omfInt64* offset);
typedef omfErr_t (*omfStreamNumSegProc_t)(omfStream_t stream, omfInt32* count);
typedef omfErr_t (*omfStreamSegInfoProc_t)(omfStream_t stream, omfInt32 index, omfInt64* start,
                                           omfInt64* length);

typedef struct omfStreamCallbacks_s {
  void* reserved[3] = {};  // copied into each stream, unused by the toolkit
  omfStreamOpenProc_t open = nullptr;
  omfStreamWriteProc_t write = nullptr;
  omfStreamReadProc_t read = nullptr;
  omfStreamSeekProc_t seek = nullptr;
  omfStreamLengthProc_t length = nullptr;
  omfStreamTruncateProc_t truncate = nullptr;
  omfStreamCloseProc_t close = nullptr;
  omfStreamFilePosProc_t filePos = nullptr;
  omfStreamNumSegProc_t numSegments = nullptr;
  omfStreamSegInfoProc_t segmentInfo = nullptr;
} omfStreamCallbacks;

// A format of one side of a stream: media kind, format description, extra word.
typedef struct omfStreamFormat {
  omfDDefObj_t mediaKind = nullptr;
  void* description = nullptr;
  omfInt32 extra = 0;
} omfStreamFormat_t;

enum { kOmStreamBufferSize = 10240 };
enum { kStreamStateRead = 0, kStreamStateWrite = 1, kStreamStateEmpty = 2 };

struct omfStreamRec {
  omfHdl_t mainFile = nullptr;
  omfHdl_t dataFile = nullptr;
  omfStreamCallbacks cb = {};
  void* swab = nullptr;  // translation chain (the media codecs' business)
  omfUInt32 cookie = 0;  // 'STRM' while open
  void* procData = nullptr;
  omfStreamFormat_t memFormat = {};
  omfStreamFormat_t fileFormat = {};
  omfBool swapBytes = 0;
  omfInt64 position = 0;
  omfInt32 state = kStreamStateEmpty;
  omfUInt32 blockingSize = 0;
  char* buffer = nullptr;
  omfUInt32 bufferSize = 0;
  omfUInt32 validBytes = 0;
  // Position of the first buffered byte, for read and write buffers alike:
  // the storage is sought there before buffered bytes are stored.
  omfInt64 bufferStart = 0;
  omfUInt32 numWrites = 0;
  omfUInt32 numBufferedWrites = 0;
  omfUInt32 numReads = 0;
  omfUInt32 numBufferedReads = 0;
};

omfErr_t omfsSetStreamCallbacks(omfHdl_t file, const omfStreamCallbacks* callbacks);
omfErr_t omfsSetStdStreamCallbacks(omfHdl_t file);

omfErr_t omfmStreamOpen(omfHdl_t file, omfHdl_t dataFile, omfStream_t stream, omfObject_t object,
                        omfProperty_t prop, omfType_t type);
omfErr_t omfmStreamClose(omfStream_t stream);
omfErr_t omfmStreamRead(omfStream_t stream, omfUInt32 count, void* data, omfUInt32* bytesRead);
omfErr_t omfmStreamWrite(omfStream_t stream, omfUInt32 count, const void* data);
omfErr_t omfmStreamSeek(omfStream_t stream, omfInt64 position);
omfErr_t omfmStreamSeekRelative(omfStream_t stream, omfInt32 offset);
omfErr_t omfmStreamSeekShort(omfStream_t stream, omfUInt32 position);
omfErr_t omfmStreamGetPosition(omfStream_t stream, omfInt64* position);
omfErr_t omfmStreamGetShortPosition(omfStream_t stream, omfUInt32* position);
// Counts bytes still waiting in the stream's write buffer.
omfErr_t omfmStreamGetLength(omfStream_t stream, omfInt64* length);
omfBool omfmStreamPosBeforeEnd(omfStream_t stream, omfInt64 position);
omfErr_t omfmStreamGetFilePos(omfStream_t stream, omfInt64* offset);
omfErr_t omfmStreamGetNumSegments(omfStream_t stream, omfInt32* count);
omfErr_t omfmStreamGetSegmentInfo(omfStream_t stream, omfInt32 index, omfInt64* start,
                                  omfInt64* length);
omfErr_t omfmStreamSetMemFormat(omfStream_t stream, omfStreamFormat_t format);
omfErr_t omfmStreamSetFileFormat(omfStream_t stream, omfStreamFormat_t format, omfBool swapBytes);

#ifdef __cplusplus
}  // extern "C"
#endif
