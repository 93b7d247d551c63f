/*
 * Drives the DV components that decode, compress and convert frames. A frame call passes a
 * parameter record to SetUpAndRun, which compares it with the last one used and repeats the
 * component's set-up when they differ or another direction has cancelled it. The decoder wrapper
 * holds one component; the codec adds a compressor and a planar converter and opens and closes the
 * three together, and it must be open before its frame calls. A separate path edits the
 * decompressor's settings block, partly from the preferences, through an instance opened just for
 * that.
 */
#include "media/codec/NLNoxDVCodec.h"

#include <cstring>
#include <memory>

#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "media/MediaErrors.h"
#include "toolbox/Memory.h"

namespace {

// ---- the records' comparison: every field but those marked "not compared"

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

bool SamePicture(const DVPicture& a, const DVPicture& b) {
  // Buffers are compared by address, so moving to another pixel buffer brings a new set-up, while
  // refilling the same buffer does not.
  return a.pixelFormat == b.pixelFormat && a.pixels == b.pixels && a.rowBytes == b.rowBytes &&
         a.yStride == b.yStride && a.chromaStride == b.chromaStride && a.yPlane == b.yPlane &&
         a.uPlane == b.uPlane && a.vPlane == b.vPlane;
}

bool SameSetUp(const DVDecompressParams& a, const DVDecompressParams& b) {
  // dvFrame, the address of the compressed data, is left out: successive frames of one size
  // decoded into the same picture then share a set-up.
  return a.version == b.version && a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight &&
         SameRect(a.bounds, b.bounds) && a.fieldMode == b.fieldMode && a.depth == b.depth &&
         a.flags == b.flags && a.options == b.options && SamePicture(a.picture, b.picture) &&
         a.dvFrameSize == b.dvFrameSize && a.reserved == b.reserved;
}

bool SameSetUp(const DVCompressParams& a, const DVCompressParams& b) {
  return a.version == b.version && a.sourceWidth == b.sourceWidth &&
         a.sourceHeight == b.sourceHeight && SameRect(a.bounds, b.bounds) &&
         a.outputWidth == b.outputWidth && a.outputHeight == b.outputHeight && a.flags == b.flags &&
         a.options == b.options && a.encodeOptions == b.encodeOptions &&
         SamePicture(a.picture, b.picture);
}

bool SameSetUp(const DVPlanarConvertParams& a, const DVPlanarConvertParams& b) {
  return a.version == b.version && a.width == b.width && a.height == b.height &&
         a.reserved1 == b.reserved1 && a.reserved2 == b.reserved2 && a.pixels == b.pixels &&
         a.rowBytes == b.rowBytes && a.chromaStride == b.chromaStride && a.yPlane == b.yPlane &&
         a.yStride == b.yStride && a.planarSize == b.planarSize;
}

// A failed set-up leaves a record no real call matches, so the next call
// sets up again: the first 16-bit value 0, the second one more.
template <typename Record, typename First, typename Second>
void Spoil(Record& r, First Record::*first, Second Record::*second) {
  // The direction's flag may still be true from an earlier set-up, so the record itself has to
  // mismatch: 720 x 480 becomes 0 x 481.
  r.*first = 0;
  r.*second = Second(r.*second + 1);
}

// The set-up rule shared by the four cached directions: keep the new
// record, set up when the direction is not set up for it, then run.
// `valid` is the direction's flag, `opposite` the flag of the direction
// that shares the component's state with it.
template <typename Record>
void SetUpAndRun(ComponentInstance ci, Record& cached, const Record& wanted, bool* valid,
                 bool* opposite, int16_t setUpSelector, int16_t runSelector,
                 void (*spoil)(Record&)) {
  // Decided before cached is overwritten with the new record.
  const bool needed = !*valid || !SameSetUp(cached, wanted);
  cached = wanted;
  // The kept record has version 1 from here on, so a caller passing another version is set up
  // again at each call.
  cached.version = 1;
  const intptr_t record = reinterpret_cast<intptr_t>(&cached);
  if (needed) {
    const ComponentResult err = CallComponent(ci, setUpSelector, {record});
    if (err != noErr) {
      spoil(cached);
      FailWithError(err);
    }
    *valid = true;
    *opposite = false;
  }
  // A failed run keeps the set-up valid, so the next call with an equal record goes straight to
  // the run.
  FailIfError(CallComponent(ci, runSelector, {record}));
}

void SpoilDecompress(DVDecompressParams& r) {
  Spoil(r, &DVDecompressParams::frameWidth, &DVDecompressParams::frameHeight);
}
void SpoilCompress(DVCompressParams& r) {
  Spoil(r, &DVCompressParams::sourceWidth, &DVCompressParams::sourceHeight);
}
void SpoilConvert(DVPlanarConvertParams& r) {
  Spoil(r, &DVPlanarConvertParams::width, &DVPlanarConvertParams::height);
}

ComponentResult Send(ComponentInstance ci, int16_t selector, void* record) {
  return CallComponent(ci, selector, {reinterpret_cast<intptr_t>(record)});
}

}  // namespace

// NTSC types map to the 4:1:1 planar format and PAL types to 4:2:0. Other types give 0, which
// NLNoxDVCodec::Open reports as kNoSuchComponent.
OSType PlanarFormatForDVType(OSType codecType) {
  switch (codecType) {
    case kDVCNTSCCodecType:
    case kDVCWideNTSCCodecType:
      return kN411PixelFormat;
    case kDVCPALCodecType:
    case kDVCWidePALCodecType:
      return kN420PixelFormat;
    default:
      return 0;
  }
}

// ---- NLNoxDVDecoder

void NLNoxDVDecoder::Open(OSType type) {
  // A new instance has no set-up yet, so both flags drop before it is opened. codecType is stored
  // only once the open has succeeded.
  setupValid = false;
  compressSetupValid = false;
  decompressor.Open(kImageCodecComponentType, type, kNoxsManufacturer);
  codecType = type;
}

void NLNoxDVDecoder::Close() {
  // State is cleared first because closing the component may throw.
  codecType = 0;
  setupValid = false;
  compressSetupValid = false;
  decompressor.Close();
}

bool NLNoxDVDecoder::WorkOnCallingThread() {
  return decompressor.IsOpen() &&
         CallComponent(decompressor.GetInstance(), kDVWorkOnCallerSelect, {1}) == noErr;
}

void NLNoxDVDecoder::RequireDecoderOpen() const {
  if (!decompressor.IsOpen()) FailWithError(invalidComponentID);
}

void NLNoxDVDecoder::Decompress(const DVDecompressParams& params) {
  RequireDecoderOpen();
  SetUpAndRun(decompressor.GetInstance(), decompressParams, params, &setupValid,
              &compressSetupValid, kDVDecompressSetUpSelect, kDVDecompressSelect, SpoilDecompress);
}

void NLNoxDVDecoder::DecodeFrame(const uint8_t* frame, size_t size, const DVPicture& picture,
                                 int16_t width, int16_t height) {
  // The byte count is what tells PAL from NTSC here, so a size other than the two is refused.
  if (!frame || (size != size_t(kDVNTSCFrameSize) && size != size_t(kDVPALFrameSize))) {
    FailWithError(paramErr);
  }
  const bool pal = size == size_t(kDVPALFrameSize);
  DVDecompressParams p;
  p.frameWidth = 720;
  p.frameHeight = pal ? 576 : 480;
  // bounds is the wanted output size in top, left, bottom, right order, while frameWidth and
  // frameHeight describe the full DV frame. A 360 x 240 picture of an NTSC frame has bounds {0, 0,
  // 240, 360} and keeps 720 x 480 as its frame size.
  p.bounds = Rect{0, 0, height, width};
  p.depth = 32;
  p.flags = pal ? kDVFlagPAL : 0;
  p.picture = picture;
  p.dvFrame = frame;
  p.dvFrameSize = int32_t(size);
  Decompress(p);
}

void NLNoxDVDecoder::DecodeFrameToBGRA(const uint8_t* frame, size_t size, uint8_t* pixels,
                                       int32_t rowBytes, int16_t width, int16_t height) {
  DVPicture picture;
  picture.pixelFormat = k32BGRAPixelFormat;
  picture.pixels = pixels;
  picture.rowBytes = rowBytes;
  DecodeFrame(frame, size, picture, width, height);
}

// ---- NLNoxDVCodec

void NLNoxDVCodec::Open(OSType type) {
  const OSType format = PlanarFormatForDVType(type);
  if (!format) FailWithError(kNoSuchComponent);
  // Tested before the try block: if a second open failed inside it, the handler would close the
  // parts that are in use.
  if (open || decompressor.IsOpen()) FailWithError(kComponentAlreadyOpen);
  planarSetUpForward = false;
  fromRGBSetupValid = false;
  try {
    NLNoxDVDecoder::Open(type);
    compressor.Open(kImageCodecComponentType, type, kNoxsManufacturer);
    converter.Open(kImageCodecComponentType, format, kNoxsManufacturer);
  } catch (...) {
    // The open failure is the one reported, not a close failure after it.
    try {
      CloseParts();
    } catch (const CTCLException&) {
    }
    throw;
  }
  // Reached only with the three parts open; until open is set, the compress and convert calls
  // refuse to run.
  planarFormat = format;
  pixelDepth = 32;
  open = true;
}

void NLNoxDVCodec::CloseParts() {
  // Every part is closed even when one of them fails; the first failure is
  // the one reported.
  long first = 0;
  auto closeOne = [&first](auto&& close) {
    try {
      close();
    } catch (const CTCLException& e) {
      if (!first) first = e.error;
    }
  };
  // The parts are closed in the reverse of their opening order.
  closeOne([this] { converter.Close(); });
  closeOne([this] { compressor.Close(); });
  closeOne([this] { NLNoxDVDecoder::Close(); });
  if (first) FailWithError(first);
}

void NLNoxDVCodec::Close() {
  // The codec counts as closed even if CloseParts throws, so it can be opened again.
  open = false;
  planarSetUpForward = false;
  fromRGBSetupValid = false;
  planarFormat = 0;
  pixelDepth = 0;
  CloseParts();
}

bool NLNoxDVCodec::WorkOnCallingThread() {
  // Asked first and kept, so that a refusal by the decoder does not stop the compressor from being
  // asked.
  const bool decoder = NLNoxDVDecoder::WorkOnCallingThread();
  return compressor.IsOpen() &&
         CallComponent(compressor.GetInstance(), kDVWorkOnCallerSelect, {1}) == noErr && decoder;
}

void NLNoxDVCodec::CompressFrame(const DVCompressParams& params) {
  if (!open) FailWithError(invalidComponentID);
  // A decompress set-up clears compressSetupValid and a compress set-up clears setupValid, so
  // switching between the two sets up again even with unchanged records.
  SetUpAndRun(compressor.GetInstance(), compressParams, params, &compressSetupValid, &setupValid,
              kDVCompressSetUpSelect, kDVCompressSelect, SpoilCompress);
}

OSErr NLNoxDVCodec::DecodeToPlanar(int16_t frameWidth, int16_t frameHeight, int16_t width,
                                   int16_t height, int32_t* size, int32_t* offset) {
  // Unlike the frame calls, this one returns its errors, and on failure size and offset are left
  // as they were. Either pointer may be null.
  if (!open || !decompressor.IsOpen()) return OSErr(invalidComponentID);
  DVPlanarSizeParams& c = decodeToPlanarCache;
  // The last answer is kept together with its question. Depth and planar format are part of the
  // question, so reopening the codec for the other format asks the component anew.
  if (c.frameWidth == frameWidth && c.frameHeight == frameHeight && c.width == width &&
      c.height == height && c.depth == pixelDepth && c.planarFormat == planarFormat) {
    if (size) *size = c.size;
    if (offset) *offset = c.offset;
    return noErr;
  }
  c.frameWidth = frameWidth;
  c.frameHeight = frameHeight;
  c.width = width;
  c.height = height;
  c.depth = pixelDepth;
  c.planarFormat = planarFormat;
  c.size = 0;
  c.offset = 0;
  const ComponentResult err = DVDecodePlanarSize(decompressor.GetInstance(), &c);
  if (err != noErr) {
    // Without this, the same request would match next time and be answered as a success with
    // whatever size the failed call left.
    Spoil(c, &DVPlanarSizeParams::frameWidth, &DVPlanarSizeParams::frameHeight);
    return OSErr(err);
  }
  if (size) *size = c.size;
  if (offset) *offset = c.offset;
  return noErr;
}

bool NLNoxDVCodec::ConvertFrame(int16_t frameWidth, int16_t frameHeight, int16_t width,
                                int16_t height, int32_t* size, int32_t* offset) {
  return DecodeToPlanar(frameWidth, frameHeight, width, height, size, offset) == noErr;
}

void NLNoxDVCodec::PlanarToRGB(const DVPlanarConvertParams& params) {
  if (!open) FailWithError(invalidComponentID);
  // planarSetUpForward is the flag of the planar-to-RGB direction. Both directions use the one
  // converter and a set-up for one cancels the other's, so calling PlanarToRGB, RGBToPlanar and
  // PlanarToRGB in turn makes a set-up at the second and at the third call.
  SetUpAndRun(converter.GetInstance(), toRGBParams, params, &planarSetUpForward, &fromRGBSetupValid,
              kDVConvertSetUpToRGBSelect, kDVConvertToRGBSelect, SpoilConvert);
}

void NLNoxDVCodec::RGBToPlanar(const DVPlanarConvertParams& params) {
  if (!open) FailWithError(invalidComponentID);
  SetUpAndRun(converter.GetInstance(), fromRGBParams, params, &fromRGBSetupValid,
              &planarSetUpForward, kDVConvertSetUpFromRGBSelect, kDVConvertFromRGBSelect,
              SpoilConvert);
}

// ---- the engine's codec

namespace {
std::unique_ptr<NLNoxDVCodec> gEngineCodec;
std::unique_ptr<NLColorConverter> gColorConverter;
}  // namespace

NLNoxDVCodec& EngineDVCodec() {
  if (!gEngineCodec) {
    // Made but not opened here; opening is left to the caller. The colour converter is made and
    // disposed together with the codec.
    gEngineCodec = std::make_unique<NLNoxDVCodec>();
    gColorConverter = std::make_unique<NLColorConverter>();
  }
  return *gEngineCodec;
}

// Makes nothing, unlike EngineDVCodec: the answer is null before that function's first call and
// after DisposeEngineDVCodec.
NLNoxDVCodec* CurrentEngineDVCodec() { return gEngineCodec.get(); }
NLColorConverter* CurrentColorConverter() { return gColorConverter.get(); }

void DisposeEngineDVCodec() {
  if (gEngineCodec && gEngineCodec->IsOpen()) {
    try {
      gEngineCodec->Close();
    } catch (const CTCLException&) {
      // Shutting down: the components go with the process.
    }
  }
  // References handed out by EngineDVCodec end here; a later call there makes a new codec.
  gEngineCodec.reset();
  gColorConverter.reset();
}

// ---- the decompressor's monitor settings

namespace {
// Reads the decompressor's settings block, lets `edit` change its third word
// and writes it back. False when there is no DV decompressor; a decompressor
// that is there but will not open is a failure, not a success with nothing
// done (NLAppleComponent::Open throws kComponentCannotOpen), and so is a
// settings call that fails.
template <typename Edit>
bool EditDecompressorWord(Edit edit) {
  const ComponentDescription looking{kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer,
                                     0, 0};
  // Looked up separately because Open would throw for a missing component, which here is an
  // ordinary false.
  if (!FindNextComponent(nullptr, &looking)) return false;
  NLAppleComponent decompressor;
  ComponentInstance ci =
      decompressor.Open(kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer);
  struct HandleOwner {
    Handle h = NewHandleClear(Size(kDVCodecSettingsSize));
    ~HandleOwner() { DisposeHandle(h); }
  } settings;
  FailIfNull(settings.h);
  FailIfError(
      CallComponent(ci, kImageCodecGetSettingsSelect, {reinterpret_cast<intptr_t>(settings.h)}));
  // The component fills the handle and could have resized it, so the length is checked before the
  // words are copied out.
  if (GetHandleSize(settings.h) < Size(kDVCodecSettingsSize)) FailWithError(paramErr);
  uint32_t words[4];
  std::memcpy(words, *settings.h, sizeof words);
  // The other three words go back as they were read.
  words[2] = edit(words[2]);
  std::memcpy(*settings.h, words, sizeof words);
  FailIfError(
      CallComponent(ci, kImageCodecSetSettingsSelect, {reinterpret_cast<intptr_t>(settings.h)}));
  // Closed by hand so that a close failure is thrown; the destructor would drop it.
  decompressor.Close();
  return true;
}
}  // namespace

bool ConfigureDVDecompressor(int32_t level, int16_t fieldCount, bool flagA, bool flagB,
                             bool flagC) {
  return EditDecompressorWord([&](uint32_t word) {
    // The bits under the mask are cleared first, because the ORs below can set bits but not clear
    // them. A level of 18 is cut to 18 & 0xF = 2 and adds 2 << 3 = 16.
    uint32_t w = word & ~kDVDecodeFieldMask;
    // The level has four bits and the field count is one or two: larger
    // values would spill into the neighbouring flags.
    w |= (uint32_t(level) & 0xF) << 3;
    w |= kDVDecodeConfigured;
    if (fieldCount >= 2) w |= kDVDecodeTwoFields;
    if (flagB) w |= kDVDecodeFlagB;
    if (flagA) w |= kDVDecodeFlagA;
    if (flagC) w |= kDVDecodeFlagC;
    return w;
  });
}

bool SetDVOutputOption(bool on) {
  // A failure and a missing decompressor both come back as false, whereas ConfigureDVDecompressor
  // lets failures through.
  try {
    return EditDecompressorWord([on](uint32_t word) {
      return on ? word | kDVDecodeOutputOption : word & ~kDVDecodeOutputOption;
    });
  } catch (const CTCLException&) {
    return false;
  }
}

void SetDVDecompressMode(int32_t mode) {
  // Without the program's preferences (tests, early start-up) the stored
  // defaults serve.
  std::unique_ptr<CPSPreferences> defaults;
  const CPSPreferences* prefs = gPreferences;
  if (!prefs) {
    // Held by defaults until the function ends, because prefs points at it.
    defaults = std::make_unique<CPSPreferences>();
    prefs = defaults.get();
  }
  // The two playback flags: the playback page's check box and the one next
  // to it in the stored record, the DV output option (decoded frames go to
  // the device only while it is set).
  bool flagA = prefs->GetPlaybackFlag() != 0;
  const bool flagC = prefs->GetLiveOutput1() != 0;
  // A mode outside 0 to 4 is itself the level: mode 6 gives level 6, and mode 20 is cut to 4 by
  // the four-bit limit.
  int32_t level = mode;
  int16_t fields = 1;
  switch (mode) {
    case 0:
    case 1:
      level = int32_t(prefs->GetPlaybackA());
      fields = prefs->GetPlaybackB();
      break;
    case 2:
      level = int32_t(prefs->GetPlaybackC());
      break;
    case 3:
      level = int32_t(prefs->GetPlaybackD());
      break;
    case 4:
      // Mode 4 overrides the preference for flagA as well as setting the level.
      level = 0;
      flagA = false;
      break;
    default:
      break;
  }
  // The result is dropped: a missing decompressor is no error here, while a failing one still
  // throws.
  ConfigureDVDecompressor(level, fields, flagA, true, flagC);
}

// ---- the component calls

ComponentResult DVCompressSetUp(ComponentInstance ci, DVCompressParams* params) {
  // The functions from here on send one selector and return the component's result without
  // throwing. They bypass the cached records above, so a set-up sent this way to an instance held
  // by NLNoxDVCodec is not reflected in its flags.
  return Send(ci, kDVCompressSetUpSelect, params);
}
ComponentResult DVCompress(ComponentInstance ci, DVCompressParams* params) {
  return Send(ci, kDVCompressSelect, params);
}
ComponentResult DVDecompressSetUp(ComponentInstance ci, DVDecompressParams* params) {
  return Send(ci, kDVDecompressSetUpSelect, params);
}
ComponentResult DVDecompress(ComponentInstance ci, DVDecompressParams* params) {
  return Send(ci, kDVDecompressSelect, params);
}
ComponentResult DVDecodePlanarSize(ComponentInstance ci, DVPlanarSizeParams* params) {
  return Send(ci, kDVPlanarSizeSelect, params);
}
ComponentResult DVConvertSetUpFromRGB(ComponentInstance ci, DVPlanarConvertParams* params) {
  return Send(ci, kDVConvertSetUpFromRGBSelect, params);
}
ComponentResult DVConvertFromRGB(ComponentInstance ci, DVPlanarConvertParams* params) {
  return Send(ci, kDVConvertFromRGBSelect, params);
}
ComponentResult DVConvertSetUpToRGB(ComponentInstance ci, DVPlanarConvertParams* params) {
  return Send(ci, kDVConvertSetUpToRGBSelect, params);
}
ComponentResult DVConvertToRGB(ComponentInstance ci, DVPlanarConvertParams* params) {
  return Send(ci, kDVConvertToRGBSelect, params);
}
ComponentResult DVConvertSetUpToRGB(ComponentInstance ci, DVFrameConvertRecord* record) {
  // The selector is the same as for the planar record and the component is handed just an address,
  // so the record's contents have to show which kind it is.
  return Send(ci, kDVConvertSetUpToRGBSelect, record);
}
ComponentResult DVConvertToRGB(ComponentInstance ci, DVFrameConvertRecord* record) {
  return Send(ci, kDVConvertToRGBSelect, record);
}
ComponentResult DVOutputStart(ComponentInstance ci) {
  return CallComponent(ci, kDVOutputOnSelect, {0});
}
ComponentResult DVOutputStop(ComponentInstance ci) {
  return CallComponent(ci, kDVOutputOffSelect, {0});
}
ComponentResult DVPlaybackSet(ComponentInstance ci, int32_t setting, intptr_t value) {
  // value is passed at pointer width, so it can carry an address as well as a number.
  return CallComponent(ci, kDVPlaybackSetSelect, {intptr_t(setting), value});
}
ComponentResult DVPlaybackRun(ComponentInstance ci) {
  return CallComponent(ci, kDVPlaybackRunSelect, {0, 0});
}
