// Master, file, tape, film and raw source mobs; references from mobs to
// their physical sources; timecode tracks; the locators that say where a
// file mob's media lies, and how a locator's path is turned into a path of
// this system.
#pragma once

#include "interchange/OMCompRead.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
#include <string>

extern "C" {
#endif

omfErr_t omfmMasterMobNew(omfHdl_t file, const char* name, omfBool isPrimary, omfMobObj_t* mob);
omfErr_t omfmRawSourceMobNew(omfHdl_t file, const char* name, const char* descriptorClass,
                             omfInt16 physicalKind, omfMobObj_t* mob);
omfErr_t omfmFileMobNew(omfHdl_t file, const char* name, omfRational_t sampleRate,
                        const char* codecID, omfMobObj_t* mob);
omfErr_t omfmTapeMobNew(omfHdl_t file, const char* name, omfMobObj_t* mob);
omfErr_t omfmFilmMobNew(omfHdl_t file, const char* name, omfMobObj_t* mob);
omfErr_t omfsFindSourceMobByID(omfHdl_t file, omfUID_t mobID, omfMobObj_t* mob);

omfErr_t omfmMobAddMasterTrack(omfHdl_t file, omfMobObj_t masterMob, omfDDefObj_t datakind,
                               omfTrackID_t masterTrackID, omfTrackID_t fileMobTrackID,
                               const char* trackName, omfMobObj_t fileMob);
omfErr_t omfmMobAddNilReference(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                                omfLength_t length, omfDDefObj_t datakind, omfRational_t editRate);
omfErr_t omfmMobAddPhysSourceRef(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                 omfTrackID_t trackID, omfDDefObj_t mediaKind,
                                 omfMobObj_t sourceMob, omfPosition_t sourceOffset,
                                 omfTrackID_t sourceTrackID, omfLength_t length);
omfErr_t omfmMobAddTimecodeClip(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                omfTrackID_t trackID, omfTimecode_t startTimecode,
                                omfLength_t length);

// Locators. The file-format argument is 0 for media inside an interchange
// file, anything else for foreign media.
omfErr_t omfmMobAddUnixLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                               const char* path);
omfErr_t omfmMobAddDOSLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                              const char* path);
omfErr_t omfmMobAddWindowsLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                                  const char* path, const void* shortcut, omfInt32 shortcutSize);
omfErr_t omfmMobAddNetworkLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                                  const char* url);
omfErr_t omfmMobAddTextLocator(omfHdl_t file, omfMobObj_t fileMob, const char* text);
omfErr_t omfmMobAddMacLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                              const char* volumeName, omfInt32 dirID, const char* fileName);
omfErr_t omfmMobGetNumLocators(omfHdl_t file, omfMobObj_t fileMob, omfInt32* count);
// The locator's class code and its text, always terminated within the
// buffer (a text that does not fit is cut short).
omfErr_t omfmLocatorGetInfo(omfHdl_t file, omfObject_t locator, char type[4], omfInt32 bufSize,
                            char* path);
omfErr_t omfmFindCodec(omfHdl_t file, omfMobObj_t mob, char codecID[64]);

#ifdef __cplusplus
}  // extern "C"

namespace omfx {
// Maps the drive of a DOS or Windows path ('C') to a directory of this
// system; none (or an empty answer) leaves such paths unresolved. The
// program's settings fill it.
using DriveMap = std::string (*)(char drive);
void SetDriveMap(DriveMap map);
// The path of this system a locator stands for: UNXL as it is, DOSL and
// WINL with '\' turned to '/' and the drive mapped; empty for locators that
// cannot be opened here (MACL, TXTL, NETL, an unmapped drive).
std::string LocatorPath(omfHdl_t file, omfObject_t locator);
}  // namespace omfx
#endif

#ifdef __cplusplus
extern "C" {
#endif

omfErr_t omfmMacLocatorGetInfo(omfHdl_t file, omfObject_t locator, omfInt16* vRef, omfInt32* dirID);
omfErr_t omfmWindowsLocatorGetInfo(omfHdl_t file, omfObject_t locator, omfInt32 bufSize,
                                   char* shortcut);

typedef omfInt32 omfTapeCaseType_t;
typedef omfInt32 omfVideoSignalType_t;
typedef omfInt32 omfTapeFormatType_t;
enum { kVideoSignalNull = 0, kNTSCSignal = 1, kPALSignal = 2 };
// Every argument may be null (not written, or not read).
omfErr_t omfmTapeMobSetDescriptor(omfHdl_t file, omfMobObj_t tapeMob,
                                  const omfTapeCaseType_t* formFactor,
                                  const omfVideoSignalType_t* videoSignal,
                                  const omfTapeFormatType_t* tapeFormat, const omfLength_t* length,
                                  const char* manufacturer, const char* model);
omfErr_t omfmTapeMobGetDescriptor(omfHdl_t file, omfMobObj_t tapeMob, omfTapeCaseType_t* formFactor,
                                  omfVideoSignalType_t* videoSignal,
                                  omfTapeFormatType_t* tapeFormat, omfLength_t* length,
                                  omfInt32 manuSize, char* manufacturer, omfInt32 modelSize,
                                  char* model);
omfErr_t omfmFilmMobSetDescriptor(omfHdl_t file, omfMobObj_t filmMob,
                                  const omfFilmType_t* filmFormat, const omfUInt32* frameRate,
                                  const omfUInt8* perfsPerFrame, const omfRational_t* aspectRatio,
                                  const char* manufacturer, const char* model);
omfErr_t omfmFilmMobGetDescriptor(omfHdl_t file, omfMobObj_t filmMob, omfFilmType_t* filmFormat,
                                  omfUInt32* frameRate, omfUInt8* perfsPerFrame,
                                  omfRational_t* aspectRatio, omfInt32 manuSize, char* manufacturer,
                                  omfInt32 modelSize, char* model);
omfErr_t omfmMobGetTapeName(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID, omfInt32 bufSize,
                            char* name);
omfErr_t omfmMobAddEdgecodeClip(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                omfTrackID_t trackID, omfUInt32 startEC, omfLength_t length,
                                omfFilmType_t filmKind, omfEdgeType_t codeFormat,
                                const char header[8]);
omfErr_t omfmMobValidateTimecodeRange(omfHdl_t file, omfMobObj_t sourceMob, omfDDefObj_t mediaKind,
                                      omfTrackID_t trackID, omfRational_t editRate,
                                      omfPosition_t offset, omfLength_t length);
omfErr_t omfmStandardTapeMobNew(omfHdl_t file, omfRational_t videoRate, omfRational_t audioRate,
                                const char* name, omfInt32 numVideoTracks, omfInt32 numAudioTracks,
                                omfMobObj_t* mob);
omfErr_t omfmSourceGetVideoSignalType(omfMediaHdl_t media, omfVideoSignalType_t* signalType);

// Video format lists: entries of a code and four value words, ended by
// code 0; the capacity counts entries, the terminator included.
typedef omfInt32 omfVideoFmtOpcode_t;
typedef struct {
  omfVideoFmtOpcode_t opcode;
  omfInt32 operand[4];
} omfVideoMemOp_t;
omfErr_t omfmVideoOpInit(omfHdl_t file, omfVideoMemOp_t* list);
omfErr_t omfmVideoOpAppend(omfHdl_t file, omfBool force, omfVideoMemOp_t op, omfVideoMemOp_t* list,
                           omfInt32 capacity);
omfErr_t omfmVideoOpMerge(omfHdl_t file, omfBool force, const omfVideoMemOp_t* source,
                          omfVideoMemOp_t* destination, omfInt32 capacity);
omfInt32 omfmVideoOpCount(omfHdl_t file, const omfVideoMemOp_t* list);

// Representations of a master mob's track: the choices of a media group,
// else the one segment.
omfErr_t omfmGetNumRepresentations(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                   omfInt32* count);
omfErr_t omfmGetRepresentationSourceClip(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                         omfInt32 index, omfCpntObj_t* clip);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
extern "C" {
#endif

omfErr_t omfmMobAddPulldownRef(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                               omfTrackID_t trackID, omfDDefObj_t mediaKind, omfMobObj_t sourceMob,
                               omfPosition_t sourceOffset, omfTrackID_t sourceTrackID,
                               omfLength_t length, omfInt32 pulldownKind, omfInt32 phaseFrame,
                               omfInt32 direction);
omfErr_t omfmTimecodeToOffset(omfHdl_t file, omfTimecode_t timecode, omfMobObj_t mob,
                              omfTrackID_t trackID, omfPosition_t* offset);
omfErr_t omfmOffsetToTimecode(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                              omfPosition_t offset, omfTimecode_t* result);

// Media criteria: fastest, best quality, smallest, or the caller's score.
typedef omfInt16 (*omfMediaCritFunc_t)(omfHdl_t file, omfObject_t mdes, const char* codecID);
typedef struct {
  omfInt32 type;
  omfMediaCritFunc_t proc;
} omfMediaCriteria_s;
enum {
  kOmfFastestRepresentation = 1,
  kOmfBestFidelityRepresentation = 2,
  kOmfSmallestRepresentation = 3,
  kOmfAnyRepresentation = 4
};
omfErr_t omfmGetCriteriaSourceClip(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                   const omfMediaCriteria_s* criteria, omfCpntObj_t* clip);

#ifdef __cplusplus
}  // extern "C"
#endif
