/*
 * Turns four-character class ids into empty model objects, hands out mob ids, and answers
 * questions about a component's class that decide its media kind and display colour. Creation runs
 * from the stored tag through ClassIDFromTag to a search of one table, and an id not found there
 * ends in Failure. The class tests rely on dynamic_cast and on their order, with special classes
 * asked about before general ones. The one piece of changing state is the last tick used for a mob
 * id.
 */
#include "model/ObjectFactory.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLFilter.h"
#include "model/NLLocator.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLPreset.h"
#include "model/NLProjectPreferences.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "storage/compat/OMCompat.h"
#include "system/Clock.h"

#include <cstring>

namespace {

// Gives each class a plain function of the same signature for the table, so a class listed there
// needs a default constructor.
template <class T>
NLOMFObject* Make() {
  return new T();
}

// Every class the project file may hold bare. 'SEQU' and 'QTFX' are here
// too: a plain sequence or movie-layer effect written into a bin or a track
// stores under those ids, and a project holding one must still open.
const NLClassMaker kClasses[] = {
    {MakeClassID("ALLI"), Make<NLAliasList>},
    {MakeClassID("ATTF"), Make<NLAttributeFilter>},
    {MakeClassID("CMBI"), Make<NLComponentBin>},
    {MakeClassID("CMMD"), Make<NLCompMovieDescriptor>},
    {MakeClassID("FILF"), Make<NLFillerFilter>},
    {MakeClassID("FILL"), Make<NLFillerClip>},
    {MakeClassID("FITR"), Make<NLFilterTrack>},
    {MakeClassID("FOBJ"), Make<NLFilter>},
    {MakeClassID("MALL"), Make<NLMacAliasLocator>},
    {MakeClassID("MDFL"), Make<NLFileDescriptor>},
    {MakeClassID("METR"), Make<NLMediaTrack>},
    {MakeClassID("MOBJ"), Make<NLMediaObject>},
    {MakeClassID("NINF"), Make<NLNInputFilter>},
    {MakeClassID("ONEF"), Make<NLOneInputFilter>},
    {MakeClassID("PICL"), Make<NLPictClip>},
    {MakeClassID("PRES"), Make<NLPreset>},
    {MakeClassID("PRJP"), Make<NLProjectPreferences>},
    {MakeClassID("QTF1"), Make<NLQTOneInputFilter>},
    {MakeClassID("QTFX"), Make<NLQTFilter>},
    {MakeClassID("QTID"), Make<NLQuickTimeDescriptor>},
    {MakeClassID("QTTX"), Make<NLQTTransition>},
    {MakeClassID("SCLP"), Make<NLSourceClip>},
    {MakeClassID("SEQU"), Make<NLSequence>},
    {MakeClassID("SUTR"), Make<NLSuperTrack>},
    {MakeClassID("TDES"), Make<NLTapeDescriptor>},
    {MakeClassID("TRAK"), Make<NLTrack>},
    {MakeClassID("TRAN"), Make<NLTransition>},
};

// The last tick handed out, shared by every NewMobID call in the process and not guarded by a
// lock.
uint32_t gLastTick = 0;

}  // namespace

const NLClassMaker* ModelClassTable(size_t* count) {
  *count = sizeof kClasses / sizeof kClasses[0];
  return kClasses;
}

// Built by shifts, so the value matches MakeClassID whatever the machine's byte order. Exactly
// four bytes are read and no terminator is needed.
void ClassIDFromTag(const char tag[4], uint32_t* id) {
  *id = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
        uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
}

std::unique_ptr<NLOMFObject> CreateObjectForClassID(uint32_t classID) {
  for (const NLClassMaker& entry : kClasses)
    if (entry.classID == classID) return std::unique_ptr<NLOMFObject>(entry.make());
  // Failure does not return, so callers never get a null object for an unknown id.
  Failure(kErrObjectRead, 0);
}

void FailStoredObject(long error) { Failure(error, 0); }

std::unique_ptr<NLOMFObject> CreateObjectForClass(NLHeader*, omfObject_t object) {
  char tag[4] = {};
  FailIfFalse(object && omfsCompatReadObjID(object, tag), kErrObjectRead);
  uint32_t id = 0;
  ClassIDFromTag(tag, &id);
  return CreateObjectForClassID(id);
}

void NewMobID(omfUID_t* id) {
  sys::Clock* clock = sys::CurrentClock();
  uint32_t tick = clock->Ticks();
  // Keeps ids made within one tick apart: after 100, another reading of 100 gives 101, while a
  // reading of 250 is used as it is.
  if (tick <= gLastTick) tick = gLastTick + 1;
  gLastTick = tick;
  id->prefix = -1;
  id->major = uint32_t(clock->WallSeconds());
  id->minor = tick;
}

// The next id then takes the clock's tick directly, so it can repeat a tick used before the reset.
void ResetMobIDCounter() { gLastTick = 0; }

// ---- class tests ----

NLSourceClip* GetSourceClip(NLComponent* component) {
  if (auto* clip = dynamic_cast<NLSourceClip*>(component)) return clip;
  // Looks through an attribute filter to the clip it wraps, which may be null. A null component
  // also gives null, since dynamic_cast passes it on.
  if (auto* attribute = dynamic_cast<NLAttributeFilter*>(component))
    return attribute->GetSourceClipInput();
  return nullptr;
}

bool ComponentHasMediaKind(NLComponent* component, int kind) {
  if (!component || dynamic_cast<NLFillerFilter*>(component) ||
      dynamic_cast<NLFillerClip*>(component))
    return false;
  // Asked before the NLFilter test, so an attribute filter answers for its source clip and has no
  // media kind without one.
  if (auto* attribute = dynamic_cast<NLAttributeFilter*>(component)) {
    NLSourceClip* clip = attribute->GetSourceClipInput();
    return clip && ComponentHasMediaKind(clip, kind);
  }
  if (auto* filter = dynamic_cast<NLFilter*>(component)) return filter->HasMediaKind(kind);
  if (kind != 1 && kind != 2) return false;
  if (auto* clip = dynamic_cast<NLSourceClip*>(component)) {
    int32_t mediaKind = clip->GetMediaKind();
    // The kind is tested as bits, so a clip of kind 3 answers yes to both 1 and 2.
    return mediaKind != 4 && (mediaKind & kind);
  }
  if (auto* media = dynamic_cast<NLMediaObject*>(component)) {
    for (int32_t i = 1; i <= media->CountTracks(); ++i)
      if (media->GetTrackType(i) == kind) return true;
    return false;
  }
  // A sequence must match exactly, unlike the bit test for source clips.
  if (dynamic_cast<NLSequence*>(component)) return component->GetType() == kind;
  return false;
}

bool IsDraftRenderName(NLComponent* component) {
  std::string name = component->GetName();
  // The mark must be followed by exactly seven characters and preceded by at least one:
  // "A-DR1234567", 11 long, has it at index 1 and passes.
  return name.size() >= 11 && name.compare(name.size() - 10, 3, "-DR") == 0;
}

bool IsFillerOrMediaStatus7(NLComponent* component) {
  if (dynamic_cast<NLFillerClip*>(component) || dynamic_cast<NLFillerFilter*>(component))
    return true;
  auto* media = dynamic_cast<NLMediaObject*>(component);
  return media && media->HasMediaStatus(7);
}

void GetComponentDisplayColors(NLComponent* component, RGB16* fill, RGB16* frame) {
  static const RGB16 kNeither{0x9999, 0xB333, 0x9999};
  // A component with both kinds is coloured as video, because kind 1 is tried first.
  int kind = ComponentHasMediaKind(component, 1) ? 1 : ComponentHasMediaKind(component, 2) ? 2 : 0;
  auto pick = [&](RGB16 video, RGB16 audio) {
    return kind == 1 ? video : kind == 2 ? audio : kNeither;
  };
  // The first matching class decides, so NLQTTransition has to come before NLTransition to keep
  // its own colour. The component must not be null, because the last case asks for its name.
  RGB16 colour;
  if (dynamic_cast<NLFillerClip*>(component) || dynamic_cast<NLFillerFilter*>(component))
    colour = {0x7530, 0x7530, 0x7530};
  else if (dynamic_cast<NLQTTransition*>(component))
    colour = {0xFFFF, 0xFFFF, 0x7FFF};
  else if (dynamic_cast<NLTransition*>(component))
    colour = pick({0xFFFF, 0xCCCC, 0x6666}, {0xFFFF, 0x9999, 0x0000});
  else if (dynamic_cast<NLQTOneInputFilter*>(component) || dynamic_cast<NLQTFilter*>(component))
    colour = {0xC7FF, 0x94FF, 0xDDFF};
  else if (dynamic_cast<NLOneInputFilter*>(component) || dynamic_cast<NLFilterTrack*>(component))
    colour = pick({0x6666, 0xFFFF, 0x9999}, {0x3333, 0xCCCC, 0x6666});
  else
    colour = pick(IsDraftRenderName(component) ? RGB16{0xFFFF, 0x6666, 0x6666}
                                               : RGB16{0x9999, 0xCCCC, 0xFFFF},
                  {0x6666, 0x9999, 0xFFFF});
  *fill = *frame = colour;
}
