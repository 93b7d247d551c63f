#pragma once
// The monitor window's commands that the timeline's ribbon bar shows as
// buttons and hands on to the monitor: the display modes, trim mode's
// edit-point search, and the effect display's render and play-through.

enum MonitorCommand : long {
  kCmdTrimPreviousEdit = 32855,  // the edit-point search with code 74
  kCmdTrimNextEdit = 32856,      // ... with code 73
  kCmdProgramMode = 32865,
  kCmdTrimMode = 32866,
  kCmdEffectMode = 32867,
  kCmdFXRender = 32883,          // render a new preview frame (in FX mode)
  kCmdFXPlayThrough = 32884,     // play the selected effect's preview
};
