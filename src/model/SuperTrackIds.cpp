#include "model/SuperTrackIds.h"

#include <unordered_map>

#include "model/NLSuperTrack.h"

namespace {

struct Table {
  std::unordered_map<uint32_t, NLSuperTrack*> byId;
  std::unordered_map<const NLSuperTrack*, uint32_t> byTrack;
  uint32_t next = 1;
};

Table& Ids() {
  static Table table;
  return table;
}

}  // namespace

uint32_t SuperTrackIdOf(const NLSuperTrack* superTrack) {
  if (!superTrack) return 0;
  Table& t = Ids();
  if (auto it = t.byTrack.find(superTrack); it != t.byTrack.end()) return it->second;
  // Ids are never handed out twice (0 is skipped when the count wraps), so
  // a stale id cannot come to name a newer super track within a session.
  uint32_t id = t.next++;
  while (id == 0 || t.byId.count(id)) id = t.next++;
  t.byId[id] = const_cast<NLSuperTrack*>(superTrack);
  t.byTrack[superTrack] = id;
  return id;
}

NLSuperTrack* SuperTrackOfId(uint32_t id) {
  const Table& t = Ids();
  auto it = t.byId.find(id);
  return it == t.byId.end() ? nullptr : it->second;
}

void ForgetSuperTrackId(const NLSuperTrack* superTrack) {
  Table& t = Ids();
  auto it = t.byTrack.find(superTrack);
  if (it == t.byTrack.end()) return;
  t.byId.erase(it->second);
  t.byTrack.erase(it);
}
