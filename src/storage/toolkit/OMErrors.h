// Texts of the toolkit's result codes, and the per-file debug trail that
// records where an error was raised and through which calls it travelled.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// What the error layer needs of a toolkit file. The file layer installs
// these when it starts; until then no trail is kept and expanded texts carry
// no container message.
typedef struct {
  // The file's trail buffer and its capacity in bytes, or none.
  char* (*debugTrail)(omfHdl_t file, omfInt32* capacity);
  // The container error text recorded for the file itself (ofSession 0) or
  // for the session that owns it (ofSession 1); none when that error flag is
  // not set.
  const char* (*containerErrorText)(omfHdl_t file, omfBool ofSession);
} omfErrorFileHooks;

void omfsSetErrorFileHooks(const omfErrorFileHooks* hooks);

// Capacity of a file's debug trail.
enum { kOmDebugTrailSize = 2048 };

void omfsErrorInit(void);
const char* omfsGetErrorString(omfErr_t code);
// The code's text, cut to bufferSize - 1 characters and always terminated;
// for container failures (205, 18, 24, 28) followed by a line end and the
// container's own message in square brackets when it fits.
char* omfsGetExpandedErrorString(omfHdl_t file, omfErr_t code, omfInt32 bufferSize, char* buffer);

void omfRegErrDebug(omfHdl_t file, omfErr_t code, const char* source, omfInt32 line);
void omfReregErrDebug(omfHdl_t file, omfErr_t code, const char* source, omfInt32 line);
void omfPrintStackTrace(omfHdl_t file);
// The console line printed when a container failure is detected, before the
// toolkit raises its own code.
void omfsPrintContainerError(omfInt32 containerError, const char* containerText, omfInt32 line,
                             const char* source);

#ifdef __cplusplus
}  // extern "C"
#endif
