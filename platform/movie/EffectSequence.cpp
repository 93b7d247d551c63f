/*
 * Finds image effect components in the component registry by type and runs them on 32-bit pixel
 * maps. Registration comes first, since the effects list, the description lookup and Begin search
 * only what the registry holds. A sequence opens an instance, prepares it with the settings, then
 * takes its source maps by name and a time, and Frame hands these to the component in one record.
 * The sequence owns its instance and ends and closes it when destroyed; the source maps are only
 * borrowed.
 */
#include "movie/EffectSequence.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/GWorld.h"
#include "plugin_abi/MQEffectComponent.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/ModuleLoader.h"

namespace movie {
namespace {

using toolbox::ComponentRegistry;

// The files of the host effects; anything else in the folder is not ours.
constexpr const char* kHostEffectFiles[] = {
    "Cross Dissolve.hfx", "Dip to Colour.hfx", "Edge Wipe.hfx",   "Iris Wipe.hfx",
    "Clock Wipe.hfx",     "Push.hfx",          "Colour Tint.hfx", "Blur.hfx",
    "Solid Colour.hfx",   "Simple Title.hfx",  "Lower Third.hfx", "Credits.hfx"};

// The search starts from null, so of several components with the same subtype the one the registry
// lists first is used.
Component FindEffect(OSType effectType) {
  ComponentDescription looking{kImageEffectType, effectType, 0, 0, 0};
  return ComponentRegistry::Instance().FindNext(nullptr, looking);
}

// A 32-bit map as the component sees it; false for anything else.
bool Describe(PixMapHandle pm, MQBufferDescriptor* d) {
  *d = MQBufferDescriptor{};
  if (!pm || !*pm) return false;
  const PixMap& p = **pm;
  if (p.pixelSize != 32 || p.pixelFormat != k32BGRAPixelFormat || !p.baseAddr) return false;
  d->kind = kMQBufferPixels;
  d->format = kMQPixelFormatBGRA;
  // The rectangle is moved to 0, 0 whatever the origin of the bounds: a map running from 10 to 110
  // across and 20 to 70 down is described as 100 by 50.
  d->left = 0;
  d->top = 0;
  d->right = p.bounds.right - p.bounds.left;
  d->bottom = p.bounds.bottom - p.bounds.top;
  d->base = reinterpret_cast<uint8_t*>(p.baseAddr);
  d->rowBytes = GetPixRowBytes(pm);
  d->bitsPerPixel = 32;
  return d->right > 0 && d->bottom > 0;
}

}  // namespace

int RegisterHostEffects(const std::string& programFolder) {
  int count = 0;
  for (const char* file : kHostEffectFiles) {
    OSErr err = noErr;
    // Only the counts are added up; err is not looked at, so a module that fails does not stop the
    // ones after it.
    count +=
        toolbox::RegisterModuleFile(programFolder + "/" + kHostEffectsFolder + "/" + file, &err);
  }
  return count;
}

OSErr NewEffectsList(int16_t minSources, int16_t maxSources, QTAtomContainer* list) {
  if (!list) return paramErr;
  *list = nullptr;
  struct Item {
    std::string name;
    OSType type;
  };
  std::vector<Item> items;
  ComponentRegistry& registry = ComponentRegistry::Instance();
  const ComponentDescription looking{kImageEffectType, 0, 0, 0, 0};
  for (Component c = registry.FindNext(nullptr, looking); c; c = registry.FindNext(c, looking)) {
    const toolbox::ComponentResource* r = registry.Resource(c);
    // Both limits are inclusive: 1 and 1 lists the effects with exactly one source, 0 and 0 those
    // with none.
    if (r && r->sourceCount >= minSources && r->sourceCount <= maxSources)
      items.push_back({r->name, r->subtype});
  }
  // Names compare byte by byte, so "Zoom" comes before "blur"; equal names keep their registry
  // order.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.name < b.name; });
  QTAtomContainer c = nullptr;
  if (OSErr err = QTNewAtomContainer(&c); err != noErr) return err;
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t type[4];
    toolbox::WriteU32BE(type, items[i].type);
    // A name and its type share one id, which is how a reader pairs them; ids start at 1, so item
    // 0 gets id 1.
    const QTAtomID id = QTAtomID(i + 1);
    OSErr err = QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("name"), id, 0,
                              int32_t(items[i].name.size()), items[i].name.data(), nullptr);
    if (err == noErr)
      err = QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("type"), id, 0, 4, type, nullptr);
    if (err != noErr) {
      QTDisposeAtomContainer(c);
      return err;
    }
  }
  *list = c;
  return noErr;
}

OSErr GetEffectParameterDescription(OSType effectType, QTAtomContainer* description) {
  if (!description) return paramErr;
  *description = nullptr;
  Component c = FindEffect(effectType);
  if (!c) return featureUnsupported;
  ComponentRegistry& registry = ComponentRegistry::Instance();
  ComponentInstance instance = nullptr;
  // Component results are wider than OSErr. A code that survives the cut to 16 bits is passed on;
  // one like 70000, which would turn into 4464, is answered as featureUnsupported.
  if (ComponentResult r = registry.Open(c, &instance); r != noErr)
    return OSErr(r == int16_t(r) ? r : featureUnsupported);
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  // The component answers through the two pointers with bytes it keeps itself, so the copy below
  // is made while the instance is still open.
  ComponentResult r =
      registry.Call(instance, kMQEffectGetParameterDescription,
                    {reinterpret_cast<intptr_t>(&bytes), reinterpret_cast<intptr_t>(&size)});
  OSErr err = noErr;
  if (r != 0 || !bytes || size < 0) {
    err = r != 0 && r == int16_t(r) ? OSErr(r) : invalidAtomContainerErr;
  } else {
    // The component's bytes are copied and checked like any from outside.
    Handle h = NewHandle(size);
    if (!h) {
      err = memFullErr;
    } else {
      std::memcpy(*h, bytes, size_t(size));
      err = QTCheckAtomContainer(h);
      if (err == noErr) {
        *description = h;
      } else {
        DisposeHandle(h);
      }
    }
  }
  registry.Close(instance);
  return err;
}

// A sequence that Begin drops before it has an instance has nothing to end; one whose prepare call
// failed still gets the end call and then the close.
EffectSequence::~EffectSequence() {
  if (!instance_) return;
  ComponentRegistry::Instance().Call(instance_, kMQEffectEnd, {});
  ComponentRegistry::Instance().Close(instance_);
}

OSErr EffectSequence::Begin(QTAtomContainer settings, int32_t mode,
                            std::unique_ptr<EffectSequence>* sequence) {
  if (!sequence) return paramErr;
  // A sequence the caller still holds is ended here, so a Begin that fails later leaves null and
  // not the old one.
  sequence->reset();
  if (OSErr err = QTCheckAtomContainer(settings); err != noErr) return err;
  QTAtom what = QTFindChildByID(settings, kParentAtomIsContainer, FOUR_CHAR("what"), 1, nullptr);
  if (!what) return cannotFindAtomErr;
  int32_t size = 0;
  Ptr data = nullptr;
  if (QTGetAtomDataPtr(settings, what, &size, &data) != noErr || size != 4)
    return invalidAtomContainerErr;
  const OSType type = toolbox::ReadU32BE(reinterpret_cast<const uint8_t*>(data));
  Component c = FindEffect(type);
  if (!c) return featureUnsupported;
  ComponentRegistry& registry = ComponentRegistry::Instance();
  std::unique_ptr<EffectSequence> s(new EffectSequence());
  const toolbox::ComponentResource* resource = registry.Resource(c);
  s->sources_ = resource ? std::max(0, resource->sourceCount) : 0;
  if (ComponentResult r = registry.Open(c, &s->instance_); r != noErr)
    return OSErr(r == int16_t(r) ? r : featureUnsupported);
  // The component reads the settings through a raw pointer, so the handle is locked for the call.
  // Its earlier state is put back afterwards, which keeps a container locked if the caller had
  // locked it.
  const SignedByte state = HGetState(settings);
  HLock(settings);
  ComponentResult r = registry.Call(
      s->instance_, kMQEffectPrepare,
      {reinterpret_cast<intptr_t>(*settings), intptr_t(GetHandleSize(settings)), intptr_t(mode)});
  HSetState(settings, state);
  if (r != 0) return OSErr(r == int16_t(r) ? r : componentCallFailedErr);
  *sequence = std::move(s);
  return noErr;
}

// Only the handle is kept. The map is examined at each Frame, so a null or unsuitable one is
// accepted here and reported there.
OSErr EffectSequence::SetDataSource(OSType name, PixMapHandle pixels) {
  if (name == kEffectSourceA) {
    srcA_ = pixels;
  } else if (name == kEffectSourceB) {
    srcB_ = pixels;
  } else {
    return paramErr;
  }
  return noErr;
}

OSErr EffectSequence::Frame(PixMapHandle destination) {
  MQBufferDescriptor dest, a, b;
  if (!Describe(destination, &dest)) return effectSourceErr;
  if (sources_ >= 1 && !Describe(srcA_, &a)) return effectSourceErr;
  if (sources_ >= 2 && !Describe(srcB_, &b)) return effectSourceErr;
  // Sources the effect does not take are passed as null even when one was set. The record and its
  // descriptors are locals, valid only until the render call returns.
  MQEffectFrame frame{sources_ >= 1 ? &a : nullptr, sources_ >= 2 ? &b : nullptr, &dest, time_,
                      scale_};
  ComponentResult r = ComponentRegistry::Instance().Call(instance_, kMQEffectRender,
                                                         {reinterpret_cast<intptr_t>(&frame)});
  return r == int16_t(r) ? OSErr(r) : OSErr(componentCallFailedErr);
}

}  // namespace movie
