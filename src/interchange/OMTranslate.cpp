#include "interchange/OMTranslate.h"

#include "interchange/OMFrameLayout.h"

#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "omTranslate.cpp";
constexpr omfUInt32 kStreamMagic = OMF_FOURCC('S', 'T', 'R', 'M');
enum { kLinkBufferSize = 10240 };

omfErr_t Raise(omfStream_t s, omfErr_t code, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(s != nullptr && omfsIsFileHandle(s->mainFile) ? s->mainFile : nullptr, code,
                   kSource, line);
  return code;
}

bool IsOpen(omfStream_t s) { return s != nullptr && s->cookie == kStreamMagic; }
omfSwabRec_t* Chain(omfStream_t s) { return static_cast<omfSwabRec_t*>(s->swab); }

bool FormatsSet(omfStream_t s) {
  omfHdl_t file = s->mainFile;
  return s->memFormat.mediaKind != file->nilKind && s->fileFormat.mediaKind != file->nilKind &&
         s->memFormat.mediaKind != nullptr && s->fileFormat.mediaKind != nullptr;
}

// ---- sound ----

struct Audio {
  omfInt32 format = kOmfSignedMagnitude;
  omfInt32 bits = 0;
  omfRational_t rate = {0, 1};
};

void ParseAudio(const void* list, Audio* a) {
  for (auto* op = static_cast<const omfAudioMemOp_t*>(list); op != nullptr && op->opcode != 0;
       op++) {
    if (op->opcode == kOmfSampleSize)
      a->bits = op->operand.sampleSize;
    else if (op->opcode == kOmfSampleRate)
      a->rate = op->operand.sampleRate;
    else if (op->opcode == kOmfSampleFormat)
      a->format = op->operand.format;
  }
}

bool SameAudio(const Audio& x, const Audio& y) {
  return x.format == y.format && x.bits == y.bits &&
         omfInt64(x.rate.numerator) * y.rate.denominator ==
             omfInt64(y.rate.numerator) * x.rate.denominator;
}

// The two sides of a stream: the file's, then the memory's over it (the
// memory list names only what differs).
void StreamAudio(omfStream_t s, Audio* file, Audio* memory) {
  ParseAudio(s->fileFormat.description, file);
  *memory = *file;
  ParseAudio(s->memFormat.description, memory);
}

// Samples of the file side are in the file's byte order: big-endian when
// the stream's swap flag says so (AIFC), little-endian otherwise (WAVE).
// The memory side is in the machine's.
bool FileBigEndian(omfStream_t s) { return s->swapBytes != 0; }
constexpr bool kHostBig = std::endian::native == std::endian::big;

omfUInt32 ReadSample(const uint8_t* p, int bytes, bool big) {
  omfUInt32 v = 0;
  for (int i = 0; i < bytes; i++)
    v |= omfUInt32(p[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return v;
}

void WriteSample(uint8_t* p, int bytes, bool big, omfUInt32 v) {
  for (int i = 0; i < bytes; i++)
    p[big ? i : bytes - 1 - i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

omfErr_t TranslateAudio(omfStream_t s, omfSwabDesc_t* src, omfSwabDesc_t* dst) {
  Audio file, memory;
  StreamAudio(s, &file, &memory);
  bool fromFile = src->format.description == s->fileFormat.description;
  const Audio& a = fromFile ? file : memory;
  const Audio& b = fromFile ? memory : file;
  bool srcBig = fromFile ? FileBigEndian(s) : kHostBig;
  bool dstBig = fromFile ? kHostBig : FileBigEndian(s);
  if (a.bits <= 0 || b.bits <= 0)
    return OM_ERR_ZERO_SAMPLE_SIZE;
  int sb = (a.bits + 7) / 8, db = (b.bits + 7) / 8;
  if (SameAudio(a, b)) {
    if (srcBig != dstBig && sb != 1 && sb != 2 && sb != 4)
      return OM_ERR_AUDIO_SAMPLE_SIZE_CONVERSION;
    omfUInt32 n = src->byteCount;
    std::memmove(dst->buffer, src->buffer, n);
    if (srcBig != dstBig)
      for (omfUInt32 i = 0; i + omfUInt32(sb) <= n; i += omfUInt32(sb))
        std::reverse(static_cast<uint8_t*>(dst->buffer) + i,
                     static_cast<uint8_t*>(dst->buffer) + i + sb);
    dst->byteCount = n;
    return OM_ERR_NONE;
  }
  if ((reinterpret_cast<uintptr_t>(src->buffer) & 3) != 0 ||
      (reinterpret_cast<uintptr_t>(dst->buffer) & 3) != 0)
    return OM_ERR_BUFFER_NOT_ALIGNED;
  if (a.bits % 8 != 0 || b.bits % 8 != 0 || a.bits > 32 || b.bits > 32)
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  omfInt64 ra = omfInt64(a.rate.numerator) * b.rate.denominator;
  omfInt64 rb = omfInt64(a.rate.denominator) * b.rate.numerator;
  omfInt64 repeat = 1, step = 1;
  if (ra <= 0 || rb <= 0)
    return OM_ERR_RATE_TRANSLATION;
  if (ra < rb) {
    if (rb % ra != 0)
      return OM_ERR_RATE_TRANSLATION;
    repeat = rb / ra;
  } else {
    if (ra % rb != 0)
      return OM_ERR_RATE_TRANSLATION;
    step = ra / rb;
  }
  if (src->byteCount % omfUInt32(sb) != 0)
    return OM_ERR_PARTIAL_BYTE_TRANSFER;
  omfInt64 samples = src->byteCount / sb;
  omfInt64 out = 0;
  auto* from = static_cast<const uint8_t*>(src->buffer);
  auto* to = static_cast<uint8_t*>(dst->buffer);
  omfUInt32 half = omfUInt32(1) << (a.bits - 1);
  omfUInt32 srcMask = a.bits == 32 ? 0xFFFFFFFFu : (omfUInt32(1) << a.bits) - 1;
  for (omfInt64 i = 0; i < samples; i += step) {
    omfUInt32 v = ReadSample(from + i * sb, sb, srcBig);
    if (a.format != b.format)
      v = (b.format == kOmfOffsetBinary ? v + half : v - half) & srcMask;
    for (omfInt64 r = 0; r < repeat; r++, out++)
      WriteSample(to + out * db, db, dstBig, v);
  }
  dst->byteCount = omfUInt32(out * db);
  return OM_ERR_NONE;
}

// ---- pictures ----

struct Picture {
  omfInt32 pixelBits = 0;
  char letters[8] = {};
  omfUInt8 sizes[8] = {};
  omfInt32 layout = 0, width = 0; // frame layout (code 2), stored width (code 4)
  omfInt32 lineMap[2] = {0, 0};
  bool lineMapGiven = false;
};

void ParsePicture(const void* list, Picture* p) {
  for (auto* op = static_cast<const omfVideoMemOp_t*>(list); op != nullptr && op->opcode != 0;
       op++) {
    if (op->opcode == 2)
      p->layout = op->operand[0];
    else if (op->opcode == 4)
      p->width = op->operand[2];
    else if (op->opcode == 12) {
      p->lineMap[0] = op->operand[0];
      p->lineMap[1] = op->operand[1];
      p->lineMapGiven = true;
    } else if (op->opcode == 7)
      p->pixelBits = op->operand[0];
    else if (op->opcode == 16)
      std::memcpy(p->letters, op->operand, sizeof p->letters);
    else if (op->opcode == 17) {
      std::memcpy(p->sizes, op->operand, sizeof p->sizes);
      p->pixelBits = 0;
      for (omfUInt8 b : p->sizes)
        p->pixelBits += b;
    }
  }
}

void StreamPicture(omfStream_t s, Picture* file, Picture* memory) {
  ParsePicture(s->fileFormat.description, file);
  *memory = *file;
  ParsePicture(s->memFormat.description, memory);
}

int Components(const Picture& p) {
  int n = 0;
  while (n < 8 && p.letters[n] != 0)
    n++;
  return n;
}

omfErr_t TranslatePicture(omfStream_t s, omfSwabDesc_t* src, omfSwabDesc_t* dst) {
  Picture file, memory;
  StreamPicture(s, &file, &memory);
  bool fromFile = src->format.description == s->fileFormat.description;
  const Picture& a = fromFile ? file : memory;
  const Picture& b = fromFile ? memory : file;
  // Another frame layout first, on whole lines of the source's pixels; the
  // component order after, pixel by pixel.
  std::vector<uint8_t> reshaped;
  omfSwabDesc_t staged = *src;
  if (a.layout != 0 && b.layout != 0 && !omfx::SameFrameLayout(a.layout, b.layout)) {
    // The top field comes first (line 1) when the line map says so.
    bool topFirst = a.lineMapGiven && (a.layout == 2 || a.layout == 4)
                        ? a.lineMap[0] >= a.lineMap[1]
                        : a.lineMapGiven;
    if (a.pixelBits <= 0 || a.pixelBits % 8 != 0 || a.width <= 0)
      return OM_ERR_MEMORY_FORMAT_TRANSLATION;
    if (omfErr_t e = omfx::ConvertFrameLayout(static_cast<const uint8_t*>(src->buffer),
                                              src->byteCount, size_t(a.width) * a.pixelBits / 8,
                                              a.layout, b.layout, topFirst, &reshaped))
      return e;
    staged.buffer = reshaped.data();
    staged.byteCount = omfUInt32(reshaped.size());
    src = &staged;
  }
  int na = Components(a), nb = Components(b);
  if (na == 0 || nb == 0) {
    std::memmove(dst->buffer, src->buffer, src->byteCount);
    dst->byteCount = src->byteCount;
    return OM_ERR_NONE;
  }
  for (int i = 0; i < na; i++)
    if (a.sizes[i] != 8)
      return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  for (int i = 0; i < nb; i++)
    if (b.sizes[i] != 8)
      return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  if (src->byteCount % omfUInt32(na) != 0)
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  omfUInt32 pixels = src->byteCount / omfUInt32(na);
  int map[8];
  for (int j = 0; j < nb; j++) {
    map[j] = -1;
    for (int i = 0; i < na; i++)
      if (a.letters[i] == b.letters[j])
        map[j] = i;
  }
  std::vector<uint8_t> out(size_t(pixels) * size_t(nb));
  auto* from = static_cast<const uint8_t*>(src->buffer);
  for (omfUInt32 p = 0; p < pixels; p++)
    for (int j = 0; j < nb; j++)
      out[size_t(p) * size_t(nb) + size_t(j)] = map[j] < 0 ? 0 : from[size_t(p) * size_t(na) + size_t(map[j])];
  std::memcpy(dst->buffer, out.data(), out.size());
  dst->byteCount = omfUInt32(out.size());
  return OM_ERR_NONE;
}

// The checks of the first link that translates a stream's data, and the
// bytes a chunk of the moving side may hold so that the other side, after
// translation (widening ones grow), still fits the link's buffer: a whole
// number of words.
omfErr_t TranslationChunk(omfStream_t stream, const omfSwabRec_t* link, omfInt32 direction,
                          omfUInt32* chunk, int line) {
  if (link->translate == nullptr)
    return Raise(stream, OM_ERR_MISSING_SWAP_PROC, line);
  if (link->bufferSize % 4 != 0)
    return Raise(stream, OM_ERR_BAD_SWAB_SIZE, line);
  *chunk = link->bufferSize;
  omfUInt32 grown = 0;
  omfmStreamTranslateSize(stream, *chunk, direction, &grown);
  while (grown > link->bufferSize && *chunk > 4) {
    *chunk /= 2;
    omfmStreamTranslateSize(stream, *chunk, direction, &grown);
  }
  *chunk &= ~3u;
  return OM_ERR_NONE;
}

} // namespace

extern "C" {

omfErr_t omfmStdTranslate(omfStream_t stream, omfSwabDesc_t* source, omfSwabDesc_t* destination,
                          omfBool) {
  if (!IsOpen(stream) || source == nullptr || destination == nullptr)
    return OM_ERR_NULL_PARAM;
  omfHdl_t file = stream->mainFile;
  if (source->format.mediaKind == file->soundKind)
    return Raise(stream, TranslateAudio(stream, source, destination), __LINE__);
  if (source->format.mediaKind == file->pictureKind)
    return Raise(stream, TranslatePicture(stream, source, destination), __LINE__);
  destination->byteCount = 0;
  return OM_ERR_NONE;
}

omfErr_t omfmStdTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                              omfUInt32* result) {
  *result = 0;
  if (!FormatsSet(stream))
    return OM_ERR_FORMAT_NOT_SET;
  omfHdl_t file = stream->mainFile;
  omfInt64 n = 0;
  if (stream->fileFormat.mediaKind == file->soundKind) {
    Audio f, m;
    StreamAudio(stream, &f, &m);
    omfInt64 fb = (f.bits + 7) / 8, mb = (m.bits + 7) / 8;
    omfInt64 rm = omfInt64(m.rate.numerator) * f.rate.denominator;
    omfInt64 rf = omfInt64(m.rate.denominator) * f.rate.numerator;
    if (rm == rf || rm <= 0 || rf <= 0)
      rm = rf = 1;
    omfInt64 num = direction == 1 ? omfInt64(count) * rf * fb : omfInt64(count) * rm * mb;
    omfInt64 den = direction == 1 ? rm * mb : rf * fb;
    n = den == 0 ? 0 : num / den;
  } else if (stream->fileFormat.mediaKind == file->pictureKind) {
    Picture f, m;
    StreamPicture(stream, &f, &m);
    omfInt64 fb = Components(f) > 0 ? Components(f) : 1, mb = Components(m) > 0 ? Components(m) : 1;
    if (Components(f) == 0 || Components(m) == 0)
      fb = mb = 1;
    n = direction == 1 ? omfInt64(count) * fb / mb : omfInt64(count) * mb / fb;
    if (f.layout != 0 && m.layout != 0)
      n = direction == 1 ? omfx::FrameLayoutBytes(n, m.layout, f.layout)
                         : omfx::FrameLayoutBytes(n, f.layout, m.layout);
  } else {
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  }
  if (n > 0xFFFFFFFFll)
    return OM_ERR_TRUNCATION;
  *result = omfUInt32(n);
  return OM_ERR_NONE;
}

omfErr_t omfmStdTranslateQuery(omfStream_t stream, omfBool* needsWork) {
  *needsWork = 0;
  omfHdl_t file = stream->mainFile;
  if (stream->fileFormat.mediaKind != stream->memFormat.mediaKind)
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  if (stream->fileFormat.mediaKind == file->soundKind) {
    Audio f, m;
    StreamAudio(stream, &f, &m);
    *needsWork = !SameAudio(f, m) || (FileBigEndian(stream) != kHostBig && f.bits > 8);
  } else if (stream->fileFormat.mediaKind == file->pictureKind) {
    Picture f, m;
    StreamPicture(stream, &f, &m);
    *needsWork = std::memcmp(f.letters, m.letters, sizeof f.letters) != 0 ||
                 (f.layout != 0 && m.layout != 0 && !omfx::SameFrameLayout(f.layout, m.layout));
  }
  return OM_ERR_NONE;
}

omfErr_t omfmStreamSetSwabProcs(omfStream_t stream, omfSwabTranslateProc_t translate,
                                omfSwabSizeProc_t size, omfSwabQueryProc_t query) {
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  omfSwabRec_t* link = Chain(stream);
  if (link == nullptr) {
    link = static_cast<omfSwabRec_t*>(std::calloc(1, sizeof(omfSwabRec_t)));
    char* buffer = static_cast<char*>(std::malloc(kLinkBufferSize));
    if (link == nullptr || buffer == nullptr) {
      std::free(link);
      std::free(buffer);
      return Raise(stream, OM_ERR_NO_MEMORY, __LINE__);
    }
    link->buffer = buffer;
    link->bufferSize = kLinkBufferSize;
    stream->swab = link;
  }
  link->active = 1;
  link->translate = translate;
  link->size = size;
  link->query = query;
  return OM_ERR_NONE;
}

omfErr_t omfmStreamSetSwabBufSize(omfStream_t stream, omfUInt32 size) {
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  omfSwabRec_t* link = Chain(stream);
  if (link == nullptr)
    return Raise(stream, OM_ERR_NULL_PARAM, __LINE__);
  omfUInt32 rounded = (size + 3) & ~3u;
  char* buffer = static_cast<char*>(std::malloc(rounded > 0 ? rounded : 4));
  if (buffer == nullptr)
    return Raise(stream, OM_ERR_NO_MEMORY, __LINE__);
  std::free(link->buffer);
  link->buffer = buffer;
  link->bufferSize = rounded;
  return OM_ERR_NONE;
}

void omfmStreamFreeSwabs(omfStream_t stream) {
  if (stream == nullptr)
    return;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr;) {
    omfSwabRec_t* next = link->next;
    std::free(link->buffer);
    std::free(link);
    link = next;
  }
  stream->swab = nullptr;
}

omfBool omfmStreamNeedsTranslation(omfStream_t stream) {
  if (!IsOpen(stream) || !FormatsSet(stream))
    return 0;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    omfBool work = 0;
    if (link->active && link->query != nullptr && link->query(stream, &work) == OM_ERR_NONE &&
        work)
      return 1;
  }
  return 0;
}

omfErr_t omfmStreamTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                                 omfUInt32* result) {
  if (result == nullptr)
    return OM_ERR_NULL_PARAM;
  *result = count;
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  if (!FormatsSet(stream))
    return Raise(stream, OM_ERR_FORMAT_NOT_SET, __LINE__);
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    if (!link->active || link->size == nullptr)
      continue;
    omfUInt32 next = 0;
    if (omfErr_t e = link->size(stream, *result, direction, &next))
      return Raise(stream, e, __LINE__);
    *result = next;
  }
  return OM_ERR_NONE;
}

omfErr_t omfmStreamTranslate(omfStream_t stream, omfSwabDesc_t* source,
                             omfSwabDesc_t* destination, omfBool swapBytes) {
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    if (!link->active)
      continue;
    if (link->translate == nullptr)
      return Raise(stream, OM_ERR_MISSING_SWAP_PROC, __LINE__);
    if (omfErr_t e = link->translate(stream, source, destination, swapBytes))
      return e;
  }
  return OM_ERR_NONE;
}

omfErr_t omfmStreamReadTranslated(omfStream_t stream, omfUInt32 fileBytes, omfUInt32 destSize,
                                  void* destination, omfUInt32* bytesProduced) {
  if (bytesProduced != nullptr)
    *bytesProduced = 0;
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  if (!omfmStreamNeedsTranslation(stream)) {
    omfUInt32 got = 0;
    omfErr_t status = omfmStreamRead(stream, destSize < fileBytes ? destSize : fileBytes,
                                     destination, &got);
    if (bytesProduced != nullptr)
      *bytesProduced = got;
    return status;
  }
  omfUInt32 memory = 0;
  if (omfErr_t e = omfmStreamTranslateSize(stream, fileBytes, 0, &memory))
    return e;
  if (memory > destSize)
    return Raise(stream, OM_ERR_SMALL_BUFFER, __LINE__);
  omfSwabRec_t* link = Chain(stream);
  omfUInt32 chunk = 0;
  if (omfErr_t e = TranslationChunk(stream, link, 0, &chunk, __LINE__))
    return e;
  std::vector<char> out(link->bufferSize);
  auto* to = static_cast<char*>(destination);
  omfUInt32 produced = 0;
  omfErr_t held = OM_ERR_NONE;
  for (omfUInt32 done = 0; done < fileBytes && held == OM_ERR_NONE;) {
    omfUInt32 want = fileBytes - done < chunk ? fileBytes - done : chunk;
    omfUInt32 got = 0;
    omfErr_t status = omfmStreamRead(stream, want, link->buffer, &got);
    if (status == OM_ERR_END_OF_FILE || status == OM_ERR_END_OF_DATA)
      held = status;
    else if (status != OM_ERR_NONE)
      return status;
    if (got == 0)
      break;
    omfSwabDesc_t src = {stream->fileFormat, link->buffer, got};
    omfSwabDesc_t dst = {stream->memFormat, out.data(), 0};
    if ((status = link->translate(stream, &src, &dst, stream->swapBytes)) != OM_ERR_NONE)
      return status;
    if (produced + dst.byteCount > destSize)
      return Raise(stream, OM_ERR_SMALL_BUFFER, __LINE__);
    std::memcpy(to + produced, out.data(), dst.byteCount);
    produced += dst.byteCount;
    done += got;
  }
  if (bytesProduced != nullptr)
    *bytesProduced = produced;
  return held;
}

omfErr_t omfmStreamWriteTranslated(omfStream_t stream, omfUInt32 memBytes, omfUInt32 sourceSize,
                                   const void* source) {
  if (!IsOpen(stream))
    return OM_ERR_STREAM_NOT_OPEN;
  if (memBytes > sourceSize)
    return Raise(stream, OM_ERR_SMALL_BUFFER, __LINE__);
  if (!omfmStreamNeedsTranslation(stream))
    return omfmStreamWrite(stream, memBytes, source);
  omfSwabRec_t* link = Chain(stream);
  omfUInt32 chunk = 0;
  if (omfErr_t e = TranslationChunk(stream, link, 1, &chunk, __LINE__))
    return e;
  std::vector<char> in(chunk);
  auto* from = static_cast<const char*>(source);
  for (omfUInt32 done = 0; done < memBytes;) {
    omfUInt32 c = memBytes - done < chunk ? memBytes - done : chunk;
    std::memcpy(in.data(), from + done, c);
    omfSwabDesc_t src = {stream->memFormat, in.data(), c};
    omfSwabDesc_t dst = {stream->fileFormat, link->buffer, 0};
    omfErr_t status = link->translate(stream, &src, &dst, stream->swapBytes);
    if (status == OM_ERR_NONE)
      status = omfmStreamWrite(stream, dst.byteCount, link->buffer);
    if (status != OM_ERR_NONE)
      return status;
    done += c;
  }
  return OM_ERR_NONE;
}

} // extern "C"
