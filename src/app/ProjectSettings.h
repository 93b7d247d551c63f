#pragma once
// Named fields of the 892-byte project settings block (the block a preset
// fills and the project preferences keep). Words are little-endian, as the
// block is stored.
//
// Video format record (bytes 0-83, the part a preset calls its render
// options):
//    0  codec type (four-character code)     4  the codec's component word
//    8  pixel depth (16-bit)                10  spatial quality
//   14  temporal quality                    18  frame rate (16.16)
//   22  key-frame rate                      26  data rate
//   30  frame duration                      34  minimum spatial quality
//   38  minimum temporal quality            44  sound sample rate (16.16 Hz)
//   48  sound sample size (16-bit)          50  sound channels (16-bit)
//   52  field setting (16-bit: 0, 1 or 2)   60  edit rate numerator
//   64  edit rate denominator               68  frame width   72  frame height
// Frame record (348-367): output picture width at 352, height at 356.
// Tail (880-891): the first byte holds the format flags (bit 0 PAL, bit 1
// 16:9).
#include <cstdint>

#include "model/NLPreset.h"

using ProjectSettingsBlock = uint8_t[kSettingsBlockSize];

namespace project_settings {

constexpr size_t kCodecType = 0;
constexpr size_t kCodecWord = 4;
constexpr size_t kDepth = 8;
constexpr size_t kSpatialQuality = 10;
constexpr size_t kTemporalQuality = 14;
constexpr size_t kSampleRate = 44;
constexpr size_t kSampleSize = 48;
constexpr size_t kChannels = 50;
constexpr size_t kFieldSetting = 52;
constexpr size_t kRateNumerator = 60;
constexpr size_t kRateDenominator = 64;
constexpr size_t kFrameWidth = 68;
constexpr size_t kFrameHeight = 72;
constexpr size_t kOutputWidth = 352;
constexpr size_t kOutputHeight = 356;
constexpr size_t kFormatFlags = 880;

constexpr uint32_t kFlagPAL = 1;
constexpr uint32_t kFlagWide = 2;

constexpr uint32_t kCodecDVNTSC = 0x64766320;      // 'dvc '
constexpr uint32_t kCodecDVPAL = 0x64766370;       // 'dvcp'
constexpr uint32_t kCodecDVNTSCWide = 0x64766C20;  // 'dvl '
constexpr uint32_t kCodecDVPALWide = 0x64766C70;   // 'dvlp'

int32_t Word(const uint8_t* block, size_t offset);
void SetWord(uint8_t* block, size_t offset, int32_t value);
int16_t Short(const uint8_t* block, size_t offset);
void SetShort(uint8_t* block, size_t offset, int16_t value);

inline uint32_t Flags(const uint8_t* block) { return block[kFormatFlags]; }
inline bool IsPAL(const uint8_t* block) { return Flags(block) & kFlagPAL; }
inline bool IsWide(const uint8_t* block) { return Flags(block) & kFlagWide; }
inline uint32_t CodecType(const uint8_t* block) { return uint32_t(Word(block, kCodecType)); }
bool IsDVCodecType(uint32_t codec);
// The DV codec type of a format: 'dvc ' or 'dvcp', plus 0x900 for 16:9.
uint32_t DVCodecTypeFor(bool pal, bool wide);

}  // namespace project_settings
