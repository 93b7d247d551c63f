/*
 * Serves the DV codec and planar converter components by selector. Opening a component gives the
 * instance its subtype, and one of two handler tables, chosen by that subtype at compile time,
 * sends a call to the function that checks its parameter record. The record's pointers and strides
 * are then wrapped as codec pictures, which the instance's encoder, decoder or converter reads and
 * writes in place. Settings, output switch and output port are shared by the whole process under
 * one mutex, so a change made through one instance holds for the others. Frames that were decoded
 * or run as frame records pass from there to the port.
 */
#include "movie/DVCodecComponents.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "movie/CodecEngine.h"
#include "movie/CodecPicture.h"
#include "movie/ComponentDescriptor.h"
#include "toolbox/ComponentRegistry.h"

namespace movie {
namespace {

// Guards the settings and the port. It is also held while the port's Start, Stop and Present run,
// and it is not recursive, so a port must not call back into functions here that lock it.
std::mutex gStateMutex;
uint32_t gSettings[4] = {1, 0, 0, 0};
DVOutputPort* gPort = nullptr;
// Written under the mutex but atomic, so the present functions and DVOutputIsOn can test it
// without locking.
std::atomic<bool> gOutputOn{false};

struct DVInstance {
  OSType subtype = 0;
  VideoDecoder decoder = {};
  VideoEncoder encoder = {};
  PictureConverter converter = {};
};

// An inverted rectangle gives a negative side, which ValidSize refuses.
int32_t Width(const Rect& r) { return int32_t(r.right) - r.left; }
int32_t Height(const Rect& r) { return int32_t(r.bottom) - r.top; }

bool ValidSize(int32_t w, int32_t h) {
  return w > 0 && h > 0 && w <= kMaxCodecSide && h <= kMaxCodecSide;
}

// The two standards differ in frame size, so the size alone is enough for the decoding functions
// to pick 576 or 480 lines.
bool ValidFrameSize(int32_t size) { return size == kDVNTSCFrameSize || size == kDVPALFrameSize; }

// A record's picture as a codec picture of w x h; format 0 when it does not
// describe one we can safely touch.
CodecPicture PictureFrom(const DVPicture& p, int32_t w, int32_t h) {
  CodecPicture none;
  if (!ValidSize(w, h)) return none;
  const OSType format = p.pixelFormat ? p.pixelFormat : k32BGRAPixelFormat;
  if (format == k32BGRAPixelFormat) {
    // A row must hold four bytes a pixel, 2880 for a width of 720. Negative row distances fail
    // this test too, so bottom-up pictures are refused.
    if (!p.pixels || p.rowBytes < w * 4) return none;
    return BGRAPicture(p.pixels, p.rowBytes, w, h);
  }
  PlanarLayout l;
  if (!ComputePlanarLayout(format, w, h, &l)) return none;
  if (!p.yPlane || !p.uPlane || !p.vPlane) return none;
  // A stride of 0 takes the layout's. A given one may be larger, which is how a single field is
  // addressed: twice the stride and half the height.
  const int32_t ys = p.yStride ? p.yStride : l.yStride;
  const int32_t cs = p.chromaStride ? p.chromaStride : l.chromaStride;
  // For a width of 720 a chroma row needs 180 bytes in 'N411' and 360 in the other planar format.
  if (ys < w || cs < (format == kN411PixelFormat ? w / 4 : w / 2)) return none;
  CodecPicture c;
  c.format = format;
  c.width = w;
  c.height = h;
  c.plane[0] = p.yPlane;
  c.plane[1] = p.uPlane;
  c.plane[2] = p.vPlane;
  c.stride[0] = ys;
  c.stride[1] = cs;
  c.stride[2] = cs;
  return c;
}

// The flag alone selects PAL, whatever the subtype, while 16:9 comes from either the flag or the
// subtype: 'dvlp' with no flags gives the wide NTSC type. RunCompress sizes its output by the same
// PAL flag, so type and capacity agree.
CodecType EncodeType(OSType subtype, uint32_t flags) {
  const bool wide =
      (flags & kDVFlagWide) || subtype == kDVCWideNTSCCodecType || subtype == kDVCWidePALCodecType;
  const bool pal = flags & kDVFlagPAL;
  if (pal) return wide ? kDVCWidePALCodecType : kDVCPALCodecType;
  return wide ? kDVCWideNTSCCodecType : kDVCNTSCCodecType;
}

// Leaves dvFrame unchecked, so a set-up call passes before there is a buffer; RunCompress asks for
// it.
OSErr CheckCompress(const DVCompressParams* p) {
  if (!p || p->version != 1) return paramErr;
  if (!ValidSize(Width(p->bounds), Height(p->bounds))) return paramErr;
  if (PictureFrom(p->picture, Width(p->bounds), Height(p->bounds)).format == 0) return paramErr;
  return noErr;
}

OSErr RunCompress(DVInstance& inst, const DVCompressParams* p) {
  if (OSErr err = CheckCompress(p)) return err;
  if (!p->dvFrame) return paramErr;
  const CodecPicture src = PictureFrom(p->picture, Width(p->bounds), Height(p->bounds));
  // The record has no length for dvFrame, so the caller must provide the full frame size of the
  // standard the flags name.
  const size_t capacity = (p->flags & kDVFlagPAL) ? kDVPALFrameSize : kDVNTSCFrameSize;
  size_t size = 0;
  return inst.encoder.Encode(EncodeType(inst.subtype, p->flags), codecNormalQuality, 24, src,
                             p->dvFrame, capacity, &size);
}

OSErr CheckDecompress(const DVDecompressParams* p) {
  if (!p || p->version != 1) return paramErr;
  if (PictureFrom(p->picture, Width(p->bounds), Height(p->bounds)).format == 0) return paramErr;
  return noErr;
}

OSErr RunDecompress(DVInstance& inst, const DVDecompressParams* p) {
  if (OSErr err = CheckDecompress(p)) return err;
  // The frame is checked here and not in CheckDecompress, because a set-up may come without one.
  if (!p->dvFrame || !ValidFrameSize(p->dvFrameSize)) return paramErr;
  const CodecPicture dst = PictureFrom(p->picture, Width(p->bounds), Height(p->bounds));
  CodecSampleFormat format{inst.subtype, 720, p->dvFrameSize == kDVPALFrameSize ? 576 : 480, 24};
  // The low-resolution limit is read from the shared settings for each frame, so a change takes
  // effect with the next one.
  const OSErr err =
      inst.decoder.Decode(format, p->dvFrame, size_t(p->dvFrameSize), dst, DVDecodeMaxLowres());
  // Sends out the compressed frame, not the picture, and only once it has decoded. The port's
  // answer is dropped, so an output failure does not fail the decode.
  if (err == noErr) PresentDecodedDVFrame(p->dvFrame, size_t(p->dvFrameSize));
  return err;
}

OSErr PlanarSize(OSType subtype, DVPlanarSizeParams* p) {
  if (!p) return paramErr;
  // Cleared before the checks, so a refused call leaves zeros and not old values.
  p->size = 0;
  p->offset = 0;
  const bool pal = p->planarFormat == kN420PixelFormat;
  if (p->planarFormat != kN411PixelFormat && !pal) return paramErr;
  // 'N420' goes with 576 lines and 'N411' with 480; half of that, 288 or 240, is a single field.
  const int32_t frameH = pal ? 576 : 480;
  if (p->frameWidth != 720 || (p->frameHeight != frameH && p->frameHeight != frameH / 2))
    return codecSizeErr;
  if (p->depth != 32 && p->depth != 24) return paramErr;
  PlanarLayout l;
  // The block is sized for the picture's width and height; the frame's size is only checked.
  if (!ComputePlanarLayout(p->planarFormat, p->width, p->height, &l)) return codecSizeErr;
  p->size = l.totalSize;
  p->offset = l.yPlaneSize;
  return noErr;
}

// The converters' pictures: the 32-bit one and the planar block.
OSErr ConverterPictures(OSType format, const DVPlanarConvertParams* p, CodecPicture* rgb,
                        CodecPicture* planar) {
  // Both output pictures stay untouched until every check has passed.
  if (!p || p->version != 1 || !ValidSize(p->width, p->height)) return paramErr;
  if (!p->pixels || p->rowBytes < int32_t(p->width) * 4 || !p->yPlane) return paramErr;
  PlanarLayout l;
  if (!ComputePlanarLayout(format, p->width, p->height, &l)) return paramErr;
  const int32_t ys = p->yStride ? p->yStride : l.yStride;
  const int32_t cs = p->chromaStride ? p->chromaStride : l.chromaStride;
  if (ys < l.yStride || cs < l.chromaStride) return paramErr;
  // Counted in 64 bits so that stride times rows cannot overflow. With strides of 720 and 180 and
  // 480 rows in each plane, Y takes 345600 bytes and each chroma plane 86400, so planarSize must
  // be at least 518400.
  const int64_t yBytes = int64_t(ys) * p->height;
  const int64_t cBytes = int64_t(cs) * l.chromaRows;
  if (p->planarSize < yBytes + 2 * cBytes) return paramErr;  // never write past the block
  *rgb = BGRAPicture(p->pixels, p->rowBytes, p->width, p->height);
  planar->format = format;
  planar->width = p->width;
  planar->height = p->height;
  planar->plane[0] = p->yPlane;
  // The chroma planes are placed by the strides in use, so a wider Y stride moves them further
  // into the block.
  planar->plane[1] = p->yPlane + yBytes;
  planar->plane[2] = p->yPlane + yBytes + cBytes;
  planar->stride[0] = ys;
  planar->stride[1] = cs;
  planar->stride[2] = cs;
  return noErr;
}

// Frame and picture are both optional and each is checked only when given; a record with neither
// passes.
OSErr CheckFrameRecord(const DVFrameConvertRecord* r) {
  if (!r) return paramErr;
  if (r->dvFrame) {
    if (!ValidFrameSize(r->dvFrameSize)) return paramErr;
    // The PAL flag and the frame size must name the same standard.
    if (((r->flags & kDVFlagPAL) != 0) != (r->dvFrameSize == kDVPALFrameSize)) return paramErr;
  }
  if (r->pixels) {
    if (!ValidSize(r->pictureWidth, r->pictureHeight) || r->depth != 32 ||
        r->rowBytes < int32_t(r->pictureWidth) * 4)
      return paramErr;
  }
  return noErr;
}

OSErr RunFrameRecord(DVInstance& inst, const DVFrameConvertRecord* r) {
  if (OSErr err = CheckFrameRecord(r)) return err;
  // With no frame there is nothing to draw or present, and the run succeeds.
  if (!r->dvFrame) return noErr;
  if (r->pixels) {
    // This decode passes 0 as its low-resolution limit, so the picture is drawn from a full-size
    // decode whatever the settings say.
    CodecSampleFormat format{inst.subtype, 720, r->dvFrameSize == kDVPALFrameSize ? 576 : 480, 24};
    if (OSErr err = inst.decoder.Decode(
            format, r->dvFrame, size_t(r->dvFrameSize),
            BGRAPicture(r->pixels, r->rowBytes, r->pictureWidth, r->pictureHeight), 0))
      return err;
  }
  // Needs only the output switch, not the user's output option, and is also reached when the
  // record has no picture. A failed decode returns before it.
  PresentDVFrame(r->dvFrame, size_t(r->dvFrameSize));
  return noErr;
}

constexpr bool IsConverter(OSType subtype) {
  return subtype == kN411PixelFormat || subtype == kN420PixelFormat;
}

ComponentResult GetSettings(DVInstance&, const intptr_t* p) {
  Handle h = reinterpret_cast<Handle>(p[0]);
  if (!h) return paramErr;
  // Resizing may move the block, so the handle is dereferenced only after this and the error
  // check.
  SetHandleSize(h, Size(kDVCodecSettingsSize));
  if (OSErr err = MemError()) return err;
  uint32_t words[4];
  GetDVCodecSettings(words);
  std::memcpy(*h, words, kDVCodecSettingsSize);
  return noErr;
}

// A larger handle is accepted, but only its first 16 bytes are used.
ComponentResult SetSettings(DVInstance&, const intptr_t* p) {
  Handle h = reinterpret_cast<Handle>(p[0]);
  if (!h || !*h || GetHandleSize(h) < Size(kDVCodecSettingsSize)) return paramErr;
  uint32_t words[4];
  std::memcpy(words, *h, kDVCodecSettingsSize);
  SetDVCodecSettings(words);
  return noErr;
}

ComponentResult OutputOn(DVInstance&, const intptr_t*) {
  std::lock_guard<std::mutex> lock(gStateMutex);
  gOutputOn = true;
  return gPort ? gPort->Start() : noErr;
}

// Present runs under the same lock and tests the switch again inside it, so once this returns no
// frame is on its way to the port until output is turned on again.
ComponentResult OutputOff(DVInstance&, const intptr_t*) {
  std::lock_guard<std::mutex> lock(gStateMutex);
  gOutputOn = false;
  return gPort ? gPort->Stop() : noErr;
}

// What a converter does with its pictures: converts one way or the other,
// or (to set up) only checks them.
enum class Conversion { check, fromRGB, toRGB };
// The direction is a template argument, so each table row gets a plain function of its own and
// set-up makes exactly the checks a run makes.
template <Conversion kConversion>
ComponentResult Convert(DVInstance& inst, const intptr_t* p) {
  CodecPicture rgb, planar;
  const auto* params = reinterpret_cast<const DVPlanarConvertParams*>(p[0]);
  if (OSErr err = ConverterPictures(inst.subtype, params, &rgb, &planar)) return err;
  if (kConversion == Conversion::fromRGB) return inst.converter.Convert(rgb, planar);
  if (kConversion == Conversion::toRGB) return inst.converter.Convert(planar, rgb);
  return noErr;
}

// The codecs: DV frames to pixels and back, frame records and the output.
constexpr SelectorHandler<DVInstance> kCodecHandlers[] = {
    {kImageCodecGetSettingsSelect, GetSettings},
    {kImageCodecSetSettingsSelect, SetSettings},
    {kDVConvertSetUpToRGBSelect,
     [](DVInstance&, const intptr_t* p) -> ComponentResult {
       return CheckFrameRecord(reinterpret_cast<const DVFrameConvertRecord*>(p[0]));
     }},
    {kDVConvertToRGBSelect,
     [](DVInstance& inst, const intptr_t* p) -> ComponentResult {
       return RunFrameRecord(inst, reinterpret_cast<const DVFrameConvertRecord*>(p[0]));
     }},
    {kDVOutputOnSelect, OutputOn},
    {kDVOutputOffSelect, OutputOff},
    {kDVCompressSetUpSelect,
     [](DVInstance&, const intptr_t* p) -> ComponentResult {
       return CheckCompress(reinterpret_cast<const DVCompressParams*>(p[0]));
     }},
    {kDVCompressSelect,
     [](DVInstance& inst, const intptr_t* p) -> ComponentResult {
       return RunCompress(inst, reinterpret_cast<const DVCompressParams*>(p[0]));
     }},
    {kDVDecompressSetUpSelect,
     [](DVInstance&, const intptr_t* p) -> ComponentResult {
       return CheckDecompress(reinterpret_cast<const DVDecompressParams*>(p[0]));
     }},
    {kDVDecompressSelect,
     [](DVInstance& inst, const intptr_t* p) -> ComponentResult {
       return RunDecompress(inst, reinterpret_cast<const DVDecompressParams*>(p[0]));
     }},
    {kDVPlanarSizeSelect,
     [](DVInstance& inst, const intptr_t* p) -> ComponentResult {
       return PlanarSize(inst.subtype, reinterpret_cast<DVPlanarSizeParams*>(p[0]));
     }},
    {kDVWorkOnCallerSelect,
     [](DVInstance& inst, const intptr_t* p) -> ComponentResult {
       // Here the parameter is the value itself, not a pointer to a record.
       if (p[0] != 0 && p[0] != 1) return paramErr;
       using Threads = VideoDecoder::Threads;
       // Applies to this instance's decoder and encoder together; other open instances keep their
       // own choice.
       const Threads threads = p[0] ? Threads::CallingThread : Threads::Slices;
       inst.decoder.SetThreads(threads);
       inst.encoder.SetThreads(threads);
       return noErr;
     }},
};

// The planar converters: RGB pixels to planes and back.
constexpr SelectorHandler<DVInstance> kConverterHandlers[] = {
    {kImageCodecGetSettingsSelect, GetSettings},
    {kImageCodecSetSettingsSelect, SetSettings},
    {kDVConvertSetUpToRGBSelect, Convert<Conversion::check>},
    {kDVConvertToRGBSelect, Convert<Conversion::toRGB>},
    {kDVConvertSetUpFromRGBSelect, Convert<Conversion::check>},
    {kDVConvertFromRGBSelect, Convert<Conversion::fromRGB>},
};

template <OSType kSubtype>
void SetSubtype(DVInstance& inst) {
  inst.subtype = kSubtype;
}

// The two tables are arrays of different lengths, so both branches name the span type to give the
// conditional one common type.
template <OSType kSubtype>
constexpr ComponentDescriptor<DVInstance> kDVComponent{
    IsConverter(kSubtype) ? std::span<const SelectorHandler<DVInstance>>(kConverterHandlers)
                          : std::span<const SelectorHandler<DVInstance>>(kCodecHandlers),
    true, SetSubtype<kSubtype>};

template <OSType kSubtype>
constexpr MQComponentEntry kDVEntry = ComponentEntry<DVInstance, kDVComponent<kSubtype>>;

struct Row {
  OSType subtype = 0;
  const char* name = "";
  MQComponentEntry entry = nullptr;
};

// Each row names its subtype twice, for the registry and for the entry point. The two must match,
// or a component found under one subtype would work as another.
const Row kRows[] = {
    {kDVCNTSCCodecType, "DV - NTSC", kDVEntry<kDVCNTSCCodecType>},
    {kDVCPALCodecType, "DV - PAL", kDVEntry<kDVCPALCodecType>},
    {kDVCWideNTSCCodecType, "DV - NTSC 16:9", kDVEntry<kDVCWideNTSCCodecType>},
    {kDVCWidePALCodecType, "DV - PAL 16:9", kDVEntry<kDVCWidePALCodecType>},
    {kN411PixelFormat, "DV planar 4:1:1", kDVEntry<kN411PixelFormat>},
    {kN420PixelFormat, "DV planar 4:2:0", kDVEntry<kN420PixelFormat>},
};

}  // namespace

// The port is called only under this lock, so once this returns the functions here no longer use
// the previous port and its owner may destroy it.
void SetDVOutputPort(DVOutputPort* port) {
  std::lock_guard<std::mutex> lock(gStateMutex);
  gPort = port;
}

// The lock ends with the call, so the caller must make sure the port outlives its use of the
// pointer.
DVOutputPort* GetDVOutputPort() {
  std::lock_guard<std::mutex> lock(gStateMutex);
  return gPort;
}

bool DVOutputIsOn() { return gOutputOn; }

void PresentDVFrame(const uint8_t* frame, size_t size) {
  // Returns without locking in the common case of output being off. The test is repeated under the
  // lock because output may be turned off while this waits for it.
  if (!gOutputOn || !frame) return;
  std::lock_guard<std::mutex> lock(gStateMutex);
  if (gOutputOn && gPort) gPort->Present(frame, size);
}

bool DVOutputOptionIsOn() {
  std::lock_guard<std::mutex> lock(gStateMutex);
  return (gSettings[2] & kDVDecodeOutputOption) != 0;
}

void PresentDecodedDVFrame(const uint8_t* frame, size_t size) {
  if (!gOutputOn || !frame) return;
  std::lock_guard<std::mutex> lock(gStateMutex);
  // Reads the option straight from the settings; calling DVOutputOptionIsOn here would lock the
  // mutex a second time and deadlock.
  if (gOutputOn && gPort && (gSettings[2] & kDVDecodeOutputOption)) gPort->Present(frame, size);
}

void GetDVCodecSettings(uint32_t words[4]) {
  std::lock_guard<std::mutex> lock(gStateMutex);
  // The size is taken from gSettings because the array parameter is really a pointer, whose sizeof
  // would not be 16.
  std::memcpy(words, gSettings, sizeof gSettings);
}

void SetDVCodecSettings(const uint32_t words[4]) {
  std::lock_guard<std::mutex> lock(gStateMutex);
  std::memcpy(gSettings, words, sizeof gSettings);
}

int DVDecodeMaxLowres() {
  uint32_t words[4];
  GetDVCodecSettings(words);
  const uint32_t w = words[2];
  // An unconfigured word or two fields means full size: 0x0280 gives 0.
  if (!(w & kDVDecodeConfigured) || (w & kDVDecodeTwoFields)) return 0;
  // With one field, 0x0080 has level 0 and gives 2 (quarter size), while 0x0088 has level 1 and
  // gives 1 (half size).
  return ((w >> 3) & 0xF) == 0 ? 2 : 1;
}

void RegisterDVCodecComponents() {
  toolbox::ComponentRegistry& registry = toolbox::ComponentRegistry::Instance();
  for (const Row& row : kRows) {
    toolbox::ComponentResource res;
    res.type = kImageCodecComponentType;
    res.subtype = row.subtype;
    res.manufacturer = kNoxsManufacturer;
    res.name = row.name;
    registry.Register(res, row.entry);
  }
}

void ResetDVCodecState() {
  std::lock_guard<std::mutex> lock(gStateMutex);
  // Must stay equal to the initial value of gSettings.
  const uint32_t start[4] = {1, 0, 0, 0};
  std::memcpy(gSettings, start, sizeof gSettings);
  // The port is dropped without a call to its Stop.
  gPort = nullptr;
  gOutputOn = false;
}

}  // namespace movie
