#pragma once
// The media engine's named result codes. Failures travel as CTCLException
// (foundation/Failure.h) carrying one of these, an application error number
// of the engine, or a code of the movie layer or the toolbox passed on
// unchanged. Code 1 means the user cancelled and is shown to nobody.
// Disk, file and memory failures carry the toolbox's own names (dskFulErr,
// fnfErr, paramErr, memFullErr ...); a conversion asked of a DV codec that
// is not open answers the component registry's invalidComponentID.
#include "toolbox/ToolboxTypes.h"

enum MediaError : long {
  kMediaCancelled = 1,
  // Components.
  kComponentAlreadyOpen = -3001,  // a component wrapper opened twice
  kComponentCannotOpen = -1762,   // the component was found but refused to open
  kNoSuchComponent = -9405,       // no component of that description, or not a DV type
};
