/*
 * Holds the range to capture and turns a finished capture into a clip. The range and option
 * setters change their fields and then go through Upkeep, which brings the range back within its
 * limits and tells the dependents what changed. NameCapturedFile takes a capture from the checks
 * through naming and moving to the bin, while LogClip records the range as a clip without
 * capturing. Both end by advancing the clip name. The order of the notices matters, as a dependent
 * may read the document while it hears one.
 */
#include "capture/NLRecordDoc.h"

#include "system/PartFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/CPSPreferences.h"
#include "foundation/PlatformHelpers.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "system/DiskSpace.h"
#include "toolbox/FileSpec.h"

namespace fs = std::filesystem;

namespace {
// The report lines of the checks.
constexpr long kStrDroppedFrames = 19085, kStrOf = 19086, kStrUnknownCount = 19091;
constexpr long kStrTimecodeBroke = 19088, kStrSoundChanged = 19089, kStrTimecodeWentBack = 19120;

std::string Text(long id, const char* fallback) {
  std::string s = LoadAppString(id);
  return s.empty() ? fallback : s;
}
}  // namespace

// The choices are taken over as numbers without a range check; QualityReport reads 0 as off, 1 as
// report and 2 or more as discard.
NLCapturePolicy NLCapturePolicy::FromPreferences(const CPSPreferences& prefs) {
  NLCapturePolicy p;
  p.timecodeBreak = int(prefs.GetCaptureChoice1());
  p.droppedFrames = int(prefs.GetCaptureChoice2());
  p.audioChange = int(prefs.GetCaptureChoice3());
  p.askClipName = prefs.GetCaptureCheck() != 0;
  return p;
}

NLCaptureMargins NLCaptureMargins::FromPreferences(const CPSPreferences& prefs) {
  NLCaptureMargins m;
  m.handles = int32_t(std::max<long>(0, prefs.GetCaptureNumber1()));
  m.prerollSeconds = int(std::max<long>(0, prefs.GetCaptureNumber2()));
  return m;
}

// folders_ is filled from folder_, not from the parameter, which has been moved from by then. This
// relies on folder_ being declared before folders_ in the class.
NLRecordDoc::NLRecordDoc(bool pal, std::string captureFolder)
    : pal_(pal), folder_(std::move(captureFolder)), folders_{folder_} {}

void NLRecordDoc::SetCaptureFolders(std::vector<std::string> folders) {
  if (folders.empty()) return;
  folders_ = std::move(folders);
  // The index and folder_ change together, here and in FindRoom, so that folder_ stays the entry
  // the index points to.
  folderIndex_ = 0;
  folder_ = folders_[0];
}

// The search starts at the current folder and does not return to earlier ones, even if they have
// room again; SetCaptureFolders starts over from the first. A folder whose free space cannot be
// read is passed over like a full one.
bool NLRecordDoc::FindRoom(uint64_t bytes) {
  for (size_t k = folderIndex_; k < folders_.size(); ++k) {
    sys::VolumeSpace space;
    if (sys::GetVolumeSpace(folders_[k], &space) == 0 && space.freeBytes >= bytes) {
      folderIndex_ = k;
      folder_ = folders_[k];
      return true;
    }
  }
  return false;
}

NLRecordDoc::~NLRecordDoc() = default;

// Call this after every change to a point or to an option the file limit depends on. Moved points
// are told first, then either the cleared range or its duration, and the validity last. The infos
// point into range_ itself, so a dependent reads the corrected values.
void NLRecordDoc::Upkeep(bool optionChange) {
  const capture::RangeUpkeep r = capture::UpkeepRange(range_, FileLimit());
  if (r.inMoved) Notify(kRecInMoved, &range_.in);
  if (r.outMoved) Notify(kRecOutMoved, &range_.out);
  if (range_.duration == capture::kUnset) {
    Notify(kRecRangeCleared);
    Notify(kRecRangeValidity);
    return;
  }
  // The same cut has two notices: one for an option that lowered the limit, the other for points
  // set too far apart.
  if (r.clamped) Notify(optionChange ? kRecDurationShortened : kRecFileLimit, &range_.duration);
  Notify(kRecDuration, &range_.duration);
  Notify(kRecRangeValidity);
}

void NLRecordDoc::SetIn(int32_t frame) {
  range_.in = std::max(0, frame);
  Upkeep(false);
}

void NLRecordDoc::SetOut(int32_t frame) {
  range_.out = std::max(0, frame);
  Upkeep(false);
}

void NLRecordDoc::SetRange(int32_t in, int32_t out) {
  // Both points are in place before the one Upkeep. Through SetIn and SetOut in turn, moving from
  // 100-200 to 500-600 would first measure in 500 against out 200 and pull it back.
  range_.in = std::max(0, in);
  range_.out = std::max(0, out);
  Upkeep(false);
}

void NLRecordDoc::SetInFromDeck(int32_t position) {
  range_.in = std::max(0, position);
  Notify(kRecInMoved, &range_.in);
  // The deck's in point wins over an older out point: with out at 100 and the deck at 250, out
  // becomes 251. Left to Upkeep, the in point would be moved back instead.
  if (range_.out != capture::kUnset && range_.out < range_.in) {
    range_.out = range_.in + 1;
    Notify(kRecOutMoved, &range_.out);
  }
  Upkeep(false);
}

void NLRecordDoc::SetOutFromDeck(int32_t position) {
  // At least 1, so that an in point at frame 0 can still lie before it.
  range_.out = std::max(1, position);
  Notify(kRecOutMoved, &range_.out);
  Upkeep(false);
}

void NLRecordDoc::ClearPoint(bool in) {
  (in ? range_.in : range_.out) = capture::kUnset;
  Upkeep(false);
}

void NLRecordDoc::SetAudioMode(int mode) {
  // A mode outside 1 to 9 becomes 2, so 0 and 10 both give 2.
  audioMode_ = mode >= 1 && mode <= 9 ? mode : 2;
  // FileLimit depends on the audio mode and on video_, so the range is measured again once the new
  // value is stored.
  Upkeep(true);
  Notify(kRecRefresh);
  Notify(kRecOptionsChanged);
}

void NLRecordDoc::SetCaptureVideo(bool on) {
  video_ = on;
  Upkeep(true);
  Notify(kRecRefresh);
  Notify(kRecOptionsChanged);
}

void NLRecordDoc::ReportFreeSpace() {
  Notify(kRecFreeSpace);
  Notify(kRecFreeSpaceDone);
}

void NLRecordDoc::CaptureStarted() {
  running_ = true;
  // The info points to a local here, so a dependent must copy a value it wants to keep after the
  // notice.
  uint8_t on = 1;
  Notify(kRecRunning, &on);
  int32_t starting = 0x3333;
  Notify(kRecStarting, &starting);
  Notify(kRecCapturing, &on);
}

void NLRecordDoc::CaptureStopped() {
  // Cleared before the notices, so a dependent that asks IsCaptureRunning while hearing them gets
  // false.
  running_ = false;
  uint8_t off = 0;
  Notify(kRecRunning, &off);
  int32_t step = 6;
  Notify(kRecStep, &step);
  Notify(kRecOptionsChanged);
  step = 5;
  Notify(kRecStep, &step);
  ReportFreeSpace();
}

std::string NLRecordDoc::QualityReport(const NLCaptureResult& result, bool* discard) const {
  *discard = false;
  std::string report;
  // Level 2 adds the line and sets discard, level 1 adds the line alone, level 0 does nothing. One
  // failed check at level 2 is enough, whatever the others say.
  auto add = [&](int policy, const std::string& line) {
    if (policy >= 2) *discard = true;
    if (policy >= 1) report += (report.empty() ? "" : "\n") + line;
  };
  const NLCaptureStats& s = result.stats;
  // Shared by the checks below, each of which copies it into the report before the next writes to
  // it. snprintf cuts a longer line short.
  char line[600];
  // Frames lost or dropped on the way, and those the deck sent damaged,
  // which the movie leaves out.
  const uint64_t missing = uint64_t(s.lost) + s.dropped + s.damaged;
  if (policy_.droppedFrames && (missing > 0 || s.lostUnknown > 0)) {
    // A count that is not known is said so, and discards nothing by itself:
    // the user decides.
    std::string count = std::to_string(missing);
    if (s.lostUnknown > 0) count = Text(kStrUnknownCount, "at least") + " " + count;
    const std::string of = std::to_string(result.frames);
    std::snprintf(line, sizeof line, "%s %s %s %s",
                  Text(kStrDroppedFrames, "Frames dropped or lost:").c_str(), count.c_str(),
                  Text(kStrOf, "of").c_str(), of.c_str());
    // With 3 frames missing of 300 the line ends "3 of 300" and the policy's own level applies.
    // With none counted but one gap of unknown size it ends "at least 0 of 300" at level 1, even
    // under a policy of 2.
    add(missing > 0 ? policy_.droppedFrames : 1, line);
  }
  const auto timecodeLine = [&](long id, const char* fallback, const uint8_t* tc) {
    // Sixteen bytes hold the longest text four byte values can give: twelve digits, three
    // separators and the closing zero. The last separator is a colon for PAL and a semicolon
    // otherwise, as in 01:02:03;04.
    char at[16];
    std::snprintf(at, sizeof at, "%02u:%02u:%02u%c%02u", tc[0], tc[1], tc[2], pal_ ? ':' : ';',
                  tc[3]);
    std::snprintf(line, sizeof line, "%s %s.", Text(id, fallback).c_str(), at);
    return std::string(line);
  };
  // Too many breaks count as a break. A capture that ran off the end of the recording is exempt,
  // so a policy of 2 does not discard it here.
  if (policy_.timecodeBreak && (s.timecodeBreak || s.tooManyBreaks) && !s.recordingEnded)
    add(policy_.timecodeBreak,
        timecodeLine(kStrTimecodeBroke, "The timecode broke at", s.breakTimecode));
  // A range the tape went back over holds frames of two recordings: always
  // told, as the movie is not the tape's one run of it.
  if (s.timecodeWentBack) {
    add(1, timecodeLine(kStrTimecodeWentBack,
                        "Each frame of the range was kept once, as the tape first gave it: "
                        "the tape's timecode went back after",
                        s.wentBackTimecode));
  }
  if (policy_.audioChange && s.audioChange) {
    std::snprintf(line, sizeof line, "%s %s.",
                  Text(kStrSoundChanged, "The sound changed during the capture of").c_str(),
                  clipName_.c_str());
    add(policy_.audioChange, line);
  }
  // Sound of four channels of which the settings took a pair (or one) is
  // always told: the others are not in the movie.
  if (s.fourChannelSound) {
    const std::string note = capture::FourChannelSoundNote(audioMode_);
    if (!note.empty()) add(1, note);
  }
  return report;
}

// The steps run in a fixed order: the checks, the naming, the move, the clip, its tape and its
// range. Each way out after the checks begin clears running_, so a new return here must do so too.
// PauseDevice may be called several times on one path, and its implementation has to allow that.
NLMediaObject* NLRecordDoc::NameCapturedFile(NLProjectEditor& editor,
                                             const NLCaptureResult& result,
                                             const std::string& clipName, int bin) {
  if (result.path.empty()) return nullptr;
  uint8_t naming = 0;
  Notify(kRecCapturing, &naming);
  std::error_code ec;
  // Every way of discarding reports alike: the file goes, capture is over,
  // the free space is shown again, and no clip comes of it.
  auto discard = [&]() -> NLMediaObject* {
    PauseDevice();
    // The error_code form keeps a failed delete from throwing out of the discard.
    fs::remove(result.path, ec);
    running_ = false;
    ReportFreeSpace();
    return nullptr;
  };
  // A capture discarded by a check is reported as one the user may discard:
  // no capture goes without a word.
  bool mustDiscard = false;
  const std::string report = QualityReport(result, &mustDiscard);
  if (!report.empty()) {
    PauseDevice();
    // The answer starts at 0, so if no dependent sets it, the capture goes on unless a check
    // discards it.
    NLRecordQualityReport record{report, 0, mustDiscard};
    Notify(kRecQualityReport, &record);
    if (mustDiscard || record.answer == 2) return discard();
  }
  if (result.range) PauseDevice();

  std::string name = clipName;
  bool move = true;
  if (policy_.askClipName) {
    PauseDevice();
    NLRecordNaming record{clipName, result.path, 0};
    Notify(kRecNameClip, &record);
    if (record.answer == 2) return discard();
    // Answer 1 with a name moves the movie under that name. Answer 0, or 1 with an emptied name,
    // leaves it at result.path and still makes a clip of it.
    move = record.answer == 1 && !record.clipName.empty();
    if (move) name = record.clipName;
  }
  std::string target = result.path;
  if (move) {
    target = MoveToFreeName(result.path, folder_, name);
    // The move failed: the movie stays at result.path and no clip is made.
    if (target.empty()) {
      running_ = false;
      return nullptr;
    }
  }
  // The file has its final name before a movie is opened on it, so the spec and the path given to
  // the editor agree.
  FSSpec spec;
  PathToFSSpec(target, &spec);
  auto movie = std::make_unique<NLQTMovie>(spec, false);
  NLBinCell cell;
  editor.FindFreeBinCell(false, &cell, bin);
  NLMediaObject* clip =
      editor.CreateMediaObjectForMovie(bin, std::move(movie), target, kImportConform, cell);
  if (clip && !tapeName_.empty()) {
    NLHeader* header = editor.GetHeader();
    // A tape name the project does not know leaves the clip without a tape; the capture is kept
    // all the same.
    if (NLMediaObject* tape = header ? header->FindTapeByName(tapeName_.c_str()) : nullptr) {
      try {
        editor.SetMasterClipTape(clip, tape);
      } catch (...) {
        // The clip stays without a tape.
      }
    }
  }
  // The handles are media beyond the clip: the clip covers what was marked.
  if (clip && result.markIn != capture::kUnset && result.markOut != capture::kUnset) {
    // The marks are held within the media. For a movie from 97 to 203 with marks 100 and 200, the
    // clip becomes 100 to 200; with an out mark of 250 it would end at 203. Marks that miss the
    // media, or cover all of it, change nothing.
    const int32_t first = clip->GetPhysStart(), end = first + clip->GetPhysLength();
    const int32_t from = std::max(first, result.markIn), to = std::min(end, result.markOut);
    if (from < to && (from != first || to != end)) {
      try {
        editor.SetMasterClipRange(clip, from, to);
      } catch (...) {
        // The clip keeps the whole movie.
      }
    }
  }
  // Reached with a null clip too: the window is refreshed and the name advances even if the editor
  // made no clip.
  Notify(kRecRefresh);
  Notify(kRecClipNamed);
  // The next capture takes the next number.
  AdvanceClipName(clipName);
  running_ = false;
  return clip;
}

std::string NLRecordDoc::MoveToFreeName(const std::string& movie, const std::string& folder,
                                        const std::string& name) {
  // A slash would be read as a folder and a zero byte would end the path early, so "Day 1/2"
  // becomes "Day 1_2".
  std::string base = name;
  for (char& c : base)
    if (c == '/' || c == '\0') c = '_';
  // A name that begins with a dot would make a movie the folder hides.
  base.erase(0, base.find_first_not_of('.'));
  if (base.empty()) base = "Clip";
  // Without this test a movie already in place would find its own name taken and be given a
  // numbered one. The paths are compared as text, without touching the disk.
  if (fs::path(movie).lexically_normal() == (fs::path(folder) / (base + ".mov")).lexically_normal())
    return movie;  // it has the name already
  return sys::SyncAndRenameToFreeName(movie, folder, base, ".mov");
}

void NLRecordDoc::AdvanceClipName(const std::string& used) {
  // A length byte followed by the characters: "Clip 1" is stored as 6 and then its six characters.
  // kMaxSeriesNameLength must not exceed 255, or the copy would overrun the buffer.
  unsigned char next[256] = {};
  const size_t length = std::min<size_t>(used.size(), kMaxSeriesNameLength);
  next[0] = uint8_t(length);
  // `used` may be clipName_ itself, as the shorter NameCapturedFile passes it, so it is copied out
  // before clipName_ is assigned.
  std::memcpy(next + 1, used.data(), length);
  BumpNameNumber(next);
  // The length is read back from the first byte, since a new number can lengthen the name, as from
  // 9 to 10.
  clipName_.assign(reinterpret_cast<char*>(next + 1), next[0]);
  Notify(kRecClipNameAdvanced, &clipName_);
}

NLMediaObject* NLRecordDoc::LogClip(NLProjectEditor& editor, const std::string& tape,
                                    const std::string& name, int bin) {
  if (!RangeValid() || tape.empty() || name.empty()) return nullptr;
  NLLoggedClip logged;
  logged.tapeName = tape;
  logged.name = name;
  logged.start = range_.in;
  // The out point is not part of the clip: in 100 and out 200 give 100 frames.
  logged.length = range_.out - range_.in;
  logged.videoTracks = video_ ? 1 : 0;
  // The sound tracks the capture will bring: none without sound, four for
  // the four-channel modes, else a pair.
  logged.audioTracks = audioMode_ == 1 ? 0 : audioMode_ >= 8 ? 4 : 2;
  logged.dropFrame = !pal_;
  logged.audioSettings = audioMode_;
  logged.bin = bin;
  NLMediaObject* clip = editor.AddLoggedClip(logged);
  // The points are cleared after `logged` has taken its own copies of them. Each call runs Upkeep,
  // so the dependents hear about both steps.
  ClearPoint(true);
  ClearPoint(false);
  AdvanceClipName(name);
  return clip;
}
