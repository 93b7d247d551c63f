#pragma once
// What a DV frame carries besides its picture: timecode, recording date and
// time, the audio source pack and the samples, the play speed; a tape state
// kept from frame to frame, and the DIF header blocks of frames we send.
// Frames come from the device and from files, so every reader stays inside
// the frame's size (144000 bytes PAL, 120000 NTSC, as the handle says) and
// answers kDVNoPack for anything it cannot trust.
#include <cstdint>

#include "dvlib/DVHandle.h"

struct TimecodeContext;

// Slot 5: where each pack may stand in a frame of the handle's system.
DVErr AcquireDVFrameLayout(DVHandle h);
DVErr ReleaseDVFrameLayout(DVHandle h);
// The layout's timecode context (25 non-drop or 30 drop-frame); null when not open.
TimecodeContext* DVFrameTimecodeContext(DVHandle h);

// The value most places agree on (the first such on a tie): the pack's
// five bytes in out, *found false when no place holds the pack.
DVErr FindDVPack(DVHandle h, const uint8_t* frame, uint8_t packId, uint8_t out[5], bool* found);
// Hours, minutes, seconds, frames in binary; kDVNoPack when missing or out
// of range. `text`, when given, gets a length-prefixed "hh:mm:ss:ff"
// (';' before the frames for NTSC): 12 bytes.
DVErr GetDVFrameTimecode(DVHandle h, const uint8_t* frame, uint8_t hmsf[4],
                         unsigned char* text = nullptr);
// Day (0 when empty), day of the week (7 when empty), month (0 when empty), two-digit year.
DVErr GetDVRecordingDate(DVHandle h, const uint8_t* frame, uint8_t date[4]);
// Hours, minutes, seconds, frames (100 when the pack has none).
DVErr GetDVRecordingTime(DVHandle h, const uint8_t* frame, uint8_t time[4]);

struct DVAudioInfo {
  int32_t rate = 0;          // 48000, 44100 or 32000
  int32_t sampleFrames = 0;  // in this frame, within the standard's bounds
  bool fifty = false;        // the 50-field flag
  uint8_t mode = 0;          // the pack's audio mode
  uint8_t quantization = 0;  // 0 16-bit linear, 1 12-bit non-linear
};
DVErr GetDVAudioInfo(DVHandle h, const uint8_t* frame, DVAudioInfo* info);
// 16.16 play speed (65536 = normal play); kDVNoPack without the pack.
DVErr GetDVPlaySpeed(DVHandle h, const uint8_t* frame, int32_t* speed);

// 2: a tape playing (the default); 1: a camera, whose recording time runs
// while its timecode stands.
DVErr UpdateDVTapeState(DVHandle h, const uint8_t* frame, int16_t deckMode);
int16_t GetDVTapeState(DVHandle h);

DVErr InitDVFrameHeaders(uint8_t* frame, uint16_t* toggle, bool pal);

// Capture options: which channels go into the sound.
enum DVCaptureOption : uint8_t {
  kDVCaptureVideo = 0x01,
  kDVCaptureCh12 = 0x02,
  kDVCaptureCh34 = 0x04,
  kDVCaptureTimecode = 0x08,
  kDVCaptureCh1 = 0x10,
  kDVCaptureCh2 = 0x20,
  kDVCaptureCh3 = 0x40,
  kDVCaptureCh4 = 0x80,
};
constexpr uint8_t kDVCaptureAudioMask = 0xF6;
// Channels of the sound the options make: 4 for both pairs, else 2.
int DVCaptureChannels(uint8_t options);

// Slot 4: the deshuffle orders.
DVErr OpenDVAudioTables(DVHandle h);
DVErr CloseDVAudioTables(DVHandle h);
// Writes up to `sampleFrames` frames of the options' channels, interleaved
// 16-bit big-endian, into out (DVCaptureChannels x 2 bytes a sample frame).
// An error sample (0x8000) comes out as silence.
DVErr ExtractDVAudio(DVHandle h, uint8_t* out, const uint8_t* frame, int32_t sampleFrames,
                     int32_t rate, uint8_t options);
