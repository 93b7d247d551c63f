#pragma once
// What the capture's sources share inside the library: the ids of the texts
// that more than one of its windows and documents shows, and the longest
// name its dialogs take for a clip or a tape.
#include <cstddef>

// A name with a character a file name may not hold: the box's text and the
// characters themselves.
inline constexpr long kStrBadName = 531, kStrBadNameChars = 532;
// Why a capture ended before its out point: no signal, the device was
// unplugged, the tape ended.
inline constexpr long kStrEndedNoSignal = 24601, kStrEndedUnplugged = 24602;
inline constexpr long kStrEndedTapeEnded = 24615;
inline constexpr long kStrNotOnDisk = 19092;
// A range's pre-roll cut short where the timecode jumps before its in point.
inline constexpr long kStrPrerollCut = 24626;
// A range whose in point lies in a jump of the timecode: where it begins instead.
inline constexpr long kStrRangeBeganInJump = 24628;
// The name a captured clip is given.
inline constexpr long kStrCaptureName = 19084;

inline constexpr size_t kNameChars = 260;
