#pragma once
// One component of the component registry, found by type, subtype and maker,
// opened and guaranteed to be closed again. The DV codec and decoder wrappers
// are built on it.
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ToolboxTypes.h"

class NLAppleComponent {
 public:
  NLAppleComponent() = default;
  // Closes the instance when open; the close result is ignored.
  virtual ~NLAppleComponent();
  NLAppleComponent(const NLAppleComponent&) = delete;
  NLAppleComponent& operator=(const NLAppleComponent&) = delete;

  // Opens the first component matching {type, subtype, maker} (flags not
  // looked at). Fails with kComponentAlreadyOpen when open (the instance is
  // kept), kNoSuchComponent when none matches, kComponentCannotOpen when it
  // refuses to open. Answers the instance.
  ComponentInstance Open(OSType type, OSType subtype, OSType maker);
  // Closes the instance when open and fails with a non-zero close result
  // (the wrapper is closed all the same).
  void Close();

  ComponentInstance GetInstance() const { return instance; }
  bool IsOpen() const { return isOpen; }

 private:
  ComponentInstance instance = nullptr;
  bool isOpen = false;
};
