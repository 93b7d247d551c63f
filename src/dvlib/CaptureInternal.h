#pragma once
// What the files of the capture share (CaptureContext.cpp and the files it
// was split into: CaptureFile, CaptureFrames, CaptureSound, CaptureIndex,
// CaptureFinish): the capture's context and the helpers one file uses of
// another. Not for use outside the library.
#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVHandle.h"
#include "dvlib/IsoBuffers.h"
#include "foundation/DirectFile.h"
#include "movie/Movies.h"
#include "system/DirectIO.h"
#include "system/WorkerThread.h"

// A named namespace: the library builds several files as one, and these
// are shared by the capture's files.
namespace capture_context {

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
  // The timecode of the last frame that had one, and whether frames without
  // timecode (blank tape) came since; the break as it stood before they did.
  uint8_t lastTapeTimecode[4] = {};
  bool haveTapeTimecode = false;
  bool blankSince = false;
  bool breakBeforeBlank = false;
  uint8_t breakTimecodeBeforeBlank[4] = {};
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

Context* Get(DVHandle h);

inline bool AudioCaptured(const Context& c) { return (c.options & kDVCaptureAudioMask) != 0; }
inline int BytesPerSampleFrame(const Context& c) { return 2 * DVCaptureChannels(c.options); }
inline int32_t ChunkFrames(const Context& c) {
  return std::min<int32_t>(kMostChunkFrames,
                           int32_t(c.geometry.audioChunk / uint32_t(BytesPerSampleFrame(c))));
}

// The file (CaptureFile.cpp): its geometry, the room set aside on the
// volume, its writes and its head.
uint32_t RoundUp(uint64_t n, uint32_t unit);
uint32_t SectorOf(const std::string& path);
void PutBE32(uint8_t* p, uint32_t v);
DVErr Room(Context& c, uint64_t end);
DVErr Write(Context& c, uint64_t at, const void* bytes, uint32_t count);
DVErr WriteHead(Context& c, uint32_t mdatSize);
void CloseFile(Context& c);

// The frames (CaptureFrames.cpp): taken into groups, kept or left out, and
// written a group at a time.
DVErr CaptureOneFrame(DVHandle h, Context& c, bool* got);
DVErr FlushVideo(DVHandle h, Context& c);
void ReclaimVideo(DVHandle h, Context& c);

// The sound (CaptureSound.cpp): gathered into chunks, held until it goes
// into the movie with its frames, and cut where frames are left out.
void SettleHeld(Context& c);
void HoldVideo(Context& c, const VideoRequest& r);
void OpenTail(Context& c);
void CloseTail(Context& c, bool keep);
void ReclaimAudio(Context& c);
DVErr FlushAudio(Context& c);
void AdoptSoundRate(Context& c, int32_t rate);
DVErr AddOwedSilence(Context& c);
// The sound of a frame kept for the movie (info: of the sound it carries,
// null when it carries none), or silence for it.
DVErr GatherFrameSound(DVHandle h, Context& c, const uint8_t* frame, const DVAudioInfo* info);

// The movie so far written aside (CaptureIndex.cpp).
DVErr WriteIndexAside(Context& c);
void FinishIndexWriter(Context& c);

// The tracks (CaptureFinish.cpp).
void InsertNewMedia(Track t, Media m, MovieTime* inserted);

}  // namespace capture_context
