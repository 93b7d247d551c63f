#pragma once
// The media engine's named result codes. Failures travel as CTCLException
// (foundation/Failure.h) carrying one of these, an application error number
// of the engine, or a code of the movie layer or the toolbox passed on
// unchanged. Code 1 means the user cancelled and is shown to nobody.
#include "toolbox/ToolboxTypes.h"

enum MediaError : long {
  kMediaCancelled = 1,
  kMediaDiskFull = -34,
  kMediaTooManyFilesOpen = -42,
  kMediaFileNotFound = -43,
  kMediaBadParameter = -50,
  kMediaOutOfMemory = -108,
  // Components.
  kDVCodecNotOpen = -3000,        // a conversion asked of a DV codec that is not open
  kComponentAlreadyOpen = -3001,  // a component wrapper opened twice
  kComponentCannotOpen = -1762,   // the component was found but refused to open
  kNoSuchComponent = -9405,       // no component of that description, or not a DV type
};
