#pragma once
// Batch lists: text files of logged tape ranges (clip name, reel, in and out
// timecodes, track selection, comment), read into logged clips of the
// project's current bin. Two versions, told apart by their first line.
#include <cstdint>
#include <string>
#include <vector>

#include "model/ModelErrors.h"

class NLProjectEditor;

// A batch list that cannot be opened, read or written fails with
// kErrFileAccess (model/ModelErrors.h); one that is no batch list with
// kErrBatchListFormat.
constexpr long kErrBatchListFormat = 3201;

struct BatchListEntry {
  std::string name, reel, comment;
  long in = 0, out = 0;  // frames
  bool dropFrame = false;
  bool video = true;
  int audioKind = 1;   // 0 no sound, 1 two channels, 2 four
  int labelIndex = 0;  // 1..9; 0 when the token matched no label
  int line = 0;        // where the entry starts, from 1
};

struct BatchListResult {
  long error = 0;     // 0, kErrBatchListFormat
  int errorLine = 0;  // the line that was refused, from 1
  int declared = 0;   // the header's count
  std::vector<BatchListEntry> entries;  // those read before any error
};

// The nine track-selection labels (strings 24637..24645).
std::vector<std::string> LoadTrackSelectionLabels();

// Reads a batch list's bytes; timecodes at fps frames a second.
BatchListResult ParseBatchList(const std::string& bytes, const std::vector<std::string>& labels,
                               short fps);

// Reads the file and adds a logged clip for every entry whose in is before
// its out, to the current bin; entries read before a damaged line stay.
// Answers 0, kErrFileAccess or kErrBatchListFormat (with the line).
long ImportBatchList(NLProjectEditor& editor, const std::string& path, int* errorLine = nullptr);
