// The engine's layer over the interchange toolkit: one toolkit session for
// the whole process, the file of an object found by the layer itself, every
// toolkit result turned into an answer (true/false, a count or an object),
// and the toolkit's last result code kept in one process-wide variable.
// The engine writes 1.x files, so the fixed-code functions carry 1.x codes.
#pragma once

#include "storage/toolkit/OMTypes.h"

extern "C" {

// Process-wide state of the layer.
extern omfSessionHdl_t omfsCompatSession;
extern omfErr_t omfsCompatLastError;
extern omfInt32 omfsCompatBentoErrorFlag;
extern omfInt32 omfsCompatBentoErrorNumber;
extern char omfsCompatBentoErrorText[512];
extern omfBool omfsCompatMediaInitialised;

// Session and files.
bool omfsCompatBeginSession(void);
void omfsCompatInitMedia(void);
bool omfsCompatEndSession(void);
omfObject_t omfsCompatCreateFile(const char* name);
omfObject_t omfsCompatOpenFile(const char* name);
bool omfsCompatCloseFile(omfObject_t object);
omfHdl_t omfsCompatFindFile(omfObject_t object);
void omfsCompatSaveBentoError(omfHdl_t file);
omfObject_t omfsCompatObjectNew(omfObject_t object, const char* classID);

// Counts the sessions begun in this process. Whoever keeps per-session
// state (the private property registry) compares it to notice a restart.
omfUInt32 omfsCompatSessionSerial(void);

// Ends a session still open and clears all state of the layer (tests).
void omfsCompatReset(void);

// Fixed-code properties of the 1.x dictionary.
bool omfsCompatReadObjID(omfObject_t object, char tag[4]);
bool omfsCompatWriteByteOrder(omfObject_t object, const omfInt16* byteOrder);
bool omfsCompatReadVersion(omfObject_t object, omfVersionType_t* version);
bool omfsCompatWriteVersion(omfObject_t object, const omfVersionType_t* version);
bool omfsCompatGetNthObjectSpine(omfObject_t object, omfInt32 n, omfObject_t* element);
bool omfsCompatAppendObjectSpine(omfObject_t object, omfObject_t element);
omfInt32 omfsCompatLengthObjectSpine(omfObject_t object);
bool omfsCompatReadEditRate(omfObject_t object, omfRational_t* rate);
bool omfsCompatWriteEditRate(omfObject_t object, const omfRational_t* rate);
bool omfsCompatReadName(omfObject_t object, char* buffer, omfInt32 bufferSize);
bool omfsCompatWriteName(omfObject_t object, const char* name);
bool omfsCompatReadMobID(omfObject_t object, omfUID_t* uid);
bool omfsCompatWriteMobID(omfObject_t object, const omfUID_t* uid);
bool omfsCompatReadUsageCode(omfObject_t object, omfInt32* code);
bool omfsCompatWriteUsageCode(omfObject_t object, const omfInt32* code);
bool omfsCompatReadPhysicalMedia(omfObject_t object, omfObject_t* media);
bool omfsCompatWritePhysicalMedia(omfObject_t object, omfObject_t media);
bool omfsCompatReadSourceID(omfObject_t object, omfUID_t* uid);
bool omfsCompatWriteSourceID(omfObject_t object, const omfUID_t* uid);
bool omfsCompatReadSourceTrack(omfObject_t object, omfInt16* track);
bool omfsCompatWriteSourceTrack(omfObject_t object, const omfInt16* track);
bool omfsCompatGetNthSequence(omfObject_t object, omfInt32 n, omfObject_t* component);
bool omfsCompatAppendSequence(omfObject_t object, omfObject_t component);
omfInt32 omfsCompatLengthSequence(omfObject_t object);
bool omfsCompatReadTrackComponent(omfObject_t object, omfObject_t* component);
bool omfsCompatWriteTrackComponent(omfObject_t object, omfObject_t component);
bool omfsCompatReadCutPoint(omfObject_t object, omfInt32* cutPoint);
bool omfsCompatWriteCutPoint(omfObject_t object, const omfInt32* cutPoint);
bool omfsCompatGetNthTrack(omfObject_t object, omfInt32 n, omfObject_t* track);
bool omfsCompatAppendTrack(omfObject_t object, omfObject_t track);
omfInt32 omfsCompatLengthTracks(omfObject_t object);

// Properties by code (private properties and standard ones without a
// fixed-code function).
bool omfsCompatReadInt32(omfObject_t object, omfProperty_t code, omfInt32* value);
bool omfsCompatWriteInt32(omfObject_t object, omfProperty_t code, const omfInt32* value);
bool omfsCompatReadInt16(omfObject_t object, omfProperty_t code, omfInt16* value);
bool omfsCompatWriteInt16(omfObject_t object, omfProperty_t code, const omfInt16* value);
bool omfsCompatReadString(omfObject_t object, omfProperty_t code, char* buffer,
                          omfInt32 bufferSize);
bool omfsCompatWriteString(omfObject_t object, omfProperty_t code, const char* text);
bool omfsCompatReadUID(omfObject_t object, omfProperty_t code, omfUID_t* uid);
bool omfsCompatWriteUID(omfObject_t object, omfProperty_t code, const omfUID_t* uid);
bool omfsCompatReadObjRef(omfObject_t object, omfProperty_t code, omfObject_t* target);
bool omfsCompatWriteObjRef(omfObject_t object, omfProperty_t code, omfObject_t target);
bool omfsCompatGetNthObjRefArray(omfObject_t object, omfProperty_t code, omfInt32 n,
                                 omfObject_t* element);
bool omfsCompatAppendObjRefArray(omfObject_t object, omfProperty_t code, omfObject_t element);
omfInt32 omfsCompatLengthObjRefArray(omfObject_t object, omfProperty_t code);
// Returns the bytes read; fewer than asked (last error 122) when the value
// ends before offset + size, 0 when the property is missing.
omfUInt32 omfsCompatReadVarLenBytes(omfObject_t object, omfProperty_t code, void* buffer,
                                    omfInt32 offset, omfInt32 size);
bool omfsCompatWriteVarLenBytes(omfObject_t object, omfProperty_t code, const void* buffer,
                                omfInt32 offset, omfInt32 size);
omfInt32 omfsCompatLengthVarLenBytes(omfObject_t object, omfProperty_t code);

}  // extern "C"
