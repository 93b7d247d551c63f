#pragma once
// The factory that turns a stored object into an empty model object of the
// right class, from the object's four-character class id, and the small
// helpers shared by the model's classes.
#include <cstdint>
#include <memory>

#include "storage/toolkit/OMTypes.h"

class NLComponent;
class NLHeader;
class NLOMFObject;
class NLSourceClip;

// 'TRAK' is 0x5452414B: the first character in the most significant byte.
constexpr uint32_t MakeClassID(const char (&tag)[5]) {
  return uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
         uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
}
void ClassIDFromTag(const char tag[4], uint32_t* id);

struct NLClassMaker {
  uint32_t classID;
  NLOMFObject* (*make)();
};
// The table, one entry per class id the factory makes.
const NLClassMaker* ModelClassTable(size_t* count);

// A new, unread object of the stored object's class; kErrObjectRead for a class id
// the table lacks. The context is not used.
std::unique_ptr<NLOMFObject> CreateObjectForClass(NLHeader* context, omfObject_t object);
std::unique_ptr<NLOMFObject> CreateObjectForClassID(uint32_t classID);
[[noreturn]] void FailStoredObject(long error);
// The same, when the stored object must be of class T (else `error`).
template <class T>
std::unique_ptr<T> CreateStoredObject(NLHeader* context, omfObject_t object, long error) {
  std::unique_ptr<NLOMFObject> made = CreateObjectForClass(context, object);
  T* typed = dynamic_cast<T*>(made.get());
  if (!typed) FailStoredObject(error);
  made.release();
  return std::unique_ptr<T>(typed);
}

// A new mob id: -1, a reading of the wall clock, and a tick count raised to
// one more than the last one handed out when it is not larger.
void NewMobID(omfUID_t* id);
void ResetMobIDCounter();

// ---- class tests ----
bool ComponentHasMediaKind(NLComponent* component, int kind);
bool IsDraftRenderName(NLComponent* component);
NLSourceClip* GetSourceClip(NLComponent* component);
bool IsFillerOrMediaStatus7(NLComponent* component);
struct RGB16 {
  uint16_t red, green, blue;
  friend bool operator==(const RGB16&, const RGB16&) = default;
};
void GetComponentDisplayColors(NLComponent* component, RGB16* fill, RGB16* frame);
