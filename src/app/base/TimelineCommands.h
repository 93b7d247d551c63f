#pragma once
// The timeline's commands that are the project's: the shell hands them to
// the timeline from every window of the project while the timeline is shown.
//
//   kCmdRemoveClosingGaps  the selected clips, closing the gaps
//   kCmdMarker             adds a marker to the source clip at the current time
//                          on the current track, or removes the one there
#include "ui/UiTypes.h"

namespace seq {

constexpr UINT kCmdRemoveClosingGaps = 32806;
constexpr UINT kCmdMarker = 32841;
constexpr UINT kCmdTransitionSettings = 32894;
// The speed of the selected clips, the length of the selected effects,
// empty space at the current time.
constexpr UINT kCmdSpeedSettings = 32893;
constexpr UINT kCmdSetFilterLength = 32895;
constexpr UINT kCmdInsertFiller = 32899;
// The source pane's clip edited into the sequence: three marks, four.
constexpr UINT kCmdThreePointEdit = 32829;
constexpr UINT kCmdFourPointEdit = 32900;
// The source clip on the current track at the current time, shown in the
// source pane at that frame.
constexpr UINT kCmdShowSourceAtTime = 32797;

}  // namespace seq
