// Dynamic values: a type whose global name has a registered metahandler can
// put a layer of handlers between a value and its callers. Layers live in
// memory only and are never written to the file.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <string>

namespace cm {

namespace {

// Stacks layers of handlers on a value and takes them down again. ApplyDynamicValue starts from
// the value's present top layer, and Apply recurses through the type's base types, so their layers
// end up beneath the type's own. For a new value, BuildDataPacket packs the caller's variable
// arguments for the new-value handler. FindLayerForOperation walks down the stack to the layer
// that handles an operation, and ReleaseDynamicValue removes the whole stack. The real value's
// extras point at the top layer, and each layer points at the one below it.
constexpr int kMaxBaseTypeDepth = 16;  // base-type lists read from a file may loop

struct PacketItem {
  char directive = 0;  // c d i l o s *
  size_t bytes = 0;
};

// Packs the caller's arguments by the directives of a metadata format.
void* BuildDataPacket(CMContainerRec* c, const char* format, TOCObject* type, va_list* args) {
  std::string typeName =
      GetGlobalNameText(type, kTypeNamePropID) ? GetGlobalNameText(type, kTypeNamePropID) : "";
  // First pass: sizes, on a copy of the arguments.
  va_list sizing;
  // The arguments are walked twice, so the sizing pass runs on a copy. The second pass advances
  // the caller's own list through the pointer, and the next layer's packet starts at the argument
  // where this one stopped.
  va_copy(sizing, *args);
  size_t total = 0;
  std::string directives;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') continue;
    char d = *++p;
    switch (d) {
      case 'c':
        (void)va_arg(sizing, int);
        total += 1;
        directives += 'c';
        break;
      case 'd':
        (void)va_arg(sizing, int);
        total += 2;
        directives += 'd';
        break;
      case 'i':
        (void)va_arg(sizing, int32_t);
        total += 4;
        directives += 'i';
        break;
      case 'l':
        if (p[1] == 'd') ++p;
        (void)va_arg(sizing, int32_t);
        total += 4;
        directives += 'i';
        break;
      case 'o':
      case 'p':
      case 'v':
        (void)va_arg(sizing, void*);
        total += sizeof(void*);
        directives += 'p';
        break;
      case 's': {
        const char* s = va_arg(sizing, const char*);
        total += (s ? std::strlen(s) : 0) + 1;
        directives += 's';
        break;
      }
      case '*':
        if (p[1] == 's') {
          ++p;
          int32_t count = va_arg(sizing, int32_t);
          (void)va_arg(sizing, const void*);
          // Four bytes of count, four of zero, then the data: a count of 3 takes 11 bytes. A zero
          // or negative count takes only the 8-byte head.
          total += 8 + static_cast<size_t>(count > 0 ? count : 0);
          directives += '*';
          break;
        }
        [[fallthrough]];
      // Also reached by a lone % at the end of the format, where d is the terminating zero and the
      // message shows a blank. The loop relies on Fail not returning, since sizing has already
      // been ended.
      default: {
        va_end(sizing);
        std::string bad(1, d ? d : ' ');
        if (d == '*' && p[1]) bad += p[1];
        Fail(c, kCMErrBadMetadataFormat, {bad, typeName, Name(c)});
      }
    }
  }
  va_end(sizing);

  // The extra byte holds a closing zero and keeps the request above zero for an empty format. For
  // %d%s with 7 and "ab", total is 2 + 3 = 5 and 6 bytes are allocated.
  auto* packet = static_cast<uint8_t*>(Allocate(c, total + 1));
  if (!packet) Fail(c, kCMErrNoDataPacketMemory, {typeName, Name(c)});
  uint8_t* out = packet;
  for (char d : directives) {
    switch (d) {
      case 'c': {
        auto v = static_cast<uint8_t>(va_arg(*args, int));
        *out++ = v;
        break;
      }
      case 'd': {
        auto v = static_cast<int16_t>(va_arg(*args, int));
        std::memcpy(out, &v, 2);
        out += 2;
        break;
      }
      case 'i': {
        int32_t v = va_arg(*args, int32_t);
        std::memcpy(out, &v, 4);
        out += 4;
        break;
      }
      case 'p': {
        void* v = va_arg(*args, void*);
        std::memcpy(out, &v, sizeof v);
        out += sizeof v;
        break;
      }
      case 's': {
        const char* s = va_arg(*args, const char*);
        size_t n = (s ? std::strlen(s) : 0) + 1;
        if (s)
          std::memcpy(out, s, n);
        else
          *out = 0;
        out += n;
        break;
      }
      case '*': {
        int32_t count = va_arg(*args, int32_t);
        const void* bytes = va_arg(*args, const void*);
        std::memcpy(out, &count, 4);
        std::memset(out + 4, 0, 4);
        out += 8;
        if (count > 0 && bytes) std::memcpy(out, bytes, static_cast<size_t>(count));
        out += count > 0 ? count : 0;
        break;
      }
    }
  }
  *out = 0;
  return packet;
}

TOCValueHdr* TopOf(TOCValueHdr* value) { return value->DynValue() ? value->DynValue() : value; }

TOCValueHdr* RealOf(TOCValueHdr* value) {
  while (value && value->Handlers()) value = value->BaseValue();
  return value;
}

// Records that Apply has nothing to do for this type, by stamping it with the container's current
// epoch. Marks made under an older handler registry are dropped first, since a newly registered
// handler may give one of those types a layer.
void MarkPlainType(TOCObject* type) {
  CMContainerRec* c = type->container;
  if (c->plainRegistryStamp != c->session->registryStamp) {
    ForgetPlainTypes(c);
    c->plainRegistryStamp = c->session->registryStamp;
  }
  if (!c->plainEpoch) return;
  type->plainEpoch = c->plainEpoch;
  c->plainMarked = 1;
}

// Returns the new top of the stack, or top itself if no layer is added. With handlers for type T
// and its base types A and B, the order from the bottom is real value, A, B, T. Arguments are
// consumed in that order too.
TOCValueHdr* Apply(TOCValueHdr* top, TOCObject* type, bool isNew, va_list* args, int depth) {
  if (IsPlainType(type)) return top;
  CMContainerRec* c = top->Container();
  // One pass over the type's few properties finds both its base types and
  // its name: every value made or used comes here.
  TOCValueHdr* bases = nullptr;
  TOCValueHdr* names = nullptr;
  for (TOCValueHdr* v = type->values.first; v; v = v->next) {
    if (v->PropertyID() == kBaseTypesPropID && !bases)
      bases = v;
    else if (v->PropertyID() == kTypeNamePropID && !names)
      names = v;
  }
  // Base types first, each making its own layer underneath this type's.
  if (depth < kMaxBaseTypeDepth && bases)
    for (TOCValueHdr* v = bases; v; v = NextInProperty(v))
      for (TOCSegment* s = v->segments.First(); s; s = v->NextSegment(s)) {
        if (!(s->flags & kSegImmediate) || s->length != 4) continue;
        uint32_t id = 0;
        std::memcpy(&id, s->imm, 4);
        TOCObject* base = IndexLookUp(c->toc, id);
        if (base && (base->flags & kObjType)) {
          top = Apply(top, base, isNew, args, depth + 1);
          if (!top) return nullptr;
        }
      }

  GlobalNameNode* node = names ? GlobalNameNodeOf(names) : nullptr;
  if (!node) {
    // A type with base types is left unmarked, because skipping it would skip the layers of its
    // bases as well.
    if (!bases) MarkPlainType(type);
    return top;
  }
  const char* name = node->text;
  CMSessionRec* s = c->session;
  // Every value used or made asks this; the registry rarely changes.
  CMMetaHandler meta = node->meta;
  if (node->metaStamp != s->registryStamp) {
    // A null result alone only says that no handler is registered; a status still zero after the
    // call is what counts as a failed allocation.
    s->status = 0;
    meta = CMGetMetaHandler(s, name);
    if (!s->status) Fail(c, kCMErrHandlerLookUpMemory, {name});
    node->meta = meta;
    node->metaStamp = s->registryStamp;
  }
  if (!meta) {
    if (!bases) MarkPlainType(type);
    return top;
  }
  auto use = reinterpret_cast<CMUseValueHandler>(meta(c, CMUseValueOpType));
  if (!use) return top;
  if (isNew) {
    auto newValue = reinterpret_cast<CMNewValueHandler>(meta(c, CMNewValueOpType));
    if (!newValue) Fail(c, kCMErrNoNewValueHandler, {name});
    auto metaData = reinterpret_cast<CMMetaDataHandler>(meta(c, CMDefineMetaDataOpType));
    if (!metaData) Fail(c, kCMErrNoMetadataHandler, {name});
    // The packet lives only through the new-value call and is freed before the result is tested,
    // so a refusal does not leak it.
    void* packet = nullptr;
    if (args) packet = BuildDataPacket(c, metaData(type), type, args);
    CMBoolean ok = newValue(top, type, packet);
    Free(c, packet);
    if (!ok) throw Failure();
  }
  CMRefCon refCon = nullptr;
  CMMetaHandler layerMeta = use(top, type, &refCon);
  if (!layerMeta) Fail(c, kCMErrNoUseValueMetahandler, {name, Name(c)});

  TOCValueHdr* real = RealOf(top);
  // The handler just called could have altered the stack; top must still be the uppermost layer of
  // its real value, or the new layer would hide others.
  if (!real || TopOf(real) != top) Fail(c, kCMErrBadBaseValue, {"CMUseValue", Name(c)});
  if (!real->extras && !(real->extras = New<ValueExtras>(c)))
    Fail(c, kCMErrNoDynamicValueMemory, {name, Name(c)});
  ValueExtras* realExtras = real->extras;
  auto* handlers = New<DynamicHandlers>(c);
  auto* extras = New<ValueExtras>(c);
  auto* layer = New<TOCValueHdr>(c);
  if (!handlers || !extras || !layer || !layer->SetKind(0, type->id)) {
    Delete(c, handlers);
    Delete(c, extras);
    Delete(c, layer);
    Fail(c, kCMErrNoDynamicValueMemory, {name, Name(c)});
  }
  handlers->metaHandler = layerMeta;
  layer->next.SetOwner(c->orphan);
  layer->extras = extras;
  layer->SetGeneration(real->Generation());
  layer->flags = kValueHasLayers | kValueComplete;
  extras->handlers = handlers;
  extras->baseValue = top;
  extras->refCon = refCon;
  layer->SetUseCount(1);
  // Counted once per real value, not per layer, so this test has to come before dynValue is set
  // below. ReleaseDynamicValue takes the count down once in the same way.
  if (!real->DynValue()) {
    ++c->dynamicValueCount;
    real->Object()->flags |= kObjDynValues;
    real->flags |= kValueHasLayers;
  }
  realExtras->dynValue = layer;
  return layer;
}

}  // namespace

// Raising the epoch invalidates all marks at once without visiting the types. After 0xFFFF it goes
// to zero and is not raised again here, so an old mark cannot match a reused number. With nothing
// marked, no epoch is spent.
void ForgetPlainTypes(CMContainerRec* c) {
  if (!c->plainMarked) return;
  c->plainMarked = 0;
  if (c->plainEpoch)
    c->plainEpoch = c->plainEpoch == 0xFFFF ? 0 : static_cast<uint16_t>(c->plainEpoch + 1);
}

TOCValueHdr* ApplyDynamicValue(TOCValueHdr* value, TOCObject* type, bool isNew, va_list* args) {
  return Apply(TopOf(value), type, isNew, args, 0);
}

// Searches from this layer downwards for a metahandler that supplies the operation. The handler is
// stored in the slot of the layer found, while the answer is cached in the starting layer's slot.
// A result without handlers is the real value, meaning that no layer takes the operation.
TOCValueHdr* FindLayerForOperation(TOCValueHdr* layer, DynamicSlot slot, const char* operation) {
  CMContainerRec* c = layer->Container();
  DynamicHandlers::Slot& s = layer->Handlers()->slots[slot];
  if (s.inUse) Fail(c, kCMErrRecursiveHandler, {std::string(operation).substr(6), Name(c)});
  if (s.resolved) return s.layer;
  TOCValueHdr* found = layer;
  while (found->Handlers()) {
    CMHandlerAddr h =
        found->Handlers()->metaHandler ? found->Handlers()->metaHandler(c, operation) : nullptr;
    if (h) {
      found->Handlers()->slots[slot].handler = h;
      break;
    }
    found = found->BaseValue();
  }
  s.layer = found;
  s.resolved = 1;
  return found;
}

// Accepts the real value or any of its layers and removes every layer, top first. With freeBase
// the real value is freed too, even if it had no layers.
void ReleaseDynamicValue(TOCValueHdr* value, bool freeBase) {
  TOCValueHdr* real = RealOf(value);
  if (!real) return;
  CMContainerRec* c = real->Container();
  TOCValueHdr* layer = real->DynValue();
  if (layer) {
    while (layer && layer->Handlers()) {
      TOCValueHdr* below = layer->BaseValue();
      Delete(c, layer->Handlers());
      ValueExtras* extras = layer->extras;
      layer->extras = nullptr;
      Delete(c, extras);
      Delete(c, layer);
      layer = below;
    }
    real->extras->dynValue = nullptr;
    real->flags &= static_cast<uint16_t>(~kValueHasLayers);
    if (c->dynamicValueCount) --c->dynamicValueCount;
    if (TOCObject* object = real->Object()) {
      // The object's flag covers all its values, so it may be cleared only if no other value still
      // has layers.
      bool others = false;
      for (TOCValueHdr* v = object->values.first; v && !others; v = v->next)
        if (v != real && v->DynValue()) others = true;
      if (!others) object->flags &= static_cast<uint16_t>(~kObjDynValues);
    }
  }
  if (freeBase) FreeValue(c, real, true);
}

}  // namespace cm

using namespace cm;

extern "C" {

// Returns the value directly below, which may itself be a layer. Outside a handler, or for a value
// that is not a layer, the error is reported and null returned.
CMValue CMGetBaseValue(CMValue value) {
  if (!CheckValueRef(value)) return nullptr;
  CMContainerRec* c = value->Container();
  if (c->dynNestingDepth <= 0 || !value->Handlers()) {
    Report(c, kCMErrBaseValueOutsideHandler, {Name(c)});
    return nullptr;
  }
  return value->BaseValue();
}

CMRefCon CMGetValueRefCon(CMValue value) {
  return CheckValueRef(value) && value->extras ? value->extras->refCon : nullptr;
}

}  // extern "C"
