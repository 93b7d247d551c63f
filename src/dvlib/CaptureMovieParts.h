#pragma once
// The parts of a capture's movie that a capture makes as it goes and a
// recovery makes again from what a capture cut short left: the descriptions
// of its samples and the recording's date and time.
#include <cstdint>

#include "movie/Movies.h"

// DV pictures of the system, `frameBytes` a frame.
Handle NewCaptureVideoDescription(bool pal, int16_t width, int16_t height, uint32_t frameBytes);
// Big-endian 16-bit sound, as the frames' sound is extracted.
Handle NewCaptureSoundDescription(int channels, int32_t rate);
// The tape's timecode: drop-frame for NTSC, a sample counting frames.
Handle NewCaptureTimecodeDescription(bool pal);
// The recording's date (day, -, month, year of the century) and time
// (hours, minutes, seconds) as the movie's texts; either may be null.
void AddCaptureRecordingTexts(Movie movie, const uint8_t* date, const uint8_t* time);

// The capture's options (which channels its sound takes, whether it has
// any) stand in the head of its file, inside the 'free' atom before the
// 'mdat' atom, so that the recovery of a capture cut short takes the same:
//   8  'copt'
//   12 the options, then their complement (a check), two zero bytes
// A file whose head has no room for them (or of an older capture) has none.
constexpr uint32_t kCaptureOptionsAt = 8, kCaptureOptionsBytes = 8;
void PutCaptureOptions(uint8_t* record, uint8_t options);
// The options a record holds; false when it is none.
bool ReadCaptureOptions(const uint8_t* record, uint8_t* options);
