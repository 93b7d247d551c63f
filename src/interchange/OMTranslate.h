// The translation link of media streams: samples and pixels stored in a
// file format reach callers in a memory format. The stream keeps a chain of
// links (the codecs install one); each has a translate, a size and a query
// procedure and a work buffer.
#pragma once

#include "interchange/OMStream.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// One side of a translation: its format words, its bytes and their count
// (for a destination, set by the procedure to the bytes it produced).
typedef struct omfSwabDesc {
  omfStreamFormat_t format;
  void* buffer;
  omfUInt32 byteCount;
} omfSwabDesc_t;

typedef omfErr_t (*omfSwabTranslateProc_t)(omfStream_t stream, omfSwabDesc_t* source,
                                           omfSwabDesc_t* destination, omfBool swapBytes);
// Direction 0: a file byte count into a memory byte count; 1 the other way.
typedef omfErr_t (*omfSwabSizeProc_t)(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                                      omfUInt32* result);
typedef omfErr_t (*omfSwabQueryProc_t)(omfStream_t stream, omfBool* needsWork);

typedef struct omfSwabRec {
  omfInt32 active;
  omfSwabTranslateProc_t translate;
  omfSwabSizeProc_t size;
  omfSwabQueryProc_t query;
  omfUInt32 bufferSize;
  char* buffer;
  struct omfSwabRec* next;
} omfSwabRec_t;

omfErr_t omfmStreamSetSwabProcs(omfStream_t stream, omfSwabTranslateProc_t translate,
                                omfSwabSizeProc_t size, omfSwabQueryProc_t query);
omfErr_t omfmStreamSetSwabBufSize(omfStream_t stream, omfUInt32 size);
omfBool omfmStreamNeedsTranslation(omfStream_t stream);
omfErr_t omfmStreamTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                                 omfUInt32* result);
omfErr_t omfmStreamTranslate(omfStream_t stream, omfSwabDesc_t* source, omfSwabDesc_t* destination,
                             omfBool swapBytes);
omfErr_t omfmStreamReadTranslated(omfStream_t stream, omfUInt32 fileBytes, omfUInt32 destSize,
                                  void* destination, omfUInt32* bytesProduced);
omfErr_t omfmStreamWriteTranslated(omfStream_t stream, omfUInt32 memBytes, omfUInt32 sourceSize,
                                   const void* source);
// Frees a stream's chain (stream close does it).
void omfmStreamFreeSwabs(omfStream_t stream);

// The standard link: sound and picture translation. Sound formats are
// audio format lists (omfAudioMemOp_t); picture formats video format lists
// (omfVideoMemOp_t). The file side's samples are in the file's byte order
// (big-endian when the stream's swap flag is set), the memory side's in the
// machine's.
omfErr_t omfmStdTranslate(omfStream_t stream, omfSwabDesc_t* source, omfSwabDesc_t* destination,
                          omfBool swapBytes);
omfErr_t omfmStdTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                              omfUInt32* result);
omfErr_t omfmStdTranslateQuery(omfStream_t stream, omfBool* needsWork);

#ifdef __cplusplus
}  // extern "C"
#endif
