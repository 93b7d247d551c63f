#pragma once
// How the render library fails: one way, inside and out. Every failure is
// thrown as CTCLException (foundation/Failure.h) with its error number, and
// every entry point (BeginRender, RenderTrack, RenderTrackToMovie,
// PostCompressClip, the direct writer) lets it through to its caller after
// its own clean-up; none answers an error code. A render that fails while
// it renders a frame or a chunk throws NLRenderFailure, which also says in
// words what it was rendering (the time, the clips and their tracks) and
// why. Code 1 (kRenderCancelled) is a cancel, shown to nobody; a user's
// abort is no failure (WasAborted). The sample and media-file caches answer
// whether they hold a frame with a code: non-zero there only means "read it
// through the movie layer", never a failure.
//
// The driver of a render: it walks a target frame run by frame run for
// video and chunk by chunk for sound, asks it for what each run shows,
// hands that to the concrete renderer's phase operations, keeps the progress
// up to date, watches the free space of the output volume and lets the user
// abort. NLQTRenderer writes the movie files.
//
// Whatever ends a render (its end, an abort, a failure) runs the same
// clean-up: the concrete renderer closes or discards its output, the
// progress dialog goes, the busy flag clears and the current time the
// render moved is put back. A failure is then thrown on to the caller.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "graphics/PixMap.h"
#include "media/movie/MovieCalls.h"

class NLSample;

// Render flags.
enum : uint32_t {
  kRenderFrameByFrame = 0x001,  // single pictures, progress on every frame
  kRenderRange = 0x002,         // only the range SetRenderRange gave
  kRenderNoAudio = 0x004,
  kRenderNoVideo = 0x008,  // the sound phase runs even with no length limit
  kRenderRuns = 0x010,     // runs of stored frames instead of single stored frames
  kRenderNoAfterHook = 0x020,
  kRenderNoNaming = 0x040,
  kRenderSilent = 0x080,   // no dialog, the current time is left alone
  kRenderStepped = 0x100,  // a frame step from the preferences
  kRenderConfirmAbort = 0x200,
};

// Sample kinds of the video phase.
enum : int16_t {
  kRenderKindPicture = 2,  // one 32-bit picture per frame
  kRenderKindRun = 3,      // a run of stored frames (a movie of the run)
  kRenderKindStored = 7,   // one stored frame
};

// Strings of the progress dialog.
enum : long {
  kStrRenderPreviewBitmap = 19001,
  kStrConfirmAbort = 19013,
  kStrRenderVideo = 19055,
  kStrRenderSound = 19056,
  kStrRenderStepped = 19058,
  kStrAbortButton = 19083,
};

// Error numbers the driver raises.
constexpr long kRenderCancelled = 1;

// Strings of a render's failure.
enum : long {
  kStrRenderStoppedIn = 25270,    // the time, what was rendered there, why
  kStrRenderStopped = 25271,      // the time, why
  kStrRenderClipOnTrack = 25272,  // a clip or an effect, and its track
  kStrRenderAnEffect = 24823,     // an effect without a name
  kStrRenderAClip = 24824,        // a clip without a name
};

// A failure of a render while it rendered a frame or a chunk: the error
// number as thrown, and the text the user is told, naming where the
// render stopped and what it was rendering there.
// The error's own text, or the program's words for a number without one.
std::string RenderErrorReason(long error);

class NLRenderFailure : public CTCLException {
 public:
  NLRenderFailure(const CTCLException& failure, std::string text)
      : CTCLException(failure), text_(std::make_shared<const std::string>(std::move(text))) {}
  const char* what() const noexcept override { return text_->c_str(); }
  const std::string& Text() const { return *text_; }

 private:
  std::shared_ptr<const std::string> text_;  // shared: copying never throws
};

// A picture in the planar format of the output's DV codec ('N411' or
// 'N420'): the Y plane, then the two chroma planes, in one block laid out as
// the codec's planar layout says.
struct NLPlanarFrame {
  OSType format = 0;
  int16_t width = 0, height = 0;
  uint8_t* block = nullptr;
  int32_t size = 0;  // of the block
  uint8_t* planes[3] = {};
  int32_t yStride = 0, chromaStride = 0;
};

// What one run of the video phase is. The driver owns what it holds and
// disposes of it after the phase operation had it.
struct NLRenderSample {
  int16_t kind = kRenderKindPicture;
  PixMapHandle picture = nullptr;  // kind 2: a model frame (null: black)
  // Kind 2 in the output codec's planar format instead of a picture (the
  // target's: it stays until the target's next GetVideo).
  const NLPlanarFrame* planar = nullptr;
  Movie run = nullptr;             // kind 3: the frames of the run
  NLSample* stored = nullptr;      // kind 7
  void Dispose();
};

// What the driver walks: the composition seen as runs.
class NLRenderTarget {
 public:
  virtual ~NLRenderTarget() = default;
  virtual EditRate GetRate() const = 0;
  virtual int32_t GetLength() const = 0;
  // The first time after t at which what the target shows may change kind
  // (a cut, an effect's start or end); -1 for none.
  virtual int32_t NextChange(int32_t t, uint32_t mask) = 0;
  // True when [t, next change) passes stored frames through as they are.
  virtual bool IsPlainRun(int32_t t) = 0;
  // The video of [t, t + n) of the kind asked (the target may answer
  // another kind: a run it cannot give whole is a picture).
  virtual NLRenderSample GetVideo(int16_t kind, int32_t t, int32_t n) = 0;
  // The sound of [t, t + n) as a movie (the caller's), null when none.
  virtual Movie GetSound(int32_t t, int32_t n) = 0;
  // The same with as many as `before` frames of what comes before t where
  // the target has them at hand (and a little more where that lets sound at
  // another speed be cut on a whole sample); *lead says where t starts in
  // the movie, in the movie's units.
  virtual Movie GetSoundAround(int32_t t, int32_t n, int32_t before, MovieTime* lead) {
    *lead = 0;
    return GetSound(t, n);
  }
  // What the target shows (or sounds) at t, in words for a failure's
  // message ("\"Interview\" on V1"); empty when it cannot say.
  virtual std::string DescribeAt(int32_t t, bool sound) { return {}; }
};

// The render progress dialog.
class NLRenderProgress {
 public:
  virtual ~NLRenderProgress() = default;
  // kind 0 at the start of a phase, then 1; fraction < 0: none.
  virtual void SetPhase(long stringId, int16_t kind, double fraction, const std::string& text) = 0;
  virtual void ShowFreeSpace(int64_t kilobytes) {}
  virtual void ShowPreview(PixMapHandle frame) {}
  virtual void ShowFileName(const std::string& name) {}
};

// What the render asks of the program around it. The defaults do nothing
// and measure the real disk.
class NLRenderHost {
 public:
  virtual ~NLRenderHost() = default;
  virtual std::unique_ptr<NLRenderProgress> NewProgressDialog() { return nullptr; }
  virtual int32_t GetCurrentTime() { return 0; }
  virtual void SetCurrentTime(int32_t) {}
  virtual void BeginTimeTracking() {}
  virtual void EndTimeTracking() {}
  // Free space of the volume of the path, in KB; -1 when unknown.
  virtual int64_t FreeKilobytes(const std::string& path);
  // The user pressed an abort key (Esc, Ctrl-C, Enter).
  virtual bool UserAborted();
  virtual bool ConfirmAbort(long messageId);
  virtual void RepaintMainWindow() {}
  virtual int16_t FrameStepPreference() { return 0; }
  // At the end of a render that finished: the damaged source frames (a
  // tape's dropouts) it could not decode and concealed, each named as
  // "frame 52 of Clip.mov".
  virtual void ReportConcealedFrames(const std::vector<std::string>&) {}
};

class NLRenderer {
 public:
  NLRenderer();
  virtual ~NLRenderer();
  NLRenderer(const NLRenderer&) = delete;
  NLRenderer& operator=(const NLRenderer&) = delete;

  // Renders [start, start + length) of the target into the file at path.
  // Throws the failure after the clean-up (an NLRenderFailure when it came
  // while a frame or a chunk was rendered) and leaves no file behind; an
  // abort returns normally with WasAborted() true.
  virtual void BeginRender(NLRenderTarget& target, const std::string& path, int32_t start,
                           int32_t length, uint32_t flags);

  void SetHost(NLRenderHost* host) { host_ = host; }
  NLRenderHost& Host() { return host_ ? *host_ : defaultHost_; }

  void SetRenderRange(int32_t in, int32_t out) {
    rangeIn_ = in;
    rangeOut_ = out;
  }
  void GetRenderRange(int32_t* in, int32_t* out) const {
    *in = rangeIn_;
    *out = rangeOut_;
  }
  bool IsBusy() const { return busy_; }
  bool WasAborted() const { return aborted_; }
  virtual bool IsReady() const { return true; }
  // A stepped render (flag 0x100): frames are repeated by the frame step.
  bool IsSteppedRender() const { return (flags_ & kRenderStepped) != 0; }
  // The name the windows know the same question by.
  bool IsAudioRender() const { return IsSteppedRender(); }
  uint32_t GetFlags() const { return flags_; }
  const std::string& GetOutputPath() const { return path_; }
  int32_t GetStart() const { return start_; }
  int32_t GetLength() const { return length_; }
  EditRate GetRate() const { return rate_; }
  bool IsPAL() const { return rate_.numerator == 25 && rate_.denominator == 1; }
  int16_t GetFrameStep() const { return frameStep_; }
  // Free-space measurements made so far (for tests of the 30-frame rule).
  int32_t DiskMeasurements() const { return diskMeasurements_; }

 protected:
  virtual void RunVideoPass();
  virtual void RunAudioPass();
  virtual void Open();
  virtual void Close();
  // Called instead of Close when the render fails: the output goes.
  virtual void Discard() {}
  virtual void BeginVideo(NLRenderSample& sample);
  virtual void RenderVideoFrame(NLRenderSample& sample, int32_t time, int32_t n);
  virtual void EndVideo();
  virtual void BeginAudio();
  // The sound of [time, time + n), `sound` holding what comes before time
  // (time starts at `lead` in its units) and reaching past the chunk's end.
  virtual void RenderSoundChunk(Movie sound, MovieTime lead, int32_t time, int32_t n);
  virtual void EndAudio();
  virtual void AfterRender() {}
  virtual void PeriodicFlush(int32_t) {}
  // The picture the progress dialog shows of a sample of kind 2 (null:
  // none): its picture, unless the concrete renderer draws a planar one.
  virtual PixMapHandle PreviewOf(NLRenderSample& sample) { return sample.picture; }

  NLRenderTarget* Target() { return target_; }
  NLRenderProgress* Progress() { return progress_.get(); }
  void SetAudioLengthLimit(int32_t limit) { audioLimit_ = limit; }
  // Counts the frames against the free-space estimate; the volume is
  // measured again when more than 30 frames were counted, or at once, and a
  // volume with less than 10000 KB free fails the render with -34.
  void CheckDiskSpace(int32_t frames, bool measureNow = false);

 private:
  void ShowPhase(long stringId, int16_t kind, double fraction);
  long VideoString() const { return IsSteppedRender() ? kStrRenderStepped : kStrRenderVideo; }
  void SetTime(int32_t t);
  // Dialog, busy flag and current time back as before the render.
  void CleanUp();
  // The text of a failure that came while the frame or chunk at at_ was
  // rendered; empty when it cannot be made.
  std::string FailureText(const CTCLException& failure);

  NLRenderHost defaultHost_;
  NLRenderHost* host_ = nullptr;
  NLRenderTarget* target_ = nullptr;
  std::unique_ptr<NLRenderProgress> progress_;
  std::string path_;
  EditRate rate_{30, 1};
  int32_t start_ = 0;
  int32_t length_ = 0;
  int32_t audioLimit_ = 0;
  int32_t rangeIn_ = -1;
  int32_t rangeOut_ = -1;
  uint32_t flags_ = 0;
  int16_t kind_ = kRenderKindStored;
  int16_t frameStep_ = 0;
  int32_t lastProgressFrame_ = -1000;
  int64_t freeEstimateKB_ = 0;
  int32_t framesSinceMeasure_ = 30;
  int32_t diskMeasurements_ = 0;
  int32_t savedTime_ = 0;
  // The frame or chunk being rendered (-1: none), and whether it is sound.
  int32_t at_ = -1;
  bool atSound_ = false;
  bool busy_ = false;
  bool aborted_ = false;
  bool tracking_ = false;
};
