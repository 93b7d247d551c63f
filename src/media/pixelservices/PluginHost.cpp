/*
 * Keeps the state that plug-in callbacks share and the table of objects handed to plug-ins.
 * Entering a callback pushes the current port on a stack and clears the last error, leaving pops
 * it, and a small adapter puts the pixel services on the same stack. An address coming back from a
 * plug-in is looked up in the table, and its recorded kind decides whether it may serve as a map
 * or be deleted.
 */
#include "media/pixelservices/PluginHost.h"

#include <cstring>
#include <vector>

#include "media/NLPixMap.h"
#include "media/pixelservices/PixelServiceFrame.h"
#include "toolbox/Memory.h"

namespace media {

namespace {
CallbackState gState;
}  // namespace

CallbackState& Callbacks() { return gState; }

void ResetCallbacks() {
  Objects().Clear();
  gState = CallbackState{};
}

int32_t ErrorOfCurrentException() noexcept {
  const int32_t error = ResultOfCurrentException();
  // A failure numbered 0 would read as success in GuardedStatus, so it becomes a bad parameter.
  return error != 0 ? error : int32_t(kMQHostBadParameter);
}

int32_t EnterCallback() noexcept {
  CallbackState& s = gState;
  // The depth is the index of the next free slot, so it is checked before the save. A refused call
  // leaves it unchanged and must not be paired with LeaveCallback, which would pop the outer
  // call's port.
  if (s.depth < 0 || s.depth >= kMQHostMaxNesting) {
    s.callbackError = kMQHostOutOfMemory;
    return kMQHostOutOfMemory;
  }
  GetGWorld(&s.ports[s.depth], &s.devices[s.depth]);
  s.callbackError = 0;
  ++s.depth;
  return 0;
}

void LeaveCallback() noexcept {
  CallbackState& s = gState;
  if (s.depth <= 0) return;
  --s.depth;
  SetGWorld(s.ports[s.depth], nullptr);
}

namespace {

// The pixel services run inside the same guard as every other entry: one
// port stack, one last error.
class HostCallbackGuard final : public PixelServiceGuard {
 public:
  int32_t Enter() override { return EnterCallback(); }
  void Leave(int32_t result) override {
    gState.callbackError = result;
    LeaveCallback();
  }
};

}  // namespace

void InstallCallbackGuard() {
  static HostCallbackGuard guard;
  SetPixelServiceGuard(&guard);
}

void Require(bool condition) {
  if (!condition) FailWithError(kMQHostBadParameter);
}

std::string TextOf(const char* text) {
  Require(text != nullptr);
  // Reading stops one byte past the limit: a text of exactly kMQHostMaxText characters passes, an
  // unended one measures one more and fails.
  const size_t length = strnlen(text, kMQHostMaxText + 1);
  Require(length <= kMQHostMaxText);
  return std::string(text, length);
}

// ---------------------------------------------------------------- objects

PluginObjects& Objects() {
  static PluginObjects objects;
  return objects;
}

PluginObjects::~PluginObjects() { Clear(); }

void PluginObjects::Add(const void* object, PluginObjectKind kind, const void* parent) {
  if (object) entries_[object] = Entry{kind, parent};
}

bool PluginObjects::Find(const void* object, PluginObjectKind* kind) const {
  auto found = entries_.find(object);
  if (found == entries_.end()) return false;
  if (kind) *kind = found->second.kind;
  return true;
}

bool PluginObjects::Has(const void* object, PluginObjectKind kind) const {
  PluginObjectKind k;
  return Find(object, &k) && k == kind;
}

NLPixMap* PluginObjects::PixMap(const void* ref) const {
  auto found = entries_.find(ref);
  Require(found != entries_.end());
  const Entry& e = found->second;
  switch (e.kind) {
    case PluginObjectKind::kPixMap:
    case PluginObjectKind::kLentPixMap:
      return static_cast<NLPixMap*>(const_cast<void*>(ref));
    case PluginObjectKind::kAlphaMap: {
      // Still its owner's alpha map? Owners replace theirs (a new alpha, a
      // composite), and the old one is gone then.
      auto owner = entries_.find(e.parent);
      // The owner's address is followed just below, so the table must still know it.
      Require(owner != entries_.end());
      auto* map = static_cast<NLPixMap*>(const_cast<void*>(e.parent));
      Require(map->GetAlphaMap(kAlphaOnlyValid) == ref);
      return static_cast<NLPixMap*>(const_cast<void*>(ref));
    }
    default:
      FailWithError(kMQHostBadParameter);
  }
}

void PluginObjects::Remove(const void* object) {
  entries_.erase(object);
  // Parts go with their owner, so a deleted map's alpha address is no longer accepted. The object
  // must not be null: entries without a parent store null and would all match.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->second.parent == object ? entries_.erase(it) : std::next(it);
}

void PluginObjects::Dispose(void* object, bool blocksOnly) {
  PluginObjectKind kind{};
  Require(object && Find(object, &kind));
  if (blocksOnly) {
    Require(kind == PluginObjectKind::kBlock);
  } else {
    Require(kind == PluginObjectKind::kPixMap || kind == PluginObjectKind::kSound);
  }
  Remove(object);
  switch (kind) {
    case PluginObjectKind::kPixMap:
      delete static_cast<NLPixMap*>(object);
      break;
    case PluginObjectKind::kSound:
      DisposeHandle(static_cast<Handle>(object));
      break;
    case PluginObjectKind::kBlock:
      DisposePtr(static_cast<Ptr>(object));
      break;
    default:
      break;
  }
}

void PluginObjects::Clear() {
  // Owned objects are listed first and deleted after the table is emptied, so no entry ever points
  // at a freed object. Other kinds are only forgotten.
  std::vector<std::pair<void*, PluginObjectKind>> owned;
  for (const auto& [object, entry] : entries_)
    if (entry.kind == PluginObjectKind::kPixMap || entry.kind == PluginObjectKind::kSound ||
        entry.kind == PluginObjectKind::kBlock)
      owned.emplace_back(const_cast<void*>(object), entry.kind);
  entries_.clear();
  for (auto& [object, kind] : owned) {
    if (kind == PluginObjectKind::kPixMap)
      delete static_cast<NLPixMap*>(object);
    else if (kind == PluginObjectKind::kSound)
      DisposeHandle(static_cast<Handle>(object));
    else
      DisposePtr(static_cast<Ptr>(object));
  }
}

LentPixMap::LentPixMap(NLPixMap* map) : map_(map), added_(false) {
  // A map already in the table keeps its kind, so one the plug-in owns stays disposable, and only
  // the loan that added an entry removes it.
  if (map_ && !Objects().Find(map_, nullptr)) {
    Objects().Add(map_, PluginObjectKind::kLentPixMap);
    added_ = true;
  }
}

LentPixMap::~LentPixMap() {
  if (added_) Objects().Remove(map_);
}

}  // namespace media
