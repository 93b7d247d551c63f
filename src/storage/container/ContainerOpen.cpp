// Opening, creating, closing and abandoning containers. Opening checks the
// label and reads the TOC; creating defines the TOC's own object; closing
// writes the global names, the TOC, the values of object 1 and the label.
//
// Saves survive a crash by writing beside the file and renaming over it: the
// library writes new and updated containers exactly as before, but through
// a stream that the handler package keeps in a file beside the one named
// (for an update, a copy of it). Only a close that wrote everything, label
// included, and flushed it asks the stream to commit, which renames the
// file beside over the named one. An abort, a failed close, a full disk or a
// killed process never commits, so the named file keeps its previous bytes;
// a completed save leaves exactly the bytes an in-place write would have.
//
// When an open answers none, the stream reference (opened or not) stays with
// the caller, who disposes of it; once a container is open, closing the
// container closes and releases the stream.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <new>
#include <string>

namespace cm {

namespace {

// One object that the library defines by itself: its fixed id, its global name, and whether it is
// a type or a property.
struct Predefined {
  uint32_t id;
  const char* name;
  uint16_t kind;
};

// DefinePredefinedObjects walks this table for each container, new or opened, after any TOC has
// been read. The kind column also picks the naming property, so a wrong kind would file the name
// under the wrong one.
const Predefined kPredefined[] = {
    {kTOCSeedID, "Apple:Global_Name_TOC_Seed", kObjProperty},
    {kTOCMinSeedID, "Apple:Global_Name_TOC_MinSeed", kObjProperty},
    {kTOCObjectPropID, "Apple:Global_Name_TOC_Object", kObjProperty},
    {kTOCContainerPropID, "Apple:Global_Name_TOC_Container", kObjProperty},
    {kTOCDeletedPropID, "Apple:Global_Name_TOC_Deleted", kObjProperty},
    {kTOCFreePropID, "Apple:Global_Name_TOC_Free", kObjProperty},
    {kTOCTargetPropID, "Apple:Global_Name_TOC_Target", kObjProperty},
    {kTOCNewValuesTOCPropID, "Apple:Global_Name_TOC_NewValuesTOC", kObjProperty},
    {kTOCDeleteListPropID, "Apple:Global_Name_TOC_DeleteList", kObjProperty},
    {kTOCTypeID, "Apple:Global_Name_TOC_Type", kObjType},
    {kDynamicValuePropID, "Apple:Dynamic_Value", kObjProperty},
    {kBaseTypesPropID, "Apple:Type_BaseType", kObjProperty},
    {kBaseTypeListTypeID, "Apple:Type_BaseTypeList", kObjType},
    {kTargetContainerTypeID, "Apple:Target_Container", kObjType},
    {kValueUpdatesPropID, "Apple:Type_ValueUpdates", kObjProperty},
    {kUpdatesDataTypeID, "Apple:Type_UpdatesData", kObjType},
};

// Need says when the lack of a handler makes the open fail: in each case, in none, or only when
// the use flags call for reading or for writing.
struct HandlerSpec {
  const char* name;
  enum Need { Always, Optional, Reading, Writing } need;
};

// LookUpHandlers matches these rows to the slots by position: row 5 (ReadStream) lands in
// found[5], which goes to readStream. Moving or inserting a row means changing the Take calls and
// both array sizes too. The commit handler has no row because it is looked up apart.
const HandlerSpec kHandlerSpecs[17] = {
    {CMOpenOpType, HandlerSpec::Always},         {CMCloseOpType, HandlerSpec::Always},
    {CMFlushOpType, HandlerSpec::Optional},      {CMSeekOpType, HandlerSpec::Always},
    {CMTellOpType, HandlerSpec::Always},         {CMReadOpType, HandlerSpec::Reading},
    {CMWriteOpType, HandlerSpec::Writing},       {CMEofOpType, HandlerSpec::Optional},
    {CMTruncOpType, HandlerSpec::Optional},      {CMSizeOpType, HandlerSpec::Always},
    {CMReadLblOpType, HandlerSpec::Reading},     {CMWriteLblOpType, HandlerSpec::Writing},
    {CMParentOpType, HandlerSpec::Optional},     {CMContainerOpName, HandlerSpec::Optional},
    {CMTargetTypeOpType, HandlerSpec::Optional}, {CMExtractOpType, HandlerSpec::Always},
    {CMFormatOpType, HandlerSpec::Always},
};

// Joins the set update flags for error messages, in this fixed order and not by bit value. Flags
// 0x0028 give "kCMConverting, kCMUpdateByAppend", and flags without an update bit give an empty
// string.
std::string UpdatingFlagNames(CMContainerUseMode flags) {
  std::string names;
  auto add = [&](const char* name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  if (flags & kCMConverting) add("kCMConverting");
  if (flags & kCMUpdateByAppend) add("kCMUpdateByAppend");
  if (flags & kCMUpdateTarget) add("kCMUpdateTarget");
  return names;
}

std::string MagicText(const uint8_t* magic) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += Hex(magic[i], -2);
  return text;
}

// The slot's own type decides the cast, so the compiler cannot tell when an address is put in the
// wrong slot. The only guard is that the index given in LookUpHandlers matches the row in
// kHandlerSpecs.
template <class H>
void Take(H& slot, CMHandlerAddr address) {
  slot = reinterpret_cast<H>(address);
}

// Asks the metahandler for each operation and fills the container's handler slots. It runs before
// the TOC exists and before the stream is opened, so a metahandler called here must not use
// either.
void LookUpHandlers(CMContainerRec* c, CMMetaHandler meta) {
  // NewContainer has not yet added kCMWriting for an update in place, so kCMReuseFreeSpace is
  // tested by itself. Flags 0x0001 (read) need only the reading handlers, 0x0005 (update in place)
  // needs both sets, and 0x0002 (new) or 0x0022 (converting) needs only the writing ones.
  bool writing = c->useFlags & (kCMWriting | kCMReuseFreeSpace | kCMConverting);
  bool reading = !(c->useFlags & kCMWriting) || (c->useFlags & kCMReuseFreeSpace);
  CMHandlerAddr found[17];
  std::string missing;
  for (int i = 0; i < 17; ++i) {
    found[i] = meta(c, kHandlerSpecs[i].name);
    HandlerSpec::Need need = kHandlerSpecs[i].need;
    bool needed = need == HandlerSpec::Always || (need == HandlerSpec::Reading && reading) ||
                  (need == HandlerSpec::Writing && writing);
    // Names are collected instead of failing at the first gap, so that one message lists each
    // handler the package still has to supply.
    if (!found[i] && needed) {
      if (!missing.empty()) missing += ", ";
      missing += kHandlerSpecs[i].name;
    }
  }
  // Failing here leaves the slots unfilled, which is why FreeContainer tests closeStream before
  // calling it.
  if (!missing.empty()) Fail(c, kCMErrMissingHandlers, {missing});
  Handlers& h = c->handler;
  Take(h.openStream, found[0]);
  Take(h.closeStream, found[1]);
  Take(h.flushStream, found[2]);
  Take(h.setPosStream, found[3]);
  Take(h.getPosStream, found[4]);
  Take(h.readStream, found[5]);
  Take(h.writeStream, found[6]);
  Take(h.eofStream, found[7]);
  Take(h.truncateStream, found[8]);
  Take(h.sizeStream, found[9]);
  Take(h.readLabel, found[10]);
  Take(h.writeLabel, found[11]);
  Take(h.returnParentValue, found[12]);
  Take(h.returnContainerName, found[13]);
  Take(h.targetType, found[14]);
  Take(h.extractData, found[15]);
  Take(h.formatData, found[16]);
  // Not in the table since it may be absent whatever the flags are. When it is null,
  // CMCloseContainer skips the commit step.
  Take(h.commitStream, meta(c, CMCommitOpType));
}

// Reads the label through the handler package and takes over its flags, version, buffer size and
// TOC position. NewContainer must have put the expected magic bytes into the container first,
// because they are what the label is compared with.
void CheckContainerLabel(CMContainerRec* c) {
  uint8_t magic[8] = {};
  uint16_t flags = 0, bufferSize = 0, major = 0, minor = 0;
  CMSize tocOffset = 0, tocSize = 0;
  c->handler.readLabel(c->refCon, magic, &flags, &bufferSize, &major, &minor, &tocOffset, &tocSize);
  c->containerFlags = flags;
  if (std::memcmp(magic, c->magic, 8) != 0)
    Fail(c, kCMErrBadMagic, {Name(c), MagicText(c->magic), MagicText(magic)});
  // Besides the library's own version, major versions 0 and 1 are accepted with whatever minor
  // number they carry.
  bool accepted = (major == kMajorVersion && minor == kMinorVersion) || major == 0 || major == 1;
  if (!accepted) Fail(c, kCMErrBadVersion, {Name(c), "2", "0", Dec(major), Dec(minor)});
  c->majorVersion = major;
  c->minorVersion = minor;
  // The label counts the buffer in units of 1024 bytes, so 4 means 4096; closing divides by 1024
  // again. A zero, or a label of another major version, leaves the default size in use.
  c->bufferSize = kDefaultTOCBufferSize;
  if (major == kMajorVersion && bufferSize)
    c->bufferSize = static_cast<uint32_t>(bufferSize) * 1024;
  c->tocOffset = tocOffset;
  c->tocSize = tocSize;
}

void DefinePredefinedObjects(CMContainerRec* c) {
  for (const Predefined& p : kPredefined)
    DefineGlobalName(c, p.id, p.kind == kObjType ? kTypeNamePropID : kPropertyNamePropID,
                     kGlobalNameTypeID, p.name, c->generation, 0,
                     static_cast<uint16_t>(p.kind | kObjProtected));
}

// CMRegisterProperty answers null on failure, while NewContainer cleans up through exceptions.
// This turns the one into the other.
TOCObject* RegisterInternal(CMContainerRec* c, const char* name) {
  TOCObject* property = CMRegisterProperty(c, name);
  if (!property) throw Failure();
  return property;
}

// Shared by both open calls: builds the container record, finds its handlers, opens the stream
// and, for an existing container, loads the TOC. Answers null on failure, after freeing all but
// the stream reference. Object 1 is left to the callers, since an existing container must have it
// checked and a new one must have it defined.
CMContainerRec* NewContainer(CMRefCon attributes, const char* typeName, CMContainerUseMode useFlags,
                             CMGeneration generation, CMContainerFlags containerFlags,
                             CMSessionRec* s) {
  // No container exists yet, so the block is taken from the session with a null container, and
  // FreeContainer gives it back the same way. Because of the placement new below, FreeContainer
  // must also run the destructor by hand.
  void* block = SessionAllocate(nullptr, sizeof(CMContainerRec), s);
  if (!block) {
    SessionReport(s, kCMErrNoContainerMemory, {typeName});
    return nullptr;
  }
  auto* c = new (block) CMContainerRec();
  c->self = c;
  c->session = s;
  c->updatingContainer = c;
  c->refCon = attributes;
  c->useFlags = useFlags;
  try {
    c->valueKinds.push_back(ValueKind{});
    c->typeName = typeName;
    auto entry = s->registry.find(std::string_view(typeName));
    s->status = 1;
    if (entry == s->registry.end()) Fail(c, kCMErrNoMetahandler, {typeName});
    if (!s->status) Fail(c, kCMErrHandlerLookUpMemory, {typeName});
    // A name registered with a null metahandler is told apart from a name that was never
    // registered, which gave error 6 above.
    if (!entry->second) Fail(c, kCMErrNullMetahandler, {typeName});
    LookUpHandlers(c, entry->second);

    c->orphan = New<TOCObject>(c);
    if (!c->orphan) Fail(c, kCMErrNoTOCMemory, {Name(c)});
    c->toc = CreateIndexTable(s->indexSize, c);
    if (!c->toc) Fail(c, kCMErrNoTOCMemory, {Name(c)});
    c->privateTOC = c->toc;
    c->globalNames = NewGlobalNameTable(c);
    if (!c->globalNames) Fail(c, kCMErrNoNameTableMemory, {Name(c)});

    std::memcpy(c->magic, kLabelMagic, 8);
    c->containerFlags = containerFlags;
    c->generation = generation;

    // Converting keeps the bytes already in the stream and puts the container after them: with
    // 1000 bytes present, writing starts at 1000. It must open with "rb+", as "wb+" would empty
    // the stream.
    if (useFlags & kCMConverting) {
      CMRefCon refCon = c->handler.openStream(attributes, "rb+");
      if (!refCon) throw Failure();
      c->refCon = refCon;
      c->useFlags |= kCMWriting;
      c->physicalEOF = c->writePos = c->logicalEOF = StreamSize(c);
    } else if ((useFlags & kCMWriting) && !(useFlags & kCMReuseFreeSpace)) {
      CMRefCon refCon = c->handler.openStream(attributes, "wb+");
      if (!refCon) throw Failure();
      c->refCon = refCon;
    } else {
      // The writing flag is what makes CMCloseContainer write the TOC and label, so an update in
      // place has to carry it from here on.
      if (useFlags & kCMReuseFreeSpace) c->useFlags |= kCMWriting;
      CMRefCon refCon =
          c->handler.openStream(attributes, (useFlags & kCMReuseFreeSpace) ? "rb+" : "rb");
      if (!refCon) throw Failure();
      c->refCon = refCon;
      CheckContainerLabel(c);
      c->physicalEOF = c->logicalEOF = StreamSize(c);
      c->physicalEOFAtOpen = c->physicalEOF;
      // New data starts where the old TOC lies. That space can be reused because the TOC is loaded
      // into memory below and a new one is written at close.
      c->writePos = c->tocOffset;
      // The size is compared with the room left after the offset, since adding offset and size
      // could wrap around for a damaged label. With 1000 bytes in the stream and a TOC at 900, a
      // size of 200 exceeds the 100 left and the open fails.
      if (c->tocOffset > c->physicalEOF || c->tocSize > c->physicalEOF - c->tocOffset)
        Fail(c, kCMErrTOCReadLength, {Name(c)});
      if (!ReadTOC(c, c->tocOffset, c->tocSize)) throw Failure();
    }
    c->physicalEOFAtOpen = c->physicalEOF;

    // Stays set only while the library defines and registers its own objects. A failure in between
    // leaves it set, which has no effect because the whole container is then freed.
    c->predefining = 1;
    DefinePredefinedObjects(c);
    c->dynamicValueProperty = RegisterInternal(c, "Apple:Dynamic_Value");
    c->baseTypeProperty = RegisterInternal(c, "Apple:Type_BaseType");
    c->predefining = 0;
  } catch (const Failure&) {
    FreeContainer(c, false);  // the stream reference stays with the caller

    return nullptr;
  } catch (const std::bad_alloc&) {
    FreeContainer(c, false);
    return nullptr;
  }
  // Only a container that got this far joins the session's list, so FreeContainer has to search
  // the list and cannot assume that the container is in it.
  ListAppend(s->containers, c);
  return c;
}

// Answers null both when the property is absent and when it has no value of the TOC type. Callers
// that must tell these apart ask FindProperty first.
TOCValueHdr* TOCValue(TOCObject* object1, uint32_t propertyID) {
  TOCValueHdr* first = FindProperty(object1, propertyID);
  return first ? FindValueOfType(first, kTOCTypeID) : nullptr;
}

// Checks object 1 of an opened container and keeps pointers to its values for later use. The seed,
// minimum seed, TOC size, container size and deleted values are required; the others may be
// absent. CMOpenContainer runs it after ReadTOC, which has to bring object 1 in.
void CheckObject1(CMContainerRec* c) {
  TOCObject* object1 = IndexLookUp(c->toc, kTOCObjectID);
  if (!object1) Fail(c, kCMErrMissingObject1, {Name(c)});
  object1->flags |= kObjProtected;
  c->seedValue = TOCValue(object1, kTOCSeedID);
  if (!c->seedValue || c->seedValue->Size() == 0) Fail(c, kCMErrMissingSeed, {Name(c)});
  uint32_t seed = 0;
  // At most 4 bytes are read, so a longer value cannot overrun the seed. A shorter one leaves the
  // remaining bytes zero.
  uint64_t n = c->seedValue->Size() < 4 ? c->seedValue->Size() : 4;
  uint64_t inSegment = 0;
  if (TOCSegment* seg = FindSegmentAt(c->seedValue, 0, &inSegment))
    ReadFromSegment(c->seedValue, seg, &seed, 0, n);
  // The seed is only a hint: a damaged one, or one another writer stored in
  // another order, must never hand out a reserved id (the TOC writer leaves
  // their values out) or one already in use.
  if (seed < kMinUserObjectID) seed = kMinUserObjectID;
  // With 70000 as the highest id in use, a stored seed of 69000 becomes 70001, while a stored
  // 80000 is kept.
  if (c->highestObjectID >= seed)
    seed = c->highestObjectID + 1;  // 0 after the last id: the next new object reports 107
  c->nextUserObjectID = seed;
  // An existing container is opened with generation 0 as a placeholder; its real generation is the
  // one recorded on the seed value.
  c->generation = c->seedValue->Generation();
  c->minSeedValue = TOCValue(object1, kTOCMinSeedID);
  if (!c->minSeedValue) Fail(c, kCMErrMissingMinSeed, {Name(c)});
  c->tocObjValue = TOCValue(object1, kTOCObjectPropID);
  if (!c->tocObjValue) Fail(c, kCMErrMissingTOCSize, {Name(c)});
  // The TOC's size is recorded twice, in the label and in object 1. If the two differ, the label
  // and the TOC do not belong together and the open fails.
  if (c->tocObjValue->Size() != c->tocSize) Fail(c, kCMErrInconsistentTOCSize, {Name(c)});
  c->tocContainerValue = TOCValue(object1, kTOCContainerPropID);
  c->deletedValue = TOCValue(object1, kTOCDeletedPropID);
  if (!c->tocContainerValue || !c->deletedValue) Fail(c, kCMErrMissingContainerSize, {Name(c)});
  // For this and the next two properties, absence is accepted, but a property that is present
  // without a value of the TOC type is an error.
  if (FindProperty(object1, kTOCNewValuesTOCPropID)) {
    c->tocNewValuesValue = TOCValue(object1, kTOCNewValuesTOCPropID);
    if (!c->tocNewValuesValue) Fail(c, kCMErrMissingNewValuesTOC, {Name(c)});
  }
  if (FindProperty(object1, kTOCFreePropID)) {
    c->freeListValue = TOCValue(object1, kTOCFreePropID);
    if (!c->freeListValue) Fail(c, kCMErrEmptyFreeList, {Name(c)});
  }
  if (FindProperty(object1, kTOCDeleteListPropID)) {
    c->deleteListValue = TOCValue(object1, kTOCDeleteListPropID);
    if (!c->deleteListValue) Fail(c, kCMErrEmptyDeleteList, {Name(c)});
  }
  // The last three pointers may be null, hence the test before the flag is set.
  for (TOCValueHdr* v :
       {c->seedValue, c->minSeedValue, c->tocObjValue, c->tocContainerValue, c->deletedValue,
        c->tocNewValuesValue, c->freeListValue, c->deleteListValue})
    if (v) v->flags |= kValueProtected;
  // Containers that update another one are not carried by this library.
  if (FindProperty(object1, kTOCTargetPropID) || c->tocNewValuesValue)
    Fail(c, kCMErrNoUpdateTarget, {Name(c)});
}

// Walks the full range of object ids and releases the dynamic values, passing over objects not
// flagged as having some. The loop reads v->next after the release, so the value header must
// outlive ReleaseDynamicValue.
void ReleaseAllDynamicValues(CMContainerRec* c) {
  IndexWalk(c->toc, 0, 0xFFFFFFFFu, nullptr, [](TOCObject* object, void*) {
    if (!(object->flags & kObjDynValues)) return;
    for (TOCValueHdr* v = object->values.first; v; v = v->next)
      if (v->DynValue()) ReleaseDynamicValue(v, false);
  });
}

}  // namespace

// Takes a container apart, whether fully open or only half built. With closeStream false the
// stream is left untouched for the caller. The session pointer is copied first because it is still
// needed after the record is destroyed.
void FreeContainer(CMContainerRec* c, bool closeStream) {
  CMSessionRec* s = c->session;
  if (closeStream && c->handler.closeStream && c->refCon) c->handler.closeStream(c->refCon);
  // The stream reference is gone (or belongs to the caller again): names in
  // messages from here on come from the type name.
  c->handler.returnContainerName = nullptr;
  // Cleared together with the name handler, which would otherwise be called with a reference that
  // may already be released.
  c->refCon = nullptr;
  FreeAllDataBuffers(c);
  if (c->toc) FreeContainerTOC(c, &c->toc);
  c->privateTOC = nullptr;
  ReleaseGlobalNameTable(c->globalNames);
  c->globalNames = nullptr;
  FreeAllReferenceTables(c);
  FreeAllSegmentIndexes(c);
  ReleaseArena(c);
  // Comes after the tables, buffers and arena have been given back, so that the package can drop
  // what it still holds for this container, such as the pool behind CMGetContainerPoolSlot.
  if (s->freeCtrMemory) s->freeCtrMemory(c);
  for (CMContainerRec* e = s->containers.first; e; e = e->next)
    if (e == c) {
      ListRemove(s->containers, c);
      break;
    }
  // The self pointer marks a live record, so it is cleared before the memory goes back to the
  // session.
  c->self = nullptr;
  c->~CMContainerRec();
  s->free(nullptr, c);
}

}  // namespace cm

using namespace cm;

extern "C" {

// Opens an existing container for reading or for update in place. A caller's kCMWriting (0x0002)
// is turned into kCMReuseFreeSpace (0x0004), kCMReading makes it 0x0005, and NewContainer adds the
// writing bit back once the handlers are found, giving 0x0007.
CMContainer CMOpenContainer(CMSession session, CMRefCon attributes, const char* typeName,
                            CMContainerUseMode useFlags) {
  if (!session || !typeName) return nullptr;
  // Writing an existing container means updating it in place; opening it
  // with a fresh ("wb+") stream would wipe the file.
  if ((useFlags & kCMWriting) && !(useFlags & kCMReuseFreeSpace))
    useFlags = static_cast<CMContainerUseMode>((useFlags & ~kCMWriting) | kCMReuseFreeSpace);
  if (useFlags & (kCMUpdateByAppend | kCMUpdateTarget | kCMConverting)) {
    SessionReport(session, kCMErrOpenWithUpdateFlags, {typeName, UpdatingFlagNames(useFlags)});
    return nullptr;
  }
  CMContainerRec* c = NewContainer(
      attributes, typeName, static_cast<CMContainerUseMode>(useFlags | kCMReading), 0, 0, session);
  if (!c) return nullptr;
  try {
    CheckObject1(c);
  } catch (const Failure&) {
    // By now the container is in the session's list; FreeContainer takes it out again.
    FreeContainer(c, false);  // the opened stream goes back to the caller

    return nullptr;
  }
  if (useFlags & kCMReuseFreeSpace) c->writePos = c->tocOffset;
  return c;
}

// Creates a container and defines the values of object 1 that CheckObject1 will demand when the
// file is opened again. Bad flag combinations are refused before anything is allocated or the
// stream is opened. The variable arguments are not read.
CMContainer CMOpenNewContainer(CMSession session, CMRefCon attributes, const char* typeName,
                               CMContainerUseMode useFlags, CMGeneration generation,
                               CMContainerFlags containerFlags, ...) {
  if (!session || !typeName) return nullptr;
  if (useFlags & kCMReuseFreeSpace) {
    SessionReport(session, kCMErrNewWithUpdateFlags, {typeName});
    return nullptr;
  }
  if (generation == 0) {
    SessionReport(session, kCMErrBadGeneration, {"0", "CMOpenNewContainer", typeName});
    return nullptr;
  }
  CMContainerUseMode updating = useFlags & (kCMUpdateByAppend | kCMUpdateTarget | kCMConverting);
  // Clearing the lowest set bit leaves something only if two or more flags are set: 0x28 & 0x27 is
  // 0x20, but 0x20 & 0x1F is 0. This test comes first, so a mix of flags is reported as ambiguous
  // and not as error 99.
  if (updating & (updating - 1)) {
    SessionReport(session, kCMErrAmbiguousUpdateFlags, {typeName, UpdatingFlagNames(updating)});
    return nullptr;
  }
  if (useFlags & (kCMUpdateByAppend | kCMUpdateTarget)) {
    // Updating another container is not carried by this library.
    SessionReport(session, kCMErrNoUpdateTarget, {typeName});
    return nullptr;
  }
  CMContainerRec* c =
      NewContainer(attributes, typeName, static_cast<CMContainerUseMode>(useFlags | kCMWriting),
                   generation, containerFlags, session);
  if (!c) return nullptr;
  try {
    // Each value becomes a property of object 1 with the TOC type and the new container's
    // generation. The returned pointer is kept in the container so that closing can patch the
    // value without a search.
    auto define = [&](uint32_t propertyID, const ValueBytes& data, uint16_t segFlags) {
      TOCValueHdr* value = nullptr;
      DefineObject(c, kTOCObjectID, propertyID, kTOCTypeID, &data, generation, segFlags,
                   kObjObject | kObjProtected, &value);
      value->flags |= kValueProtected;
      return value;
    };
    // Seed and minimum seed both start at the first id open to users; the ids below it are
    // reserved for the library.
    ValueBytes seed;
    seed.kind = ValueBytes::Imm32;
    uint32_t minimum = kMinUserObjectID;
    std::memcpy(seed.imm, &minimum, 4);
    c->seedValue = define(kTOCSeedID, seed, kSegImmediate);
    c->minSeedValue = define(kTOCMinSeedID, seed, kSegImmediate);
    ValueBytes empty;  // a zero-length file segment, patched at close
    c->tocObjValue = define(kTOCObjectPropID, empty, 0);
    c->tocContainerValue = define(kTOCContainerPropID, empty, 0);
    ValueBytes zero;
    zero.kind = ValueBytes::Imm32;
    c->deletedValue = define(kTOCDeletedPropID, zero, kSegImmediate);
  } catch (const Failure&) {
    FreeContainer(c, false);
    return nullptr;
  } catch (const std::bad_alloc&) {
    FreeContainer(c, false);
    return nullptr;
  }
  return c;
}

// Writes out a changed container, then frees it and closes its stream even if writing failed. It
// answers nothing, so flush and commit failures reach the caller only through the error handler.
void CMCloseContainer(CMContainer container) {
  if (!IsLiveContainer(container) || !container->session) return;
  CMContainerRec* c = container;
  CMSessionRec* s = c->session;
  if (!s->aborting && (c->useFlags & kCMWriting)) {
    uint64_t tocOffset = 0, tocSize = 0;
    PatchRecord patch;
    // The order matters and the first failure stops the chain. Global names go out before the TOC,
    // and the values of object 1 can be patched only once the offset and size of the written TOC
    // are known.
    bool ok = WriteGlobalNames(c) &&
              WriteTOC(c, c->toc, 0, 0xFFFFFFFFu, &tocOffset, &tocSize, &patch) &&
              PatchTOCValues(c, patch, tocOffset, tocSize, 0, 0);
    // The label comes last because it points at the TOC; it is not written over a TOC that failed.
    if (ok) {
      c->handler.writeLabel(c->refCon, c->magic, c->containerFlags,
                            static_cast<uint16_t>(c->bufferSize / 1024), c->majorVersion,
                            c->minorVersion, tocOffset, tocSize);
    }
    // The flush is tried even after a failed write, but its own failure clears ok, so the commit
    // below cannot follow it.
    if (c->handler.flushStream && c->handler.flushStream(c->refCon) != 0) {
      Report(c, kCMErrFlushFailed, {Name(c)});
      ok = false;
    }
    if (ok && c->handler.commitStream && c->handler.commitStream(c->refCon) != 0)
      Report(c, kCMErrFlushFailed, {Name(c)});
  }
  FreeContainer(c, true);
}

// Drops a container without saving, by running the normal close with the session marked as
// aborting, which makes the close skip its writing. If the session is already aborting, the call
// returns at once, so a handler that calls back here during the release does not start a second
// teardown.
void CMAbortContainer(CMContainer container) {
  if (!IsLiveContainer(container) || !container->session) return;
  CMSessionRec* s = container->session;
  if (s->aborting) return;
  s->aborting = 1;
  // Dynamic values are released while the stream, the TOC and the handlers still exist, since
  // their release may need them.
  if (container->dynamicValueCount) ReleaseAllDynamicValues(container);
  CMCloseContainer(container);
  // The flag belongs to the session, so it must be reset or later closes of other containers would
  // not save. The session pointer was copied above because the container is gone by now.
  s->aborting = 0;
}

void MarkOldFormatContainer(CMContainer container) {
  if (IsLiveContainer(container) && container->session) container->oldFormat = 1;
}

CMSession CMGetSession(CMContainer container) {
  return IsLiveContainer(container) ? container->session : nullptr;
}

// Memory handlers can be called with a null container for the session's own blocks, and null is
// answered for those. Otherwise the pointer leads into the record itself, so it must not be kept
// after the container is freed.
void** CMGetContainerPoolSlot(CMContainer container) {
  return container ? &container->pool : nullptr;
}

uint32_t CMGetValueAlignment(CMContainer container) {
  return IsLiveContainer(container) ? container->valueAlignment : 0;
}

// Zero is stored as 1, meaning no alignment, so an alignment set here is never 0 and a 0 from
// CMGetValueAlignment can stand for a container that is not live.
void CMSetValueAlignment(CMContainer container, uint32_t alignment) {
  if (IsLiveContainer(container)) container->valueAlignment = alignment ? alignment : 1;
}

}  // extern "C"
