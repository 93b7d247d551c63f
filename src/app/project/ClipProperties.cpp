/*
 * Builds the display texts for a clip's properties from plain values, without touching the model.
 * TrackLine picks a layout by track type and calls SoundFormatName for sound tracks; the size and
 * path functions stand alone. Wording comes from the string resources, and nothing is kept between
 * calls.
 */
#include "app/project/ClipProperties.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "foundation/AppStrings.h"

namespace {

constexpr size_t kMaxPath = 260;

enum : long {
  kStrKilobytes = 20014,
  kStrVideoTrack = 20023,
  kStrSoundTrack = 20024,
  kStrTimecodeTrack = 20025,
  kStrTextTrack = 20026,
  kStrMono = 20027,
  kStrStereo = 20028,
  kStrFormatRaw = 20029,
  kStrFormatTwos = 20030,
  kStrFormatMac3 = 20031,
  kStrFormatMac6 = 20032,
  kStrHertz = 20033,
  kStrFormatMsAdpcm = 20060,
  kStrFormatImaAdpcm = 20061,
  kStrFormatDV = 20062,
};

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, since vsnprintf never writes past the buffer.
std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

std::string MediaSizeText(int64_t bytes) {
  // Division drops the remainder, so 2047 bytes show as 1; a negative size shows as 0.
  return std::to_string(bytes < 0 ? 0 : bytes / 1024) + LoadAppString(kStrKilobytes);
}

std::string SoundFormatName(uint32_t code) {
  long id = 0;
  if (code == 0 || code == FourCC("raw ")) id = kStrFormatRaw;
  else if (code == FourCC("twos") || code == FourCC("sowt")) id = kStrFormatTwos;
  else if (code == FourCC("MAC3")) id = kStrFormatMac3;
  else if (code == FourCC("MAC6")) id = kStrFormatMac6;
  else if (code == 0x6D730002) id = kStrFormatMsAdpcm;
  else if (code == 0x6D730011) id = kStrFormatImaAdpcm;
  else if (code == FourCC("dvca")) id = kStrFormatDV;
  if (id) return LoadAppString(id);
  std::string text;
  // The high byte comes first, matching FourCC's packing: 0x41424300 gives "ABC?".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

std::string TrackLine(const TrackInfo& track) {
  if (track.type == FourCC("vide")) {
    // Grey depths carry an offset of 32, so 40 shows as 8, while 24 and 32 stay as they are.
    const int depth = track.depth >= 33 && track.depth <= 40 ? track.depth - 32 : track.depth;
    return Printf("%s\t%.26s\t%d\t%.2f", LoadAppString(kStrVideoTrack).c_str(),
                  track.compressor.c_str(), depth, track.rate);
  }
  if (track.type == FourCC("soun")) {
    const std::string rate = std::to_string(track.sampleRate) + LoadAppString(kStrHertz);
    const std::string channels = LoadAppString(track.channels == 1 ? kStrMono : kStrStereo);
    return Printf("%s\t%.26s\t%d\t%s", LoadAppString(kStrSoundTrack).c_str(),
                  SoundFormatName(track.soundFormat).c_str(), track.sampleSize,
                  (rate + ", " + channels).c_str());
  }
  // Any type other than video, sound or text gets the timecode wording. The two empty fields keep
  // the rate in the fourth column, as on video lines.
  const long kind = track.type == FourCC("text") ? kStrTextTrack : kStrTimecodeTrack;
  return Printf("%s\t\t\t%.2f", LoadAppString(kind).c_str(), track.rate);
}

std::vector<std::string> DistinctMediaPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const std::string& path : paths) {
    // Cutting comes before the duplicate test, so paths that differ only after character 260 count
    // as one. Case matters in the comparison.
    std::string shown = path.substr(0, kMaxPath);
    if (shown.empty() || !seen.insert(shown).second) continue;
    distinct.push_back(std::move(shown));
  }
  return distinct;
}
