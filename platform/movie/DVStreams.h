#pragma once
// Raw DV stream files (.dv, .dif): DV frames one after another as a camera
// or deck sends them, with no movie atom. Such a file opens as a movie made
// in memory over it (NewMovieFromFile comes here when a file holds no
// movie):
// - a picture track whose samples are the frames where they lie;
// - a sound track of 16-bit big-endian stereo samples ('twos') at the rate
//   the first frame's sound says, one sample run a frame with as many
//   samples as that frame carries; their bytes come through a data
//   reference of type DVStreamDataHandlerSubType, which decodes them from
//   the frames as they are read;
// - a timecode track that starts at the first frame's timecode, when the
//   frames carry one (its one sample is kept in memory).
// Nothing is ever added to the stream file: its data references refuse it.
// Nothing in the bytes is believed: every read stays inside the frame it
// reads, a frame whose sound cannot be read plays silence, a partial frame
// at the end of the file is left out, and a file with no whole frame is
// refused with dvStreamDamagedErr.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/Movies.h"

namespace movie {

constexpr uint32_t kDVNtscFrameBytes = 120000;
constexpr uint32_t kDVPalFrameBytes = 144000;

// In the bytes of a DV stream reference, frame k's sound lies at k x this
// (as many sample frames as it carries, 4 bytes each).
constexpr uint64_t kDVStreamSoundStride = 8192;

// Whether the bytes begin with the blocks a DV frame begins with (header,
// subcode, video auxiliary, audio, video, in their places); *pal says
// which system the header names.
bool IsDVFrameStart(const uint8_t* bytes, size_t size, bool* pal);
// Whether the bytes begin with a whole frame: every block of every sequence
// of the system its header names stands in its place with its sequence's
// number (sound samples and zeros never do); *pal says which system.
bool IsWholeDVFrame(const uint8_t* bytes, size_t size, bool* pal);

// DV sound as the frames carry it (IEC 61834); the device layer's DIF
// layout answers with these too.
// The rate a source pack's rate code names (0 for a reserved code), and
// the fewest and most sample frames one frame carries at it (0 likewise).
int DVSoundRateOfCode(int code);
int DVSoundMinSamples(bool pal, int code);
int DVSoundMaxSamples(bool pal, int code);
// The first sample frame of frame k of a run of frames at a rate, and the
// sample frames frame k holds (48 kHz NTSC runs 1600, 1602, 1602, 1602,
// 1602).
int64_t DVSoundSampleStart(bool pal, int rate, int64_t k);
int DVSoundSamplesInFrame(bool pal, int rate, int64_t k);
// Where in a frame sample n of a channel lies (the standard's shuffle): the
// two bytes of a 16-bit sample of channel 0 or 1, and the three bytes that
// hold sample n of a 12-bit channel pair (pair 0: channels 1 and 2 in the
// first half of the sequences; 1: channels 3 and 4).
uint32_t DVSoundOffset16(bool pal, int channel, int n);
uint32_t DVSoundOffset12(bool pal, int pair, int n);
// A 12-bit non-linear sample code as the 16-bit sample it stands for.
int16_t DVSoundExpand12(uint16_t code);

// The sound a frame says it carries (channels 1 and 2).
struct DVFrameSound {
  int rate = 0;        // 48000, 44100 or 32000
  int samples = 0;     // sample frames in this frame
  bool twelveBit = false;
};
bool ReadDVFrameSound(const uint8_t* frame, size_t size, bool pal, DVFrameSound* sound);
// Channels 1 and 2 of the frame as 16-bit big-endian pairs: at most
// maxSamples sample frames; answers how many were written (0 when the
// frame's sound cannot be read). An error sample comes out as silence.
int DecodeDVFrameSound(const uint8_t* frame, size_t size, bool pal, uint8_t* out, int maxSamples);
// The frame's timecode: hours, minutes, seconds, frames, and whether it
// counts drop-frame; false when the frame carries none that reads.
bool ReadDVFrameTimecode(const uint8_t* frame, size_t size, bool pal, uint8_t hmsf[4],
                         bool* dropFrame);

// What a raw DV stream file holds.
struct DVStreamFacts {
  bool pal = false;
  uint32_t frameBytes = 0;
  int64_t frames = 0;  // whole frames
  int audioRate = 0;   // 0: the first frame carries no sound
  bool twelveBit = false;
  bool haveTimecode = false;
  bool dropFrame = false;
  uint8_t hmsf[4] = {};
  std::vector<uint16_t> samples = {};  // sample frames of each frame's sound
};
// resNotFound when the file is no DV stream (it does not begin like one and
// is not named like one); dvStreamDamagedErr when it is, but holds no whole
// frame that begins right.
OSErr ReadDVStreamFacts(const std::string& path, DVStreamFacts* facts);
// A new movie over the file (inactive; its home file is the stream).
OSErr NewMovieFromDVStream(const std::string& path, Movie* movie);
// Bytes of a DV stream reference (the layout above); endOfDataReached past
// the last whole frame.
OSErr ReadDVStreamData(const std::string& path, uint64_t offset, void* dst, size_t size);

}  // namespace movie
