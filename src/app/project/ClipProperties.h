#pragma once
// The texts of a clip's property sheet: the media's size, one line per
// track (kind, coding, depth or sample size, rate), and the media files it
// plays from, each once.
#include <cstdint>
#include <string>
#include <vector>

struct TrackInfo {
  uint32_t type = 0;          // 'vide', 'soun', 'tmcd', 'text' ...
  std::string compressor;     // video: the compressor's name
  int depth = 0;              // video: bits per pixel (33..40: grey levels)
  double rate = 0;            // frames (or units) per second of the track
  uint32_t soundFormat = 0;   // sound: the format code
  int sampleSize = 0;         // sound: bits per sample
  long sampleRate = 0;        // sound: samples per second
  int channels = 0;
};

constexpr uint32_t FourCC(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
         uint32_t(uint8_t(c[2])) << 8 | uint32_t(uint8_t(c[3]));
}

// Kilobytes, whole, with the unit's text.
std::string MediaSizeText(int64_t bytes);
// The name of a sound format: the program's text for the formats it
// knows, else the code's four characters (unprintable ones as '?').
std::string SoundFormatName(uint32_t code);
// The page's line for one track, tab separated.
std::string TrackLine(const TrackInfo& track);
// The paths in their first order, each once (at most 260 characters each).
std::vector<std::string> DistinctMediaPaths(const std::vector<std::string>& paths);
