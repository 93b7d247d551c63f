// Reading and writing the headers of the two sound layouts the built-in
// codecs store: RIFF WAVE (little-endian) and AIFC (big-endian). The
// readers take the bytes through a callback, so the codecs read from a media
// stream and tests and fuzzers from memory; every size and offset read from
// the bytes is checked before it is used.
#pragma once

#include "storage/toolkit/OMTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace omfx {

// Reads `count` bytes at `offset`; false when they are not all there.
using ReadAt = std::function<bool(omfInt64 offset, omfUInt32 count, void* data)>;

struct AudioHeader {
  omfInt16 channels = 0;
  omfInt16 bits = 0;
  omfRational_t rate = {0, 1};
  omfInt64 frameCount = 0;  // sample frames of the data chunk (or COMM for AIFC)
  omfInt64 dataOffset = 0;  // where the first sample is
  omfInt64 dataSize = 0;    // bytes of the data chunk as its size field says
  bool haveData = false;    // the data chunk was found
  bool extensible = false;  // WAVE_FORMAT_EXTENSIBLE holding PCM
  bool littleEndian = false;  // AIFC samples stored least significant byte first ('sowt')
};

// Format tags and sizes the WAVE reader accepts.
enum : omfUInt16 { kWaveFormatPCM = 1, kWaveFormatExtensible = 0xFFFE };
enum : omfInt32 { kWaveHeaderSize = 44, kWaveSummarySize = 36, kAifcHeaderSize = 74 };
// The largest sample size and channel count either reader accepts.
enum : omfInt32 { kMaxAudioBits = 32, kMaxAudioChannels = 1024 };

// Both answer OM_ERR_NONE, or OM_ERR_WAVE_READ / OM_ERR_AIFC_READ for bytes
// that are not a header they can read; the AIFC reader answers
// OM_ERR_UNKNOWN_COMPRESSION for samples compressed other than 'NONE' or
// 'sowt' (uncompressed, little-endian). `length` bounds the data chunk (the
// bytes there are), or -1 when unknown. With wantData false the readers stop
// after the format chunk.
omfErr_t ReadWaveHeader(const ReadAt& read, omfInt64 length, bool wantData, AudioHeader* out);
omfErr_t ReadAifcHeader(const ReadAt& read, omfInt64 length, bool wantData, AudioHeader* out);

// Header bytes as written: the WAVE header with its data chunk (44 bytes) or
// the 36-byte summary, and the 74-byte AIFC header (summary and media data
// alike). Sizes are filled for `dataBytes` bytes of samples.
std::vector<uint8_t> WaveHeader(omfInt16 channels, omfInt16 bits, omfRational_t rate, bool withData,
                                omfInt64 dataBytes);
std::vector<uint8_t> AifcHeader(omfInt16 channels, omfInt16 bits, omfRational_t rate,
                                omfUInt32 frames, bool summary, omfInt64 dataBytes);

// Decodes one JPEG image of width x height into `out` as 8-bit R, G, B
// (grey images in all three), never writing past `outSize`; `used` is where
// the image's data ended. OM_ERR_DECOMPRESS_FAILED for anything it cannot
// decode (not JPEG, progressive, another size), OM_ERR_SMALL_BUFFER when the
// image does not fit.
omfErr_t JpegDecodeFrame(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                         size_t outSize, size_t* used);

// The AIFC rate as a rational: 29.97 exactly as 2997/100, else the value
// scaled by up to 10^4 until it is whole.
omfRational_t AifcRateToRational(double rate);

}  // namespace omfx
