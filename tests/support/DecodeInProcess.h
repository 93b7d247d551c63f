#pragma once
// A file's pictures and sound decoded inside the test's own process by the
// libraries ffmpeg decodes with, giving the bytes the tool's read-backs
// give (ReadMedia.h) for the reads tests make most: a DV movie or stream's
// pictures as "gray" and its sound as 2-channel 16-bit samples. Starting
// the tool costs some half a second of processor time, and a read of
// hundreds of pictures through its pipe more than decoding them; here each
// picture is handed over as it is decoded, in one buffer, and forgotten.
//
// The libraries are loaded on the first read (a test program that reads no
// media does not wait for them). A read answers `handled` false, having
// handed nothing over, whenever it would not give exactly what the tool
// gives (the libraries missing, a file it cannot open, more than one
// stream of a kind, pictures of another layout, sound of other than two
// 16-bit channels): the caller then asks the tool, which says why in its
// own words.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct InProcessRead {
  bool handled = false;  // false: nothing was read, ask the tool
  bool ok = false;       // as the tool's status: the streams asked for were read
  std::string said;      // the libraries' complaints while reading, as the tool prints them at "-v error"
  std::vector<int16_t> samples;  // the sound, when asked for, channels interleaved
  // Every picture decoded, each at the time after the one before: else
  // the tool's reader, which keeps a constant rate by repeating or leaving
  // out pictures, may give other pictures than those handed over.
  bool regular = true;
};

// Reads the file's picture stream when `picture` is set, handing it each
// picture's luma as ffmpeg's "gray" gives it (`frameSize` bytes, the
// picture's own size: another size is not handled), and its sound stream
// when `sound`. A read that is not `regular` is to be made again by the
// tool where the pictures count.
InProcessRead DecodeInProcess(const std::string& path, size_t frameSize,
                              const std::function<void(const std::vector<uint8_t>&)>& picture, bool sound);

// What ffprobe shows of each stream's kind, picture rate, sound rate and
// channels ("-show_entries stream=codec_type,avg_frame_rate,sample_rate,channels
// -of default=nw=1"), read by the same libraries without starting the
// tool. `handled` false, nothing shown, when the libraries are missing,
// the file does not open, they complain of anything, or a stream is of a
// kind other than pictures, sound or data: the tool says it then.
struct InProcessProbe {
  bool handled = false;
  std::string shown;
};
InProcessProbe StreamsInProcess(const std::string& path);

}  // namespace testsupport

