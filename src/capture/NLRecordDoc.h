#pragma once
// The capture document apart from the device: the range to capture and its
// limits, the capture options, the clip name, the checks a capture passes
// before it becomes a clip, and the notices the capture window hears. A
// device's document (NLRecordDocDV) does the capturing.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureRules.h"
#include "foundation/CBureaucrat.h"

class NLProjectEditor;
class NLMediaObject;
class CPSPreferences;
class NLCaptureStatus;

// The answer fields start at 0; a dependent that asks the user sets them.
struct NLRecordNaming {
  std::string clipName;  // proposed; the dependent may change it
  std::string file;      // the captured movie
  int answer = 0;        // 1 keep under the clip name, 2 discard, other: keep as it is
};
struct NLRecordQualityReport {
  std::string text;        // one line a check
  int answer = 0;          // 2 discards the capture
  bool discarded = false;  // a check discards it whatever the answer: the report tells why
};
struct NLRecordTapeRequest {
  std::string tape;
  int answer = 0;  // NLTapeAnswer
};

// What the document tells its dependents (the capture window), each notice
// with the type its info points to.
// Batch capture needs a tape.
inline constexpr NoticeName<NLRecordTapeRequest> kRecTapeRequest{0};
// A captured clip is to be named.
inline constexpr NoticeName<NLRecordNaming> kRecNameClip{3};
inline constexpr NoticeName<void> kRecBatchEnded{5};
// The live picture's rectangle.
inline constexpr NoticeName<void> kRecPreviewRect{11};
// The deck position was read from a frame.
inline constexpr NoticeName<void> kRecPosition{12};
inline constexpr NoticeName<const int16_t> kRecPreviewWidth{13};
inline constexpr NoticeName<const int16_t> kRecPreviewHeight{14};
// The live picture is drawn.
inline constexpr NoticeName<void> kRecPreviewDraw{15};
// The live picture is not drawn.
inline constexpr NoticeName<void> kRecPreviewHidden{16};
// No frame came for a while.
inline constexpr NoticeName<void> kRecNoSignal{18};
inline constexpr NoticeName<const uint8_t> kRecNoSignalShown{19};
// The in point moved to stay before the out point.
inline constexpr NoticeName<const int32_t> kRecInMoved{20};
// The out point moved to stay after the in point.
inline constexpr NoticeName<const int32_t> kRecOutMoved{21};
// Play from in to out: where it starts,
inline constexpr NoticeName<const int32_t> kRecPlayFrom{22};
// and where it ends.
inline constexpr NoticeName<const int32_t> kRecPlayTo{23};
inline constexpr NoticeName<void> kRecOptionsChanged{24};
// An option change cut the duration.
inline constexpr NoticeName<const int32_t> kRecDurationShortened{25};
inline constexpr NoticeName<void> kRecRangeCleared{26};
// The new duration.
inline constexpr NoticeName<const int32_t> kRecDuration{27};
inline constexpr NoticeName<void> kRecRangeValidity{28};
// The window shows the document again.
inline constexpr NoticeName<void> kRecRefresh{29};
inline constexpr NoticeName<void> kRecNoCaptureFile{30};
// 1 capture started, 0 stopped.
inline constexpr NoticeName<const uint8_t> kRecRunning{31};
// 0x3333, as a capture starts.
inline constexpr NoticeName<const int32_t> kRecStarting{32};
// 1 capturing, 0 being named.
inline constexpr NoticeName<const uint8_t> kRecCapturing{34};
// Tenths of MiB a second.
inline constexpr NoticeName<const int32_t> kRecDataRate{35};
// The next clip name.
inline constexpr NoticeName<const std::string> kRecClipNameAdvanced{33};
inline constexpr NoticeName<NLCaptureStatus> kRecBatchStatus{37};
// 5 capture ended, 6 stopped, 7 batch prepared.
inline constexpr NoticeName<const int32_t> kRecStep{38};
// The free space changed (40, then 41).
inline constexpr NoticeName<void> kRecFreeSpace{40};
inline constexpr NoticeName<void> kRecFreeSpaceDone{41};
// A batch clip needs this audio mode.
inline constexpr NoticeName<const int> kRecAudioMode{42};
inline constexpr NoticeName<void> kRecClipNamed{43};
// Batch capture found nothing (46 and 47); 46 also ends every batch.
inline constexpr NoticeName<void> kRecNothingToDo{46};
inline constexpr NoticeName<void> kRecNothingToDo2{47};
inline constexpr NoticeName<NLRecordQualityReport> kRecQualityReport{48};
// The range was longer than one movie file holds.
inline constexpr NoticeName<const int32_t> kRecFileLimit{49};

// The statistics of the last capture.
struct NLCaptureStats {
  uint32_t damaged = 0, lost = 0, dropped = 0, taken = 0;
  // Gaps in the stream of which it is not known how many frames they lost
  // (beyond `lost`): never taken for none, never a reason to delete.
  uint32_t lostUnknown = 0;
  bool timecodeBreak = false, audioChange = false, tooManyBreaks = false;
  uint8_t breakTimecode[4] = {};
  // The capture ran off the end of the tape's recording (onto blank tape),
  // which ended at breakTimecode: no break in the recording itself.
  bool recordingEnded = false;
  // In a range, the tape's timecode went back after wentBackTimecode (a
  // section recorded over): the movie holds each frame of the range once.
  bool timecodeWentBack = false;
  uint8_t wentBackTimecode[4] = {};
  // The tape's sound came in four channels (32 kHz, 12-bit).
  bool fourChannelSound = false;
};

// A range capture whose deck stopped playing before the out point (the
// tape ended): what came is kept, but the range is not whole.
constexpr long kRecDeckStopped = -12030;

struct NLCaptureResult {
  long error = 0;       // 0, 2 (stopped while cueing), -1 (no room), or the library's
  long frames = 0;      // frames in the movie
  std::string path;     // the movie kept, empty when none
  bool diskFull = false;
  bool fileLimit = false;
  bool range = false;   // captured from in to out
  bool noSignal = false;  // a capture now ended because the deck sent no more frames
  // The points the user marked, when handles widened the capture around
  // them: the clip made of the movie covers these, the handles lie beyond.
  int32_t markIn = capture::kUnset, markOut = capture::kUnset;
  NLCaptureStats stats;
};

// What a capture must pass before it becomes a clip, and whether the user
// names it: each check 0 ignores, 1 reports (the user may discard), 2
// discards the capture.
struct NLCapturePolicy {
  int droppedFrames = 0;
  int timecodeBreak = 0;
  int audioChange = 0;
  bool askClipName = false;
  // From the preferences' capture page (choice 1 the timecode break,
  // choice 2 dropped frames, choice 3 a change of sound, the check box
  // asking for names).
  static NLCapturePolicy FromPreferences(const CPSPreferences& prefs);
};

// How far beyond a clip's range a batch captures, and how long the deck
// rolls before the first frame it takes. The preferences' capture page
// holds both: its first number the handles in frames (3 unless changed),
// its second the pre-roll in seconds (15). A number below 0 counts as 0.
struct NLCaptureMargins {
  int32_t handles = 0;     // frames captured before and after each clip
  int prerollSeconds = 0;  // the deck rolls this long before the in point
  static NLCaptureMargins FromPreferences(const CPSPreferences& prefs);
};

class NLRecordDoc : public CBureaucrat {
 public:
  NLRecordDoc(bool pal, std::string captureFolder);
  ~NLRecordDoc() override;

  bool IsPAL() const { return pal_; }
  int Fps() const { return pal_ ? 25 : 30; }
  // The folder captures go to now.
  const std::string& Folder() const { return folder_; }
  // The folders captures may go to, in order: the first until it fills,
  // then the later ones. An empty list keeps the folder given at
  // construction.
  void SetCaptureFolders(std::vector<std::string> folders);
  const std::vector<std::string>& CaptureFolders() const { return folders_; }
  // Keeps the current folder when it has `bytes` free, else moves to the
  // first later folder that has; false (the folder kept) when none has.
  bool FindRoom(uint64_t bytes);

  // ---- range and options ----
  // A typed point (or one of a logged clip): an in point not before the
  // out point becomes out - 1 (notice 20).
  void SetIn(int32_t frame);
  void SetOut(int32_t frame);
  // Both points at once (a logged clip's range with its handles): neither
  // is measured against the range before.
  void SetRange(int32_t in, int32_t out);
  // The deck's position as the in point (notice 20): an out point before it
  // moves to in + 1 (notice 21). As the out point (notice 21), at least
  // frame 1.
  void SetInFromDeck(int32_t position);
  void SetOutFromDeck(int32_t position);
  // The in (or out) point becomes unset.
  void ClearPoint(bool in);
  const capture::CaptureRange& Range() const { return range_; }
  bool RangeValid() const { return range_.duration != capture::kUnset; }
  void SetAudioMode(int mode);
  int AudioMode() const { return audioMode_; }
  void SetCaptureVideo(bool on);
  bool CaptureVideo() const { return video_; }
  int32_t FileLimit() const { return capture::FileLimitFrames(pal_, video_, audioMode_); }
  // Frames a range capture takes before its in point and after its out
  // point (the preferences' handles; 0 unless set). A batch sets each
  // clip's range with its handles already in it.
  void SetHandles(int32_t frames) { handles_ = frames > 0 ? frames : 0; }
  int32_t Handles() const { return handles_; }
  uint8_t CaptureOptions() const { return capture::CaptureOptionsFor(video_, audioMode_); }

  // ---- naming ----
  // The tape in the deck, by its name in the project: a captured clip is
  // tied to it, so a later recapture and an edit list know its reel.
  void SetTapeName(std::string tape) { tapeName_ = std::move(tape); }
  const std::string& TapeName() const { return tapeName_; }
  const std::string& ClipName() const { return clipName_; }
  void SetClipName(std::string name) { clipName_ = std::move(name); }
  void SetPolicy(const NLCapturePolicy& policy) { policy_ = policy; }
  const NLCapturePolicy& Policy() const { return policy_; }
  // The report lines of the checks that failed and are set to report or to
  // discard; `discard` is set when a check set to discard failed.
  std::string QualityReport(const NLCaptureResult& result, bool* discard) const;
  // Checks the captured movie, asks for its name (notice 3 when the policy
  // says so), moves it to "<name>.mov" in the capture folder (made unique
  // with -n) and adds it to the bin as a master clip (over the marked
  // points when the capture took handles around them) of the tape set; the
  // clip name then takes the next number. Null when the capture was discarded or could not
  // be added; a discarded capture's file is deleted.
  NLMediaObject* NameCapturedFile(NLProjectEditor& editor, const NLCaptureResult& result,
                                  const std::string& clipName, int bin);
  NLMediaObject* NameCapturedFile(NLProjectEditor& editor, const NLCaptureResult& result, int bin) {
    return NameCapturedFile(editor, result, clipName_, bin);
  }

  // Logs the range as a clip of the tape: a master clip over placeholder
  // media in the bin, which batch capture takes later. The range is then
  // cleared and the clip name takes the next number. Null (nothing logged)
  // when the range is not set or the tape has no name.
  NLMediaObject* LogClip(NLProjectEditor& editor, const std::string& tape,
                         const std::string& name, int bin);

  // Moves the captured movie into the folder as "<name>.mov", or under the
  // first free "<name>-n.mov" when that is taken: no file there is ever
  // replaced. A name too long for the folder is cut short, and dots it
  // begins with are left out (the movie is never hidden). The new path, or
  // "" (the movie left where it was) when it cannot be moved.
  static std::string MoveToFreeName(const std::string& movie, const std::string& folder,
                                    const std::string& name);

  bool IsCaptureRunning() const { return running_; }
  // Notices 40 and 41.
  void ReportFreeSpace();

 protected:
  // Pauses the deck (command 4).
  virtual void PauseDevice() = 0;
  // Notices 31 (1), 32 and 34 (1) as a capture starts; 31 (0), 38 (6) and
  // 24 as it stops; 38 (5) and the free-space report after it.
  void CaptureStarted();
  void CaptureStopped();
  template <class P>
  void Notify(NoticeName<P> reason, std::type_identity_t<P*> info = nullptr) {
    NotifyDependents(reason, info);
  }
  void Notify(long reason, void* info) { NotifyDependents(reason, info); }
  template <class P, class Q>
    requires(!NoticePayloadOf<Q, P>)
  void Notify(NoticeName<P> reason, Q* info) = delete;
  void Upkeep(bool optionChange);
  // The clip name becomes the next of the series of `used`; notice 33.
  void AdvanceClipName(const std::string& used);

  bool pal_;
  std::string folder_;
  std::vector<std::string> folders_;
  size_t folderIndex_ = 0;
  capture::CaptureRange range_;
  int audioMode_ = 2;
  bool video_ = true;
  bool running_ = false;
  int32_t handles_ = 0;
  std::string clipName_ = "Clip 1";
  std::string tapeName_;
  NLCapturePolicy policy_;
};
