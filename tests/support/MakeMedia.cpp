/*
 * Turns a description of a picture and a sound into an ffmpeg command line, runs it through the
 * shell and keeps what succeeds in a cache for later calls. The presets and setters only fill in
 * fields; the command builder reads them and fixes the order of the arguments: inputs, output
 * options, then the path. The cache key is built from the same command text, so a field that
 * changes the command also changes the key. Apart from this, a finished movie's timecode
 * description can be patched byte by byte.
 */
#include "support/MakeMedia.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "support/MediaCache.h"
#include "support/ToolProcess.h"

namespace testsupport {

std::string RunShell(const std::string& command, bool* ok) {
  std::string out;
  ToolProcess tool(command, true);
  // The output is read to its end before the status is asked for; without a pipe the text stays
  // empty and the status alone tells the outcome.
  if (FILE* pipe = tool.output()) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  }
  const bool done = tool.Finish();
  if (ok) *ok = done;
  return out;
}

bool HaveTool(const std::string& name) {
  bool ok = false;
  RunShell("command -v '" + name + "' >/dev/null", &ok);
  return ok;
}

std::string Quote(const std::string& path) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
  // quote and opens the string again: it's becomes 'it'\''s'.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

MediaSpec DVMovie(TVStandard standard) {
  const bool pal = standard == kPAL;
  MediaSpec spec;
  spec.picture = "testsrc";
  spec.size = pal ? "720x576" : "720x480";
  spec.rate = pal ? "25" : "30000/1001";
  spec.Codec(VideoCodec::kDV).PixelFormat(pal ? "yuv420p" : "yuv411p");
  // Has no effect until Sound() sets a rate, because MediaCommand writes no sound options while
  // soundRate is 0.
  spec.soundCodec = "pcm_s16be";
  return spec;
}

MediaSpec DVStream(TVStandard standard) {
  const bool pal = standard == kPAL;
  MediaSpec spec;
  spec.picture = "testsrc";
  spec.size = pal ? "720x576" : "720x480";
  spec.rate = pal ? "25" : "30000/1001";
  spec.soundRate = 48000;
  // No codec or pixel layout is set here, since ffmpeg's target option chooses them.
  spec.target = pal ? "pal-dv" : "ntsc-dv";
  return spec;
}

MediaSpec SoundFile(int rate, const std::string& seconds) {
  MediaSpec spec;
  spec.soundRate = rate;
  spec.seconds = seconds;
  spec.soundCodec = "pcm_s16le";
  return spec;
}

MediaSpec CopiedPictures(const std::string& file) {
  MediaSpec spec;
  spec.picturesOf = file;
  spec.soundCodec = "pcm_s16be";
  return spec;
}

MediaSpec& MediaSpec::Codec(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::kDV: videoCodec = "dvvideo"; break;
    case VideoCodec::kMjpeg: videoCodec = "mjpeg"; break;
    case VideoCodec::kRaw: videoCodec = "rawvideo"; break;
    case VideoCodec::kRunLength: videoCodec = "qtrle"; break;
  }
  // Forgets the layout chosen for an earlier codec, so PixelFormat() has to be called after
  // Codec(), as DVMovie does.
  pixelFormat.clear();
  return *this;
}

MediaSpec& MediaSpec::Fragmented(Fragments f) {
  fragments = f == Fragments::kAtKeyFramesEmptyHeader ? "frag_keyframe+empty_moov" : "frag_keyframe";
  return *this;
}

std::string MediaCommand(const std::string& path, const MediaSpec& spec) {
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y";
  const bool copied = !spec.picturesOf.empty();
  if (copied) {
    cmd << " -i " << Quote(spec.picturesOf);
  } else if (!spec.pictureInput.empty()) {
    cmd << " " << spec.pictureInput;
  } else if (!spec.picture.empty()) {
    std::string source = spec.picture;
    std::string options;
    // The first option follows "=" and later ones ":", unless the source already has an "=" of its
    // own. With size 720x576 and rate 25, testsrc becomes testsrc=size=720x576:rate=25, while
    // color=c=navy goes on with :size=720x576.
    for (const auto& [key, value] :
         {std::pair{"size", spec.size}, std::pair{"rate", spec.rate}, std::pair{"duration", spec.sourceDuration}})
      if (!value.empty())
        options += std::string(options.empty() && source.find('=') == std::string::npos ? "=" : ":") + key + "=" +
                   value;
    cmd << " -f lavfi -i " << Quote(source + options + spec.pictureFilters);
  }
  if (spec.soundRate > 0 && !spec.soundSource.empty()) {
    cmd << " -f lavfi -i " << Quote(spec.soundSource);
  } else if (spec.soundRate > 0) {
    std::string tone = "sine=";
    if (spec.tone > 0) tone += "frequency=" + std::to_string(spec.tone) + ":";
    tone += "sample_rate=" + std::to_string(spec.soundRate);
    if (!spec.soundDuration.empty()) tone += ":duration=" + spec.soundDuration;
    cmd << " -f lavfi -i " << tone;
  }
  // From here on the options stand after the inputs, so ffmpeg applies them to the output: -t
  // limits what is written, whereas a duration inside a source ends that source.
  if (spec.frames > 0) cmd << " -frames:v " << spec.frames;
  if (!spec.seconds.empty()) cmd << " -t " << spec.seconds;
  if (!spec.target.empty()) cmd << " -target " << spec.target;
  if (copied) {
    // The copied file is input 0 and the tone input 1. Naming the streams turns off ffmpeg's own
    // choice, so sound in the copied file is left out.
    cmd << " -map 0:v -c:v copy";
    if (spec.soundRate > 0) cmd << " -map 1:a";
    if (spec.timecode.empty()) cmd << " -write_tmcd 0";
  } else if (!spec.picture.empty() || !spec.pictureInput.empty()) {
    if (!spec.videoCodec.empty()) cmd << " -c:v " << spec.videoCodec;
    if (!spec.pixelFormat.empty()) cmd << " -pix_fmt " << spec.pixelFormat;
  }
  if (spec.soundRate > 0) {
    if (!spec.soundCodec.empty()) cmd << " -c:a " << spec.soundCodec;
    if (spec.channels > 0) cmd << " -ac " << spec.channels;
  }
  if (spec.shortest) cmd << " -shortest";
  if (spec.movieScale > 0) cmd << " -movie_timescale " << spec.movieScale;
  if (spec.mediaScale > 0) cmd << " -video_track_timescale " << spec.mediaScale;
  if (!spec.timecode.empty()) cmd << " -timecode " << Quote(spec.timecode);
  if (!spec.scaledTo.empty()) cmd << " -s " << spec.scaledTo;
  if (!spec.retimedTo.empty()) cmd << " -r " << spec.retimedTo;
  if (spec.quality > 0) cmd << " -q:v " << spec.quality;
  if (spec.soundResampledTo > 0) cmd << " -ar " << spec.soundResampledTo;
  if (spec.noSound) cmd << " -an";
  if (!spec.reel.empty()) cmd << " -metadata:s:v:0 " << Quote("reel_name=" + spec.reel);
  if (spec.keyFrameEvery > 0) cmd << " -g " << spec.keyFrameEvery;
  if (!spec.fragments.empty()) cmd << " -movflags " << spec.fragments;
  if (spec.uncompressedStills) cmd << " -compression_algo raw";
  if (!spec.format.empty()) cmd << " -f " << spec.format;
  cmd << " " << Quote(path);
  return cmd.str();
}

bool CountTimecodeAtWholeRate(const std::string& path, int rate) {
  std::vector<char> bytes;
  {
    // The inner block closes the reader before the same path is opened for writing.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto u32 = [&](size_t at) {
    // Each byte passes through uint8_t, since a negative char would spread its sign over the
    // higher bits.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  // The description: its size, 'tmcd', six reserved zero bytes, data
  // reference 1, four reserved bytes, flags, time scale, frame duration and
  // frames a second.
  static const char kZeros[6] = {};
  bool found = false;
  // The search starts at 4 because the size is read from the four bytes before the name, and stops
  // where the frame count at offset 28 would fall outside the file.
  for (size_t at = 4; at + 29 <= bytes.size(); ++at) {
    if (std::memcmp(&bytes[at], "tmcd", 4) != 0) continue;
    const uint32_t size = u32(at - 4);
    // The same four letters can occur elsewhere in a movie, so the size, the reserved zeros and
    // the data reference must fit too. The fields up to the frame count take 33 bytes with the
    // size, and one reserved byte makes 34.
    if (size < 34 || size > 256 || std::memcmp(&bytes[at + 4], kZeros, 6) != 0 ||
        bytes[at + 10] != 0 || bytes[at + 11] != 1)
      continue;
    // For a rate of 30, a scale of 30000, a duration of 1001 and a count of 30 become 30, 1 and
    // 30. The count is a single byte, so the rate must fit in it. Nothing changes length, so
    // offsets stored in the movie still hold.
    put32(at + 20, uint32_t(rate));
    put32(at + 24, 1);
    bytes[at + 28] = char(rate);
    found = true;
  }
  // Without a match the file is left untouched, as it is truncated only below.
  if (!found) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out.flush());
}

namespace {

// What the bytes ffmpeg makes of `spec` at `path` depend on, when they
// depend on nothing else: the command without the file's own path (but
// with its extension, which names the container), the tool's version and
// the bytes of a file whose pictures it copies. Empty when the file is not
// to be kept: made of another file named in the tool's options, or of
// several files (a numbered pattern).
std::string MadeMediaKey(const std::string& folder, const std::string& path, const MediaSpec& spec) {
  if (folder.empty() || !spec.pictureInput.empty() || path.find('%') != std::string::npos) return "";
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot in a folder's name is no extension: /a.b/clip has none.
  const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                    ? path.substr(dot)
                                    : std::string();
  std::string key = MediaCommand("made" + extension, spec);
  if (!spec.picturesOf.empty()) {
    MediaSpec own = spec;
    // A fixed word replaces the copied file's path and a digest of its bytes joins the key, so
    // equal pictures share an entry wherever they lie, and changed pictures under the same path do
    // not.
    own.picturesOf = "pictures";
    key = MediaCommand("made" + extension, own);
    std::ifstream in(spec.picturesOf, std::ios::binary);
    if (!in) return "";
    std::stringstream bytes;
    bytes << in.rdbuf();
    key += "\npictures of " + Digest(bytes.str());
  }
  const std::string version = ToolVersion(folder);
  // With the version unknown, files made by different ffmpeg builds could not be told apart, so
  // nothing is kept.
  if (version.empty()) return "";
  return key + "\n" + version;
}

}  // namespace

bool MakeMedia(const std::string& path, const MediaSpec& spec, std::string* said) {
  const std::string command = MediaCommand(path, spec);
  const std::string folder = MediaCacheFolder();
  // An empty key skips both lookups and the keeping, so ffmpeg runs on each such call.
  const std::string key = MadeMediaKey(folder, path, spec);
  // What ffmpeg made with words (a DV stream's writer that ran short of
  // sound, as some tests have it) is kept with them, under a key of its
  // own, and they are said again whenever it is handed out: a test that
  // looks at what ffmpeg said sees it every time.
  const std::string withWords = key.empty() ? key : key + "\nmade with words";
  std::string words;
  if (!key.empty() && FetchMadeMedia(folder, key, path)) {
    // The command told is this call's own, even when the kept file was made under another path.
    if (said) *said = command + "\n";
    return true;
  }
  if (!key.empty() && FetchMadeMedia(folder, withWords, path, &words)) {
    if (said) *said = command + "\n" + words;
    return true;
  }
  bool ok = false;
  const std::string out = RunShell(command, &ok);
  if (said) *said = command + "\n" + out;
  // A failed run is not kept, so the next call tries again. RunShell mixes errors into the output,
  // so any text at all selects the key for files made with words.
  if (ok && !key.empty()) KeepMadeMedia(folder, out.empty() ? key : withWords, path, out);
  return ok;
}

}  // namespace testsupport
