#pragma once
// Sources whose pictures say which frame they are: every frame shows its
// number (plus the source's offset, so that sources differ) in sixteen
// vertical bars, bright for a one bit, dark for a zero, lowest bit on the
// left. Made by ffmpeg at test time as DV movies with the time scales users'
// files have; whatever a program writes of them is read back by decoding its
// pictures, never by asking the program which frame it meant.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"

namespace testsupport {

constexpr int kNumberedWidth = 720;
constexpr int kNumberedBars = 16;
constexpr int kNumberedBarWidth = kNumberedWidth / kNumberedBars;

// How a 29.97 (or PAL) source movie counts its time: its video media's
// time scale and the movie's own.
struct NumberedTimes {
  int mediaScale;
  int movieScale;
  const char* name;
  // A timecode track that counts the 29.97 pictures at a nominal 30 a
  // second (30/1), as some programs write it.
  bool timecodeAt30 = false;
};
// The scales users' NTSC files come with.
inline const std::vector<NumberedTimes>& NTSCTimes() {
  static const std::vector<NumberedTimes> times = {
      {2997, 2997, "2997"}, {30000, 1000, "30000/1001"}, {600, 600, "600"}, {1000, 1000, "1000"}};
  return times;
}

// The sample a numbered source's sound holds at sample n: its count from
// the start, from `offset` x 16 on, modulo 16384 (16-bit, one channel).
inline int NumberedSample(int offset, int64_t n) { return int((n + int64_t(offset) * 16) % 16384); }

// A DV movie of `frames` numbered frames, the first showing `offset`; with
// a `soundRate` it has a track of numbered sound samples too.
// The filter that paints the number bars, the first picture showing `offset`.
// Each bar is painted as one column of a picture 16 wide, then widened to
// its 45 columns: the same pictures as painting every pixel, for a
// fortieth of the work.
inline std::string NumberedBars(int offset) {
  std::ostringstream bars;
  bars << ",scale=" << kNumberedBars << ":ih,geq=lum='if(bitand(N+" << offset
       << "\\,pow(2\\,X))\\,235\\,16)':cb=128:cr=128,scale=" << kNumberedWidth << ":ih:flags=neighbor";
  return bars.str();
}

inline bool MakeNumberedDV(const std::string& path, int offset, int frames, NumberedTimes times,
                           bool pal = false, std::string* said = nullptr, int soundRate = 0) {
  MediaSpec spec = DVMovie(pal ? kPAL : kNTSC)
                       .Picture("nullsrc")
                       .Filters(NumberedBars(offset))
                       .Frames(frames)
                       .Scales(times.mediaScale, times.movieScale)
                       .Format("mov");
  if (soundRate > 0) {
    std::ostringstream count;
    count << "aevalsrc=exprs='mod(n+" << offset * 16 << "\\,16384)/32768':s=" << soundRate
          << ":d=" << (frames + 1) * (pal ? 0.04 : 1001.0 / 30000);
    spec.Sound(soundRate).SoundSource(count.str());
  }
  if (times.timecodeAt30) spec.Timecode("00:00:00:00");
  if (!MakeMedia(path, spec, said)) return false;
  if (times.timecodeAt30 && !CountTimecodeAtWholeRate(path, 30)) {
    if (said) *said += "\nno timecode description to count at 30";
    return false;
  }
  return true;
}

// The luma of every picture of a file ffmpeg reads (a movie, a DV stream),
// `height` rows of 720.
inline std::vector<std::vector<uint8_t>> DecodedLuma(const std::string& path, int height = 480) {
  return DecodedFrames(path, "gray", size_t(kNumberedWidth) * size_t(height));
}

// The number a picture shows; -1 when a bar is neither clearly bright nor
// clearly dark (a mix of two pictures, a picture of something else). It is
// read from the field DV shows first, the lower one (odd rows): a picture
// whose two fields show two moments (fast motion rendered field by field)
// reads as the moment it shows first, the frame playback shows.
inline int ReadFrameNumber(const std::vector<uint8_t>& luma) {
  if (luma.empty()) return -1;
  const size_t rows = luma.size() / kNumberedWidth;
  int number = 0;
  for (int bit = 0; bit < kNumberedBars; ++bit) {
    // The bar's middle, averaged over a block away from its edges.
    int sum = 0, count = 0;
    for (size_t y = rows / 4 | 1; y < rows * 3 / 4; y += 8)
      for (int x = bit * kNumberedBarWidth + 12; x < (bit + 1) * kNumberedBarWidth - 12; x += 4) {
        sum += luma[y * kNumberedWidth + size_t(x)];
        ++count;
      }
    const int mean = sum / count;
    if (mean > 190) number |= 1 << bit;
    else if (mean > 60) return -1;
  }
  return number;
}

// The number each picture of a file shows, read as it is decoded: for
// checks of many pictures, which need not keep them.
inline std::vector<int> DecodedNumbers(const std::string& path, int height = 480, bool* ok = nullptr) {
  std::vector<int> numbers;
  const FramesAndSamples read =
      EachDecodedFrame(path, "gray", size_t(kNumberedWidth) * size_t(height),
                       [&](const std::vector<uint8_t>& luma, size_t index) {
                         numbers.resize(index);
                         numbers.push_back(ReadFrameNumber(luma));
                       });
  if (ok) *ok = read.ok;
  return numbers;
}

inline double LumaPSNR(const std::vector<uint8_t>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The mix of two pictures, `weight` of the second.
inline std::vector<double> Mixed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double weight) {
  std::vector<double> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] * (1 - weight) + b[i] * weight;
  return out;
}

}  // namespace testsupport
