#pragma once
// What the movie wrapper's tests share: DV movies made by FFmpeg's tools in
// a scratch folder, and running the outside tools.
#include <string>
#include <vector>

#include "platform/movie/interop/CodecInteropSupport.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"
#include "toolbox/FileSpec.h"

namespace wrappertest {

// Running FFmpeg's tools and reading what they wrote: the interop tests'
// helpers.
using codecinterop::HaveTool;
using codecinterop::RunTool;
using codecinterop::ReadFile;

inline FSSpec SpecOf(const std::string& path) {
  FSSpec spec;
  PathToFSSpec(path, &spec);
  return spec;
}

// The two DV standards as FFmpeg makes them.
struct DVStandard {
  const char* name;
  bool pal;
  int width, height;
  const char* rate;
  const char* pixelFormat;
  const char* timecode;  // the first frame's recorded timecode
  long firstFrame;       // its frame number (drop-frame counting for NTSC)
};
inline const DVStandard kNTSC{"ntsc", false, 720, 480, "30000/1001", "yuv411p", "01:00:00;00",
                              107892};
inline const DVStandard kPAL{"pal", true, 720, 576, "25", "yuv420p", "10:00:00:00", 900000};

// A DV movie of `frames` frames from FFmpeg's test picture, with a timecode
// track named by reel (none when reel is empty) and, with sound, one track
// of 48 kHz 16-bit sound. The frames carry the timecode in their subcode:
// they are muxed as a raw DV stream first and copied into the movie.
inline std::string MakeDVMovie(const testsupport::TempFolder& dir, const DVStandard& s,
                               int frames, const std::string& reel, bool sound = false,
                               const std::string& name = "") {
  const std::string base = dir / (name.empty() ? std::string(s.name) : name);
  const std::string raw = base + ".dv", mov = base + ".mov";
  if (!testsupport::MakeMedia(raw, testsupport::DVMovie(s.pal ? testsupport::kPAL : testsupport::kNTSC)
                                        .Frames(frames)
                                        .Timecode(s.timecode)
                                        .Format("dv")))
    return "";
  testsupport::MediaSpec movie = testsupport::CopiedPictures(raw).Format("mov");
  if (sound) movie.Sound(48000, 2).Tone(440).Shortest();
  if (!reel.empty()) movie.Timecode(s.timecode).Reel(reel);
  return testsupport::MakeMedia(mov, movie) ? mov : "";
}

}  // namespace wrappertest
