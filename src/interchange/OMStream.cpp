/*
 * Moves media bytes between callers and storage through one buffer per stream, which holds either
 * read-ahead or bytes waiting to be stored, never both at once. Opening copies the file's callback
 * set into the stream record, and later transfers reach storage through that copy. The built-in
 * set keeps the data either in an object's property or in a raw media file. A stream has to be
 * opened before any other call, and closing it stores what still waits in the buffer. The stream's
 * position is the caller's logical one; the storage's own cursor may stand elsewhere, so it is
 * sought before data moves.
 */
#include "interchange/OMStream.h"

#include "interchange/OMInterchangeFile.h"
#include "interchange/OMLocal.h"
#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kStreamSource = "omMedia.cpp";

// Records an error that arises here against the stream's main file, or against no file when there
// is no stream, and hands the code back so that callers can return the call itself.
omfErr_t RaiseOnStream(omfStream_t s, omfErr_t code, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(s != nullptr ? s->mainFile : nullptr, code, kStreamSource, line);
  return code;
}

// The counterpart of RaiseOnStream for a code that came up from a callback or a helper: it is
// registered again at this line, adding to the trail. OM_ERR_NONE passes through untouched, so a
// callback's result can be wrapped directly.
omfErr_t PassOnStream(omfStream_t s, omfErr_t code, int line) {
  if (code != OM_ERR_NONE)
    omfReregErrDebug(s != nullptr ? s->mainFile : nullptr, code, kStreamSource, line);
  return code;
}

// Stores the write buffer at the position its bytes belong to. The storage
// may stand elsewhere (after a buffered read it stands past the read-ahead),
// so it is sought first. A failed store leaves the buffer as it was.
omfErr_t Flush(omfStream_t s) {
  if (s->state == kStreamStateWrite && s->validBytes > 0) {
    if (s->cb.write == nullptr || s->cb.seek == nullptr) return OM_ERR_NULL_STREAM_CALLBACK;
    omfErr_t status = s->cb.seek(s, s->bufferStart);
    if (status == OM_ERR_NONE) status = s->cb.write(s, s->validBytes, s->buffer);
    if (status != OM_ERR_NONE) return status;
  }
  // Read-ahead gets here without any storage call: it is a copy of stored bytes and can simply be
  // dropped. The state becomes empty, so a caller that goes on reading or writing has to set its
  // own state again.
  s->validBytes = 0;
  s->bufferStart = 0;
  s->state = kStreamStateEmpty;
  return OM_ERR_NONE;
}

// The length as the storage knows it, without bytes still waiting in the write buffer;
// omfmStreamGetLength adds those.
omfErr_t StorageLength(omfStream_t s, omfInt64* length) {
  *length = 0;
  if (s->cb.length == nullptr) return OM_ERR_NULL_STREAM_CALLBACK;
  return s->cb.length(s, length);
}

// Writes blockingSize zero bytes at the stream's position.
omfErr_t ZeroFill(omfStream_t s) {
  // Waiting bytes must be stored first, because the stream's own buffer is about to be overwritten
  // with zeros and used as the source of the fill.
  omfErr_t status = Flush(s);
  if (status != OM_ERR_NONE) return status;
  char* chunk = s->buffer;
  omfUInt32 chunkSize = s->bufferSize;
  bool temporary = false;
  if (chunk == nullptr || chunkSize == 0) {
    // Without a stream buffer a temporary one is tried at 32768 bytes and halved after each
    // failure, down to one byte, before giving up. A smaller chunk just means more writes.
    for (chunkSize = 32768; chunkSize > 0; chunkSize /= 2) {
      chunk = static_cast<char*>(std::malloc(chunkSize));
      if (chunk != nullptr) break;
    }
    if (chunk == nullptr) return OM_ERR_NO_MEMORY;
    temporary = true;
  }
  std::memset(chunk, 0, chunkSize);
  status = s->cb.seek(s, s->position);
  // The last chunk may be short: a blockingSize of 100000 with 32768-byte chunks takes three full
  // writes (98304 bytes) and one of 1696. The first failed write ends the loop.
  for (omfUInt32 left = s->blockingSize; status == OM_ERR_NONE && left > 0;) {
    omfUInt32 n = left < chunkSize ? left : chunkSize;
    status = s->cb.write(s, n, chunk);
    left -= n;
  }
  if (temporary) std::free(chunk);
  return status;
}

// ---- the standard package ----

struct PropertyStorage {
  // A property has no open handle with a cursor, so the object, property and type are kept for
  // each access, and position is the byte offset the next one starts at.
  omfObject_t object = nullptr;
  omfProperty_t prop = 0;
  omfType_t type = 0;
  omfInt64 position = 0;
};

// The handlers a raw file is worked through, looked up once at open. refCon is what the open
// handler is given; stream is what the other handlers are given.
struct RawStorage {
  omfsStreamRefCon* refCon = nullptr;
  CMOpenStreamHandler open = nullptr;
  CMCloseStreamHandler close = nullptr;
  CMFlushStreamHandler flush = nullptr;
  CMSetPosStreamHandler setPos = nullptr;
  CMGetPosStreamHandler getPos = nullptr;
  CMReadStreamHandler read = nullptr;
  CMWriteStreamHandler write = nullptr;
  CMEofStreamHandler eof = nullptr;
  CMTruncateStreamHandler truncate = nullptr;
  CMSizeStreamHandler size = nullptr;
  CMRefCon stream = nullptr;  // what OpenStream answered
};

// Decides which record procData points to, so each callback tests it before casting. The data
// file's isRaw must not change while a stream is open, or the record would be read and deleted as
// the wrong type.
bool IsRaw(omfStream_t s) { return s->dataFile != nullptr && s->dataFile->isRaw; }
PropertyStorage* Prop(omfStream_t s) { return static_cast<PropertyStorage*>(s->procData); }
RawStorage* Raw(omfStream_t s) { return static_cast<RawStorage*>(s->procData); }

// Asks the metahandler for the handler of one operation and casts the answer to that operation's
// own function type; T has to match op, as nothing checks it.
template <typename T>
T Handler(CMMetaHandler meta, const char* op) {
  return reinterpret_cast<T>(meta(nullptr, op));
}

// The raw file's name is its locator data, which need not be terminated.
std::string RawFileName(omfHdl_t file) {
  if (file->rawFileDesc == nullptr || file->rawFileDescSize <= 0) return std::string();
  const char* text = static_cast<const char*>(file->rawFileDesc);
  return std::string(text, strnlen(text, static_cast<size_t>(file->rawFileDescSize)));
}

// Allocates the record for the kind of storage and stores it in procData only when everything has
// succeeded, so a failure leaves procData alone and frees what was made. For a raw file the
// object, property and type play no part.
omfErr_t StdOpen(omfStream_t s, omfObject_t object, omfProperty_t prop, omfType_t type) {
  if (!IsRaw(s)) {
    if (object == nullptr) return OM_ERR_NULL_PARAM;
    auto* p = new (std::nothrow) PropertyStorage();
    if (p == nullptr) return OM_ERR_NO_MEMORY;
    p->object = object;
    p->prop = prop;
    p->type = type;
    s->procData = p;
    return OM_ERR_NONE;
  }
  omfHdl_t file = s->dataFile;
  if (file->session == nullptr) return OM_ERR_BAD_FHDL;
  CMMetaHandler meta = CMGetMetaHandler(file->session->BentoSession, "OMFI");
  if (meta == nullptr) return OM_ERR_CONTAINER_HANDLER_MISSING;
  auto* r = new (std::nothrow) RawStorage();
  if (r == nullptr) return OM_ERR_NO_MEMORY;
  std::string name = RawFileName(file);
  if (name.empty()) {
    delete r;
    return OM_ERR_OPEN_FAILED;
  }
  r->refCon = omfsCreateRefCon(file->session->BentoSession, name.c_str(), nullptr, file);
  r->open = Handler<CMOpenStreamHandler>(meta, CMOpenOpType);
  r->close = Handler<CMCloseStreamHandler>(meta, CMCloseOpType);
  r->flush = Handler<CMFlushStreamHandler>(meta, CMFlushOpType);
  r->setPos = Handler<CMSetPosStreamHandler>(meta, CMSeekOpType);
  r->getPos = Handler<CMGetPosStreamHandler>(meta, CMTellOpType);
  r->read = Handler<CMReadStreamHandler>(meta, CMReadOpType);
  r->write = Handler<CMWriteStreamHandler>(meta, CMWriteOpType);
  r->eof = Handler<CMEofStreamHandler>(meta, CMEofOpType);
  r->truncate = Handler<CMTruncateStreamHandler>(meta, CMTruncOpType);
  r->size = Handler<CMSizeStreamHandler>(meta, CMSizeOpType);
  // The flush, eof and truncate handlers may be absent. The others are called without a test
  // later, so a package lacking one of them is refused here.
  if (r->refCon == nullptr || r->open == nullptr || r->close == nullptr || r->setPos == nullptr ||
      r->getPos == nullptr || r->read == nullptr || r->write == nullptr || r->size == nullptr) {
    if (r->refCon != nullptr) omfsCloseRefCon(r->refCon);
    delete r;
    return OM_ERR_CONTAINER_HANDLER_MISSING;
  }
  // A file being created gets a mode that writes and reads back, and one open for reading a
  // read-only mode. For other open types the open handler is not called and the reference record
  // itself serves as the stream.
  const char* mode = file->openType == kOmCreate     ? "wb+"
                     : file->openType == kOmOpenRead ? "rb"
                                                     : nullptr;
  r->stream = mode != nullptr ? r->open(r->refCon, mode) : r->refCon;
  if (r->stream == nullptr) {
    omfsCloseRefCon(r->refCon);
    delete r;
    return OM_ERR_OPEN_FAILED;
  }
  s->procData = r;
  return OM_ERR_NONE;
}

// Stores count bytes at the storage's cursor. Elements of size 1 make the raw handler's result a
// byte count, so anything below count is a short write. A property's position advances only after
// success.
omfErr_t StdWrite(omfStream_t s, omfUInt32 count, const void* data) {
  if (data == nullptr) return OM_ERR_NULL_DATA_ADDRESS;
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    return r->write(r->stream, data, 1, count) < count ? OM_ERR_END_OF_FILE : OM_ERR_NONE;
  }
  PropertyStorage* p = Prop(s);
  omfErr_t status = OMWriteProp(s->dataFile, p->object, p->prop, p->position, p->type,
                                static_cast<omfInt32>(count), data);
  if (status == OM_ERR_NONE) p->position += count;
  return status;
}

// Reads at the storage's cursor and reports the bytes delivered. Reads of a property ask for no
// byte swapping, so data arrives in stored order.
omfErr_t StdRead(omfStream_t s, omfUInt32 count, void* data, omfUInt32* bytesRead) {
  if (data == nullptr) return OM_ERR_NULL_DATA_ADDRESS;
  if (bytesRead == nullptr) return OM_ERR_NULL_PARAM;
  *bytesRead = 0;
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    CMSize got = r->read(r->stream, data, 1, count);
    *bytesRead = static_cast<omfUInt32>(got);
    return got < count ? OM_ERR_END_OF_FILE : OM_ERR_NONE;
  }
  PropertyStorage* p = Prop(s);
  omfErr_t status = OMReadProp(s->dataFile, p->object, p->prop, p->position, OMNoSwab, p->type,
                               static_cast<omfInt32>(count), data);
  if (status == OM_ERR_NONE) {
    *bytesRead = count;
    p->position += count;
    return OM_ERR_NONE;
  }
  // Past the end: deliver what the value still holds.
  omfInt64 length = 0;
  // A property read that fails may only have asked for too much. With a length of 100, a position
  // of 90 and a count of 20, the 10 remaining bytes are read and the answer is OM_ERR_END_OF_DATA.
  if (OMLengthProp(s->dataFile, p->object, p->prop, p->type, 0, &length) != OM_ERR_NONE) length = 0;
  omfInt64 available = length > p->position ? length - p->position : 0;
  // Enough bytes were there, so the end was not the cause and the first error is the one to
  // report.
  if (available >= count) return status;
  if (available > 0 && OMReadProp(s->dataFile, p->object, p->prop, p->position, OMNoSwab, p->type,
                                  static_cast<omfInt32>(available), data) == OM_ERR_NONE) {
    *bytesRead = static_cast<omfUInt32>(available);
    p->position += available;
  }
  return OM_ERR_END_OF_DATA;
}

// For a property this only notes the offset for the next read or write; the property itself is not
// touched.
omfErr_t StdSeek(omfStream_t s, omfInt64 position) {
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    r->setPos(r->stream, static_cast<CMSize>(position), 0);
    return OM_ERR_NONE;
  }
  Prop(s)->position = position;
  return OM_ERR_NONE;
}

omfErr_t StdLength(omfStream_t s, omfInt64* length) {
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    // Asking for the size may move the file's cursor, so the place is kept and restored
    // afterwards.
    CMSize here = r->getPos(r->stream);
    *length = static_cast<omfInt64>(r->size(r->stream));
    r->setPos(r->stream, here, 0);
    return OM_ERR_NONE;
  }
  PropertyStorage* p = Prop(s);
  return OMLengthProp(s->dataFile, p->object, p->prop, p->type, 0, length);
}

omfErr_t StdTruncate(omfStream_t s, omfInt64 position) {
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    // A handler package without truncation still reads and writes raw
    // files; only cutting them short is refused.
    if (r->truncate == nullptr) return OM_ERR_NOT_IMPLEMENTED;
    return r->truncate(r->stream, static_cast<CMSize>(position)) ? OM_ERR_NONE
                                                                 : OM_ERR_CONTAINER_ERROR;
  }
  PropertyStorage* p = Prop(s);
  return OMTruncateProp(s->dataFile, p->object, p->prop, p->type, position);
}

omfErr_t StdClose(omfStream_t s) {
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    if (r != nullptr) {
      // CloseStream closes the files and frees the reference record.
      r->close(r->stream);
      delete r;
    }
  } else {
    delete Prop(s);
  }
  s->procData = nullptr;
  return OM_ERR_NONE;
}

// A raw file is media from its first byte, so its cursor already is the file offset. A property's
// bytes may lie anywhere in the container, so the toolkit works the offset out.
omfErr_t StdFilePos(omfStream_t s, omfInt64* offset) {
  if (IsRaw(s)) {
    RawStorage* r = Raw(s);
    *offset = static_cast<omfInt64>(r->getPos(r->stream));
    return OM_ERR_NONE;
  }
  PropertyStorage* p = Prop(s);
  return OMGetPropertyFileOffset(s->dataFile, p->object, p->prop, p->position, p->type, offset);
}

omfErr_t StdNumSegments(omfStream_t s, omfInt32* count) {
  if (IsRaw(s)) {
    *count = 1;
    return OM_ERR_NONE;
  }
  PropertyStorage* p = Prop(s);
  return OMGetNumPropertySegments(s->dataFile, p->object, p->prop, p->type, count);
}

// A raw file counts as one segment, from 0 to its full length, whatever the index.
omfErr_t StdSegmentInfo(omfStream_t s, omfInt32 index, omfInt64* start, omfInt64* length) {
  if (IsRaw(s)) {
    *start = 0;
    return StdLength(s, length);
  }
  PropertyStorage* p = Prop(s);
  return OMGetPropertySegmentInfo(s->dataFile, p->object, p->prop, p->type, index, start, length);
}

// The entries are matched by position, so their order has to follow the members of
// omfStreamCallbacks.
const omfStreamCallbacks kStandardPackage = {
    {nullptr, nullptr, nullptr},
    StdOpen,
    StdWrite,
    StdRead,
    StdSeek,
    StdLength,
    StdTruncate,
    StdClose,
    StdFilePos,
    StdNumSegments,
    StdSegmentInfo,
};

// The handle test comes first because the second test goes through the file's session.
omfErr_t CheckMediaFile(omfHdl_t file) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (!file->session->mediaLayerReady) return OM_ERR_MEDIA_NOT_INIT;
  return OM_ERR_NONE;
}

}  // namespace

extern "C" {

// Copies the caller's set into the file's record, so the caller's struct need not outlive the
// call. Streams already open keep the copy they took when opened; only later opens see the change.
omfErr_t omfsSetStreamCallbacks(omfHdl_t file, const omfStreamCallbacks* callbacks) {
  omfErr_t status = CheckMediaFile(file);
  if (status == OM_ERR_NONE && callbacks == nullptr) status = OM_ERR_NULL_PARAM;
  omfInterchangeFileRec* rec = status == OM_ERR_NONE ? omfmFileRecord(file) : nullptr;
  if (status == OM_ERR_NONE && rec == nullptr) status = OM_ERR_NO_MEMORY;
  if (status != OM_ERR_NONE) {
    omfRegErrDebug(omfsIsFileHandle(file) ? file : nullptr, status, kStreamSource, __LINE__);
    return status;
  }
  rec->streamCallbacks = *callbacks;
  rec->streamCallbacksSet = 1;
  return OM_ERR_NONE;
}

omfErr_t omfsSetStdStreamCallbacks(omfHdl_t file) {
  omfErr_t status = omfsSetStreamCallbacks(file, &kStandardPackage);
  if (status != OM_ERR_NONE) return status;
  // The next open installs the standard package again.
  omfmFileRecord(file)->streamCallbacksSet = 0;
  return OM_ERR_NONE;
}

omfErr_t omfmStreamOpen(omfHdl_t file, omfHdl_t dataFile, omfStream_t stream, omfObject_t object,
                        omfProperty_t prop, omfType_t type) {
  if (stream == nullptr) return RaiseOnStream(nullptr, OM_ERR_NULL_PARAM, __LINE__);
  if (!omfsIsFileHandle(file) || !omfsIsFileHandle(dataFile))
    return RaiseOnStream(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfInterchangeFileRec* rec = omfmFileRecord(file);
  if (rec == nullptr) return OM_ERR_NO_MEMORY;
  // A file that was given no callbacks gets the standard package on its first open.
  if (!rec->streamCallbacksSet) {
    rec->streamCallbacks = kStandardPackage;
    rec->streamCallbacksSet = 1;
  }
  if (rec->streamCallbacks.open == nullptr) {
    omfRegErrDebug(file, OM_ERR_NULL_STREAM_CALLBACK, kStreamSource, __LINE__);
    return OM_ERR_NULL_STREAM_CALLBACK;
  }
  // Tested before the record is reset, since the reset would lose the only pointers to a live
  // buffer and storage record. It also means a new record must be zeroed before its first open, or
  // leftover values look like an open stream.
  if (stream->buffer != nullptr || stream->procData != nullptr) {
    omfRegErrDebug(file, OM_ERR_STREAM_REOPENED, kStreamSource, __LINE__);
    return OM_ERR_STREAM_REOPENED;
  }
  *stream = omfStreamRec();
  stream->cb = rec->streamCallbacks;
  stream->mainFile = file;
  stream->dataFile = dataFile;
  stream->memFormat.mediaKind = file->nilKind;
  stream->fileFormat.mediaKind = file->nilKind;
  // Having no buffer is not an error: bufferSize stays 0, and reads and writes of one byte or more
  // then go straight to the callbacks.
  stream->buffer = static_cast<char*>(std::malloc(kOmStreamBufferSize));
  stream->bufferSize = stream->buffer != nullptr ? kOmStreamBufferSize : 0;
  omfErr_t status = stream->cb.open(stream, object, prop, type);
  if (status != OM_ERR_NONE) {
    // Not opened: nothing stays allocated, so the record can be opened again.
    std::free(stream->buffer);
    stream->buffer = nullptr;
    stream->bufferSize = 0;
    stream->procData = nullptr;
    return RaiseOnStream(stream, status, __LINE__);
  }
  // Set last, so a record whose open failed is never marked as open.
  stream->cookie = omfx::kStreamMagic;
  return OM_ERR_NONE;
}

omfErr_t omfmStreamClose(omfStream_t stream) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (stream->cb.close == nullptr || stream->cb.truncate == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  // A failed flush returns with the buffer and storage still in place, so no waiting bytes are
  // lost and the close can be tried again.
  omfErr_t status = Flush(stream);
  if (status != OM_ERR_NONE) return PassOnStream(stream, status, __LINE__);
  std::free(stream->buffer);
  stream->buffer = nullptr;
  stream->bufferSize = 0;
  omfmStreamFreeSwabs(stream);
  status = stream->cb.close(stream);
  if (status != OM_ERR_NONE) return PassOnStream(stream, status, __LINE__);
  stream->procData = nullptr;
  stream->cookie = 0;
  return OM_ERR_NONE;
}

// Reads count bytes at the stream's position. Requests that fit the buffer are served from it,
// larger ones go directly into the caller's memory. The position moves only when the full count
// was delivered; after a short read bytesRead tells how much arrived and the position stays.
omfErr_t omfmStreamRead(omfStream_t stream, omfUInt32 count, void* data, omfUInt32* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (stream->cb.read == nullptr || stream->cb.length == nullptr || stream->cb.seek == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  if (data == nullptr) return RaiseOnStream(stream, OM_ERR_NULL_BUFFER, __LINE__);
  stream->numReads++;
  omfErr_t status = OM_ERR_NONE;
  // Waiting bytes are stored first, so the read can see what was just written and the buffer is
  // free for read-ahead.
  if (stream->state == kStreamStateWrite && (status = Flush(stream)) != OM_ERR_NONE)
    return PassOnStream(stream, status, __LINE__);
  stream->state = kStreamStateRead;
  omfInt64 pos = stream->position;

  if (count <= stream->bufferSize) {
    // The whole request must lie in the buffer. If it holds bytes 900 to 999, 40 bytes at 960 end
    // exactly at its limit and are copied, while 41 bytes there cause a refill starting at 960.
    bool inside = stream->validBytes > 0 && pos >= stream->bufferStart &&
                  pos + count <= stream->bufferStart + stream->validBytes;
    if (inside) {
      std::memcpy(data, stream->buffer + (pos - stream->bufferStart), count);
      stream->numBufferedReads++;
    } else {
      Flush(stream);
      stream->state = kStreamStateRead;
      omfInt64 length = 0;
      if ((status = stream->cb.length(stream, &length)) != OM_ERR_NONE)
        return PassOnStream(stream, status, __LINE__);
      // A position past the end reads nothing rather than a negative count.
      omfInt64 fill = length - pos;
      // The fill is cut to what the stream still holds and to the buffer. With a length of 1000, a
      // position of 900 and a 4096-byte buffer, 100 bytes are asked for; a request for 60 leaves
      // 40 as read-ahead, one for 150 ends in OM_ERR_END_OF_FILE.
      if (fill < 0) fill = 0;
      if (fill > stream->bufferSize) fill = stream->bufferSize;
      omfUInt32 got = 0;
      if (fill > 0) {
        if ((status = stream->cb.seek(stream, pos)) != OM_ERR_NONE)
          return PassOnStream(stream, status, __LINE__);
        status = stream->cb.read(stream, static_cast<omfUInt32>(fill), stream->buffer, &got);
        // The two end codes are no failure at this point: got holds what arrived, and the
        // comparison with count below decides whether it was enough.
        if (status != OM_ERR_NONE && status != OM_ERR_END_OF_FILE && status != OM_ERR_END_OF_DATA)
          return PassOnStream(stream, status, __LINE__);
      }
      stream->bufferStart = pos;
      stream->validBytes = got;
      if (count > got) {
        if (got > 0) std::memcpy(data, stream->buffer, got);
        if (bytesRead != nullptr) *bytesRead = got;
        return RaiseOnStream(stream, OM_ERR_END_OF_FILE, __LINE__);
      }
      std::memcpy(data, stream->buffer, count);
    }
  } else {
    // The storage may stand past the position after read-ahead, so it is sought first. The buffer
    // is left alone, as its bytes still match the storage.
    if ((status = stream->cb.seek(stream, pos)) != OM_ERR_NONE)
      return PassOnStream(stream, status, __LINE__);
    omfUInt32 got = 0;
    status = stream->cb.read(stream, count, data, &got);
    if (status != OM_ERR_NONE) {
      if (bytesRead != nullptr) *bytesRead = got;
      return PassOnStream(stream, status, __LINE__);
    }
  }
  stream->position = pos + count;
  if (bytesRead != nullptr) *bytesRead = count;
  return OM_ERR_NONE;
}

// Gathers small writes in the buffer and stores them when the next one would not fit, on a seek,
// on a read or at close. A storage error can therefore surface in a later call than the write that
// supplied the bytes.
omfErr_t omfmStreamWrite(omfStream_t stream, omfUInt32 count, const void* data) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (stream->cb.write == nullptr || stream->cb.seek == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  if (data == nullptr) return RaiseOnStream(stream, OM_ERR_NULL_BUFFER, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  if (stream->state == kStreamStateRead) Flush(stream);  // drops the read-ahead
  if (stream->blockingSize != 0) {
    omfInt64 length = 0;
    if ((status = omfmStreamGetLength(stream, &length)) != OM_ERR_NONE)
      return PassOnStream(stream, status, __LINE__);
    // A write that reaches or passes the end first lays down blockingSize zero bytes from the
    // position, so the stream grows in larger blocks. With a length of 1000, 10 bytes at 990
    // trigger this and 9 do not. The length includes waiting bytes, so buffered writes are
    // counted.
    if (stream->position + count >= length) {
      if ((status = ZeroFill(stream)) != OM_ERR_NONE) return PassOnStream(stream, status, __LINE__);
      // The fill left the storage past the zeros; the stream goes back so that the data overwrites
      // them.
      if ((status = omfmStreamSeek(stream, stream->position)) != OM_ERR_NONE)
        return PassOnStream(stream, status, __LINE__);
    }
  }
  stream->state = kStreamStateWrite;
  stream->numWrites++;
  // The sum is taken in 64 bits so that a very large count cannot wrap and seem to fit. With a
  // 4096-byte buffer holding 4000 bytes, a write of 200 stores the 4000 first and then starts the
  // buffer anew.
  if (count + static_cast<omfUInt64>(stream->validBytes) > stream->bufferSize) {
    if ((status = Flush(stream)) != OM_ERR_NONE) return PassOnStream(stream, status, __LINE__);
    stream->state = kStreamStateWrite;
  }
  if (count <= stream->bufferSize) {
    if (stream->buffer == nullptr) return RaiseOnStream(stream, OM_ERR_NULL_BUFFER, __LINE__);
    // The first bytes fix where the buffer belongs. Later ones can simply be appended, because a
    // seek or a read flushes waiting bytes first, so the position stays at bufferStart plus
    // validBytes.
    if (stream->validBytes == 0) stream->bufferStart = stream->position;
    std::memcpy(stream->buffer + stream->validBytes, data, count);
    stream->validBytes += count;
    stream->numBufferedWrites++;
  } else {
    // Too large for the buffer, which the flush above has already emptied, so the bytes reach
    // storage in the order they were written.
    if ((status = stream->cb.seek(stream, stream->position)) != OM_ERR_NONE ||
        (status = stream->cb.write(stream, count, data)) != OM_ERR_NONE)
      return PassOnStream(stream, status, __LINE__);
  }
  stream->position += count;
  return OM_ERR_NONE;
}

// Moves both the logical position and the storage's cursor. Waiting writes are always stored
// first, even when the target is the current position, since the buffer can hold only one unbroken
// run.
omfErr_t omfmStreamSeek(omfStream_t stream, omfInt64 position) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (stream->cb.seek == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  // Read-ahead survives a seek within it, its end included, so short moves back and forth need no
  // new storage read.
  bool keep = stream->state == kStreamStateRead && position >= stream->bufferStart &&
              position <= stream->bufferStart + stream->validBytes;
  if (!keep && (status = Flush(stream)) != OM_ERR_NONE)
    return PassOnStream(stream, status, __LINE__);
  stream->position = position;
  if ((status = stream->cb.seek(stream, position)) != OM_ERR_NONE)
    return PassOnStream(stream, status, __LINE__);
  return OM_ERR_NONE;
}

omfErr_t omfmStreamSeekRelative(omfStream_t stream, omfInt32 offset) {
  // Checked here as well as in omfmStreamSeek, because the position is read from the record before
  // that call.
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  return omfmStreamSeek(stream, stream->position + offset);
}

omfErr_t omfmStreamSeekShort(omfStream_t stream, omfUInt32 position) {
  return omfmStreamSeek(stream, static_cast<omfInt64>(position));
}

omfErr_t omfmStreamGetPosition(omfStream_t stream, omfInt64* position) {
  if (position == nullptr) return OM_ERR_NULL_PARAM;
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  *position = stream->position;
  return OM_ERR_NONE;
}

// For callers with 32-bit positions: 4294967295 is the last one that fits. One byte further gives
// OM_ERR_TRUNCATION and leaves the output unset.
omfErr_t omfmStreamGetShortPosition(omfStream_t stream, omfUInt32* position) {
  omfInt64 pos = 0;
  omfErr_t status = omfmStreamGetPosition(stream, &pos);
  if (status != OM_ERR_NONE) return status;
  if (pos < 0 || pos > static_cast<omfInt64>(UINT32_MAX))
    return RaiseOnStream(stream, OM_ERR_TRUNCATION, __LINE__);
  *position = static_cast<omfUInt32>(pos);
  return OM_ERR_NONE;
}

// With 1000 bytes stored and 50 waiting from 990 the answer is 1040; waiting bytes that lie wholly
// inside the stored range do not change it.
omfErr_t omfmStreamGetLength(omfStream_t stream, omfInt64* length) {
  if (length == nullptr) return OM_ERR_NULL_PARAM;
  *length = 0;
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  omfErr_t status = StorageLength(stream, length);
  if (status != OM_ERR_NONE) return PassOnStream(stream, status, __LINE__);
  // Bytes still waiting in the write buffer are part of the stream.
  if (stream->state == kStreamStateWrite && stream->bufferStart + stream->validBytes > *length)
    *length = stream->bufferStart + stream->validBytes;
  return OM_ERR_NONE;
}

// A length that cannot be had also answers 0, so a loop that runs while this holds stops on an
// error just as it does at the end.
omfBool omfmStreamPosBeforeEnd(omfStream_t stream, omfInt64 position) {
  omfInt64 length = 0;
  if (omfmStreamGetLength(stream, &length) != OM_ERR_NONE) return 0;
  return position < length;
}

omfErr_t omfmStreamGetFilePos(omfStream_t stream, omfInt64* offset) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (offset == nullptr) return OM_ERR_NULL_PARAM;
  if (stream->cb.filePos == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  return PassOnStream(stream, stream->cb.filePos(stream, offset), __LINE__);
}

omfErr_t omfmStreamGetNumSegments(omfStream_t stream, omfInt32* count) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  if (stream->cb.numSegments == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  return PassOnStream(stream, stream->cb.numSegments(stream, count), __LINE__);
}

omfErr_t omfmStreamGetSegmentInfo(omfStream_t stream, omfInt32 index, omfInt64* start,
                                  omfInt64* length) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  if (start == nullptr || length == nullptr) return OM_ERR_NULL_PARAM;
  if (stream->cb.segmentInfo == nullptr)
    return RaiseOnStream(stream, OM_ERR_NULL_STREAM_CALLBACK, __LINE__);
  return PassOnStream(stream, stream->cb.segmentInfo(stream, index, start, length), __LINE__);
}

// Only notes the format on the record; bytes already in the buffer are neither converted nor
// dropped.
omfErr_t omfmStreamSetMemFormat(omfStream_t stream, omfStreamFormat_t format) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  stream->memFormat = format;
  return OM_ERR_NONE;
}

omfErr_t omfmStreamSetFileFormat(omfStream_t stream, omfStreamFormat_t format, omfBool swapBytes) {
  if (!omfx::IsOpen(stream)) return RaiseOnStream(stream, OM_ERR_STREAM_NOT_OPEN, __LINE__);
  stream->fileFormat = format;
  stream->swapBytes = swapBytes;
  return OM_ERR_NONE;
}

}  // extern "C"
