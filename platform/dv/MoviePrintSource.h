#pragma once
// A movie as the frames printing to tape sends: one DV frame a frame period
// of the DV standard over a range of the movie, with the movie's mixed sound
// at 48 kHz 16-bit stereo cut into the frames' shares.
//
// A frame whose picture is one DV sample of the standard filling the whole
// movie is sent as the sample's bytes, so printing a DV movie loses nothing.
// Any other frame (other codecs, several tracks at once, a DV track scaled
// or moved, empty time) is drawn as the movie draws it and compressed with
// the DV codec.
#include <cstdint>
#include <vector>

#include "dv/DVOutput.h"
#include "graphics/GWorld.h"
#include "movie/Movies.h"
#include "movie/SoundExport.h"

namespace dv {

// The standard a movie prints as: the size of its first DV picture, else
// its frame rate (above 27.5 frames a second is NTSC), else NTSC for a
// picture 480 lines high; PAL otherwise.
bool MovieIsPal(Movie movie);

class MoviePrintSource final : public PrintSource {
 public:
  // The range [start, start + duration) in movie time must lie within the
  // movie (the playback component checks it). The movie is not owned and
  // must outlive the source; it is drawn into a world of the source's.
  MoviePrintSource(Movie movie, MovieTime start, MovieTime duration, bool pal, bool sound);
  ~MoviePrintSource() override;
  MoviePrintSource(const MoviePrintSource&) = delete;
  MoviePrintSource& operator=(const MoviePrintSource&) = delete;

  int64_t FrameCount() const override { return frames_; }
  bool Frame(int64_t i, uint8_t* out) override;
  void Sound(int64_t i, int16_t* stereo, int frames) override;

  // Why the last Frame answered false: a movie, graphics or codec code.
  OSErr LastError() const { return error_; }
  // Frames sent as their DV sample, and frames drawn (and compressed,
  // unless the picture was the one drawn before: FramesReused).
  int64_t FramesTaken() const { return taken_; }
  int64_t FramesDrawn() const { return drawn_; }
  int64_t FramesReused() const { return reused_; }

 private:
  // The movie time frame i shows: the middle of its period.
  MovieTime TimeOf(int64_t i) const;
  bool TakeDVSample(MovieTime t, uint8_t* out);
  OSErr Draw(MovieTime t, uint8_t* out);
  // Mixes on until frame i's sound is at hand.
  OSErr SoundFor(int64_t i);

  Movie movie_;
  MovieTime start_, duration_;
  TimeScale scale_;
  bool pal_, sound_;
  int64_t frames_ = 0;
  GWorldPtr world_ = nullptr;
  Handle sample_ = nullptr;
  Handle desc_ = nullptr;
  Handle compressedDesc_ = nullptr;
  // The range's mix, in one pass, and what of it is at hand: interleaved,
  // from sample soundFrom_ of the range on.
  movie::MovieSoundMix mix_;
  bool mixOpened_ = false;
  std::vector<uint8_t> bytes_;
  std::vector<int16_t> mixed_;
  int64_t soundFrom_ = 0;
  bool soundEnded_ = false;
  OSErr error_ = noErr;
  int64_t taken_ = 0, drawn_ = 0, reused_ = 0;
  // The picture drawn last, the DV frame compressed from it, and the movie
  // time it was drawn at (-1: none to go by).
  std::vector<uint8_t> lastPicture_, lastFrame_;
  MovieTime lastDrawnAt_ = -1;
};

}  // namespace dv
