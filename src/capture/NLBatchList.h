#pragma once
// Batch lists: text files of logged tape ranges (clip name, reel, in and out
// timecodes, track selection, comment), read into logged clips of the
// project's current bin. Two versions, told apart by their first line.
// Lines end in CR LF, LF or CR alone. A list whose text after the title is
// well-formed UTF-8 is read as UTF-8, any other in the Windows code page
// (1252: Latin-1's letters, and curly quotes and dashes from 0x80 to 0x9F).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/ModelErrors.h"

class NLProjectEditor;

// A batch list that cannot be opened, read or written fails with
// kErrFileAccess (model/ModelErrors.h); one that is no batch list with
// kErrBatchListFormat.
constexpr long kErrBatchListFormat = 3201;
// The bin has no free cell left for the list's next clip.
constexpr long kErrBatchListBinFull = 3204;

struct BatchListEntry {
  std::string name, reel, comment;
  long in = 0, out = 0;  // frames
  bool dropFrame = false;
  bool video = true;
  int audioKind = 1;   // 0 no sound, 1 two channels, 2 four
  int labelIndex = 0;  // 1..9; 0 when the token matched no label
  // The capture's audio mode (1 none, 2 channels 1+2, 3 channels 3+4, 4..7
  // one channel, 8 all four) the track selection asks for; 0 when the
  // token matched no label.
  int AudioMode() const {
    // None, A1, A2, A1A2, A3, A4, A3A4, A1-4, A1234.
    static constexpr int kModes[] = {0, 1, 4, 5, 2, 6, 7, 3, 8, 8};
    return labelIndex >= 1 && labelIndex <= 9 ? kModes[labelIndex] : 0;
  }
  int line = 0;        // where the entry starts, from 1
};

// What made a list unreadable.
enum class BatchListProblem {
  kNone,
  kTitle,   // the first line is neither title
  kHeader,  // no key=count after the title
  kEntry,   // an entry's fields or timecodes
  kShort,   // fewer entries than the header announces
  kBinFull, // read, but the bin had no free cell for this entry's clip
};

// Why an entry's line was refused (BatchListProblem::kEntry).
enum class BatchListEntryFault {
  kNone,
  kMissing,      // fewer fields than an entry has on its line
  kNoName,       // the line begins with a tab: no clip name
  kTooLong,      // a field of more than 255 characters
  kNotTimecode,  // an in or out that is not hh:mm:ss:ff (hh:mm:ss;ff)
  // An in or out that no tape has:
  kHours,    // past 23
  kMinutes,  // past 59
  kSeconds,  // past 59
  kFrames,   // as many as a second holds at the project's rate, or more
  kSkipped,  // a label drop-frame numbering skips (00:01:00;00)
};

// The fault of a refused entry and the timecode it lies in, if any.
struct BatchListEntryRefusal {
  BatchListEntryFault fault = BatchListEntryFault::kNone;
  bool atOut = false;    // the out point's, else the in point's
  std::string timecode;  // as written
  short fps = 0;         // the rate it was read at
};

struct BatchListResult {
  long error = 0;     // 0, kErrBatchListFormat
  int errorLine = 0;  // the line that was refused, from 1
  BatchListProblem problem = BatchListProblem::kNone;
  BatchListEntryRefusal entry;  // why, for kEntry
  int declared = 0;   // the header's count
  std::vector<BatchListEntry> entries;  // those read before any error
};

// The nine track-selection labels (strings 24637..24645).
std::vector<std::string> LoadTrackSelectionLabels();

// Reads a batch list's bytes; timecodes at fps frames a second.
BatchListResult ParseBatchList(const std::string& bytes, const std::vector<std::string>& labels,
                               short fps);

// Where and why a list was refused.
struct BatchListRefusal {
  int line = 0;
  BatchListProblem problem = BatchListProblem::kNone;
  // The lines of the entries left out because their out point is not after
  // their in point (the others are logged).
  std::vector<int> outNotAfterIn;
  BatchListEntryRefusal entry;  // why, for kEntry
};

// Told the fraction of the entries added so far; answers false to stop.
using BatchListProgress = std::function<bool(double fraction)>;

// Reads the file and adds a logged clip for every entry whose in is before
// its out (the lines of the others are put in the refusal), to the current
// bin, as one action of the bin (its windows are redrawn once, at the end).
// All or nothing: a list refused at a line, or whose clips the bin's grid
// cannot all hold, adds no clip; only those added before the progress said
// stop stay. Answers 0, kErrFileAccess, kErrBatchListFormat (with the
// refusal), kErrBatchListBinFull (with the line of the first entry that
// found no place) or userCanceledErr.
long ImportBatchList(NLProjectEditor& editor, const std::string& path,
                     BatchListRefusal* refusal = nullptr, const BatchListProgress& progress = {});

// The words that tell the user why the list of that file name was refused:
// the file, the line, what is wrong there and what the format wants.
std::string BatchListRefusalText(const std::string& fileName, const BatchListRefusal& refusal);

// The words that tell the user which entries of that file name were left
// out for an out point not after the in point; "" when none was.
std::string BatchListLeftOutText(const std::string& fileName, const BatchListRefusal& refusal);
