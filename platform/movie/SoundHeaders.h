#pragma once
// Sound resources ('snd ', format 1): a resource header with one sampled
// sound synthesiser and one buffer command, then a sound header in one of
// three forms and the samples. All fields are big-endian.
//
//   standard (encode 0x00): mono 8-bit offset-binary samples; the samples
//     start 22 bytes after the header
//   extended (encode 0xFF): channels, frame count and sample size; the
//     samples start 64 bytes after the header (16-bit ones are signed)
//   compressed (encode 0xFE): as extended, with a format code and packet
//     information; the samples start 64 bytes after the header
#include <cstddef>
#include <cstdint>

#include "movie/SampleDescriptions.h"
#include "toolbox/Memory.h"
#include "movie/MovieErrors.h"
#include "toolbox/ToolboxTypes.h"

using SndListHandle = Handle;

constexpr uint8_t stdSH = 0x00;
constexpr uint8_t extSH = 0xFF;
constexpr uint8_t cmpSH = 0xFE;
constexpr int16_t kMiddleC = 60;

constexpr OSType kSoundNotCompressed = FOUR_CHAR("NONE");
constexpr OSType k8BitOffsetBinaryFormat = FOUR_CHAR("raw ");
constexpr OSType k16BitBigEndianFormat = FOUR_CHAR("twos");
constexpr OSType k16BitLittleEndianFormat = FOUR_CHAR("sowt");

constexpr int16_t notCompressed = 0;
constexpr int16_t fixedCompression = -1;
constexpr int16_t variableCompression = -2;

// Writes a format 1 sound resource header and a sound header for numBytes
// of samples at the start of sndHandle (grown when it is too short), and
// gives the length of both headers: where the samples go. 'NONE' (or
// 'raw '/'twos') makes a standard header for mono 8-bit sound and an
// extended one otherwise; any other compression type a compressed header.
// paramErr for channels outside 1..32 or a sample size other than 8, 16,
// 24 or 32.
OSErr SetupSndHeader(SndListHandle sndHandle, int16_t numChannels, UnsignedFixed sampleRate,
                     int16_t sampleSize, OSType compressionType, int16_t baseNote,
                     unsigned long numBytes, int16_t* headerLen);

// The offset of the sound header inside a sound resource (format 1 or 2).
OSErr GetSoundHeaderOffset(SndListHandle sndHandle, long* offset);

namespace movie {

// A sound header as read, with where its samples are.
struct SoundHeaderInfo {
  uint8_t encode = 0;  // stdSH, extSH or cmpSH
  OSType format = 0;   // 'raw ' (8-bit offset binary), 'twos', or the compressed format
  int16_t numChannels = 0;
  int16_t sampleSize = 0;  // bits
  UnsignedFixed sampleRate = 0;
  uint32_t numFrames = 0;
  int16_t compressionID = 0;
  int16_t packetSize = 0;
  uint32_t bytesPerFrame = 0;  // of the stored samples (0 for compressed ones)
  size_t headerOffset = 0;     // of the sound header in the resource
  size_t dataOffset = 0;       // of the first sample in the resource
  size_t dataBytes = 0;        // sample bytes present (never past the resource)
};

// Parses a sound resource: every offset and count is checked against its
// size. badFormat for a header form we do not know or bytes that end too
// early.
OSErr ParseSoundResource(const uint8_t* bytes, size_t size, SoundHeaderInfo* info);

// The offset of the sound header in a resource's bytes (format 1 or 2);
// badFormat when the bytes end first.
OSErr SoundHeaderOffset(const uint8_t* bytes, size_t size, long* offset);

// Frames and bytes (per channel) of one packet of a compressed format we
// know ('ima4', 'MAC3', 'MAC6', 'ulaw', 'alaw'); false for others.
bool CompressedPacketSize(OSType format, uint32_t* framesPerPacket, uint32_t* bytesPerPacket);

// The 36-byte description of those samples ('raw ' for 8-bit, 'twos' for
// the others, the compressed format as it is).
void SoundDescriptionFromHeader(const SoundHeaderInfo& info, SoundDescription* desc);

// Bytes a frame takes for an uncompressed format (0 for others).
uint32_t PCMBytesPerFrame(OSType format, int16_t sampleSize, int16_t channels);

// A sound resource holding frames of silence.
Handle MakeSilentSoundResource(long frames, UnsignedFixed sampleRate, int16_t sampleSize,
                               int16_t numChannels, OSErr* err);

}  // namespace movie
