// The toolkit session: one container-library session, the list of toolkit
// files open in it, and the dictionary that joins toolkit codes (classes,
// types, properties) to the container's global names.
#pragma once

#include "storage/toolkit/ContainerHandlers.h"
#include "storage/toolkit/OMTypes.h"

#include <string>

// Revisions of dictionary entries: 0 the 1.x table, 1 the 2.x table, 2 both.
typedef omfInt32 omfValidity_t;
enum { kOmfTstRev1x = 0, kOmfTstRev2x = 1, kOmfTstRevEither = 2 };

// Storage kind of a type.
typedef omfInt32 omfSwabCheck_t;
enum { kNeedsSwab = 0, kNeverSwab = 1 };

enum { kPropRequired = 0, kPropOptional = 1 };

inline constexpr omfUInt32 kOmfSessionMagic = OMF_FOURCC('S', 'E', 'S', 'S');
inline constexpr size_t kOmfPropNameSize = 64;  // 63 characters and the terminator
inline constexpr size_t kOmfTypeNameSize = 32;

// Values of the session's dictionary tables (copied in and out).
struct omfClassRec {
  omfInt32 kind = 0;  // nonzero: described in the class dictionary of a file written
  char classID[4] = {};
  omfValidity_t revision = 0;
  char superclass[4] = {};            // all zero for a root class
  omfObject_t description = nullptr;  // the CLSD made while a file is closed
};

struct omfTypeRec {
  omfValidity_t revision = 0;
  char name[kOmfTypeNameSize] = {};  // the global name, "omfi:" + type name
  omfSwabCheck_t kind = 0;
};

struct omfPropRec {
  char name[kOmfPropNameSize] = {};  // the global name
  char classID[4] = {};
  omfProperty_t code = 0;
  omfType_t types[2] = {};
  omfUInt16 numTypes = 0;
  omfValidity_t revision = 0;
  omfBool optional = 0;
};

// Deep copy of the identification a session began with.
struct omfSessionIdent {
  std::string companyName;
  bool hasCompanyName = false;
  std::string productName;
  bool hasProductName = false;
  std::string productVersionString;
  bool hasProductVersionString = false;
  omfInt32 productID = 0;
  std::string platform;
  bool hasPlatform = false;
  omfProductVersion_t productVersion = {};
};

struct omfSessionRec final : ContainerSessionHost {
  omfUInt32 magic = 0;
  omfHdl_t topFile = nullptr;  // the file made last; files chain through nextFile
  CMSession BentoSession = nullptr;
  omfTable_t types1X = nullptr;
  omfTable_t properties1X = nullptr;
  omfTable_t types2X = nullptr;
  omfTable_t properties2X = nullptr;
  omfTable_t typeNames = nullptr;      // global name -> type code
  omfTable_t propertyNames = nullptr;  // global name -> property code
  omfTable_t classes1X = nullptr;
  omfTable_t classes2X = nullptr;
  omfInt32 productID = -2;
  // The media layer's two tables; disposed when the session ends.
  omfTable_t mediaTables[2] = {nullptr, nullptr};
  ContainerErrorState bentoError;
  omfBool mediaLayerReady = 0;  // set by the media layer's start
  // Hooks of the media layer. A file-opened hook that answers nonzero fails the open.
  omfErr_t (*fileOpenedHook)(omfHdl_t file) = nullptr;
  void (*sessionEndHook)(omfSessionHdl_t session) = nullptr;
  omfProperty_t nextDynamicProp = 245;
  omfType_t nextDynamicType = 57;
  omfSessionIdent* ident = nullptr;

  ContainerErrorState& ContainerError() override { return bentoError; }
  ContainerFileHost* FileOfContainer(CMContainer container) override;
};

extern "C" {

omfErr_t omfsBeginSession(const omfProductIdentification_t* identification,
                          omfSessionHdl_t* result);
omfErr_t omfsEndSession(omfSessionHdl_t session);

omfErr_t omfsNewClass(omfSessionHdl_t session, omfInt32 kind, omfValidity_t revision,
                      const char* classID, const char* superclass);
omfErr_t omfsRegisterType(omfSessionHdl_t session, omfType_t code, omfValidity_t revision,
                          const char* name, omfSwabCheck_t kind);
omfErr_t omfsRegisterProp(omfSessionHdl_t session, omfProperty_t code, omfValidity_t revision,
                          const char* name, const char* classID, omfType_t type, omfInt32 optional);
omfErr_t omfsRegisterDynamicType(omfSessionHdl_t session, omfValidity_t revision, const char* name,
                                 omfSwabCheck_t kind, omfType_t* code);
omfErr_t omfsRegisterDynamicProp(omfSessionHdl_t session, omfValidity_t revision, const char* name,
                                 const char* classID, omfType_t type, omfInt32 optional,
                                 omfProperty_t* code);

// Dictionary look-ups for the file layer and its callers.
omfBool omfsSessionFindProp(omfSessionHdl_t session, omfFileRev_t fileRev, omfProperty_t code,
                            omfPropRec* record);
omfBool omfsSessionFindType(omfSessionHdl_t session, omfFileRev_t fileRev, omfType_t code,
                            omfTypeRec* record);
omfBool omfsSessionFindClass(omfSessionHdl_t session, omfFileRev_t fileRev, const char* classID,
                             omfClassRec* record);

omfErr_t omfiDatakindRegister(omfHdl_t file, const char* name, omfDDefObj_t definition);
omfErr_t omfiEffectDefRegister(omfHdl_t file, const char* name, omfEDefObj_t definition);

omfBool omfsIsTypeOf(omfHdl_t file, omfObject_t object, const char* classID, omfErr_t* error);
omfErr_t omfsClassFindSuperClass(omfHdl_t file, const char* classID, char* superclass,
                                 omfBool* found);
omfErr_t omfsObjectNew(omfHdl_t file, const char* classID, omfObject_t* result);
omfErr_t omfsGetHeadObject(omfHdl_t file, omfObject_t* head);

}  // extern "C"

extern "C" {
// The container global name of a property or type code in the file, cut to
// size - 1 characters and terminated.
omfErr_t omfiGetPropertyName(omfHdl_t file, omfProperty_t prop, omfInt32 size, char* name);
omfErr_t omfiGetPropertyTypename(omfHdl_t file, omfType_t type, omfInt32 size, char* name);
}
