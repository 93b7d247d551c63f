#pragma once
// Writing what a DV frame carries besides its picture: the subcode, VAUX
// and AAUX packs and the audio samples. The simulated deck stamps every
// frame it plays with these, and the tests use them to make frames whose
// contents they know.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dv/DifLayout.h"

namespace dv {

struct TimecodeValue {
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool dropFrame = false;
};

struct RecordingStamp {
  int year = 2000, month = 1, day = 1, weekday = 6;  // 0 = Sunday
  int hours = 0, minutes = 0, seconds = 0;
};

struct AudioFormat {
  int rate = 48000;        // 48000, 44100 or 32000
  bool twelveBit = false;  // 32000 Hz, four channels
};

// Writes `pack` (id and four data bytes) at every place of its kind.
void StampPack(std::span<uint8_t> frame, bool pal, const uint8_t pack[5]);
// Writes an empty pack (0xFF) at every place of a kind.
void ClearPack(std::span<uint8_t> frame, bool pal, uint8_t id);
// Empties every pack kind we place, as on blank tape.
void ClearAllPacks(std::span<uint8_t> frame, bool pal);

void StampTimecode(std::span<uint8_t> frame, bool pal, const TimecodeValue& tc);

// Timecodes as frame counts: 25 frames a second for PAL; 30 for NTSC,
// counted drop-frame (labels 0 and 1 of every minute but each tenth are
// skipped) unless `dropFrame` is false. A count wraps at 24 hours.
int64_t FrameNumberFromTimecode(bool pal, const TimecodeValue& tc, bool dropFrame = true);
TimecodeValue TimecodeFromFrameNumber(bool pal, int64_t frames, bool dropFrame = true);
void StampRecording(std::span<uint8_t> frame, bool pal, const RecordingStamp& when);
// The audio source pack: rate, sample frames in this frame, 12- or 16-bit.
void StampAudioSource(std::span<uint8_t> frame, bool pal, const AudioFormat& format,
                      int sampleFrames);
// The play speed (16.16) in the audio source control pack; reverse clears bit 7.
void StampSpeed(std::span<uint8_t> frame, bool pal, int32_t speed16_16, bool reverse);

// Shuffles samples into the audio blocks. 16-bit: `left`/`right` are one
// stereo pair of `count` samples. 12-bit: `channels` holds four channels
// (1..4) of `count` samples each, compressed on the way in.
void WriteAudio16(std::span<uint8_t> frame, bool pal, const int16_t* left, const int16_t* right,
                  int count);
void WriteAudio12(std::span<uint8_t> frame, bool pal, const int16_t* const channels[4], int count);

}  // namespace dv
