#pragma once
// Sample descriptions: the record at the head of every description handle
// of a media (what the samples are and where their data lives).
//
// In memory the fixed part is a native record of the size the callers count
// with: 86 bytes for a picture, 36 for sound (version 0), 34 for timecode.
// Sound descriptions of version 1 and 2 carry their further fixed fields
// natively too (SoundDescriptionV1, SoundDescriptionV2Fields). Whatever
// follows the fixed part (image description extensions, the source name of
// a timecode description, sound atoms) is kept exactly as a movie file
// stores it: atoms of a big-endian 32-bit size, a type and their bytes.
// The first field (descSize / idSize) is the byte count of all of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/PixMap.h"
#include "toolbox/Memory.h"
#include "toolbox/PString.h"
#include "toolbox/ToolboxTypes.h"

using MovieTime = int32_t;
using TimeScale = int32_t;
using MovieTime64 = int64_t;
using UnsignedFixed = uint32_t;  // 16.16 without sign

#pragma pack(push, 2)

struct SampleDescription {
  int32_t descSize = 0;
  OSType dataFormat = 0;
  int32_t resvd1 = 0;
  int16_t resvd2 = 0;
  int16_t dataRefIndex = 0;  // 1-based index into the media's data references
};
static_assert(sizeof(SampleDescription) == 16);

struct ImageDescription {
  int32_t idSize = 0;  // 86 plus the extensions that follow
  OSType cType = 0;    // codec type: 'dvc ', 'dvcp', 'jpeg', 'raw ' ...
  int32_t resvd1 = 0;
  int16_t resvd2 = 0;
  int16_t dataRefIndex = 0;
  int16_t version = 0;
  int16_t revisionLevel = 0;
  OSType vendor = 0;
  uint32_t temporalQuality = 0;
  uint32_t spatialQuality = 0;
  int16_t width = 0;
  int16_t height = 0;
  Fixed hRes = 0;
  Fixed vRes = 0;
  int32_t dataSize = 0;  // 0 when unknown
  int16_t frameCount = 0;
  Str31 name = {};     // the compressor's name
  int16_t depth = 0;   // 24 for colour, 32 when the pictures carry alpha
  int16_t clutID = 0;  // -1: no colour table
};
static_assert(sizeof(ImageDescription) == 86);

struct SoundDescription {
  int32_t descSize = 0;
  OSType dataFormat = 0;  // 'twos' (big-endian), 'sowt', 'raw ' (8-bit offset), 'NONE' ...
  int32_t resvd1 = 0;
  int16_t resvd2 = 0;
  int16_t dataRefIndex = 0;
  int16_t version = 0;
  int16_t revlevel = 0;
  OSType vendor = 0;
  int16_t numChannels = 0;
  int16_t sampleSize = 0;     // bits
  int16_t compressionID = 0;  // 0 uncompressed, -1 variable, -2 fixed compression
  int16_t packetSize = 0;
  UnsignedFixed sampleRate = 0;
};
static_assert(sizeof(SoundDescription) == 36);

// Version 1 adds four fields after the version 0 record.
struct SoundDescriptionV1 {
  SoundDescription desc = {};
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t bytesPerSample = 0;
};
static_assert(sizeof(SoundDescriptionV1) == 52);

// Version 2 puts these after the version 0 record (whose channel, size and
// rate fields then hold fixed values) instead.
struct SoundDescriptionV2Fields {
  uint32_t sizeOfStructOnly = 0;
  double audioSampleRate = 0;
  uint32_t numAudioChannels = 0;
  uint32_t always7F000000 = 0;
  uint32_t constBitsPerChannel = 0;
  uint32_t formatSpecificFlags = 0;
  uint32_t constBytesPerAudioPacket = 0;
  uint32_t constLPCMFramesPerAudioPacket = 0;
};
static_assert(sizeof(SoundDescriptionV2Fields) == 36);

// Timecode definition flags.
constexpr int32_t tcDropFrame = 1 << 0;
constexpr int32_t tc24HourMax = 1 << 1;
constexpr int32_t tcNegTimesOK = 1 << 2;
constexpr int32_t tcCounter = 1 << 3;

struct TimeCodeDef {
  int32_t flags = 0;
  TimeScale fTimeScale = 0;
  MovieTime frameDuration = 0;
  uint8_t numFrames = 0;  // frames a second (30 for drop-frame NTSC)
  uint8_t padding = 0;
};
static_assert(sizeof(TimeCodeDef) == 14);

struct TimeCodeDescription {
  int32_t descSize = 0;   // 34 plus the source name atom that may follow
  OSType dataFormat = 0;  // 'tmcd'
  int32_t resvd1 = 0;
  int16_t resvd2 = 0;
  int16_t dataRefIndex = 0;
  int32_t flags = 0;
  TimeCodeDef timeCodeDef = {};
};
static_assert(sizeof(TimeCodeDescription) == 34);

#pragma pack(pop)

using SampleDescriptionPtr = SampleDescription*;
using SampleDescriptionHandle = SampleDescription**;
using ImageDescriptionPtr = ImageDescription*;
using ImageDescriptionHandle = ImageDescription**;
using SoundDescriptionPtr = SoundDescription*;
using SoundDescriptionHandle = SoundDescription**;
using TimeCodeDescriptionPtr = TimeCodeDescription*;
using TimeCodeDescriptionHandle = TimeCodeDescription**;

constexpr size_t kImageDescriptionSize = sizeof(ImageDescription);
constexpr size_t kSoundDescriptionSize = sizeof(SoundDescription);
constexpr size_t kTimeCodeDescriptionSize = sizeof(TimeCodeDescription);

// Image description extensions: atoms appended after the 86-byte record;
// idSize grows with them. The extension's bytes are stored as given.
// paramErr for a null or damaged description, memFullErr when it cannot
// grow; GetImageDescriptionExtension gives a new handle (the caller
// disposes it) or -2026 when there is no such extension (index from 1).
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType);
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, OSType idType,
                                   long index);
OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, long* count);
OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, long index);

namespace movie {

// Which fixed record a media type's descriptions start with.
enum class DescriptionKind { Generic, Image, Sound, TimeCode };
DescriptionKind DescriptionKindForMedia(OSType mediaType);

// A description as stored in a sample description atom (from its size
// field on) to the in-memory form, and back. The stored form's size field
// must equal `size`. paramErr when the bytes are too short for the fixed
// part of their kind or the size field disagrees.
OSErr DescriptionFromStored(DescriptionKind kind, const uint8_t* bytes, size_t size,
                            std::vector<uint8_t>* native);
OSErr DescriptionToStored(DescriptionKind kind, const uint8_t* native, size_t size,
                          std::vector<uint8_t>* stored);

// The bytes of a description handle that belong to the description: its
// size field when that lies between 16 and the handle's size, else the
// whole handle. 0 for a null or too short handle.
size_t DescriptionLength(Handle desc);

}  // namespace movie
