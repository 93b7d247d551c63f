/*
 * Keeps the table of registered components and the table of their open instances, and carries each
 * call from a host function to a component's entry point. Registration adds an entry, a search
 * yields its number, opening turns that into an instance number, and calls then go through the
 * instance. One mutex guards both tables; methods copy what they need under it and release it
 * before running a binder or a component, since that code may come back into the registry. The
 * free functions at the end forward to the process-wide registry, adapting null arguments, result
 * widths and name format where needed.
 */
#include "toolbox/ComponentRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace toolbox {

// A registered component. The entry is null for a lazily registered one until its first successful
// open stores what the binder returned.
struct ComponentRegistry::Entry {
  uintptr_t id = 0;
  ComponentResource resource = {};
  MQComponentEntry entry = nullptr;
  ComponentBinder binder = {};
  intptr_t refcon = 0;
};

// An open instance. It holds its component by number, not by pointer, and keeps its own copy of
// the entry so that a call needs one lookup only.
struct ComponentRegistry::Live {
  uintptr_t id = 0;
  uintptr_t component = 0;
  MQComponentEntry entry = nullptr;
  void* storage = nullptr;
  ComponentResult error = 0;
  // Set once closing begins. The record stays in the table until the component's close call
  // returns, so some lookups still see it and FindLive does not.
  bool closing = false;
};

namespace {

uintptr_t IdOf(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
Component AsComponent(uintptr_t id) { return reinterpret_cast<Component>(id); }
ComponentInstance AsInstance(uintptr_t id) { return reinterpret_cast<ComponentInstance>(id); }

void ServiceSetInstanceError(MQComponentInstance instance, int32_t err) {
  ComponentRegistry::Instance().SetInstanceError(instance, err);
}

void ServiceDebugLog(MQComponentInstance instance, const char* utf8) {
  if (utf8)
    std::fprintf(stderr, "component %#lx: %s\n", static_cast<unsigned long>(IdOf(instance)), utf8);
}

// Handed to components by address on every call, so it has to have static lifetime.
const MQComponentServices kServices = {sizeof(MQComponentServices), ServiceSetInstanceError,
                                       ServiceDebugLog};

// A zero field in the description matches anything, and only flag bits inside the mask are
// compared. With component flags 0110, wanted flags 0010 and mask 0011, the XOR gives 0100, the
// mask leaves 0, and the flags match.
bool Matches(const ComponentResource& r, const ComponentDescription& d) {
  return (d.componentType == 0 || d.componentType == r.type) &&
         (d.componentSubType == 0 || d.componentSubType == r.subtype) &&
         (d.componentManufacturer == 0 || d.componentManufacturer == r.manufacturer) &&
         ((r.flags ^ d.componentFlags) & d.componentFlagsMask) == 0;
}

// Runs one call; exceptions stop here.
ComponentResult Invoke(MQComponentEntry entry, uintptr_t instance, int16_t selector,
                       const intptr_t* params, int count, void* storage) {
  MQComponentCall call{};
  call.flags = 0;
  // The size is in bytes, so three parameters give 24 where intptr_t has 8 bytes. The limit of 8
  // parameters enforced by Call keeps the value within a uint8_t.
  call.paramBytes = uint8_t(count * sizeof(intptr_t));
  call.selector = selector;
  call.abiVersion = MQ_ABI_VERSION;
  for (int i = 0; i < count; ++i) call.params[i] = params[i];
  call.instance = AsInstance(instance);
  call.cm = &kServices;
  try {
    return entry(&call, storage);
  } catch (...) {
    // A non-zero answer, so an entry that throws while opening is treated by Open as a refusal.
    return componentCallFailedErr;
  }
}

}  // namespace

ComponentRegistry& ComponentRegistry::Instance() {
  // Kept until exit: entries of loaded modules stay valid to the end.
  static ComponentRegistry* registry = new ComponentRegistry();
  return *registry;
}

// Defaulted here and not in the header because destroying the unique_ptr members needs the full
// definitions of Entry and Live.
ComponentRegistry::ComponentRegistry() = default;
ComponentRegistry::~ComponentRegistry() = default;

// The caller must hold the mutex. An instance number is first swapped for its component's number;
// this works during closing too, as the closing flag is not looked at. Null and unknown numbers
// give null.
ComponentRegistry::Entry* ComponentRegistry::FindEntry(uintptr_t id) const {
  if (auto it = instances_.find(id); it != instances_.end()) id = it->second->component;
  for (const auto& e : components_)
    if (e->id == id) return e.get();
  return nullptr;
}

// The caller must hold the mutex. An instance that is being closed counts as absent.
ComponentRegistry::Live* ComponentRegistry::FindLive(uintptr_t id) const {
  auto it = instances_.find(id);
  return (it == instances_.end() || it->second->closing) ? nullptr : it->second.get();
}

Component ComponentRegistry::Add(const ComponentResource& resource, MQComponentEntry entry,
                                 ComponentBinder binder, intptr_t refcon) {
  if (resource.abiMajor != MQ_ABI_MAJOR(MQ_ABI_VERSION)) return nullptr;
  if (!entry && !binder) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // For a duplicate the new entry, binder and refcon are dropped and the number already given out
  // is returned, so registering twice is harmless to holders of the first.
  for (const auto& e : components_) {
    const ComponentResource& r = e->resource;
    if (r.type == resource.type && r.subtype == resource.subtype &&
        r.manufacturer == resource.manufacturer && r.name == resource.name)
      return AsComponent(e->id);
  }
  auto e = std::make_unique<Entry>();
  // Numbers only rise and are shared with instances, so a component number can never equal an
  // instance number; FindEntry relies on that.
  e->id = nextId_++;
  e->resource = resource;
  e->entry = entry;
  e->binder = std::move(binder);
  e->refcon = refcon;
  components_.push_back(std::move(e));
  return AsComponent(components_.back()->id);
}

Component ComponentRegistry::Register(const ComponentResource& resource, MQComponentEntry entry,
                                      intptr_t refcon) {
  return Add(resource, entry, nullptr, refcon);
}

Component ComponentRegistry::RegisterLazy(const ComponentResource& resource, ComponentBinder binder,
                                          intptr_t refcon) {
  return Add(resource, nullptr, std::move(binder), refcon);
}

Component ComponentRegistry::FindNext(Component after, const ComponentDescription& looking) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t start = 0;
  if (after) {
    Entry* from = FindEntry(IdOf(after));
    // An unknown starting point ends the search instead of restarting it. A found entry is owned
    // by components_, which is why the loop below needs no bounds check.
    if (!from) return nullptr;
    while (components_[start].get() != from) ++start;
    ++start;
  }
  for (size_t i = start; i < components_.size(); ++i)
    if (Matches(components_[i]->resource, looking)) return AsComponent(components_[i]->id);
  return nullptr;
}

long ComponentRegistry::Count(const ComponentDescription& looking) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return long(std::count_if(components_.begin(), components_.end(),
                            [&](const auto& e) { return Matches(e->resource, looking); }));
}

Component ComponentRegistry::FindByName(OSType type, OSType manufacturer,
                                        std::string_view exactName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : components_) {
    const ComponentResource& r = e->resource;
    if ((type == 0 || r.type == type) && (manufacturer == 0 || r.manufacturer == manufacturer) &&
        r.name == exactName)
      return AsComponent(e->id);
  }
  return nullptr;
}

OSErr ComponentRegistry::GetInfo(Component c, ComponentDescription* description,
                                 std::string* name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry* e = FindEntry(IdOf(c));
  if (!e) return invalidComponentID;
  const ComponentResource& r = e->resource;
  if (description)
    *description = ComponentDescription{r.type, r.subtype, r.manufacturer, r.flags, r.flagsMask};
  if (name) *name = r.name;
  return noErr;
}

// The pointer outlives the lock: entries are allocated one by one, so growth of the vector does
// not move them.
const ComponentResource* ComponentRegistry::Resource(Component c) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry* e = FindEntry(IdOf(c));
  return e ? &e->resource : nullptr;
}

// Runs in three stages: look up the component, bind its entry if it has none yet, then record an
// instance and send it the open call. The output is null on every failure.
ComponentResult ComponentRegistry::Open(Component c, ComponentInstance* instance) {
  if (instance) *instance = nullptr;
  if (!instance) return paramErr;
  MQComponentEntry entry = nullptr;
  ComponentBinder binder = {};
  uintptr_t componentId = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = FindEntry(IdOf(c));
    if (!e) return invalidComponentID;
    entry = e->entry;
    binder = e->binder;
    componentId = e->id;
  }
  // The binder runs unlocked, so two threads opening the same component at once may both run it. A
  // non-null entry counts as success whatever err holds.
  if (!entry) {
    OSErr err = noErr;
    try {
      entry = binder(&err);
    } catch (...) {
      entry = nullptr;
    }
    if (!entry) return err != noErr ? err : componentCallFailedErr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again by number, because the entry may have been removed by Reset while the lock
    // was released.
    if (Entry* e = FindEntry(componentId)) e->entry = entry;
  }

  uintptr_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto live = std::make_unique<Live>();
    id = live->id = nextId_++;
    live->component = componentId;
    live->entry = entry;
    // Recorded before the open call so that the component can already use its instance number with
    // the registry, for example to set its storage.
    instances_.emplace(id, std::move(live));
  }
  void* storage = nullptr;
  // The single open parameter is the address of the local storage variable, through which the
  // component hands back its storage pointer. If it leaves that null, a value set through the
  // registry is kept; if it does both, this one wins.
  intptr_t slot = reinterpret_cast<intptr_t>(&storage);
  ComponentResult result = Invoke(entry, id, kMQOpen, &slot, 1, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  if (result != 0) {  // a refused open owns nothing
    instances_.erase(id);
    return result;
  }
  // A component may also have set its storage through the registry.
  if (Live* live = FindLive(id); live && storage) live->storage = storage;
  *instance = AsInstance(id);
  return noErr;
}

ComponentResult ComponentRegistry::Close(ComponentInstance instance) {
  MQComponentEntry entry = nullptr;
  void* storage = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Live* live = FindLive(IdOf(instance));
    if (!live) return badComponentInstance;
    live->closing = true;  // a second close, or a call from now on, is refused
    entry = live->entry;
    storage = live->storage;
  }
  // Storage is passed as an argument because Storage() answers null once closing is set. The
  // instance is removed afterwards whatever the component answers, so a non-zero result does not
  // mean it is still open.
  ComponentResult result = Invoke(entry, IdOf(instance), kMQClose, nullptr, 0, storage);
  std::lock_guard<std::mutex> lock(mutex_);
  instances_.erase(IdOf(instance));
  return result;
}

ComponentResult ComponentRegistry::Call(ComponentInstance instance, int16_t selector,
                                        const intptr_t* params, int count) {
  // A null params is accepted only with a count of zero.
  if (count < 0 || count > 8 || (count > 0 && !params)) return paramErr;
  MQComponentEntry entry = nullptr;
  void* storage = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Live* live = FindLive(IdOf(instance));
    if (!live) return badComponentInstance;
    // Cleared before the entry runs, so an error found afterwards was set during or after this
    // call. A nested call on the same instance clears it as well.
    live->error = 0;
    entry = live->entry;
    storage = live->storage;
  }
  return Invoke(entry, IdOf(instance), selector, params, count, storage);
}

ComponentResult ComponentRegistry::CanDo(ComponentInstance instance, int16_t selector) {
  ComponentResult r = Call(instance, kMQCanDo, {intptr_t(selector)});
  // This code is negative and has to be picked out first, or the next line would turn it into 0.
  // Other negative answers, such as -2100 from a component that threw, do become 0.
  if (r == badComponentInstance) return r;
  return r > 0 ? r : 0;
}

ComponentResult ComponentRegistry::Version(ComponentInstance instance) {
  return Call(instance, kMQVersion, {});
}

// Reading does not clear the error, and an instance in the middle of closing can still be read.
ComponentResult ComponentRegistry::InstanceError(ComponentInstance instance) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = instances_.find(IdOf(instance));
  return it == instances_.end() ? 0 : it->second->error;
}

void ComponentRegistry::SetInstanceError(ComponentInstance instance, ComponentResult err) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Still allowed while closing: a component may report from its close.
  if (auto it = instances_.find(IdOf(instance)); it != instances_.end()) it->second->error = err;
}

void* ComponentRegistry::Storage(ComponentInstance instance) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Live* live = FindLive(IdOf(instance));
  return live ? live->storage : nullptr;
}

void ComponentRegistry::SetStorage(ComponentInstance instance, void* storage) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Live* live = FindLive(IdOf(instance))) live->storage = storage;
}

void ComponentRegistry::SetRefcon(Component c, intptr_t refcon) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Entry* e = FindEntry(IdOf(c))) e->refcon = refcon;
}

intptr_t ComponentRegistry::Refcon(Component c) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry* e = FindEntry(IdOf(c));
  return e ? e->refcon : 0;
}

Component ComponentRegistry::ComponentOf(ComponentInstance instance) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = instances_.find(IdOf(instance));
  return it == instances_.end() ? nullptr : AsComponent(it->second->component);
}

// Includes instances whose open or close call is still running, since they are in the table for
// that time.
int ComponentRegistry::OpenInstanceCount(Component c) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(std::count_if(instances_.begin(), instances_.end(),
                           [&](const auto& kv) { return kv.second->component == IdOf(c); }));
}

// Numbers are gathered first because Close takes the same non-recursive mutex and erases from the
// map being walked. Sorting closes instances in the order they were opened, as numbers rise.
// nextId_ is not rewound, so old handles stay unknown afterwards.
void ComponentRegistry::Reset() {
  std::vector<uintptr_t> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& kv : instances_)
      if (!kv.second->closing) open.push_back(kv.first);
  }
  std::sort(open.begin(), open.end());
  for (uintptr_t id : open) Close(AsInstance(id));
  std::lock_guard<std::mutex> lock(mutex_);
  instances_.clear();
  components_.clear();
}

}  // namespace toolbox

using toolbox::ComponentRegistry;

// A null description becomes an empty one, which matches every component.
long CountComponents(const ComponentDescription* looking) {
  return ComponentRegistry::Instance().Count(looking ? *looking : ComponentDescription{});
}

Component FindNextComponent(Component aComponent, const ComponentDescription* looking) {
  return ComponentRegistry::Instance().FindNext(aComponent,
                                                looking ? *looking : ComponentDescription{});
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon) {
  std::string name;
  OSErr err = ComponentRegistry::Instance().GetInfo(aComponent, cd, &name);
  if (err != noErr) return err;
  if (componentName) {
    // The length has to fit in one byte: a 300-byte name is cut to 255 and the handle sized to
    // 256.
    size_t n = std::min<size_t>(name.size(), 255);
    SetHandleSize(componentName, Size(n + 1));
    // Checked before writing, as a failed resize may leave the block too small. By then cd has
    // already been filled in.
    if (MemError() != noErr) return MemError();
    (*componentName)[0] = char(uint8_t(n));
    std::memcpy(*componentName + 1, name.data(), n);
  }
  if (componentInfo) SetHandleSize(componentInfo, 0);
  if (componentIcon) SetHandleSize(componentIcon, 0);
  return noErr;
}

// The calls that answer a 16-bit code: an instance that is not open reads
// as an unknown component; other wide answers as a failed call.
static OSErr Narrow(ComponentResult r) {
  // A value such as -2100 passes through unchanged. badComponentInstance does not fit in 16 bits
  // and becomes -3000, while an answer of 40000 becomes -2100.
  if (r >= INT16_MIN && r <= INT16_MAX) return OSErr(r);
  return r == badComponentInstance ? invalidComponentID : OSErr(componentCallFailedErr);
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
  if (!ci) return paramErr;
  return Narrow(ComponentRegistry::Instance().Open(aComponent, ci));
}

// The error code is dropped; Open has left ci null if it failed.
ComponentInstance OpenComponent(Component aComponent) {
  ComponentInstance ci = nullptr;
  ComponentRegistry::Instance().Open(aComponent, &ci);
  return ci;
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
  if (!ci) return paramErr;
  *ci = nullptr;
  // Only the first match in registration order is tried. If it refuses to open, its error is
  // returned and later matches are not attempted. A zero type or subtype matches any.
  ComponentDescription looking{componentType, componentSubType, 0, 0, 0};
  Component c = ComponentRegistry::Instance().FindNext(nullptr, looking);
  if (!c) return invalidComponentID;
  return OpenAComponent(c, ci);
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  ComponentInstance ci = nullptr;
  OpenADefaultComponent(componentType, componentSubType, &ci);
  return ci;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  return Narrow(ComponentRegistry::Instance().Close(aComponentInstance));
}

ComponentResult CallComponent(ComponentInstance ci, int16_t selector,
                              std::initializer_list<intptr_t> params) {
  return ComponentRegistry::Instance().Call(ci, selector, params);
}

ComponentResult ComponentFunctionImplemented(ComponentInstance ci, int16_t ftnNumber) {
  return ComponentRegistry::Instance().CanDo(ci, ftnNumber);
}

ComponentResult GetComponentVersion(ComponentInstance ci) {
  return ComponentRegistry::Instance().Version(ci);
}

ComponentResult GetComponentInstanceError(ComponentInstance aComponentInstance) {
  return ComponentRegistry::Instance().InstanceError(aComponentInstance);
}

void SetComponentInstanceError(ComponentInstance aComponentInstance, ComponentResult theError) {
  ComponentRegistry::Instance().SetInstanceError(aComponentInstance, theError);
}

void* GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
  return ComponentRegistry::Instance().Storage(aComponentInstance);
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage) {
  ComponentRegistry::Instance().SetStorage(aComponentInstance, theStorage);
}

intptr_t GetComponentRefcon(Component aComponent) {
  return ComponentRegistry::Instance().Refcon(aComponent);
}

void SetComponentRefcon(Component aComponent, intptr_t theRefcon) {
  ComponentRegistry::Instance().SetRefcon(aComponent, theRefcon);
}
