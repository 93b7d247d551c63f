// Defaults of the interchange services the toolkit core calls, used until
// the interchange library installs its own.
#include "storage/toolkit/OMInterchangeHooks.h"

#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMTable.h"

#include <string>

using namespace omtk;

namespace {

omfErr_t DefaultMediaInit(omfSessionHdl_t) { return OM_ERR_NONE; }

// Builds a definition in three steps: the DDEF object, its name under kPropDataKindID, then its
// place in the file's datakind table. The output is cleared first and filled at the end, so a
// caller never receives a definition that failed to register.
omfErr_t DefaultDatakindNew(omfHdl_t file, const char* name, omfDDefObj_t* definition) {
  if (!definition || !name) return OM_ERR_NULL_PARAM;
  *definition = nullptr;
  omfObject_t def = nullptr;
  omfErr_t err = omfsObjectNew(file, "DDEF", &def);
  if (err == OM_ERR_NONE) err = omfsWriteUniqueName(file, def, kPropDataKindID, name);
  // Registration answers OM_ERR_NOT_IN_1X unless the file has revision 2.x, and this function
  // passes that code on.
  if (err == OM_ERR_NONE) err = omfiDatakindRegister(file, name, def);
  if (err == OM_ERR_NONE) *definition = def;
  return err;
}

omfBool DefaultDatakindLookup(omfHdl_t file, const char* name, omfDDefObj_t* definition,
                              omfErr_t* error) {
  if (error) *error = OM_ERR_NONE;
  if (definition) *definition = nullptr;
  // A null name or a file without a datakind table counts as not found, with the error left at
  // OM_ERR_NONE.
  if (!IsFile(file) || !file->datakinds || !name || !definition) return 0;
  *definition = static_cast<omfDDefObj_t>(omfsTableStringLookupPtr(file->datakinds, name));
  return *definition != nullptr;
}

omfErr_t DefaultAddMob(omfHdl_t, omfObject_t, omfUID_t, omfTableDuplicate_t) { return OM_ERR_NONE; }

omfErr_t DefaultAddTrack(omfHdl_t, omfUID_t, omfTrackID_t, omfInt32, omfDDefObj_t) {
  return OM_ERR_NONE;
}

omfDDefObj_t DefaultTrackTypeToDatakind(omfHdl_t, omfTrackType_t) { return nullptr; }

omfErr_t NotImplemented(omfHdl_t) { return OM_ERR_NOT_IMPLEMENTED; }

omfBool NoWriteMedia(omfHdl_t) { return 0; }

// The initialisers are positional and must follow the field order of omfsInterchangeHooks. The two
// null entries are mobCacheDispose and fileClosing, so callers must test those before calling
// them.
constexpr omfsInterchangeHooks kDefaults = {DefaultMediaInit,
                                        DefaultDatakindNew,
                                        DefaultDatakindLookup,
                                        DefaultAddMob,
                                        DefaultAddTrack,
                                        nullptr,
                                        DefaultTrackTypeToDatakind,
                                        NotImplemented,
                                        NotImplemented,
                                        NoWriteMedia,
                                        nullptr};

// Set before any code runs: the interchange library may install its own
// while the program's constructors run.
constinit omfsInterchangeHooks gHooks = kDefaults;

// A null entry falls back to the default, not to what the slot held before. Installing a full set
// and then a set with only mediaInit therefore puts the other entries back to their defaults.
template <class F>
void Take(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

}  // namespace

extern "C" {

void omfsSetInterchangeHooks(const omfsInterchangeHooks* hooks) {
  if (!hooks) {
    gHooks = kDefaults;
    return;
  }
  // A field added to omfsInterchangeHooks needs its own line here, or an installed function for it
  // would be ignored.
  Take(gHooks.mediaInit, hooks->mediaInit, kDefaults.mediaInit);
  Take(gHooks.datakindNew, hooks->datakindNew, kDefaults.datakindNew);
  Take(gHooks.datakindLookup, hooks->datakindLookup, kDefaults.datakindLookup);
  Take(gHooks.mobCacheAddMob, hooks->mobCacheAddMob, kDefaults.mobCacheAddMob);
  Take(gHooks.mobCacheAddTrack, hooks->mobCacheAddTrack, kDefaults.mobCacheAddTrack);
  Take(gHooks.mobCacheDispose, hooks->mobCacheDispose, kDefaults.mobCacheDispose);
  Take(gHooks.trackTypeToDatakind, hooks->trackTypeToDatakind, kDefaults.trackTypeToDatakind);
  Take(gHooks.patch1xMobs, hooks->patch1xMobs, kDefaults.patch1xMobs);
  Take(gHooks.checkRawFile, hooks->checkRawFile, kDefaults.checkRawFile);
  Take(gHooks.writeMediaOpen, hooks->writeMediaOpen, kDefaults.writeMediaOpen);
  Take(gHooks.fileClosing, hooks->fileClosing, kDefaults.fileClosing);
}

// The pointer refers to the live table, so later installations show through it.
const omfsInterchangeHooks* omfsGetInterchangeHooks(void) { return &gHooks; }

}  // extern "C"
