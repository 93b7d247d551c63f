/*
 * Writes packs and sound into a DV frame in place. The Stamp functions build five-byte packs and
 * pass them to StampPack, which fills the places listed for that kind and replaces copies found
 * elsewhere; the Clear functions blank packs the same way. Sound samples are written separately,
 * so a caller must give StampAudioSource and the matching WriteAudio function the same count and
 * format. The frame number functions convert timecodes and touch no frame.
 */
#include "dv/DifStamp.h"

#include <cstring>

#include "base/Assert.h"

namespace dv {

namespace {

// A frame made elsewhere may hold a kind in places we do not use; they are
// written too, so the frame never says two things.
void WriteWhereHeld(std::span<uint8_t> frame, bool pal, uint8_t id, const uint8_t bytes[5]) {
  for (uint32_t at : EveryPackPlace(pal)) {
    if (frame[at] == id) std::memcpy(frame.data() + at, bytes, 5);
  }
}

}  // namespace

void StampPack(std::span<uint8_t> frame, bool pal, const uint8_t pack[5]) {
  MQ_ASSERT(frame.size() >= FrameSize(pal));
  // These places are overwritten whatever kind stood there; the second pass changes other places
  // only where the id byte matches.
  for (uint32_t at : PackPlaces(pal, pack[0])) std::memcpy(frame.data() + at, pack, 5);
  WriteWhereHeld(frame, pal, pack[0], pack);
}

void ClearPack(std::span<uint8_t> frame, bool pal, uint8_t id) {
  static constexpr uint8_t kEmpty[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  WriteWhereHeld(frame, pal, id, kEmpty);
  for (uint32_t at : PackPlaces(pal, id)) std::memset(frame.data() + at, 0xFF, 5);
}

// Video source and video control packs are not in the list, so they survive.
void ClearAllPacks(std::span<uint8_t> frame, bool pal) {
  for (uint8_t id : {kPackTimecode, kPackAudioSource, kPackAudioControl, kPackAudioDate,
                     kPackAudioTime, kPackVideoDate, kPackVideoTime}) {
    ClearPack(frame, pal, id);
  }
}

void StampTimecode(std::span<uint8_t> frame, bool pal, const TimecodeValue& tc) {
  // Frame labels end at 29, or 0x29 in BCD, so bit 6 is free for the drop flag: frame 29 with drop
  // becomes 0x69.
  const uint8_t pack[5] = {kPackTimecode, uint8_t(Bcd(tc.frames) | (tc.dropFrame ? 0x40 : 0)),
                           Bcd(tc.seconds), Bcd(tc.minutes), Bcd(tc.hours)};
  StampPack(frame, pal, pack);
}

int64_t FrameNumberFromTimecode(bool pal, const TimecodeValue& tc, bool dropFrame) {
  const int64_t totalMinutes = int64_t(tc.hours) * 60 + tc.minutes;
  if (pal) return (totalMinutes * 60 + tc.seconds) * 25 + tc.frames;
  const int64_t labels = (totalMinutes * 60 + tc.seconds) * 30 + tc.frames;
  // Drop-frame skips two labels a minute except in each tenth minute: 00:01:00 frame 2 is label
  // 1802 but frame number 1800.
  return dropFrame ? labels - 2 * (totalMinutes - totalMinutes / 10) : labels;
}

TimecodeValue TimecodeFromFrameNumber(bool pal, int64_t n, bool dropFrame) {
  TimecodeValue tc;
  const int64_t day = pal ? int64_t(24) * 3600 * 25 : dropFrame ? int64_t(24) * 107892 : int64_t(24) * 108000;
  // Numbers wrap at 24 hours; % keeps the sign, so -1 needs the added day to become the day's last
  // frame.
  n %= day;
  if (n < 0) n += day;
  if (pal) {
    tc.frames = int(n % 25);
    tc.seconds = int(n / 25 % 60);
    tc.minutes = int(n / 1500 % 60);
    tc.hours = int(n / 90000);
    return tc;
  }
  if (dropFrame) {
    // Back to labels: 18 skipped in every ten minutes, 2 in each later minute.
    tc.dropFrame = true;
    // Ten minutes hold 1800 + 9 * 1798 = 17982 frames. Frame 1800 has rest 1800, so 1798 / 1798
    // adds 2 and label 1802 reads 00:01:00 frame 2.
    const int64_t tens = n / 17982, rest = n % 17982;
    n += 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / 1798));
  }
  tc.frames = int(n % 30);
  tc.seconds = int(n / 30 % 60);
  tc.minutes = int(n / 1800 % 60);
  tc.hours = int(n / 108000);
  return tc;
}

void StampRecording(std::span<uint8_t> frame, bool pal, const RecordingStamp& w) {
  // The weekday takes the three bits above a BCD month of at most 0x12: weekday 3 in December
  // gives 0x72.
  const uint8_t monthByte = uint8_t((w.weekday & 7) << 5 | Bcd(w.month));
  const uint8_t date[5] = {kPackAudioDate, 0xFF, uint8_t(0xC0 | Bcd(w.day)), monthByte,
                           Bcd(w.year % 100)};
  const uint8_t time[5] = {kPackAudioTime, 0xFF, uint8_t(0x80 | Bcd(w.seconds)),
                           uint8_t(0x80 | Bcd(w.minutes)), uint8_t(0xC0 | Bcd(w.hours))};
  StampPack(frame, pal, date);
  StampPack(frame, pal, time);
  uint8_t vdate[5], vtime[5];
  std::memcpy(vdate, date, 5);
  std::memcpy(vtime, time, 5);
  vdate[0] = kPackVideoDate;
  vtime[0] = kPackVideoTime;
  StampPack(frame, pal, vdate);
  StampPack(frame, pal, vtime);
}

void StampAudioSource(std::span<uint8_t> frame, bool pal, const AudioFormat& format,
                      int sampleFrames) {
  const int code = AudioCodeFromRate(format.rate);
  MQ_ASSERT(code >= 0);
  // The pack carries the count as an excess over the rate's minimum in six bits, hence the bound
  // of 64.
  const int extra = sampleFrames - MinAudioSamples(pal, code);
  MQ_ASSERT(extra >= 0 && extra < 64);
  const uint8_t pack[5] = {
      kPackAudioSource, uint8_t(0xC0 | (extra & 0x3F)),
      uint8_t(format.twelveBit ? 0x02 : 0x00),  // audio mode: stereo, or two pairs
      uint8_t(0xC0 | (pal ? 0x20 : 0)), uint8_t(0x80 | code << 3 | (format.twelveBit ? 1 : 0))};
  StampPack(frame, pal, pack);
}

void StampSpeed(std::span<uint8_t> frame, bool pal, int32_t speed, bool reverse) {
  // Bit 7 set means forward: normal speed gives 0x20 | 0x80 = 0xA0.
  const uint8_t code = uint8_t(EncodeSpeedCode(speed) | (reverse ? 0 : 0x80));
  const uint8_t pack[5] = {kPackAudioControl, 0xFF, 0xFF, code, 0xFF};
  StampPack(frame, pal, pack);
}

void WriteAudio16(std::span<uint8_t> frame, bool pal, const int16_t* left, const int16_t* right,
                  int count) {
  MQ_ASSERT(frame.size() >= FrameSize(pal) && count <= AudioSlotsPerChannel(pal));
  // Clearing first leaves silence in slots past count and removes earlier sound; the ID bytes and
  // pack ahead of the data stay.
  for (int s = 0; s < SequenceCount(pal); ++s) {
    for (int a = 0; a < kAudioBlocksPerSequence; ++a) {
      std::memset(frame.data() + AudioBlockOffset(s, a) + kAudioDataOffset, 0, kAudioDataBytes);
    }
  }
  const int16_t* channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < count; ++n) {
      uint8_t* p = frame.data() + AudioSampleOffset16(pal, c, n);
      p[0] = uint8_t(uint16_t(channels[c][n]) >> 8);
      p[1] = uint8_t(channels[c][n]);
    }
  }
}

void WriteAudio12(std::span<uint8_t> frame, bool pal, const int16_t* const channels[4], int count) {
  MQ_ASSERT(frame.size() >= FrameSize(pal) && count <= MaxAudioSamples(pal, kRate32k));
  for (int s = 0; s < SequenceCount(pal); ++s) {
    for (int a = 0; a < kAudioBlocksPerSequence; ++a) {
      std::memset(frame.data() + AudioBlockOffset(s, a) + kAudioDataOffset, 0, kAudioDataBytes);
    }
  }
  for (int pair = 0; pair < 2; ++pair) {
    for (int n = 0; n < count; ++n) {
      const uint16_t l = Compress16To12(channels[2 * pair][n]);
      const uint16_t r = Compress16To12(channels[2 * pair + 1][n]);
      uint8_t* p = frame.data() + AudioPairOffset12(pal, pair, n);
      p[0] = uint8_t(l >> 4);
      p[1] = uint8_t(r >> 4);
      // Two samples share three bytes, high bits first and the low nibbles together: codes 0x2F4
      // and 0xD0C become 2F D0 4C.
      p[2] = uint8_t((l & 0x0F) << 4 | (r & 0x0F));
    }
  }
}

}  // namespace dv
