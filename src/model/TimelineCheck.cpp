/*
 * Walks a composition and collects one line of text for each structural rule it breaks, changing
 * nothing in it. RowChecker takes one row at a time, adding faults to a shared list and the items
 * it meets to a shared set of placed components. FindTimelineFaults walks the rows first, because
 * the link check that follows compares the registry with that finished set. The debug entry point
 * prints the joined faults before it asserts.
 */
#include "model/TimelineCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "model/NLLinkRegistry.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "base/Assert.h"

namespace {

// A transition's count in a neighbour's rate, as the transition converts it
// when it sets the neighbour's offsets.
int32_t InRate(int32_t count, const EditRate& from, const EditRate& to) {
  // ConvertTimeRate rewrites the value in place, so it works on a local copy.
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

// One checker serves all the rows of a walk: the prefix and item number are set anew for each row,
// while faults and placed items build up across rows. Both containers belong to the caller and
// must outlive the checker.
class RowChecker {
 public:
  RowChecker(std::vector<std::string>& faults, std::set<const NLComponent*>& placed)
      : faults_(faults), placed_(placed) {}

  void Check(const NLSequence& row, const EditRate& trackRate, int32_t track, int32_t r) {
    prefix_ = "track " + std::to_string(track) + " row " + std::to_string(r);
    // Runs before the item loop, while the item number is still 0, so the fault names the row as a
    // whole.
    if (!EditRatesEqual(&row.GetEditRate(), &trackRate))
      Fault("", "counts at " + Rate(row.GetEditRate()) + ", its track at " + Rate(trackRate));
    // Only media rows get the neighbour rules; effect rows are checked for owner, rates, lengths
    // and positions.
    const bool media = dynamic_cast<const NLMediaTrack*>(&row) != nullptr;
    int32_t position = 0;
    for (int32_t n = 1; n <= row.CountComponents(); ++n) {
      const NLComponent* item = row.GetNthComponent(n);
      item_ = n;
      // Recorded before the checks, so a faulty item still takes part in the link check.
      placed_.insert(item);
      if (item->GetOwner() != &row) Fault("", "is owned by another object");
      if (!EditRatesEqual(&item->GetEditRate(), &row.GetEditRate()))
        Fault("", "counts at " + Rate(item->GetEditRate()) + " in a row at " +
                      Rate(row.GetEditRate()));
      if (item->GetLengthCount() < 0)
        Fault("", "has a negative length " + std::to_string(item->GetLengthCount()));
      if (item->GetEffectiveLengthCount() < 0)
        Fault("", "has a negative effective length " +
                      std::to_string(item->GetEffectiveLengthCount()));
      // The expected position is the sum of the effective lengths so far: items of 10, 5 and 20
      // must be cached at 0, 10 and 15, in a row 35 long.
      if (item->GetCachedPosition() != position)
        Fault("", "is cached at " + std::to_string(item->GetCachedPosition()) + ", placed at " +
                      std::to_string(position));
      // A negative length has been reported by now. Counting it as 0 keeps the expected position
      // from running backwards for the items after it.
      position += std::max(0, item->GetEffectiveLengthCount());
      if (media) CheckNeighbours(row, n, item);
    }
    // Back to 0 so that the length fault names the row and the next row starts without an item
    // number.
    item_ = 0;
    if (row.GetLength().count != position)
      Fault("", "is " + std::to_string(row.GetLength().count) + " long, its items sum to " +
                    std::to_string(position));
  }

 private:
  // A transition and the clips beside it agree: each side it names is the
  // item next to it, and that clip's offset is what the cut point asks.
  // A clip's offsets come only from the transitions beside it.
  void CheckNeighbours(const NLSequence& row, int32_t n, const NLComponent* item) {
    // Components are numbered from 1, so the first has no neighbour before it and the last none
    // after it; a missing neighbour is null.
    const NLComponent* before = n > 1 ? row.GetNthComponent(n - 1) : nullptr;
    const NLComponent* after = n < row.CountComponents() ? row.GetNthComponent(n + 1) : nullptr;
    if (auto* t = dynamic_cast<const NLTransition*>(item)) {
      if (t->GetCutPoint() < 0 || t->GetCutPoint() > t->GetLengthCount())
        Fault("", "cuts at " + std::to_string(t->GetCutPoint()) + " of " +
                      std::to_string(t->GetLengthCount()));
      // A side left null is accepted. A side that names a clip elsewhere gets the wrong-neighbour
      // fault alone, as its offset is compared only when it really is the neighbour.
      const NLComponent* out = t->GetOutgoingClip();
      const NLComponent* in = t->GetIncomingClip();
      if (out && out != before) Fault("", "names an outgoing clip that is not before it");
      if (in && in != after) Fault("", "names an incoming clip that is not after it");
      // An end offset is negative when the clip ends early, hence the sign change: with equal
      // rates, a cut point of 4 asks for an end offset of -4.
      if (out && out == before &&
          out->GetEffEndOff() != -InRate(t->GetCutPoint(), t->GetEditRate(), out->GetEditRate()))
        Fault("", "takes " + std::to_string(t->GetCutPoint()) +
                      " from the clip before it, which gives " +
                      std::to_string(-out->GetEffEndOff()));
      if (in && in == after &&
          in->GetEffStartOff() !=
              InRate(t->GetLengthAfterCut(), t->GetEditRate(), in->GetEditRate()))
        Fault("", "takes " + std::to_string(t->GetLengthAfterCut()) +
                      " from the clip after it, which gives " +
                      std::to_string(in->GetEffStartOff()));
      return;
    }
    // A dynamic_cast of null gives null, so a missing neighbour and one that is no transition are
    // treated alike.
    auto* previous = dynamic_cast<const NLTransition*>(before);
    auto* next = dynamic_cast<const NLTransition*>(after);
    // Standing beside a transition is not enough to explain an offset: the transition must also
    // name this item as its clip on that side.
    if (item->GetEffStartOff() != 0 && !(previous && previous->GetIncomingClip() == item))
      Fault("", "starts " + std::to_string(item->GetEffStartOff()) +
                    " late with no transition before it");
    if (item->GetEffEndOff() != 0 && !(next && next->GetOutgoingClip() == item))
      Fault("", "ends " + std::to_string(-item->GetEffEndOff()) +
                    " early with no transition after it");
  }

  static std::string Rate(const EditRate& rate) {
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
  }
  void Fault(const std::string&, const std::string& what) {
    // Item 0 stands for the row itself, so the text reads "track 2 row 0: ..." with no item
    // number.
    faults_.push_back(prefix_ + (item_ ? " item " + std::to_string(item_) : std::string()) + ": " +
                      what);
  }

  std::vector<std::string>& faults_;
  std::set<const NLComponent*>& placed_;
  std::string prefix_;
  int32_t item_ = 0;
};

}  // namespace

// Rates are compared level by level: track with composition, row with track, item with row. A
// track at 25/1 in a 24/1 timeline whose rows and items are also at 25/1 therefore gives one
// fault, not one for each item.
std::vector<std::string> FindTimelineFaults(const NLNInputFilter& composition,
                                            const NLLinkRegistry* links) {
  std::vector<std::string> faults;
  std::set<const NLComponent*> placed;
  RowChecker rows(faults, placed);
  for (int32_t i = 1; i <= composition.CountTracks(); ++i) {
    // Row 0 is the media row, and its rate stands for the track's. A track without one is skipped
    // together with its other rows.
    const NLSequence* media = composition.GetTrackSequence(i, 0);
    if (!media) continue;
    const EditRate& rate = media->GetEditRate();
    if (!EditRatesEqual(&rate, &composition.GetEditRate()))
      faults.push_back("track " + std::to_string(i) + " counts at " +
                       std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator) +
                       " in a timeline at " + std::to_string(composition.GetEditRate().numerator) +
                       "/" + std::to_string(composition.GetEditRate().denominator));
    // The upper bound is included because the count leaves out row 0: a count of 2 visits rows 0,
    // 1 and 2.
    for (int32_t r = 0; r <= composition.GetTrackRowCount(i); ++r)
      if (const NLSequence* row = composition.GetTrackSequence(i, r)) rows.Check(*row, rate, i, r);
  }
  if (!links) return faults;
  // Every placed clip with a link id is found under it, and every placed
  // clip the registry holds carries the id it is held under.
  std::multimap<const NLComponent*, LinkID> registered;
  // Membership in the placed set is tested by pointer before the component is read. A component
  // held under several ids keeps an entry for each one.
  for (const auto& [id, component] : links->Entries()) {
    if (!placed.count(component)) continue;  // kept by an undo step, not on the timeline
    if (!(component->GetLinkID() == id))
      faults.push_back("a clip is linked under an id it does not carry");
    registered.emplace(component, id);
  }
  for (const NLComponent* component : placed) {
    if (component->GetLinkID().IsZero()) continue;
    auto [from, to] = registered.equal_range(component);
    bool found = false;
    // One matching entry is enough. A clip held only under a wrong id is reported twice, above for
    // the mismatch and here as missing.
    for (auto it = from; it != to; ++it) found |= it->second == component->GetLinkID();
    if (!found) faults.push_back("a linked clip is missing from the links");
  }
  return faults;
}

// Each fault opens with its own line break, so the text can follow a colon directly, and no faults
// give an empty text.
std::string DescribeTimelineFaults(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n  " + fault;
  return text;
}

#ifndef NDEBUG
void CheckTimelineInDebug(const NLNInputFilter& composition, const NLLinkRegistry* links,
                          const char* where) {
  std::vector<std::string> faults = FindTimelineFaults(composition, links);
  if (faults.empty()) return;
  std::fprintf(stderr, "the timeline is inconsistent after %s:%s\n", where,
               DescribeTimelineFaults(faults).c_str());
  // The list is not empty here, so the assertion fails; the report is printed first so that it is
  // out before the program stops.
  MQ_ASSERT(faults.empty());
}
#endif
