#pragma once
// Media made at test time by ffmpeg, as users' cameras and programs write
// them: DV movies and streams (NTSC or PAL, at the time scales users' files
// carry), with or without sound, and sound files at a given rate. A test
// says what it wants in a few words and makes the file in one call:
//
//   MakeMedia(path, DVMovie().Frames(20).Scales(2997, 2997).Sound(48000));
//   MakeMedia(path, DVMovie(kPAL).Seconds(0.4).Sound(32000).Tone(300));
//   MakeMedia(path, SoundFile(44100, "1").Codec("pcm_s16le"));
//   MakeMedia(path, MediaSpec().Picture("testsrc").Frames(3).Codec(VideoCodec::kMjpeg).Quality(2));
//
// Frames that say which frame they are are made by MakeNumberedDV
// (NumberedFrames.h), on the same ground.
#include <string>

namespace testsupport {

// ---- the shell ----

// Runs a command through the shell, its errors going to its output;
// answers what it printed. `ok` says whether it ended with status 0.
std::string RunShell(const std::string& command, bool* ok = nullptr);
// Whether the named program is on the path.
bool HaveTool(const std::string& name);
// A path quoted for the shell.
std::string Quote(const std::string& path);
// What ffmpeg needs before a file of raw pictures of `rawFormat` ("rgb24")
// at `wxh` to read it.
inline std::string RawPictureOptions(const std::string& rawFormat, const std::string& wxh) {
  return "-f rawvideo -pix_fmt " + rawFormat + " -s " + wxh;
}

// ---- the media ----

enum class TVStandard { kNTSC, kPAL };
constexpr TVStandard kNTSC = TVStandard::kNTSC;
constexpr TVStandard kPAL = TVStandard::kPAL;

// How the pictures are compressed: DV, Motion-JPEG (as Photo-JPEG movies
// carry it too), uncompressed, or run-length encoded ('rle ').
enum class VideoCodec { kDV, kMjpeg, kRaw, kRunLength };

// How a movie is laid out in fragments: each starting at a key frame, with
// an empty or a filled movie header before them.
enum class Fragments { kAtKeyFramesEmptyHeader, kAtKeyFrames };

// What ffmpeg is asked for: a picture source and a tone, encoded. Each
// setter answers the description, so that a file is said in one line; the
// test names what the file holds, MediaCommand says it in ffmpeg's words.
struct MediaSpec {
  // The picture: a lavfi source ("testsrc", "smptebars", "color=c=navy",
  // ...), its size and rate, and filters after it; no picture when empty.
  std::string picture;
  std::string size;
  std::string rate;
  std::string sourceDuration;  // the source's own length (":duration=")
  std::string pictureFilters;  // ",geq=..." after the source
  std::string videoCodec;
  std::string pixelFormat;
  // A file whose pictures are copied as they are stored, in place of a
  // picture source (a movie made of a raw DV stream's frames, a movie's
  // frames under other time scales).
  std::string picturesOf;
  // A file read as the picture source and encoded, as ffmpeg's input
  // options and the file ("-loop 1 -i 'card.png'"), in place of a source.
  std::string pictureInput;
  // The sound: a sine tone at `soundRate` Hz, none when 0.
  int soundRate = 0;
  int tone = 0;  // the tone's frequency; ffmpeg's own (440 Hz) when 0
  std::string soundSource;  // a lavfi sound source in place of the tone ("aevalsrc=..."), at its own rate
  std::string soundDuration;  // the tone's own length (":duration=")
  std::string soundCodec;
  int channels = 0;  // as the codec makes them when 0
  // The output.
  int frames = 0;           // pictures written, when not 0
  std::string seconds;      // length written ("-t"), when not empty
  bool shortest = false;    // ends with the shorter of picture and sound
  int mediaScale = 0;       // the video track's time scale, ffmpeg's when 0
  int movieScale = 0;       // the movie's time scale, ffmpeg's when 0
  std::string timecode;     // the movie's timecode track, none when empty
  std::string target;       // ffmpeg's "-target" ("ntsc-dv", "pal-dv")
  std::string format;       // the container ("-f"), from the file's name when empty
  // What is written, when it differs from the source.
  int quality = 0;           // the pictures' compression quality, 1 best; the codec's when 0
  std::string scaledTo;      // the pictures scaled to "WxH"
  std::string retimedTo;     // the pictures at another rate, frames dropped or repeated
  int soundResampledTo = 0;  // the sound at another rate (Hz)
  bool noSound = false;      // no sound track, whatever the source has
  std::string reel;          // the picture track's reel name
  int keyFrameEvery = 0;     // a key frame every so many pictures
  std::string fragments;     // the movie in fragments (Fragments)
  bool uncompressedStills = false;  // still pictures (TIFF) stored uncompressed

  MediaSpec& Frames(int n) { frames = n; return *this; }
  MediaSpec& Seconds(const std::string& t) { seconds = t; return *this; }
  MediaSpec& Picture(const std::string& source) { picture = source; return *this; }
  MediaSpec& PicturesOf(const std::string& file) {
    picturesOf = file;
    return *this;
  }
  // A picture file shown over and over.
  MediaSpec& Still(const std::string& image) {
    pictureInput = "-loop 1 -i " + Quote(image);
    return *this;
  }
  // Raw pictures of `rawFormat` ("rgb24") at `wxh`, one after the other.
  MediaSpec& RawPictures(const std::string& file, const std::string& rawFormat,
                         const std::string& wxh) {
    pictureInput = RawPictureOptions(rawFormat, wxh) + " -i " + Quote(file);
    return *this;
  }
  MediaSpec& Size(const std::string& wxh) { size = wxh; return *this; }
  MediaSpec& Rate(const std::string& r) { rate = r; return *this; }
  MediaSpec& Filters(const std::string& f) { pictureFilters = f; return *this; }
  MediaSpec& Scales(int media, int movie) { mediaScale = media; movieScale = movie; return *this; }
  MediaSpec& Sound(int rate, int channelCount = 0) { soundRate = rate; channels = channelCount; return *this; }
  MediaSpec& Tone(int frequency) { tone = frequency; return *this; }
  MediaSpec& SoundSource(const std::string& source) { soundSource = source; return *this; }
  MediaSpec& Codec(const std::string& codec) { soundCodec = codec; return *this; }
  // The pictures' codec; its own pixel layout unless PixelFormat() names one.
  MediaSpec& Codec(VideoCodec codec);
  // The pictures' pixel layout by its name ("yuvj422p", "rgb24", "gray").
  MediaSpec& PixelFormat(const std::string& name) { pixelFormat = name; return *this; }
  MediaSpec& Quality(int q) { quality = q; return *this; }
  MediaSpec& ScaledTo(const std::string& wxh) { scaledTo = wxh; return *this; }
  MediaSpec& RetimedTo(const std::string& r) { retimedTo = r; return *this; }
  MediaSpec& SoundResampledTo(int hz) { soundResampledTo = hz; return *this; }
  MediaSpec& NoSound() { noSound = true; return *this; }
  MediaSpec& Reel(const std::string& name) { reel = name; return *this; }
  MediaSpec& KeyFrameEvery(int n) { keyFrameEvery = n; return *this; }
  MediaSpec& Fragmented(Fragments f);
  MediaSpec& UncompressedStills() { uncompressedStills = true; return *this; }
  MediaSpec& Shortest() { shortest = true; return *this; }
  MediaSpec& Timecode(const std::string& tc) { timecode = tc; return *this; }
  MediaSpec& Format(const std::string& f) { format = f; return *this; }
};

// A DV movie of ffmpeg's test picture as a camera records it: 720x480 at
// 30000/1001 in 4:1:1 (NTSC) or 720x576 at 25 in 4:2:0 (PAL). Sound, when
// asked for, is big-endian 16-bit PCM.
MediaSpec DVMovie(TVStandard standard = kNTSC);
// A raw DV stream (a .dv file) as ffmpeg's "-target ntsc-dv"/"pal-dv"
// writes it, of the test picture with 48 kHz stereo sound.
MediaSpec DVStream(TVStandard standard = kNTSC);
// A sound file of a sine tone, `seconds` long, at `rate` Hz (mono unless
// Sound() says otherwise; 16-bit little-endian PCM unless Codec() does).
MediaSpec SoundFile(int rate, const std::string& seconds);

// A movie of the pictures of `file` as they are stored (no timecode track
// unless Timecode() asks for one).
MediaSpec CopiedPictures(const std::string& file);

// Rewrites the timecode definition of a movie ffmpeg made with a timecode
// track so that it counts at a whole `rate` frames a second (a frame
// duration of 1), as some programs write the non-drop timecode of a 29.97
// movie; the pictures keep their times. False when the file has no timecode
// description or cannot be rewritten.
bool CountTimecodeAtWholeRate(const std::string& path, int rate);

// The ffmpeg command that makes the file.
std::string MediaCommand(const std::string& path, const MediaSpec& spec);
// Makes the file; false when ffmpeg failed (or is missing). `said` gets the
// command and what ffmpeg printed.
bool MakeMedia(const std::string& path, const MediaSpec& spec, std::string* said = nullptr);

}  // namespace testsupport
