#pragma once
// The model's numbered errors (each is also the string id of its text). An
// argument no caller may pass answers the toolbox's paramErr; a full disk,
// a missing file and a failed allocation answer the toolbox's dskFulErr,
// fnfErr and memFullErr, and a composition movie asked for before a media
// engine has installed its movie layer the movie layer's cantFindHandler.
// A stored object or required property that cannot be read or written
// answers kErrObjectRead or kErrObjectWrite, an effect of no known name (or
// type), or one that does not open, kErrPluginOpen, and a private property
// that cannot be registered kErrPresetWrite: the numbers the failure
// routine shares (foundation/Failure.h).
#include "foundation/Failure.h"
#include "toolbox/ToolboxTypes.h"

enum ModelError : long {
  kErrComponentRead = 3103,
  kErrComponentWrite = 3104,
  kErrSourceClipRead = 3105,
  kErrSourceClipWrite = 3106,
  kErrMediaObjectRead = 3115,
  kErrMediaObjectWrite = 3116,
  kErrHeaderRead = 3119,
  kErrHeaderWrite = 3120,
  kErrTrackRead = 3121,
  kErrTrackWrite = 3122,
  kErrMovieDescriptorRead = 3123,
  kErrMovieDescriptorWrite = 3124,
  kErrFileOpen = 3125,
  kErrFileClose = 3126,
  kErrFileCreate = 3127,
  kErrEffectFileRead = 3128,
  kErrEffectFileWrite = 3129,
  kErrFilterWrite = 3118,     // an effect's own properties
  kErrQTEffectWrite = 3133,   // a movie-layer effect's settings
  kErrFolderNotWritable = 3134,  // the project's folder takes no new file
  kErrEffectSettings = 3700,  // the settings of a movie-layer effect
  kErrEffectDialog = 3701,
  kErrEffectNoDialog = 3702,
  kErrEffectRender = 3703,
  // A three-point edit's source range leaves the media, or its record in
  // falls before the record start limit.
  kErrSourceOutsideMedia = 3501,
  kErrRecordBeforeStart = 3502,
  kErrMediaObjectMissing = 3504,
  kErrNewerFile = 3506,
  kErrTransitionsTouch = 3510,
  kErrTransitionTooShort = 3511,
  kErrBackup = 1049,      // the backup cannot be made (fatal)
  kErrFileAccess = 3200,  // a list file (batch list, edit list) cannot be created, read or written
};

// Throws `error` through the failure routine unless `ok`.
void ModelCheck(bool ok, long error);
