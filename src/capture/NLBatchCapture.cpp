#include "capture/NLBatchCapture.h"

#include "capture/CaptureStrings.h"
#include "system/PartFiles.h"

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

constexpr long kStrInsertTape = 24691, kStrInsertTapeAnswers = 24692;
constexpr long kStrCapturing = 24693, kStrClipsCaptured = 24694;
constexpr long kStrBatchEndedBefore = 25230, kStrCaptureFailed = 25231;
constexpr uint64_t kBatchSpareBytes = 10485760;

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// A name for the clip's movie in the folder that neither a file nor another
// capture of this batch has.
std::string CaptureFileName(const NLBatchDigSelection& done, const std::string& folder,
                            const std::string& clipName) {
  std::string base = clipName.empty() ? "Clip" : clipName;
  for (char& c : base)
    if (c == '/' || c == '\0') c = '_';
  std::string name = base + ".mov";
  std::error_code ec;
  NLBatchDigSelection taken = done;
  while (fs::exists(fs::path(folder) / name, ec) ||
         std::any_of(taken.Items().begin(), taken.Items().end(),
                     [&](const NLBatchDigEntry& e) { return e.captureName == name; })) {
    std::string candidate = base + ".mov";
    taken.MakeUniqueCaptureName(candidate);
    taken.Add({"", 0, 0, candidate, nullptr});
    name = candidate;
  }
  return name;
}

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

NLBatchSummary BatchCapture(NLProjectEditor& editor, NLRecordDocDV& doc,
                            const std::vector<NLMediaObject*>& clips, const NLBatchOptions& options) {
  NLBatchSummary summary;
  NLBatchDigSelection list;
  std::set<NLMediaObject*> seen;
  for (NLMediaObject* clip : clips) {
    if (!clip || !seen.insert(clip).second) continue;
    NLMediaObject* media = clip->GetRefMediaObject();
    if (media && !media->IsDummy()) continue;  // it has its media already
    list.Add({clip->GetTapeName(), clip->GetStoredPhysStart(), clip->GetStoredPhysLength(), "",
              clip});
  }
  list.SortByTape();

  const long total = long(list.Items().size());
  int32_t step = 7;  // the batch is prepared
  doc.NotifyDependents(kRecStep, &step);
  if (total == 0) {
    doc.NotifyDependents(kRecNothingToDo, nullptr);
    doc.NotifyDependents(kRecNothingToDo2, nullptr);
  }
  long index = 0;
  auto progress = [&](const std::string& clip, int state) {
    if (!options.status) return;
    char text[600];
    std::snprintf(text, sizeof text, "%s '%s' (%ld/%ld)", LoadAppString(kStrCapturing).c_str(),
                  clip.c_str(), index, total);
    options.status->SetLine(1, text);
    options.status->SetFraction(total ? float(index - 1) / float(total) : 1.0f);
    options.status->SetState(state);
    if (options.statusChanged) options.statusChanged();
    doc.NotifyDependents(kRecBatchStatus, options.status);
  };

  if (options.log) options.log->SetTimecodeRate(short(doc.Fps()), !doc.IsPAL());
  // Every clip not captured is named in the summary with why, as its log row says.
  auto missed = [&](const NLLogClip& clip, const std::string& why) {
    summary.notCaptured.push_back({clip.name, why});
  };
  auto note = [&](const NLLogClip& clip, long message, const std::string& file = {}) {
    missed(clip, LoadAppString(message) + (file.empty() ? "" : " '" + file + "'"));
  };

  NLBatchDigSelection done;
  std::string currentTape;
  bool haveTape = false, skipTape = false;
  size_t at = 0;
  for (; at < list.Items().size(); ++at) {
    NLBatchDigEntry& entry = list.Items()[at];
    const std::string clipName = entry.clip->GetName();
    const NLLogClip row{clipName, long(entry.start), long(entry.start) + long(entry.length)};
    ++index;
    progress(clipName, 1);
    if (!haveTape || entry.tapeName != currentTape) {
      currentTape = entry.tapeName;
      haveTape = true;
      doc.Device().Transport(4);
      summary.tapesRequested.push_back(currentTape);
      // The caller's answer, else a dependent's (the capture window), else
      // the user's in a message box.
      int answer = 0;
      if (options.requestTape) {
        answer = options.requestTape(currentTape);
      } else {
        NLRecordTapeRequest request{currentTape, 0};
        doc.NotifyDependents(kRecTapeRequest, &request);
        answer = request.answer ? request.answer : AskForTape(currentTape);
      }
      if (options.log) options.log->WriteSectionTitle(currentTape);
      if (answer == kTapeEndBatch) {
        summary.stopped = true;
        break;
      }
      skipTape = answer == kTapeSkip;
    }
    if (skipTape) {
      ++summary.skipped;
      if (options.log) options.log->LogNote24612(row);
      note(row, 24612);
      continue;
    }
    if (entry.start <= options.handles) {
      ++summary.skipped;
      if (options.log) options.log->LogNote24603(row);
      note(row, 24603);
      continue;
    }
    // A clip longer than one movie file holds is not begun.
    if (int64_t(entry.length) + 2 * int64_t(options.handles) > doc.FileLimit()) {
      ++summary.skipped;
      if (options.log) options.log->LogEntry24611(row, clipName);
      note(row, 24611, clipName);
      continue;
    }
    // Room for the clip and 10 MB more: the current folder, else the first
    // later one that has it; when none has, no further clip is begun.
    const double bytes = double(int64_t(entry.length) + 2 * int64_t(options.handles)) *
                         capture::CaptureBytesPerFrame(doc.IsPAL(), doc.CaptureVideo(), doc.AudioMode());
    if (!doc.FindRoom(uint64_t(bytes) + kBatchSpareBytes)) {
      ++summary.failed;
      summary.stopped = true;
      if (options.log) options.log->LogEntry24610(row, clipName);
      note(row, 24610, clipName);
      ++at;
      break;
    }
    doc.SetRange(entry.start - options.handles, entry.start + entry.length + options.handles);
    const NLCaptureResult r = doc.CaptureRange(true);
    std::error_code ec;
    if (r.error != 0) {
      // A clip not captured whole leaves no file behind, but for a movie the
      // disk failed to take, whose frames stay where the user was told.
      if (!r.path.empty() && r.error != kDVNotOnDisk) fs::remove(r.path, ec);
      ++summary.failed;
      if (r.error == 2) {
        summary.stopped = true;
        if (options.log) options.log->LogNote24613(row);
        note(row, 24613);
        ++at;
        break;
      }
      if (r.diskFull) {
        summary.stopped = true;
        if (options.log) options.log->LogEntry24610(row, clipName);
        note(row, 24610, clipName);
        ++at;
        break;
      }
      if (r.error == kDVCueTimeout) {
        if (options.log) options.log->LogNote24614(row);
        note(row, 24614);
        continue;
      }
      // Why the capture ended before the out point, as the capture window says it.
      const std::string why =
          r.noSignal                   ? toolbox::FormatResource(kStrEndedNoSignal, r.frames)
          : r.error == kDVNoSession    ? toolbox::FormatResource(kStrEndedUnplugged, r.frames)
          : r.error == kRecDeckStopped ? toolbox::FormatResource(kStrEndedTapeEnded, r.frames)
          : r.error == kDVNotOnDisk && !r.path.empty()
              ? LoadAppString(kStrNotOnDisk) + " '" + FileName(r.path) + "'"
              : toolbox::FormatResource(kStrCaptureFailed, r.error);
      if (options.log) options.log->LogEntryText(row, why);
      missed(row, why);
      continue;
    }
    // A pre-roll cut short by a jump of the timecode before the clip's in
    // point is told; the clip itself is whole.
    if (doc.Device().PrerollCut()) {
      const std::string cut =
          toolbox::FormatResource(kStrPrerollCut, long(doc.Device().PrerolledFrames()));
      if (options.log) options.log->LogEntryText(row, cut);
    }
    // A timecode that broke too often, frames lost or dropped on the way, or
    // frames the deck sent damaged make the capture unfit for the clip: it is
    // deleted, logged, and the clip stays offline for a later batch.
    const NLCaptureStats& stats = r.stats;
    const uint32_t missing = stats.lost + stats.dropped;
    if (stats.tooManyBreaks || missing > 0 || stats.damaged > 0) {
      fs::remove(r.path, ec);
      ++summary.failed;
      if (stats.tooManyBreaks) {
        char tc[16];
        std::snprintf(tc, sizeof tc, "%02u:%02u:%02u%c%02u", stats.breakTimecode[0],
                      stats.breakTimecode[1], stats.breakTimecode[2], doc.IsPAL() ? ':' : ';',
                      stats.breakTimecode[3]);
        if (options.log) options.log->LogEntryNoOut(row, tc);
        missed(row, LoadAppString(kLogTimecodeBreaks) + " " + tc);
      } else if (missing > 0) {
        if (options.log) options.log->LogEntry24607(row, r.frames, long(missing), FileName(r.path));
        missed(row, toolbox::FormatResource(kLogDeletedLostFrames, long(missing), r.frames) + " '" +
                        FileName(r.path) + "'");
      } else {
        if (options.log)
          options.log->LogEntry24606(row, r.frames, long(stats.damaged), FileName(r.path));
        missed(row, toolbox::FormatResource(kLogDeletedDamagedFrames, long(stats.damaged), r.frames) + " '" +
                        FileName(r.path) + "'");
      }
      continue;
    }
    const std::string name = CaptureFileName(done, doc.Folder(), clipName);
    const std::string target = (fs::path(doc.Folder()) / name).string();
    if (sys::SyncAndRename(r.path, target) != 0) {
      // The capture is whole: it stays under the name it was captured to,
      // and the clip offline.
      ++summary.failed;
      if (options.log) options.log->LogEntryNotNamed(row, FileName(r.path));
      note(row, NLWinLogFile::kLogNotNamed, FileName(r.path));
      continue;
    }
    done.Add({entry.tapeName, entry.start, entry.length, name, entry.clip});
    bool linked = false;
    try {
      FSSpec spec;
      PathToFSSpec(target, &spec);
      auto movie = std::make_unique<NLQTMovie>(spec, false);
      // The capture's settings decide the tracks: the clip takes those of
      // its movie (a stereo capture is one sound track).
      editor.SetMasterClipTrackCounts(entry.clip, std::max(movie->HasPicture(), 0),
                                      std::max(movie->GetAudioChannelCount(), 0));
      linked = editor.LinkMediaToMasterClip(entry.clip, std::move(movie), target, kImportConform);
    } catch (...) {
      linked = false;
    }
    if (linked) {
      // Linking conforms the clip to its movie; the clip keeps the points it
      // was logged with, the handles being media before and after them.
      const int32_t first = entry.clip->GetPhysStart(), end = first + entry.clip->GetPhysLength();
      const int32_t from = std::max(first, entry.start),
                    to = std::min(end, entry.start + entry.length);
      try {
        if (from < to && (from != first || to != end))
          editor.SetMasterClipRange(entry.clip, from, to);
      } catch (...) {
        // The clip keeps the whole movie.
      }
    }
    if (!linked) {
      // The movie is kept for the user to link or use; the clip stays offline.
      ++summary.failed;
      if (options.log) options.log->LogEntryNotLinked(row, name);
      note(row, NLWinLogFile::kLogNotLinked, name);
      continue;
    }
    ++summary.captured;
    if (options.log) options.log->LogEntry24605(row, FileName(target));
    // Which channels of a four-channel tape's sound the movie holds.
    if (const std::string sound =
            r.stats.fourChannelSound ? capture::FourChannelSoundNote(doc.AudioMode()) : "";
        !sound.empty()) {
      summary.notes.push_back({clipName, sound});
      if (options.log) options.log->LogEntryText(row, sound);
    }
  }
  // The clips after the batch ended each have their row too.
  for (; at < list.Items().size(); ++at) {
    const NLBatchDigEntry& entry = list.Items()[at];
    const NLLogClip row{entry.clip->GetName(), long(entry.start),
                        long(entry.start) + long(entry.length)};
    if (entry.tapeName != currentTape) {
      currentTape = entry.tapeName;
      if (options.log) options.log->WriteSectionTitle(currentTape);
    }
    ++summary.skipped;
    if (options.log) options.log->LogEntryText(row, LoadAppString(kStrBatchEndedBefore));
    note(row, kStrBatchEndedBefore);
  }
  doc.Device().Transport(4);
  char totals[300];
  std::snprintf(totals, sizeof totals, "%ld of %ld %s (%.1f%%)", long(summary.captured), total,
                LoadAppString(kStrClipsCaptured).c_str(),
                total ? 100.0 * summary.captured / double(total) : 0.0);
  summary.totals = totals;
  if (options.status) {
    options.status->SetFraction(1.0f);
    options.status->SetLine(2, totals);
    options.status->SetState(7);
    if (options.statusChanged) options.statusChanged();
    doc.NotifyDependents(kRecBatchStatus, options.status);
  }
  doc.NotifyDependents(kRecBatchEnded, nullptr);
  doc.NotifyDependents(kRecNothingToDo, nullptr);
  doc.NotifyDependents(kRecRefresh, nullptr);
  return summary;
}
