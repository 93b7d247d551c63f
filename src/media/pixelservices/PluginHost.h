#pragma once
// What every callback of an effect plug-in into the host runs inside: the
// guard (the graphics port saved and restored around the call, the last
// error cleared before and set after, no failure crossing back into the
// plug-in), the host-wide state the callbacks share, and the table of the
// objects the host has handed to plug-ins.
//
// A plug-in is foreign code: every address it passes back is looked up in
// the object table before the host follows it, and every size it passes is
// checked against what the host knows. Callbacks run on the interface
// thread; they nest when a callback renders and the plug-in calls back
// again, to at most kMQHostMaxNesting levels.
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>

#include "foundation/Failure.h"
#include "graphics/GWorld.h"
#include "plugin_abi/MQHostEntries.h"
#include "toolbox/ToolboxTypes.h"

class NLPixMap;

namespace media {

struct CallbackState {
  // The ports saved by the callbacks in progress, innermost last.
  CGrafPtr ports[kMQHostMaxNesting] = {};
  GDHandle devices[kMQHostMaxNesting] = {};
  int32_t depth = 0;
  // The error of the most recent guarded callback (0: none).
  int32_t callbackError = 0;
  // A value plug-ins set and read: the pixel format code frames fetched
  // for them must have (0 for 32-bit BGRA). A number, never an address.
  intptr_t sharedValue = 0;
};
CallbackState& Callbacks();
// Back to the state at start (tests): depth 0, no error, shared value 0,
// and the object table emptied (its objects deleted).
void ResetCallbacks();

// The number a caught failure becomes, as the pixel services count it
// (never 0).
int32_t ErrorOfCurrentException() noexcept;

// Entering a callback: refused with -108 (and nothing saved) beyond the
// deepest nesting. Leaving restores the port saved on entry.
int32_t EnterCallback() noexcept;
void LeaveCallback() noexcept;
// Makes this guard the one every pixel service runs under.
void InstallCallbackGuard();

// A guarded callback that answers a status: the body's failure becomes
// the answer and the last error.
template <class Body>
int32_t GuardedStatus(Body&& body) noexcept {
  if (int32_t refused = EnterCallback()) return refused;
  try {
    body();
  } catch (...) {
    Callbacks().callbackError = ErrorOfCurrentException();
  }
  const int32_t result = Callbacks().callbackError;
  LeaveCallback();
  return result;
}

// A guarded callback that answers a value: `failed` when the body fails or
// the call is refused; the failure stays readable as the last error.
template <class R, class Body>
R GuardedValue(R failed, Body&& body) noexcept {
  if (EnterCallback() != 0) return failed;
  R result = failed;
  try {
    result = body();
  } catch (...) {
    Callbacks().callbackError = ErrorOfCurrentException();
    result = failed;
  }
  LeaveCallback();
  return result;
}

// Fails with -50 unless the condition holds (arguments of plug-ins).
void Require(bool condition);
// A text of a plug-in: -50 unless it ends within kMQHostMaxText bytes.
std::string TextOf(const char* text);

// ---------------------------------------------------------------- objects

enum class PluginObjectKind {
  kPixMap,     // an NLPixMap the plug-in owns (FetchInput, NewPixMap): DisposeObject
               // deletes it
  kAlphaMap,   // the alpha map of a pixel map (GetAlphaMap): its owner deletes it
  kLentPixMap, // a map the host lends for the length of a call
  kSound,      // a sound handle the plug-in owns: DisposeObject disposes of it
  kMovie,      // a movie the plug-in was given (an answer of FetchInput)
  kBlock,      // a block of NewBlock and GetSettingsNames: DisposeBlock frees it
};

class PluginObjects {
 public:
  ~PluginObjects();
  void Add(const void* object, PluginObjectKind kind, const void* parent = nullptr);
  // The kind, or false when the host never handed the address out.
  bool Find(const void* object, PluginObjectKind* kind) const;
  bool Has(const void* object, PluginObjectKind kind) const;
  // The map behind a pixel-map address a plug-in passed (owned, lent or an
  // alpha map still held by its owner); -50 for anything else.
  NLPixMap* PixMap(const void* ref) const;
  NLPixMap* PixMapOrNull(const void* ref) const { return ref ? PixMap(ref) : nullptr; }
  // Forgets the object and everything recorded as its part.
  void Remove(const void* object);
  // Deletes an object the plug-in owns (DisposeObject, DisposeBlock); -50
  // for one it does not own or the host never handed out.
  void Dispose(void* object, bool blocksOnly);
  void Clear();  // deletes every owned object
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    PluginObjectKind kind;
    const void* parent;
  };
  std::unordered_map<const void*, Entry> entries_;
};
PluginObjects& Objects();

// Lends a map to a plug-in for the length of a scope (a preview's
// destination, an input being composited).
class LentPixMap {
 public:
  explicit LentPixMap(NLPixMap* map);
  ~LentPixMap();
  LentPixMap(const LentPixMap&) = delete;
  LentPixMap& operator=(const LentPixMap&) = delete;
  MQPixMapRef Ref() const { return reinterpret_cast<MQPixMapRef>(map_); }

 private:
  NLPixMap* map_;
  bool added_;
};

}  // namespace media
