/*
 * Translates between datakind names, definition handles and track types, and keeps each file's
 * cached mobs with their track labels. Both halves branch on the file version: 1.x files use fixed
 * handles and a track table per mob, while 2.x files look definitions up in the file's datakind
 * table and get no track table. A mob has to be added to the cache before its tracks can be added,
 * labelled or searched. The track functions reach their table through one helper and reduce a
 * datakind to a track type before storing it.
 */
#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"

#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>
#include <string>

namespace {

constexpr omfx::Source kMobBuildSource{"omMobBld.cpp"};
// Counts the ten-character prefix too, so 53 characters remain for the rest of the name.
constexpr size_t kMaxKindName = 63;

// Addresses only: the fixed 1.x datakinds are never handed to the container.
char gFixedKinds[5];

// The value stored under each track ID. It is copied in and out as raw bytes and passed whole as a
// search value, so it must stay trivially copyable, and any added field becomes part of what
// omfsMobCacheFindTrackID has to match.
struct TrackRecord {
  omfInt16 label = 0;
  omfInt16 trackType = kTrackNone;
};

using omfx::Is1x;

// The 1.x names that lookups find, and the track kind of each.
struct FixedName {
  const char* name = nullptr;
  omfTrackType_t kind = kTrackNone;
};
// Several names share a kind, so in a 1.x file looking up Matte gives the same handle as Picture,
// and the original name cannot be recovered from it.
constexpr FixedName kFixedNames[] = {
    {"omfi:data:NoDatakind", kTrackNone},
    {"omfi:data:Picture", kTrackPicture},
    {"omfi:data:PictureWithMatte", kTrackPicture},
    {"omfi:data:Color", kTrackPicture},
    {"omfi:data:Matte", kTrackPicture},
    {"omfi:data:Sound", kTrackSound},
    {"omfi:data:StereoSound", kTrackSound},
    {"omfi:data:Timecode", kTrackTimecode},
    {"omfi:data:Edgecode", kTrackEdgecode},
};

// The 1.x track table of a cached mob: OM_ERR_BAD_FHDL for a bad file,
// OM_ERR_MISSING_MOBID for a mob the cache does not hold (or holds without
// tracks).
omfErr_t TrackTable(omfHdl_t file, omfUID_t mobID, omfTable_t* tracks) {
  *tracks = nullptr;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  omfMobCacheRec_t* rec = omfsMobCacheFind(file, mobID);
  // omfsMobCacheAddMob creates tracks for 1.x files only, so a mob it cached for a 2.x file ends
  // here as well.
  if (rec == nullptr || rec->tracks == nullptr) return OM_ERR_MISSING_MOBID;
  *tracks = rec->tracks;
  return OM_ERR_NONE;
}

omfDDefObj_t Lookup2x(omfHdl_t file, const char* name) {
  if (file->datakinds == nullptr) return nullptr;
  // The table holds the definition objects themselves (pointer values).
  return static_cast<omfDDefObj_t>(omfsTableLookupPtr(file->datakinds, name));
}

}  // namespace

extern "C" {

omfDDefObj_t omfiFixedDatakind1x(omfTrackType_t trackType) {
  // Out-of-range types share the handle of kTrackNone, which keeps the index inside the
  // five-element array: 7 gives slot 0.
  if (trackType < 0 || trackType > kTrackEdgecode) trackType = kTrackNone;
  return reinterpret_cast<omfDDefObj_t>(&gFixedKinds[trackType]);
}

// A return of 0 has two meanings, told apart by error: OM_ERR_NONE means the name is simply not
// known, anything else means the arguments were unusable. Both output pointers are reset first, so
// no stale handle survives a failed lookup.
omfBool omfiDatakindLookup(omfHdl_t file, const char* name, omfDDefObj_t* definition,
                           omfErr_t* error) {
  if (definition != nullptr) *definition = nullptr;
  if (error != nullptr) *error = OM_ERR_NONE;
  if (!omfsIsFileHandle(file)) {
    if (error != nullptr) *error = OM_ERR_BAD_FHDL;
    return 0;
  }
  if (name == nullptr || definition == nullptr) {
    if (error != nullptr) *error = OM_ERR_NULL_PARAM;
    return 0;
  }
  if (Is1x(file)) {
    // Names must match in full here, prefix included: "Sound" is not found in a 1.x file, though
    // the 2.x path below accepts the short form.
    for (const FixedName& f : kFixedNames) {
      if (std::strncmp(name, f.name, 64) == 0) {
        *definition = omfiFixedDatakind1x(f.kind);
        return 1;
      }
    }
    return 0;
  }
  std::string full = name;
  // "Sound" becomes "omfi:data:Sound", while a name that already has the prefix is left alone.
  // compare clamps its length, so names shorter than ten characters are fine.
  if (full.compare(0, 10, "omfi:data:") != 0) full = "omfi:data:" + full;
  if (full.size() > kMaxKindName) return 0;
  *definition = Lookup2x(file, full.c_str());
  return *definition != nullptr;
}

// The caller's definition is set only after the object has been created, named and registered; on
// any failure it stays null.
omfErr_t omfiDatakindNew(omfHdl_t file, const char* name, omfDDefObj_t* definition) {
  if (definition != nullptr) *definition = nullptr;
  if (!omfsIsFileHandle(file)) return kMobBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (Is1x(file)) return kMobBuildSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  if (name == nullptr || definition == nullptr)
    return kMobBuildSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  if (Lookup2x(file, name) != nullptr)
    return kMobBuildSource.Raise(file, OM_ERR_DATAKIND_EXISTS, __LINE__);
  omfObject_t object = nullptr;
  omfErr_t status = omfsObjectNew(file, "DDEF", &object);
  if (status == OM_ERR_NONE) status = omfsWriteUniqueName(file, object, kOmPropDataKindID, name);
  if (status == OM_ERR_NONE) status = omfiDatakindRegister(file, name, object);
  if (status != OM_ERR_NONE) {
    omfReregErrDebug(file, status, kMobBuildSource.name, __LINE__);
    return status;
  }
  *definition = object;
  return OM_ERR_NONE;
}

omfTrackType_t omfiDatakindToTrackType(omfHdl_t file, omfDDefObj_t datakind) {
  // The null test matters beyond bad input: Lookup2x returns null for an undefined kind, so a null
  // datakind would otherwise compare equal to a missing Timecode definition and be reported as
  // timecode.
  if (!omfsIsFileHandle(file) || datakind == nullptr) return kTrackNone;
  // Fixed handles are recognised whatever the file version. The loop skips kTrackNone because its
  // handle falls through to the same result at the end.
  for (omfTrackType_t t = kTrackPicture; t <= kTrackEdgecode; t++)
    if (datakind == omfiFixedDatakind1x(t)) return t;
  if (datakind == file->pictureKind) return kTrackPicture;
  if (datakind == file->soundKind) return kTrackSound;
  if (!Is1x(file)) {
    if (datakind == Lookup2x(file, "omfi:data:Timecode")) return kTrackTimecode;
    if (datakind == Lookup2x(file, "omfi:data:Edgecode")) return kTrackEdgecode;
  }
  return kTrackNone;
}

// The reverse of omfiDatakindToTrackType. In a 2.x file, timecode and edge code are looked up by
// name on each call and give null if the file does not define them; unknown types give the nil
// kind.
omfDDefObj_t omfiTrackTypeToDatakind(omfHdl_t file, omfTrackType_t trackType) {
  if (!omfsIsFileHandle(file)) return nullptr;
  if (Is1x(file)) return omfiFixedDatakind1x(trackType);
  switch (trackType) {
    case kTrackPicture:
      return file->pictureKind;
    case kTrackSound:
      return file->soundKind;
    case kTrackTimecode:
      return Lookup2x(file, "omfi:data:Timecode");
    case kTrackEdgecode:
      return Lookup2x(file, "omfi:data:Edgecode");
    default:
      return file->nilKind;
  }
}

// Leaves the record's own memory alone, since that block belongs to the mob table. Clearing tracks
// makes a second call on the same record harmless.
void omfsMobCacheDisposeRecord(void* value) {
  auto* rec = static_cast<omfMobCacheRec_t*>(value);
  if (rec != nullptr && rec->tracks != nullptr) {
    omfsTableDispose(rec->tracks);
    rec->tracks = nullptr;
  }
}

omfErr_t omfsMobCacheAddMob(omfHdl_t file, omfObject_t mob, omfUID_t mobID,
                            omfTableDuplicate_t mode) {
  if (!omfsIsFileHandle(file)) return kMobBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (file->mobs == nullptr) return kMobBuildSource.Raise(file, OM_ERR_TABLE_BAD_HDL, __LINE__);
  // The block comes from the mob table's own allocator, because the table takes over the record
  // once the add succeeds.
  auto* rec = static_cast<omfMobCacheRec_t*>(omfsTableMalloc(file->mobs, sizeof(omfMobCacheRec_t)));
  if (rec == nullptr) return kMobBuildSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
  *rec = omfMobCacheRec_t{mob, {0, 1}, nullptr};
  omfErr_t status = OM_ERR_NONE;
  // The track table is made before the record is added, so a 1.x mob never enters the cache half
  // built.
  if (Is1x(file)) status = omfsNewInt32Table(file, 32, &rec->tracks);
  if (status == OM_ERR_NONE) status = omfsTableAddUID(file->mobs, mobID, rec, mode);
  if (status != OM_ERR_NONE) {
    // The track table goes first, as its pointer is read from the record freed next.
    omfsMobCacheDisposeRecord(rec);
    // The record never reached the table: free it the way the table would.
    omfsTableFreeBlock(file->mobs, rec);
    // A duplicate key is returned without being registered as an error, leaving the caller to
    // decide whether it matters.
    if (status != OM_ERR_TABLE_DUP_KEY)
      omfReregErrDebug(file, status, kMobBuildSource.name, __LINE__);
    return status;
  }
  return OM_ERR_NONE;
}

// Null covers a bad file, a file without a mob table and an unknown ID alike. The record stays the
// table's property, so callers must not free it.
omfMobCacheRec_t* omfsMobCacheFind(omfHdl_t file, omfUID_t mobID) {
  if (!omfsIsFileHandle(file) || file->mobs == nullptr) return nullptr;
  return static_cast<omfMobCacheRec_t*>(omfsTableUIDLookupPtr(file->mobs, mobID));
}

omfErr_t omfsMobCacheAddTrack(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                              omfInt32 labelNumber, omfDDefObj_t datakind) {
  omfTable_t tracks = nullptr;
  // A bad handle is not passed on to Raise; null goes in its place.
  if (omfErr_t status = TrackTable(file, mobID, &tracks))
    return kMobBuildSource.Raise(status == OM_ERR_BAD_FHDL ? nullptr : file, status, __LINE__);
  TrackRecord wanted = {static_cast<omfInt16>(labelNumber),
                        static_cast<omfInt16>(omfiDatakindToTrackType(file, datakind))};
  TrackRecord present = {};
  omfBool found = 0;
  omfErr_t status = omfsTableInt32LookupBlock(tracks, trackID, &present, sizeof present, &found);
  if (status != OM_ERR_NONE) return kMobBuildSource.Raise(file, status, __LINE__);
  if (found) {
    // Adding the same track twice succeeds. With track 5 stored as label 2, sound, repeating that
    // is accepted, but label 3 or a picture kind for track 5 is a duplicate key error.
    if (present.label == wanted.label && present.trackType == wanted.trackType) return OM_ERR_NONE;
    return kMobBuildSource.Raise(file, OM_ERR_TABLE_DUP_KEY, __LINE__);
  }
  return kMobBuildSource.Raise(
      file, omfsTableAddInt32Block(tracks, trackID, &wanted, sizeof wanted), __LINE__);
}

omfErr_t omfsMobCacheNewTrackLabel(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                                   omfDDefObj_t datakind) {
  omfTable_t tracks = nullptr;
  if (omfErr_t status = TrackTable(file, mobID, &tracks))
    return kMobBuildSource.Raise(status == OM_ERR_BAD_FHDL ? nullptr : file, status, __LINE__);
  // A track that already has a label keeps it, whatever datakind is passed.
  if (omfsTableIncludesKey(tracks, &trackID)) return OM_ERR_NONE;
  omfInt16 type = static_cast<omfInt16>(omfiDatakindToTrackType(file, datakind));
  // Labels count up separately for each track type, starting at 1. With picture labels 1 and 4 and
  // sound label 1 present, a new picture track gets 5 and a new sound track gets 2; gaps are not
  // refilled.
  omfInt16 highest = 0;
  omfTableIterate_t iter;
  omfBool found = 0;
  for (omfsTableFirstEntry(tracks, &iter, &found); found; omfsTableNextEntry(&iter, &found)) {
    TrackRecord r;
    // Copied out rather than cast, so nothing is assumed about the alignment of the table's
    // storage.
    std::memcpy(&r, iter.valuePtr, sizeof r);
    if (r.trackType == type && r.label > highest) highest = r.label;
  }
  TrackRecord added = {static_cast<omfInt16>(highest + 1), type};
  return kMobBuildSource.Raise(file, omfsTableAddInt32Block(tracks, trackID, &added, sizeof added),
                               __LINE__);
}

omfErr_t omfsMobCacheFindLabel(omfHdl_t file, omfUID_t mobID, omfTrackID_t trackID,
                               omfInt16* label) {
  if (label == nullptr) return OM_ERR_NULL_PARAM;
  *label = 0;
  omfTable_t tracks = nullptr;
  // Unlike the adding functions, the two finders return their errors plainly without raising them,
  // so callers can probe for a track.
  if (omfErr_t status = TrackTable(file, mobID, &tracks)) return status;
  TrackRecord r = {};
  omfBool found = 0;
  omfsTableInt32LookupBlock(tracks, trackID, &r, sizeof r, &found);
  if (!found) return OM_ERR_MISSING_TRACKID;
  *label = r.label;
  return OM_ERR_NONE;
}

omfErr_t omfsMobCacheFindTrackID(omfHdl_t file, omfUID_t mobID, omfInt16 label,
                                 omfTrackType_t trackType, omfTrackID_t* trackID) {
  if (trackID == nullptr) return OM_ERR_NULL_PARAM;
  *trackID = 0;
  omfTable_t tracks = nullptr;
  if (omfErr_t status = TrackTable(file, mobID, &tracks)) return status;
  // Label and type must both match, since labels repeat across types: label 1 may exist for
  // picture and for sound. The search runs from value to key, and the key found is the track ID.
  TrackRecord wanted = {label, static_cast<omfInt16>(trackType)};
  omfBool found = 0;
  omfsTableSearchDataValue(tracks, sizeof wanted, &wanted, sizeof *trackID, trackID, &found);
  return found ? OM_ERR_NONE : OM_ERR_MISSING_TRACKID;
}

}  // extern "C"
