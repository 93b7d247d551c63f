#pragma once
// The events of one edit decision list in the order they are written, and
// the passes that clean a freshly built list: joining black, merging the
// events of several channels into one, pairing split edits, numbering, and
// copying the B side of same-reel transitions to a B-roll list.
//
// Every pass runs in time linear in the list (the builder makes lists of
// many thousands of events).
#include <cstdint>
#include <memory>
#include <vector>

#include "edl/NLEdlEvent.h"

constexpr int32_t kEdlNoMerge = -100;
constexpr int32_t kEdlBRollHandle = 300;  // frames of handle on each side

class NLEdlEventList {
 public:
  int32_t Count() const { return int32_t(events_.size()); }
  // 1-based, as the list's users count.
  NLEdlEvent* Get(int32_t n) const { return events_[size_t(n - 1)].get(); }
  bool GetDropFrame() const { return dropFrame_; }
  void SetDropFrame(bool flag) { dropFrame_ = flag; }

  void Append(std::unique_ptr<NLEdlEvent> event) { events_.push_back(std::move(event)); }
  // Ordered by record in; among equal record ins IsBefore decides, looking
  // at no more than five of them.
  void InsertSorted(std::unique_ptr<NLEdlEvent> event);
  // Whether the new event sorts before the other of the same record in.
  static bool IsBefore(const NLEdlEvent& added, const NLEdlEvent& other);
  // Takes the events of other lists, each already in order, into this
  // (empty) list in the order InsertSorted would have given them.
  void MergeSortedRuns(std::vector<NLEdlEventList>& runs);

  // Joins black cuts that follow each other on one channel.
  void MergeBlack();
  // The channel code of the two written as one, kEdlNoMerge when the
  // format cannot write them as one.
  static int32_t ChannelMergeCode(const NLEdlEvent& first, const NLEdlEvent& second,
                                  int formatKind);
  static bool CanMerge(const NLEdlEvent& first, const NLEdlEvent& second, int formatKind);
  void MergeChannels(int formatKind);
  static bool IsSplitPair(const NLEdlEvent& first, const NLEdlEvent& second);
  void Renumber(int32_t firstNumber);
  // Copies the transition lines of same-reel transitions into bRoll with
  // handles, placed one after the other from tapeStart; the main list's
  // lines then name reel "BROLL".
  void BuildBRoll(NLEdlEventList* bRoll, int32_t tapeStart);

 private:
  void SplitPass();

  std::vector<std::unique_ptr<NLEdlEvent>> events_;
  bool dropFrame_ = false;
};
