// Toolkit files: an interchange file inside one container of type "OMFI"
// (or, for the media layer, a raw file without container). A file knows its
// revision, its HEAD object and byte order, and keeps caches from toolkit
// codes to the container's property and type objects in both directions.
#pragma once

#include "storage/toolkit/ContainerHandlers.h"
#include "storage/toolkit/OMTypes.h"

#include <string>
#include <vector>

inline constexpr omfUInt32 kOmfFileMagic = OMF_FOURCC('F', 'I', 'L', 'E');
inline constexpr omfInt16 kOmfByteOrderLittle = 0x4949;  // 'II'
inline constexpr omfInt16 kOmfByteOrderBig = 0x4D4D;     // 'MM'

// Open modes.
typedef omfInt32 omfOpenType_t;
enum { kOmCreate = 0, kOmModify = 1, kOmOpenRead = 2 };

typedef void (*omfProgressProc_t)(omfHdl_t file, omfInt32 currentStep);

struct omfFileRec final : ContainerFileHost {
  omfUInt32 magic = 0;
  omfInt32 isRaw = 0;
  void* rawFileDesc = nullptr;  // copy of the locator data of a raw file
  omfInt32 rawFileDescSize = 0;
  omfObject_t rawLocator = nullptr;
  // The ID of the codec a raw file's media are in, as given when the raw
  // file was opened or created; empty when none was given. Media made on a
  // raw file have no file mob whose descriptor could name their codec.
  std::string rawCodecID;
  omfSessionHdl_t session = nullptr;
  omfHdl_t nextFile = nullptr;
  omfFileRev_t setrev = 0;
  // The media layer's open media of this file and the routine that closes one.
  omfMediaHdl_t topMedia = nullptr;
  omfErr_t (*closeMediaProc)(omfMediaHdl_t media) = nullptr;
  omfBool semanticCheckEnable = 1;
  CMContainer container = nullptr;
  omfObject_t head = nullptr;
  omfInt16 byteOrder = kOmfByteOrderLittle;
  omfOpenType_t openType = kOmCreate;
  ContainerErrorState bentoError;
  omfInt16 defaultByteOrder = 0;  // the container's default byte order, 0 until set
  // The container's reference keys are object ids reversed from the
  // machine's order: learned from the keys it made (see omfsWriteObjRef).
  bool referenceKeysReversed = false;
  // code -> container object, and back
  omfTable_t properties = nullptr;
  omfTable_t propReverse = nullptr;
  omfTable_t types = nullptr;
  omfTable_t typeReverse = nullptr;
  omfTable_t datakinds = nullptr;        // 2.x files only
  omfTable_t effectDefs = nullptr;       // 2.x files only
  CMProperty cachedByteOrder = nullptr;  // property 3 (1.x files)
  // The object whose byte order was asked last and its own mark (0 when it
  // has none): an object's properties are read and written one after
  // another, each asking. Forgotten when a mark may change or an object go.
  CMObject byteOrderObject = nullptr;
  omfInt16 byteOrderMark = 0;
  CMProperty cachedObjID = nullptr;      // property 1
  CMProperty cachedObjClass = nullptr;   // property 155
  CMType cachedShort = nullptr;          // type 15 (1.x files)
  CMType cachedObjectTag = nullptr;      // type 13
  CMType cachedClassID = nullptr;        // type 30
  // The same code caches indexed directly by code, for the dictionary's
  // small dense codes: every typed read and write resolves its property and
  // type by code, and a table look-up each time dominated reference reads.
  // Kept in step with the tables by the code that fills them.
  std::vector<CMProperty> propertyByCode;
  // Codes beyond those (a program's private properties, numbered from a high
  // base) by their low bits, one code a slot: a run of such codes takes
  // a slot each. A slot holds the table's property for its code or none.
  struct SparseProperty {
    omfProperty_t code = 0;
    CMProperty prop = nullptr;
  };
  static constexpr size_t kSparsePropertySlots = 256;
  SparseProperty propertyBySparseCode[kSparsePropertySlots] = {};
  std::vector<CMType> typeByCode;
  std::vector<omfInt32> typeKindByCode;  // the swap kind of each type
  omfDDefObj_t nilKind = nullptr;
  omfDDefObj_t pictureKind = nullptr;
  omfDDefObj_t soundKind = nullptr;
  omfTable_t mobs = nullptr;   // UID -> the interchange layer's mob record
  omfTable_t mdata = nullptr;  // UID -> media data object
  omfProgressProc_t progressCallback = nullptr;
  char* debugTrail = nullptr;  // where errors were raised and passed on
  omfInt32 debugTrailSize = 0;
  // What the interchange layer keeps per file; released through its hook.
  void* interchange = nullptr;

  int FormatRevision() const override { return setrev; }
  ContainerErrorState& ContainerError() override { return bentoError; }
};

extern "C" {

omfErr_t omfsCreateFile(const char* name, omfSessionHdl_t session, omfFileRev_t rev,
                        omfHdl_t* result);
omfErr_t omfsOpenFile(const char* name, omfSessionHdl_t session, omfHdl_t* result);
omfErr_t omfsModifyFile(const char* name, omfSessionHdl_t session, omfHdl_t* result);
omfErr_t omfsCloseFile(omfHdl_t file);
omfErr_t omfsFileGetRev(omfHdl_t file, omfFileRev_t* rev);
omfErr_t omfsOpenRawFile(const void* locatorData, omfInt32 size, omfSessionHdl_t session,
                         omfHdl_t* result);
omfErr_t omfsCreateRawFile(const void* locatorData, omfInt32 size, omfSessionHdl_t session,
                           omfObject_t locator, omfHdl_t* result);
omfErr_t omfsPatch1xMobs(omfHdl_t file);
omfErr_t omfsSetProgressCallback(omfHdl_t file, omfProgressProc_t callback);

// A time stamp of now: the program's millisecond clock and a zero flag.
void omfsGetDateTime(omfTimeStamp_t* stamp);

// The container property or type object of a code in this file, or none.
CMProperty omfsGetBentoProperty(omfHdl_t file, omfProperty_t code);
CMType omfsGetBentoType(omfHdl_t file, omfType_t code);
// Container property or type object back to its code; false when it has none.
omfBool omfsFindPropertyCode(omfHdl_t file, CMProperty property, omfProperty_t* code);
omfBool omfsFindTypeCode(omfHdl_t file, CMType type, omfType_t* code);
// Clears the container-error state of the file and its session.
void omfsClearBentoError(omfHdl_t file);
// The file's container reported an error since the state was cleared.
bool omfsBentoErrorRaised(omfHdl_t file);

// Whether a handle is a live toolkit file (magic and session set).
bool omfsIsFileHandle(omfHdl_t file);

}  // extern "C"

namespace omtk {

// omfsOpenRawFile and omfsCreateRawFile with the ID of the codec the raw
// file's media are in (null or empty for none), kept in the file record.
omfErr_t OpenRawFile(const void* locatorData, omfInt32 size, const char* codecID,
                     omfSessionHdl_t session, omfHdl_t* result);
omfErr_t CreateRawFile(const void* locatorData, omfInt32 size, const char* codecID,
                       omfSessionHdl_t session, omfObject_t locator, omfHdl_t* result);

}  // namespace omtk
