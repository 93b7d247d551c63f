#pragma once
// The DV codec components: image codecs of type 'imdc' by maker 'Noxs' for
// the four DV codec types ('dvc ', 'dvcp', 'dvl ', 'dvlp') and the two
// planar converters ('N411', 'N420'). The engine's DV codec glue calls them
// with the private selectors below, each with one pointer to a parameter
// record in params[0]. The records are native (pointers are pointer-sized);
// callers that cache them compare every field except the ones marked "not
// compared".
//
// DV output: while output is on (selector 0xCD), a frame record run through
// a codec (0xC3) is presented to the DV output port, a seam the DV device
// layer fills in (SetDVOutputPort). The DV frames these components and the
// movie layer's frame decoders decompress go out too, but only while the
// user's DV output option is set in the settings (kDVDecodeOutputOption):
// with the option off, playing a DV project sends the device nothing.
// Without a port the output calls answer 0 and do nothing.
#include <cstddef>
#include <cstdint>

#include "graphics/PixMap.h"
#include "movie/CodecTable.h"

constexpr OSType kImageCodecComponentType = FOUR_CHAR("imdc");
constexpr OSType kNoxsManufacturer = FOUR_CHAR("Noxs");

// Settings of the codec (one 16-byte block shared by every DV component of
// the process, as the engine configures the decompressor through an
// instance it opens and closes again): four native 32-bit words.
constexpr int16_t kImageCodecGetSettingsSelect = 0x0C;  // params[0]: Handle, sized to 16
constexpr int16_t kImageCodecSetSettingsSelect = 0x0D;  // params[0]: Handle of at least 16 bytes
constexpr size_t kDVCodecSettingsSize = 16;
// Word 2 (index 2) configures decompression:
constexpr uint32_t kDVDecodeFlagB = 0x0004;
constexpr uint32_t kDVDecodeFlagA = 0x0020;
constexpr uint32_t kDVDecodeConfigured = 0x0080;  // the bits below were set by a monitor mode
constexpr uint32_t kDVDecodeTwoFields = 0x0200;   // field count - 1 at bit 9
constexpr uint32_t kDVDecodeFlagC = 0x2000;
// Flag C is the user's DV output option: decoded frames go to the output.
constexpr uint32_t kDVDecodeOutputOption = kDVDecodeFlagC;
constexpr uint32_t kDVDecodeFieldMask = 0x3FFC;  // the bits a monitor mode rewrites
// The quality level sits at bits 3..6 ((level & 15) << 3). A configured
// decompressor with two fields decodes at full size. With one field it may
// decode DV at half size, and at level 0 at quarter size, but only for
// pictures drawn at most that large (FFmpeg's low-resolution DV decode), so
// what is shown never loses detail it could have had.

// Private selectors.
constexpr int16_t kDVConvertSetUpFromRGBSelect = 0xC0;  // converters: DVPlanarConvertParams
constexpr int16_t kDVConvertFromRGBSelect = 0xC1;       //   32-bit picture -> planar block
constexpr int16_t kDVConvertSetUpToRGBSelect = 0xC2;  // converters: planar block -> 32-bit picture;
constexpr int16_t kDVConvertToRGBSelect = 0xC3;       // DV codecs: DVFrameConvertRecord (frame ->
                                                      //   picture, and to the DV output)
constexpr int16_t kDVOutputOnSelect = 0xCD;           // params[0]: 0
constexpr int16_t kDVOutputOffSelect = 0xCE;          // params[0]: 0
constexpr int16_t kDVCompressSetUpSelect = 0xD0;      // DV codecs: DVCompressParams
constexpr int16_t kDVCompressSelect = 0xD1;
constexpr int16_t kDVDecompressSetUpSelect = 0xD2;  // DV codecs: DVDecompressParams
constexpr int16_t kDVDecompressSelect = 0xD3;
constexpr int16_t kDVPlanarSizeSelect = 0xD4;  // DV codecs: DVPlanarSizeParams
// DV codecs, params[0]: 0 (the default) decodes and encodes each frame in
// slices on every processor, 1 whole on the calling thread.
constexpr int16_t kDVWorkOnCallerSelect = 0xD5;

// Flags words of the records.
constexpr uint32_t kDVFlagPAL = 0x01;
constexpr uint32_t kDVFlagScaled = 0x08;  // the output picture size differs from the source's
constexpr uint32_t kDVFlagWide = 0x10;    // 16:9

// A picture as the records carry it: 32-bit BGRA pixels (rows rowBytes
// apart), or a planar block given by its three planes and strides.
struct DVPicture {
  OSType pixelFormat = 0;     // 'BGRA' (or 0, meaning 'BGRA'), 'N411', 'N420'
  uint8_t* pixels = nullptr;  // 'BGRA': the first pixel of the picture
  int32_t rowBytes = 0;
  int32_t yStride = 0;  // planar
  int32_t chromaStride = 0;
  uint8_t* yPlane = nullptr;
  uint8_t* uPlane = nullptr;
  uint8_t* vPlane = nullptr;
};

// 0xD0 / 0xD1: compress a picture into one DV frame of the standard's size
// (720 x 480 or 720 x 576, scaled when the picture has another size).
struct DVCompressParams {
  int32_t version = 1;
  int16_t sourceWidth = 0;  // the picture's size as rendered (informational)
  int16_t sourceHeight = 0;
  Rect bounds = {};         // the picture: its width and height are bounds'
  int16_t outputWidth = 0;  // the output picture's size (informational)
  int16_t outputHeight = 0;
  uint32_t flags = 0;  // kDVFlagPAL, kDVFlagScaled, kDVFlagWide
  uint32_t options = 0;
  uint32_t encodeOptions = 0;
  DVPicture picture = {};
  uint8_t* dvFrame = nullptr;  // not compared: 120000 (NTSC) or 144000 (PAL) bytes
};

// 0xD2 / 0xD3: decompress one DV frame into a picture, scaled to bounds'
// size. A field of a map is described by its picture (rows twice as far
// apart, bounds half as high); fieldMode is carried for the caller.
struct DVDecompressParams {
  int32_t version = 1;
  int16_t frameWidth = 0;   // 0, or 720
  int16_t frameHeight = 0;  // 0, or 480 / 576
  Rect bounds = {};
  int16_t fieldMode = 0;
  int16_t depth = 32;
  uint32_t flags = 0;  // kDVFlagPAL, kDVFlagWide
  uint32_t options = 0;
  DVPicture picture = {};
  const uint8_t* dvFrame = nullptr;  // not compared
  int32_t dvFrameSize = 0;           // 120000 or 144000
  int32_t reserved = 0;
};

// 0xD4: the planar block for a picture of width x height when frames of
// frameWidth x frameHeight are decoded into it. Out: its byte size and the
// offset of its first chroma plane (the Y plane's size).
struct DVPlanarSizeParams {
  int16_t frameWidth = 0;   // 720
  int16_t frameHeight = 0;  // 480 / 576, or half of it (one field)
  int16_t width = 0;
  int16_t height = 0;
  int32_t depth = 32;
  OSType planarFormat = 0;  // 'N411' or 'N420'
  int32_t size = 0;         // out
  int32_t offset = 0;       // out
};

// 0xC0..0xC3 of the converters: between a 32-bit picture and a planar one
// of the same size (width x height).
struct DVPlanarConvertParams {
  int32_t version = 1;
  int16_t width = 0;
  int16_t height = 0;
  int16_t reserved1 = 0;
  int16_t reserved2 = 0;
  uint8_t* pixels = nullptr;  // 32-bit BGRA
  int32_t rowBytes = 0;
  int32_t chromaStride = 0;   // 0: as the planar layout of the size says
  uint8_t* yPlane = nullptr;  // the planar block; U and V follow as its layout says
  int32_t yStride = 0;        // 0: as the layout says
  int32_t planarSize = 0;     // bytes of the block (checked against its layout)
};

// 0xC2 / 0xC3 of the DV codecs: the document's priming record and the
// capture settings' block. A set-up (0xC2) checks the record; a run (0xC3)
// draws the DV frame into the picture (when pixels is given) and presents
// it to the DV output while output is on.
struct DVFrameConvertRecord {
  int16_t width = 0;     // the DV picture: 720
  int16_t height = 0;    // 480 / 576
  uint32_t flags = 0;    // kDVFlagPAL, kDVFlagWide
  int32_t level = 0;     // quality level of the picture (see above)
  uint32_t options = 0;  // 0x2035
  int32_t reserved16 = 0;
  int16_t pictureWidth = 0;
  int16_t pictureHeight = 0;
  uint8_t* pixels = nullptr;  // the 32-bit picture, or null
  int32_t rowBytes = 0;
  int32_t depth = 32;
  int32_t dataSize = 0;  // the image description's data size
  int32_t reserved40 = 0;
  int32_t reserved44 = 0;
  int32_t scale[3] = {0x100, 0x100, 0x100};
  int32_t reserved60 = 0;
  const uint8_t* dvFrame = nullptr;
  int32_t dvFrameSize = 0;  // 120000 or 144000
  uint32_t options72 = 0;   // 0x2000
  int32_t reserved76 = 0;
  int32_t reserved80 = 0;
  int32_t reserved84 = 0;
};

// The DV playback component (print to tape), registered by the DV device
// layer (dv/DVPlayback.h tells what each setting does and what the calls
// answer): found by type, subtype and maker, given its settings one call at
// a time (params[0] the setting, params[1] its value) and run. Its type is
// 0xB6 'P' 'l' 'y'.
constexpr OSType kDVPlaybackComponentType =
    OSType(0xB6u) << 24 | OSType('P') << 16 | OSType('l') << 8 | OSType('y');
constexpr OSType kDVPlaybackSubType = FOUR_CHAR("ver1");
constexpr OSType kDVPlaybackManufacturer = kNoxsManufacturer;

constexpr int16_t kDVPlaybackRunSelect = 0x06;
constexpr int16_t kDVPlaybackSetSelect = 0x0A;

enum DVPlaybackSetting : int32_t {
  kDVPlaybackMovie = 7000,
  kDVPlaybackRangeStart = 7001,
  kDVPlaybackRangeLength = 7002,
  kDVPlaybackLeadIn = 7003,
  kDVPlaybackLeadOut = 7004,
  kDVPlaybackSound = 7005,
  // uint32_t*: gets how often the deck recorded a frame again because the
  // next one came late (0 for a print without a held frame).
  kDVPlaybackHeldFrames = 7006,
};

namespace movie {

// Where DV frames go out to a deck. Filled in by the DV device layer.
class DVOutputPort {
 public:
  virtual ~DVOutputPort() = default;
  virtual OSErr Start() = 0;
  virtual OSErr Stop() = 0;
  virtual OSErr Present(const uint8_t* frame, size_t size) = 0;
};

// The port is not owned; null removes it. Output starts off.
void SetDVOutputPort(DVOutputPort* port);
DVOutputPort* GetDVOutputPort();
bool DVOutputIsOn();
// Presents a frame when output is on.
void PresentDVFrame(const uint8_t* frame, size_t size);
// Whether the settings carry the DV output option.
bool DVOutputOptionIsOn();
// Presents a frame that was decompressed (by these components or the movie
// layer's frame decoders) when output is on and the option is set.
void PresentDecodedDVFrame(const uint8_t* frame, size_t size);

// Registers the six components (idempotent).
void RegisterDVCodecComponents();

// The settings block, and the largest low-resolution step it allows.
void GetDVCodecSettings(uint32_t words[4]);
void SetDVCodecSettings(const uint32_t words[4]);
int DVDecodeMaxLowres();

// Tests: settings back to their start, output off, no port.
void ResetDVCodecState();

}  // namespace movie
