/*
 * Computes where packs and sound samples lie in a DV frame, and converts between coded and plain
 * values for sample rate, 12-bit sound and play speed. PackPlaces gives the offsets used when
 * writing one kind of pack, while EveryPackPlace gives the wider set to search in frames from
 * elsewhere. The sound layout is delegated to the movie layer. Nothing here touches a frame:
 * callers add the offsets to their own buffer.
 */
#include "dv/DifLayout.h"

#include <cstdlib>

#include "movie/DVStreams.h"

namespace dv {

namespace {

// In a subcode block: six sync blocks of 8 bytes (3 ID bytes, a 5-byte pack).
constexpr size_t SubcodePack(int s, int block, int ssyb) {
  // The offset is that of the pack's id byte: sequence 1, block 1, sync block 3 gives 12000 + 160
  // + 3 + 24 + 3 = 12190.
  return size_t(s) * kSequenceSize + size_t(1 + block) * kBlockSize + 3 + 8 * size_t(ssyb) + 3;
}
// In the VAUX blocks: 45 five-byte packs, 15 a block.
constexpr size_t VauxPack(int s, int slot) {
  // Slot 39 of sequence 0 is the tenth pack of the third VAUX block: 400 + 3 + 45 = 448.
  return size_t(s) * kSequenceSize + size_t(3 + slot / 15) * kBlockSize + 3 + 5 * size_t(slot % 15);
}
// The main VAUX packs of even sequences stand at slots 39.., of odd ones at 0..;
// the AAUX packs of even sequences in audio blocks 3.., of odd ones in 0...
int VauxSlot(int s, int index) { return (s % 2 == 0 ? 39 : 0) + index; }
int AauxBlock(int s, int index) { return (s % 2 == 0 ? 3 : 0) + index; }

}  // namespace

std::vector<uint32_t> PackPlaces(bool pal, uint8_t id) {
  std::vector<uint32_t> places;
  for (int s = 0; s < SequenceCount(pal); ++s) {
    switch (id) {
      case kPackTimecode:
        places.push_back(uint32_t(SubcodePack(s, 0, 0)));
        places.push_back(uint32_t(SubcodePack(s, 0, 3)));
        places.push_back(uint32_t(SubcodePack(s, 1, 0)));
        break;
      case kPackAudioSource:
      case kPackAudioControl:
      case kPackAudioDate:
      case kPackAudioTime:
        places.push_back(uint32_t(AudioBlockOffset(s, AauxBlock(s, id - kPackAudioSource)) + 3));
        break;
      case kPackVideoSource:
      case kPackVideoControl:
        places.push_back(uint32_t(VauxPack(s, VauxSlot(s, id - kPackVideoSource))));
        break;
      case kPackVideoDate:
      case kPackVideoTime:
        places.push_back(uint32_t(VauxPack(s, VauxSlot(s, id - kPackVideoSource))));
        // Sync block 1 takes the date and 2 the time, clear of the timecode in sync block 0.
        places.push_back(uint32_t(SubcodePack(s, 1, 1 + id - kPackVideoDate)));
        break;
      default:
        break;
    }
  }
  return places;
}

const std::vector<uint32_t>& EveryPackPlace(bool pal) {
  static const auto make = [](bool p) {
    std::vector<uint32_t> places;
    for (int s = 0; s < SequenceCount(p); ++s) {
      for (int block = 0; block < 2; ++block) {
        for (int ssyb = 0; ssyb < 6; ++ssyb)
          places.push_back(uint32_t(SubcodePack(s, block, ssyb)));
      }
      for (int slot = 0; slot < 45; ++slot) places.push_back(uint32_t(VauxPack(s, slot)));
      for (int a = 0; a < kAudioBlocksPerSequence; ++a)
        places.push_back(uint32_t(AudioBlockOffset(s, a) + 3));
    }
    return places;
  };
  // Built once, on the first call, so the returned reference stays valid; a sequence adds 12 + 45
  // + 9 = 66 places.
  static const std::vector<uint32_t> ntsc = make(false), palPlaces = make(true);
  return pal ? palPlaces : ntsc;
}

// The sound's rates, sample counts, shuffle and 12-bit code are the movie
// layer's, which reads the same sound from DV stream files.
int AudioRateFromCode(int code) { return movie::DVSoundRateOfCode(code); }

int AudioCodeFromRate(int rate) {
  for (int c = 0; c < 3; ++c) {
    if (AudioRateFromCode(c) == rate) return c;
  }
  return -1;
}

int MinAudioSamples(bool pal, int code) { return movie::DVSoundMinSamples(pal, code); }

int MaxAudioSamples(bool pal, int code) { return movie::DVSoundMaxSamples(pal, code); }

int64_t AudioSampleStart(bool pal, int rate, int64_t k) { return movie::DVSoundSampleStart(pal, rate, k); }

int AudioSamplesInFrame(bool pal, int rate, int64_t k) { return movie::DVSoundSamplesInFrame(pal, rate, k); }

int AudioSlotsPerChannel(bool pal) { return pal ? 1944 : 1620; }

uint32_t AudioSampleOffset16(bool pal, int channel, int n) { return movie::DVSoundOffset16(pal, channel, n); }

uint32_t AudioPairOffset12(bool pal, int pair, int n) { return movie::DVSoundOffset12(pal, pair, n); }

int16_t Expand12To16(uint16_t code12) { return movie::DVSoundExpand12(code12); }

uint16_t Compress16To12(int16_t sample) {
  const bool negative = sample < 0;
  // Negative samples are folded to -sample - 1, so -32768 becomes 32767 and both signs share one
  // curve.
  int m = negative ? -int(sample) - 1 : sample;
  int code;
  if (m < 512) {
    code = m;
  } else {
    // Each doubling of the magnitude drops one more low bit: 1000 falls in segment 1 and gives 500
    // + 256 = 756, while -1000 folds to 999, gives 755 and ends as 0xD0C.
    int seg = 1;
    while (seg < 6 && m >= (512 << seg)) ++seg;
    code = (m >> seg) + 256 * seg;
    if (code > 2047) code = 2047;
  }
  const int v = negative ? -code - 1 : code;
  return uint16_t(v & 0xFFF);
}

int32_t DecodeSpeedCode(uint8_t code) {
  // Tested before the split into exponent and mantissa, which would read 0x78 as 48 times normal
  // speed; bit 7 is ignored throughout.
  if ((code & 0x7F) == 0x78) return 65536;
  const int e = (code >> 4) & 7;
  const int m = code & 0x0F;
  switch (e) {
    case 0:
      return m == 0 ? 0 : m == 1 ? 2048 : 65536 / (18 - m);
    case 1:
      return 32767 + 2048 * m;
    case 2:
      return 65536 + 4096 * m;
    case 3:
      return 131072 + 8192 * m;
    case 4:
      return 262144 + 16384 * m;
    case 5:
      return 524288 + 32768 * m;
    case 6:
      return (16 + m) * 65536;
    default:
      return m == 15 ? -1 : (16 + m) * 131072;
  }
}

uint8_t EncodeSpeedCode(int32_t speed) {
  uint8_t best = 0;
  int64_t bestDiff = INT64_MAX;
  for (int c = 0; c < 0x80; ++c) {
    // 0x7F is left out because its -1 is a marker, not a speed. 0x78 repeats the speed of 0x20, so
    // normal play encodes as 0x20; a tie keeps the lower code.
    if (c == 0x78 || c == 0x7F) continue;
    const int64_t diff = std::llabs(int64_t(DecodeSpeedCode(uint8_t(c))) - speed);
    if (diff < bestDiff) {
      bestDiff = diff;
      best = uint8_t(c);
    }
  }
  return best;
}

}  // namespace dv
