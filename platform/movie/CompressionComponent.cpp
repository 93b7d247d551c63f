/*
 * Implements a component that compresses single pictures, or the frames of a sequence, with
 * settings kept per instance. The SC functions pack their arguments into an intptr_t array;
 * ComponentEntry looks the selector up in kSCHandlers, and the handler there casts them back and
 * calls the function that does the work. Both ways of compressing meet in CompressInto, which
 * reads the instance's spatial settings. They differ in ownership: a single picture's handles pass
 * to the caller, while a sequence's handles stay with the instance. Frames are accepted only
 * between a sequence's begin and its end.
 */
#include "movie/CompressionComponent.h"

#include <cstring>
#include <new>

#include "movie/CodecEngine.h"
#include "movie/ComponentDescriptor.h"
#include "movie/DVCodecComponents.h"
#include "movie/ImageCompression.h"
#include "movie/SoundExport.h"

namespace movie {
namespace {

// State of one open instance. A new one compresses to JPEG, 24 deep, at normal quality until
// SetInfo changes that. inSequence is true exactly while sequenceDesc is set; frameData and
// frameDesc are made by the first frame and outlive the sequence, so a later one reuses them.
struct SCInstance {
  SCSpatialSettings spatial{kJPEGCodecType, nullptr, 24, codecNormalQuality};
  SCTemporalSettings temporal{codecNormalQuality, 0, 0};
  SCDataRateSettings dataRate = {};
  bool inSequence = false;
  Rect sequenceRect = {};
  ImageDescriptionHandle sequenceDesc = nullptr;  // ours while the sequence runs
  Handle frameData = nullptr;                     // ours, reused frame to frame
  ImageDescriptionHandle frameDesc = nullptr;     // each frame's own, reused
};

// Disposes the very handle SequenceBegin gave the caller, so the caller must not use or dispose it
// afterwards. It also runs when no sequence is open, from SequenceBegin and CloseSC.
void EndSequence(SCInstance& s) {
  DisposeHandle(reinterpret_cast<Handle>(s.sequenceDesc));
  s.sequenceDesc = nullptr;
  s.inSequence = false;
}

// Anything above lossless (0x400) becomes lossless, so 0x500 is stored as 0x400. There is no lower
// check because CodecQ is unsigned.
CodecQ ClampQuality(CodecQ q) { return q > codecLosslessQuality ? codecLosslessQuality : q; }

// No size is passed, so info must point to the structure that belongs to type.
ComponentResult GetInfo(const SCInstance& s, OSType type, void* info) {
  if (!info) return paramErr;
  switch (type) {
    case scSpatialSettingsType:
      *static_cast<SCSpatialSettings*>(info) = s.spatial;
      return noErr;
    case scTemporalSettingsType:
      *static_cast<SCTemporalSettings*>(info) = s.temporal;
      return noErr;
    case scDataRateSettingsType:
      *static_cast<SCDataRateSettings*>(info) = s.dataRate;
      return noErr;
    default:
      return scTypeNotFoundErr;
  }
}

// Replaces the whole structure, so to change one field a caller reads it with GetInfo first. Only
// the qualities are clamped: an unknown codec type is stored as given and shows up later, as
// noCodecErr from SequenceBegin.
ComponentResult SetInfo(SCInstance& s, OSType type, const void* info) {
  if (!info) return paramErr;
  switch (type) {
    case scSpatialSettingsType:
      s.spatial = *static_cast<const SCSpatialSettings*>(info);
      s.spatial.spatialQuality = ClampQuality(s.spatial.spatialQuality);
      return noErr;
    case scTemporalSettingsType:
      s.temporal = *static_cast<const SCTemporalSettings*>(info);
      s.temporal.temporalQuality = ClampQuality(s.temporal.temporalQuality);
      return noErr;
    case scDataRateSettingsType:
      s.dataRate = *static_cast<const SCDataRateSettings*>(info);
      return noErr;
    default:
      return scTypeNotFoundErr;
  }
}

// An explicit rectangle wins over the picture's bounds. The empty result for a missing picture
// lets CompressImageCall call this before CompressInto has checked src.
Rect RectOf(PixMapHandle src, const Rect* srcRect) {
  if (srcRect) return *srcRect;
  if (src && *src) return (*src)->bounds;
  return Rect{};
}

// Compresses into a handle of ours grown to the codec's largest frame.
ComponentResult CompressInto(SCInstance& s, PixMapHandle src, const Rect& r, Handle data,
                             ImageDescriptionHandle desc, long* size) {
  if (!src || !*src) return paramErr;
  long max = 0;
  if (OSErr err = GetMaxCompressionSize(src, &r, s.spatial.depth, s.spatial.spatialQuality,
                                        s.spatial.codecType, nullptr, &max))
    return err;
  // The handle only grows here. If one frame needs 200000 bytes at most and the next 150000, the
  // second fits the block already there.
  if (GetHandleSize(data) < max) {
    SetHandleSize(data, max);
    if (OSErr err = MemError()) return err;
  }
  size_t n = 0;
  // The compressor gets a raw pointer into the handle's block, so the block must not move until
  // the call returns.
  HLock(data);
  const OSErr err =
      CompressImageAtDepth(src, &r, s.spatial.spatialQuality, s.spatial.codecType, s.spatial.depth,
                           desc, reinterpret_cast<uint8_t*>(*data), size_t(max), &n);
  HUnlock(data);
  // size is written on success only. The handle keeps its full capacity, so size, not
  // GetHandleSize, tells how many bytes are valid.
  if (err) return err;
  *size = long(n);
  return noErr;
}

// On success the caller owns both handles. On failure both outputs stay null, as they are filled
// in only at the very end.
ComponentResult CompressImageCall(SCInstance& s, PixMapHandle src, const Rect* srcRect,
                                  ImageDescriptionHandle* desc, Handle* data) {
  if (!desc || !data) return paramErr;
  *desc = nullptr;
  *data = nullptr;
  auto d = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(Size(kImageDescriptionSize)));
  Handle h = NewHandle(0);
  // Either allocation may have succeeded alone, so both handles are given back.
  if (!d || !h) {
    DisposeHandle(reinterpret_cast<Handle>(d));
    DisposeHandle(h);
    return memFullErr;
  }
  long size = 0;
  ComponentResult err = CompressInto(s, src, RectOf(src, srcRect), h, d, &size);
  if (err == noErr) {
    // CompressInto sized the handle for the worst case; cut it to the real length, since this
    // caller gets no separate size. With room for 200000 bytes and 120000 written, it ends at
    // 120000.
    SetHandleSize(h, size);
    err = MemError();
  }
  if (err) {
    DisposeHandle(reinterpret_cast<Handle>(d));
    DisposeHandle(h);
    return err;
  }
  *desc = d;
  *data = h;
  return noErr;
}

// Starts a sequence and hands out its description, which the instance still owns. The rectangle is
// remembered for frames that bring none of their own.
ComponentResult SequenceBegin(SCInstance& s, PixMapHandle src, const Rect* srcRect,
                              ImageDescriptionHandle* desc) {
  if (!desc) return paramErr;
  *desc = nullptr;
  if (!src || !*src) return paramErr;
  // From here on a running sequence is gone, even if a later step fails; the null checks above
  // leave it running.
  EndSequence(s);
  auto d = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(Size(kImageDescriptionSize)));
  if (!d) return memFullErr;
  const Rect r = RectOf(src, srcRect);
  if (!FindCodec(s.spatial.codecType)) {
    DisposeHandle(reinterpret_cast<Handle>(d));
    return noCodecErr;
  }
  int32_t w = 0, h = 0;
  // The description carries the size the encoder codes for this type, which need not be the
  // rectangle's own.
  VideoEncoder::CodedSize(s.spatial.codecType, int32_t(r.right) - r.left, int32_t(r.bottom) - r.top,
                          &w, &h);
  // The depth written is 32 only for a setting of 32; any other, such as 16 or 0, is described as
  // 24.
  const OSErr err =
      MakeImageDescriptionForCodec(d, s.spatial.codecType, int16_t(w), int16_t(h),
                                   s.spatial.depth == 32 ? 32 : 24, s.spatial.spatialQuality, 0);
  if (err) {
    DisposeHandle(reinterpret_cast<Handle>(d));
    return err;
  }
  // The state changes only once nothing can fail any more, so inSequence never stands without a
  // description.
  s.sequenceDesc = d;
  s.sequenceRect = r;
  s.inSequence = true;
  *desc = d;
  return noErr;
}

// The returned handle belongs to the instance and the next frame overwrites it: the caller copies
// what it needs and does not dispose it. dataSize gives the valid bytes, as the handle may be
// larger.
ComponentResult SequenceFrame(SCInstance& s, PixMapHandle src, const Rect* srcRect, Handle* data,
                              long* dataSize, int16_t* notSyncFlag) {
  if (!data || !dataSize) return paramErr;
  *data = nullptr;
  *dataSize = 0;
  if (!s.inSequence) return scNoSequenceErr;
  if (!s.frameData && !(s.frameData = NewHandle(0))) return memFullErr;
  // The frame's own description goes to a handle of its own: the
  // sequence's description stays as it was handed out.
  if (!s.frameDesc && !(s.frameDesc = reinterpret_cast<ImageDescriptionHandle>(
                            NewHandleClear(Size(kImageDescriptionSize)))))
    return memFullErr;
  long size = 0;
  const ComponentResult err =
      CompressInto(s, src, srcRect ? *srcRect : s.sequenceRect, s.frameData, s.frameDesc, &size);
  // A failed frame leaves the outputs null and zero and the sequence open. After a good one, the
  // sequence's description takes over just the data size from the frame's.
  if (err) return err;
  (*s.sequenceDesc)->dataSize = (*s.frameDesc)->dataSize;
  *data = s.frameData;
  *dataSize = size;
  // Zero marks the frame as a sync frame, one that can be decoded without others; the caller may
  // pass null if it does not care.
  if (notSyncFlag) *notSyncFlag = 0;
  return noErr;
}

// Runs as the closing hook, just before ComponentEntry deletes the state. SCInstance has no
// destructor that would free these handles.
void CloseSC(SCInstance& s) {
  EndSequence(s);
  DisposeHandle(s.frameData);
  DisposeHandle(reinterpret_cast<Handle>(s.frameDesc));
}

// The index and type of each p[n] must match the order in which the SC functions below pack their
// arguments; the casts hide a mismatch from the compiler.
constexpr SelectorHandler<SCInstance> kSCHandlers[] = {
    {kSCCompressImageSelect,
     [](SCInstance& s, const intptr_t* p) {
       return CompressImageCall(
           s, reinterpret_cast<PixMapHandle>(p[0]), reinterpret_cast<const Rect*>(p[1]),
           reinterpret_cast<ImageDescriptionHandle*>(p[2]), reinterpret_cast<Handle*>(p[3]));
     }},
    {kSCCompressSequenceBeginSelect,
     [](SCInstance& s, const intptr_t* p) {
       return SequenceBegin(s, reinterpret_cast<PixMapHandle>(p[0]),
                            reinterpret_cast<const Rect*>(p[1]),
                            reinterpret_cast<ImageDescriptionHandle*>(p[2]));
     }},
    {kSCCompressSequenceFrameSelect,
     [](SCInstance& s, const intptr_t* p) {
       return SequenceFrame(s, reinterpret_cast<PixMapHandle>(p[0]),
                            reinterpret_cast<const Rect*>(p[1]), reinterpret_cast<Handle*>(p[2]),
                            reinterpret_cast<long*>(p[3]), reinterpret_cast<int16_t*>(p[4]));
     }},
    {kSCCompressSequenceEndSelect,
     [](SCInstance& s, const intptr_t*) -> ComponentResult {
       EndSequence(s);
       return noErr;
     }},
    {kSCGetInfoSelect,
     [](SCInstance& s, const intptr_t* p) {
       return GetInfo(s, OSType(p[0]), reinterpret_cast<void*>(p[1]));
     }},
    {kSCSetInfoSelect,
     [](SCInstance& s, const intptr_t* p) {
       return SetInfo(s, OSType(p[0]), reinterpret_cast<const void*>(p[1]));
     }},
};

// The false makes "can do" answer 0 for open, close, can do and version. Opening needs no hook,
// since the member initialisers of SCInstance set the starting state.
constexpr ComponentDescriptor<SCInstance> kSCComponent{kSCHandlers, false, NoHook<SCInstance>,
                                                       CloseSC};

}  // namespace

void RegisterStandardCompressionComponent() {
  toolbox::ComponentResource res;
  res.type = StandardCompressionType;
  res.subtype = StandardCompressionSubType;
  res.manufacturer = FOUR_CHAR("MNTQ");
  res.name = "Standard compression";
  toolbox::ComponentRegistry::Instance().Register(res, ComponentEntry<SCInstance, kSCComponent>);
}

}  // namespace movie

ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info) {
  return CallComponent(ci, kSCGetInfoSelect,
                       {intptr_t(infoType), reinterpret_cast<intptr_t>(info)});
}

ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info) {
  return CallComponent(ci, kSCSetInfoSelect,
                       {intptr_t(infoType), reinterpret_cast<intptr_t>(info)});
}

ComponentResult SCCompressImage(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                ImageDescriptionHandle* desc, Handle* data) {
  return CallComponent(ci, kSCCompressImageSelect,
                       {reinterpret_cast<intptr_t>(src), reinterpret_cast<intptr_t>(srcRect),
                        reinterpret_cast<intptr_t>(desc), reinterpret_cast<intptr_t>(data)});
}

ComponentResult SCCompressSequenceBegin(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        ImageDescriptionHandle* desc) {
  return CallComponent(ci, kSCCompressSequenceBeginSelect,
                       {reinterpret_cast<intptr_t>(src), reinterpret_cast<intptr_t>(srcRect),
                        reinterpret_cast<intptr_t>(desc)});
}

ComponentResult SCCompressSequenceFrame(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        Handle* data, long* dataSize, int16_t* notSyncFlag) {
  // Five values, read back as p[0] to p[4]. A null srcRect travels as 0 and makes the handler use
  // the rectangle given at the beginning of the sequence.
  return CallComponent(ci, kSCCompressSequenceFrameSelect,
                       {reinterpret_cast<intptr_t>(src), reinterpret_cast<intptr_t>(srcRect),
                        reinterpret_cast<intptr_t>(data), reinterpret_cast<intptr_t>(dataSize),
                        reinterpret_cast<intptr_t>(notSyncFlag)});
}

ComponentResult SCCompressSequenceEnd(ComponentInstance ci) {
  // Returns noErr from the handler even when no sequence is running.
  return CallComponent(ci, kSCCompressSequenceEndSelect, {});
}

namespace movie {

void RegisterCodecComponents() {
  RegisterDVCodecComponents();
  RegisterStandardCompressionComponent();
  RegisterSoundComponents();
  RegisterCodecFrameDecoders();
}

}  // namespace movie
