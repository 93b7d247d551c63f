// Toolkit files: creating, opening (read-only or for modification) and
// closing interchange files in their containers, the per-file caches from
// codes to container objects, the HEAD's properties, the identification of
// the writing program, the class dictionary, and raw files.
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMChainWalk.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMTable.h"
#include "system/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace omtk;

namespace {

// Turns container objects into a usable file handle and back. Creating and opening both take a
// handle from NewFileHandle, attach a container, settle the revision, then fill the code-to-object
// caches, because the property reads and writes that follow go through those caches. Opening goes
// on to load definitions, classes, mobs and media data, and writes nothing until those loads have
// succeeded. Until a handle is returned, a failure leaves through FailOpen. Container errors
// collect in two places, the file's bentoError and the session's, so the code clears and tests
// them around container calls. Closing writes the class dictionary, then commits or aborts the
// container.
constexpr const char* kFileSource = "omFile.cpp";

// Reverse caches are keyed by the container object's address.
omfUInt32 HashObject(const void* key) {
  // The key points at a variable holding the object pointer, so the pointer's bytes are copied out
  // instead of the object being read. The shift by 4 drops the low bits, which are usually equal
  // in aligned addresses, and the upper half is folded in. For example, 0x7f0000012340 gives
  // 0x1234 ^ 0x7f00 = 0x6d34.
  uintptr_t v = 0;
  std::memcpy(&v, key, sizeof v);
  uint64_t x = static_cast<uint64_t>(v);
  return static_cast<omfUInt32>((x >> 4) ^ (x >> 32));
}

omfBool CompareObject(const void* key, const void* storedKey, omfUInt32) {
  // Returns nonzero for equal keys, the reverse of memcmp's own convention. Only the pointer
  // values are compared, never what the objects contain.
  return std::memcmp(key, storedKey, sizeof(CMObject)) == 0 ? 1 : 0;
}

// Makes a handle and puts it at the front of the session's file list. The trail buffer is zeroed,
// so it starts as an empty string. The handle is linked only after both allocations have
// succeeded, so the failure paths here need no Unlink.
omfHdl_t NewFileHandle(omfSessionHdl_t session, omfOpenType_t mode) {
  auto* file = new (std::nothrow) omfFileRec();
  if (!file) return nullptr;
  file->debugTrail = new (std::nothrow) char[kOmDebugTrailSize]();
  if (!file->debugTrail) {
    delete file;
    return nullptr;
  }
  file->debugTrailSize = kOmDebugTrailSize;
  file->magic = kOmfFileMagic;
  file->session = session;
  file->openType = mode;
  file->nextFile = session->topFile;
  session->topFile = file;
  return file;
}

void Unlink(omfHdl_t file) {
  omfSessionHdl_t s = file->session;
  if (!s) return;
  // The walk holds the address of the link rather than the previous node, so removing the first
  // file needs no special case. A file that is no longer listed matches nothing, which matters
  // because omfsCloseFile unlinks before FreeFileHandle does so again.
  for (omfHdl_t* link = &s->topFile; *link; link = &(*link)->nextFile)
    if (*link == file) {
      *link = file->nextFile;
      break;
    }
  file->nextFile = nullptr;
}

// Frees a handle whose container is closed or given up: its tables (the mob
// table's values are the interchange layer's records and go with it), what
// the interchange layer hung on it, and the handle itself.
void FreeFileHandle(omfHdl_t file) {
  // The file leaves the session's list before anything it owns is released, so a walk of that list
  // cannot reach a half-freed handle.
  Unlink(file);
  DisposeTable(file->properties);
  DisposeTable(file->propReverse);
  DisposeTable(file->types);
  DisposeTable(file->typeReverse);
  DisposeTable(file->datakinds);
  DisposeTable(file->effectDefs);
  DisposeTable(file->mobs, true);
  DisposeTable(file->mdata);
  // The hook runs after the tables are disposed of but before the handle is deleted, so an
  // implementation can still use the handle but must not expect its tables.
  if (const omfsInterchangeHooks* hooks = omfsGetInterchangeHooks(); hooks->fileClosing)
    hooks->fileClosing(file);
  delete[] file->debugTrail;
  // This buffer comes from malloc in MakeRawHandle, while the trail above comes from new[], so the
  // two need different release calls.
  std::free(file->rawFileDesc);
  file->magic = 0;  // a stale handle is refused rather than followed
  delete file;
}

// A failed create or open leaves nothing behind: the container is given up
// without writing, the stream reference released, the handle freed.
omfErr_t FailOpen(omfHdl_t file, omfsStreamRefCon* refCon, omfErr_t code) {
  // Exactly one of the two is released. Once a container is attached, the stream reference goes
  // with it, so callers pass a null refCon from then on. Before that, the reference has to be
  // closed here by itself.
  if (file->container) {
    CMAbortContainer(file->container);
    file->container = nullptr;
  } else if (refCon) {
    omfsCloseRefCon(refCon);
  }
  FreeFileHandle(file);
  return code;
}

CMObject FindObject1(CMContainer container) {
  // The HEAD is taken to be the object with ID 1. The walk stops at the first object for which the
  // callback returns true.
  return omfsWalkChain(container, CMGetNextObject,
                       [](CMObject object) { return CMGetObjectID(object) == 1; });
}

// Loads the session's dictionary for the file's revision into the file's own caches, registering
// each name in the container on the way. It picks the dictionary through Is1x, so setrev must be
// decided before this is called. A failure may leave the tables partly filled, and both callers
// then give the file up.
omfErr_t BuildCaches(omfHdl_t file) {
  omfSessionHdl_t s = file->session;
  if (omfsNewInt32Table(nullptr, 300, &file->properties) ||
      omfsNewTable(nullptr, sizeof(CMObject), HashObject, CompareObject, 300, &file->propReverse) ||
      omfsNewInt32Table(nullptr, 100, &file->types) ||
      omfsNewTable(nullptr, sizeof(CMObject), HashObject, CompareObject, 100, &file->typeReverse))
    return OM_ERR_NO_MEMORY;
  bool twoX = !Is1x(file);
  omfTableIterate_t iter;
  omfBool more = 0;
  omfErr_t err = omfsTableFirstEntry(twoX ? s->properties2X : s->properties1X, &iter, &more);
  while (err == OM_ERR_NONE && more) {
    omfPropRec rec;
    std::memcpy(&rec, iter.valuePtr, sizeof rec);
    err = CacheProperty(file, rec.code, rec.name);
    if (err == OM_ERR_NONE) err = omfsTableNextEntry(&iter, &more);
  }
  if (err != OM_ERR_NONE) return err;
  err = omfsTableFirstEntry(twoX ? s->types2X : s->types1X, &iter, &more);
  while (err == OM_ERR_NONE && more) {
    omfTypeRec rec;
    std::memcpy(&rec, iter.valuePtr, sizeof rec);
    // A type's code is held in the table key rather than in its record, whereas a property record
    // carries its own code.
    omfType_t code = 0;
    std::memcpy(&code, iter.key, sizeof code);
    err = CacheType(file, code, rec.name, rec.kind);
    if (err == OM_ERR_NONE) err = omfsTableNextEntry(&iter, &more);
  }
  if (err != OM_ERR_NONE) return err;
  if (!twoX) {
    file->cachedByteOrder = omfsGetBentoProperty(file, kPropByteOrder1x);
    file->cachedShort = omfsGetBentoType(file, kTypeInt16);
  }
  // These shortcuts are filled last because the lookups that supply them read the tables built
  // above. While a shortcut is still null, omfsGetBentoProperty ignores it and searches the
  // tables.
  file->cachedObjID = omfsGetBentoProperty(file, kPropObjID);
  file->cachedObjClass = omfsGetBentoProperty(file, kPropObjClass);
  file->cachedObjectTag = omfsGetBentoType(file, kTypeObjectTag);
  file->cachedClassID = omfsGetBentoType(file, kTypeClassID);
  return OM_ERR_NONE;
}

omfErr_t WriteToolkitVersion(omfHdl_t file, omfFileRev_t rev) {
  if (rev == kOmfRev2x) {
    // For 2.x files the version is an array of three 32-bit words, 2, 1 and 0. Each element needs
    // its header call first, because that call yields the offset at which the word is written.
    // CheckToolkitVersion reads the words back in the same order.
    const omfInt32 words[3] = {2, 1, 0};
    for (omfInt32 n = 1; n <= 3; ++n) {
      omfInt64 offset = 0;
      omfErr_t err =
          OMPutNthPropHdr(file, file->head, kPropToolkitVersion, n, kTypeInt32Array, 4, &offset);
      if (err == OM_ERR_NONE)
        err = OMWriteProp(file, file->head, kPropToolkitVersion, offset, kTypeInt32Array, 4,
                          &words[n - 1]);
      if (err != OM_ERR_NONE) return err;
    }
    return OM_ERR_NONE;
  }
  // Other revisions store a two-byte version. A newly created kOmfRev1x file gets 1.0, while a
  // kOmfRev1xAlt file, or a 1.x file opened for modification, gets 2.1.
  omfVersionType_t version = {1, 0};
  if (rev == kOmfRev1xAlt || file->openType == kOmModify) version = {2, 1};
  return omfsWriteVersionType(file, file->head, kPropToolkitVersion, version);
}

omfErr_t WriteIdentification(omfHdl_t file, bool placeholder) {
  omfObject_t ident = nullptr;
  omfErr_t err = omfsObjectNew(file, "IDNT", &ident);
  if (err != OM_ERR_NONE) return err;
  // A session without an identification also ends up with a null id, so it gets the placeholder
  // branch even when the caller passed false.
  const omfSessionIdent* id = placeholder ? nullptr : file->session->ident;
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  // Keeps the first error and ignores later ones. The argument is evaluated before the call, so
  // the remaining writes and the final append still run after a failure. Callers must therefore
  // treat an error as fatal to the file, and both do so through FailOpen.
  auto check = [&](omfErr_t e) {
    if (err == OM_ERR_NONE) err = e;
  };
  if (id) {
    if (id->hasCompanyName)
      check(omfsWriteString(file, ident, kPropCompanyName, id->companyName.c_str()));
    if (id->hasProductName)
      check(omfsWriteString(file, ident, kPropProductName, id->productName.c_str()));
    if (id->hasProductVersionString)
      check(omfsWriteString(file, ident, kPropProductVersionString,
                            id->productVersionString.c_str()));
    check(omfsWriteProductVersionType(file, ident, kPropProductVersion, id->productVersion));
    check(omfsWriteInt32(file, ident, kPropProductID, id->productID));
    check(omfsWriteTimeStamp(file, ident, kPropIdentDate, now));
    omfProductVersion_t toolkit = {2, 1, 0, 1, 4};
    check(omfsWriteProductVersionType(file, ident, kPropIdentToolkitVersion, toolkit));
    check(omfsWriteInt16(file, ident, kPropIDByteOrder, file->byteOrder));
    check(omfsWriteString(file, ident, kPropPlatform,
                          id->hasPlatform ? id->platform.c_str() : "Unspecified"));
  } else {
    check(omfsWriteString(file, ident, kPropCompanyName, "Unknown"));
    check(omfsWriteString(file, ident, kPropProductName, "Unknown"));
    check(omfsWriteProductVersionType(file, ident, kPropProductVersion, omfProductVersion_t{}));
    check(omfsWriteInt32(file, ident, kPropProductID, -1));
    // The placeholder stands for whoever wrote the file earlier, so it takes the byte order and
    // modification time from the HEAD. The handle's byte order and the current time are the
    // starting values for the two reads, whose results are not checked. In omfsCreateFile both
    // HEAD properties are already written by this point.
    omfInt16 order = file->byteOrder;
    omfsGetByteOrder(file, file->head, &order);
    check(omfsWriteInt16(file, ident, kPropIDByteOrder, order));
    omfTimeStamp_t modified = now;
    omfsReadTimeStamp(file, file->head, Is1x(file) ? kPropLastModified1x : kPropLastModified2x,
                      &modified);
    check(omfsWriteTimeStamp(file, ident, kPropIdentDate, modified));
    check(
        omfsWriteProductVersionType(file, ident, kPropIdentToolkitVersion, omfProductVersion_t{}));
  }
  check(omfsAppendObjRefArray(file, file->head, kPropIdentificationList, ident));
  return err;
}

// A container global name the container holds already, without making it.
template <class Next>
CMObject FindRegistered(CMContainer container, const char* name, Next next) {
  return omfsWalkChain(container, next, [name](CMObject object) {
    // Objects without a global name are passed over, since strcmp must not be given a null
    // pointer.
    const char* global = CMGetGlobalName(object);
    return global && std::strcmp(global, name) == 0;
  });
}

// Reads a version straight from the container, because the property caches cannot be built before
// the revision is known. The major and minor numbers are single bytes, so byte order does not
// matter. A missing property, a missing type or fewer than two bytes all count as not found.
bool ReadVersionRaw(CMObject head, CMProperty prop, CMType type, omfVersionType_t* version) {
  if (!prop || !type || !CMCountValues(head, prop, type)) return false;
  CMValue value = CMUseValue(head, prop, type);
  if (!value) return false;
  uint8_t bytes[2] = {};
  CMSize got = CMReadValueData(value, bytes, 0, 2);
  // The value is released before the length is tested, so a short read gives up its reference as
  // well.
  CMReleaseValue(value);
  if (got != 2) return false;
  version->major = bytes[0];
  version->minor = bytes[1];
  return true;
}

// Decides the revision from the HEAD's version, as the 2.x and then the 1.x
// dictionary names it.
omfErr_t DecideRevision(omfHdl_t file, omfsStreamRefCon* refCon) {
  CMContainer c = file->container;
  CMType versionType = FindRegistered(c, "omfi:VersionType", CMGetNextType);
  omfVersionType_t version = {};
  bool found = ReadVersionRaw(file->head, FindRegistered(c, "OMFI:HEAD:Version", CMGetNextProperty),
                              versionType, &version);
  if (!found)
    found = ReadVersionRaw(file->head, FindRegistered(c, "OMFI:Version", CMGetNextProperty),
                           versionType, &version);
  // A file without a readable version counts as 1.x. For versions found, 1.5 stays kOmfRev1x, 2.0
  // becomes kOmfRev2x, and 2.1 or 3.0 is refused as too high.
  file->setrev = kOmfRev1x;
  if (found) {
    if (version.major > 2 || (version.major == 2 && version.minor > 0))
      return OM_ERR_FILE_REV_TOO_HIGH;
    if (version.major == 2) file->setrev = kOmfRev2x;
  }
  // A 1.x file can sit in a container with a newer label. Only the label's major number tells the
  // two kinds apart, and 2 or more selects kOmfRev1xAlt. Because major starts at 0, a label that
  // yields no number leaves the file as kOmfRev1x.
  if (file->setrev == kOmfRev1x && refCon) {
    uint8_t magic[8];
    uint16_t flags = 0, bufferSize = 0, major = 0, minor = 0;
    CMSize tocOffset = 0, tocSize = 0;
    omfsReadContainerLabel(refCon, magic, &flags, &bufferSize, &major, &minor, &tocOffset,
                           &tocSize);
    if (major >= 2) file->setrev = kOmfRev1xAlt;
  }
  return OM_ERR_NONE;
}

omfErr_t CheckToolkitVersion(omfHdl_t file) {
  omfVersionType_t version = {};
  // The version may be stored as a two-byte value or as an array of 32-bit words, so the short
  // form is tried first and the array only if that read fails. A file with neither form is
  // accepted.
  if (omfsReadVersionType(file, file->head, kPropToolkitVersion, &version) == OM_ERR_NONE) {
    if (version.major >= 3) return OM_ERR_FILE_REV_TOO_HIGH;
    if (file->setrev == kOmfRev2x && version.major == 2 && version.minor == 0)
      return OM_ERR_REQUIRES_NEWER_TOOLKIT;
    return OM_ERR_NONE;
  }
  omfInt32 count = 0;
  if (omfsGetArrayLength(file, file->head, kPropToolkitVersion, kTypeInt32Array, 4, &count) !=
          OM_ERR_NONE ||
      count < 1)
    return OM_ERR_NONE;
  omfInt32 words[3] = {};
  // At most three words are read, and absent ones stay 0. An array holding just 2 and 0 is
  // therefore treated as 2.0.0 and refused in a 2.x file, while 2.0.1 and 2.1.0 pass. A word that
  // cannot be read ends the check without an error.
  for (omfInt32 n = 1; n <= std::min<omfInt32>(count, 3); ++n) {
    omfInt64 offset = 0;
    if (OMGetNthPropHdr(file, file->head, kPropToolkitVersion, n, kTypeInt32Array, 4, &offset) !=
            OM_ERR_NONE ||
        OMReadProp(file, file->head, kPropToolkitVersion, offset, OMSwab, kTypeInt32Array, 4,
                   &words[n - 1]) != OM_ERR_NONE)
      return OM_ERR_NONE;
  }
  if (words[0] >= 3) return OM_ERR_FILE_REV_TOO_HIGH;
  if (file->setrev == kOmfRev2x && words[0] == 2 && words[1] == 0 && words[2] == 0)
    return OM_ERR_REQUIRES_NEWER_TOOLKIT;
  return OM_ERR_NONE;
}

omfErr_t LoadDefinitions(omfHdl_t file) {
  if (omfsNewNameTable(nullptr, 100, &file->datakinds) ||
      omfsNewNameTable(nullptr, 100, &file->effectDefs))
    return OM_ERR_NO_MEMORY;
  omfInt32 count = omfsLengthObjRefArray(file, file->head, kPropDefinitionObjects);
  // Elements are numbered from 1. An entry that cannot be fetched, is neither DDEF nor EDEF, or
  // has no readable name is skipped, so one damaged definition does not stop the file from
  // opening.
  for (omfInt32 n = 1; n <= count; ++n) {
    omfObject_t def = nullptr;
    if (omfsGetNthObjRefArray(file, file->head, kPropDefinitionObjects, &def, n) != OM_ERR_NONE)
      continue;
    char name[64] = {};
    omfTable_t table = nullptr;
    if (omfsIsTypeOf(file, def, "DDEF", nullptr) &&
        omfsReadUniqueName(file, def, kPropDataKindID, name, sizeof name) == OM_ERR_NONE)
      table = file->datakinds;
    else if (omfsIsTypeOf(file, def, "EDEF", nullptr) &&
             omfsReadUniqueName(file, def, kPropEffectID, name, sizeof name) == OM_ERR_NONE)
      table = file->effectDefs;
    // The first definition of a name wins. Later ones are filtered out here, because adding them
    // under kOmTableDupError would turn a repeated name into a failed open.
    if (table && !omfsTableIncludesKey(table, name))
      if (omfErr_t err = omfsTableAddValuePtr(table, name, 0, def, kOmTableDupError)) return err;
  }
  return OM_ERR_NONE;
}

void LookUpStandardDatakinds(omfHdl_t file) {
  const omfsInterchangeHooks* hooks = omfsGetInterchangeHooks();
  // Lookup errors are dropped on purpose: a file that lacks one of these kinds can still be
  // opened. For 2.x files the datakinds table must be filled first, which both callers take care
  // of.
  omfErr_t ignored = OM_ERR_NONE;
  hooks->datakindLookup(file, "omfi:data:NoDatakind", &file->nilKind, &ignored);
  hooks->datakindLookup(file, "omfi:data:Picture", &file->pictureKind, &ignored);
  hooks->datakindLookup(file, "omfi:data:Sound", &file->soundKind, &ignored);
}

// Reads the class ID of a CLSD object of the file's class dictionary.
bool ClassOfDescription(omfHdl_t file, omfObject_t clsd, char id[4]) {
  return omfsReadClassID(file, clsd, Is1x(file) ? kPropCLSDClassID : kPropCLSDClass, id) ==
         OM_ERR_NONE;
}

// Brings classes described in the file into the session's class tables. Unlike LoadDefinitions it
// tolerates no unreadable entry, and the first one fails the whole load.
omfErr_t LoadClassDictionary(omfHdl_t file) {
  omfProperty_t dictionary = Is1x(file) ? kPropClassDictionary1x : kPropClassDictionary2x;
  omfInt32 count = omfsLengthObjRefArray(file, file->head, dictionary);
  for (omfInt32 n = 1; n <= count; ++n) {
    omfObject_t clsd = nullptr;
    char id[4] = {};
    if (omfsGetNthObjRefArray(file, file->head, dictionary, &clsd, n) != OM_ERR_NONE ||
        !ClassOfDescription(file, clsd, id))
      return OM_ERR_CLASS_DICT_LOAD;
    // One byte longer than a class ID, so the ID stays terminated after four characters are read
    // into it. When the CLSD has no parent reference the read is skipped and the string stays
    // empty.
    char parentID[5] = {};
    omfObject_t parent = nullptr;
    if (omfsReadObjRef(file, clsd, kPropParentClass, &parent) == OM_ERR_NONE &&
        !ClassOfDescription(file, parent, parentID))
      return OM_ERR_CLASS_DICT_LOAD;
    omfClassRec known;
    // A class the session already knows keeps its existing record, and the file's description does
    // not replace it.
    if (omfsSessionFindClass(file->session, file->setrev, id, &known)) continue;
    if (omfsNewClass(file->session, 2, Is1x(file) ? kOmfTstRev1x : kOmfTstRev2x, id, parentID))
      return OM_ERR_CLASS_DICT_LOAD;
  }
  return OM_ERR_NONE;
}

omfInt32 BucketsFor(omfInt32 entries, omfInt32 minimum) {
  // Keeps the bucket count between the minimum and 1,048,576, so an implausible count in a file
  // cannot demand a huge table. With LoadMobs' minimum of 1000, 10 mobs ask for 20 and get 1000,
  // while 3000 mobs get 6000.
  return std::clamp<omfInt32>(entries, minimum, 1 << 20);
}

// Indexes the file's mobs by ID. A 2.x HEAD has one array of mobs, each read for its ID, while a
// 1.x HEAD has two indexes whose entries pair the ID with the object. Tracks are entered here for
// 1.x files only.
omfErr_t LoadMobs(omfHdl_t file) {
  const omfsInterchangeHooks* hooks = omfsGetInterchangeHooks();
  omfInt32 count = 0;
  if (Is1x(file))
    count = omfsLengthObjIndex(file, file->head, kPropCompositionMobs) +
            omfsLengthObjIndex(file, file->head, kPropSourceMobs);
  else
    count = omfsLengthObjRefArray(file, file->head, kPropMobs);
  if (omfsNewUIDTable(nullptr, BucketsFor(count * 2, 1000), &file->mobs)) return OM_ERR_NO_MEMORY;
  // The free function is installed before the first mob is added, so records already in the table
  // are released correctly if loading fails halfway and FreeFileHandle disposes of it.
  if (hooks->mobCacheDispose) omfsTableSetFreeFunc(file->mobs, hooks->mobCacheDispose);
  if (!Is1x(file)) {
    omfInt32 n = omfsLengthObjRefArray(file, file->head, kPropMobs);
    for (omfInt32 i = 1; i <= n; ++i) {
      omfObject_t mob = nullptr;
      omfUID_t uid = {};
      if (omfsGetNthObjRefArray(file, file->head, kPropMobs, &mob, i) != OM_ERR_NONE ||
          omfsReadUID(file, mob, kPropMobID, &uid) != OM_ERR_NONE)
        continue;
      // Mobs with the same ID are all kept rather than rejected, so a repeated ID does not make
      // the file unreadable.
      if (omfErr_t err = hooks->mobCacheAddMob(file, mob, uid, kOmTableDupAddDup)) return err;
    }
    return OM_ERR_NONE;
  }
  for (omfProperty_t list : {kPropCompositionMobs, kPropSourceMobs}) {
    omfInt32 n = omfsLengthObjIndex(file, file->head, list);
    for (omfInt32 i = 1; i <= n; ++i) {
      omfObjIndexElement_t entry = {};
      if (omfsGetNthObjIndex(file, file->head, list, &entry, i) != OM_ERR_NONE || !entry.Mob)
        continue;
      if (omfErr_t err = hooks->mobCacheAddMob(file, entry.Mob, entry.Mobid, kOmTableDupAddDup))
        return err;
      omfInt32 tracks = omfsLengthObjRefArray(file, entry.Mob, kPropTracks);
      for (omfInt32 t = 1; t <= tracks; ++t) {
        omfObject_t track = nullptr, component = nullptr;
        omfInt16 label = 0;
        // The kind is stored on the track's component, not on the track. A track without a
        // readable component is still cached, with the datakind that the hook gives for
        // kTrackNone. The track's position t, counted from 1, is passed on beside its label
        // number.
        omfTrackType_t kind = kTrackNone;
        if (omfsGetNthObjRefArray(file, entry.Mob, kPropTracks, &track, t) != OM_ERR_NONE ||
            omfsReadInt16(file, track, kPropLabelNumber, &label) != OM_ERR_NONE)
          continue;
        if (omfsReadObjRef(file, track, kPropTrackComponent, &component) == OM_ERR_NONE)
          omfsReadTrackType(file, component, kPropTrackKind, &kind);
        omfDDefObj_t datakind =
            hooks->trackTypeToDatakind ? hooks->trackTypeToDatakind(file, kind) : nullptr;
        if (omfErr_t err = hooks->mobCacheAddTrack(file, entry.Mobid, t, label, datakind))
          return err;
      }
    }
  }
  return OM_ERR_NONE;
}

// Names the container holds that the dictionary does not know become
// dynamic types and properties, so that their values can be reached.
omfErr_t RegisterUnknownNames(omfHdl_t file) {
  omfSessionHdl_t s = file->session;
  CMContainer c = file->container;
  // Names are copied out during the two walks and registered only afterwards, so the container's
  // chains are not being followed while registration is under way. Returning false from the
  // callbacks keeps each walk going to the end of its chain.
  std::vector<std::string> types, props;
  omfsWalkChain(c, CMGetNextType, [&](CMType t) {
    const char* name = CMGetGlobalName(t);
    omfType_t code = 0;
    if (name && std::strncmp(name, "omfi:", 5) == 0 && !omfsFindTypeCode(file, t, &code))
      types.emplace_back(name + 5);
    return false;
  });
  omfsWalkChain(c, CMGetNextProperty, [&](CMProperty p) {
    const char* name = CMGetGlobalName(p);
    omfProperty_t code = 0;
    if (name && std::strncmp(name, "OMFI:", 5) == 0 && !omfsFindPropertyCode(file, p, &code))
      props.emplace_back(name);
    return false;
  });
  omfValidity_t rev = Is1x(file) ? kOmfTstRev1x : kOmfTstRev2x;
  for (const std::string& name : types) {
    omfType_t code = 0;
    // The prefix length is added back because the limit applies to the full global name. Names
    // that do not fit are skipped. The others are registered with kNeverSwab, since nothing is
    // known about the layout of their values.
    if (name.size() + 5 < kOmfTypeNameSize)
      if (omfErr_t err = omfsRegisterDynamicType(s, rev, name.c_str(), kNeverSwab, &code))
        return err;
  }
  for (const std::string& global : props) {
    // A property name splits into class and name at the second colon. "OMFI:HEAD:Version" has it
    // at position 9, giving "HEAD" and "Version". "OMFI:Version" has none and is skipped, as are
    // names whose class part exceeds four characters or that are too long overall.
    size_t colon = global.find(':', 5);
    if (colon == std::string::npos || colon - 5 > 4 || global.size() >= kOmfPropNameSize) continue;
    std::string classID = global.substr(5, colon - 5);
    std::string name = global.substr(colon + 1);
    omfProperty_t code = 0;
    if (omfErr_t err = omfsRegisterDynamicProp(s, kOmfTstRevEither, name.c_str(), classID.c_str(),
                                               kTypeNoType, kPropOptional, &code))
      return err;
  }
  return OM_ERR_NONE;
}

omfErr_t LoadMediaData(omfHdl_t file) {
  omfInt32 count = Is1x(file) ? omfsLengthObjIndex(file, file->head, kPropMediaData1x)
                              : omfsLengthObjRefArray(file, file->head, kPropMediaData2x);
  if (omfsNewUIDTable(nullptr, BucketsFor(count, 200), &file->mdata)) return OM_ERR_NO_MEMORY;
  for (omfInt32 i = 1; i <= count; ++i) {
    omfObject_t object = nullptr;
    omfUID_t uid = {};
    if (Is1x(file)) {
      omfObjIndexElement_t entry = {};
      if (omfsGetNthObjIndex(file, file->head, kPropMediaData1x, &entry, i) != OM_ERR_NONE)
        continue;
      object = entry.Mob;
      // For 1.x the index entry supplies both the object and its ID. For 2.x the condition below
      // does the reading itself, and only a failed read enters its body and skips the entry.
      uid = entry.Mobid;
    } else if (omfsGetNthObjRefArray(file, file->head, kPropMediaData2x, &object, i) !=
                   OM_ERR_NONE ||
               omfsReadUID(file, object, kPropMDATMobID, &uid) != OM_ERR_NONE) {
      continue;
    }
    if (object)
      if (omfErr_t err = omfsTableAddUID(file->mdata, uid, object, kOmTableDupAddDup)) return err;
  }
  return OM_ERR_NONE;
}

// Shared path for reading and modifying. The steps depend on one another: the revision selects the
// dictionary, the caches make properties readable, and the byte order is fetched before the
// definitions, mobs and media data are loaded.
omfErr_t OpenCommon(const char* name, omfSessionHdl_t session, omfOpenType_t mode,
                    omfHdl_t* result) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!result || !name) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  omfHdl_t file = NewFileHandle(session, mode);
  if (!file) return OM_ERR_NO_MEMORY;
  // Clears any error left by earlier work in the session, because the test after omfsCreateRefCon
  // would otherwise mistake it for a new failure.
  session->bentoError = ContainerErrorState{};
  omfsStreamRefCon* refCon = omfsCreateRefCon(session->BentoSession, name, nullptr, file);
  if (!refCon || session->bentoError.flag)
    return FailOpen(file, refCon, OM_ERR_CONTAINER_METAHANDLER);
  refCon->replaceOnCommit = 1;  // a save replaces the file only once complete
  CMContainer c = CMOpenContainer(session->BentoSession, refCon, "OMFI",
                                  mode == kOmModify ? kCMReuseFreeSpace : 0);
  if (!c) {
    // The error may have been recorded on the file or only on the session, so the file's record is
    // preferred and the session's is the fallback. A bad magic number is reported as a wrong file
    // type, and ENOENT from the stream as a missing file.
    const ContainerErrorState& e = file->bentoError.flag ? file->bentoError : session->bentoError;
    omfErr_t code = OM_ERR_OPEN_FAILED;
    if (e.flag && e.number == kCMErrBadMagic)
      code = OM_ERR_NOT_OMFI_FILE;
    else if (refCon->openError == ENOENT)
      code = OM_ERR_FILE_NOT_FOUND;
    return FailOpen(file, refCon, code);
  }
  // From here the container holds the stream, so the failures below pass a null refCon and
  // FailOpen aborts the container instead.
  file->container = c;
  file->head = FindObject1(c);
  if (!file->head || omfsBentoErrorRaised(file)) return FailOpen(file, nullptr, OM_ERR_BAD_HEAD);
  if (omfErr_t err = DecideRevision(file, refCon)) return FailOpen(file, nullptr, err);
  if (omfErr_t err = BuildCaches(file)) return FailOpen(file, nullptr, err);
  char headClass[4] = {};
  // This is the first read through the caches. The HEAD's class is stored under a different
  // property in each revision, and anything other than "HEAD" means the container is not an
  // interchange file.
  if (omfsReadClassID(file, file->head, Is1x(file) ? kPropObjID : kPropObjClass, headClass) !=
          OM_ERR_NONE ||
      std::memcmp(headClass, "HEAD", 4) != 0)
    return FailOpen(file, nullptr, OM_ERR_NOT_OMFI_FILE);
  if (omfsGetByteOrder(file, file->head, &file->byteOrder) != OM_ERR_NONE)
    return FailOpen(file, nullptr, OM_ERR_NO_BYTE_ORDER);
  if (!Is1x(file)) {
    if (omfErr_t err = LoadDefinitions(file)) return FailOpen(file, nullptr, err);
  }
  LookUpStandardDatakinds(file);
  if (omfErr_t err = CheckToolkitVersion(file)) return FailOpen(file, nullptr, err);
  if (LoadClassDictionary(file) != OM_ERR_NONE)
    return FailOpen(file, nullptr, OM_ERR_CLASS_DICT_LOAD);
  if (omfErr_t err = LoadMobs(file)) return FailOpen(file, nullptr, err);
  if (omfErr_t err = RegisterUnknownNames(file)) return FailOpen(file, nullptr, err);
  // The hook sees the file with its mobs and dynamic names in place but before the media data is
  // loaded. An error from it abandons the open.
  if (session->fileOpenedHook)
    if (omfErr_t err = session->fileOpenedHook(file)) return FailOpen(file, nullptr, err);
  if (omfErr_t err = LoadMediaData(file)) return FailOpen(file, nullptr, err);
  // Writing starts only after the file has passed the checks and loads above. A file with no
  // identification list first gets a placeholder for its earlier writer, then the entry for this
  // session, so the list stays in order of writing.
  if (mode == kOmModify) {
    omfErr_t err = WriteToolkitVersion(file, file->setrev);
    if (err == OM_ERR_NONE && file->setrev == kOmfRev1x) MarkOldFormatContainer(c);
    if (err == OM_ERR_NONE &&
        !omfsIsPropPresent(file, file->head, kPropIdentificationList, kTypeObjRefArray))
      err = WriteIdentification(file, true);
    if (err == OM_ERR_NONE) err = WriteIdentification(file, false);
    if (err != OM_ERR_NONE) return FailOpen(file, nullptr, err);
  }
  *result = file;
  return OM_ERR_NONE;
}

// Describes the classes of nonzero kind in the file's class dictionary,
// each with a CLSD of its superclass.
omfErr_t WriteClassDictionary(omfHdl_t file) {
  omfProperty_t dictionary = Is1x(file) ? kPropClassDictionary1x : kPropClassDictionary2x;
  omfTable_t table = Is1x(file) ? file->session->classes1X : file->session->classes2X;
  std::vector<omfClassRec> classes;
  omfTableIterate_t iter;
  omfBool more = 0;
  omfErr_t err = omfsTableFirstEntry(table, &iter, &more);
  while (err == OM_ERR_NONE && more) {
    omfClassRec rec;
    std::memcpy(&rec, iter.valuePtr, sizeof rec);
    // The record is copied from the session's table, so a description in it does not belong to
    // this pass. It is cleared because a nonnull value later means that a CLSD was created here.
    rec.description = nullptr;
    classes.push_back(rec);
    err = omfsTableNextEntry(&iter, &more);
  }
  if (err != OM_ERR_NONE) return err;
  // The CLSDs the file holds already, by class.
  std::vector<std::pair<std::string, omfObject_t>> present;
  omfInt32 count = omfsLengthObjRefArray(file, file->head, dictionary);
  for (omfInt32 n = 1; n <= count; ++n) {
    omfObject_t clsd = nullptr;
    char id[4] = {};
    if (omfsGetNthObjRefArray(file, file->head, dictionary, &clsd, n) == OM_ERR_NONE &&
        ClassOfDescription(file, clsd, id))
      present.emplace_back(std::string(id, 4), clsd);
  }
  auto presentOf = [&](const char id[4]) -> omfObject_t {
    for (const auto& p : present)
      if (std::memcmp(p.first.data(), id, 4) == 0) return p.second;
    return nullptr;
  };
  // First pass: creates the missing CLSDs without linking them. The table's order need not place a
  // superclass before its subclasses, so parent links have to wait until these objects exist.
  // Classes already described in the file are left alone.
  for (omfClassRec& rec : classes) {
    if (rec.kind == 0 || presentOf(rec.classID)) continue;
    if (omfsObjectNew(file, "CLSD", &rec.description) != OM_ERR_NONE ||
        omfsWriteClassID(file, rec.description, Is1x(file) ? kPropCLSDClassID : kPropCLSDClass,
                         rec.classID) != OM_ERR_NONE)
      return OM_ERR_CLASS_DICT_UPDATE;
  }
  static const char kRoot[4] = {};
  // Second pass: links each new CLSD to its parent and only then appends it to the dictionary. A
  // superclass of four zero bytes means there is no parent to write, and one that is absent from
  // the session's table fails the update.
  for (const omfClassRec& rec : classes) {
    if (!rec.description) continue;
    if (std::memcmp(rec.superclass, kRoot, 4) != 0) {
      const omfClassRec* super = nullptr;
      for (const omfClassRec& other : classes)
        if (std::memcmp(other.classID, rec.superclass, 4) == 0) super = &other;
      if (!super) return OM_ERR_CLASS_DICT_UPDATE;
      omfObject_t parent = nullptr;
      if (super->kind == 0) {
        // The first pass skips classes of kind 0, so a CLSD for such a superclass is made here and
        // enters the dictionary ahead of the class that refers to it.
        if (omfsObjectNew(file, "CLSD", &parent) != OM_ERR_NONE ||
            omfsWriteClassID(file, parent, Is1x(file) ? kPropCLSDClassID : kPropCLSDClass,
                             super->classID) != OM_ERR_NONE ||
            omfsAppendObjRefArray(file, file->head, dictionary, parent) != OM_ERR_NONE)
          return OM_ERR_CLASS_DICT_UPDATE;
      } else {
        // A superclass the file described before keeps its CLSD.
        parent = super->description ? super->description : presentOf(super->classID);
      }
      if (!parent || omfsWriteObjRef(file, rec.description, kPropParentClass, parent))
        return OM_ERR_CLASS_DICT_UPDATE;
    }
    if (omfsAppendObjRefArray(file, file->head, dictionary, rec.description))
      return OM_ERR_CLASS_DICT_UPDATE;
  }
  return OM_ERR_NONE;
}

const omfsInterchangeHooks* Hooks() { return omfsGetInterchangeHooks(); }

// Builds a handle without a container for a raw file. The locator bytes are copied, so the caller
// may release its buffer after the call. Properties and types cannot be looked up on such a
// handle, because its caches are never built.
omfErr_t MakeRawHandle(const void* data, omfInt32 size, omfSessionHdl_t session, omfOpenType_t mode,
                       omfHdl_t* result) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!result || (!data && size > 0) || size < 0) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  omfHdl_t file = NewFileHandle(session, mode);
  if (!file) return OM_ERR_OPEN_FAILED;
  file->isRaw = 1;
  // An empty locator still gets one byte, since malloc(0) may return null and would then look like
  // a failed allocation.
  file->rawFileDesc = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (!file->rawFileDesc) {
    FreeFileHandle(file);
    return OM_ERR_OPEN_FAILED;
  }
  if (size > 0) std::memcpy(file->rawFileDesc, data, static_cast<size_t>(size));
  file->rawFileDescSize = size;
  // Raw files name their media kinds by number, not by definition objects.
  file->nilKind = reinterpret_cast<omfDDefObj_t>(uintptr_t{0});
  // These are small integers carried in pointer fields. They can be compared or converted back to
  // numbers, but must never be dereferenced.
  file->pictureKind = reinterpret_cast<omfDDefObj_t>(uintptr_t{1});
  file->soundKind = reinterpret_cast<omfDDefObj_t>(uintptr_t{2});
  *result = file;
  return OM_ERR_NONE;
}

}  // namespace

namespace omtk {

// Registers a property name in the container and records it in both directions. The table keyed by
// code is the complete record; the array and the sparse slots only speed up lookups in front of
// it. A repeated code or object replaces the earlier entry.
omfErr_t CacheProperty(omfHdl_t file, omfProperty_t code, const char* globalName) {
  CMProperty prop = CMRegisterProperty(file->container, globalName);
  if (!prop || omfsBentoErrorRaised(file)) return OM_ERR_CONTAINER_ERROR;
  omfErr_t err =
      omfsTableAddInt32BlockMode(file->properties, code, &prop, sizeof prop, kOmTableDupReplace);
  if (err == OM_ERR_NONE && code >= 0 && code < kDirectCodes) {
    // The array grows just far enough for this code. Gaps are filled with null, which sends
    // omfsGetBentoProperty on to the table.
    if (file->propertyByCode.size() <= static_cast<size_t>(code))
      file->propertyByCode.resize(static_cast<size_t>(code) + 1, nullptr);
    file->propertyByCode[static_cast<size_t>(code)] = prop;
  } else if (err == OM_ERR_NONE) {
    // Several codes may share a slot, so the code is stored with the property and a newcomer
    // displaces the previous holder. The displaced one is still found through the table.
    file->propertyBySparseCode[SparseSlot(code)] = {code, prop};
  }
  if (err == OM_ERR_NONE)
    err = omfsTableAddValueBlock(file->propReverse, &prop, sizeof prop, &code, sizeof code,
                                 kOmTableDupReplace);
  return err;
}

// The type counterpart of CacheProperty, which stores the byte-swap kind beside the type. It has
// no sparse slots, so codes outside the direct range are found through the table alone.
omfErr_t CacheType(omfHdl_t file, omfType_t code, const char* globalName, omfSwabCheck_t kind) {
  CachedType cached;
  cached.type = CMRegisterType(file->container, globalName);
  cached.kind = kind;
  if (!cached.type || omfsBentoErrorRaised(file)) return OM_ERR_CONTAINER_ERROR;
  omfErr_t err =
      omfsTableAddInt32BlockMode(file->types, code, &cached, sizeof cached, kOmTableDupReplace);
  if (err == OM_ERR_NONE && code >= 0 && code < kDirectCodes) {
    // Both arrays are resized together because they share one index, and testing the size of the
    // first must also hold for the second.
    if (file->typeByCode.size() <= static_cast<size_t>(code)) {
      file->typeByCode.resize(static_cast<size_t>(code) + 1, nullptr);
      file->typeKindByCode.resize(static_cast<size_t>(code) + 1, kNeverSwab);
    }
    file->typeByCode[static_cast<size_t>(code)] = cached.type;
    file->typeKindByCode[static_cast<size_t>(code)] = kind;
  }
  if (err == OM_ERR_NONE)
    err = omfsTableAddValueBlock(file->typeReverse, &cached.type, sizeof cached.type, &code,
                                 sizeof code, kOmTableDupReplace);
  return err;
}

}  // namespace omtk

extern "C" {

void omfsGetDateTime(omfTimeStamp_t* stamp) {
  if (!stamp) return;
  stamp->TimeVal = sys::CurrentClock()->Milliseconds();
  stamp->IsGMT = 0;
}

bool omfsIsFileHandle(omfHdl_t file) { return IsFile(file); }

// Tries the shortcuts, then the direct array or sparse slot, then the table. It returns null for
// an unknown code and for a handle whose caches were never built, such as a raw file's.
CMProperty omfsGetBentoProperty(omfHdl_t file, omfProperty_t code) {
  if (!IsFile(file) || !file->properties) return nullptr;
  if (code == kPropObjID && file->cachedObjID) return file->cachedObjID;
  if (code == kPropObjClass && file->cachedObjClass) return file->cachedObjClass;
  if (code == kPropByteOrder1x && file->cachedByteOrder) return file->cachedByteOrder;
  omfFileRec::SparseProperty* sparse = nullptr;
  if (code >= 0 && code < kDirectCodes) {
    if (static_cast<size_t>(code) < file->propertyByCode.size())
      if (CMProperty direct = file->propertyByCode[static_cast<size_t>(code)]) return direct;
  } else {
    sparse = &file->propertyBySparseCode[SparseSlot(code)];
    // The stored code has to match, because the slot may currently hold a different property that
    // maps to the same place.
    if (sparse->prop && sparse->code == code) return sparse->prop;
  }
  CMProperty prop = nullptr;
  omfBool found = 0;
  omfsTableInt32LookupBlock(file->properties, code, &prop, sizeof prop, &found);
  if (!found) return nullptr;
  // Refills the slot after a table hit, so repeated lookups of the same sparse code stay out of
  // the table until another code takes the slot.
  if (sparse) *sparse = {code, prop};
  return prop;
}

CMType omfsGetBentoType(omfHdl_t file, omfType_t code) {
  if (!IsFile(file) || !file->types) return nullptr;
  // No test against kDirectCodes is needed, because CacheType grows this array only for codes
  // within that range.
  if (code >= 0 && static_cast<size_t>(code) < file->typeByCode.size())
    if (CMType direct = file->typeByCode[static_cast<size_t>(code)]) return direct;
  CachedType cached;
  omfBool found = 0;
  omfsTableInt32LookupBlock(file->types, code, &cached, sizeof cached, &found);
  return found ? cached.type : nullptr;
}

omfBool omfsFindPropertyCode(omfHdl_t file, CMProperty property, omfProperty_t* code) {
  if (!IsFile(file) || !file->propReverse || !code) return 0;
  omfBool found = 0;
  // The key is the address of the variable holding the property, matching how CacheProperty stored
  // it and how HashObject reads it.
  omfsTableLookupBlock(file->propReverse, &property, sizeof *code, code, &found);
  return found;
}

omfBool omfsFindTypeCode(omfHdl_t file, CMType type, omfType_t* code) {
  if (!IsFile(file) || !file->typeReverse || !code) return 0;
  omfBool found = 0;
  omfsTableLookupBlock(file->typeReverse, &type, sizeof *code, code, &found);
  return found;
}

void omfsClearBentoError(omfHdl_t file) {
  if (!IsFile(file)) return;
  file->bentoError.number = 0;
  file->bentoError.flag = false;
  // The session's record is cleared too, because omfsBentoErrorRaised reports an error when either
  // flag is set.
  file->session->bentoError.number = 0;
  file->session->bentoError.flag = false;
}

bool omfsBentoErrorRaised(omfHdl_t file) {
  return IsFile(file) && (file->bentoError.flag || file->session->bentoError.flag);
}

omfErr_t omfsCreateFile(const char* name, omfSessionHdl_t session, omfFileRev_t rev,
                        omfHdl_t* result) {
  if (!name || !result) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (rev < kOmfRev1x || rev > kOmfRev2x) return OM_ERR_FILE_REV_TOO_HIGH;
  omfHdl_t file = NewFileHandle(session, kOmCreate);
  if (!file) return OM_ERR_NO_MEMORY;
  // Set before BuildCaches, which relies on it to choose between the two dictionaries.
  file->setrev = rev;
  session->bentoError = ContainerErrorState{};
  omfsStreamRefCon* refCon = omfsCreateRefCon(session->BentoSession, name, nullptr, file);
  if (!refCon || session->bentoError.flag)
    return FailOpen(file, refCon, OM_ERR_CONTAINER_METAHANDLER);
  refCon->replaceOnCommit = 1;  // a save replaces the file only once complete
  CMContainer c = CMOpenNewContainer(session->BentoSession, refCon, "OMFI", kCMWriting, 1, 0);
  if (!c || session->bentoError.flag) {
    // The container is not yet attached to the handle, so FailOpen would not abort it and it is
    // done here. The stream has then gone with the container, and refCon is passed on only when no
    // container was made.
    if (c) CMAbortContainer(c);
    return FailOpen(file, c ? nullptr : refCon, OM_ERR_OPEN_FAILED);
  }
  file->container = c;
  file->head = FindObject1(c);
  if (!file->head || omfsBentoErrorRaised(file)) return FailOpen(file, nullptr, OM_ERR_BAD_HEAD);
  // The caches come first: every property written below goes through them.
  if (omfErr_t err = BuildCaches(file)) return FailOpen(file, nullptr, err);
  if (omfsWriteClassID(file, file->head, Is1x(file) ? kPropObjID : kPropObjClass, "HEAD"))
    return FailOpen(file, nullptr, OM_ERR_NO_BYTE_ORDER);
  // DecideRevision reads this version on the next open: major 2 marks a 2.x file and major 1 a 1.x
  // file, which the container label may refine further.
  omfVersionType_t version = {static_cast<omfUInt8>(rev == kOmfRev2x ? 2 : 1), 0};
  if (omfsWriteVersionType(file, file->head, kPropVersion, version))
    return FailOpen(file, nullptr, OM_ERR_BAD_HEAD);
  if (rev == kOmfRev1x) MarkOldFormatContainer(c);
  if (omfsPutByteOrder(file, file->head, file->byteOrder))
    return FailOpen(file, nullptr, OM_ERR_NO_BYTE_ORDER);
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  if (omfErr_t err = omfsWriteTimeStamp(
          file, file->head, Is1x(file) ? kPropLastModified1x : kPropLastModified2x, now))
    return FailOpen(file, nullptr, err);
  if (rev == kOmfRev2x) {
    static const char* const kDatakinds[] = {
        "omfi:data:NoDatakind",    "omfi:data:Char",       "omfi:data:UInt8",
        "omfi:data:UInt16",        "omfi:data:UInt32",     "omfi:data:Int8",
        "omfi:data:Int16",         "omfi:data:Int32",      "omfi:data:Rational",
        "omfi:data:Boolean",       "omfi:data:String",     "omfi:data:ColorSpace",
        "omfi:data:Color",         "omfi:data:Distance",   "omfi:data:Point",
        "omfi:data:DirectionCode", "omfi:data:Polynomial", "omfi:data:Matte",
        "omfi:data:Picture",       "omfi:data:Sound",      "omfi:data:PictureWithMatte",
        "omfi:data:StereoSound",   "omfi:data:Timecode",   "omfi:data:Edgecode"};
    // The table is made before the loop so that the definitions created in it have a place to be
    // recorded, and LookUpStandardDatakinds runs after both.
    if (omfsNewNameTable(nullptr, 100, &file->datakinds))
      return FailOpen(file, nullptr, OM_ERR_NO_MEMORY);
    for (const char* kind : kDatakinds) {
      omfDDefObj_t def = nullptr;
      if (omfErr_t err = Hooks()->datakindNew(file, kind, &def))
        return FailOpen(file, nullptr, err);
    }
    if (omfsNewNameTable(nullptr, 100, &file->effectDefs))
      return FailOpen(file, nullptr, OM_ERR_NO_MEMORY);
  }
  LookUpStandardDatakinds(file);
  if (omfsNewUIDTable(nullptr, 1000, &file->mobs) || omfsNewUIDTable(nullptr, 200, &file->mdata))
    return FailOpen(file, nullptr, OM_ERR_NO_MEMORY);
  if (Hooks()->mobCacheDispose) omfsTableSetFreeFunc(file->mobs, Hooks()->mobCacheDispose);
  if (omfErr_t err = WriteToolkitVersion(file, rev)) return FailOpen(file, nullptr, err);
  if (omfErr_t err = WriteIdentification(file, file->session->ident == nullptr))
    return FailOpen(file, nullptr, err);
  *result = file;
  return OM_ERR_NONE;
}

omfErr_t omfsOpenFile(const char* name, omfSessionHdl_t session, omfHdl_t* result) {
  return OpenCommon(name, session, kOmOpenRead, result);
}

omfErr_t omfsModifyFile(const char* name, omfSessionHdl_t session, omfHdl_t* result) {
  // Opening for modification already writes the toolkit version and appends an identification, so
  // the container has changed even if the caller edits nothing further.
  return OpenCommon(name, session, kOmModify, result);
}

omfErr_t omfsCloseFile(omfHdl_t file) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  // Media are closed first, since their close procedure may still need the open file. It is
  // expected to take its media off the list, and an error is passed over if it did so. Returning
  // from inside this loop leaves the file open and the handle valid.
  while (file->topMedia) {
    if (!file->closeMediaProc)
      return Raise(file, OM_ERR_NO_MEDIA_CLOSE_PROC, kFileSource, __LINE__);
    omfMediaHdl_t media = file->topMedia;
    omfErr_t err = file->closeMediaProc(media);
    // A close that leaves its media on the list would be called forever.
    if (err != OM_ERR_NONE && file->topMedia == media)
      return Raise(file, err, kFileSource, __LINE__);
  }
  omfSessionHdl_t session = file->session;
  omfErr_t result = OM_ERR_NONE;
  // The class dictionary is written while the file is still listed, so that
  // container errors on the way are recorded in it.
  if (!file->isRaw && file->container &&
      (file->openType == kOmCreate || file->openType == kOmModify) &&
      WriteClassDictionary(file) != OM_ERR_NONE)
    result = Raise(file, OM_ERR_CLASS_DICT_UPDATE, kFileSource, __LINE__);
  // The file leaves the list before the container closes, and the outcome of closing is read from
  // the session's error state instead.
  Unlink(file);
  if (CMContainer c = file->container) {
    // An error recorded on the file earlier means its contents may be incomplete, so the container
    // is aborted rather than committed. The flag is copied first, and the session's state is reset
    // so that a flag found after the close comes from the close itself.
    bool abort = file->bentoError.flag;
    file->container = nullptr;
    session->bentoError = ContainerErrorState{};
    if (abort || result != OM_ERR_NONE)
      CMAbortContainer(c);
    else
      CMCloseContainer(c);
    if (result == OM_ERR_NONE && session->bentoError.flag)
      result = session->bentoError.number == kCMErrWriteFailed ? OM_ERR_CONTAINER_WRITE
                                                               : OM_ERR_CLOSE_FAILED;
    // An aborted save must not look like success. A class dictionary failure reported above keeps
    // its own code, and otherwise the caller gets OM_ERR_CONTAINER_ERROR.
    if (result == OM_ERR_NONE && abort) result = OM_ERR_CONTAINER_ERROR;
  }
  // The handle is freed even when an error is returned, so the caller must not use it or close it
  // again after reaching this point.
  FreeFileHandle(file);
  return result;
}

omfErr_t omfsFileGetRev(omfHdl_t file, omfFileRev_t* rev) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  if (!rev) return OM_ERR_NULL_PARAM;
  *rev = file->setrev;
  return OM_ERR_NONE;
}

omfErr_t omfsOpenRawFile(const void* locatorData, omfInt32 size, omfSessionHdl_t session,
                         omfHdl_t* result) {
  return omtk::OpenRawFile(locatorData, size, nullptr, session, result);
}

omfErr_t omfsCreateRawFile(const void* locatorData, omfInt32 size, omfSessionHdl_t session,
                           omfObject_t locator, omfHdl_t* result) {
  return omtk::CreateRawFile(locatorData, size, nullptr, session, locator, result);
}

omfErr_t omfsPatch1xMobs(omfHdl_t file) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  // Files of revision 2.x have nothing to patch and succeed without reaching the hook.
  if (!Is1x(file)) return OM_ERR_NONE;
  return Hooks()->patch1xMobs(file);
}

omfErr_t omfsSetProgressCallback(omfHdl_t file, omfProgressProc_t callback) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  file->progressCallback = callback;
  return OM_ERR_NONE;
}

}  // extern "C"

namespace omtk {

// Wraps the locator in a raw handle and lets the interchange layer check it before the caller sees
// it. The codec ID is set before the check, so the hook can take it into account. If the check
// fails the handle is freed and only the error is returned.
omfErr_t OpenRawFile(const void* locatorData, omfInt32 size, const char* codecID,
                     omfSessionHdl_t session, omfHdl_t* result) {
  omfHdl_t file = nullptr;
  if (omfErr_t err = MakeRawHandle(locatorData, size, session, kOmOpenRead, &file)) return err;
  if (codecID != nullptr) file->rawCodecID = codecID;
  if (omfErr_t err = Hooks()->checkRawFile(file)) {
    FreeFileHandle(file);
    return err;
  }
  *result = file;
  return OM_ERR_NONE;
}

// Unlike OpenRawFile this runs no check on the file. The locator object is kept as a plain pointer
// on the handle, and FreeFileHandle does not release it.
omfErr_t CreateRawFile(const void* locatorData, omfInt32 size, const char* codecID,
                       omfSessionHdl_t session, omfObject_t locator, omfHdl_t* result) {
  omfHdl_t file = nullptr;
  if (omfErr_t err = MakeRawHandle(locatorData, size, session, kOmCreate, &file)) return err;
  if (codecID != nullptr) file->rawCodecID = codecID;
  file->rawLocator = locator;
  *result = file;
  return OM_ERR_NONE;
}

}  // namespace omtk
