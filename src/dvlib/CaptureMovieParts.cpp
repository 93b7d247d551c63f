/*
 * Builds the descriptions of a movie's video, sound and timecode samples, adds the recording's
 * date and time to its user data, and packs the capture's options into an eight-byte record and
 * back. Each description starts as a cleared handle, so fields not set here stay zero; the caller
 * disposes of it, and gets null when it cannot be allocated. The record's writer and reader must
 * change together.
 */
#include "dvlib/CaptureMovieParts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/Memory.h"

Handle NewCaptureVideoDescription(bool pal, int16_t width, int16_t height, uint32_t frameBytes) {
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  if (!desc) return nullptr;
  ImageDescription& d = **desc;
  d.idSize = sizeof(ImageDescription);
  d.cType = pal ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc ");
  d.dataRefIndex = 1;
  d.temporalQuality = d.spatialQuality = 0x200;
  d.width = width;
  d.height = height;
  d.hRes = d.vRes = 72 << 16;
  d.dataSize = int32_t(frameBytes);
  d.frameCount = 1;
  const char* name = pal ? "DV - PAL" : "DV - NTSC";
  // A Pascal string: the length byte first (8 for "DV - PAL"), no zero at the end.
  d.name[0] = uint8_t(std::strlen(name));
  std::memcpy(d.name + 1, name, d.name[0]);
  d.depth = 24;
  d.clutID = -1;
  return reinterpret_cast<Handle>(desc);
}

Handle NewCaptureSoundDescription(int channels, int32_t rate) {
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  if (!desc) return nullptr;
  SoundDescription& d = **desc;
  d.descSize = sizeof(SoundDescription);
  d.dataFormat = FOUR_CHAR("twos");
  d.dataRefIndex = 1;
  d.numChannels = int16_t(channels);
  d.sampleSize = 16;
  // 16.16 fixed point; unsigned, since 48000 << 16 is 3145728000, past a signed 32-bit value.
  d.sampleRate = UnsignedFixed(rate) << 16;
  return reinterpret_cast<Handle>(desc);
}

Handle NewCaptureTimecodeDescription(bool pal) {
  auto desc =
      reinterpret_cast<TimeCodeDescriptionHandle>(NewHandleClear(sizeof(TimeCodeDescription)));
  if (!desc) return nullptr;
  TimeCodeDescription& d = **desc;
  d.descSize = sizeof(TimeCodeDescription);
  d.dataFormat = TimeCodeMediaType;
  d.dataRefIndex = 1;
  d.timeCodeDef.flags = tc24HourMax | (pal ? 0 : tcDropFrame);
  // NTSC runs at 2997 / 100 = 29.97 frames a second but numbers 30 to each timecode second;
  // drop-frame counting makes up the difference.
  d.timeCodeDef.fTimeScale = pal ? 25 : 2997;
  d.timeCodeDef.frameDuration = pal ? 1 : 100;
  d.timeCodeDef.numFrames = uint8_t(pal ? 25 : 30);
  return reinterpret_cast<Handle>(desc);
}

void AddCaptureRecordingTexts(Movie movie, const uint8_t* date, const uint8_t* time) {
  UserData ud = GetMovieUserData(movie);
  const auto AddText = [](UserData to, OSType type, const std::string& text) {
    Handle data = nullptr;
    if (PtrToHand(text.data(), &data, Size(text.size())) != noErr) return;
    AddUserDataText(to, data, type, 1, 0);
    DisposeHandle(data);
  };
  char text[16];
  if (date) {
    // Two-digit years turn at 50: 49 gives 2049, 50 gives 1950.
    const int year = date[3] < 50 ? 2000 + date[3] : 1900 + date[3];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, date[2], date[0]);
    // The literal is split because "\xA9day" would read 'd' and 'a' as more hex digits.
    AddText(ud, FOUR_CHAR("\xA9" "day"), text);
  }
  if (time) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time[0], time[1], time[2]);
    AddText(ud, FOUR_CHAR("\xA9" "tim"), text);
  }
}

void PutCaptureOptions(uint8_t* record, uint8_t options) {
  std::memcpy(record, "copt", 4);
  record[4] = options;
  record[5] = uint8_t(~options);
  record[6] = record[7] = 0;
}

bool ReadCaptureOptions(const uint8_t* record, uint8_t* options) {
  // The cast matters: ~ widens to int, which would never equal the stored byte. On false, *options
  // is left untouched.
  if (std::memcmp(record, "copt", 4) != 0 || record[5] != uint8_t(~record[4]) || record[6] != 0 ||
      record[7] != 0)
    return false;
  *options = record[4];
  return true;
}
