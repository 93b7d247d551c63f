/*
 * Opens and closes a single component instance, with isOpen deciding what a call may do.
 */
#include "media/codec/NLAppleComponent.h"

#include "foundation/Failure.h"
#include "media/MediaErrors.h"

NLAppleComponent::~NLAppleComponent() {
  if (isOpen) {
    // The result is dropped because a destructor must not throw.
    CloseComponent(instance);
    instance = nullptr;
    isOpen = false;
  }
}

ComponentInstance NLAppleComponent::Open(OSType type, OSType subtype, OSType maker) {
  if (isOpen) FailWithError(kComponentAlreadyOpen);
  const ComponentDescription looking{type, subtype, maker, 0, 0};
  Component found = FindNextComponent(nullptr, &looking);
  if (!found) FailWithError(kNoSuchComponent);
  ComponentInstance opened = OpenComponent(found);
  if (!opened) FailWithError(kComponentCannotOpen);
  instance = opened;
  isOpen = true;
  return instance;
}

void NLAppleComponent::Close() {
  if (!isOpen) return;
  const OSErr err = CloseComponent(instance);
  // Cleared before the error is raised, so the wrapper can be opened again after a failed close.
  instance = nullptr;
  isOpen = false;
  FailIfError(err);
}
