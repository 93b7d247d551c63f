/*
 * Keeps a multimap from link id to component, with the id also held in each component, and works
 * out how far a linked group can be trimmed, slipped or slid as one. Register and Unregister
 * change the map and the component together, since lookups start from the id the component holds.
 * The limit functions walk the group through NLLinkIterator, ask each partner's own track and keep
 * the smallest answer. The map holds plain pointers, so a component has to be unregistered before
 * it is destroyed.
 */
#include "model/NLLinkRegistry.h"

#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/NLMediaObject.h"
#include "model/NLSequence.h"
#include "model/ObjectFactory.h"
#include "model/NLClip.h"
#include "system/Clock.h"

#include <algorithm>
#include <climits>

bool NLLinkRegistry::HasLinkedPartner(const NLComponent* component, bool requirePlaced) const {
  const LinkID& id = component->GetLinkID();
  if (id.IsZero()) return false;
  if (!requirePlaced) return true;
  auto [first, last] = map_.equal_range(id);
  // The component finds itself under its own id and must not count as its own partner; having an
  // owner is what counts as placed.
  for (auto it = first; it != last; ++it)
    if (it->second != component && it->second->GetOwner()) return true;
  return false;
}

// The id is not reserved: until it is registered, another call at the same clock reading can
// return it again. Taken ids are stepped past, so with (100, 7) and (100, 8) in the map a reading
// of (100, 7) gives (100, 9).
LinkID NLLinkRegistry::MakeNewLinkID() const {
  sys::Clock* clock = sys::CurrentClock();
  LinkID id{uint32_t(clock->WallSeconds()), clock->Milliseconds()};
  // A zero id means unlinked, so (0, 0) becomes (0, 1).
  if (id.IsZero()) id.second = 1;
  while (map_.count(id) || id.IsZero()) ++id.second;
  return id;
}

// Leaves the earlier group first, while the component still holds the id its old entry is filed
// under. The new id must not be zero, because Unregister takes zero as unlinked and would leave
// the entry behind.
void NLLinkRegistry::Register(const LinkID& id, NLComponent* component) {
  Unregister(component);
  map_.emplace(id, component);
  component->SetLinkID(id);
}

void NLLinkRegistry::Unregister(NLComponent* component) {
  const LinkID id = component->GetLinkID();
  if (id.IsZero()) return;
  auto [first, last] = map_.equal_range(id);
  for (auto it = first; it != last; ++it)
    if (it->second == component) {
      // The erase invalidates the iterator, so the loop has to stop here.
      map_.erase(it);
      break;
    }
  // Cleared even when no entry matched, so the component ends up unlinked in either case.
  component->SetLinkID(LinkID{});
}

void NLLinkRegistry::RemoveUnpairedLinks() {
  for (auto it = map_.begin(); it != map_.end();) {
    // Taken before the erase, which in a multimap leaves other iterators valid. A group has one
    // member when the entry after its first is already this boundary: of the entries A, A, B only
    // B is dissolved.
    auto next = map_.upper_bound(it->first);
    if (std::next(it) == next) {
      it->second->SetLinkID(LinkID{});
      map_.erase(it);
    }
    it = next;
  }
}

void NLLinkRemap::Relink(const NLComponent* source, NLComponent* target) {
  const LinkID& old = source->GetLinkID();
  // An unlinked source leaves the target's link as it is.
  if (old.IsZero()) return;
  auto found = map_.find(old);
  // A second member of the same old group finds the id noted for the first. A fresh id has to be
  // registered before another one is asked for, as making it reserves nothing.
  LinkID id = found != map_.end() ? found->second : registry_.MakeNewLinkID();
  if (found == map_.end()) map_.emplace(old, id);
  registry_.Register(id, target);
}

NLLinkIterator::NLLinkIterator(const NLLinkRegistry& registry, NLComponent* start, bool skipStart)
    : start_(start), skipStart_(skipStart) {
  std::tie(current_, end_) = registry.Entries().equal_range(start->GetLinkID());
  // Zero is no group, so the range is emptied.
  if (start->GetLinkID().IsZero()) current_ = end_;
}

bool NLLinkIterator::Next(NLComponent** component, int32_t* trackIndex, int32_t* filterTrackIndex) {
  NLComponent* found = nullptr;
  // The step still runs after a hit, so current_ already stands past the returned entry. The
  // caller may unregister the returned component, but not the one that comes next.
  for (; current_ != end_ && !found; ++current_) {
    NLComponent* candidate = current_->second;
    if (candidate->GetOwner() && !(skipStart_ && candidate == start_)) found = candidate;
  }
  // Without skipStart the first call yields at least the start component, even an unplaced one. If
  // a partner is placed and the start is not, the start is not returned.
  if (!found && firstCall_ && !skipStart_) found = start_;
  firstCall_ = false;
  if (!found) return false;
  *component = found;
  if (trackIndex) *trackIndex = found->GetTrackIndex();
  if (filterTrackIndex) *filterTrackIndex = found->GetEnclosingFilterTrackIndex();
  return true;
}

namespace {

// Calls `visit(partner, track)` for every partner the linked edits consider.
template <class Visit>
void ForPartners(const NLLinkRegistry& registry, NLTrackLookup& tracks, NLComponent* clip,
                 bool includeAll, Visit visit) {
  NLLinkIterator it(registry, clip, false);
  NLComponent* partner = nullptr;
  int32_t trackIndex = 0, filterIndex = 0;
  while (it.Next(&partner, &trackIndex, &filterIndex)) {
    if (!includeAll && partner != clip) continue;
    // The owner is used when the look-up gives no sequence. A partner with neither is not visited
    // and so sets no limit.
    auto* track = dynamic_cast<NLSequence*>(tracks.FindTrack(trackIndex, filterIndex));
    if (!track) track = dynamic_cast<NLSequence*>(partner->GetOwner());
    if (track) visit(partner, *track);
    if (!includeAll) break;
  }
}

int32_t ExtentLength(NLSequence& track, const NLComponent* component) {
  int32_t s = 0, e = 0;
  track.GetExtent(component, &s, &e);
  return e - s;
}

}  // namespace

bool AllLinkedClipsHaveNeighbours(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                  NLComponent* clip, bool includeAll) {
  // Stays true when no partner could be visited.
  bool all = true;
  ForPartners(registry, tracks, clip, includeAll, [&](NLComponent* p, NLSequence& track) {
    all = all && track.GetPreviousClip(p) && track.GetNextClip(p);
  });
  return all;
}

// Each result is the minimum over the visited partners: limits of 12 and 5 give 5. The gap is
// capped by the earlier limit at the end, so a gap of 20 beside that 5 also counts as 5.
void ComputeLinkedTrimLimitsAtHead(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                   NLComponent* clip, int32_t* earlier, int32_t* later,
                                   int32_t* gapBefore, int32_t* laterCopy, bool includeAll) {
  *earlier = *later = *gapBefore = INT32_MAX;
  ForPartners(registry, tracks, clip, includeAll, [&](NLComponent* p, NLSequence& track) {
    int32_t a = 0, b = 0;
    // The later limit is held to the extent less one as well, so a clip of 24 can lose 23 at most
    // and keeps one unit.
    track.GetTrimLimitAtTail(p, &a, &b);
    *earlier = std::min(*earlier, a);
    *later = std::min(*later, std::min(b, ExtentLength(track, p) - 1));
    // Only a gap directly before the partner counts; a clip there, or nothing, brings the result
    // for the whole group to 0.
    NLComponent* previous = track.GetPreviousComponent(p);
    *gapBefore =
        std::min(*gapBefore, previous && track.IsGap(previous) ? ExtentLength(track, previous) : 0);
  });
  *gapBefore = std::min(*gapBefore, *earlier);
  *laterCopy = *later;
}

void ComputeLinkedTrimLimitsAtTail(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                   NLComponent* clip, int32_t* shorter, int32_t* longer,
                                   int32_t* shorterCopy, int32_t* gapAfter, bool includeAll) {
  *shorter = *longer = *gapAfter = INT32_MAX;
  ForPartners(registry, tracks, clip, includeAll, [&](NLComponent* p, NLSequence& track) {
    int32_t a = 0, b = 0;
    // Mirror of the head: the first value bounds shortening, again leaving one unit, and the
    // second bounds lengthening.
    track.GetTrimLimitAtHead(p, &a, &b);
    *shorter = std::min(*shorter, std::min(a, ExtentLength(track, p) - 1));
    *longer = std::min(*longer, b);
    NLComponent* next = track.GetNextComponent(p);
    *gapAfter = std::min(*gapAfter, next && track.IsGap(next) ? ExtentLength(track, next) : 0);
  });
  *shorterCopy = *shorter;
  *gapAfter = std::min(*gapAfter, *longer);
}

namespace {
// Room in the media before the in point and after the out point of a clip
// with a media object, in the counts of the component on the row (the clip
// itself or its play-rate wrapper, whose range follows its input's); false
// without one.
bool MediaRoom(NLComponent* component, int32_t* before, int32_t* after) {
  NLSourceClip* clip = GetSourceClip(component);
  NLMediaObject* media = clip ? clip->GetMediaObject() : nullptr;
  if (!media) return false;
  // With media from 100 for 200 counts and a clip at 130 for 50, there are 30 before it and 300 -
  // 180 = 120 after it.
  const int32_t physStart = component->GetPhysStart();
  *before = component->GetStart() - physStart;
  *after = physStart + component->GetPhysLength() -
           (component->GetStart() + component->GetLengthCount());
  return true;
}
}  // namespace

void ComputeLinkedSlipLimits(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                             NLComponent* clip, int32_t* earlier, int32_t* later, bool includeAll) {
  *earlier = *later = INT32_MAX;
  ForPartners(registry, tracks, clip, includeAll, [&](NLComponent* p, NLSequence&) {
    int32_t before = 0, after = 0;
    // Partners without a media object set no limit.
    if (MediaRoom(p, &before, &after)) {
      *earlier = std::min(*earlier, before);
      *later = std::min(*later, after);
    }
  });
}

void ComputeLinkedSlideLimits(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                              NLComponent* clip, int32_t* earlier, int32_t* later,
                              bool includeAll) {
  *earlier = *later = INT32_MAX;
  ForPartners(registry, tracks, clip, includeAll, [&](NLComponent* p, NLSequence& track) {
    NLComponent* previous = track.GetPreviousClip(p);
    NLComponent* next = track.GetNextClip(p);
    // Leaves only this visit: a partner that lacks a neighbour is passed over and the others still
    // count.
    if (!previous || !next) return;
    int32_t before = 0, after = 0;
    *earlier = std::min(*earlier, ExtentLength(track, previous) - 1);
    // Sliding earlier shortens the previous clip and uses media before the next clip's in point,
    // so the smaller room wins: a previous clip of 40 and 12 counts of media give 12. Sliding
    // later swaps the two roles.
    if (MediaRoom(next, &before, &after)) *earlier = std::min(*earlier, before);
    *later = std::min(*later, ExtentLength(track, next) - 1);
    if (MediaRoom(previous, &before, &after)) *later = std::min(*later, after);
  });
}
