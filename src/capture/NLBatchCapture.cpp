#include "capture/NLBatchCapture.h"

#include "capture/CaptureStrings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "capture/CaptureRules.h"
#include "capture/NLBatchDigSelection.h"
#include "capture/NLCaptureStatus.h"
#include "capture/NLRecordDocDV.h"
#include "capture/NLWinLogFile.h"
#include "dvlib/DVHandle.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/IsoBuffers.h"
#include "foundation/AppStrings.h"
#include "ui/MessageBox.h"
#include "editing/NLProjectEditor.h"
#include "foundation/Failure.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ResourceFormat.h"

namespace fs = std::filesystem;

namespace {

// A master clip's track of sound (its picture's is 1).
constexpr uint16_t kSoundTrack = 2;
constexpr long kStrInsertTape = 24691, kStrInsertTapeAnswers = 24692;
constexpr long kStrCapturing = 24693, kStrClipsCaptured = 24694;
constexpr long kStrBatchEndedBefore = 25230, kStrCaptureFailed = 25231;
constexpr long kStrPastRecordingEnd = 25239;
constexpr uint64_t kBatchSpareBytes = 10485760;

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// Asks the user for the tape: Yes when it is in the deck, No to skip its
// clips, Cancel to end the batch.
int AskForTape(const std::string& tape) {
  const std::string text = LoadAppString(kStrInsertTape) + "'" + tape + "'" +
                           LoadAppString(kStrInsertTapeAnswers);
  switch (AfxMessageBox(text, MB_YESNOCANCEL)) {
    case IDYES: return kTapeInserted;
    case IDNO: return kTapeSkip;
    default: return kTapeEndBatch;
  }
}

}  // namespace

std::vector<NLMediaObject*> CollectBatchClips(NLProjectEditor& editor, int scope,
                                              const std::vector<NLMediaObject*>& selection) {
  std::vector<NLMediaObject*> clips;
  auto take = [&](NLMediaObject* m) {
    if (m && m->IsMaster() && (scope != kBatchAttached || m->IsAttached())) clips.push_back(m);
  };
  if (scope == kBatchSelection) {
    for (NLMediaObject* m : selection) take(m);
    return clips;
  }
  NLHeader* header = editor.GetHeader();
  if (!header) return clips;
  NLBinList& bins = header->GetBinList();
  for (int32_t b = 1; b <= bins.Count(); ++b) {
    if (scope == kBatchCurrentBin && b != editor.GetCurrentBin()) continue;
    NLComponentBin* bin = bins.Get(b);
    for (int32_t k = 1; bin && k <= bin->Count(); ++k)
      take(dynamic_cast<NLMediaObject*>(bin->Get(k)));
  }
  return clips;
}

namespace {

// One batch, step by step: the clips needing media in tape order, each
// clip's tape asked for, the clip checked, captured, checked again, named
// and linked, the clips the batch did not reach logged, and the totals.
class BatchRun {
 public:
  BatchRun(NLProjectEditor& editor, NLRecordDocDV& doc, const NLBatchOptions& options)
      : editor_(editor), doc_(doc), options_(options) {}

  NLBatchSummary Run(const std::vector<NLMediaObject*>& clips) {
    TakeClipsNeedingMedia(clips);
    Begin();
    size_t at = 0;
    for (; at < list_.Items().size(); ++at) {
      const Next next = CaptureClip(list_.Items()[at]);
      if (next == Next::kEndBefore) break;
      if (next == Next::kEndAfter) {
        ++at;
        break;
      }
    }
    LogClipsNotReached(at);
    Finish();
    return summary_;
  }

 private:
  // After a clip: the next clip, or the batch ends before this clip (which
  // is then logged as not reached) or after it.
  enum class Next { kClip, kEndBefore, kEndAfter };

  // The clips needing media (logged, with no media yet, each once) in
  // order of (tape, start).
  void TakeClipsNeedingMedia(const std::vector<NLMediaObject*>& clips) {
    std::set<NLMediaObject*> seen;
    for (NLMediaObject* clip : clips) {
      if (!clip || !seen.insert(clip).second) continue;
      NLMediaObject* media = clip->GetRefMediaObject();
      if (media && !media->IsDummy()) continue;  // it has its media already
      list_.Add({clip->GetTapeName(), clip->GetStoredPhysStart(), clip->GetStoredPhysLength(), "",
                 clip});
    }
    list_.SortByTape();
    total_ = long(list_.Items().size());
  }

  void Begin() {
    int32_t step = 7;  // the batch is prepared
    doc_.NotifyDependents(kRecStep, &step);
    if (total_ == 0) {
      doc_.NotifyDependents(kRecNothingToDo, nullptr);
      doc_.NotifyDependents(kRecNothingToDo2, nullptr);
    }
    if (options_.log) options_.log->SetTimecodeRate(short(doc_.Fps()), !doc_.IsPAL());
  }

  void Progress(const std::string& clip, int state) {
    if (!options_.status) return;
    char text[600];
    std::snprintf(text, sizeof text, "%s '%s' (%ld/%ld)", LoadAppString(kStrCapturing).c_str(),
                  clip.c_str(), index_, total_);
    options_.status->SetLine(1, text);
    options_.status->SetFraction(total_ ? float(index_ - 1) / float(total_) : 1.0f);
    options_.status->SetState(state);
    if (options_.statusChanged) options_.statusChanged();
    doc_.NotifyDependents(kRecBatchStatus, options_.status);
  }

  // Every clip not captured is named in the summary with why, as its log row says.
  void Missed(const NLLogClip& clip, const std::string& why) {
    summary_.notCaptured.push_back({clip.name, why});
  }
  void Note(const NLLogClip& clip, long message, const std::string& file = {}) {
    Missed(clip, LoadAppString(message) + (file.empty() ? "" : " '" + file + "'"));
  }

  Next CaptureClip(NLBatchDigEntry& entry) {
    const std::string clipName = entry.clip->GetName();
    const NLLogClip row{clipName, long(entry.start), long(entry.start) + long(entry.length)};
    ++index_;
    Progress(clipName, 1);
    if ((!haveTape_ || entry.tapeName != currentTape_) && !ChangeTape(entry.tapeName))
      return Next::kEndBefore;
    TakeAudioMode(ClipAudioMode(*entry.clip));
    if (SkippedBeforeCapture(entry, row, clipName)) return Next::kClip;
    if (!RoomFor(entry)) {
      ++summary_.failed;
      summary_.stopped = true;
      if (options_.log) options_.log->LogEntry24610(row, clipName);
      Note(row, 24610, clipName);
      return Next::kEndAfter;
    }
    doc_.SetRange(entry.start - options_.handles, entry.start + entry.length + options_.handles);
    const NLCaptureResult r = doc_.CaptureRange(true);
    if (r.error != 0) return CaptureFailed(r, row);
    // A pre-roll cut short by a jump of the timecode before the clip's in
    // point is told; the clip itself is whole.
    if (doc_.Device().PrerollCut()) {
      const std::string cut =
          toolbox::FormatResource(kStrPrerollCut, long(doc_.Device().PrerolledFrames()));
      if (options_.log) options_.log->LogEntryText(row, cut);
    }
    // So is a range whose in point the tape holds no frame of (its timecode
    // jumps over it): the clip begins at the first frame after the jump.
    uint8_t first[4];
    if (doc_.Device().RangeBeganInJump(first) && options_.log)
      options_.log->LogEntryText(
          row, toolbox::FormatResource(kStrRangeBeganInJump, TimecodeText(first).c_str()));
    if (CaptureUnfit(r, row)) return Next::kClip;
    KeepCapture(entry, r, row, clipName);
    return Next::kClip;
  }

  // The sound a clip is captured with: the audio mode it was logged with
  // (in the capture window, or by its batch list entry's tracks), else as
  // its sound tracks say: none, all four channels, or a pair as the capture
  // window is set.
  int ClipAudioMode(NLMediaObject& clip) const {
    const int32_t logged = clip.GetDigitiseSpecs();
    if (logged >= 1 && logged <= 9) return int(logged);
    int sound = 0;
    for (int32_t n = 1; n <= clip.CountTracks(); ++n) sound += clip.GetTrackType(n) == kSoundTrack;
    const int mode = savedMode_ ? savedMode_ : doc_.AudioMode();
    if (sound == 0) return 1;
    if (sound >= 4) return mode >= 8 ? mode : 8;
    return mode >= 2 && mode <= 7 ? mode : 2;
  }

  // The clip's audio mode becomes the document's while it is captured
  // (notice 42); the capture window's own comes back when the batch ends.
  void TakeAudioMode(int mode) {
    if (mode == doc_.AudioMode()) return;
    if (!savedMode_) savedMode_ = doc_.AudioMode();
    doc_.NotifyDependents(kRecAudioMode, &mode);
    doc_.SetAudioMode(mode);
  }

  // The next tape is asked for: false when the batch ends.
  bool ChangeTape(const std::string& tape) {
    currentTape_ = tape;
    haveTape_ = true;
    doc_.Device().Transport(4);
    summary_.tapesRequested.push_back(currentTape_);
    // The caller's answer, else a dependent's (the capture window), else
    // the user's in a message box.
    int answer = 0;
    if (options_.requestTape) {
      answer = options_.requestTape(currentTape_);
    } else {
      NLRecordTapeRequest request{currentTape_, 0};
      doc_.NotifyDependents(kRecTapeRequest, &request);
      answer = request.answer ? request.answer : AskForTape(currentTape_);
    }
    if (options_.log) options_.log->WriteSectionTitle(currentTape_);
    if (answer == kTapeEndBatch) {
      summary_.stopped = true;
      return false;
    }
    skipTape_ = answer == kTapeSkip;
    return true;
  }

  // A clip not begun: its tape skipped, no room for its handles on the
  // tape, or longer than one movie file holds.
  bool SkippedBeforeCapture(const NLBatchDigEntry& entry, const NLLogClip& row,
                            const std::string& clipName) {
    if (skipTape_) {
      ++summary_.skipped;
      if (options_.log) options_.log->LogNote24612(row);
      Note(row, 24612);
      return true;
    }
    if (entry.start <= options_.handles) {
      ++summary_.skipped;
      if (options_.log) options_.log->LogNote24603(row);
      Note(row, 24603);
      return true;
    }
    if (int64_t(entry.length) + 2 * int64_t(options_.handles) > doc_.FileLimit()) {
      ++summary_.skipped;
      if (options_.log) options_.log->LogEntry24611(row, clipName);
      Note(row, 24611, clipName);
      return true;
    }
    return false;
  }

  // Room for the clip and 10 MB more: the current folder, else the first
  // later one that has it; when none has, no further clip is begun.
  bool RoomFor(const NLBatchDigEntry& entry) {
    const double bytes = double(int64_t(entry.length) + 2 * int64_t(options_.handles)) *
                         capture::CaptureBytesPerFrame(doc_.IsPAL(), doc_.CaptureVideo(), doc_.AudioMode());
    return doc_.FindRoom(uint64_t(bytes) + kBatchSpareBytes);
  }

  Next CaptureFailed(const NLCaptureResult& r, const NLLogClip& row) {
    // A clip not captured whole leaves no file behind, but for a movie the
    // disk failed to take, whose frames stay where the user was told.
    std::error_code ec;
    if (!r.path.empty() && r.error != kDVNotOnDisk) fs::remove(r.path, ec);
    ++summary_.failed;
    if (r.error == 2) {
      summary_.stopped = true;
      if (options_.log) options_.log->LogNote24613(row);
      Note(row, 24613);
      return Next::kEndAfter;
    }
    if (r.diskFull) {
      summary_.stopped = true;
      if (options_.log) options_.log->LogEntry24610(row, row.name);
      Note(row, 24610, row.name);
      return Next::kEndAfter;
    }
    // A clip after the end of the tape's recording: the deck cannot find
    // its in point, or plays blank tape from where the recording ends; the
    // same reason for either.
    if (r.error == kDVCueTimeout || (r.error == kRecDeckStopped && r.frames == 0)) {
      const int32_t end = doc_.Device().TapeEnd();
      if (end != capture::kUnset && row.in > end) {
        const std::string why =
            toolbox::FormatResource(kStrPastRecordingEnd, TapeTimecode(end).c_str());
        if (options_.log) options_.log->LogEntryText(row, why);
        Missed(row, why);
        return Next::kClip;
      }
    }
    if (r.error == kDVCueTimeout) {
      if (options_.log) options_.log->LogNote24614(row);
      Note(row, 24614);
      return Next::kClip;
    }
    // Why the capture ended before the out point, as the capture window says it.
    const std::string why =
        r.noSignal                   ? toolbox::FormatResource(kStrEndedNoSignal, r.frames)
        : r.error == kDVNoSession    ? toolbox::FormatResource(kStrEndedUnplugged, r.frames)
        : r.error == kRecDeckStopped ? toolbox::FormatResource(kStrEndedTapeEnded, r.frames)
        : r.error == kDVNotOnDisk && !r.path.empty()
            ? LoadAppString(kStrNotOnDisk) + " '" + FileName(r.path) + "'"
            : toolbox::FormatResource(kStrCaptureFailed, r.error);
    if (options_.log) options_.log->LogEntryText(row, why);
    Missed(row, why);
    return Next::kClip;
  }

  // A timecode that broke too often, frames lost or dropped on the way, or
  // frames the deck sent damaged make the capture unfit for the clip: it is
  // deleted, logged, and the clip stays offline for a later batch.
  // So does a change of its sound when the policy says to discard it.
  bool CaptureUnfit(const NLCaptureResult& r, const NLLogClip& row) {
    const NLCaptureStats& stats = r.stats;
    const uint32_t missing = stats.lost + stats.dropped;
    const bool soundChanged = stats.audioChange && doc_.Policy().audioChange >= 2;
    if (!stats.tooManyBreaks && missing == 0 && stats.damaged == 0 && !soundChanged) return false;
    std::error_code ec;
    fs::remove(r.path, ec);
    ++summary_.failed;
    // The capture's file never had a name the user saw: the clip's is told.
    const std::string quoted = " '" + row.name + "'";
    if (stats.tooManyBreaks) {
      const std::string tc = BreakTimecode(stats);
      if (options_.log) options_.log->LogEntryNoOut(row, tc);
      Missed(row, LoadAppString(kLogTimecodeBreaks) + " " + tc);
    } else if (missing > 0) {
      if (options_.log) options_.log->LogEntry24607(row, r.frames, long(missing), row.name);
      Missed(row, toolbox::FormatResource(kLogDeletedLostFrames, long(missing), r.frames) + quoted);
    } else if (soundChanged) {
      const std::string why =
          toolbox::FormatResource(kLogDeletedSoundChange, BreakTimecode(stats).c_str());
      if (options_.log) options_.log->LogEntryText(row, why + quoted);
      Missed(row, why + quoted);
    } else {
      if (options_.log)
        options_.log->LogEntry24606(row, r.frames, long(stats.damaged), row.name);
      Missed(row, toolbox::FormatResource(kLogDeletedDamagedFrames, long(stats.damaged), r.frames) +
                      quoted);
    }
    return true;
  }

  // A timecode of the tape as the log writes it.
  std::string TimecodeText(const uint8_t hmsf[4]) const {
    char tc[16];
    std::snprintf(tc, sizeof tc, "%02u:%02u:%02u%c%02u", hmsf[0], hmsf[1], hmsf[2],
                  doc_.IsPAL() ? ':' : ';', hmsf[3]);
    return tc;
  }
  std::string TapeTimecode(int32_t frames) const {
    TimecodeContext context;
    SetTimecodeRate(&context, short(doc_.Fps()), !doc_.IsPAL());
    uint8_t hmsf[4];
    dvlib::TimecodeFromCount(&context, frames, hmsf);
    return TimecodeText(hmsf);
  }
  // Where the timecode broke or the sound changed.
  std::string BreakTimecode(const NLCaptureStats& stats) const {
    return TimecodeText(stats.breakTimecode);
  }

  // A whole capture takes the clip's name in the folder and becomes the
  // clip's media.
  void KeepCapture(NLBatchDigEntry& entry, const NLCaptureResult& r, const NLLogClip& row,
                   const std::string& clipName) {
    // A movie of an earlier batch (or capture) under the clip's name stays:
    // this one takes a name of its own beside it.
    const std::string target = NLRecordDoc::MoveToFreeName(r.path, doc_.Folder(), clipName);
    const std::string name = FileName(target);
    if (target.empty()) {
      // The capture is whole: it stays under the name it was captured to,
      // and the clip offline.
      ++summary_.failed;
      if (options_.log) options_.log->LogEntryNotNamed(row, FileName(r.path));
      Note(row, NLWinLogFile::kLogNotNamed, FileName(r.path));
      return;
    }
    if (!LinkToClip(entry, target)) {
      // The movie is kept for the user to link or use; the clip stays offline.
      ++summary_.failed;
      if (options_.log) options_.log->LogEntryNotLinked(row, name);
      Note(row, NLWinLogFile::kLogNotLinked, name);
      return;
    }
    ++summary_.captured;
    if (options_.log) options_.log->LogEntry24605(row, FileName(target));
    // A change of the sound the policy lets pass is told all the same.
    if (r.stats.audioChange) {
      if (options_.log) options_.log->LogEntry24608(row, name);
      summary_.notes.push_back({clipName, LoadAppString(kLogSoundChanged) + " '" + name + "'"});
    }
    // Which channels of a four-channel tape's sound the movie holds.
    if (const std::string sound =
            r.stats.fourChannelSound ? capture::FourChannelSoundNote(doc_.AudioMode()) : "";
        !sound.empty()) {
      summary_.notes.push_back({clipName, sound});
      if (options_.log) options_.log->LogEntryText(row, sound);
    }
  }

  // The movie at target becomes the clip's media; false when it cannot.
  bool LinkToClip(NLBatchDigEntry& entry, const std::string& target) {
    bool linked = false;
    try {
      FSSpec spec;
      PathToFSSpec(target, &spec);
      auto movie = std::make_unique<NLQTMovie>(spec, false);
      // The capture's settings decide the tracks: the clip takes those of
      // its movie (a stereo capture is one sound track).
      editor_.SetMasterClipTrackCounts(entry.clip, std::max(movie->HasPicture(), 0),
                                       std::max(movie->GetAudioChannelCount(), 0));
      linked = editor_.LinkMediaToMasterClip(entry.clip, std::move(movie), target, kImportConform);
    } catch (...) {
      linked = false;
    }
    if (!linked) return false;
    // Linking conforms the clip to its movie; the clip keeps the points it
    // was logged with, the handles being media before and after them.
    const int32_t first = entry.clip->GetPhysStart(), end = first + entry.clip->GetPhysLength();
    const int32_t from = std::max(first, entry.start), to = std::min(end, entry.start + entry.length);
    try {
      if (from < to && (from != first || to != end)) editor_.SetMasterClipRange(entry.clip, from, to);
    } catch (...) {
      // The clip keeps the whole movie.
    }
    return true;
  }

  // The clips after the batch ended each have their row too.
  void LogClipsNotReached(size_t at) {
    for (; at < list_.Items().size(); ++at) {
      const NLBatchDigEntry& entry = list_.Items()[at];
      const NLLogClip row{entry.clip->GetName(), long(entry.start),
                          long(entry.start) + long(entry.length)};
      if (entry.tapeName != currentTape_) {
        currentTape_ = entry.tapeName;
        if (options_.log) options_.log->WriteSectionTitle(currentTape_);
      }
      ++summary_.skipped;
      if (options_.log) options_.log->LogEntryText(row, LoadAppString(kStrBatchEndedBefore));
      Note(row, kStrBatchEndedBefore);
    }
  }

  void Finish() {
    if (savedMode_) doc_.SetAudioMode(savedMode_);
    doc_.Device().Transport(4);
    char totals[300];
    std::snprintf(totals, sizeof totals, "%ld of %ld %s (%.1f%%)", long(summary_.captured), total_,
                  LoadAppString(kStrClipsCaptured).c_str(),
                  total_ ? 100.0 * summary_.captured / double(total_) : 0.0);
    summary_.totals = totals;
    if (options_.status) {
      options_.status->SetFraction(1.0f);
      options_.status->SetLine(2, totals);
      options_.status->SetState(7);
      if (options_.statusChanged) options_.statusChanged();
      doc_.NotifyDependents(kRecBatchStatus, options_.status);
    }
    doc_.NotifyDependents(kRecBatchEnded, nullptr);
    doc_.NotifyDependents(kRecNothingToDo, nullptr);
    doc_.NotifyDependents(kRecRefresh, nullptr);
  }

  NLProjectEditor& editor_;
  NLRecordDocDV& doc_;
  const NLBatchOptions& options_;
  NLBatchSummary summary_;
  NLBatchDigSelection list_;  // the clips to capture
  long total_ = 0, index_ = 0;
  std::string currentTape_;
  bool haveTape_ = false, skipTape_ = false;
  int savedMode_ = 0;  // the document's audio mode before a clip changed it
};

}  // namespace

NLBatchSummary BatchCapture(NLProjectEditor& editor, NLRecordDocDV& doc,
                            const std::vector<NLMediaObject*>& clips, const NLBatchOptions& options) {
  return BatchRun(editor, doc, options).Run(clips);
}
