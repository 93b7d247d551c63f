#pragma once
// Re-compression of a clip's media: the video of a movie compressed again
// with given settings into a new movie file, its sound copied. The work is
// done in a temporary movie, flattened into a file beside the destination
// and renamed onto it when complete. Every failure is thrown to the caller
// (a full disk as dskFulErr), and the temporary movie is removed on every path.
#include <cstdint>
#include <functional>
#include <string>

#include "media/movie/MovieCalls.h"

// The settings of the standard-compression component that the run uses.
struct NLSpatialSettings {
  OSType codecType = 0;
  int16_t depth = 0;
  uint32_t quality = 0x200;  // codecNormalQuality
};
struct NLTemporalSettings {
  Fixed frameRate = 0;  // 16.16; 0: every sample of the source
  long keyFrameRate = 0;
};
struct NLDataRateSettings {
  long dataRate = 0;  // in tenths of a megabyte a second, as the dialog gives it
  long frameDuration = 0;
};

// Progress of a run that is not silent: kind 0 at the first frame, then 1;
// the user's abort answers true.
struct NLRecompressProgress {
  std::function<void(int16_t kind, double fraction, long framesLeft)> show;
  std::function<bool()> aborted;
};

// The bytes a frame may take: dataRate * 0.1 MB a second over the frame rate.
long FrameByteTarget(long dataRate, double frameRate);
// Within the target, or at most a tenth over it.
bool IsWithinFrameTarget(long size, long target);

// The working depth of the offscreen picture for a requested depth: 24 and
// 32 give 32; 33..40 are the grey depths 1..8. Depths the pixel maps cannot
// hold as such (2, and the greys other than 1, 4 and 8) are drawn in 32 bits.
int16_t RecompressWorkingDepth(int16_t depth);

// Free bytes the temporary movie's volume must keep, or the run stops with dskFulErr.
constexpr uint64_t kRecompressMinimumFree = 500000;

// The temporary movie's path ("TempEv.mov" in the folder).
std::string RecompressTempPath(const std::string& folder);

// Re-compresses the source's video into the destination file (replaced when
// it exists). Throws; dskFulErr when the disk fills.
void PostCompressClip(Movie source, const std::string& destination, int16_t depth,
                      const NLSpatialSettings& spatial, const NLTemporalSettings& temporal,
                      const NLDataRateSettings& dataRate, const NLRecompressProgress& progress,
                      const std::string& tempFolder);

// The request record of the insert-tape dialog: a value and a text.
class NLTapeRequest {
 public:
  void Clear() {
    value_ = 0;
    text_.clear();
  }
  void SetText(const std::string& text) { text_ = text; }
  void SetValue(int16_t value) { value_ = value; }
  int16_t GetValue() const { return value_; }
  const std::string& GetText() const { return text_; }

 private:
  int16_t value_ = 0;
  std::string text_;
};
