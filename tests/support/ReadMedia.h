#pragma once
// What a file holds, as ffmpeg and ffprobe read it: the tests' read-backs of
// the movies, streams and sound files the program writes (and of the ones
// ffmpeg made for them). The commonest reads (a file's pictures as "gray",
// its two channels of sound) are made inside the test's process by the
// libraries the tool decodes with, to the same bytes (DecodeInProcess.h). Each answers what the tool gave, so that the test
// itself says what it expects of it:
//
//   EXPECT_EQ(DecodeComplaints(out), "");
//   EXPECT_EQ(Probe(out, "stream=nb_read_frames", "-count_frames -select_streams v:0"), "30\n");
//   EXPECT_EQ(StreamBytes(out, "0:v"), dv);
//   const std::vector<uint8_t> luma = DecodedPictures(out, "gray");
//   const auto frames = SplitFrames(StreamBytes(out, "0:v"), 120000);
//   const std::vector<int16_t> left = DecodedSamples(out, "-af 'pan=mono|c0=c0'");
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What a command writes on its standard output, byte for byte (its errors
// go to the test's own); `ok` says whether it ended with status 0.
std::vector<uint8_t> ToolOutput(const std::string& command, bool* ok = nullptr);

// What ffprobe shows of `entries` ("stream=codec_type,nb_frames",
// "format_tags=timecode") in the output form `form`, with `options` before
// the file ("-count_frames -select_streams v:0", "-enable_drefs 1", "-f dv");
// its complaints are in the answer too.
std::string Probe(const std::string& path, const std::string& entries, const std::string& options = "",
                  const std::string& form = "csv=p=0", bool* ok = nullptr);

// What ffmpeg says while decoding every stream of the file: empty when it
// decodes cleanly. `options` go before the file ("-f dv").
std::string DecodeComplaints(const std::string& path, const std::string& options = "", bool* ok = nullptr);

// The bytes of one stream of the file as they are stored, copied out by
// ffmpeg (`map`: "0:v", "0:a", "0:a:1").
std::vector<uint8_t> StreamBytes(const std::string& path, const std::string& map = "0:v",
                                 const std::string& options = "", bool* ok = nullptr);

// The file's pictures decoded to raw pixels of `pixelFormat` ("gray",
// "rgb24", "bgra"), one after the other, after the video filters `filters`
// ("select=eq(n\,3)", "scale=360:240") when not empty; the first `frames`
// of them when not 0.
std::vector<uint8_t> DecodedPictures(const std::string& path, const std::string& pixelFormat,
                                     const std::string& filters = "", int frames = 0,
                                     const std::string& options = "", bool* ok = nullptr);

// The same pictures, each its own `frameSize` bytes as it comes from the
// decoder (a shorter rest left off): for files of many pictures, which the
// one buffer of DecodedPictures would copy about.
std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& path, const std::string& pixelFormat,
                                                size_t frameSize, const std::string& filters = "",
                                                bool* ok = nullptr);

// The file's sound (`map`: its first sound stream unless said) decoded to
// samples of `sampleFormat` ("s16be", "s16le"), channels interleaved.
std::vector<uint8_t> DecodedSound(const std::string& path, const std::string& map = "0:a",
                                  const std::string& sampleFormat = "s16be", const std::string& options = "",
                                  bool* ok = nullptr);

// Several streams, of one file or of several, read in one run of ffmpeg
// (each run costs the tool's start): `files`, each with `options` before
// it ("-enable_drefs 1"), and each of `outputs` says which stream (its
// `map`, "0:v", "1:a") and how ffmpeg writes it (StoredBytesOf, SamplesOf).
// Answers the bytes of each output in turn, every one empty
// when ffmpeg failed (`ok` false); `said` gets what it printed (nothing
// when it read every stream cleanly).
struct StreamRead {
  std::string map;
  std::string how;
};
// A stream's bytes as they are stored, for ReadStreams.
inline StreamRead StoredBytesOf(const std::string& map) { return {map, "-c copy -f data"}; }
// A sound stream decoded to samples of `sampleFormat` ("s16be", "s16le"),
// channels interleaved, made `channels` channels when not 0, for
// ReadStreams.
inline StreamRead SamplesOf(const std::string& map, const std::string& sampleFormat = "s16be",
                            int channels = 0) {
  return {map, "-f " + sampleFormat + (channels ? " -ac " + std::to_string(channels) : "")};
}
std::vector<std::vector<uint8_t>> ReadStreams(const std::vector<std::string>& files,
                                              const std::vector<StreamRead>& outputs,
                                              const std::string& options = "",
                                              std::string* said = nullptr, bool* ok = nullptr);

// The file's sound (`map`: its first sound stream unless said) decoded to
// 16-bit samples, channels interleaved, after the output options `output`
// ("-ac 2", "-ac 1 -ar 48000", "-af 'pan=mono|c0=c0'") when not empty.
std::vector<int16_t> DecodedSamples(const std::string& path, const std::string& output = "",
                                    const std::string& map = "0:a", const std::string& options = "",
                                    bool* ok = nullptr);

// A file's pictures and its sound decoded in one run of ffmpeg (a run
// costs the tool's start more than most decoding): `frames` as
// DecodedFrames gives them, `samples` as DecodedSamples gives them after
// the output options `soundOutput`, and in `said` what ffmpeg printed
// while it decoded both (empty when the file decodes cleanly, as
// DecodeComplaints says it of a file of one picture and one sound stream).
struct FramesAndSamples {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int16_t> samples;
  std::string said;
  bool ok = false;
};
FramesAndSamples DecodedFramesAndSamples(const std::string& path, const std::string& pixelFormat, size_t frameSize,
                                         const std::string& soundOutput = "");

// The same read for checks that keep what they find in each picture, not
// the picture: each is handed to `each` with its index as it is decoded,
// in one buffer reused, and `frames` stays empty; the sound only
// `withSound` (else the file need have none). When the process's read
// turns out not to be the tool's (a picture that failed to decode), the
// tool reads it again from its first picture: index 0 starts over.
FramesAndSamples EachDecodedFrame(const std::string& path, const std::string& pixelFormat, size_t frameSize,
                                  const std::function<void(const std::vector<uint8_t>&, size_t)>& each,
                                  bool withSound = false, const std::string& soundOutput = "");

// Picture `frame` (from 0) of the file saved as an image, of the kind its
// name says (".png"), for a person to look at; false when ffmpeg failed.
bool SavePicture(const std::string& path, int frame, const std::string& image);

// Bytes cut into frames of `frameSize` bytes (a stream's stored DV frames,
// decoded pictures), a shorter rest left off.
std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& bytes, size_t frameSize);

}  // namespace testsupport
