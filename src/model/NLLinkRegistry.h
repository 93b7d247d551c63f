#pragma once
// Links between components captured or placed together (the video and the
// audio of one piece of media): they share a link id, and the editor moves,
// trims, slips and slides them together. The document owns one registry.
#include <cstdint>
#include <cstddef>
#include <map>

class NLComponent;
class NLTrackLookup;

struct LinkID {
  uint32_t first = 0;
  uint32_t second = 0;
  bool IsZero() const { return first == 0 && second == 0; }
  friend bool operator==(const LinkID&, const LinkID&) = default;
  friend bool operator<(const LinkID& a, const LinkID& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  }
};

class NLLinkRegistry {
 public:
  using Map = std::multimap<LinkID, NLComponent*>;

  // False for an unlinked component; true when requirePlaced is false;
  // else whether another component of the id has an owner.
  bool HasLinkedPartner(const NLComponent* component, bool requirePlaced) const;
  // An id no component holds; seeded from the clock.
  LinkID MakeNewLinkID() const;
  // Moves the component to the id (and stores the id in it).
  void Register(const LinkID& id, NLComponent* component);
  void Unregister(NLComponent* component);
  // Dissolves every id that only one component holds.
  void RemoveUnpairedLinks();
  size_t CountEntries() const { return map_.size(); }
  const Map& Entries() const { return map_; }

 private:
  Map map_;
};

// New ids for the copies of one paste, copy or split: every copy of one
// linked group gets the same new id.
class NLLinkRemap {
 public:
  explicit NLLinkRemap(NLLinkRegistry& registry) : registry_(registry) {}
  void Relink(const NLComponent* source, NLComponent* target);

 private:
  NLLinkRegistry& registry_;
  std::map<LinkID, LinkID> map_;
};

// The placed partners of a component.
class NLLinkIterator {
 public:
  NLLinkIterator(const NLLinkRegistry& registry, NLComponent* start, bool skipStart);
  bool Next(NLComponent** component, int32_t* trackIndex, int32_t* filterTrackIndex);

 private:
  NLComponent* start_;
  bool skipStart_;
  bool firstCall_ = true;
  NLLinkRegistry::Map::const_iterator current_, end_;
};

// Limits of the linked edits of the composition editor. Partners come from an
// iterator on the clip without skipping it (only the clip itself when
// includeAll is false); their tracks from the editor's look-up. Every limit
// starts at 2,147,483,647.
bool AllLinkedClipsHaveNeighbours(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                  NLComponent* clip, bool includeAll);
void ComputeLinkedTrimLimitsAtHead(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                   NLComponent* clip, int32_t* earlier, int32_t* later,
                                   int32_t* gapBefore, int32_t* laterCopy, bool includeAll);
void ComputeLinkedTrimLimitsAtTail(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                                   NLComponent* clip, int32_t* shorter, int32_t* longer,
                                   int32_t* shorterCopy, int32_t* gapAfter, bool includeAll);
void ComputeLinkedSlipLimits(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                             NLComponent* clip, int32_t* earlier, int32_t* later, bool includeAll);
void ComputeLinkedSlideLimits(const NLLinkRegistry& registry, NLTrackLookup& tracks,
                              NLComponent* clip, int32_t* earlier, int32_t* later, bool includeAll);
