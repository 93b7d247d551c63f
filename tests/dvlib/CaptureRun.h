#pragma once
// One capture from the bench's deck, as the capture document runs it:
// play, begin, prepare, idle until enough frames came, finish.
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DVTestBench.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "dv/DifLayout.h"

namespace dvtest {

struct CaptureRun {
  DVErr begin = 0, idle = 0, finish = 0;
  int frames = 0;  // frames the capture saw
  int framesPerBuffer = 0;
  uint8_t firstTimecode[4] = {};
  CaptureStatus status;  // as the capture ended
  std::string path;
  Movie movie = nullptr;
  int16_t ref = 0;
};

inline void CountFrame(DVHandle h, const uint8_t* frame, uint32_t, void* refCon) {
  auto* run = static_cast<CaptureRun*>(refCon);
  if (run->frames++ == 0) GetDVFrameTimecode(h, frame, run->firstTimecode);
}

// Plays the deck and begins a capture into `name` (a range when `range`);
// the deck starts only once the capture is prepared when not `playFirst`.
inline CaptureRun BeginCapture(Bench& b, const std::string& name, uint8_t options,
                               bool range = false, bool playFirst = true) {
  CaptureRun run;
  run.path = b.Path(name);
  DVHandle h = b.Handle();
  OpenDeckControl(h);
  OpenCaptureContext(h, false);
  run.framesPerBuffer = GetIsoFramesPerBuffer(h);
  if (playFirst) {
    DeckPlay(h);
    b.Run(1000);
  }
  SetCaptureOptions(h, options);
  FSSpec spec = b.Spec(name);
  CreateCaptureTracks(h);  // nothing before a file is begun: -50
  CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &run.ref, &run.movie);
  run.begin = BeginCaptureToFile(h, &spec, run.movie, run.ref);
  if (!run.begin) run.begin = PrepareCapture(h, range);
  if (!playFirst) DeckPlay(h);
  return run;
}

// Idles the capture until `frames` frames came, it stopped or failed;
// `each` runs between idle calls.
inline void RunCapture(Bench& b, CaptureRun& run, int frames,
                       const std::function<void()>& each = {}) {
  DVHandle h = b.Handle();
  SetCaptureFrameProc(h, CountFrame, &run);
  while (run.frames < frames && run.idle == 0 && !IsCaptureStopped(h)) {
    run.idle = CaptureIdle(h);
    if (each) each();
    if (run.frames < frames) b.Run(15);
  }
}

inline void FinishCapture(Bench& b, CaptureRun& run) {
  DVHandle h = b.Handle();
  StopCapture(h);
  GetCaptureStatus(h, &run.status);
  run.finish = FinishCaptureMovie(h);
  if (run.finish == 0) {
    DisposeMovie(run.movie);
    CloseMovieFile(run.ref);
  }
  run.movie = nullptr;
}

inline CaptureRun CaptureFrames(Bench& b, const std::string& name, uint8_t options, int frames) {
  CaptureRun run = BeginCapture(b, name, options);
  if (run.begin) return run;
  RunCapture(b, run, frames);
  FinishCapture(b, run);
  return run;
}

// Captures the range of `frames` frames from `in` (timecode of the bench's
// recording), the deck playing from where it stands.
inline CaptureRun CaptureRange(Bench& b, const std::string& name, const dv::TimecodeValue& in,
                               int frames, uint8_t options) {
  DVHandle h = b.Handle();
  OpenCaptureContext(h, false);
  const bool pal = b.Pal();
  const dv::TimecodeValue out =
      dv::TimecodeFromFrameNumber(pal, dv::FrameNumberFromTimecode(pal, in) + frames);
  const uint8_t inBytes[4] = {uint8_t(in.hours), uint8_t(in.minutes), uint8_t(in.seconds),
                              uint8_t(in.frames)};
  const uint8_t outBytes[4] = {uint8_t(out.hours), uint8_t(out.minutes), uint8_t(out.seconds),
                               uint8_t(out.frames)};
  SetCaptureInPoint(h, inBytes);
  SetCaptureOutPoint(h, outBytes);
  CaptureRun run = BeginCapture(b, name, options, true);
  if (!run.begin) RunCapture(b, run, INT_MAX);
  FinishCapture(b, run);
  CloseCaptureContext(h);
  return run;
}

// The tape frame that carries a timecode of the bench's recording.
inline int64_t TapeFrameOf(const Bench& b, const dv::TimecodeValue& tc) {
  const bool pal = b.Pal();
  const int64_t day = dv::FrameNumberFromTimecode(pal, {24, 0, 0, 0, !pal});
  const int64_t k = dv::FrameNumberFromTimecode(pal, tc) -
                    dv::FrameNumberFromTimecode(pal, b.recording->startTimecode);
  return b.recording->start + (k % day + day) % day;
}

// Checks that `count` big-endian stereo sample frames are the tape's tone
// from absolute sample `first` on.
inline void ExpectTone(const uint8_t* p, long count, int64_t first, int rate) {
  for (long n = 0; n < count; ++n) {
    for (int c = 0; c < 2; ++c, p += 2) {
      ASSERT_EQ(int16_t(p[0] << 8 | p[1]), dv::Tape::Tone(c, first + n, rate)) << "sample " << n;
    }
  }
}

// `count` bytes of a file from `offset` (fewer at its end).
inline std::vector<uint8_t> ReadFileBytes(const std::string& path, long offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
  bytes.resize(in ? count : size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The movie a capture made, opened for reading.
struct CapturedMovie {
  explicit CapturedMovie(const std::string& path) {
    FSSpec spec;
    PathToFSSpec(path, &spec);
    if (OpenMovieFile(&spec, &ref, fsRdPerm) == noErr)
      NewMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr);
  }
  ~CapturedMovie() {
    if (movie) DisposeMovie(movie);
    if (ref) CloseMovieFile(ref);
  }
  Media Of(OSType type) const {
    Track t = movie ? GetMovieIndTrackType(movie, 1, type, movieTrackMediaType) : nullptr;
    return t ? GetTrackMedia(t) : nullptr;
  }
  long Samples(OSType type) const {
    Media m = Of(type);
    return m ? GetMediaSampleCount(m) : -1;
  }
  Movie movie = nullptr;
  int16_t ref = 0;
};

// The sound of a captured movie as stored, big-endian, through our movie layer.
inline std::vector<uint8_t> CapturedSound(const std::string& path, int channels = 2) {
  CapturedMovie m(path);
  std::vector<uint8_t> sound;
  Media media = m.Of(SoundMediaType);
  for (MovieTime t = 0; media && t < GetMediaDuration(media);) {
    long offset = 0, size = 0, count = 0;
    MovieTime at = 0;
    if (GetMediaSampleReference(media, &offset, &size, t, &at, nullptr, nullptr, nullptr, 100000,
                                &count, nullptr) != noErr) {
      break;
    }
    const auto bytes = ReadFileBytes(path, offset, size_t(count) * 2 * size_t(channels));
    sound.insert(sound.end(), bytes.begin(), bytes.end());
    t = at + MovieTime(count);
  }
  return sound;
}

// The rate a movie's sound track is labelled with.
inline int SoundRate(const std::string& path) {
  CapturedMovie m(path);
  Media sound = m.Of(SoundMediaType);
  if (!sound) return 0;
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
  GetMediaSampleDescription(sound, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  const int rate = int((**desc).sampleRate >> 16);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return GetMediaTimeScale(sound) == rate ? rate : -rate;
}

// A stretch of the tape a movie holds: `frames` frames from tape frame `first`.
struct TapeRun {
  int64_t first = 0;
  int frames = 0;
};

// The samples of its first frame's sound a capture of the runs leaves out:
// its sound starts at the sample nearest that frame's time, which a frame's
// place in the cadence (48 kHz NTSC: 1600, 1602, 1602, 1602, 1602 samples
// from the recording's start) puts up to a sample and a half after the
// frame's first sample, once the counts of its first five frames (or all
// of them, when fewer) tell that place; else none.
inline int64_t SoundLead(bool pal, int rate, int64_t recordingStart, const std::vector<TapeRun>& runs) {
  std::vector<int> counts;
  for (const TapeRun& run : runs)
    for (int n = 0; n < run.frames && counts.size() < 5; ++n)
      counts.push_back(dv::AudioSamplesInFrame(pal, rate, run.first - recordingStart + n));
  std::set<int64_t> leads;
  for (int place = 0; place < 5; ++place) {
    bool fits = true;
    for (size_t j = 0; j < counts.size(); ++j) fits &= dv::AudioSamplesInFrame(pal, rate, place + int64_t(j)) == counts[j];
    const int64_t onTime = pal ? (int64_t(place) * rate * 2 + 25) / 50 : (int64_t(place) * 1001 * rate + 15000) / 30000;
    if (fits) leads.insert(onTime - dv::AudioSampleStart(pal, rate, place));
  }
  return leads.size() == 1 ? *leads.begin() : 0;
}

// Checks through our movie layer that the movie at `path` holds the tape's
// runs of frames one after another, byte for byte, and their sound (the
// recording's 16-bit stereo tone, at its rate), sample for sample, from
// the sample nearest the first frame's time (SoundLead); with `after`,
// that many more frames follow them (not checked).
inline void ExpectTapeRuns(const Bench& b, const std::string& path,
                           const std::vector<TapeRun>& runs, int after = 0) {
  CapturedMovie m(path);
  Media video = m.Of(VideoMediaType);
  ASSERT_TRUE(video && m.Of(SoundMediaType)) << path;
  const bool pal = b.Pal();
  int frames = 0;
  for (const TapeRun& run : runs) frames += run.frames;
  ASSERT_EQ(GetMediaSampleCount(video), frames + after);
  const int rate = b.recording->audio.rate;
  EXPECT_EQ(SoundRate(path), rate);
  const std::vector<uint8_t> sound = CapturedSound(path);
  std::vector<uint8_t> expected(dv::FrameSize(pal));
  int i = 0;
  int64_t samples = 0;
  int64_t lead = SoundLead(pal, rate, b.recording->start, runs);
  for (const TapeRun& run : runs) {
    for (int n = 0; n < run.frames; ++n, ++i) {
      long offset = 0, size = 0;
      ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, MovieTime(i * (pal ? 1 : 100)),
                                        nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                noErr);
      b.tape->FrameAt(run.first + n, expected.data());
      ASSERT_TRUE(ReadFileBytes(path, offset, size_t(size)) == expected) << "frame " << i;
    }
    const int64_t k = run.first - b.recording->start;
    const int64_t start = dv::AudioSampleStart(pal, rate, k) + lead;
    const int64_t count = dv::AudioSampleStart(pal, rate, k + run.frames) - start;
    lead = 0;
    ASSERT_GE(int64_t(sound.size() / 4), samples + count);
    ExpectTone(sound.data() + 4 * samples, long(count), start, rate);
    samples += count;
  }
  if (after == 0) {
    ASSERT_EQ(int64_t(sound.size() / 4), samples);
  }
}

// The same for one run of `frames` frames from tape frame `first`.
inline void ExpectTapeFrames(const Bench& b, const std::string& path, int64_t first, int frames,
                             int after = 0) {
  ExpectTapeRuns(b, path, {{first, frames}}, after);
}

}  // namespace dvtest
