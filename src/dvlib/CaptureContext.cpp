#include "dvlib/CaptureContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>
#include <string>

#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureMovieParts.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVTicks.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/IsoBuffers.h"
#include "dv/DifLayout.h"
#include "foundation/DirectFile.h"
#include "system/DirectIO.h"
#include "system/DiskSpace.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "system/WorkerThread.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"

namespace {

constexpr int kVideoRequests = 6;
constexpr int kAudioRequests = 4;
constexpr int32_t kMostChunkFrames = 32000;
constexpr int kFramesPerIdle = 10;
constexpr uint64_t kRoomStep = 8 << 20;  // room is set aside this much ahead when the volume has it
constexpr uint32_t kIndexEveryMs = 5000;  // how often the movie so far is written aside

// A group's frames that go into the movie, a bit each from its first; the
// others (outside a range, or given again by the tape) are not written.
using KeptFrames = uint16_t;
static_assert(kMaxFramesPerBuffer <= 16);

int CountKept(const DVFrameGroup& g, KeptFrames kept) {
  return std::popcount(uint32_t(kept) & ((1u << g.frames) - 1));
}

struct VideoRequest {
  DVFrameGroup group;
  int32_t frames = 0;  // those kept, written one after another from position
  int64_t index = 0;   // of the first of them among the frames taken
  uint64_t position = 0;
  bool first = false;
};

struct AudioRequest {
  sys::AlignedBuffer chunk;
  uint64_t position = 0;
  uint32_t length = 0;
  int32_t sampleFrames = 0;
  int64_t index = 0;  // of its first sample frame among those taken
};

// Samples of one media written to the file but not yet in the movie, in the
// order they were taken (by their index among those taken), and the spans
// of them that stay out of it. `settled`: the samples put in the movie.
struct HeldSamples {
  struct Run {
    uint64_t position = 0;
    int64_t index = 0, count = 0;
  };
  std::deque<Run> runs;
  std::deque<std::pair<int64_t, int64_t>> cuts;  // [from, to)
  int64_t settled = 0;
};

struct Context final : DVSlotObject {
  bool pal = false, wide = false;
  // The movie.
  Movie movie = nullptr;
  Track videoTrack = nullptr, soundTrack = nullptr, timecodeTrack = nullptr;
  Media videoMedia = nullptr, soundMedia = nullptr, timecodeMedia = nullptr;
  Handle videoDesc = nullptr, soundDesc = nullptr, timecodeDesc = nullptr;
  int16_t width = 720, height = 576;
  int32_t audioRate = 32000;  // the probe's guess until a frame with sound comes
  bool rateKnown = false;     // a captured frame carried sound
  uint32_t frameBytes = 0;
  // The file.
  std::string path;
  DirectFile* file = nullptr;
  int16_t movieFileRef = 0;
  CaptureGeometry geometry;
  uint32_t firstGroupBytes = 0;
  uint64_t roomEnd = 0;  // the file is allocated up to here
  int64_t chunks = 0;    // video groups and sound chunks written
  bool full = false;     // the volume refused more room
  int64_t soundTaken = 0;       // sample frames gathered so far
  int64_t groupSoundStart = 0;  // of them, those before the group being gathered
  bool firstGroup = true;
  bool finishing = false;
  CaptureFrameProc proc = nullptr;
  void* refCon = nullptr;
  // Running totals.
  int64_t framesTaken = 0;   // frames taken for the movie so far
  // Where in the sound's cadence of frames (48 kHz NTSC: 1600, 1602, 1602,
  // 1602, 1602 samples) the movie's first frame lies, as the first frames'
  // counts tell it: the places still possible, a bit each, until one is
  // settled on; the sample frames those first frames carried.
  uint8_t cadencePlaces = 0x1F;
  bool cadenceSettled = false;
  int cadencePlace = 0;
  int64_t cadenceSamples = 0;
  int64_t silentFrames = 0;  // frames without sound before the rate was known
  // What the movie holds so far, for its data rate: the bytes of its frames
  // and samples (no padding, no head), its frames and its sample frames.
  uint64_t mediaBytes = 0;
  int64_t framesWritten = 0, samplesWritten = 0;
  HeldSamples videoHeld, soundHeld;
  // Frames without timecode after frames with it (blank tape after the
  // recording's end) are not in the movie until the timecode comes back:
  // from frame tailFrames and sample frame tailSound on, while tailOpen.
  bool tailOpen = false;
  int64_t tailFrames = 0, tailSound = 0;
  VideoRequest video[kVideoRequests];
  AudioRequest audio[kAudioRequests];
  std::deque<int> videoFree, videoDone, audioFree, audioDone;
  int currentAudio = -1;
  DVFrameGroup group;
  KeptFrames groupKept = 0;
  // State.
  uint8_t options = kDVCaptureVideo | kDVCaptureCh12;
  bool optionsLocked = false, capturing = false, rangeMode = false, inSet = false, outSet = false,
       inReached = false, stopped = false, monitorOn = false, firstFrame = true;
  uint8_t inPoint[4] = {}, outPoint[4] = {}, firstTimecode[4] = {}, currentTimecode[4] = {},
          runningTimecode[4] = {}, lastGoodTimecode[4] = {};
  bool haveFirstTimecode = false;
  int32_t breakCount = 0;
  std::vector<bool> rangeKept;  // the frames of in..out kept so far, from the in point
  bool moving = false;      // a frame has come that is not the first one's still picture
  int64_t runUpFrames = 0;  // the first frame's picture repeated before the tape moved
  CaptureStatus status;
  uint8_t recordingDate[4] = {}, recordingTime[4] = {};
  bool dateFound = false, timeFound = false;
  DVErr videoError = 0, audioError = 0;
  // The movie as far as it is on the disk, written aside every five seconds
  // by a worker. The capture never waits for it: a disk slow to sync holds
  // up only the worker, and the newest index replaces one it has not yet
  // taken. Under the worker's lock: that index, the end of the data it
  // covers and the file's descriptor.
  std::string indexPath;
  uint32_t lastIndexMs = 0;
  std::vector<uint8_t> queuedIndex;
  uint64_t queuedEnd = 0;
  int queuedFd = -1;
  DVErr indexError = 0;  // the first index that could not be written (under its lock)
  sys::WorkerThread indexWriter;  // after what it uses: it ends first
  std::vector<uint8_t> resampleBuffer;  // a frame's sound of another rate than the movie's
  MovieTime videoInserted = 0, soundInserted = 0;  // media already in the tracks
};

Context* Get(DVHandle h) { return DVSlotAs<Context>(h, kDVSlotCapture); }

uint32_t RoundUp(uint64_t n, uint32_t unit) { return uint32_t((n + unit - 1) / unit * unit); }

bool AudioCaptured(const Context& c) { return (c.options & kDVCaptureAudioMask) != 0; }
int BytesPerSampleFrame(const Context& c) { return 2 * DVCaptureChannels(c.options); }
int32_t ChunkFrames(const Context& c) {
  return std::min<int32_t>(kMostChunkFrames,
                           int32_t(c.geometry.audioChunk / uint32_t(BytesPerSampleFrame(c))));
}

uint32_t SectorOf(const std::string& path) {
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(path, &space) != 0 || space.sectorSize == 0) return 512;
  return space.sectorSize;
}

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Bytes the movie's index may take for the samples written so far and the
// next write's: its fixed part, and the most an entry of the sample tables
// takes per frame and per chunk.
uint64_t IndexRoom(const Context& c) {
  return 16384 + 16 * uint64_t(c.framesTaken + 1) + 32 * uint64_t(c.chunks + 4);
}

// Makes sure the volume holds the file up to `end` and room after it for
// the movie's index and, while capturing, for a last sound chunk and the
// timecode sample, so a capture that meets a full disk (or the most a file
// may grow to) still finishes into a movie. The room is taken from the
// volume as the capture goes and given back when the movie is written.
// When the volume has no more, what still fits before the index's room is
// written and the capture is to stop (`full`); what does not is refused.
DVErr Room(Context& c, uint64_t end) {
  const uint64_t wanted =
      end + IndexRoom(c) + (c.finishing ? 0 : c.geometry.audioChunk + c.geometry.sectorSize);
  if (wanted <= c.roomEnd) return kDVNoErr;
  const int fd = c.file->buffered.Descriptor();
  auto allocate = [&](uint64_t to) {
    int e = fallocate(fd, 0, off_t(c.roomEnd), off_t(to - c.roomEnd)) == 0 ? 0 : errno;
    if (e == EOPNOTSUPP || e == ENOSYS) {
      // A volume that cannot set space aside still refuses a file longer than its limit.
      struct stat st;
      e = fstat(fd, &st) == 0 && uint64_t(st.st_size) >= to ? 0
          : ftruncate(fd, off_t(to)) == 0                   ? 0
                                                            : errno;
    }
    if (e == 0) c.roomEnd = to;
    return e;
  };
  int e = allocate(wanted + kRoomStep);
  if (e != 0) e = allocate(wanted);
  if (e == ENOSPC || e == EDQUOT || e == EFBIG) {
    c.full = true;
    return end + IndexRoom(c) <= c.roomEnd ? kDVNoErr : kDVDiskFull;
  }
  return kDVNoErr;  // any other trouble is the write's to report
}

// Writes go through the page cache: the disk takes them in large runs. Their
// writeback is pressed every few seconds by the worker that writes the movie
// so far aside (WriteIndexAside), and the finished movie is synced once, as
// a buffered copy that ends with a sync would be; a write straight to the
// disk for each DMA buffer waits for the disk each time.
DVErr Write(Context& c, uint64_t at, const void* bytes, uint32_t count) {
  const uint32_t err = c.file->buffered.WriteAt(at, bytes, count, nullptr);
  return DVErr(err);
}

// The head of the file as it stands now: a 'free' atom up to the 'mdat'
// atom, whose size reads "to the end of the file" until the end is known.
DVErr WriteHead(Context& c, uint32_t mdatSize) {
  uint8_t head[8];
  PutBE32(head, uint32_t(c.geometry.mdatPosition));
  std::memcpy(head + 4, "free", 4);
  if (DVErr err = Write(c, 0, head, 8)) return err;
  PutBE32(head, mdatSize);
  std::memcpy(head + 4, "mdat", 4);
  return Write(c, c.geometry.mdatPosition, head, 8);
}

// Puts into the movie the held samples taken before `upTo`, but for those
// cut; `add` takes the position and count of each run of them.
template <class Add>
void Settle(HeldSamples& held, int64_t upTo, uint32_t bytesEach, Add add) {
  while (!held.runs.empty()) {
    HeldSamples::Run& r = held.runs.front();
    auto pass = [&](int64_t n) {
      r.index += n;
      r.count -= n;
      r.position += uint64_t(n) * bytesEach;
    };
    while (!held.cuts.empty() && held.cuts.front().second <= r.index) held.cuts.pop_front();
    if (!held.cuts.empty() && held.cuts.front().first <= r.index) {
      pass(std::min(r.count, held.cuts.front().second - r.index));
    } else {
      int64_t end = std::min(r.index + r.count, upTo);
      if (!held.cuts.empty()) end = std::min(end, held.cuts.front().first);
      if (end <= r.index) break;
      add(r.position, end - r.index);
      held.settled += end - r.index;
      pass(end - r.index);
    }
    if (r.count == 0) held.runs.pop_front();
  }
}

void SettleHeld(Context& c) {
  constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
  Settle(c.videoHeld, c.tailOpen ? c.tailFrames : kAll, c.frameBytes, [&c](uint64_t at, int64_t n) {
    AddMediaSampleReference(c.videoMedia, long(at), uint32_t(n) * c.frameBytes, c.pal ? 1 : 100,
                            reinterpret_cast<SampleDescriptionHandle>(c.videoDesc), long(n), 0,
                            nullptr);
  });
  const uint32_t sampleBytes = uint32_t(BytesPerSampleFrame(c));
  Settle(c.soundHeld, c.tailOpen ? c.tailSound : kAll, sampleBytes,
         [&c, sampleBytes](uint64_t at, int64_t n) {
           AddMediaSampleReference(c.soundMedia, long(at), uint32_t(n) * sampleBytes, 1,
                                   reinterpret_cast<SampleDescriptionHandle>(c.soundDesc), long(n),
                                   0, nullptr);
         });
}

void Hold(HeldSamples& held, uint64_t position, int64_t index, int64_t count) {
  if (count > 0) held.runs.push_back({position, index, count});
}

void HoldVideo(Context& c, const VideoRequest& r) {
  if (c.videoMedia) Hold(c.videoHeld, r.position, r.index, r.frames);
  SettleHeld(c);
}

// Frames without timecode after the recording's end wait for the timecode
// to come back: then they are of the movie (a stretch of blank tape or of
// frames whose timecode could not be read), else not (the capture ended on
// them, or the range leaves out the frames that came next).
void OpenTail(Context& c) {
  if (c.tailOpen) return;
  c.tailOpen = true;
  c.tailFrames = c.framesTaken;
  c.tailSound = c.soundTaken;
}

void CloseTail(Context& c, bool keep) {
  if (!c.tailOpen) return;
  c.tailOpen = false;
  if (!keep) {
    const int64_t from = std::min(c.tailFrames, c.framesTaken);
    c.videoHeld.cuts.emplace_back(from, c.framesTaken);
    c.soundHeld.cuts.emplace_back(std::min(c.tailSound, c.soundTaken), c.soundTaken);
    // Before the sound's rate is known their silence is owed, not taken.
    if (!c.rateKnown)
      c.silentFrames = std::max<int64_t>(0, c.silentFrames - (c.framesTaken - from));
  }
  SettleHeld(c);
}

void ReclaimVideo(DVHandle h, Context& c) {
  if (c.videoDone.empty()) return;
  const int i = c.videoDone.front();
  c.videoDone.pop_front();
  VideoRequest& r = c.video[i];
  if (!r.first) HoldVideo(c, r);
  ReleaseFrameGroup(h, &r.group);
  c.videoFree.push_back(i);
}

void ReclaimAudio(Context& c) {
  if (c.audioDone.empty()) return;
  const int i = c.audioDone.front();
  c.audioDone.pop_front();
  AudioRequest& r = c.audio[i];
  if (c.audioError == 0 && c.soundMedia) Hold(c.soundHeld, r.position, r.index, r.sampleFrames);
  SettleHeld(c);
  r.sampleFrames = 0;
  c.audioFree.push_back(i);
}

// Writes the group's kept frames one after another from `at`.
DVErr WriteKept(Context& c, uint64_t at, const DVFrameGroup& g, KeptFrames kept) {
  for (int i = 0; i < g.frames;) {
    int j = i;
    while (j < g.frames && (kept >> j & 1)) ++j;
    if (j > i) {
      const uint32_t bytes = uint32_t(j - i) * c.frameBytes;
      if (DVErr err = Write(c, at, g.first + size_t(i) * c.frameBytes, bytes)) return err;
      at += bytes;
    }
    i = j + 1;
  }
  return kDVNoErr;
}

DVErr FlushVideo(DVHandle h, Context& c) {
  if (c.group.frames == 0) return kDVNoErr;
  const KeptFrames kept = c.groupKept;
  c.groupKept = 0;
  const int frames = CountKept(c.group, kept);
  if (!(c.options & kDVCaptureVideo) || frames == 0) return ReleaseFrameGroup(h, &c.group);
  if (c.videoFree.empty()) ReclaimVideo(h, c);
  const int i = c.videoFree.front();
  c.videoFree.pop_front();
  VideoRequest& r = c.video[i];
  r.group = c.group;
  c.group = DVFrameGroup{};
  r.frames = frames;
  r.index = c.framesTaken - frames;
  r.first = c.firstGroup;
  const uint32_t bytes = uint32_t(frames) * c.frameBytes;
  // A group with frames left out ends on a sector all the same, so the next
  // write starts on one.
  const uint32_t span = frames < r.group.frames ? RoundUp(bytes, c.geometry.sectorSize) : bytes;
  DVErr err = Room(c, c.firstGroup ? c.geometry.bytesWritten : c.geometry.bytesWritten + span);
  if (err) {
    // No room for these frames: the movie ends with the frames before them,
    // and so does its sound, whose newest chunks are not yet in the movie.
    int64_t excess = c.soundTaken - c.groupSoundStart;
    c.soundTaken = c.groupSoundStart;
    auto trim = [&](AudioRequest& a) {
      const int32_t n = int32_t(std::min<int64_t>(excess, a.sampleFrames));
      a.sampleFrames -= n;
      excess -= n;
    };
    if (c.currentAudio >= 0) trim(c.audio[c.currentAudio]);
    for (auto i = c.audioDone.rbegin(); i != c.audioDone.rend() && excess > 0; ++i)
      trim(c.audio[*i]);
    c.framesTaken -= frames;
    if (!c.rateKnown) c.silentFrames = std::max<int64_t>(0, c.silentFrames - frames);
  } else if (c.firstGroup) {
    // The first group ends where the head reserve does.
    c.firstGroup = false;
    c.firstGroupBytes = bytes;
    r.position = c.geometry.headReserve - bytes;
    c.geometry.mdatPosition = r.position - 8;
    err = WriteHead(c, 0);
    if (!err) err = WriteKept(c, r.position, r.group, kept);
    if (!err) HoldVideo(c, r);
    // Whatever went after the head reserve already (sound, when a capture
    // stops before its first buffer is full) stays where it is.
  } else {
    r.position = c.geometry.bytesWritten;
    err = WriteKept(c, r.position, r.group, kept);
    c.geometry.bytesWritten += span;
  }
  if (!err) {
    ++c.chunks;
    c.mediaBytes += bytes;
    c.framesWritten += frames;
  }
  if (err) {
    c.videoError = err;
    ReleaseFrameGroup(h, &r.group);
    c.videoFree.push_back(i);
    return err;
  }
  c.videoDone.push_back(i);
  return kDVNoErr;
}

DVErr FlushAudio(Context& c) {
  if (c.currentAudio < 0) return kDVNoErr;
  AudioRequest& r = c.audio[c.currentAudio];
  const int i = c.currentAudio;
  c.currentAudio = -1;
  if (r.sampleFrames == 0 || !AudioCaptured(c)) {
    r.sampleFrames = 0;
    c.audioFree.push_back(i);
    return kDVNoErr;
  }
  const uint32_t bytes = uint32_t(r.sampleFrames * BytesPerSampleFrame(c));
  // Chunks fill whole sectors so the next write stays aligned; the last one is only as long as its
  // samples.
  r.length = c.finishing ? bytes : c.geometry.audioChunk;
  std::memset(r.chunk.data() + bytes, 0, r.length - bytes);
  r.position = c.geometry.bytesWritten;
  if (DVErr err = Room(c, r.position + r.length)) {
    r.sampleFrames = 0;
    c.audioFree.push_back(i);
    return err;
  }
  const DVErr err = Write(c, r.position, r.chunk.data(), r.length);
  c.geometry.bytesWritten += r.length;
  ++c.chunks;
  if (err) {
    c.audioError = err;
  } else {
    c.mediaBytes += bytes;
    c.samplesWritten += r.sampleFrames;
  }
  c.audioDone.push_back(i);
  return err;
}

// Room for `sampleFrames` more sample frames in the chunk being gathered;
// a chunk that cannot take them is written first.
uint8_t* SoundRoom(Context& c, int32_t sampleFrames, DVErr* err) {
  if (c.currentAudio >= 0 && c.audio[c.currentAudio].sampleFrames + sampleFrames > ChunkFrames(c)) {
    if (DVErr e = FlushAudio(c)) *err = e;
  }
  if (c.currentAudio < 0) {
    if (c.audioFree.empty()) ReclaimAudio(c);
    c.currentAudio = c.audioFree.front();
    c.audioFree.pop_front();
    c.audio[c.currentAudio].index = c.soundTaken;
  }
  AudioRequest& r = c.audio[c.currentAudio];
  uint8_t* at = r.chunk.data() + size_t(r.sampleFrames) * size_t(BytesPerSampleFrame(c));
  r.sampleFrames += sampleFrames;
  c.soundTaken += sampleFrames;
  return at;
}

// Silence for movie frames [from, to) that carried no sound, as long as
// frames of the sound's rate last, so the sound stays in step with the
// pictures.
DVErr AddSilence(Context& c, int64_t from, int64_t to) {
  DVErr err = kDVNoErr;
  for (int64_t k = from; k < to; ++k) {
    const int32_t n = dv::AudioSamplesInFrame(c.pal, c.audioRate, k + c.cadencePlace);
    std::memset(SoundRoom(c, n, &err), 0, size_t(n) * size_t(BytesPerSampleFrame(c)));
  }
  return err;
}

// The sound's rate is that of the first frame that carries sound; the track
// made before capture is labelled again while it is still empty.
void AdoptSoundRate(Context& c, int32_t rate) {
  c.rateKnown = true;
  c.audioRate = rate;
  if (c.soundMedia) SetMediaTimeScale(c.soundMedia, rate);
  if (c.soundDesc)
    (**reinterpret_cast<SoundDescriptionHandle>(c.soundDesc)).sampleRate = UnsignedFixed(rate)
                                                                           << 16;
  if (c.timecodeMedia && !(c.options & kDVCaptureVideo)) SetMediaTimeScale(c.timecodeMedia, rate);
}

// `to` sample frames from `from` over the same time, by straight lines
// between the samples; both interleaved 16-bit big-endian.
void Resample(const uint8_t* in, int32_t from, uint8_t* out, int32_t to, int channels) {
  auto sample = [&](int32_t k, int ch) {
    const uint8_t* p = in + (size_t(std::min(k, from - 1)) * size_t(channels) + size_t(ch)) * 2;
    return double(int16_t(uint16_t(p[0] << 8 | p[1])));
  };
  for (int32_t k = 0; k < to; ++k) {
    const double x = from > 1 && to > 1 ? double(k) * double(from - 1) / double(to - 1) : 0.0;
    const int32_t i = int32_t(x);
    const double t = x - double(i);
    for (int ch = 0; ch < channels; ++ch) {
      const double v = from > 0 ? sample(i, ch) * (1.0 - t) + sample(i + 1, ch) * t : 0.0;
      const auto s = uint16_t(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
      uint8_t* q = out + (size_t(k) * size_t(channels) + size_t(ch)) * 2;
      q[0] = uint8_t(s >> 8);
      q[1] = uint8_t(s);
    }
  }
}

// Whether the frame of timecode `tc` is one of the range: within in..out,
// and not kept before (the tape may go back over a section recorded
// again). Marks the in point reached, and the range ended at a frame at or
// past the out point (one past it, where a jump lands, is not the range's).
bool OfTheRange(Context& c, TimecodeContext* tcx, const uint8_t tc[4]) {
  if (!c.inReached && dvlib::FramesAfter(tcx, tc, c.inPoint) >= 0) c.inReached = true;
  if (!c.inReached) return false;
  const int32_t past = dvlib::FramesAfter(tcx, tc, c.outPoint);
  if (past >= 0) c.stopped = true;
  const int32_t at = dvlib::FramesAfter(tcx, tc, c.inPoint);
  if (past > 0 || at < 0 || size_t(at) >= c.rangeKept.size() || c.rangeKept[size_t(at)])
    return false;
  c.rangeKept[size_t(at)] = true;
  return true;
}

// Silence for the frames taken before the sound's rate was known; that of
// frames of the tail goes after the tail's start.
DVErr AddOwedSilence(Context& c) {
  const int64_t before = c.tailOpen ? std::min(c.tailFrames, c.silentFrames) : c.silentFrames;
  DVErr err = AddSilence(c, 0, before);
  if (c.tailOpen) c.tailSound = c.soundTaken;
  if (DVErr e = AddSilence(c, before, c.silentFrames)) err = e;
  c.silentFrames = 0;
  return err;
}

// The sound a frame carries starts up to a sample and a half before the
// frame's time, by its place in the cadence (48 kHz NTSC: the frame of
// 1600 samples on time, the next 1.6 samples before it, then 1.2, 0.8 and
// 0.4). The movie's sound starts at the sample nearest its first frame's
// time, as it is counted from there on: once the first frames' counts
// tell where in the cadence the movie begins, the samples before that one
// stay out of the movie (in the file still). Sound that does not keep the
// cadence, or that is not the frames' own from the first frame on, is
// taken from its first sample.
void FollowCadence(Context& c, int32_t samples) {
  if (c.cadenceSettled) return;
  const int rate = c.audioRate;
  auto lead = [&](int place) {
    const int64_t onTime = c.pal ? (int64_t(place) * rate * 2 + 25) / 50
                                 : (int64_t(place) * 1001 * rate + 15000) / 30000;
    return onTime - dv::AudioSampleStart(c.pal, rate, place);
  };
  auto settle = [&](int place, int64_t skip) {
    c.cadenceSettled = true;
    c.cadencePlace = place;
    if (skip > 0) c.soundHeld.cuts.emplace_front(0, skip);
  };
  // Five frames hold a whole number of samples at this rate, or the
  // cadence is not one of five.
  const int64_t five = dv::AudioSampleStart(c.pal, rate, 5);
  const bool whole = c.pal ? five * 25 == 5 * int64_t(rate) : five * 30000 == 5 * 1001 * int64_t(rate);
  const int64_t k = c.framesTaken;
  if (!whole || k >= 5 || c.soundTaken - samples != c.cadenceSamples || !c.soundHeld.cuts.empty() ||
      c.soundHeld.settled > 0 || !c.soundHeld.runs.empty())
    return settle(0, 0);
  c.cadenceSamples = c.soundTaken;
  for (int place = 0; place < 5; ++place)
    if (dv::AudioSamplesInFrame(c.pal, rate, place + k) != samples) c.cadencePlaces &= uint8_t(~(1u << place));
  if (c.cadencePlaces == 0) return settle(0, 0);
  int first = -1;
  bool agree = true;
  for (int place = 0; place < 5; ++place)
    if (c.cadencePlaces >> place & 1) {
      if (first < 0) first = place;
      agree &= lead(place) == lead(first);
    }
  if (agree) settle(first, lead(first));
}

// The frame just taken into the group goes into the movie, with its sound;
// `tc` is its timecode, null when it has none.
DVErr KeepFrame(DVHandle h, Context& c, const uint8_t* frame, const uint8_t* tc) {
  c.groupKept |= KeptFrames(1u << (c.group.frames - 1));
  if (tc) {
    CloseTail(c, true);
  } else if (c.haveFirstTimecode) {
    OpenTail(c);
  }
  DVErr err = kDVNoErr;
  DVAudioInfo info;
  const bool haveAudio = GetDVAudioInfo(h, frame, &info) == kDVNoErr;
  if (haveAudio && !c.rateKnown) AdoptSoundRate(c, info.rate);
  if (haveAudio && info.rate != c.audioRate) {
    // The first change of the sound tells where it was, unless the timecode
    // broke: its place is the break's, which the sound never moves.
    if (!c.status.audioChange && !c.status.timecodeBreak)
      std::memcpy(c.status.breakTimecode, c.runningTimecode, 4);
    c.status.audioChange = true;
  }
  if (c.firstFrame) {
    c.dateFound = GetDVRecordingDate(h, frame, c.recordingDate) == kDVNoErr;
    c.timeFound = GetDVRecordingTime(h, frame, c.recordingTime) == kDVNoErr;
    if (tc) {
      c.firstFrame = false;
      c.haveFirstTimecode = true;
      std::memcpy(c.firstTimecode, tc, 4);
      std::memcpy(c.runningTimecode, tc, 4);
      std::memcpy(c.lastGoodTimecode, tc, 4);
      std::memcpy(c.currentTimecode, tc, 4);
    }
  } else if (tc) {
    std::memcpy(c.currentTimecode, tc, 4);
  }
  if (AudioCaptured(c)) {
    if (haveAudio) {
      // The frames without sound before this one get it now that the rate is known.
      if (c.silentFrames > 0) err = AddOwedSilence(c);
      if (info.rate == c.audioRate) {
        uint8_t* at = SoundRoom(c, info.sampleFrames, &err);
        ExtractDVAudio(h, at, frame, info.sampleFrames, info.rate, c.options);
        FollowCadence(c, info.sampleFrames);
        if (c.monitorOn && DVCaptureChannels(c.options) == 2)
          QueueMonitorSound(h, at, info.sampleFrames, info.rate);
      } else {
        // Sound of another rate than the movie's (the recording changed):
        // the frame's samples are made the movie's rate, as many as a frame
        // of it holds, so the sound stays in step with the pictures.
        const int channels = DVCaptureChannels(c.options);
        c.resampleBuffer.resize(size_t(info.sampleFrames) * size_t(channels) * 2);
        ExtractDVAudio(h, c.resampleBuffer.data(), frame, info.sampleFrames, info.rate, c.options);
        const int32_t n = dv::AudioSamplesInFrame(c.pal, c.audioRate, c.framesTaken + c.cadencePlace);
        Resample(c.resampleBuffer.data(), info.sampleFrames, SoundRoom(c, n, &err), n, channels);
      }
    } else if (c.rateKnown) {
      if (DVErr e = AddSilence(c, c.framesTaken, c.framesTaken + 1)) err = e;
    } else {
      ++c.silentFrames;
    }
  }
  ++c.framesTaken;
  return err;
}

DVErr CaptureOneFrame(DVHandle h, Context& c, bool* got) {
  *got = false;
  DVErr err = TakeFrameIntoGroup(h, &c.group);
  if (err == kDVNoPack) return kDVNoErr;
  if (err) return err;
  *got = true;
  if (c.group.frames == 1) c.groupSoundStart = c.soundTaken;
  const uint8_t* frame = c.group.first + size_t(c.group.frames - 1) * c.frameBytes;
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  uint8_t tc[4];
  const bool hasTc = GetDVFrameTimecode(h, frame, tc) == kDVNoErr;
  if (!c.firstFrame) {
    uint8_t expected[4];
    dvlib::TimecodeFromCount(tcx, dvlib::FrameCount(tcx, c.runningTimecode) + 1, expected);
    if (!c.moving && hasTc && std::memcmp(tc, c.runningTimecode, 4) == 0) {
      // The deck's run-up: its still picture again before the tape moves.
      // No break; the timecode track starts where the moving tape puts it.
      ++c.runUpFrames;
    } else if (!hasTc || std::memcmp(tc, expected, 4) != 0) {
      // A frame without timecode (blank tape) or out of step: a break, named
      // by the last timecode the tape gave in step before the run began.
      if (++c.breakCount == 1) {
        std::memcpy(c.status.breakTimecode, c.lastGoodTimecode, 4);
        c.status.recordingEnded = !hasTc;
      } else if (hasTc) {
        c.status.recordingEnded = false;
      }
      if (hasTc && c.inReached && !c.status.timecodeWentBack &&
          dvlib::FramesAfter(tcx, tc, expected) < 0) {
        // Back over what the range may hold already: told where.
        c.status.timecodeWentBack = true;
        std::memcpy(c.status.wentBackTimecode, c.lastGoodTimecode, 4);
      }
      c.status.timecodeBreak = true;
      c.moving = true;
    } else {
      if (!c.moving && c.runUpFrames > 0 && c.haveFirstTimecode) {
        // The movie's first frame is as far before this one as the frames between them.
        dvlib::TimecodeFromCount(
            tcx, int32_t(std::max<int64_t>(0, dvlib::FrameCount(tcx, tc) - c.framesTaken)), c.firstTimecode);
      }
      c.moving = true;
      c.breakCount = 0;
      c.status.recordingEnded = false;
      std::memcpy(c.lastGoodTimecode, tc, 4);
    }
    // The count follows the tape's timecode from where it now stands, so a
    // jump is one break and the frames after it are in step again.
    std::memcpy(c.runningTimecode, hasTc ? tc : expected, 4);
  }
  if (c.rangeMode && c.inReached && c.breakCount > 100) {
    c.stopped = true;
    c.status.tooManyBreaks = true;
  }
  // In a range, a frame without timecode is kept once the range began, as
  // blank tape until the timecode says whether it goes on.
  const bool keep = !c.rangeMode || (hasTc ? OfTheRange(c, tcx, tc) : c.inReached);
  if (c.proc) c.proc(h, frame, c.frameBytes, c.refCon);
  if (keep) {
    err = KeepFrame(h, c, frame, hasTc ? tc : nullptr);
  } else if (hasTc) {
    CloseTail(c, false);
  }
  if (!err && c.stopped) err = FlushAudio(c);
  if (!err && (c.group.full || c.stopped)) {
    err = FlushVideo(h, c);
  } else if (!err && c.groupKept == 0) {
    // Nothing of the group is kept yet (the range has not begun, or the tape
    // went back): its frames go back to the driver at once.
    err = ReleaseFrameGroup(h, &c.group);
  }
  if (err) ReleaseFrameGroup(h, &c.group);
  return err;
}

// The track takes the media added since it last took it: as one edit of
// all the media, made anew. Edits added piece by piece would each be rounded
// to the movie's time scale, which for sound falls between samples (an NTSC
// movie counts 2997 a second): players then repeat or skip samples at each.
void InsertNewMedia(Track t, Media m, MovieTime* inserted) {
  if (!t || !m) return;
  const MovieTime length = GetMediaDuration(m);
  if (length <= *inserted) return;
  if (const MovieTime had = GetTrackDuration(t); had > 0) DeleteTrackSegment(t, 0, had);
  InsertMediaIntoTrack(t, 0, 0, length, fixed1);
  *inserted = length;
}

// Writes the bytes beside the path and renames them onto it; `before`
// runs before they are synced, and a failure of it fails the write.
template <class Before>
DVErr WriteBeside(const std::string& path, const std::vector<uint8_t>& bytes, Before before) {
  const std::string beside = path + ".new";
  const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return DVErr(sys::ErrorFromErrno(errno));
  size_t done = 0;
  int e = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      e = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  if (e == 0) e = before();
  // On the disk before it takes the name, and the name on the disk after:
  // a power cut finds the last whole index, never a torn one.
  if (e == 0 && fdatasync(fd) != 0) e = errno;
  close(fd);
  if (e == 0 && rename(beside.c_str(), path.c_str()) != 0) e = errno;
  if (e != 0) unlink(beside.c_str());
  if (e == 0) (void)sys::SyncFolder(sys::FolderOf(path));
  return e ? DVErr(sys::ErrorFromErrno(e)) : DVErr(kDVNoErr);
}

// The movie of the samples on the disk so far goes aside (the file's data
// still grows at its end, its 'mdat' reading "to the end of the file"): the
// frames are on the disk first, then the index that names them, with the
// end of the data it covers. A capture cut short (the program killed, the
// power gone) is made a movie from it when its folder is next used.
DVErr WriteIndexAside(Context& c) {
  if (!c.file || !c.movie || c.indexPath.empty() || c.chunks == 0) return kDVNoErr;
  if ((c.options & kDVCaptureVideo) && c.firstGroup) return kDVNoErr;
  // The index is made here, where the movie is kept, and written aside by
  // the worker: whole before it takes its name, so a capture killed at any
  // moment finds one index or the one before it.
  InsertNewMedia(c.videoTrack, c.videoMedia, &c.videoInserted);
  InsertNewMedia(c.soundTrack, c.soundMedia, &c.soundInserted);
  Handle atom = NewHandle(0);
  if (!atom) return memFullErr;
  OSErr err = PutMovieIntoHandle(c.movie, atom);
  std::vector<uint8_t> index;
  if (err == noErr) {
    index.resize(16);
    PutBE32(index.data(), 16);
    std::memcpy(index.data() + 4, "cidx", 4);
    PutBE32(index.data() + 8, uint32_t(c.geometry.mdatPosition));
    PutBE32(index.data() + 12, uint32_t(c.geometry.bytesWritten));
    index.insert(index.end(), reinterpret_cast<uint8_t*>(*atom),
                 reinterpret_cast<uint8_t*>(*atom) + GetHandleSize(atom));
  }
  DisposeHandle(atom);
  if (err != noErr) return DVErr(err);
  const uint64_t end = c.geometry.bytesWritten;
  if (!c.indexWriter.Running()) {
    // The worker's own descriptor of the file: the capture may close its
    // own before the last index is written.
    c.queuedFd = fcntl(c.file->buffered.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (c.queuedFd < 0) return DVErr(sys::ErrorFromErrno(errno));
    c.indexWriter.Start([&c](bool) -> sys::WorkerThread::Work {
      // Handed out even when stopping: a stop waits for the newest index.
      if (c.queuedIndex.empty()) return {};
      return [&c, bytes = std::move(c.queuedIndex), fd = c.queuedFd, end = c.queuedEnd,
              path = c.indexPath] {
        // The frames the index names start on their way to the disk (the
        // sync at the end waits for less), and are on it before the index
        // is: an index never names frames a power cut can take.
        sync_file_range(fd, 0, off64_t(end), SYNC_FILE_RANGE_WRITE);
        const DVErr err =
            WriteBeside(path, bytes, [fd] { return fdatasync(fd) == 0 ? 0 : errno; });
        // A capture whose index cannot be written goes on (it costs only
        // the recovery of a capture cut short), and says so once.
        c.indexWriter.Publish([&c, &path, err] {
          if (err != 0 && c.indexError == 0) {
            c.indexError = err;
            std::fprintf(stderr, "The capture's index %s could not be written (error %d).\n",
                         path.c_str(), int(err));
          }
        });
      };
    });
  }
  c.indexWriter.Post([&] {
    c.queuedIndex = std::move(index);
    c.queuedEnd = end;
  });
  return kDVNoErr;
}

// Waits until the index handed to the worker is written aside, and ends
// the worker and its descriptor of the file.
void FinishIndexWriter(Context& c) {
  c.indexWriter.Stop();
  c.queuedIndex.clear();
  if (c.queuedFd >= 0) close(c.queuedFd);
  c.queuedFd = -1;
}

void DisposeDescriptions(Context& c) {
  DisposeHandle(c.videoDesc);
  DisposeHandle(c.soundDesc);
  DisposeHandle(c.timecodeDesc);
  c.videoDesc = c.soundDesc = c.timecodeDesc = nullptr;
}

void CloseFile(Context& c) {
  if (c.file) DirectFileClose(c.file);
  c.file = nullptr;
}

}  // namespace

CaptureGeometry ComputeCaptureGeometry(bool pal, uint32_t sector, int framesPerBuffer) {
  CaptureGeometry g;
  g.sectorSize = sector ? sector : 512;
  const uint32_t frame = uint32_t(dv::FrameSize(pal));
  g.unitFrames = 1;
  while ((uint64_t(frame) * g.unitFrames) % g.sectorSize != 0) ++g.unitFrames;
  g.alignedUnit = frame * g.unitFrames;
  // The reserve holds a whole DMA buffer as well, so the first group never
  // lands before the start of the file.
  const uint64_t group = uint64_t(frame) * uint64_t(std::max(framesPerBuffer, 0));
  g.headReserve = RoundUp(std::max<uint64_t>(g.alignedUnit, group) + 16, g.sectorSize);
  g.audioChunk = RoundUp(128000, g.sectorSize);
  g.mdatPosition = g.headReserve - 8;
  g.bytesWritten = g.headReserve;
  return g;
}

int16_t CaptureFramesPerBuffer(bool pal, uint32_t sectorSize) {
  const uint32_t most = uint32_t(MaxFramesPerBuffer(pal));
  const uint32_t unit = ComputeCaptureGeometry(pal, sectorSize, 0).unitFrames;
  return int16_t(unit > most ? most : most / unit * unit);
}

DVErr OpenCaptureContext(DVHandle h, bool wide) {
  if (!h) return paramErr;
  int opened = 0;
  const DVErr err = OpenDVSlot<Context>(h, kDVSlotCapture, [&](Context& c) -> DVErr {
    c.pal = h->pal;
    c.wide = wide;
    c.frameBytes = uint32_t(dv::FrameSize(c.pal));
    c.height = c.pal ? 576 : 480;
    const uint32_t sector = SectorOf(".");
    DVErr e = AllocateIsoBuffers(h, 6, CaptureFramesPerBuffer(c.pal, sector));
    if (e && e != kDVNoSession) return e;
    ++opened;
    if ((e = AcquireDVFrameLayout(h))) return e;
    ++opened;
    if ((e = OpenDVAudioTables(h))) return e;
    ++opened;
    c.geometry = ComputeCaptureGeometry(c.pal, sector, GetIsoFramesPerBuffer(h));
    for (int i = 0; i < kAudioRequests; ++i) {
      if (c.audio[i].chunk.Allocate(c.geometry.audioChunk) != 0) return memFullErr;
      c.audioFree.push_back(i);
    }
    for (int i = 0; i < kVideoRequests; ++i) c.videoFree.push_back(i);
    return kDVNoErr;
  });
  if (err) {
    // A failed open closes what it opened, in reverse.
    if (opened > 2) CloseDVAudioTables(h);
    if (opened > 1) ReleaseDVFrameLayout(h);
    if (opened > 0) FreeIsoBuffers(h);
  }
  return err;
}

DVErr CloseCaptureContext(DVHandle h) {
  return CloseDVSlot<Context>(h, kDVSlotCapture, [h](Context& c) {
    ReleaseFrameGroup(h, &c.group);
    for (VideoRequest& r : c.video) ReleaseFrameGroup(h, &r.group);
    FinishIndexWriter(c);
    CloseFile(c);
    DisposeDescriptions(c);
    CloseDVAudioTables(h);
    ReleaseDVFrameLayout(h);
    FreeIsoBuffers(h);
  });
}

DVErr BeginCaptureToFile(DVHandle h, const FSSpec* spec, Movie movie, int16_t movieFileRef) {
  if (!h || !spec || !movie) return paramErr;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->path = FSSpecPath(*spec);
  if (c->path.empty() || c->path.size() > 260) return paramErr;
  FinishIndexWriter(*c);
  CloseFile(*c);
  uint32_t ferr = 0;
  c->file = DirectFileOpen(c->path.c_str(), kDirectFileRead | kDirectFileWrite, &ferr);
  if (!c->file) return DVErr(ferr ? ferr : sys::kInvalidParameter);
  c->movie = movie;
  c->movieFileRef = movieFileRef;
  c->geometry = ComputeCaptureGeometry(c->pal, SectorOf(c->path), GetIsoFramesPerBuffer(h));
  c->firstGroup = true;
  c->finishing = false;
  c->indexPath = CaptureIndexPath(c->path);
  c->indexError = 0;
  unlink(c->indexPath.c_str());
  c->lastIndexMs = sys::CurrentClock()->Milliseconds();
  c->videoInserted = c->soundInserted = 0;
  c->roomEnd = 0;
  c->chunks = 0;
  c->full = false;
  if (DVErr err = WriteHead(*c, 0)) return err;
  if (DVErr err = ProbeDVStream(h)) return err;
  if (DVErr err = CreateCaptureTracks(h)) return err;
  sys::VolumeSpace space;
  c->geometry.byteLimit =
      CaptureByteLimit(sys::GetVolumeSpace(c->path, &space) == 0 ? space.freeBytes : 0);
  return kDVNoErr;
}

uint64_t CaptureByteLimit(uint64_t freeBytes) {
  const uint64_t free = freeBytes > UINT32_MAX ? 0x7FFFFFFF : freeBytes;
  return std::min<uint64_t>(free > kCaptureDiskReserve ? free - kCaptureDiskReserve : 0,
                            0x7F5FFFFF);
}

DVErr ProbeDVStream(DVHandle h) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->audioRate = 32000;
  if (DVErr err = SetupIsoReceive(h)) return err;
  if (DVErr err = StartIsoDMA(h)) return err;
  const uint32_t start = dvlib::Ticks();
  while (dvlib::Ticks() - start < 180) {
    uint32_t token = 0;
    uint8_t* frame = nullptr;
    if (GetDMAFrameOut(h, &token, &frame, nullptr) == kDVNoErr) {
      DVAudioInfo info;
      if (GetDVAudioInfo(h, frame, &info) == kDVNoErr) c->audioRate = info.rate;
      // The frame is the capture's first: kept for it, not given back.
      if (KeepDMAFrame(h, token, frame) != kDVNoErr) PutDMAFrameIn(h, token);
      break;
    }
    dvlib::DelayTicks(1);
  }
  return kDVNoErr;
}

DVErr CreateCaptureTracks(DVHandle h) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->movie) return paramErr;
  DisposeDescriptions(*c);
  const TimeScale videoScale = c->pal ? 25 : 2997;
  SetMovieTimeScale(c->movie, videoScale);
  if (c->options & kDVCaptureVideo) {
    c->videoTrack =
        NewMovieTrack(c->movie, Fixed(c->width) << 16, Fixed(c->height) << 16, kNoVolume);
    c->videoMedia = NewTrackMedia(c->videoTrack, VideoMediaType, videoScale, nullptr, 0);
    if (!c->videoMedia) return GetMoviesError();
    c->videoDesc = NewCaptureVideoDescription(c->pal, c->width, c->height, c->frameBytes);
    if (!c->videoDesc) return memFullErr;
  }
  if (AudioCaptured(*c)) {
    c->soundTrack = NewMovieTrack(c->movie, 0, 0, kFullVolume);
    c->soundMedia = NewTrackMedia(c->soundTrack, SoundMediaType, c->audioRate, nullptr, 0);
    if (!c->soundMedia) return GetMoviesError();
    c->soundDesc = NewCaptureSoundDescription(DVCaptureChannels(c->options), c->audioRate);
    if (!c->soundDesc) return memFullErr;
  }
  if (c->options & kDVCaptureTimecode) {
    const bool video = (c->options & kDVCaptureVideo) != 0;
    c->timecodeTrack = NewMovieTrack(c->movie, Fixed(c->width) << 16, Fixed(20) << 16, kNoVolume);
    c->timecodeMedia = NewTrackMedia(c->timecodeTrack, TimeCodeMediaType,
                                     video ? videoScale : c->audioRate, nullptr, 0);
    if (!c->timecodeMedia) return GetMoviesError();
    c->timecodeDesc = NewCaptureTimecodeDescription(c->pal);
    if (!c->timecodeDesc) return memFullErr;
    if (c->videoTrack)
      AddTrackReference(c->videoTrack, c->timecodeTrack, TimeCodeMediaType, nullptr);
  }
  return kDVNoErr;
}

DVErr PrepareCapture(DVHandle h, bool rangeMode) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  const uint8_t o = c->options;
  const bool singles = (o & 0xF0) != 0;
  if (((o & kDVCaptureCh1) && (o & kDVCaptureCh2)) ||
      ((o & kDVCaptureCh3) && (o & kDVCaptureCh4)) ||
      ((o & (kDVCaptureCh12 | kDVCaptureCh34)) && singles) ||
      !(o & (kDVCaptureVideo | kDVCaptureAudioMask))) {
    return paramErr;
  }
  if (rangeMode && (!c->inSet || !c->outSet)) return paramErr;
  c->rangeMode = rangeMode;
  c->inReached = false;
  c->stopped = false;
  c->firstFrame = true;
  c->haveFirstTimecode = false;
  c->breakCount = 0;
  c->moving = false;
  c->runUpFrames = 0;
  c->status = {};
  c->rangeKept.clear();
  if (rangeMode) {
    const int32_t frames =
        dvlib::FramesAfter(DVFrameTimecodeContext(h), c->outPoint, c->inPoint) + 1;
    c->rangeKept.assign(size_t(std::max(frames, 0)), false);
  }
  c->groupKept = 0;
  c->videoHeld = c->soundHeld = HeldSamples{};
  c->tailOpen = false;
  c->framesTaken = c->silentFrames = 0;
  c->cadencePlaces = 0x1F;
  c->cadenceSettled = false;
  c->cadencePlace = 0;
  c->cadenceSamples = 0;
  c->soundTaken = c->groupSoundStart = 0;
  c->rateKnown = false;
  c->mediaBytes = 0;
  c->framesWritten = c->samplesWritten = 0;
  c->dateFound = c->timeFound = false;
  c->videoError = c->audioError = 0;
  c->capturing = true;
  SnapshotDMAStatistics(h);
  return kDVNoErr;
}

DVErr SetCaptureOptions(DVHandle h, uint8_t options) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->optionsLocked) c->options = options;
  return kDVNoErr;
}

uint8_t GetCaptureOptions(DVHandle h) {
  Context* c = Get(h);
  return c ? c->options : 0;
}

DVErr SetCaptureInPoint(DVHandle h, const uint8_t hmsf[4]) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!hmsf) return paramErr;
  std::memcpy(c->inPoint, hmsf, 4);
  c->inSet = true;
  return kDVNoErr;
}

DVErr SetCaptureOutPoint(DVHandle h, const uint8_t hmsf[4]) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!hmsf) return paramErr;
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  dvlib::TimecodeFromCount(tcx, dvlib::FrameCount(tcx, hmsf) - 1, c->outPoint);
  c->outSet = true;
  return kDVNoErr;
}

DVErr SetCaptureFrameProc(DVHandle h, CaptureFrameProc proc, void* refCon) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->proc = proc;
  c->refCon = refCon;
  return kDVNoErr;
}

DVErr SetAudioMonitor(DVHandle h, bool on) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (on && !c->monitorOn) {
    if (DVErr err = OpenAudioMonitor(h)) return err;
  } else if (!on && c->monitorOn) {
    CloseAudioMonitor(h);
  }
  c->monitorOn = on;
  return kDVNoErr;
}

DVErr CaptureIdle(DVHandle h) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->capturing || c->stopped) return kDVNoErr;
  if (!IsIsoSetLive(h)) {
    // The deck went away: the capture ends here and keeps what it has.
    c->stopped = true;
    return kDVNoSession;
  }
  if (IsIsoConnectionLost(h)) {
    // Nothing more will come: the capture ends here with what it has.
    c->stopped = true;
    return kDVConnectionLost;
  }
  if (GetPendingDMAInterrupts(h) != 0) return kDVNoErr;  // also while the session is failing
  for (int n = 0; n < kFramesPerIdle; ++n) {
    bool got = false;
    DVErr err = CaptureOneFrame(h, *c, &got);
    ReclaimVideo(h, *c);
    // The newest sound chunk waits to go into the movie until the frames
    // it goes with are written.
    if (c->audioDone.size() > 1) ReclaimAudio(*c);
    if (c->full) {
      // The volume has no room for more: the capture ends with what it has.
      c->stopped = true;
      return kDVDiskFull;
    }
    if (c->videoError) return c->videoError;
    if (c->audioError) return c->audioError;
    if (err) return err;
    if (c->geometry.bytesWritten > c->geometry.byteLimit) {
      c->stopped = true;
      return c->geometry.bytesWritten > kCaptureFileLimit ? kDVFileLimit : kDVDiskFull;
    }
    if (c->stopped || !got) break;
  }
  const uint32_t now = sys::CurrentClock()->Milliseconds();
  if (now - c->lastIndexMs >= kIndexEveryMs) {
    c->lastIndexMs = now;
    // A movie that cannot be written aside costs only the recovery of a
    // capture cut short; the capture goes on.
    WriteIndexAside(*c);
  }
  return kDVNoErr;
}

bool IsCaptureStopped(DVHandle h) {
  Context* c = Get(h);
  return !c || c->stopped;
}

DVErr StopCapture(DVHandle h) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->stopped = true;
  return kDVNoErr;
}

DVErr GetCaptureStatus(DVHandle h, CaptureStatus* out) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!out) return paramErr;
  *out = c->status;
  out->indexFailed = c->indexWriter.Locked([c] { return c->indexError != 0; });
  return kDVNoErr;
}

int32_t GetCaptureDataRate(DVHandle h) {
  Context* c = Get(h);
  if (!c) return 0;
  // The bytes a second of the movie's own time (its frames at 25 or 29.97
  // a second, or its samples at their rate), not of the time the disk took.
  const double frameSeconds = c->pal ? 1.0 / 25.0 : 1001.0 / 30000.0;
  double seconds = double(c->framesWritten) * frameSeconds;
  if (seconds <= 0 && c->audioRate > 0) seconds = double(c->samplesWritten) / c->audioRate;
  if (seconds <= 0) return 0;
  return int32_t(double(c->mediaBytes) / seconds / 104857.6);
}

DVErr GetCaptureGeometry(DVHandle h, CaptureGeometry* out) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!out) return paramErr;
  *out = c->geometry;
  return kDVNoErr;
}

namespace {

void InsertMedia(Track t, Media m) {
  if (t && m && GetMediaDuration(m) > 0) InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(m), fixed1);
}

}  // namespace

DVErr FinishCaptureMovie(DVHandle h) {
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->file || !c->movie) return paramErr;
  c->finishing = true;
  c->capturing = false;
  // Frames or sound the volume has no room for are left out (Room); the
  // movie holds what was written.
  auto roomless = [](DVErr e) { return e == kDVDiskFull ? DVErr(kDVNoErr) : e; };
  bool notOnDisk = false;
  // Frames without timecode the capture ended on (blank tape after the
  // recording's end) are not the movie's, nor is their sound.
  CloseTail(*c, false);
  DVErr err = roomless(FlushVideo(h, *c));
  // No frame carried sound: the silence is at the rate the probe found.
  if (!err && c->silentFrames > 0 && AudioCaptured(*c)) err = roomless(AddOwedSilence(*c));
  c->silentFrames = 0;
  if (!err) err = roomless(FlushAudio(*c));
  while (!c->videoDone.empty()) ReclaimVideo(h, *c);
  while (!c->audioDone.empty()) ReclaimAudio(*c);
  SettleHeld(*c);
  if (!err && c->timecodeMedia && c->haveFirstTimecode) {
    uint8_t sample[4];
    PutBE32(sample, uint32_t(dvlib::FrameCount(DVFrameTimecodeContext(h), c->firstTimecode)));
    const uint64_t at = c->geometry.bytesWritten;
    const bool room = Room(*c, at + 4) == kDVNoErr;
    if (room) {
      err = Write(*c, at, sample, 4);
      c->geometry.bytesWritten += 4;
    }
    const int64_t duration = (c->options & kDVCaptureVideo)
                                 ? c->videoHeld.settled * (c->pal ? 1 : 100)
                                 : c->soundHeld.settled;
    if (!err && room && duration > 0) {
      AddMediaSampleReference(c->timecodeMedia, long(at), 4, MovieTime(duration),
                              reinterpret_cast<SampleDescriptionHandle>(c->timecodeDesc), 1, 0,
                              nullptr);
    }
  }
  // The room set aside goes back to the volume; the index follows the samples.
  if (!err && c->roomEnd > c->geometry.bytesWritten &&
      ftruncate(c->file->buffered.Descriptor(), off_t(c->geometry.bytesWritten)) != 0)
    err = DVErr(sys::ErrorFromErrno(errno));
  if (!err) err = WriteHead(*c, uint32_t(c->geometry.bytesWritten - c->geometry.mdatPosition));
  CloseFile(*c);
  if (!err) {
    InsertNewMedia(c->videoTrack, c->videoMedia, &c->videoInserted);
    InsertNewMedia(c->soundTrack, c->soundMedia, &c->soundInserted);
    InsertMedia(c->timecodeTrack, c->timecodeMedia);
    AddCaptureRecordingTexts(c->movie, c->dateFound ? c->recordingDate : nullptr,
                             c->timeFound ? c->recordingTime : nullptr);
    // The movie goes at the end of the capture file, whose samples it refers to as its own.
    err = AddMovieResource(c->movie, c->movieFileRef, nullptr, nullptr);
    // The whole movie on the disk, with one sync, before anyone names it.
    // A movie complete but not surely on the disk stays the caller's, as a
    // finished one does, and says so.
    if (!err) {
      const int fd = open(c->path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) err = DVErr(sys::ErrorFromErrno(errno));
      else if (fdatasync(fd) != 0) notOnDisk = true;
      if (fd >= 0) close(fd);
    }
  }
  // What was written aside stays until the caller has given the movie its
  // name (a capture killed before that is recovered by it), and for the
  // recovery of a movie not completed; the newest is on the disk first.
  FinishIndexWriter(*c);
  if (err) {
    // A movie that could not be completed is given up, with its file reference.
    DisposeMovie(c->movie);
    CloseMovieFile(c->movieFileRef);
  }
  c->movie = nullptr;
  c->videoTrack = c->soundTrack = c->timecodeTrack = nullptr;
  c->videoMedia = c->soundMedia = c->timecodeMedia = nullptr;
  return err ? err : notOnDisk ? DVErr(kDVNotOnDisk) : DVErr(kDVNoErr);
}
