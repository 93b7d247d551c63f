#include "capture/NLBatchList.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "toolbox/ResourceFormat.h"
#include "toolbox/ToolboxTypes.h"

namespace {

constexpr long kStrBatchListRefused = 24685;  // file, line, then what the format wants
constexpr long kStrBatchListWantsTitle = 24686;
constexpr long kStrBatchListWantsCount = 24687;
constexpr long kStrBatchListWantsEntry = 24688;
constexpr long kStrBatchListTooShort = 24689;
constexpr long kStrBatchListBinFull = 24690;  // file, line
constexpr long kStrBatchListOutNotAfterIn = 24780;  // count, file, lines
constexpr long kStrBatchListOneOutNotAfterIn = 24784;  // file, line
// What is wrong with a refused entry: the point's word and the timecode as
// written come first where there is one.
constexpr long kStrBatchListInPoint = 24791;
constexpr long kStrBatchListOutPoint = 24792;
constexpr long kStrBatchListFieldMissing = 24793;
constexpr long kStrBatchListFieldTooLong = 24794;
constexpr long kStrBatchListNotTimecode = 24795;
constexpr long kStrBatchListHours = 24796;
constexpr long kStrBatchListMinutesSeconds = 24797;
constexpr long kStrBatchListFrames = 24798;  // then the rate and the last frame
constexpr long kStrBatchListSkipped = 24799;
constexpr long kStrBatchListNoName = 24827;

// How often the progress is told, in entries: about two hundred times in
// all, so that a long list is not slowed by it.
size_t ProgressStep(size_t entries) { return std::max<size_t>(entries / 200, 1); }

}  // namespace

long ImportBatchList(NLProjectEditor& editor, const std::string& path, BatchListRefusal* refusal,
                     const BatchListProgress& progress) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return kErrFileAccess;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return kErrFileAccess;
  const EditRate rate = editor.GetProjectRate();
  const short fps =
      short(rate.denominator > 0 ? (rate.numerator + rate.denominator / 2) / rate.denominator : 30);
  const BatchListResult r = ParseBatchList(bytes, LoadTrackSelectionLabels(), fps > 0 ? fps : 30);
  if (refusal) *refusal = {r.errorLine, r.problem, {}, r.entry};
  // A list refused at a line adds nothing.
  if (r.error) return r.error;
  // Every clip's cell in one grid of the bin before any clip is added, each
  // in the first free cell after the last one's (so a long list takes time
  // in step with its length): a list the grid cannot hold adds nothing.
  const int binNumber = editor.GetCurrentBin();
  NLBinGrid grid(editor.GetBinColumnCount());
  if (NLComponentBin* bin = editor.GetBin(binNumber)) grid.OccupyItems(*bin);
  std::vector<NLBinCell> cells(r.entries.size());
  NLBinCell next{0, 0};
  for (size_t k = 0; k < r.entries.size(); ++k) {
    const BatchListEntry& e = r.entries[k];
    if (e.in >= e.out) {
      if (refusal) refusal->outNotAfterIn.push_back(e.line);
      continue;
    }
    try {
      cells[k] = grid.FindFree(next);
    } catch (const CTCLException& failure) {
      // Past the last row a cell can hold.
      if (failure.error != paramErr) throw;
      if (refusal) {
        refusal->line = e.line;
        refusal->problem = BatchListProblem::kBinFull;
        refusal->outNotAfterIn.clear();
      }
      return kErrBatchListBinFull;
    }
    grid.Occupy(cells[k]);
    next = cells[k];
  }
  // The clips go in as one action of the bin: its windows make their rows
  // once, at the end, not once for every clip.
  editor.NotifyBin(kNoticeProjectActionBegin, binNumber);
  bool stopped = false;
  try {
    const size_t step = ProgressStep(r.entries.size());
    for (size_t k = 0; k < r.entries.size(); ++k) {
      if (progress && k % step == 0 && !progress(double(k) / double(r.entries.size()))) {
        stopped = true;
        break;
      }
      const BatchListEntry& e = r.entries[k];
      if (e.in >= e.out) continue;
      NLLoggedClip clip;
      clip.tapeName = e.reel;
      clip.name = e.name;
      clip.start = int32_t(e.in);
      clip.length = int32_t(e.out - e.in);
      clip.videoTracks = e.video ? 1 : 0;
      clip.audioTracks = e.audioKind == 0 ? 0 : e.audioKind == 1 ? 2 : 4;
      clip.dropFrame = e.dropFrame;
      // The clip records the audio mode its batch capture takes.
      clip.audioSettings = e.AudioMode();
      clip.bin = binNumber;
      clip.cell = cells[k];
      if (NLMediaObject* master = editor.AddLoggedClip(clip))
        master->SetComments(e.comment.c_str());
    }
  } catch (...) {
    editor.NotifyBin(kNoticeProjectActionEnd, binNumber);
    throw;
  }
  editor.NotifyBin(kNoticeProjectActionEnd, binNumber);
  if (stopped) return userCanceledErr;
  if (progress) progress(1.0);
  return 0;
}

namespace {

// What is wrong with a refused entry's line.
std::string EntryFaultText(const BatchListEntryRefusal& why) {
  const std::string point = LoadAppString(why.atOut ? kStrBatchListOutPoint : kStrBatchListInPoint);
  switch (why.fault) {
    case BatchListEntryFault::kNone:
      return {};
    case BatchListEntryFault::kMissing:
      return LoadAppString(kStrBatchListFieldMissing);
    case BatchListEntryFault::kNoName:
      return LoadAppString(kStrBatchListNoName);
    case BatchListEntryFault::kTooLong:
      return LoadAppString(kStrBatchListFieldTooLong);
    case BatchListEntryFault::kNotTimecode:
      return toolbox::FormatText(LoadAppString(kStrBatchListNotTimecode), point.c_str(),
                                 why.timecode.c_str());
    case BatchListEntryFault::kHours:
      return toolbox::FormatText(LoadAppString(kStrBatchListHours), point.c_str(),
                                 why.timecode.c_str());
    case BatchListEntryFault::kMinutes:
    case BatchListEntryFault::kSeconds:
      return toolbox::FormatText(LoadAppString(kStrBatchListMinutesSeconds), point.c_str(),
                                 why.timecode.c_str());
    case BatchListEntryFault::kFrames:
      return toolbox::FormatText(LoadAppString(kStrBatchListFrames), point.c_str(),
                                 why.timecode.c_str(), long(why.fps), long(why.fps - 1));
    case BatchListEntryFault::kSkipped:
      return toolbox::FormatText(LoadAppString(kStrBatchListSkipped), point.c_str(),
                                 why.timecode.c_str());
  }
  return {};
}

}  // namespace

std::string BatchListRefusalText(const std::string& fileName, const BatchListRefusal& refusal) {
  if (refusal.problem == BatchListProblem::kBinFull)
    return toolbox::FormatText(LoadAppString(kStrBatchListBinFull), fileName.c_str(),
                               long(refusal.line));
  long wants = kStrBatchListWantsEntry;
  switch (refusal.problem) {
    case BatchListProblem::kTitle:
      wants = kStrBatchListWantsTitle;
      break;
    case BatchListProblem::kHeader:
      wants = kStrBatchListWantsCount;
      break;
    case BatchListProblem::kShort:
      wants = kStrBatchListTooShort;
      break;
    case BatchListProblem::kNone:
    case BatchListProblem::kEntry:
    case BatchListProblem::kBinFull:
      break;
  }
  // What is wrong with the entry before what the format wants.
  std::string why = LoadAppString(wants);
  if (const std::string fault = EntryFaultText(refusal.entry); !fault.empty())
    why = fault + " " + why;
  return toolbox::FormatText(LoadAppString(kStrBatchListRefused), fileName.c_str(),
                             long(refusal.line), why.c_str());
}

std::string BatchListLeftOutText(const std::string& fileName, const BatchListRefusal& refusal) {
  const std::vector<int>& lines = refusal.outNotAfterIn;
  if (lines.empty()) return {};
  // The first lines by number; a long list of them ends in "...".
  constexpr size_t kNamed = 20;
  std::string named;
  for (size_t k = 0; k < lines.size() && k < kNamed; ++k)
    named += (k ? ", " : "") + std::to_string(lines[k]);
  if (lines.size() > kNamed) named += ", ...";
  if (lines.size() == 1)
    return toolbox::FormatText(LoadAppString(kStrBatchListOneOutNotAfterIn), fileName.c_str(),
                               named.c_str());
  return toolbox::FormatText(LoadAppString(kStrBatchListOutNotAfterIn), long(lines.size()),
                             fileName.c_str(), named.c_str());
}
