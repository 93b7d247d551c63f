/*
 * Compresses and decompresses pictures between pixel maps and codec data, singly or as sequences.
 * Both directions check their rectangles first, then work on the caller's pixels in place when the
 * map is 32-bit and holds the rectangle, and otherwise go through a scratch world and CopyBits.
 * The entry points at the end settle depths and buffer sizes and lead to the same two helpers. The
 * image calls use codecs and worlds kept per thread, registered frame decoders have their own, and
 * the table of open sequences is shared under a mutex.
 */
#include "movie/ImageCompression.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "movie/CodecEngine.h"
#include "movie/CodecPicture.h"
#include "movie/DVCodecComponents.h"
#include "movie/FrameDecoder.h"

namespace movie {
namespace icm {

// 72 in 16.16 fixed point: the high half is 0x48, which is 72, and the fraction is zero.
constexpr Fixed k72dpi = 0x00480000;

// A 32-bit world kept for pictures that cannot be drawn in place.
class ScratchWorld {
 public:
  ~ScratchWorld() { Release(); }
  void Release() {
    if (world_) DisposeGWorld(world_);
    world_ = nullptr;
  }
  // A world of exactly width x height at (0, 0); null on failure.
  GWorldPtr Get(int32_t width, int32_t height, OSErr* err) {
    // A world of the same size is handed back with its old pixels still in it, so callers must
    // fill the whole of it.
    if (world_ && width_ == width && height_ == height) return world_;
    Release();
    Rect r{0, 0, int16_t(height), int16_t(width)};
    *err = NewGWorld(&world_, 32, &r, nullptr, nullptr, 0);
    if (*err) {
      // A failed allocation leaves no world, so the next call tries again whatever width_ and
      // height_ still say.
      world_ = nullptr;
      return nullptr;
    }
    width_ = width;
    height_ = height;
    return world_;
  }

 private:
  GWorldPtr world_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

struct ThreadCodecs {
  VideoDecoder decoder = {};
  VideoEncoder encoder = {};
  ScratchWorld decodeWorld = {};
  ScratchWorld encodeWorld = {};
};

thread_local std::unique_ptr<ThreadCodecs> tCodecs;

// Made at a thread's first use and freed when the thread ends or calls ReleaseCodecScratch. As no
// two threads share an instance, the codecs and worlds need no lock.
ThreadCodecs& Codecs() {
  if (!tCodecs) tCodecs = std::make_unique<ThreadCodecs>();
  return *tCodecs;
}

// The result is 32 bits wide because a span can exceed 16: from -20000 to 20000 is 40000.
int32_t RectWidth(const Rect& r) { return int32_t(r.right) - r.left; }
int32_t RectHeight(const Rect& r) { return int32_t(r.bottom) - r.top; }

// A pixelFormat of 0 counts as B, G, R, A too. Maps that fail this test go through a scratch
// world.
bool IsDirect32(const PixMap& pm) {
  return pm.pixelSize == 32 && (pm.pixelFormat == k32BGRAPixelFormat || pm.pixelFormat == 0) &&
         pm.baseAddr;
}

// The picture of rect r inside a 32-bit pixel map (r inside its bounds).
CodecPicture PictureOf(const PixMap& pm, const Rect& r) {
  // The mask takes off the flag bits that a pixel map's rowBytes carries beside the row length.
  const int32_t rowBytes = pm.rowBytes & kRowBytesMask;
  // The offset is measured from the bounds' own corner: with bounds starting at left 100, top 50
  // and r at left 110, top 52, the base moves down 2 rows and across 10 pixels, or 40 bytes.
  uint8_t* base = reinterpret_cast<uint8_t*>(pm.baseAddr) +
                  size_t(int32_t(r.top) - pm.bounds.top) * rowBytes +
                  size_t(int32_t(r.left) - pm.bounds.left) * 4;
  return BGRAPicture(base, rowBytes, RectWidth(r), RectHeight(r));
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The picture size of a sample, from its description (DV: from the frame
// size when the description gives none).
bool SourceSize(const ImageDescription& desc, size_t size, int32_t* w, int32_t* h) {
  *w = desc.width;
  *h = desc.height;
  if ((*w <= 0 || *h <= 0) && IsDVCodecType(desc.cType)) {
    *w = 720;
    *h = size >= size_t(kDVPALFrameSize) ? 576 : 480;
  }
  return *w > 0 && *h > 0 && *w <= kMaxCodecSide && *h <= kMaxCodecSide;
}

OSErr DecompressWith(VideoDecoder& decoder, ScratchWorld& scratch, const uint8_t* data, size_t size,
                     const ImageDescription& desc, PixMap& dst, const Rect* srcRect,
                     const Rect& dstRect, int16_t mode, RgnHandle mask, int maxLowres) {
  if (!data) return paramErr;
  if (EmptyRect(&dstRect)) return paramErr;
  if (RectWidth(dstRect) > kMaxCodecSide || RectHeight(dstRect) > kMaxCodecSide) return paramErr;
  int32_t srcW = 0, srcH = 0;
  if (!SourceSize(desc, size, &srcW, &srcH)) return codecSizeErr;
  const Rect whole{0, 0, int16_t(srcH), int16_t(srcW)};
  // A srcRect equal to the whole picture counts as none, so it can still be decoded in place.
  const bool all = !srcRect || EqualRect(srcRect, &whole);
  if (!all && (EmptyRect(srcRect) || !Inside(*srcRect, whole))) return paramErr;
  CodecSampleFormat format{desc.cType, srcW, srcH, desc.depth};

  // The decoder gets a bare base, row length and size, with no place for a mask, a transfer mode
  // or clipping. So all of these tests must hold before it may write into the caller's map.
  if (all && IsDirect32(dst) && !mask && (mode == srcCopy || mode == ditherCopy) &&
      Inside(dstRect, dst.bounds))
    return decoder.Decode(format, data, size, PictureOf(dst, dstRect), maxLowres);

  // Through a 32-bit picture of its own and a copy: other depths, masks,
  // modes, parts of the picture, rectangles past the map's edge.
  const int32_t w = all ? RectWidth(dstRect) : srcW;
  const int32_t h = all ? RectHeight(dstRect) : srcH;
  OSErr err = noErr;
  GWorldPtr world = scratch.Get(w, h, &err);
  if (!world) return err ? err : memFullErr;
  PixMapHandle pm = GetGWorldPixMap(world);
  Rect r{0, 0, int16_t(h), int16_t(w)};
  err = decoder.Decode(format, data, size, PictureOf(**pm, r), all ? maxLowres : 0);
  if (err) return err;
  CopyBits(reinterpret_cast<const BitMap*>(*pm), reinterpret_cast<const BitMap*>(&dst),
           all ? &r : srcRect, &dstRect, mode, mask);
  // CopyBits returns nothing, so whether the copy worked is read from QDError.
  return QDError();
}

// The frame decoders the movie layer draws with: one per codec type, each
// with its own codec context. They draw frames for display, one after
// another while a movie plays (its controller decodes the next frame while
// the one before is shown): each frame is decoded whole on the drawing
// thread, as slices on other processors cost more processor time and, on a
// busy machine, wait for the slowest slice.
class CodecFrameDecoder : public ImageDecoder {
 public:
  OSErr Decode(const uint8_t* data, size_t size, ImageDescriptionHandle desc, bool /*sync*/,
               PixMap& dst, const Rect& dstRect) override {
    if (!desc || !*desc ||
        DescriptionLength(reinterpret_cast<Handle>(desc)) < kImageDescriptionSize)
      return paramErr;
    // A copy is taken so that the work below does not depend on the handle's block staying where
    // it is.
    const ImageDescription d = **desc;
    // DV follows the decompressor's monitor settings and goes out to the
    // deck too while DV output is on and the user's output option is set.
    const bool dv = IsDVCodecType(d.cType);
    const OSErr err = DecompressWith(decoder_, scratch_, data, size, d, dst, nullptr, dstRect,
                                     srcCopy, nullptr, dv ? DVDecodeMaxLowres() : 0);
    // The compressed bytes are passed on, not the drawn picture, and only after a decode without
    // error.
    if (dv && err == noErr) PresentDecodedDVFrame(data, size);
    return err;
  }

 private:
  VideoDecoder decoder_{VideoDecoder::Threads::CallingThread};
  ScratchWorld scratch_ = {};
};

// Sequences in progress.
struct Sequence {
  CodecType type = 0;
  CodecQ quality = 0;
  int16_t depth = 0;
  // Already clipped to the map given at the start; used for frames that come without a rectangle
  // of their own.
  Rect rect = {};
};
// Guards the table and the id counter below. It is held for lookups and changes only, not while a
// frame is compressed.
std::mutex gSequenceMutex;
std::map<ImageSequence, Sequence> gSequences;
// Ids start at 1, which leaves 0 to mean no sequence, as CompressSequenceBegin writes before it
// succeeds.
ImageSequence gNextSequence = 1;

// When the Memory Manager cannot give the block's size, the fallback stands in: the codec's
// maximum when compressing, or 0 for unknown when decompressing.
size_t CapacityOf(Ptr data, size_t fallback) {
  const Size n = GetPtrSize(data);
  return MemError() == noErr ? size_t(n) : fallback;
}

// Compresses rect of src: in place from a 32-bit map, else through a copy.
OSErr CompressRect(const PixMap& src, const Rect& rect, CodecType cType, CodecQ quality,
                   int16_t depth, uint8_t* data, size_t capacity, size_t* size) {
  ThreadCodecs& c = Codecs();
  if (IsDirect32(src) && Inside(rect, src.bounds))
    return c.encoder.Encode(cType, quality, depth, PictureOf(src, rect), data, capacity, size);
  OSErr err = noErr;
  // The world has the size of rect, so the copy changes depth and pixel order but never scales.
  // The encoder then always sees a 32-bit picture.
  GWorldPtr world = c.encodeWorld.Get(RectWidth(rect), RectHeight(rect), &err);
  if (!world) return err ? err : memFullErr;
  PixMapHandle pm = GetGWorldPixMap(world);
  Rect r{0, 0, int16_t(RectHeight(rect)), int16_t(RectWidth(rect))};
  CopyBits(reinterpret_cast<const BitMap*>(&src), reinterpret_cast<const BitMap*>(*pm), &rect, &r,
           srcCopy, nullptr);
  if ((err = QDError())) return err;
  return c.encoder.Encode(cType, quality, depth, PictureOf(**pm, r), data, capacity, size);
}

bool ValidPixMap(PixMapHandle pm) {
  return pm && *pm && (*pm)->baseAddr && !EmptyRect(&(*pm)->bounds);
}

// Clips the asked rectangle to the map: 600 to 700 across on a map 640 wide gives 600 to 640. No
// rectangle means the whole map, and one that misses the map entirely is paramErr.
OSErr SourceRect(PixMapHandle src, const Rect* srcRect, Rect* out) {
  if (!ValidPixMap(src)) return paramErr;
  const Rect bounds = (*src)->bounds;
  if (!srcRect) {
    *out = bounds;
    return noErr;
  }
  if (!SectRect(srcRect, &bounds, out)) return paramErr;
  return noErr;
}

// Asking for 0 follows the source: for a raw codec a 24-bit map gives 24 and a 16-bit map gives
// 32. Other kinds get 24 whatever was asked. Feeding a result back in gives the same result, so
// callers may pass on a depth already chosen here.
int16_t DepthFor(CodecType cType, const PixMap& src, int16_t asked) {
  const CodecDescriptor* codec = FindCodec(cType);
  // Raw and run-length pictures keep their alpha at depth 32.
  if (codec && (codec->kind == CodecKind::kRaw || codec->kind == CodecKind::kRLE))
    return (asked == 24 || (asked == 0 && src.pixelSize == 24)) ? 24 : 32;
  return 24;
}

}  // namespace icm

using namespace icm;

OSErr DecompressImageInto(const uint8_t* data, size_t size, const ImageDescription& desc,
                          PixMap& dst, const Rect* srcRect, const Rect& dstRect, int16_t mode,
                          RgnHandle mask, int maxLowres) {
  ThreadCodecs& c = Codecs();
  return DecompressWith(c.decoder, c.decodeWorld, data, size, desc, dst, srcRect, dstRect, mode,
                        mask, maxLowres);
}

OSErr DecompressImageSized(const uint8_t* data, size_t size, ImageDescriptionHandle desc,
                           PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, int16_t mode,
                           RgnHandle mask, int maxLowres) {
  if (!desc || !*desc || DescriptionLength(reinterpret_cast<Handle>(desc)) < kImageDescriptionSize)
    return paramErr;
  if (!ValidPixMap(dst)) return paramErr;
  const ImageDescription d = **desc;
  // Without a destination rectangle the picture is scaled to fill the whole map.
  const Rect r = dstRect ? *dstRect : (*dst)->bounds;
  return DecompressImageInto(data, size, d, **dst, srcRect, r, mode, mask, maxLowres);
}

OSErr CompressImageAtDepth(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                           int16_t depth, ImageDescriptionHandle desc, uint8_t* data,
                           size_t capacity, size_t* dataSize) {
  if (dataSize) *dataSize = 0;
  if (!desc || !data || !dataSize) return paramErr;
  if (!FindCodec(cType)) return noCodecErr;
  Rect r;
  if (OSErr err = SourceRect(src, srcRect, &r)) return err;
  const int16_t d = DepthFor(cType, **src, depth);
  // Compression comes before the description because the description records the byte count. If
  // the description then fails, data and dataSize have already been written.
  if (OSErr err = CompressRect(**src, r, cType, quality, d, data, capacity, dataSize)) return err;
  int32_t w = 0, h = 0;
  // The description carries the size the codec codes for this rectangle, not the rectangle's own
  // size.
  VideoEncoder::CodedSize(cType, RectWidth(r), RectHeight(r), &w, &h);
  return MakeImageDescriptionForCodec(desc, cType, int16_t(w), int16_t(h), d, quality,
                                      int32_t(*dataSize));
}

void RegisterCodecFrameDecoders() {
  ImageDecoderRegistry& registry = ImageDecoderRegistry::Shared();
  // Only factories are stored here; each type gets its own decoder at its first lookup. Running
  // this again replaces the entries and drops the decoders already made, so none may be in use
  // then.
  for (const CodecDescriptor* c = CodecTableBegin(); c != CodecTableEnd(); ++c)
    registry.Register(c->type, [] { return std::make_unique<CodecFrameDecoder>(); });
}

// Frees only the calling thread's codecs and worlds, and the next image call there makes new ones.
// Decoders held by the registry keep theirs.
void ReleaseCodecScratch() { tCodecs.reset(); }

}  // namespace movie

using movie::CodecDescriptor;
using movie::CodecKind;
using movie::DescriptionLength;
using namespace movie::icm;
using movie::DecompressImageSized;
using movie::FindCodec;
using movie::VideoEncoder;

OSErr MakeImageDescriptionForCodec(ImageDescriptionHandle desc, CodecType cType, int16_t width,
                                   int16_t height, int16_t depth, CodecQ spatialQuality,
                                   int32_t dataSize) {
  if (!desc) return paramErr;
  const CodecDescriptor* codec = FindCodec(cType);
  if (!codec) return noCodecErr;
  // Resizing to the fixed part cuts off any extensions the handle held before and lets a caller
  // pass an empty handle.
  SetHandleSize(reinterpret_cast<Handle>(desc), Size(kImageDescriptionSize));
  if (OSErr err = MemError()) return err;
  ImageDescription d;
  d.idSize = int32_t(kImageDescriptionSize);
  d.cType = cType;
  d.dataRefIndex = 1;  // the media's first data reference, where samples usually go
  d.version = 1;
  d.revisionLevel = 1;
  d.vendor = FOUR_CHAR("MNTQ");
  d.temporalQuality = 0;
  // Higher values are held at codecLosslessQuality, in the description only; the encoder gets the
  // caller's figure.
  d.spatialQuality = std::min<CodecQ>(spatialQuality, codecLosslessQuality);
  d.width = width;
  d.height = height;
  d.hRes = k72dpi;
  d.vRes = k72dpi;
  d.dataSize = dataSize;
  d.frameCount = 1;
  d.name = Str31(codec->name);
  d.depth = depth;
  // -1 is QuickTime's value for a picture without a colour table of its own.
  d.clutID = -1;
  std::memcpy(*desc, &d, sizeof d);
  return noErr;
}

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t colorDepth, CodecQ,
                            CodecType cType, CompressorComponent, long* size) {
  if (!size) return paramErr;
  *size = 0;
  if (!FindCodec(cType)) return noCodecErr;
  Rect r;
  if (OSErr err = SourceRect(src, srcRect, &r)) return err;
  // This is the encoder's upper bound for the clipped rectangle and does not depend on what the
  // picture shows. A bound of 0 is answered as codecSizeErr.
  const size_t n = VideoEncoder::MaxCompressedSize(cType, RectWidth(r), RectHeight(r),
                                                   DepthFor(cType, **src, colorDepth));
  if (n == 0) return codecSizeErr;
  *size = long(n);
  return noErr;
}

OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data) {
  if (!desc || !data) return paramErr;
  if (!FindCodec(cType)) return noCodecErr;
  Rect r;
  if (OSErr err = SourceRect(src, srcRect, &r)) return err;
  const int16_t depth = DepthFor(cType, **src, 0);
  // The block's real size is the limit when it can be found. Otherwise the codec's maximum is
  // assumed, so the caller's memory must hold at least that much.
  const size_t capacity =
      CapacityOf(data, VideoEncoder::MaxCompressedSize(cType, RectWidth(r), RectHeight(r), depth));
  size_t size = 0;
  // The clipped r is passed on in place of srcRect; clipping it a second time changes nothing.
  return movie::CompressImageAtDepth(src, &r, quality, cType, depth, desc,
                                     reinterpret_cast<uint8_t*>(data), capacity, &size);
}

OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                      const Rect* dstRect, int16_t mode, RgnHandle mask) {
  if (!data || !desc || !*desc ||
      DescriptionLength(reinterpret_cast<Handle>(desc)) < kImageDescriptionSize)
    return paramErr;
  const ImageDescription d = **desc;
  // The length is looked for in three places in turn: the description, the memory block, and then
  // what the codec type implies.
  size_t size = d.dataSize > 0 ? size_t(d.dataSize) : 0;
  if (size == 0) size = CapacityOf(data, 0);
  if (size == 0) {
    const CodecDescriptor* codec = FindCodec(d.cType);
    if (!codec) return noCodecErr;
    if (codec->kind == CodecKind::kDV) {
      // The first header block says which standard the frame has (DSF).
      const auto* b = reinterpret_cast<const uint8_t*>(data);
      // The top bit of the fourth byte decides: 0xBF selects the PAL size, 0x3F the NTSC size. At
      // least four bytes must be readable at data.
      size = (b[3] & 0x80) ? kDVPALFrameSize : kDVNTSCFrameSize;
    } else if (codec->kind == CodecKind::kRaw) {
      size = VideoEncoder::MaxCompressedSize(d.cType, d.width, d.height, d.depth == 24 ? 24 : 32);
    }
    // Kinds other than DV and raw have no length that is worked out here, so without one from the
    // description or the block they end in this error.
    if (size == 0) return codecBadDataErr;
  }
  return DecompressImageSized(reinterpret_cast<const uint8_t*>(data), size, desc, dst, srcRect,
                              dstRect, mode, mask);
}

OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle /*prev*/,
                            const Rect* srcRect, const Rect* /*prevRect*/, int16_t colorDepth,
                            CodecType cType, CompressorComponent /*codec*/, CodecQ spatialQuality,
                            CodecQ /*temporalQuality*/, long /*keyFrameRate*/,
                            CTabHandle /*ctable*/, CodecFlags /*flags*/,
                            ImageDescriptionHandle desc) {
  if (!seqID || !desc) return paramErr;
  *seqID = 0;
  if (!FindCodec(cType)) return noCodecErr;
  Rect r;
  if (OSErr err = SourceRect(src, srcRect, &r)) return err;
  Sequence s;
  s.type = cType;
  s.quality = spatialQuality;
  s.depth = DepthFor(cType, **src, colorDepth);
  s.rect = r;
  int32_t w = 0, h = 0;
  VideoEncoder::CodedSize(cType, RectWidth(r), RectHeight(r), &w, &h);
  // The data size is 0 because no frame has been compressed yet. The id is taken only after this
  // succeeds, so a failure uses none up and leaves no entry behind.
  if (OSErr err = MakeImageDescriptionForCodec(desc, cType, int16_t(w), int16_t(h), s.depth,
                                               spatialQuality, 0))
    return err;
  std::lock_guard<std::mutex> lock(gSequenceMutex);
  const ImageSequence id = gNextSequence++;
  gSequences[id] = s;
  *seqID = id;
  return noErr;
}

OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect,
                            CodecFlags /*flags*/, Ptr data, long* dataSize, uint8_t* similarity,
                            void* /*asyncCompletionProc*/) {
  if (!data || !dataSize) return paramErr;
  *dataSize = 0;
  Sequence s;
  {
    std::lock_guard<std::mutex> lock(gSequenceMutex);
    auto it = gSequences.find(seqID);
    if (it == gSequences.end()) return paramErr;
    // The entry is copied so that compression can run without the lock, and a CDSequenceEnd on
    // another thread cannot remove it from under this frame.
    s = it->second;
  }
  Rect r;
  // The stored rectangle is clipped again, because this frame's map may have other bounds than the
  // one given at the start.
  if (OSErr err = SourceRect(src, srcRect ? srcRect : &s.rect, &r)) return err;
  const size_t capacity =
      CapacityOf(data, VideoEncoder::MaxCompressedSize(s.type, RectWidth(r), RectHeight(r), s.depth));
  size_t size = 0;
  if (OSErr err = CompressRect(**src, r, s.type, s.quality, s.depth,
                               reinterpret_cast<uint8_t*>(data), capacity, &size))
    return err;
  *dataSize = long(size);
  if (similarity) *similarity = 0;  // a key frame
  return noErr;
}

OSErr CDSequenceEnd(ImageSequence seqID) {
  std::lock_guard<std::mutex> lock(gSequenceMutex);
  // erase answers how many entries went, so an unknown id or a second end of the same sequence
  // gives paramErr.
  return gSequences.erase(seqID) ? noErr : paramErr;
}
