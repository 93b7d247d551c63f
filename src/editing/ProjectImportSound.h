#pragma once
// Sound files for the import: a WAVE or AIFF file of plain samples is
// opened as a movie of one sound track whose samples are the file's own,
// referred to where they lie (nothing is copied, the file is never written).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class NLDigitalData;

namespace projectimport {

// What a sound file's header says of its samples.
struct SoundFormat {
  int channels = 0;
  uint32_t sampleRate = 0;
  // WAVE: 8 (unsigned) or 16 (little-endian); AIFF: 8 (signed) or 16
  // (big-endian, or little-endian in an AIFF-C file that says so).
  int bitsPerSample = 0;
  bool bigEndian = false;  // AIFF's signed samples, whatever their size
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;  // whole sample frames only, and only what the file holds
};

// Reads the header from the first bytes of a file of fileSize bytes. False
// for anything but a WAVE file of 8- or 16-bit PCM samples, one or two
// channels, at a rate from 1 to 65535 Hz, whose sample data starts within
// the bytes given.
bool ParseWaveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, SoundFormat* format);

// The same for an AIFF or AIFF-C file of 8- or 16-bit samples, not
// compressed ('NONE', 'twos', or 'sowt' for 16-bit little-endian ones), one
// or two channels, at a whole rate from 1 to 65535 Hz; its common chunk
// comes before its sample data.
bool ParseAiffHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, SoundFormat* format);

// Whether the file starts as a WAVE or an AIFF file does.
bool IsSoundFile(const std::string& path);

// The WAVE or AIFF file as a movie of the media engine; null, with *error
// set (-43 when the file is not there, -206 for a sound format it cannot
// play), when none is made.
std::unique_ptr<NLDigitalData> OpenSoundFileAsMovie(const std::string& path, long* error);

}  // namespace projectimport
