#pragma once
// The component registry: components (codecs, compression, clocks,
// exporters, effect plug-ins) are registered with a description and a name,
// found by description, opened into instances and called by selector with
// the pointer-sized parameter block of plugin_abi/MQComponent.h. Built-in
// components and those of effect modules use the same entry type and the
// same call path; a module's entry can be bound when it is first opened.
//
// Components and instances are opaque numbers, never reused: a closed
// instance or an unknown component is answered with an error, never
// followed. An instance may be passed where a component is expected (its
// component is meant). The registry is process-wide; calls into components
// run without any lock held, so components may call the registry again
// (nested and re-entrant calls).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_abi/MQComponent.h"
#include "toolbox/Memory.h"
#include "toolbox/ToolboxTypes.h"

struct ComponentDescription {
  OSType componentType = 0;          // 0 matches any
  OSType componentSubType = 0;       // 0 matches any
  OSType componentManufacturer = 0;  // 0 matches any
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;  // bits of componentFlags that must match
};

struct ComponentRecord;
using Component = ComponentRecord*;
using ComponentInstance = MQComponentInstance;
using ComponentResult = int32_t;

constexpr int16_t kComponentOpenSelect = kMQOpen;
constexpr int16_t kComponentCloseSelect = kMQClose;
constexpr int16_t kComponentCanDoSelect = kMQCanDo;
constexpr int16_t kComponentVersionSelect = kMQVersion;

constexpr ComponentResult badComponentInstance = int32_t(0x80008001);
constexpr ComponentResult badComponentSelector = kMQBadSelector;
constexpr OSErr invalidComponentID = -3000;                // no such component
constexpr ComponentResult componentCallFailedErr = -2100;  // the component threw

namespace toolbox {

class ResourceModule;

// What a component is registered with (an effect module's 'thng' record
// carries the same fields).
struct ComponentResource {
  OSType type = 0;
  OSType subtype = 0;
  OSType manufacturer = 0;
  uint32_t flags = 0;
  uint32_t flagsMask = 0;
  std::string name = {};         // UTF-8; GetComponentInfo gives at most 255 bytes of it
  std::string entrySymbol = {};  // modules: the entry's exported name
  uint16_t abiMajor = MQ_ABI_MAJOR(MQ_ABI_VERSION);
  uint16_t abiMinor = 0;
  int32_t sourceCount = -1;  // host effects: 0, 1 or 2
  // The module file a component came from (its resource file, holding its
  // version); empty for components built into the program.
  std::string modulePath = {};
};

// Binds a component's entry on its first open (a module loader); answers
// null and sets *err when it cannot.
using ComponentBinder = std::function<MQComponentEntry(OSErr* err)>;

class ComponentRegistry {
 public:
  static ComponentRegistry& Instance();
  ComponentRegistry();
  ~ComponentRegistry();

  // Null when the record is of another ABI major or has no entry. A record
  // with the type, subtype, maker and name of one already registered keeps
  // the first (which is answered).
  Component Register(const ComponentResource& resource, MQComponentEntry entry,
                     intptr_t refcon = 0);
  Component RegisterLazy(const ComponentResource& resource, ComponentBinder binder,
                         intptr_t refcon = 0);
  // Registers every component record of a module file (its resources, read
  // without loading it); the file is loaded on the first open of one of them
  // and its entry symbol bound then (ModuleLoader.h). The refcon of each is
  // the module's path (a const char* kept to the end). Answers how many
  // were registered.
  int RegisterModule(const ResourceModule& module, const std::string& path);

  // In registration order; after = null starts at the first.
  Component FindNext(Component after, const ComponentDescription& looking) const;
  long Count(const ComponentDescription& looking) const;
  Component FindByName(OSType type, OSType manufacturer, std::string_view exactName) const;
  OSErr GetInfo(Component c, ComponentDescription* description, std::string* name) const;
  const ComponentResource* Resource(Component c) const;  // valid until Reset

  // The component's open answer when it refuses (non-zero), invalidComponentID
  // for an unknown component, the binder's error when the entry cannot be bound.
  ComponentResult Open(Component c, ComponentInstance* instance);
  ComponentResult Close(ComponentInstance instance);  // the component's close answer
  // Up to 8 parameter slots (paramErr for more). badComponentInstance for
  // an instance that is not open; componentCallFailedErr when the component
  // throws. Each call starts with the instance's error cleared.
  ComponentResult Call(ComponentInstance instance, int16_t selector, const intptr_t* params,
                       int count);
  ComponentResult Call(ComponentInstance instance, int16_t selector,
                       std::initializer_list<intptr_t> params) {
    return Call(instance, selector, params.begin(), int(params.size()));
  }
  // The component's can-do answer: 0 (no, also for components that do not
  // answer can-do) or a positive number.
  ComponentResult CanDo(ComponentInstance instance, int16_t selector);
  ComponentResult Version(ComponentInstance instance);

  // The error the instance's last call left (or that was set since); 0 for
  // none or an instance that is not open.
  ComponentResult InstanceError(ComponentInstance instance) const;
  void SetInstanceError(ComponentInstance instance, ComponentResult err);
  void* Storage(ComponentInstance instance) const;
  void SetStorage(ComponentInstance instance, void* storage);
  void SetRefcon(Component c, intptr_t refcon);
  intptr_t Refcon(Component c) const;
  Component ComponentOf(ComponentInstance instance) const;
  int OpenInstanceCount(Component c) const;

  // Tests: closes every open instance and forgets every component.
  void Reset();

 private:
  struct Entry;
  struct Live;
  Entry* FindEntry(uintptr_t id) const;  // also through an instance id
  Live* FindLive(uintptr_t id) const;
  Component Add(const ComponentResource& resource, MQComponentEntry entry, ComponentBinder binder,
                intptr_t refcon);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Entry>> components_;  // registration order
  std::unordered_map<uintptr_t, std::unique_ptr<Live>> instances_;
  uintptr_t nextId_ = 0x10000;  // shared by components and instances
};

}  // namespace toolbox

// The old host's calls over the process-wide registry.
long CountComponents(const ComponentDescription* looking);
Component FindNextComponent(Component aComponent, const ComponentDescription* looking);
// componentName, when given, receives the name as a length-prefixed string
// (at most 255 bytes); componentInfo and componentIcon are left empty.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
ComponentInstance OpenComponent(Component aComponent);  // null on failure
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
// The first component of that type and subtype, any maker.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance aComponentInstance);  // invalidComponentID when not open
ComponentResult CallComponent(ComponentInstance ci, int16_t selector,
                              std::initializer_list<intptr_t> params);
ComponentResult ComponentFunctionImplemented(ComponentInstance ci, int16_t ftnNumber);
ComponentResult GetComponentVersion(ComponentInstance ci);
ComponentResult GetComponentInstanceError(ComponentInstance aComponentInstance);
void SetComponentInstanceError(ComponentInstance aComponentInstance, ComponentResult theError);
void* GetComponentInstanceStorage(ComponentInstance aComponentInstance);
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage);
intptr_t GetComponentRefcon(Component aComponent);
void SetComponentRefcon(Component aComponent, intptr_t theRefcon);
