#include "editing/ProjectImportSound.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "media/MovieCalls.h"
#include "media/NLQTMovie.h"
#include "movie/SoundHeaders.h"
#include "toolbox/Alias.h"
#include "toolbox/FileSpec.h"

namespace projectimport {

namespace {

constexpr size_t kHeadBytes = 64 * 1024;  // where the sample data must start
constexpr uint16_t kWavePCM = 1;
constexpr uint16_t kWaveExtensible = 0xFFFE;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool IsWaveSignature(const uint8_t* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

// Disposes of what it holds unless released.
struct MovieParts {
  Movie movie = nullptr;
  AliasHandle alias = nullptr;
  SoundDescriptionHandle description = nullptr;
  ~MovieParts() {
    if (movie) DisposeMovie(movie);
    if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
    if (description) DisposeHandle(reinterpret_cast<Handle>(description));
  }
};

}  // namespace

bool ParseWaveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, WaveFormat* format) {
  if (!bytes || !format || !IsWaveSignature(bytes, size)) return false;
  *format = WaveFormat{};
  bool haveFormat = false;
  int blockAlign = 0;
  // Chunks: a four-byte id, a 32-bit little-endian size, the data padded to
  // an even length.
  size_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* chunk = bytes + at;
    const uint64_t chunkSize = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16 || body + 16 > size) return false;
      const uint8_t* f = bytes + body;
      uint16_t tag = Le16(f);
      // An extensible header names the real format in its sub-format's
      // first two bytes (24 bytes into its extension).
      if (tag == kWaveExtensible) {
        if (chunkSize < 40 || body + 40 > size) return false;
        tag = Le16(f + 24);
      }
      if (tag != kWavePCM) return false;
      format->channels = Le16(f + 2);
      format->sampleRate = Le32(f + 4);
      blockAlign = Le16(f + 12);
      format->bitsPerSample = Le16(f + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      format->dataOffset = body;
      // A size beyond the end of the file (a recording that was cut
      // short, or a length left at its maximum) counts what is there.
      format->dataSize = std::min<uint64_t>(chunkSize, fileSize > body ? fileSize - body : 0);
      break;
    }
    at = size_t(body + chunkSize + (chunkSize & 1));
    if (body + chunkSize + (chunkSize & 1) > size) return false;
  }
  if (!haveFormat || format->dataOffset == 0) return false;
  if (format->channels < 1 || format->channels > 2) return false;
  if (format->bitsPerSample != 8 && format->bitsPerSample != 16) return false;
  if (format->sampleRate < 1 || format->sampleRate > 65535) return false;
  const int frameBytes = format->channels * format->bitsPerSample / 8;
  if (blockAlign != frameBytes) return false;
  format->dataSize -= format->dataSize % uint64_t(frameBytes);
  return true;
}

bool IsWaveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[12] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return IsWaveSignature(head, size_t(std::max<std::streamsize>(in.gcount(), 0)));
}

std::unique_ptr<NLDigitalData> OpenWaveFileAsMovie(const std::string& path, long* error) {
  *error = noErr;
  std::error_code fsError;
  const uint64_t fileSize = std::filesystem::file_size(path, fsError);
  std::ifstream in(path, std::ios::binary);
  if (fsError || !in) {
    *error = fnfErr;
    return nullptr;
  }
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(fileSize, kHeadBytes)));
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  WaveFormat format;
  if (!ParseWaveHeader(head.data(), head.size(), fileSize, &format)) {
    *error = badFormat;
    return nullptr;
  }
  // Movie times count 32 bits: a sound of more sample frames cannot play.
  const uint64_t frames = format.dataSize / uint64_t(format.channels * format.bitsPerSample / 8);
  if (frames == 0 || frames > uint64_t(INT32_MAX)) {
    *error = badFormat;
    return nullptr;
  }

  FSSpec spec;
  if (OSErr result = PathToFSSpec(path, &spec); result != noErr) {
    *error = result;
    return nullptr;
  }
  MovieParts parts;
  auto fail = [&](long code) {
    *error = code != 0 ? code : long(badFormat);
    return std::unique_ptr<NLDigitalData>();
  };
  if (OSErr result = NewAliasMinimal(&spec, &parts.alias); result != noErr) return fail(result);
  parts.movie = NewMovie(0);
  if (!parts.movie) return fail(GetMoviesError());
  Track track = NewMovieTrack(parts.movie, 0, 0, kFullVolume);
  Media media = track ? NewTrackMedia(track, SoundMediaType, TimeScale(format.sampleRate),
                                      reinterpret_cast<Handle>(parts.alias), rAliasType)
                      : nullptr;
  if (!media) return fail(GetMoviesError());

  parts.description = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  if (!parts.description) return fail(memFullErr);
  SoundDescription& d = **parts.description;
  d.descSize = int32_t(sizeof(SoundDescription));
  // WAVE's 8-bit samples are offset binary, as 'raw ' is; its 16-bit ones
  // little-endian.
  d.dataFormat = format.bitsPerSample == 8 ? FOUR_CHAR("raw ") : k16BitLittleEndianFormat;
  d.dataRefIndex = 1;
  d.numChannels = int16_t(format.channels);
  d.sampleSize = int16_t(format.bitsPerSample);
  d.sampleRate = UnsignedFixed(format.sampleRate << 16);

  if (BeginMediaEdits(media) != noErr) return fail(GetMoviesError());
  OSErr added = AddMediaSampleReference(media, long(format.dataOffset),
                                        static_cast<unsigned long>(format.dataSize), 1,
                                        reinterpret_cast<SampleDescriptionHandle>(parts.description),
                                        long(frames), 0, nullptr);
  EndMediaEdits(media);
  if (added != noErr) return fail(added);
  if (InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1) != noErr)
    return fail(GetMoviesError());

  auto movie = std::make_unique<NLQTMovie>(parts.movie, int16_t(0), int16_t(0));
  parts.movie = nullptr;  // the wrapper owns it now
  return movie;
}

}  // namespace projectimport
