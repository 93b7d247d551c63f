/*
 * Recognises WAVE and AIFF files, reads their headers and wraps a playable one in a movie with a
 * single sound track. The two parsers fill a SoundFormat from the file's first 64 KiB, and
 * OpenSoundFileAsMovie turns that into a sound description plus one reference to a byte range of
 * the file. No sample is decoded or converted on the way, so the description must match the stored
 * bytes exactly. Until the movie is complete its pieces belong to a MovieParts, which disposes of
 * them on an early return.
 */
#include "editing/ProjectImportSound.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "movie/SoundHeaders.h"
#include "toolbox/Alias.h"
#include "toolbox/FileSpec.h"

namespace projectimport {

namespace {

constexpr size_t kHeadBytes = 64 * 1024;  // where the sample data must start
constexpr uint16_t kWavePCM = 1;
constexpr uint16_t kWaveExtensible = 0xFFFE;

// The value is put together byte by byte, so the result does not depend on the host's byte order
// or on alignment: 44 AC 00 00 gives 44100.
uint32_t SoundLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t SoundLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t SoundBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t SoundBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool IsWaveSignature(const uint8_t* bytes, size_t size) {
  // The length is tested first so that a short read never reaches the comparisons. Bytes 4 to 7
  // hold a size and are not compared.
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

bool IsAiffSignature(const uint8_t* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "FORM", 4) == 0 &&
         (std::memcmp(bytes + 8, "AIFF", 4) == 0 || std::memcmp(bytes + 8, "AIFC", 4) == 0);
}

// An AIFF sample rate: an 80-bit extended number (sign and 15-bit exponent,
// then a 64-bit mantissa with its integer bit). 0 unless it is a whole
// number from 1 to 65535.
uint32_t WholeRateOf(const uint8_t* p) {
  const int exponent = SoundBe16(p) & 0x7FFF;
  if (p[0] & 0x80) return 0;  // negative
  const uint64_t mantissa = uint64_t(SoundBe32(p + 2)) << 32 | SoundBe32(p + 6);
  // The number is mantissa * 2^(exponent - 16383 - 63), so shifting right by this much leaves the
  // whole part. For 44100 the exponent is 16398, the shift 48 and the mantissa 0xAC44 << 48.
  const int shift = 16383 + 63 - exponent;
  // A shift of 48 leaves at most 16 bits (65535) and one of 63 a single bit (1). The limits also
  // keep the shifts below within the width of the type.
  if (mantissa == 0 || shift < 48 || shift > 63) return 0;
  // This also refuses a mantissa without its integer bit that is too small for the shift, so the
  // result below is at least 1.
  if (mantissa & ((uint64_t(1) << shift) - 1)) return 0;  // a fraction
  return uint32_t(mantissa >> shift);
}

// Disposes of what it holds unless released.
struct MovieParts {
  Movie movie = nullptr;
  AliasHandle alias = nullptr;
  SoundDescriptionHandle description = nullptr;
  // Setting a member to null is how it is released. OpenSoundFileAsMovie releases only the movie,
  // so the alias and the description are disposed of here on success too.
  ~MovieParts() {
    if (movie) DisposeMovie(movie);
    if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
    if (description) DisposeHandle(reinterpret_cast<Handle>(description));
  }
};

}  // namespace

// Walks the chunks up to "data" and checks the values only afterwards. *format is overwritten once
// the signature matches, so its contents mean nothing after a false result.
bool ParseWaveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, SoundFormat* format) {
  if (!bytes || !format || !IsWaveSignature(bytes, size)) return false;
  *format = SoundFormat{};
  bool haveFormat = false;
  int blockAlign = 0;
  // Chunks: a four-byte id, a 32-bit little-endian size, the data padded to
  // an even length.
  size_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* chunk = bytes + at;
    const uint64_t chunkSize = SoundLe32(chunk + 4);
    // Kept in 64 bits because body + chunkSize can pass 2^32.
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16 || body + 16 > size) return false;
      const uint8_t* f = bytes + body;
      uint16_t tag = SoundLe16(f);
      // An extensible header names the real format in its sub-format's
      // first two bytes (24 bytes into its extension).
      if (tag == kWaveExtensible) {
        // The tag is read 24 bytes from the start of the chunk's data, so the longer header must
        // lie wholly within the buffer.
        if (chunkSize < 40 || body + 40 > size) return false;
        tag = SoundLe16(f + 24);
      }
      if (tag != kWavePCM) return false;
      format->channels = SoundLe16(f + 2);
      format->sampleRate = SoundLe32(f + 4);
      blockAlign = SoundLe16(f + 12);
      format->bitsPerSample = SoundLe16(f + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      // At least 20 here, which lets 0 stand for "no data chunk found" after the loop.
      format->dataOffset = body;
      // A size beyond the end of the file (a recording that was cut
      // short, or a length left at its maximum) counts what is there.
      format->dataSize = std::min<uint64_t>(chunkSize, fileSize > body ? fileSize - body : 0);
      break;
    }
    // An odd size is followed by a pad byte: a chunk at 12 with 5 bytes of data has its body at 20
    // and the next chunk at 26. The cast could cut the sum on a 32-bit size_t, but the test after
    // it uses the full sum and returns before the cut value is used.
    at = size_t(body + chunkSize + (chunkSize & 1));
    if (body + chunkSize + (chunkSize & 1) > size) return false;
  }
  if (!haveFormat || format->dataOffset == 0) return false;
  if (format->channels < 1 || format->channels > 2) return false;
  if (format->bitsPerSample != 8 && format->bitsPerSample != 16) return false;
  if (format->sampleRate < 1 || format->sampleRate > 65535) return false;
  const int frameBytes = format->channels * format->bitsPerSample / 8;
  // Frames with padding are refused, since the sizes here assume tightly packed samples: 4 bytes
  // for 16-bit stereo.
  if (blockAlign != frameBytes) return false;
  // Drops a last partial frame: 1003 bytes of 4-byte frames become 1000.
  format->dataSize -= format->dataSize % uint64_t(frameBytes);
  return true;
}

bool ParseAiffHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, SoundFormat* format) {
  if (!bytes || !format || !IsAiffSignature(bytes, size)) return false;
  *format = SoundFormat{};
  format->bigEndian = true;
  const bool compressedForm = std::memcmp(bytes + 8, "AIFC", 4) == 0;
  bool haveCommon = false;
  uint64_t frames = 0;
  // Chunks: a four-byte id, a 32-bit big-endian size, the data padded to an
  // even length.
  size_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* chunk = bytes + at;
    const uint64_t chunkSize = SoundBe32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      // Channels (2 bytes), frame count (4), sample size (2) and rate (10) make 18; AIFF-C adds a
      // four-byte compression type.
      const uint64_t need = compressedForm ? 22 : 18;
      if (chunkSize < need || body + need > size) return false;
      const uint8_t* c = bytes + body;
      format->channels = SoundBe16(c);
      frames = SoundBe32(c + 2);
      format->bitsPerSample = SoundBe16(c + 6);
      format->sampleRate = WholeRateOf(c + 8);
      if (compressedForm) {
        const uint8_t* type = c + 18;
        // An 8-bit 'sowt' file falls through to the next test and is refused there.
        if (std::memcmp(type, "sowt", 4) == 0 && format->bitsPerSample == 16)
          format->bigEndian = false;
        else if (std::memcmp(type, "NONE", 4) != 0 && std::memcmp(type, "twos", 4) != 0)
          return false;
      }
      haveCommon = true;
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      // The chunk's data opens with two 32-bit fields, of which only the first, the offset, is
      // used.
      if (!haveCommon || chunkSize < 8 || body + 8 > size) return false;
      const uint64_t skip = SoundBe32(bytes + body);  // the offset before the first sample
      const uint64_t start = body + 8 + skip;
      if (start > chunkSize + body || start > size) return false;
      format->dataOffset = start;
      // What the chunk holds, no more than the file holds and no more than
      // the common chunk counts.
      uint64_t held = std::min<uint64_t>(body + chunkSize, fileSize);
      // The file may end before the first sample; the test keeps the unsigned subtraction from
      // wrapping.
      held = held > start ? held - start : 0;
      format->dataSize = held;
      break;
    }
    at = size_t(body + chunkSize + (chunkSize & 1));
    if (body + chunkSize + (chunkSize & 1) > size) return false;
  }
  if (!haveCommon || format->dataOffset == 0) return false;
  if (format->channels < 1 || format->channels > 2) return false;
  if (format->bitsPerSample != 8 && format->bitsPerSample != 16) return false;
  if (format->sampleRate < 1 || format->sampleRate > 65535) return false;
  const uint64_t frameBytes = uint64_t(format->channels * format->bitsPerSample / 8);
  // The checks above leave a frame of 1, 2 or 4 bytes, so the division is valid and the product of
  // a 32-bit count fits. With 1003 bytes held, 4-byte frames and a count of 200, the result is
  // 800.
  format->dataSize = std::min(format->dataSize - format->dataSize % frameBytes, frames * frameBytes);
  return true;
}

// Looks at the signature alone, so a file accepted here can still be refused by
// OpenSoundFileAsMovie. One that cannot be opened yields no bytes and so false.
bool IsSoundFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[12] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const size_t got = size_t(std::max<std::streamsize>(in.gcount(), 0));
  return IsWaveSignature(head, got) || IsAiffSignature(head, got);
}

std::unique_ptr<NLDigitalData> OpenSoundFileAsMovie(const std::string& path, long* error) {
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
  // Fewer bytes than asked for may have arrived; the parsers must see only those that were read.
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  SoundFormat format;
  if (!ParseWaveHeader(head.data(), head.size(), fileSize, &format) &&
      !ParseAiffHeader(head.data(), head.size(), fileSize, &format)) {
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
  // An error call may report 0 even though a step failed. Replacing it keeps the rule that a null
  // result comes with a nonzero *error.
  auto fail = [&](long code) {
    *error = code != 0 ? code : long(badFormat);
    return std::unique_ptr<NLDigitalData>();
  };
  if (OSErr result = NewAliasMinimal(&spec, &parts.alias); result != noErr) return fail(result);
  parts.movie = NewMovie(0);
  if (!parts.movie) return fail(GetMoviesError());
  Track track = NewMovieTrack(parts.movie, 0, 0, kFullVolume);
  // With the sample rate as time scale, one unit of media time is one sample frame.
  Media media = track ? NewTrackMedia(track, SoundMediaType, TimeScale(format.sampleRate),
                                      reinterpret_cast<Handle>(parts.alias), rAliasType)
                      : nullptr;
  if (!media) return fail(GetMoviesError());

  parts.description = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  if (!parts.description) return fail(memFullErr);
  // Refers into the handle's block, so its fields are all set before the next toolbox call.
  SoundDescription& d = **parts.description;
  d.descSize = int32_t(sizeof(SoundDescription));
  // WAVE's 8-bit samples are offset binary, as 'raw ' is, its 16-bit ones
  // little-endian; AIFF's are signed, as 'twos' is, and big-endian unless
  // the file says otherwise.
  if (format.bitsPerSample == 8)
    d.dataFormat = format.bigEndian ? k16BitBigEndianFormat : FOUR_CHAR("raw ");
  else
    d.dataFormat = format.bigEndian ? k16BitBigEndianFormat : k16BitLittleEndianFormat;
  // The media's first data reference, the alias given to NewTrackMedia.
  d.dataRefIndex = 1;
  d.numChannels = int16_t(format.channels);
  d.sampleSize = int16_t(format.bitsPerSample);
  // 16.16 fixed point: 44100 becomes 0xAC440000. A rate above 65535 would not fit, which is why
  // the parsers refuse it.
  d.sampleRate = UnsignedFixed(format.sampleRate << 16);

  if (BeginMediaEdits(media) != noErr) return fail(GetMoviesError());
  // One reference covers the whole sound: as many samples as there are frames, each lasting one
  // time unit.
  OSErr added = AddMediaSampleReference(media, long(format.dataOffset),
                                        static_cast<unsigned long>(format.dataSize), 1,
                                        reinterpret_cast<SampleDescriptionHandle>(parts.description),
                                        long(frames), 0, nullptr);
  // Closes the edit session even when adding failed, so the result is checked only afterwards.
  EndMediaEdits(media);
  if (added != noErr) return fail(added);
  // Media samples play only where the track has an edit for them; this one places the whole media
  // at time 0 at normal speed.
  if (InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1) != noErr)
    return fail(GetMoviesError());

  // Made before parts lets go of the movie, so that a failed allocation still leaves it with an
  // owner.
  auto movie = std::make_unique<NLQTMovie>(parts.movie, int16_t(0), int16_t(0));
  parts.movie = nullptr;  // the wrapper owns it now
  return movie;
}

}  // namespace projectimport
