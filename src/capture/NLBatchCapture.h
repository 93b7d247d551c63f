#pragma once
// Batch capture: the logged clips of a list, in tape order, each cued and
// captured from its in to its out with handles, its movie named after the
// clip and linked to it. The user is asked for each tape in turn.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NLMediaObject;
class NLProjectEditor;
class NLRecordDocDV;
class NLLogFile;
class NLCaptureStatus;

// Answers to a tape request.
enum NLTapeAnswer : int { kTapeInserted = 1, kTapeEndBatch = 2, kTapeSkip = 3 };

struct NLBatchOptions {
  int32_t handles = 0;  // frames captured before and after each clip
  // One of NLTapeAnswer; by default the user is asked in a message box.
  std::function<int(const std::string& tape)> requestTape;
  NLLogFile* log = nullptr;
  NLCaptureStatus* status = nullptr;  // what the progress dialog shows, kept up to date
  std::function<void()> statusChanged;
};

struct NLBatchSummary {
  int captured = 0, failed = 0, skipped = 0;
  // Each clip not captured and why, in the batch's order, as its log row says.
  struct Missed {
    std::string clip, why;
  };
  std::vector<Missed> notCaptured;
  // Clips captured with a word for the user (the channels a four-channel
  // tape's sound gave), in the batch's order.
  std::vector<Missed> notes;
  bool stopped = false;   // by the user, or a full disk
  std::vector<std::string> tapesRequested;
  std::string totals;  // "captured of clips (percent)"
};

// The clips a batch takes, by scope: 1 the attached clips of every bin,
// 2 the current bin's, 3 every bin's, 4 the selection given.
enum NLBatchScope : int { kBatchAttached = 1, kBatchCurrentBin = 2, kBatchAllBins = 3,
                          kBatchSelection = 4 };
std::vector<NLMediaObject*> CollectBatchClips(NLProjectEditor& editor, int scope,
                                              const std::vector<NLMediaObject*>& selection);

// The clips needing media (logged, with no media yet, each once) taken in
// order of (tape, start).
NLBatchSummary BatchCapture(NLProjectEditor& editor, NLRecordDocDV& doc,
                            const std::vector<NLMediaObject*>& clips, const NLBatchOptions& options);
