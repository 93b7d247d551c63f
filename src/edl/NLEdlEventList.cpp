#include "edl/NLEdlEventList.h"

#include "base/Assert.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

constexpr int kTieComparisons = 5;

bool IsBlack(const NLEdlEvent& e) { return !std::strcmp(e.GetObjectName(), "BL"); }

bool IsAudio(const NLEdlEvent& e, int32_t channel) {
  return e.GetChannelKind() == kEdlAudio && e.GetChannels() == channel;
}

}  // namespace

bool NLEdlEventList::IsBefore(const NLEdlEvent& added, const NLEdlEvent& other) {
  if (added.GetChannelKind() == other.GetChannelKind() &&
      added.GetChannels() == other.GetChannels() &&
      added.GetEventNumber() == other.GetEventNumber() && added.GetTransitionLength() == 0 &&
      other.GetTransitionLength() != 0)
    return true;
  if (added.GetChannelKind() == kEdlVideo && other.GetChannelKind() == kEdlAudio) return true;
  return added.GetChannelKind() == kEdlAudio && other.GetChannelKind() == kEdlAudio &&
         added.GetChannels() < other.GetChannels();
}

void NLEdlEventList::InsertSorted(std::unique_ptr<NLEdlEvent> event) {
  const int32_t in = event->GetRecordIn();
  // Events mostly arrive in order: the end is the usual place.
  if (events_.empty() || events_.back()->GetRecordIn() < in) {
    events_.push_back(std::move(event));
    return;
  }
  auto at = std::lower_bound(events_.begin(), events_.end(), in,
                             [](const auto& e, int32_t t) { return e->GetRecordIn() < t; });
  // Equal record ins: in front of the first it sorts before, else after the
  // events of that time (the comparisons stop after five of them).
  int compared = 0;
  while (at != events_.end() && (*at)->GetRecordIn() == in) {
    if (compared < kTieComparisons && IsBefore(*event, **at)) break;
    ++compared;
    ++at;
  }
  events_.insert(at, std::move(event));
}

void NLEdlEventList::MergeSortedRuns(std::vector<NLEdlEventList>& runs) {
  std::vector<size_t> next(runs.size(), 0);
  size_t total = 0;
  for (auto& run : runs) total += run.events_.size();
  const size_t before = events_.size();
  events_.reserve(before + total);
  for (;;) {
    // The run whose head sorts first: the smallest record in; among equal
    // ones an earlier run keeps its place unless a later one sorts before.
    int best = -1;
    for (size_t r = 0; r < runs.size(); ++r) {
      if (next[r] >= runs[r].events_.size()) continue;
      const NLEdlEvent& head = *runs[r].events_[next[r]];
      if (best < 0) {
        best = int(r);
        continue;
      }
      const NLEdlEvent& bestHead = *runs[size_t(best)].events_[next[size_t(best)]];
      if (head.GetRecordIn() < bestHead.GetRecordIn() ||
          (head.GetRecordIn() == bestHead.GetRecordIn() && IsBefore(head, bestHead)))
        best = int(r);
    }
    if (best < 0) break;
    events_.push_back(std::move(runs[size_t(best)].events_[next[size_t(best)]++]));
  }
  MQ_ASSERT(events_.size() == before + total);  // every run taken whole
  for (auto& run : runs) run.events_.clear();
}

void NLEdlEventList::MergeBlack() {
  if (events_.size() < 2) return;
  size_t kept = 0;
  for (size_t i = 1; i < events_.size(); ++i) {
    NLEdlEvent& a = *events_[kept];
    NLEdlEvent& b = *events_[i];
    // Only black cuts join: a line without source material belongs to the
    // transition after it.
    if (IsBlack(a) && IsBlack(b) && a.ClassifyEvent() == kEdlClassCut &&
        b.ClassifyEvent() == kEdlClassCut && a.GetChannelKind() == b.GetChannelKind() &&
        a.GetChannels() == b.GetChannels() && b.GetRecordIn() == a.GetRecordOut() &&
        a.GetSourceIn() == 0 && b.GetSourceIn() == 0 &&
        a.GetTransitionLength() == b.GetTransitionLength()) {
      a.SetSourceRange(a.GetSourceIn(), a.GetSourceOut() + b.GetSourceOut());
      a.SetRecordRange(a.GetRecordIn(), b.GetRecordOut());
      events_[i].reset();
      continue;
    }
    events_[++kept] = std::move(events_[i]);
  }
  MQ_ASSERT(kept < events_.size());
  events_.resize(kept + 1);
}

int32_t NLEdlEventList::ChannelMergeCode(const NLEdlEvent& first, const NLEdlEvent& second,
                                         int kind) {
  if (kind < 1 || kind > 6) return kEdlNoMerge;
  const uint16_t a = first.GetChannelKind();
  if (a == kEdlVideo && IsAudio(second, 1)) return kEdlVideoA1;
  if (a == kEdlVideo && IsAudio(second, 2)) return kEdlVideoA2;
  if (IsAudio(first, 1) && IsAudio(second, 2)) return kEdlA1A2;
  if (a == kEdlVideoA1 && IsAudio(second, 2)) return kEdlVideoA1A2;
  if (kind == 3) {
    if (a == kEdlVideoA1A2 && IsAudio(second, 3)) return kEdlVideoA1A2A3;
    if (a == kEdlVideoA1A2A3 && IsAudio(second, 4)) return kEdlVideoA1A2A3A4;
  }
  return kEdlNoMerge;
}

bool NLEdlEventList::CanMerge(const NLEdlEvent& a, const NLEdlEvent& b, int kind) {
  return a.GetRecordIn() == b.GetRecordIn() && a.GetRecordOut() == b.GetRecordOut() &&
         a.GetSourceIn() == b.GetSourceIn() && a.GetSourceOut() == b.GetSourceOut() &&
         !std::strcmp(a.GetObjectName(), b.GetObjectName()) &&
         ChannelMergeCode(a, b, kind) != kEdlNoMerge &&
         a.GetTransitionLength() == b.GetTransitionLength();
}

void NLEdlEventList::MergeChannels(int kind) {
  // The pass looks at most five events ahead of the one it examines, and
  // removes only among those: the examined event and its window live in a
  // deque, the finished ones move to the output.
  std::vector<std::unique_ptr<NLEdlEvent>> done;
  done.reserve(events_.size());
  std::deque<std::unique_ptr<NLEdlEvent>> rest(std::make_move_iterator(events_.begin()),
                                               std::make_move_iterator(events_.end()));
  events_.clear();
  auto mergesWith = [&](size_t k) {
    const NLEdlEvent& a = *rest[0];
    int c = a.ClassifyEvent();
    return (c == kEdlClassCut || c == kEdlClassSplit) && CanMerge(a, *rest[k], kind);
  };
  auto pairMerges = [&](size_t c, size_t d) {
    if (d >= rest.size()) return false;
    NLEdlEvent &a = *rest[0], &b = *rest[1];
    if (!CanMerge(a, *rest[c], kind) || !CanMerge(b, *rest[d], kind)) return false;
    int32_t code = ChannelMergeCode(a, *rest[c], kind);
    if (code != ChannelMergeCode(b, *rest[d], kind)) return false;
    a.SetChannelInfo(uint16_t(code), 0);
    b.SetChannelInfo(uint16_t(code), 0);
    rest.erase(rest.begin() + ptrdiff_t(d));
    rest.erase(rest.begin() + ptrdiff_t(c));
    return true;
  };
  while (rest.size() > 1) {
    NLEdlEvent& a = *rest[0];
    if (mergesWith(1)) {
      a.SetChannelInfo(uint16_t(ChannelMergeCode(a, *rest[1], kind)), 0);
      rest.erase(rest.begin() + 1);
      continue;
    }
    // The third event, unless it is the list's last.
    if (rest.size() > 3 && mergesWith(2)) {
      a.SetChannelInfo(uint16_t(ChannelMergeCode(a, *rest[2], kind)), 0);
      rest.erase(rest.begin() + 2);
      continue;
    }
    if (a.ClassifyEvent() == kEdlClassNoSource && rest[1]->ClassifyEvent() == kEdlClassTransition &&
        (pairMerges(2, 3) || pairMerges(4, 5)))
      continue;
    done.push_back(std::move(rest.front()));
    rest.pop_front();
  }
  for (auto& e : rest) done.push_back(std::move(e));
  events_ = std::move(done);
  SplitPass();
}

bool NLEdlEventList::IsSplitPair(const NLEdlEvent& x, const NLEdlEvent& y) {
  if (x.ClassifyEvent() != kEdlClassCut || y.ClassifyEvent() != kEdlClassCut) return false;
  if (x.GetRecordOut() != y.GetRecordOut() || x.GetSourceOut() != y.GetSourceOut() ||
      std::strcmp(x.GetObjectName(), y.GetObjectName()))
    return false;
  auto audio = [](const NLEdlEvent& e) {
    return IsAudio(e, 1) || IsAudio(e, 2) || e.GetChannelKind() == kEdlA1A2;
  };
  return (x.GetChannelKind() == kEdlVideo && audio(y)) ||
         (y.GetChannelKind() == kEdlVideo && audio(x));
}

void NLEdlEventList::SplitPass() {
  const size_t count = events_.size();
  for (size_t i = 0; i + 1 < count; ++i) {
    NLEdlEvent& x = *events_[i];
    uint16_t kind = x.GetChannelKind();
    if ((kind != kEdlVideo && kind != kEdlAudio && kind != kEdlA1A2) ||
        x.ClassifyEvent() != kEdlClassCut)
      continue;
    // A partner ends with x, so it starts no later than x ends: the list is
    // in record-in order, and the scan stops past that.
    for (size_t j = i + 1; j < events_.size(); ++j) {
      NLEdlEvent& y = *events_[j];
      if (y.GetRecordIn() > x.GetRecordOut()) break;
      if (!IsSplitPair(x, y)) continue;
      x.SetTransitionLength(y.GetSourceIn() - x.GetSourceIn());
      x.SetEditType("SPLIT");
      std::rotate(events_.begin() + ptrdiff_t(i + 1), events_.begin() + ptrdiff_t(j),
                  events_.begin() + ptrdiff_t(j + 1));
      break;
    }
  }
}

void NLEdlEventList::Renumber(int32_t n) {
  for (size_t i = 0; i < events_.size(); ++i) {
    NLEdlEvent& e = *events_[i];
    e.SetEventNumber(n);
    int c = e.ClassifyEvent();
    // The outgoing line of a transition and a split's first line share
    // their number with the line after them.
    if (c != kEdlClassNoSource && c != kEdlClassSplit) ++n;
  }
}

void NLEdlEventList::BuildBRoll(NLEdlEventList* bRoll, int32_t tapeStart) {
  for (size_t i = 0; i + 1 < events_.size(); ++i) {
    NLEdlEvent& a = *events_[i];
    NLEdlEvent& b = *events_[i + 1];
    if (a.ClassifyEvent() != kEdlClassNoSource || b.ClassifyEvent() != kEdlClassTransition ||
        std::strcmp(a.GetObjectName(), b.GetObjectName()))
      continue;
    NLEdlEventRecord record;
    b.GetAll(&record);
    auto copy = std::make_unique<NLEdlEvent>(uint8_t(record.dropFrame), record.eventNumber, record);
    copy->SetEditType("C");
    copy->SetTransitionLength(0);
    // The head handle stops at the start of the tape: a source time before
    // it does not exist. The record range stays as long as the source's.
    const int32_t in = std::max(b.GetSourceIn() - kEdlBRollHandle, 0);
    const int32_t out = b.GetSourceOut() + kEdlBRollHandle;
    const int32_t length = out - in;
    copy->SetSourceRange(in, out);
    copy->SetRecordRange(tapeStart, tapeStart + length);
    tapeStart += length;
    bRoll->Append(std::move(copy));
    b.SetObjectName("BROLL");
  }
}
