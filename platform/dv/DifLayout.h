#pragma once
// Where things stand in a DV frame (IEC 61834): the frame is 10 (525/60) or
// 12 (625/50) DIF sequences of 150 blocks of 80 bytes. Each sequence starts
// with a header block, two subcode blocks and three VAUX blocks; then nine
// audio blocks each followed by fifteen video blocks. These tables are shared
// by the writers of the simulated deck and the readers of the capture
// library, so both agree on every byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dv {

constexpr size_t kBlockSize = 80;
constexpr size_t kSequenceSize = 12000;
constexpr size_t kPalFrameSize = 144000;
constexpr size_t kNtscFrameSize = 120000;
constexpr int kAudioBlocksPerSequence = 9;
constexpr size_t kAudioDataOffset =
    8;  // in an audio block: 3 ID bytes, the 5-byte pack, then samples
constexpr size_t kAudioDataBytes = 72;

constexpr int SequenceCount(bool pal) { return pal ? 12 : 10; }
constexpr size_t FrameSize(bool pal) { return pal ? kPalFrameSize : kNtscFrameSize; }

enum PackId : uint8_t {
  kPackTimecode = 0x13,
  kPackAudioSource = 0x50,
  kPackAudioControl = 0x51,
  kPackAudioDate = 0x52,
  kPackAudioTime = 0x53,
  kPackVideoSource = 0x60,
  kPackVideoControl = 0x61,
  kPackVideoDate = 0x62,
  kPackVideoTime = 0x63,
  kPackEmpty = 0xFF,
};

// Byte offset of audio block a (0..8) of sequence s.
constexpr size_t AudioBlockOffset(int s, int a) {
  return size_t(s) * kSequenceSize + size_t(6 + 16 * a) * kBlockSize;
}

// Offsets of the id byte of every place where a pack of this kind may stand,
// in sequence order; empty for a kind we do not place.
std::vector<uint32_t> PackPlaces(bool pal, uint8_t id);
// The most places any kind has in a frame.
constexpr size_t kMaxPackPlaces = 36;
// Every place a pack may stand in, whatever its kind (frames made elsewhere
// repeat packs in more places than we use): the subcode sync blocks, the
// VAUX slots and the AAUX packs of every sequence.
const std::vector<uint32_t>& EveryPackPlace(bool pal);

// Audio sample rates as the source pack codes them.
enum AudioRateCode : int { kRate48k = 0, kRate44k = 1, kRate32k = 2 };
int AudioRateFromCode(int code);  // 0 for a reserved code
int AudioCodeFromRate(int rate);  // -1 for a rate DV does not carry
// Fewest and most sample frames one frame may carry at a rate code.
int MinAudioSamples(bool pal, int code);
int MaxAudioSamples(bool pal, int code);

// The first sample of frame k of a run of frames at a rate, and the samples
// frame k holds (48 kHz NTSC runs 1600, 1602, 1602, 1602, 1602).
int64_t AudioSampleStart(bool pal, int rate, int64_t k);
int AudioSamplesInFrame(bool pal, int rate, int64_t k);

// The deshuffle order: the byte offset in the frame of 16-bit sample n
// (0 .. MaxAudioSamples(48k) - 1) of channel 0 or 1 ...
uint32_t AudioSampleOffset16(bool pal, int channel, int n);
// ... and of the three bytes that hold sample n of a 12-bit channel pair
// (pair 0: channels 1/2 in the first half of the sequences; 1: 3/4).
uint32_t AudioPairOffset12(bool pal, int pair, int n);
int AudioSlotsPerChannel(bool pal);  // 1620 / 1944 sixteen-bit slots

// The 12-bit non-linear code of IEC 61834 and 16-bit linear samples.
int16_t Expand12To16(uint16_t code12);
uint16_t Compress16To12(int16_t sample);

// Play speed of the AAUX source control pack's third data byte as a 16.16
// value; -1 for the code that means "unknown". 0x78 (what NTSC sources
// write for normal play) reads as 1.0.
int32_t DecodeSpeedCode(uint8_t code);
// The code whose speed is nearest (bit 7, the direction, left clear).
uint8_t EncodeSpeedCode(int32_t speed16_16);

constexpr uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

}  // namespace dv
