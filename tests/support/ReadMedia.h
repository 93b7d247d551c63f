#pragma once
// What a file holds, as ffmpeg and ffprobe read it: the tests' read-backs of
// the movies, streams and sound files the program writes (and of the ones
// ffmpeg made for them). Each answers what the tool gave, so that the test
// itself says what it expects of it:
//
//   EXPECT_EQ(DecodeComplaints(out), "");
//   EXPECT_EQ(Probe(out, "stream=nb_read_frames", "-count_frames -select_streams v:0"), "30\n");
//   EXPECT_EQ(StreamBytes(out, "0:v"), dv);
//   const std::vector<uint8_t> luma = DecodedPictures(out, "gray");
#include <cstdint>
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

// The file's sound (`map`: its first sound stream unless said) decoded to
// samples of `sampleFormat` ("s16be", "s16le"), channels interleaved.
std::vector<uint8_t> DecodedSound(const std::string& path, const std::string& map = "0:a",
                                  const std::string& sampleFormat = "s16be", const std::string& options = "",
                                  bool* ok = nullptr);

}  // namespace testsupport
