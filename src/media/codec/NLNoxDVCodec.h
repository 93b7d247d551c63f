#pragma once
// The engine's DV codec: DV frames to 32-bit pictures and to the planar
// formats 'N411' (NTSC, 4:1:1) and 'N420' (PAL, 4:2:0), pictures back to DV,
// and planar blocks to 32-bit pictures and back, through the DV image codec
// components ('imdc' by 'Noxs', movie/DVCodecComponents.h).
//
// Each direction keeps the record of its last set-up: a set-up call is sent
// only when a compared field of the record changed (the fields the record
// marks "not compared" never count), and a set-up that fails spoils the kept
// record so that the next call sets up again. Compress and decompress share
// one flag, as do the two converter directions, so that switching direction
// always sets up again.
//
// Failures are thrown (CTCLException): invalidComponentID when the codec is not
// open, the component's code otherwise.
#include <cstddef>
#include <cstdint>

#include "media/codec/NLAppleComponent.h"
#include "movie/CodecTable.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ToolboxTypes.h"

// The codec types and planar formats are the codec table's (kDVCNTSCCodecType,
// kDVCPALCodecType, kDVCWideNTSCCodecType, kDVCWidePALCodecType,
// kN411PixelFormat, kN420PixelFormat; movie::IsDVCodecType answers for all
// four DV types).

// 'N411' for 'dvc ' and 'dvl ', 'N420' for 'dvcp' and 'dvlp', 0 otherwise.
OSType PlanarFormatForDVType(OSType codecType);

// The decompressor alone: what draws DV samples into pixel maps.
class NLNoxDVDecoder {
 public:
  NLNoxDVDecoder() = default;
  virtual ~NLNoxDVDecoder() = default;
  NLNoxDVDecoder(const NLNoxDVDecoder&) = delete;
  NLNoxDVDecoder& operator=(const NLNoxDVDecoder&) = delete;

  // Opens the decompressor of that codec type ('imdc', codecType, 'Noxs');
  // the next decompression sets up. Fails as NLAppleComponent::Open.
  virtual void Open(OSType codecType);
  // Forgets the type and the set-up and closes the decompressor.
  virtual void Close();
  virtual bool IsOpen() const { return decompressor.IsOpen(); }

  OSType GetCodecType() const { return codecType; }

  // From now on each frame is decoded (and by the codec encoded) whole on
  // the calling thread rather than in slices on every processor: for work
  // that goes through frame after frame, as a render does, where slices
  // spend wake-ups and wait for any processor the machine is busy with.
  // False when the component does not take the request (the work is done
  // as before).
  virtual bool WorkOnCallingThread();

  // Decompresses one DV frame as the record says (set-up when changed).
  void Decompress(const DVDecompressParams& params);

  // One DV frame (size 120000 for NTSC or 144000 for PAL, whatever type the
  // decoder was opened for: the size decides) drawn into a picture of
  // width x height, scaled when it is not the frame's size. A picture is a
  // 32-bit BGRA one (DVPicture::pixels, rowBytes) or a planar block of the
  // frame's format (yPlane, uPlane, vPlane and strides). A frame of any
  // other size fails with paramErr before anything is read.
  void DecodeFrame(const uint8_t* frame, size_t size, const DVPicture& picture, int16_t width,
                   int16_t height);
  void DecodeFrameToBGRA(const uint8_t* frame, size_t size, uint8_t* pixels, int32_t rowBytes,
                         int16_t width, int16_t height);

 protected:
  void RequireDecoderOpen() const;

  NLAppleComponent decompressor;
  OSType codecType = 0;
  // The decompressor is set up for decompressParams; the compressor (of
  // the codec) for its record. A set-up of one direction ends the other's,
  // as the two share the components' sequence state.
  bool setupValid = false;
  bool compressSetupValid = false;
  DVDecompressParams decompressParams = {};
};

// The decoder with the compressor and the planar converter: the engine's
// one DV codec (EngineDVCodec), also used by pixel maps for planar buffers.
class NLNoxDVCodec : public NLNoxDVDecoder {
 public:
  NLNoxDVCodec() = default;
  ~NLNoxDVCodec() override = default;

  // 'dvc ' and 'dvl ' give 'N411', 'dvcp' and 'dvlp' 'N420'; any other type
  // fails with kNoSuchComponent and leaves the codec closed. Opens the
  // decompressor, the compressor ('imdc', codecType, 'Noxs') and the
  // converter ('imdc', planar format, 'Noxs'); a failure closes what was
  // opened. Opening an open codec fails with kComponentAlreadyOpen.
  void Open(OSType codecType) override;
  void Close() override;
  bool IsOpen() const override { return open; }
  bool WorkOnCallingThread() override;

  OSType GetPlanarFormat() const { return planarFormat; }
  int32_t GetPixelDepth() const { return pixelDepth; }

  // A picture compressed into one DV frame (params.dvFrame).
  void CompressFrame(const DVCompressParams& params);

  // The planar block for a picture of width x height decoded from frames of
  // frameWidth x frameHeight: its byte size and the offset of its first
  // chroma plane. Answers 0 or the component's code (invalidComponentID when
  // not open); asking again with the same values makes no component call.
  OSErr DecodeToPlanar(int16_t frameWidth, int16_t frameHeight, int16_t width, int16_t height,
                       int32_t* size, int32_t* offset);
  // The same, true when it succeeded.
  bool ConvertFrame(int16_t frameWidth, int16_t frameHeight, int16_t width, int16_t height,
                    int32_t* size, int32_t* offset);

  // Between a 32-bit picture and a planar block of the codec's format.
  void PlanarToRGB(const DVPlanarConvertParams& params);
  void RGBToPlanar(const DVPlanarConvertParams& params);

 private:
  void CloseParts();

  NLAppleComponent compressor;
  NLAppleComponent converter;
  bool open = false;
  // The converter is set up planar -> 32-bit for toRGBParams, or 32-bit ->
  // planar for fromRGBParams; at most one of them at a time.
  bool planarSetUpForward = false;
  bool fromRGBSetupValid = false;
  OSType planarFormat = 0;
  int32_t pixelDepth = 0;
  DVCompressParams compressParams = {};
  DVPlanarSizeParams decodeToPlanarCache = {};
  DVPlanarConvertParams toRGBParams = {};
  DVPlanarConvertParams fromRGBParams = {};
};

// Made next to the engine's DV codec; it holds nothing of its own.
class NLColorConverter {
 public:
  virtual ~NLColorConverter() = default;
};

// The engine's DV codec, made (closed) on first use together with the
// colour converter; the document opens it for the project's DV type. Kept
// until DisposeEngineDVCodec. UI thread only.
NLNoxDVCodec& EngineDVCodec();
NLNoxDVCodec* CurrentEngineDVCodec();  // null before the first use
NLColorConverter* CurrentColorConverter();
void DisposeEngineDVCodec();

// The decompressor's monitor settings (the settings block of the DV
// components): quality level, field count (1 or 2) and three flags. False
// when there is no DV decompressor; fails with kComponentCannotOpen when
// there is one that cannot be opened, or with the settings call's code.
bool ConfigureDVDecompressor(int32_t level, int16_t fieldCount, bool flagA, bool flagB, bool flagC);
// Sets or clears the user's DV output option in the decompressor's settings
// and leaves the rest of them: decoded DV frames reach the device only while
// it is set (flag C, which SetDVDecompressMode takes from the same
// preference). False, and nothing changed, when there is no decompressor or
// it refuses.
bool SetDVOutputOption(bool on);
// Monitor modes 0..4 from the playback preferences (modes 0 and 1 full
// quality with the stored field count, 2 and 3 their own levels with one
// field, 4 level 0 without flag A; another value is the level itself).
void SetDVDecompressMode(int32_t mode);

// ---- the component calls: one record pointer each

ComponentResult DVCompressSetUp(ComponentInstance ci, DVCompressParams* params);
ComponentResult DVCompress(ComponentInstance ci, DVCompressParams* params);
ComponentResult DVDecompressSetUp(ComponentInstance ci, DVDecompressParams* params);
ComponentResult DVDecompress(ComponentInstance ci, DVDecompressParams* params);
ComponentResult DVDecodePlanarSize(ComponentInstance ci, DVPlanarSizeParams* params);
ComponentResult DVConvertSetUpFromRGB(ComponentInstance ci, DVPlanarConvertParams* params);
ComponentResult DVConvertFromRGB(ComponentInstance ci, DVPlanarConvertParams* params);
ComponentResult DVConvertSetUpToRGB(ComponentInstance ci, DVPlanarConvertParams* params);
ComponentResult DVConvertToRGB(ComponentInstance ci, DVPlanarConvertParams* params);
// The DV codecs' frame records (the document's priming call, the capture
// settings): checked by the set-up, drawn and sent to the DV output by the run.
ComponentResult DVConvertSetUpToRGB(ComponentInstance ci, DVFrameConvertRecord* record);
ComponentResult DVConvertToRGB(ComponentInstance ci, DVFrameConvertRecord* record);
// Live DV output on and off (any DV codec instance).
ComponentResult DVOutputStart(ComponentInstance ci);
ComponentResult DVOutputStop(ComponentInstance ci);
// The DV playback component (print to tape): one setting, and the run.
ComponentResult DVPlaybackSet(ComponentInstance ci, int32_t setting, intptr_t value);
ComponentResult DVPlaybackRun(ComponentInstance ci);
