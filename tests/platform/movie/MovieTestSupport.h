/*
 * Builds the inputs of movie tests and reads results back. A test keeps a Scratch alive while it
 * uses paths or specs made from it, since the folder belongs to that object. The description and
 * handle makers return new handles that the caller owns. Frames and FrameAt work as a pair: one
 * stamps each frame with a number, the other reads that number back through a track's edits.
 */
#pragma once
// Helpers the movie tests share: a scratch folder, file specs of files
// in it, descriptions and movies made to order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "movie/Movies.h"
#include "support/FileBytes.h"

namespace movietest {

class Scratch {
 public:
  Scratch() = default;
  // The body runs before folder_ is destroyed, so the movie state is reset while the folder still
  // exists.
  ~Scratch() { MoviesResetForTests(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Path(const std::string& name) const { return folder_ / name; }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec;
    PathToFSSpec(Path(name), &spec);
    return spec;
  }

 private:
  testsupport::TempFolder folder_{"movie"};
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Handle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  return h;
}

inline std::vector<uint8_t> BytesOf(Handle h) {
  // Copies the block, so the vector stays valid after the handle is resized or disposed.
  return std::vector<uint8_t>(*h, *h + GetHandleSize(h));
}

// A picture description of a codec type and size (data reference 1).
inline ImageDescriptionHandle NewImageDescription(OSType codec, int16_t width, int16_t height,
                                                  int16_t depth = 24) {
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  ImageDescription& d = **desc;
  d.idSize = sizeof(ImageDescription);
  d.cType = codec;
  d.dataRefIndex = 1;
  d.width = width;
  d.height = height;
  // 16.16 fixed point: 0x0048 in the high half is 72 dpi.
  d.hRes = d.vRes = 0x00480000;
  d.frameCount = 1;
  d.depth = depth;
  d.clutID = -1;
  d.name = "test";
  return desc;
}

inline SoundDescriptionHandle NewSoundDescription(uint32_t rate, int16_t channels = 2,
                                                  int16_t bits = 16) {
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  SoundDescription& d = **desc;
  d.descSize = sizeof(SoundDescription);
  d.dataFormat = FOUR_CHAR("twos");
  d.dataRefIndex = 1;
  d.numChannels = channels;
  d.sampleSize = bits;
  // 16.16 fixed point, so rate must stay below 65536: 44100 becomes 0xAC440000, while 96000 would
  // lose its top bit and read as 30464.
  d.sampleRate = rate << 16;
  return desc;
}

inline TimeCodeDescriptionHandle NewTimeCodeDescription(int32_t flags, TimeScale scale,
                                                        MovieTime frameDuration, uint8_t fps) {
  auto desc =
      reinterpret_cast<TimeCodeDescriptionHandle>(NewHandleClear(sizeof(TimeCodeDescription)));
  TimeCodeDescription& d = **desc;
  d.descSize = sizeof(TimeCodeDescription);
  d.dataFormat = TimeCodeMediaType;
  d.dataRefIndex = 1;
  d.timeCodeDef.flags = flags;
  // Nothing checks that these agree with fps; a scale of 600 with a duration of 20 goes with 30.
  d.timeCodeDef.fTimeScale = scale;
  d.timeCodeDef.frameDuration = frameDuration;
  d.timeCodeDef.numFrames = fps;
  return desc;
}

// `count` frames of `size` bytes; frame i is filled with the byte i + 1.
inline std::vector<uint8_t> Frames(int count, size_t size) {
  std::vector<uint8_t> b;
  // Frames(2, 3) gives 1 1 1 2 2 2. The byte wraps to 0 at frame 255, which FrameAt also returns
  // for no sample, so keep count at 255 or less.
  for (int i = 0; i < count; ++i) b.insert(b.end(), size, uint8_t(i + 1));
  return b;
}

// Flattens a movie into a new file of the scratch folder.
inline void FlattenInto(Movie m, const Scratch& s, const std::string& name) {
  const FSSpec spec = s.Spec(name);
  Movie flat = FlattenMovieData(m, flattenAddMovieToDataFork, &spec, FOUR_CHAR("MNTQ"), 0,
                                createMovieFileDeleteCurFile);
  EXPECT_NE(flat, nullptr) << name << ": " << GetMoviesError();
  // EXPECT_NE does not stop the test, so null still reaches this check. Only the new movie is
  // disposed; m stays with the caller.
  if (flat) DisposeMovie(flat);
}

// The first byte of the sample a track shows at a movie time; 0 for none.
inline int FrameAt(Track t, MovieTime movieTime) {
  const MovieTime mt = TrackTimeToMediaTime(movieTime, t);
  // A negative media time means no edit shows media at this moment.
  if (mt < 0) return 0;
  Handle h = NewHandle(0);
  const OSErr err = GetMediaSample(GetTrackMedia(t), h, 0, nullptr, mt, nullptr, nullptr, nullptr,
                                   nullptr, 1, nullptr, nullptr);
  // A failed or empty read gives -1, distinct from 0. The uint8_t cast keeps bytes from 128 up
  // positive, so 0xFF reads as 255 and not as -1.
  const int v = err == noErr && GetHandleSize(h) > 0 ? uint8_t((*h)[0]) : -1;
  DisposeHandle(h);
  return v;
}

}  // namespace movietest
