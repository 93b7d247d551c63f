#pragma once
// The track labels' commands and text, shared by the timeline's track
// labels and the monitor's patch matrix, whose row buttons are the
// timeline's patch (name button) commands: the name (patch), monitor and
// enable buttons of the video tracks of each kind from its first id, of the
// sound tracks kSoundLabelCommands further on, by ordinal; the effect-rows
// button of track n at kCmdEffectRowsFirst + n - 1 and a sound track's
// waveform button at kCmdWaveformFirst + n - 1.

enum LabelCommand : unsigned {
  kCmdTrackPatchFirst = 34000,
  kCmdTrackMonitorFirst = 36000,
  kCmdTrackEnableFirst = 38000,
  kCmdEffectRowsFirst = 40000,
  kCmdWaveformFirst = 42000,
  kCmdLabelCommandsEnd = 44000,
};
// How far a sound track's flag commands lie past the video tracks' ones.
constexpr unsigned kSoundLabelCommands = 1000;

// The text between two track labels in a list of them ("V1, A2").
constexpr long kStrTrackLabelJoin = 20520;
