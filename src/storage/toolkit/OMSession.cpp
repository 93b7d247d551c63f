// Toolkit sessions and the dictionary: beginning and ending a session,
// registering classes, types and properties (standard and dynamic), class
// tests, and new objects.
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using namespace omtk;

// The standard tables, the session's registration calls and the property
// layer's read checks number revisions and storage kinds alike.
static_assert(+kOmDictRev1x == +kOmfTstRev1x && +kOmDictRev2x == +kOmfTstRev2x &&
              +kOmDictRevBoth == +kOmfTstRevEither);
static_assert(+kOmKindNumber == +kNeedsSwab && +kOmKindBytes == +kNeverSwab &&
              +OMSwab == +kNeedsSwab && +OMNoSwab == +kNeverSwab);

namespace {

constexpr const char* kSessionSource = "omUtils.cpp";

// The error layer reaches a file's trail and container texts through these.
char* TrailOfFile(omfHdl_t file, omfInt32* capacity) {
  // The capacity is written only when a trail is returned; a caller must not read it after a null
  // answer.
  if (!IsFile(file) || !file->debugTrail) return nullptr;
  if (capacity) *capacity = file->debugTrailSize;
  return file->debugTrail;
}

// The text comes from the session's error state or the file's own, and is null unless that state's
// flag is set. The pointer reaches into the state's string, so it must not be kept past the next
// change of that text.
const char* ContainerTextOfFile(omfHdl_t file, omfBool ofSession) {
  if (!IsFile(file)) return nullptr;
  const ContainerErrorState& state = ofSession ? file->session->bentoError : file->bentoError;
  return state.flag ? state.text.c_str() : nullptr;
}

// The hook table is static, so the pointer handed to the error layer stays valid after this
// function returns.
void InitialiseOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  omfsErrorInit();
  static const omfErrorFileHooks hooks = {TrailOfFile, ContainerTextOfFile};
  omfsSetErrorFileHooks(&hooks);
}

// Entry points call this before they work, so that a flag found set afterwards belongs to the
// current call and not to an earlier one.
void ClearSessionError(omfSessionHdl_t s) {
  s->bentoError.number = 0;
  s->bentoError.flag = false;
  s->bentoError.text.clear();
}

// An entry marked kOmfTstRevEither belongs to both dictionaries, so the registration loops, which
// ask once for 1.x and once for 2.x, store it twice.
bool UsesTable(omfValidity_t revision, bool twoX) {
  return twoX ? (revision == kOmfTstRev2x || revision == kOmfTstRevEither)
              : (revision == kOmfTstRev1x || revision == kOmfTstRevEither);
}

// Whether a file's dictionary (1.x or 2.x) takes entries of the revision.
bool FileTakes(omfHdl_t file, omfValidity_t revision) { return UsesTable(revision, !Is1x(file)); }

// Joins the prefix, an optional class ID of up to four characters and the name: "Name" with class
// "MOBJ" gives "OMFI:MOBJ:Name", and without a class "OMFI:Name". Fails, leaving the buffer
// untouched, when the text and its closing zero do not fit.
bool PropGlobalName(const char* name, const char* classID, char out[kOmfPropNameSize]) {
  std::string text = "OMFI:";
  if (classID && classID[0]) {
    char cls[5] = {};
    CopyClassID(cls, classID);
    text += cls;
    text += ':';
  }
  text += name;
  if (text.size() >= kOmfPropNameSize) return false;
  // Clearing the whole buffer supplies the closing zero and leaves no undefined bytes in records
  // that are stored as blocks.
  std::memset(out, 0, kOmfPropNameSize);
  std::memcpy(out, text.data(), text.size());
  return true;
}

// Works as PropGlobalName does, but type names take the lower-case prefix and no class part.
bool TypeGlobalName(const char* name, char out[kOmfTypeNameSize]) {
  std::string text = std::string("omfi:") + name;
  if (text.size() >= kOmfTypeNameSize) return false;
  std::memset(out, 0, kOmfTypeNameSize);
  std::memcpy(out, text.data(), text.size());
  return true;
}

// Makes an entry just registered reachable in the files open in the session
// whose dictionary takes it.
template <class Cache>
omfErr_t AddToOpenFiles(omfSessionHdl_t s, omfValidity_t revision, Cache cache) {
  for (omfHdl_t f = s->topFile; f; f = f->nextFile) {
    if (f->isRaw || !f->container || !f->properties || !f->types || !FileTakes(f, revision))
      continue;
    // Cleared for each file, so that an error reported below comes from this file's cache call.
    omfsClearBentoError(f);
    omfErr_t err = cache(f);
    // A container error also has a message to print, which ContainerFailure does. Either kind of
    // failure ends the walk, so files later in the list do not get the entry.
    if (err == OM_ERR_CONTAINER_ERROR) return ContainerFailure(f, err, kSessionSource, __LINE__);
    if (err != OM_ERR_NONE) return err;
  }
  return OM_ERR_NONE;
}

// Feeds the three standard tables through the public registration calls, which check the session's
// magic; it must therefore be set beforehand. The first failure stops the work, and
// omfsBeginSession then discards the session.
omfErr_t RegisterStandardDictionary(omfSessionHdl_t s) {
  size_t n = 0;
  const omfsClassDesc* classes = omfsStandardClasses(&n);
  for (size_t i = 0; i < n; ++i)
    if (omfErr_t err = omfsNewClass(s, classes[i].kind, classes[i].revision, classes[i].classID,
                                    classes[i].superclass))
      return err;
  const omfsTypeDesc* types = omfsStandardTypes(&n);
  for (size_t i = 0; i < n; ++i)
    if (omfErr_t err =
            omfsRegisterType(s, types[i].code, types[i].revision, types[i].name, types[i].kind))
      return err;
  const omfsPropDesc* props = omfsStandardProperties(&n);
  for (size_t i = 0; i < n; ++i)
    if (omfErr_t err =
            omfsRegisterProp(s, props[i].code, props[i].revision, props[i].name, props[i].classID,
                             props[i].type, props[i].optional ? kPropOptional : kPropRequired))
      return err;
  return OM_ERR_NONE;
}

// Also serves sessions whose start failed halfway, since DisposeTable passes over null slots. It
// does not touch BentoSession: the caller has to end or abort that first.
void FreeSession(omfSessionHdl_t s) {
  DisposeTable(s->types1X);
  DisposeTable(s->properties1X);
  DisposeTable(s->types2X);
  DisposeTable(s->properties2X);
  DisposeTable(s->typeNames);
  DisposeTable(s->propertyNames);
  DisposeTable(s->classes1X);
  DisposeTable(s->classes2X);
  // Unlike the dictionary tables, the media tables give up what their entries hold, through each
  // table's dispose function.
  for (omfTable_t& t : s->mediaTables) DisposeTable(t, true);
  delete s->ident;
  s->ident = nullptr;
  s->magic = 0;
  delete s;
}

// The file must already have passed a handle check, since its session is read without a test.
omfTable_t ClassTable(omfHdl_t file) {
  return Is1x(file) ? file->session->classes1X : file->session->classes2X;
}

// Prefixes a definition name unless it carries the prefix already.
std::string Prefixed(const char* name, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) == 0) return name;
  return std::string(prefix) + name;
}

// Enters a definition in two places that must agree: the head object's kPropDefinitionObjects
// array and the in-memory table. With the prefix "omfi:data:", the names "Picture" and
// "omfi:data:Picture" give the same key.
omfErr_t RegisterDefinition(omfHdl_t file, omfTable_t table, const char* name,
                            omfObject_t definition, const char* prefix) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSessionSource, __LINE__);
  if (file->setrev != kOmfRev2x) return Raise(file, OM_ERR_NOT_IN_1X, kSessionSource, __LINE__);
  if (!name || !definition) return Raise(file, OM_ERR_NULL_PARAM, kSessionSource, __LINE__);
  if (!table) return Raise(file, OM_ERR_NOT_IN_1X, kSessionSource, __LINE__);
  std::string key = Prefixed(name, prefix);
  // A key already present counts as success and the earlier definition stays. Testing before the
  // append keeps a repeated name from growing the head's array.
  if (omfsTableIncludesKey(table, key.c_str())) return OM_ERR_NONE;
  omfErr_t err = omfsAppendObjRefArray(file, file->head, kPropDefinitionObjects, definition);
  if (err != OM_ERR_NONE) return Pass(file, err, kSessionSource, __LINE__);
  err = omfsTableAddValuePtr(table, key.c_str(), 0, definition, kOmTableDupError);
  if (err != OM_ERR_NONE) {
    // The table refused the entry, so the reference just appended is taken out again. It is the
    // last one, and positions count from 1, so the array's length is its index.
    omfInt32 count = omfsLengthObjRefArray(file, file->head, kPropDefinitionObjects);
    if (count > 0) omfsRemoveNthObjRefArray(file, file->head, kPropDefinitionObjects, count);
    return Raise(file, err, kSessionSource, __LINE__);
  }
  return OM_ERR_NONE;
}

}  // namespace

namespace omtk {

// Looks for a reported error in the file's state first and then in the session's, and prints the
// first one found. The code is raised and returned whether or not there was a message.
omfErr_t ContainerFailure(omfHdl_t file, omfErr_t code, const char* source, int line) {
  const ContainerErrorState* state = nullptr;
  if (IsFile(file)) {
    if (file->bentoError.flag)
      state = &file->bentoError;
    else if (file->session->bentoError.flag)
      state = &file->session->bentoError;
  }
  if (state) omfsPrintContainerError(state->number, state->text.c_str(), line, source);
  return Raise(file, code, source, line);
}

}  // namespace omtk

// Walks the session's open files to find the one that owns a container, and answers null when none
// does.
ContainerFileHost* omfSessionRec::FileOfContainer(CMContainer container) {
  for (omfHdl_t f = topFile; f; f = f->nextFile)
    if (f->container == container) return f;
  return nullptr;
}

extern "C" {

// Builds a session in stages: the record, the caller's identification, the container session, the
// tables, then the standard dictionary. The result is cleared early and set at the very end, so a
// failure leaves the caller with null.
omfErr_t omfsBeginSession(const omfProductIdentification_t* identification,
                          omfSessionHdl_t* result) {
  InitialiseOnce();
  if (!result) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  auto* s = new (std::nothrow) omfSessionRec();
  if (!s) return OM_ERR_CONTAINER_OPEN;
  // Copying the identification can run out of memory. The exception is turned into an error code
  // here so that it does not cross the C interface.
  try {
    if (identification) {
      s->ident = new omfSessionIdent();
      s->productID = identification->productID;
      // The texts are optional; each flag records that the caller supplied that one.
      if (identification->companyName) {
        s->ident->companyName = identification->companyName;
        s->ident->hasCompanyName = true;
      }
      if (identification->productName) {
        s->ident->productName = identification->productName;
        s->ident->hasProductName = true;
      }
      if (identification->productVersionString) {
        s->ident->productVersionString = identification->productVersionString;
        s->ident->hasProductVersionString = true;
      }
      s->ident->productID = identification->productID;
      if (identification->platform) {
        s->ident->platform = identification->platform;
        s->ident->hasPlatform = true;
      }
      s->ident->productVersion = identification->productVersion;
    }
  } catch (const std::bad_alloc&) {
    FreeSession(s);
    return OM_ERR_CONTAINER_OPEN;
  }
  s->BentoSession = CMStartSession(omfsSessionMetaHandler, static_cast<ContainerSessionHost*>(s));
  if (s->BentoSession) CMSetMetaHandler(s->BentoSession, "OMFI", omfsContainerMetaHandler);
  // Starting the container session can report an error through the session's state even when it
  // returns a pointer, so both are checked.
  bool ok = s->BentoSession && !s->bentoError.flag;
  // The chain stops at the first failure and leaves the later slots as they were, which
  // FreeSession copes with.
  ok = ok && omfsNewInt32Table(nullptr, 100, &s->types1X) == OM_ERR_NONE &&
       omfsNewInt32Table(nullptr, 300, &s->properties1X) == OM_ERR_NONE &&
       omfsNewInt32Table(nullptr, 100, &s->types2X) == OM_ERR_NONE &&
       omfsNewInt32Table(nullptr, 300, &s->properties2X) == OM_ERR_NONE &&
       omfsNewNameTable(nullptr, 100, &s->typeNames) == OM_ERR_NONE &&
       omfsNewNameTable(nullptr, 300, &s->propertyNames) == OM_ERR_NONE &&
       omfsNewClassIDTable(nullptr, 100, &s->classes1X) == OM_ERR_NONE &&
       omfsNewClassIDTable(nullptr, 100, &s->classes2X) == OM_ERR_NONE;
  if (ok) {
    // The magic has to be in place before the dictionary is registered, because omfsNewClass,
    // omfsRegisterType and omfsRegisterProp refuse a session without it.
    s->magic = kOmfSessionMagic;
    // Dynamic codes are handed out upwards from here: the first dynamic type gets 57 and the next
    // 58. The standard tables must stay below these starts, or a dynamic code would meet a
    // standard one.
    s->nextDynamicType = 57;
    // omfsRegisterDynamicProp uses the same number as its 2.x bound; the two must change together.
    s->nextDynamicProp = 245;
    ok = RegisterStandardDictionary(s) == OM_ERR_NONE;
  }
  if (!ok) {
    // The container session goes first, since it was given this record as its host and FreeSession
    // deletes the record.
    if (s->BentoSession) CMAbortSession(s->BentoSession);
    FreeSession(s);
    return OM_ERR_CONTAINER_OPEN;
  }
  *result = s;
  return OM_ERR_NONE;
}

// Shuts down in dependency order: the end hook, the open files, the container session, and last
// the tables and the record. An error reported by the container does not stop the shutdown; it
// shows in the return value.
omfErr_t omfsEndSession(omfSessionHdl_t session) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  ClearSessionError(session);
  // Runs while the handle is still valid and the files are still open, so the hook can use both.
  if (session->sessionEndHook) session->sessionEndHook(session);
  // The loop advances because closing a file takes it off the head of the list. A failed close
  // matters here only if the file is still at the head afterwards.
  while (omfHdl_t file = session->topFile) {
    if (omfsCloseFile(file) != OM_ERR_NONE && session->topFile == file) {
      // Media that cannot be closed must not keep the session alive: they
      // are left to the media layer and the file is closed without them.
      file->topMedia = nullptr;
      // A file that is still at the head after the second attempt is unlinked by hand; otherwise
      // the loop would meet it again without end.
      if (omfsCloseFile(file) != OM_ERR_NONE && session->topFile == file)
        session->topFile = file->nextFile;
    }
  }
  // Read before the container session goes, because it decides between aborting and an orderly
  // end. Errors from closing the files count too, as the state was last cleared before the hook.
  bool failed = session->bentoError.flag;
  CMSession bento = session->BentoSession;
  session->BentoSession = nullptr;
  session->magic = 0;
  if (bento) {
    if (failed)
      CMAbortSession(bento);
    else
      CMEndSession(bento, 1);
  }
  // Ending the container session may itself report an error into this state, so the flag is read
  // once more before the record is deleted.
  failed = failed || session->bentoError.flag;
  FreeSession(session);
  return failed ? OM_ERR_CONTAINER_ERROR : OM_ERR_NONE;
}

// Stores a class under its four-byte ID in the table of each revision that takes it. The
// superclass need not be registered yet; one of four zero bytes marks a root, where omfsIsTypeOf
// stops climbing. Open files need no update, as they look classes up in the session's tables.
omfErr_t omfsNewClass(omfSessionHdl_t session, omfInt32 kind, omfValidity_t revision,
                      const char* classID, const char* superclass) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!classID || !superclass) return OM_ERR_NULL_PARAM;
  ClearSessionError(session);
  omfClassRec rec;
  rec.kind = kind;
  CopyClassID(rec.classID, classID);
  rec.revision = revision;
  CopyClassID(rec.superclass, superclass);
  for (bool twoX : {false, true}) {
    if (!UsesTable(revision, twoX)) continue;
    omfTable_t table = twoX ? session->classes2X : session->classes1X;
    // A class ID can be registered once per dictionary; a repeat is an error, unlike a repeated
    // property.
    if (omfsTableIncludesKey(table, rec.classID)) return OM_ERR_TABLE_DUP_KEY;
    if (omfErr_t err = omfsTableAddClassIDBlock(table, rec.classID, &rec, sizeof rec)) return err;
  }
  return OM_ERR_NONE;
}

// Records a type by code in the matching dictionaries, then by global name, then in the files
// already open. A code already taken in a dictionary is refused, so a type's storage kind cannot
// change after registration.
omfErr_t omfsRegisterType(omfSessionHdl_t session, omfType_t code, omfValidity_t revision,
                          const char* name, omfSwabCheck_t kind) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!name) return OM_ERR_NULL_PARAM;
  ClearSessionError(session);
  omfTypeRec rec;
  rec.revision = revision;
  rec.kind = kind;
  if (!TypeGlobalName(name, rec.name)) return OM_ERR_BAD_TYPE;
  for (bool twoX : {false, true}) {
    if (!UsesTable(revision, twoX)) continue;
    omfTable_t table = twoX ? session->types2X : session->types1X;
    if (omfErr_t err = omfsTableAddInt32BlockMode(table, code, &rec, sizeof rec, kOmTableDupError))
      return err;
  }
  // The name table is shared by both revisions and keeps the latest code for a name.
  if (omfErr_t err = omfsTableAddStringBlock(session->typeNames, rec.name, &code, sizeof code,
                                             kOmTableDupReplace))
    return err;
  return AddToOpenFiles(session, revision,
                        [&](omfHdl_t f) { return CacheType(f, code, rec.name, rec.kind); });
}

// Registers a property, or adds a second permitted type to one already known. A code holding type
// A becomes A and B when registered again with B; a third type C gives OM_ERR_TOO_MANY_TYPES.
omfErr_t omfsRegisterProp(omfSessionHdl_t session, omfProperty_t code, omfValidity_t revision,
                          const char* name, const char* classID, omfType_t type,
                          omfInt32 optional) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!name) return OM_ERR_NULL_PARAM;
  ClearSessionError(session);
  omfPropRec rec;
  if (!PropGlobalName(name, classID, rec.name)) return OM_ERR_BAD_PROP;
  CopyClassID(rec.classID, classID);
  rec.code = code;
  rec.types[0] = type;
  rec.numTypes = 1;
  rec.revision = revision;
  // A value other than kPropOptional counts as required.
  rec.optional = optional == kPropOptional ? 1 : 0;
  for (bool twoX : {false, true}) {
    if (!UsesTable(revision, twoX)) continue;
    omfTable_t table = twoX ? session->properties2X : session->properties1X;
    omfPropRec stored;
    omfBool found = 0;
    omfsTableInt32LookupBlock(table, code, &stored, sizeof stored, &found);
    // For a known code the stored record is kept with its name, class and optional flag; the new
    // call can contribute nothing but a type.
    omfPropRec entry = rec;
    if (found) {
      // A second registration of a code adds its second type; the same type
      // again changes nothing.
      entry = stored;
      bool known = false;
      for (int i = 0; i < stored.numTypes && i < 2; ++i) known = known || stored.types[i] == type;
      if (!known) {
        if (stored.numTypes >= 2) return OM_ERR_TOO_MANY_TYPES;
        entry.types[entry.numTypes++] = type;
      }
    }
    // Replacing is needed here because an extended record goes back under the code it was read
    // from.
    if (omfErr_t err =
            omfsTableAddInt32BlockMode(table, code, &entry, sizeof entry, kOmTableDupReplace))
      return err;
  }
  if (omfErr_t err = omfsTableAddStringBlock(session->propertyNames, rec.name, &code, sizeof code,
                                             kOmTableDupReplace))
    return err;
  return AddToOpenFiles(session, revision,
                        [&](omfHdl_t f) { return CacheProperty(f, code, rec.name); });
}

// The code is used up even if registration fails, so a number that may already sit in one of the
// tables is not handed out again. The caller's variable is written on success only.
omfErr_t omfsRegisterDynamicType(omfSessionHdl_t session, omfValidity_t revision, const char* name,
                                 omfSwabCheck_t kind, omfType_t* code) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!code || !name) return OM_ERR_NULL_PARAM;
  omfType_t next = session->nextDynamicType++;
  omfErr_t err = omfsRegisterType(session, next, revision, name, kind);
  if (err == OM_ERR_NONE) *code = next;
  return err;
}

// Finds the property by global name before giving out a code, so that asking again for the same
// name and class yields the same code. If the name is known in 1.x only and the call asks for
// either revision, the existing code is added to the 2.x dictionary as well.
omfErr_t omfsRegisterDynamicProp(omfSessionHdl_t session, omfValidity_t revision, const char* name,
                                 const char* classID, omfType_t type, omfInt32 optional,
                                 omfProperty_t* code) {
  if (!IsSession(session)) return OM_ERR_BAD_SESSION;
  if (!code || !name) return OM_ERR_NULL_PARAM;
  char global[kOmfPropNameSize];
  if (!PropGlobalName(name, classID, global)) return OM_ERR_BAD_PROP;
  omfProperty_t known = 0;
  omfBool found = 0;
  omfsTableLookupBlock(session->propertyNames, global, sizeof known, &known, &found);
  if (!found) {
    omfProperty_t next = session->nextDynamicProp++;
    omfErr_t err = omfsRegisterProp(session, next, revision, name, classID, type, optional);
    if (err == OM_ERR_NONE) *code = next;
    return err;
  }
  for (bool twoX : {false, true}) {
    omfTable_t table = twoX ? session->properties2X : session->properties1X;
    omfPropRec stored;
    omfBool present = 0;
    omfsTableInt32LookupBlock(table, known, &stored, sizeof stored, &present);
    omfProperty_t dynamicFrom = twoX ? 245 : 244;
    // A dynamic code must stand for the same name in both dictionaries. The comparison is limited
    // to codes from the bound upwards; names stored under lower codes are not compared.
    if (present && known >= dynamicFrom && std::strncmp(stored.name, global, kOmfPropNameSize))
      return OM_ERR_PROPID_REV_MISMATCH;
    // Registers for the missing revision alone, so the entry in the other dictionary is left
    // alone. The type and the optional flag matter only for an entry added here.
    if (!present && UsesTable(revision, twoX)) {
      omfErr_t err = omfsRegisterProp(session, known, twoX ? kOmfTstRev2x : kOmfTstRev1x, name,
                                      classID, type, optional);
      if (err != OM_ERR_NONE) return err;
    }
  }
  *code = known;
  return OM_ERR_NONE;
}

// A revision other than kOmfRev2x reads the 1.x dictionary. An invalid session or a null record
// gives the same answer as an unknown code.
omfBool omfsSessionFindProp(omfSessionHdl_t session, omfFileRev_t fileRev, omfProperty_t code,
                            omfPropRec* record) {
  if (!IsSession(session) || !record) return 0;
  omfBool found = 0;
  omfsTableInt32LookupBlock(fileRev == kOmfRev2x ? session->properties2X : session->properties1X,
                            code, record, sizeof *record, &found);
  return found;
}

omfBool omfsSessionFindType(omfSessionHdl_t session, omfFileRev_t fileRev, omfType_t code,
                            omfTypeRec* record) {
  if (!IsSession(session) || !record) return 0;
  omfBool found = 0;
  omfsTableInt32LookupBlock(fileRev == kOmfRev2x ? session->types2X : session->types1X, code,
                            record, sizeof *record, &found);
  return found;
}

omfBool omfsSessionFindClass(omfSessionHdl_t session, omfFileRev_t fileRev, const char* classID,
                             omfClassRec* record) {
  if (!IsSession(session) || !record || !classID) return 0;
  char key[4];
  // The key is padded to four bytes just as omfsNewClass pads it, so shorter IDs match too.
  CopyClassID(key, classID);
  omfBool found = 0;
  omfsTableClassIDLookup(fileRev == kOmfRev2x ? session->classes2X : session->classes1X, key,
                         sizeof *record, record, &found);
  return found;
}

omfErr_t omfiDatakindRegister(omfHdl_t file, const char* name, omfDDefObj_t definition) {
  // The table is read only from a live handle. For a bad one null is passed, and
  // RegisterDefinition reports the handle before it looks at the table.
  return RegisterDefinition(file, IsFile(file) ? file->datakinds : nullptr, name, definition,
                            "omfi:data:");
}

omfErr_t omfiEffectDefRegister(omfHdl_t file, const char* name, omfEDefObj_t definition) {
  return RegisterDefinition(file, IsFile(file) ? file->effectDefs : nullptr, name, definition,
                            "omfi:effect:");
}

// Reads the object's class and climbs its superclasses until the wanted one turns up. If C derives
// from B and B from A, a C object asked about A matches on the third pass. Zero means either no or
// a failure, so a caller who needs the difference must pass an error variable.
omfBool omfsIsTypeOf(omfHdl_t file, omfObject_t object, const char* classID, omfErr_t* error) {
  if (error) *error = OM_ERR_NONE;
  if (!IsFile(file) || file->isRaw) {
    if (error) *error = OM_ERR_BAD_FHDL;
    return 0;
  }
  char wanted[4];
  CopyClassID(wanted, classID);
  char current[4] = {};
  omfErr_t err = omfsReadClassID(file, object, Is1x(file) ? kPropObjID : kPropObjClass, current);
  if (err != OM_ERR_NONE) {
    if (error) *error = err;
    return 0;
  }
  omfTable_t table = ClassTable(file);
  // A class dictionary read from a file may chain its classes in a circle;
  // no real hierarchy is this deep.
  for (int depth = 0; depth < 64; ++depth) {
    // Compared before the lookup, so an object matches its own class even when the dictionary does
    // not list it.
    if (std::memcmp(current, wanted, 4) == 0) return 1;
    omfClassRec rec;
    omfBool found = 0;
    omfsTableClassIDLookup(table, current, sizeof rec, &rec, &found);
    static const char kZero[4] = {};
    // The climb ends without a match at an unregistered class or at a root, whose superclass is
    // four zero bytes.
    if (!found || std::memcmp(rec.superclass, kZero, 4) == 0) return 0;
    std::memcpy(current, rec.superclass, 4);
  }
  return 0;
}

// The superclass buffer must hold four bytes, and the ID is copied without a closing zero. A root
// class is reported as found, with four zero bytes; for an unknown class just the first byte is
// cleared.
omfErr_t omfsClassFindSuperClass(omfHdl_t file, const char* classID, char* superclass,
                                 omfBool* found) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSessionSource, __LINE__);
  if (!classID || !superclass || !found)
    return Raise(file, OM_ERR_NULL_PARAM, kSessionSource, __LINE__);
  char key[4];
  CopyClassID(key, classID);
  omfClassRec rec;
  *found = 0;
  omfsTableClassIDLookup(ClassTable(file), key, sizeof rec, &rec, found);
  if (*found)
    std::memcpy(superclass, rec.superclass, 4);
  else
    superclass[0] = 0;
  return OM_ERR_NONE;
}

// Creates a container object and writes its class ID at once, because omfsIsTypeOf reads the class
// from that property. The property is kPropObjID in 1.x files and kPropObjClass in 2.x files. The
// result is set only after the last write has succeeded.
omfErr_t omfsObjectNew(omfHdl_t file, const char* classID, omfObject_t* result) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSessionSource, __LINE__);
  if (!result || !classID) return Raise(file, OM_ERR_NULL_PARAM, kSessionSource, __LINE__);
  // Clears older errors, as the flag is tested right after the object is made and would otherwise
  // blame this call for them.
  omfsClearBentoError(file);
  CMObject object = CMNewObject(file->container);
  if (!object || omfsBentoErrorRaised(file))
    return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSessionSource, __LINE__);
  omfErr_t err = omfsWriteClassID(file, object, Is1x(file) ? kPropObjID : kPropObjClass, classID);
  // Sound objects keep their data's own byte order in a big-endian file.
  if (err == OM_ERR_NONE && file->byteOrder != kOmfByteOrderLittle && Is1x(file)) {
    if (std::memcmp(classID, "AIFC", 4) == 0)
      err = omfsPutByteOrder(file, object, kOmfByteOrderBig);
    else if (std::memcmp(classID, "WAVE", 4) == 0)
      err = omfsPutByteOrder(file, object, kOmfByteOrderLittle);
  }
  if (err != OM_ERR_NONE) return Pass(file, err, kSessionSource, __LINE__);
  *result = object;
  return OM_ERR_NONE;
}

omfErr_t omfsGetHeadObject(omfHdl_t file, omfObject_t* head) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSessionSource, __LINE__);
  if (!head) return Raise(file, OM_ERR_NULL_PARAM, kSessionSource, __LINE__);
  *head = file->head;
  return OM_ERR_NONE;
}

}  // extern "C"

namespace {

// Copies the global name of a property or type object, cut to fit and closed with a zero:
// "omfi:Int32" with size 8 becomes "omfi:In". A missing object and an object without a name both
// give the caller's own error code.
omfErr_t CopyGlobalName(omfHdl_t file, CMObject object, omfErr_t missing, omfInt32 size,
                        char* name) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSessionSource, __LINE__);
  if (!name || size < 1) return Raise(file, OM_ERR_NULL_PARAM, kSessionSource, __LINE__);
  const char* global = object ? CMGetGlobalName(object) : nullptr;
  if (!global) return Raise(file, missing, kSessionSource, __LINE__);
  // The size was checked to be at least 1, so subtracting 1 cannot wrap; a size of 1 yields an
  // empty text.
  size_t n = std::min(std::strlen(global), static_cast<size_t>(size) - 1);
  std::memcpy(name, global, n);
  name[n] = 0;
  return OM_ERR_NONE;
}

}  // namespace

extern "C" {

omfErr_t omfiGetPropertyName(omfHdl_t file, omfProperty_t prop, omfInt32 size, char* name) {
  return CopyGlobalName(file, omfsGetBentoProperty(file, prop), OM_ERR_BAD_PROP, size, name);
}

omfErr_t omfiGetPropertyTypename(omfHdl_t file, omfType_t type, omfInt32 size, char* name) {
  return CopyGlobalName(file, omfsGetBentoType(file, type), OM_ERR_BAD_TYPE, size, name);
}

}  // extern "C"
