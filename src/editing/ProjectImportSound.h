#pragma once
// Sound files for the import: a WAVE file of plain samples is opened as a
// movie of one sound track whose samples are the file's own, referred to
// where they lie (nothing is copied, the file is never written).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class NLDigitalData;

namespace projectimport {

// What a WAVE file's header says of its samples.
struct WaveFormat {
  int channels = 0;
  uint32_t sampleRate = 0;
  int bitsPerSample = 0;  // 8 (unsigned) or 16 (little-endian)
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;  // whole sample frames only, and only what the file holds
};

// Reads the header from the first bytes of a file of fileSize bytes. False
// for anything but a WAVE file of 8- or 16-bit PCM samples, one or two
// channels, at a rate from 1 to 65535 Hz, whose sample data starts within
// the bytes given.
bool ParseWaveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, WaveFormat* format);

// Whether the file starts as a WAVE file does.
bool IsWaveFile(const std::string& path);

// The WAVE file as a movie of the media engine; null, with *error set
// (-43 when the file is not there, -206 for a sound format it cannot play),
// when none is made.
std::unique_ptr<NLDigitalData> OpenWaveFileAsMovie(const std::string& path, long* error);

}  // namespace projectimport
