/*
 * Moves frames between a bus and the library through rings of registered regions. Register gathers
 * regions, NewSet makes a set of them, SetupForXfer gives the set a direction, and Start lets
 * Running find it. The library's side is BufferOut and BufferIn; the bus's side is Deliver and
 * TakeTransmit, one frame a call. The two sides meet in Region::state, which says whose turn it is
 * with the memory. Nothing here locks, so calls from several threads need a lock outside.
 */
#include "dv/IsoRing.h"

#include <algorithm>
#include <cstring>

namespace dv {

DVFWErr IsoRing::Register(void* frame, uint32_t size) {
  Region r;
  r.data = static_cast<uint8_t*>(frame);
  r.size = size;
  pending_.push_back(r);
  return kDVFWNoErr;
}

DVFWErr IsoRing::NewSet(bool pal, uint32_t* id) {
  if (pending_.empty()) return kDVFWRegionError;
  // A region belongs to one set at most: an older set over any of these goes.
  for (auto it = sets_.begin(); it != sets_.end();) {
    // Regions are matched by address alone; a different size does not make them different.
    const bool shares =
        std::any_of(it->second.regions.begin(), it->second.regions.end(), [&](const Region& old) {
          return std::any_of(pending_.begin(), pending_.end(),
                             [&](const Region& r) { return r.data == old.data; });
        });
    it = shares ? sets_.erase(it) : std::next(it);
  }
  *id = nextId_++;
  Set& set = sets_[*id];  // made in place: its shared words cannot move
  set.pal = pal;
  set.regions = std::move(pending_);
  set.shared.extraWords = 2;
  // A moved-from vector may hold anything, so it is emptied before the next Register adds to it.
  pending_.clear();
  return kDVFWNoErr;
}

IsoRing::Set* IsoRing::Find(uint32_t id) {
  auto it = sets_.find(id);
  return it == sets_.end() ? nullptr : &it->second;
}

void IsoRing::Clear() {
  pending_.clear();
  sets_.clear();
}

DVFWErr IsoRing::SetupForXfer(uint32_t id, uint32_t direction) {
  Set* s = Find(id);
  if (!s) return kDVFWBadSetOrToken;
  s->running = false;
  s->direction = int(direction);
  // Tokens still out from before are refused by BufferIn after this, since their regions are no
  // longer Out.
  for (Region& r : s->regions) r.state = Region::Free;
  s->fillNext = s->readNext = s->txNext = 0;
  s->queued.clear();
  return kDVFWNoErr;
}

DVFWErr IsoRing::Shutdown(uint32_t id) {
  Set* s = Find(id);
  if (!s) return kDVFWBadSetOrToken;
  s->running = false;
  s->direction = -1;
  return kDVFWNoErr;
}

DVFWErr IsoRing::Start(uint32_t id) {
  Set* s = Find(id);
  if (!s) return kDVFWBadSetOrToken;
  if (s->direction < 0) return kDVFWBadParam;
  // Starting a set that already runs keeps its numbering; after a stop it begins again at 0.
  if (!s->running) s->sequence = 0;
  s->running = true;
  return kDVFWNoErr;
}

DVFWErr IsoRing::Stop(uint32_t id) {
  Set* s = Find(id);
  if (!s) return kDVFWBadSetOrToken;
  s->running = false;
  return kDVFWNoErr;
}

DVFWErr IsoRing::BufferOut(uint32_t id, uint32_t* token, void** frame, uint32_t* length,
                           uint32_t* sequence) {
  Set* s = Find(id);
  if (!s) return kDVFWBadSetOrToken;
  size_t& cursor = s->direction == kDVFWTransmit ? s->txNext : s->readNext;
  Region& r = s->regions[cursor];
  const Region::State wanted = s->direction == kDVFWTransmit ? Region::Free : Region::Filled;
  // *token is not written here, so the caller must have set it to 0 to tell "none" from a region.
  if (s->direction < 0 || r.state != wanted) return kDVFWNoErr;  // token 0: none
  r.state = Region::Out;
  *token = uint32_t(cursor + 1);
  *frame = r.data;
  if (length) *length = r.size;
  *sequence = r.sequence;
  cursor = (cursor + 1) % s->regions.size();
  return kDVFWNoErr;
}

DVFWErr IsoRing::BufferIn(uint32_t id, uint32_t token) {
  Set* s = Find(id);
  if (!s || token == 0 || token > s->regions.size()) return kDVFWBadSetOrToken;
  Region& r = s->regions[token - 1];
  // A token is the region's index plus one. This check refuses one that is put back twice.
  if (r.state != Region::Out) return kDVFWBadSetOrToken;
  if (s->direction == kDVFWTransmit) {
    r.state = Region::Queued;
    s->queued.push_back(token - 1);
  } else {
    r.state = Region::Free;
  }
  return kDVFWNoErr;
}

IsoRing::Set* IsoRing::Running(uint32_t direction) {
  for (auto& [id, s] : sets_) {
    if (s.running && s.direction == int(direction)) return &s;
  }
  return nullptr;
}

void IsoRing::Deliver(Set& s, const uint8_t* frame, size_t size) {
  Region& r = s.regions[s.fillNext];
  // The number is taken before the checks, so a frame that is not stored leaves a gap: if 6 is
  // dropped, the library sees 5, then 7.
  const uint32_t seq = s.sequence++;
  if (r.state != Region::Free) {
    ++s.shared.dropped;
    return;
  }
  if (size > r.size) {
    ++s.shared.damaged;
    return;
  }
  std::memcpy(r.data, frame, size);
  r.state = Region::Filled;
  r.sequence = seq;
  ++s.shared.delivered;
  s.fillNext = (s.fillNext + 1) % s.regions.size();
}

const std::vector<uint8_t>* IsoRing::TakeTransmit(Set& s) {
  if (s.queued.empty()) {
    if (s.lastSent.empty()) return nullptr;
    ++s.shared.damaged;  // underrun: the last frame goes again
    return &s.lastSent;
  }
  Region& r = s.regions[s.queued.front()];
  s.queued.pop_front();
  // The copy frees the region at once and is what an underrun repeats. The next call may overwrite
  // it, so the caller must be done with it by then.
  s.lastSent.assign(r.data, r.data + r.size);
  r.state = Region::Free;
  ++s.shared.delivered;
  return &s.lastSent;
}

}  // namespace dv
