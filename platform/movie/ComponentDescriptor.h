#pragma once
// A component of the movie layer as one descriptor: what an instance keeps
// (a State, made when the instance opens and deleted when it closes) and a
// table of the selectors it answers, each with its handler. One entry
// serves every such component: it opens and closes instances, answers
// "can do" and the version from the descriptor, and hands every other call
// to the handler its selector names (badComponentSelector for a selector
// not in the table, or for an instance that holds no state).
#include <cstdint>
#include <new>
#include <span>

#include "toolbox/ComponentRegistry.h"

namespace movie {

template <typename State>
struct SelectorHandler {
  int32_t selector = 0;
  ComponentResult (*handle)(State& state, const intptr_t* params) = nullptr;
};

template <typename State>
void NoHook(State&) {}

template <typename State>
struct ComponentDescriptor {
  std::span<const SelectorHandler<State>> handlers = {};
  // Whether "can do" says yes to open, close, can do and version too.
  bool answersStandardSelectors = false;
  void (*opened)(State& state) = NoHook<State>;   // after the state is made
  void (*closing)(State& state) = NoHook<State>;  // before it is deleted
};

constexpr ComponentResult kComponentVersion = 0x00010001;

template <typename State, const ComponentDescriptor<State>& kDescriptor>
int32_t ComponentEntry(MQComponentCall* call, void* storage) {
  const intptr_t* p = call->params;
  auto* state = static_cast<State*>(storage);
  auto find = [](intptr_t selector) -> const SelectorHandler<State>* {
    for (const SelectorHandler<State>& h : kDescriptor.handlers) {
      if (h.selector == selector) return &h;
    }
    return nullptr;
  };
  switch (call->selector) {
    case kMQOpen: {
      auto* made = new (std::nothrow) State;
      if (!made) return memFullErr;
      kDescriptor.opened(*made);
      *reinterpret_cast<void**>(p[0]) = made;
      return noErr;
    }
    case kMQClose:
      if (state) kDescriptor.closing(*state);
      delete state;
      return noErr;
    case kMQCanDo: {
      const bool standard =
          p[0] == kMQOpen || p[0] == kMQClose || p[0] == kMQCanDo || p[0] == kMQVersion;
      if (standard) return kDescriptor.answersStandardSelectors ? 1 : 0;
      return find(p[0]) ? 1 : 0;
    }
    case kMQVersion:
      return kComponentVersion;
    default:
      break;
  }
  const SelectorHandler<State>* h = find(call->selector);
  if (!state || !h) return kMQBadSelector;
  return h->handle(*state, p);
}

}  // namespace movie
