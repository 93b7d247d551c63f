/*
 * Converts sound samples and picture pixels between the format a media stream stores and the
 * format its caller works in. A stream owns a chain of links, each with a work buffer and
 * procedures to query, size and translate; a link has to be installed before translated reads or
 * writes convert anything. Those two entry points first ask whether translation is needed, then
 * derive a chunk size that fits the link's buffer, and then move the data chunk by chunk through
 * the first link. The standard procedures work out both formats afresh from the stream's
 * description lists on each call, so no conversion state is carried between chunks.
 */
#include "interchange/OMTranslate.h"

#include "interchange/OMFrameLayout.h"
#include "interchange/OMLocal.h"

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

constexpr const char* kTranslateSource = "omTranslate.cpp";
// A multiple of four, as TranslationChunk demands of any link buffer.
enum { kLinkBufferSize = 10240 };

// Hands the code back unchanged so that callers can return the call itself. The error is
// registered only when the stream still has a valid main file to register it with.
omfErr_t RaiseOnTranslated(omfStream_t s, omfErr_t code, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(s != nullptr && omfsIsFileHandle(s->mainFile) ? s->mainFile : nullptr, code,
                   kTranslateSource, line);
  return code;
}

omfSwabRec_t* Chain(omfStream_t s) { return static_cast<omfSwabRec_t*>(s->swab); }

// A side counts as unset both when its kind is the file's nil kind and when it is a null pointer.
bool FormatsSet(omfStream_t s) {
  omfHdl_t file = s->mainFile;
  return s->memFormat.mediaKind != file->nilKind && s->fileFormat.mediaKind != file->nilKind &&
         s->memFormat.mediaKind != nullptr && s->fileFormat.mediaKind != nullptr;
}

// ---- sound ----

struct Audio {
  // These defaults stand when a list leaves a value out. Zero bits makes TranslateAudio refuse the
  // data, and the 0/1 rate fails its rate check once the two sides differ.
  omfInt32 format = kOmfSignedMagnitude;
  omfInt32 bits = 0;
  omfRational_t rate = {0, 1};
};

// The list ends at opcode 0 and may be null. Values not named keep what `a` already holds, which
// lets StreamAudio lay one list over another; a repeated opcode takes the last value.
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

// Rates are compared as fractions by cross multiplication, so 48000/1 equals 96000/2. The products
// are 64-bit because two 32-bit terms can overflow 32 bits.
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

// Index i runs from the most significant byte down, whatever the storage order. Little-endian
// bytes 34 12 (hex) read p[1] first, shifted by 8, then p[0], giving 0x1234. The result is not
// sign-extended; ConvertSamples does that.
omfUInt32 ReadSample(const uint8_t* p, int bytes, bool big) {
  omfUInt32 v = 0;
  for (int i = 0; i < bytes; i++)
    v |= omfUInt32(p[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return v;
}

void WriteSample(uint8_t* p, int bytes, bool big, omfUInt32 v) {
  for (int i = 0; i < bytes; i++) p[big ? i : bytes - 1 - i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

// Sample loops over 16 bytes at a time, in the compiler's portable vector
// types (plain SIMD registers): a sample loop byte by byte, or even sample
// by sample, costs several times the conversion itself. In place or between
// separate buffers; buffers that overlap at different places take the
// general loop.
typedef uint8_t Lanes8 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(16)));
typedef uint32_t Lanes32 __attribute__((vector_size(16)));

// Maps a sample type to its 16-byte vector. The general template has no body, so a type without a
// specialization fails to compile.
template <class T>
struct LanesOf;
template <>
struct LanesOf<uint8_t> {
  using Type = Lanes8;
};
template <>
struct LanesOf<uint16_t> {
  using Type = Lanes16;
};
template <>
struct LanesOf<uint32_t> {
  using Type = Lanes32;
};

// Byte order turned within each sample, for one sample or a vector of them.
template <class V>
V SwapBytes(V v) {
  // Shifts work within each lane, so bits pushed out of one sample don't reach its neighbour.
  if constexpr (sizeof(v[0]) == 1)
    return v;
  else if constexpr (sizeof(v[0]) == 2)
    return V((v << 8) | (v >> 8));
  else
    return V((v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24));
}
// Single samples take these overloads, which win over the template; its v[0] would not compile for
// a plain integer. The tail loop of ChangeBlocks depends on them.
inline uint8_t SwapBytes(uint8_t v) { return v; }
inline uint16_t SwapBytes(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
inline uint32_t SwapBytes(uint32_t v) { return __builtin_bswap32(v); }

// A sample (or vector of samples) turned around, moved by half the range
// (at full width adding and taking away half are the same), and turned
// again, as asked.
template <class T, bool SwapIn, bool Shift, bool SwapOut, class V>
V Change(V v) {
  // The shift is arithmetic and needs the value in machine order, hence a swap before it for
  // foreign input and one after it for foreign output. For 16 bits it adds 0x8000 and wraps:
  // 0x0000 becomes 0x8000, and 0x8000 becomes 0x0000.
  if constexpr (SwapIn) v = SwapBytes(v);
  if constexpr (Shift) v = V(v + T(T(1) << (8 * sizeof(T) - 1)));
  if constexpr (SwapOut) v = SwapBytes(v);
  return v;
}

template <class T, bool SwapIn, bool Shift, bool SwapOut>
void ChangeBlocks(const uint8_t* from, uint8_t* to, omfUInt32 count) {
  using V = typename LanesOf<T>::Type;
  constexpr omfUInt32 kLanes = sizeof(V) / sizeof(T);
  omfUInt32 i = 0;
  // Each turn handles two vectors, 32 bytes: 32, 16 or 8 samples for one-, two- or four-byte
  // types. The copies go through memcpy because the pointers need not be aligned to 16 bytes.
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    V a, b;
    std::memcpy(&a, from + i * sizeof(T), sizeof a);
    std::memcpy(&b, from + i * sizeof(T) + sizeof a, sizeof b);
    a = Change<T, SwapIn, Shift, SwapOut>(a);
    b = Change<T, SwapIn, Shift, SwapOut>(b);
    std::memcpy(to + i * sizeof(T), &a, sizeof a);
    std::memcpy(to + i * sizeof(T) + sizeof a, &b, sizeof b);
  }
  // The samples left over from the last full pair of vectors go one at a time through the same
  // Change.
  for (; i < count; i++) {
    T v;
    std::memcpy(&v, from + i * sizeof(T), sizeof(T));
    v = Change<T, SwapIn, Shift, SwapOut>(v);
    std::memcpy(to + i * sizeof(T), &v, sizeof(T));
  }
}

// False when the buffers overlap at different places.
template <class T, bool SwapIn, bool Shift, bool SwapOut>
bool ChangeSamples(const uint8_t* from, uint8_t* to, omfUInt32 count) {
  omfUInt32 n = count * omfUInt32(sizeof(T));
  // Exactly the same place is fine, since a block is loaded before it is stored back. With a
  // partial overlap, storing one block could destroy source samples not yet read, so nothing is
  // touched and the caller must use its own fallback.
  if (from != to && from + n > to && to + n > from) return false;
  ChangeBlocks<T, SwapIn, Shift, SwapOut>(from, to, count);
  return true;
}

template <class T>
bool ChangeSamples(const uint8_t* from, uint8_t* to, omfUInt32 count, bool swapIn, bool shift,
                   bool swapOut) {
  // Without a shift, one swap gives the same result whether it is asked for on the way in or out,
  // so a single instance serves both. Two swaps or none would be a plain copy: that returns false
  // with nothing written.
  if (!shift) return swapIn != swapOut && ChangeSamples<T, true, false, false>(from, to, count);
  if (swapIn && swapOut) return ChangeSamples<T, true, true, true>(from, to, count);
  if (swapIn) return ChangeSamples<T, true, true, false>(from, to, count);
  if (swapOut) return ChangeSamples<T, false, true, true>(from, to, count);
  return ChangeSamples<T, false, true, false>(from, to, count);
}

// The conversion loop, made once for every pair of sample sizes so that
// the reads and writes of a sample's bytes unroll: reading byte by byte in
// a loop of a size known only at run time cost far more than the
// conversion itself.
struct Conversion {
  // The loop writes forward from the start, so the two buffers must be separate when the output is
  // larger than the input.
  const uint8_t* from;
  uint8_t* to;
  // `step` is how far the source advances per sample taken, `repeat` how often that sample is
  // written. TranslateAudio leaves at least one of them at 1.
  omfInt64 samples, step, repeat;
  bool srcBig, dstBig, changeFormat, toOffset;
  // `half` is 2^(bits-1) and `srcMask` the low bits of the source width: 0x80 and 0xFF for 8 bits.
  omfUInt32 half, srcMask;
  // The source's sign bit when a signed value widens (it fills the new high
  // bits), else 0.
  omfUInt32 signBit;
};

// Returns the number of samples written, not bytes. Rate changes only drop or duplicate samples: a
// step of 2 keeps samples 0, 2, 4 and so on, with no filtering between them.
template <int SB, int DB>
omfInt64 ConvertSamples(const Conversion& c) {
  omfInt64 out = 0;
  for (omfInt64 i = 0; i < c.samples; i += c.step) {
    omfUInt32 v =
        c.srcBig ? ReadSample(c.from + i * SB, SB, true) : ReadSample(c.from + i * SB, SB, false);
    // The mask brings the sum back to the source width. For 8 bits, signed 0xFF (-1) becomes 0x17F
    // and then 0x7F in offset binary; offset 0x80 becomes 0.
    if (c.changeFormat) v = (c.toOffset ? v + c.half : v - c.half) & c.srcMask;
    // Sign extension without a branch, done after the format change so that it sees the signed
    // value. With signBit 0x80, 0xFE turns into 0x7E and then 0xFFFFFFFE, which is -2 at any wider
    // width; 0x05 comes out unchanged. A signBit of 0 leaves v alone.
    v = (v ^ c.signBit) - c.signBit;
    for (omfInt64 r = 0; r < c.repeat; r++, out++) {
      if (c.dstBig)
        WriteSample(c.to + out * DB, DB, true, v);
      else
        WriteSample(c.to + out * DB, DB, false, v);
    }
  }
  return out;
}

// Second half of the dispatch: Convert fixes the source width and this the destination width. Both
// treat anything but 1 to 3 as four bytes, so widths must already be limited to 1 to 4, as
// TranslateAudio does.
template <int SB>
omfInt64 ConvertFrom(const Conversion& c, int db) {
  switch (db) {
    case 1:
      return ConvertSamples<SB, 1>(c);
    case 2:
      return ConvertSamples<SB, 2>(c);
    case 3:
      return ConvertSamples<SB, 3>(c);
    default:
      return ConvertSamples<SB, 4>(c);
  }
}

omfInt64 Convert(const Conversion& c, int sb, int db) {
  switch (sb) {
    case 1:
      return ConvertFrom<1>(c, db);
    case 2:
      return ConvertFrom<2>(c, db);
    case 3:
      return ConvertFrom<3>(c, db);
    default:
      return ConvertFrom<4>(c, db);
  }
}

omfErr_t TranslateAudio(omfStream_t s, omfSwabDesc_t* src, omfSwabDesc_t* dst) {
  Audio file, memory;
  StreamAudio(s, &file, &memory);
  // Direction is told by pointer identity: the source descriptor must carry the very description
  // pointer held in the stream's file format. A copy of the list with equal contents would be
  // taken for the memory side.
  bool fromFile = src->format.description == s->fileFormat.description;
  const Audio& a = fromFile ? file : memory;
  const Audio& b = fromFile ? memory : file;
  bool srcBig = fromFile ? FileBigEndian(s) : kHostBig;
  bool dstBig = fromFile ? kHostBig : FileBigEndian(s);
  if (a.bits <= 0 || b.bits <= 0) return OM_ERR_ZERO_SAMPLE_SIZE;
  // Sizes round up to whole bytes, so a 12-bit sample occupies two.
  int sb = (a.bits + 7) / 8, db = (b.bits + 7) / 8;
  // Equal formats need at most a byte swap, and this path has no alignment or whole-sample
  // requirement. If the byte order also matches, any sample width is simply copied.
  if (SameAudio(a, b)) {
    if (srcBig != dstBig && sb != 1 && sb != 2 && sb != 4)
      return OM_ERR_AUDIO_SAMPLE_SIZE_CONVERSION;
    omfUInt32 n = src->byteCount;
    auto* from = static_cast<const uint8_t*>(src->buffer);
    auto* to = static_cast<uint8_t*>(dst->buffer);
    omfUInt32 whole = n / omfUInt32(sb);
    bool done = false;
    if (srcBig != dstBig && sb == 2)
      done = ChangeSamples<uint16_t>(from, to, whole, true, false, false);
    else if (srcBig != dstBig && sb == 4)
      done = ChangeSamples<uint32_t>(from, to, whole, true, false, false);
    if (done) {
      // A trailing partial sample stays as it is.
      if (from != to)
        std::memmove(to + whole * omfUInt32(sb), from + whole * omfUInt32(sb),
                     n - whole * omfUInt32(sb));
    } else {
      // Reached when no swap is needed, for one-byte samples, or when ChangeSamples refused
      // overlapping buffers. Copying first with memmove copes with overlap; the bytes are then
      // reversed inside the destination, stopping before any trailing partial sample.
      std::memmove(to, from, n);
      if (srcBig != dstBig)
        for (omfUInt32 i = 0; i + omfUInt32(sb) <= n; i += omfUInt32(sb))
          std::reverse(to + i, to + i + sb);
    }
    dst->byteCount = n;
    return OM_ERR_NONE;
  }
  // From here on both buffers must start on a four-byte boundary, even for narrower samples.
  if ((reinterpret_cast<uintptr_t>(src->buffer) & 3) != 0 ||
      (reinterpret_cast<uintptr_t>(dst->buffer) & 3) != 0)
    return OM_ERR_BUFFER_NOT_ALIGNED;
  if (a.bits % 8 != 0 || b.bits % 8 != 0 || a.bits > 32 || b.bits > 32)
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  // ra : rb is the source rate to the destination rate, over a common denominator. Only whole
  // ratios pass: 24000 to 48000 gives repeat 2, 48000 to 24000 gives step 2, and 44100 to 48000 is
  // refused because 48000 % 44100 is not 0.
  omfInt64 ra = omfInt64(a.rate.numerator) * b.rate.denominator;
  omfInt64 rb = omfInt64(a.rate.denominator) * b.rate.numerator;
  omfInt64 repeat = 1, step = 1;
  if (ra <= 0 || rb <= 0) return OM_ERR_RATE_TRANSLATION;
  if (ra < rb) {
    if (rb % ra != 0) return OM_ERR_RATE_TRANSLATION;
    repeat = rb / ra;
  } else {
    if (ra % rb != 0) return OM_ERR_RATE_TRANSLATION;
    step = ra / rb;
  }
  if (src->byteCount % omfUInt32(sb) != 0) return OM_ERR_PARTIAL_BYTE_TRANSFER;
  // Three-byte samples are left out because there is no three-byte lane type. Equal byte widths
  // mean equal bit widths here, since both were checked to be multiples of 8.
  if (step == 1 && repeat == 1 && sb == db && a.format != b.format && sb != 3) {
    // Same width, another format: the vector loops.
    auto* from = static_cast<const uint8_t*>(src->buffer);
    auto* to = static_cast<uint8_t*>(dst->buffer);
    omfUInt32 count = src->byteCount / omfUInt32(sb);
    // The vector code shifts in machine order, so each side is swapped only where it differs from
    // the machine.
    bool swapIn = srcBig != kHostBig, swapOut = dstBig != kHostBig;
    bool done = sb == 1   ? ChangeSamples<uint8_t>(from, to, count, false, true, false)
                : sb == 2 ? ChangeSamples<uint16_t>(from, to, count, swapIn, true, swapOut)
                          : ChangeSamples<uint32_t>(from, to, count, swapIn, true, swapOut);
    // On overlap nothing has been written yet, so falling through to the general loop starts from
    // intact data.
    if (done) {
      dst->byteCount = count * omfUInt32(db);
      return OM_ERR_NONE;
    }
  }
  Conversion c;
  c.from = static_cast<const uint8_t*>(src->buffer);
  c.to = static_cast<uint8_t*>(dst->buffer);
  c.samples = src->byteCount / sb;
  c.step = step;
  c.repeat = repeat;
  c.srcBig = srcBig;
  c.dstBig = dstBig;
  c.changeFormat = a.format != b.format;
  c.toOffset = b.format == kOmfOffsetBinary;
  c.half = omfUInt32(1) << (a.bits - 1);
  // 32 bits is handled apart because shifting a 32-bit value by 32 is undefined in C++.
  c.srcMask = a.bits == 32 ? 0xFFFFFFFFu : (omfUInt32(1) << a.bits) - 1;
  // Sign extension applies only when the destination is signed and wider. Offset binary samples
  // have no sign to spread, so their new high bytes are zero.
  c.signBit = b.format == kOmfSignedMagnitude && b.bits > a.bits ? c.half : 0;
  omfInt64 out = Convert(c, sb, db);
  dst->byteCount = omfUInt32(out * db);
  return OM_ERR_NONE;
}

// ---- pictures ----

struct Picture {
  // `letters` names one component per pixel position and ends at a zero byte unless all eight are
  // used; `sizes` holds the bits of each. `lineMapGiven` tells a map of 0, 0 from no map at all.
  omfInt32 pixelBits = 0;
  char letters[8] = {};
  omfUInt8 sizes[8] = {};
  omfInt32 layout = 0, width = 0;  // frame layout (code 2), stored width (code 4)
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
      // The total is recomputed from the component sizes, so 8, 8, 8 gives 24. It replaces an
      // earlier pixel size in the list, while a later one would replace it in turn.
      std::memcpy(p->sizes, op->operand, sizeof p->sizes);
      p->pixelBits = 0;
      for (omfUInt8 b : p->sizes) p->pixelBits += b;
    }
  }
}

// The memory side starts as a copy of the file side, so a memory list that gives no frame layout
// inherits the file's and causes no reshaping.
void StreamPicture(omfStream_t s, Picture* file, Picture* memory) {
  ParsePicture(s->fileFormat.description, file);
  *memory = *file;
  ParsePicture(s->memFormat.description, memory);
}

int Components(const Picture& p) {
  int n = 0;
  while (n < 8 && p.letters[n] != 0) n++;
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
  // A shallow copy of the descriptor, so that pointing it at the reshaped bytes leaves the
  // caller's source descriptor alone.
  omfSwabDesc_t staged = *src;
  // A layout of 0 means not given, and reshaping needs both. For layouts 2 and 4 a given line map
  // is compared, so 1, 0 is top first and 0, 1 is not; for other layouts the presence of a map
  // decides.
  if (a.layout != 0 && b.layout != 0 && !omfx::SameFrameLayout(a.layout, b.layout)) {
    // The top field comes first (line 1) when the line map says so.
    bool topFirst = a.lineMapGiven && (a.layout == 2 || a.layout == 4)
                        ? a.lineMap[0] >= a.lineMap[1]
                        : a.lineMapGiven;
    // The line length in bytes is computed from these two, so pixels must be whole bytes: 720
    // pixels of 16 bits make lines of 1440 bytes.
    if (a.pixelBits <= 0 || a.pixelBits % 8 != 0 || a.width <= 0)
      return OM_ERR_MEMORY_FORMAT_TRANSLATION;
    if (omfErr_t e = omfx::ConvertFrameLayout(static_cast<const uint8_t*>(src->buffer),
                                              src->byteCount, size_t(a.width) * a.pixelBits / 8,
                                              a.layout, b.layout, topFirst, &reshaped))
      return e;
    // `reshaped` owns these bytes and is declared outside the block, so they outlive it for the
    // component pass below.
    staged.buffer = reshaped.data();
    staged.byteCount = omfUInt32(reshaped.size());
    src = &staged;
  }
  int na = Components(a), nb = Components(b);
  // Without component lists on both sides there is nothing to reorder, and the bytes, reshaped or
  // not, pass through.
  if (na == 0 || nb == 0) {
    std::memmove(dst->buffer, src->buffer, src->byteCount);
    dst->byteCount = src->byteCount;
    return OM_ERR_NONE;
  }
  for (int i = 0; i < na; i++)
    if (a.sizes[i] != 8) return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  for (int i = 0; i < nb; i++)
    if (b.sizes[i] != 8) return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  if (src->byteCount % omfUInt32(na) != 0) return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  omfUInt32 pixels = src->byteCount / omfUInt32(na);
  // map[j] is the source position of destination component j, or -1 if the source lacks it, which
  // is written as 0. From RGB to BGRA the map is 2, 1, 0, -1, so the pixel 10 20 30 becomes 30 20
  // 10 0. If a source letter repeats, its last position is used.
  int map[8];
  for (int j = 0; j < nb; j++) {
    map[j] = -1;
    for (int i = 0; i < na; i++)
      if (a.letters[i] == b.letters[j]) map[j] = i;
  }
  // Built apart from the destination, so the result is right even if source and destination share
  // a buffer.
  std::vector<uint8_t> out(size_t(pixels) * size_t(nb));
  auto* from = static_cast<const uint8_t*>(src->buffer);
  for (omfUInt32 p = 0; p < pixels; p++)
    for (int j = 0; j < nb; j++)
      out[size_t(p) * size_t(nb) + size_t(j)] =
          map[j] < 0 ? 0 : from[size_t(p) * size_t(na) + size_t(map[j])];
  std::memcpy(dst->buffer, out.data(), out.size());
  dst->byteCount = omfUInt32(out.size());
  return OM_ERR_NONE;
}

// The bytes a chunk of the moving side (the file's when reading, 0, the
// memory's when writing) is made of: a whole number of words and of sound
// samples, so that no sample is cut between two chunks (three-byte samples
// make it twelve).
omfUInt32 ChunkUnit(omfStream_t stream, omfInt32 direction) {
  // Anything but sound needs only whole words. For samples of 1, 2 or 4 bytes the unit is also 4.
  if (stream->fileFormat.mediaKind != stream->mainFile->soundKind) return 4;
  Audio file, memory;
  StreamAudio(stream, &file, &memory);
  omfInt32 bits = direction == 0 ? file.bits : memory.bits;
  omfUInt32 bytes = bits > 0 ? omfUInt32(bits + 7) / 8 : 1;
  return bytes % 4 == 0 ? bytes : bytes % 2 == 0 ? 4 : 4 * bytes;
}

// The checks of the first link that translates a stream's data, and the
// bytes a chunk of the moving side may hold so that the other side, after
// translation (widening ones grow), still fits the link's buffer.
omfErr_t TranslationChunk(omfStream_t stream, const omfSwabRec_t* link, omfInt32 direction,
                          omfUInt32* chunk, int line) {
  // Only the link passed in is checked, which is the one the read and write loops call.
  if (link->translate == nullptr) return RaiseOnTranslated(stream, OM_ERR_MISSING_SWAP_PROC, line);
  if (link->bufferSize % 4 != 0) return RaiseOnTranslated(stream, OM_ERR_BAD_SWAB_SIZE, line);
  const omfUInt32 unit = ChunkUnit(stream, direction);
  *chunk = link->bufferSize;
  omfUInt32 grown = 0;
  omfmStreamTranslateSize(stream, *chunk, direction, &grown);
  // Halves until the translated size fits. With a 10240-byte buffer, reading 16-bit samples into
  // 32-bit ones grows to 20480, so the chunk drops to 5120.
  while (grown > link->bufferSize && *chunk > unit) {
    *chunk /= 2;
    omfmStreamTranslateSize(stream, *chunk, direction, &grown);
  }
  *chunk -= *chunk % unit;
  // Measured again because the chunk was just rounded down to the unit: 24-bit into 32-bit goes
  // from 5120 to 5112 bytes, which grow to 6816. A buffer smaller than one unit leaves a chunk of
  // 0, refused here since the callers' loops could not advance with it.
  omfmStreamTranslateSize(stream, *chunk, direction, &grown);
  if (*chunk == 0 || grown > link->bufferSize)
    return RaiseOnTranslated(stream, OM_ERR_BAD_SWAB_SIZE, line);
  return OM_ERR_NONE;
}

}  // namespace

extern "C" {

// The byte order argument is ignored: the sound code takes the order from the stream's own swap
// flag.
omfErr_t omfmStdTranslate(omfStream_t stream, omfSwabDesc_t* source, omfSwabDesc_t* destination,
                          omfBool) {
  if (!omfx::IsOpen(stream) || source == nullptr || destination == nullptr)
    return OM_ERR_NULL_PARAM;
  omfHdl_t file = stream->mainFile;
  if (source->format.mediaKind == file->soundKind)
    return RaiseOnTranslated(stream, TranslateAudio(stream, source, destination), __LINE__);
  if (source->format.mediaKind == file->pictureKind)
    return RaiseOnTranslated(stream, TranslatePicture(stream, source, destination), __LINE__);
  destination->byteCount = 0;
  return OM_ERR_NONE;
}

omfErr_t omfmStdTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                              omfUInt32* result) {
  *result = 0;
  if (!FormatsSet(stream)) return OM_ERR_FORMAT_NOT_SET;
  omfHdl_t file = stream->mainFile;
  omfInt64 n = 0;
  if (stream->fileFormat.mediaKind == file->soundKind) {
    Audio f, m;
    StreamAudio(stream, &f, &m);
    omfInt64 fb = (f.bits + 7) / 8, mb = (m.bits + 7) / 8;
    // rm : rf is the memory rate to the file rate. Equal or unusable rates count as 1 : 1.
    omfInt64 rm = omfInt64(m.rate.numerator) * f.rate.denominator;
    omfInt64 rf = omfInt64(m.rate.denominator) * f.rate.numerator;
    if (rm == rf || rm <= 0 || rf <= 0) rm = rf = 1;
    // Multiplies before dividing to keep precision. Reading 1000 bytes of 16-bit sound at 24000
    // into 32 bits at 48000 gives 1000 * 48000 * 4 / (24000 * 2) = 4000. A side with no sample
    // size yields 0.
    omfInt64 num = direction == 1 ? omfInt64(count) * rf * fb : omfInt64(count) * rm * mb;
    omfInt64 den = direction == 1 ? rm * mb : rf * fb;
    n = den == 0 ? 0 : num / den;
  } else if (stream->fileFormat.mediaKind == file->pictureKind) {
    Picture f, m;
    StreamPicture(stream, &f, &m);
    // The component count doubles as bytes per pixel, since TranslatePicture accepts only 8-bit
    // components: 300 bytes of RGB make 400 of RGBA. If either side has no components the ratio is
    // 1, matching the plain copy there.
    omfInt64 fb = Components(f) > 0 ? Components(f) : 1, mb = Components(m) > 0 ? Components(m) : 1;
    if (Components(f) == 0 || Components(m) == 0) fb = mb = 1;
    n = direction == 1 ? omfInt64(count) * fb / mb : omfInt64(count) * mb / fb;
    if (f.layout != 0 && m.layout != 0)
      n = direction == 1 ? omfx::FrameLayoutBytes(n, m.layout, f.layout)
                         : omfx::FrameLayoutBytes(n, f.layout, m.layout);
  } else {
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  }
  // The result stays 0 when the size does not fit in 32 bits.
  if (n > 0xFFFFFFFFll) return OM_ERR_TRUNCATION;
  *result = omfUInt32(n);
  return OM_ERR_NONE;
}

omfErr_t omfmStdTranslateQuery(omfStream_t stream, omfBool* needsWork) {
  *needsWork = 0;
  omfHdl_t file = stream->mainFile;
  // Sound cannot become picture or the reverse. omfmStreamNeedsTranslation takes this error as no
  // work to do.
  if (stream->fileFormat.mediaKind != stream->memFormat.mediaKind)
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  // Byte order alone calls for work only above 8 bits, as a single byte has no order.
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

// Replaces the procedures of the first link, creating it if the stream has none. An existing link
// keeps its buffer, and so any size set before.
omfErr_t omfmStreamSetSwabProcs(omfStream_t stream, omfSwabTranslateProc_t translate,
                                omfSwabSizeProc_t size, omfSwabQueryProc_t query) {
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  omfSwabRec_t* link = Chain(stream);
  if (link == nullptr) {
    // calloc leaves `next` null, so the new link ends the chain. It is attached to the stream only
    // once both allocations have succeeded; free accepts whichever pointer is null.
    link = static_cast<omfSwabRec_t*>(std::calloc(1, sizeof(omfSwabRec_t)));
    char* buffer = static_cast<char*>(std::malloc(kLinkBufferSize));
    if (link == nullptr || buffer == nullptr) {
      std::free(link);
      std::free(buffer);
      return RaiseOnTranslated(stream, OM_ERR_NO_MEMORY, __LINE__);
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

// Needs a link already installed by omfmStreamSetSwabProcs. Buffer pointers taken earlier become
// invalid.
omfErr_t omfmStreamSetSwabBufSize(omfStream_t stream, omfUInt32 size) {
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  omfSwabRec_t* link = Chain(stream);
  if (link == nullptr) return RaiseOnTranslated(stream, OM_ERR_NULL_PARAM, __LINE__);
  // Rounds up to a multiple of four, so 10 becomes 12. For 0 a small block is still allocated, as
  // malloc(0) may return null, but the recorded size stays 0 and translation then refuses the
  // link.
  omfUInt32 rounded = (size + 3) & ~3u;
  char* buffer = static_cast<char*>(std::malloc(rounded > 0 ? rounded : 4));
  if (buffer == nullptr) return RaiseOnTranslated(stream, OM_ERR_NO_MEMORY, __LINE__);
  // The old buffer goes only after the new one exists, so running out of memory leaves the link
  // usable.
  std::free(link->buffer);
  link->buffer = buffer;
  link->bufferSize = rounded;
  return OM_ERR_NONE;
}

void omfmStreamFreeSwabs(omfStream_t stream) {
  if (stream == nullptr) return;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr;) {
    // Read before the link is freed. Clearing the stream's pointer at the end makes a second call
    // harmless.
    omfSwabRec_t* next = link->next;
    std::free(link->buffer);
    std::free(link);
    link = next;
  }
  stream->swab = nullptr;
}

// One active link that reports work is enough. A query that fails counts as no work, so the data
// then passes through untranslated.
omfBool omfmStreamNeedsTranslation(omfStream_t stream) {
  if (!omfx::IsOpen(stream) || !FormatsSet(stream)) return 0;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    omfBool work = 0;
    if (link->active && link->query != nullptr && link->query(stream, &work) == OM_ERR_NONE && work)
      return 1;
  }
  return 0;
}

// Sizes are chained: the output count of one active link is the input count of the next. With no
// such link the count comes back as it went in.
omfErr_t omfmStreamTranslateSize(omfStream_t stream, omfUInt32 count, omfInt32 direction,
                                 omfUInt32* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = count;
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  if (!FormatsSet(stream)) return RaiseOnTranslated(stream, OM_ERR_FORMAT_NOT_SET, __LINE__);
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    if (!link->active || link->size == nullptr) continue;
    omfUInt32 next = 0;
    if (omfErr_t e = link->size(stream, *result, direction, &next))
      return RaiseOnTranslated(stream, e, __LINE__);
    *result = next;
  }
  return OM_ERR_NONE;
}

omfErr_t omfmStreamTranslate(omfStream_t stream, omfSwabDesc_t* source, omfSwabDesc_t* destination,
                             omfBool swapBytes) {
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  for (omfSwabRec_t* link = Chain(stream); link != nullptr; link = link->next) {
    if (!link->active) continue;
    if (link->translate == nullptr)
      return RaiseOnTranslated(stream, OM_ERR_MISSING_SWAP_PROC, __LINE__);
    // A procedure's error is returned as it is, without registering it here; omfmStdTranslate has
    // already done so for its own.
    if (omfErr_t e = link->translate(stream, source, destination, swapBytes)) return e;
  }
  return OM_ERR_NONE;
}

omfErr_t omfmStreamReadTranslated(omfStream_t stream, omfUInt32 fileBytes, omfUInt32 destSize,
                                  void* destination, omfUInt32* bytesProduced) {
  if (bytesProduced != nullptr) *bytesProduced = 0;
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  // Without translation both byte counts mean the same thing, so the read is simply limited to the
  // smaller.
  if (!omfmStreamNeedsTranslation(stream)) {
    omfUInt32 got = 0;
    omfErr_t status =
        omfmStreamRead(stream, destSize < fileBytes ? destSize : fileBytes, destination, &got);
    if (bytesProduced != nullptr) *bytesProduced = got;
    return status;
  }
  // The whole request is measured before anything is read, so a destination that is too small is
  // reported with the stream position unmoved.
  omfUInt32 memory = 0;
  if (omfErr_t e = omfmStreamTranslateSize(stream, fileBytes, 0, &memory)) return e;
  if (memory > destSize) return RaiseOnTranslated(stream, OM_ERR_SMALL_BUFFER, __LINE__);
  omfSwabRec_t* link = Chain(stream);
  omfUInt32 chunk = 0;
  if (omfErr_t e = TranslationChunk(stream, link, 0, &chunk, __LINE__)) return e;
  // Two buffers are needed: the link's receives raw file bytes and this one the translated ones.
  // TranslationChunk has made sure the latter fit in bufferSize.
  std::vector<char> out(link->bufferSize);
  auto* to = static_cast<char*>(destination);
  omfUInt32 produced = 0;
  // Holds an end-of-file or end-of-data status while the bytes that did arrive are still
  // translated and delivered; the loop then ends and the status is returned.
  omfErr_t held = OM_ERR_NONE;
  for (omfUInt32 done = 0; done < fileBytes && held == OM_ERR_NONE;) {
    omfUInt32 want = fileBytes - done < chunk ? fileBytes - done : chunk;
    omfUInt32 got = 0;
    omfErr_t status = omfmStreamRead(stream, want, link->buffer, &got);
    if (status == OM_ERR_END_OF_FILE || status == OM_ERR_END_OF_DATA)
      held = status;
    else if (status != OM_ERR_NONE)
      return status;
    // A read that yields nothing would never advance `done`.
    if (got == 0) break;
    // Passing the stream's own format keeps its description pointer, by which the standard
    // procedures recognise the direction.
    omfSwabDesc_t src = {stream->fileFormat, link->buffer, got};
    omfSwabDesc_t dst = {stream->memFormat, out.data(), 0};
    if ((status = link->translate(stream, &src, &dst, stream->swapBytes)) != OM_ERR_NONE)
      return status;
    // Checked against what was really produced, before copying, since the earlier figure was only
    // a forecast.
    if (produced + dst.byteCount > destSize)
      return RaiseOnTranslated(stream, OM_ERR_SMALL_BUFFER, __LINE__);
    std::memcpy(to + produced, out.data(), dst.byteCount);
    produced += dst.byteCount;
    // `done` counts file bytes and `produced` memory bytes; they drift apart whenever the
    // translation changes size.
    done += got;
  }
  if (bytesProduced != nullptr) *bytesProduced = produced;
  return held;
}

// memBytes counts bytes in the memory format; what reaches the stream may be more or less.
omfErr_t omfmStreamWriteTranslated(omfStream_t stream, omfUInt32 memBytes, omfUInt32 sourceSize,
                                   const void* source) {
  if (!omfx::IsOpen(stream)) return OM_ERR_STREAM_NOT_OPEN;
  if (memBytes > sourceSize) return RaiseOnTranslated(stream, OM_ERR_SMALL_BUFFER, __LINE__);
  if (!omfmStreamNeedsTranslation(stream)) return omfmStreamWrite(stream, memBytes, source);
  omfSwabRec_t* link = Chain(stream);
  omfUInt32 chunk = 0;
  if (omfErr_t e = TranslationChunk(stream, link, 1, &chunk, __LINE__)) return e;
  // Each chunk is copied here first because the caller's data is const while a descriptor's buffer
  // is not, and because the caller's pointer may lack the four-byte alignment that sound
  // conversion needs.
  std::vector<char> in(chunk);
  auto* from = static_cast<const char*>(source);
  for (omfUInt32 done = 0; done < memBytes;) {
    omfUInt32 c = memBytes - done < chunk ? memBytes - done : chunk;
    std::memcpy(in.data(), from + done, c);
    omfSwabDesc_t src = {stream->memFormat, in.data(), c};
    omfSwabDesc_t dst = {stream->fileFormat, link->buffer, 0};
    omfErr_t status = link->translate(stream, &src, &dst, stream->swapBytes);
    // Translated bytes come from the link's buffer and are written before the next chunk
    // overwrites it. On failure the chunks already written stay in the stream.
    if (status == OM_ERR_NONE) status = omfmStreamWrite(stream, dst.byteCount, link->buffer);
    if (status != OM_ERR_NONE) return status;
    done += c;
  }
  return OM_ERR_NONE;
}

}  // extern "C"
