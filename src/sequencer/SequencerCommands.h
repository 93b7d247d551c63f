#pragma once
// The sequencer's edit commands on the selection and the current time, and
// the track list's choice of context menu, apart from the windows.
//
//   kCmdClear              the selected key frames, else the selected clips,
//                          leaving gaps
//   kCmdRemoveClosingGaps  the selected clips, closing the gaps
//   kCmdMarker             adds a marker to the source clip at the current time
//                          on the current track, or removes the one there
#include <string>

#include "ui/UiTypes.h"

class CMontaqDoc;
class NLSequencer;

namespace seq {

constexpr UINT kCmdClear = 57632;
constexpr UINT kCmdRemoveClosingGaps = 32806;
constexpr UINT kCmdMarker = 32841;
constexpr UINT kCmdOpen = 32782;
constexpr UINT kCmdShowSelection = 32943;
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
constexpr UINT kMenuTimeline = 506;
// The window's control bars shown or hidden: the ribbon, then the overview.
constexpr UINT kCmdFirstBarToggle = 32912;
constexpr UINT kCmdLastBarToggle = 32920;
// The track labels' menu: add and delete tracks, effect rows.
constexpr UINT kMenuTrackLabel = 522;

struct TrackMenuChoice {
  UINT menu = 0;
  UINT defaultItem = 0;  // 0: none
};
// 517 for a single selected key frame; 515 when the selected clips share
// one source; 516 for a selected effect; 505 otherwise.
TrackMenuChoice ChooseTrackListMenu(NLSequencer& sequencer);

// Whether the command is one of the above.
bool IsSequencerEditCommand(UINT id);
// Whether it can run now; for the marker command, `text` says whether it
// adds or removes.
bool SequencerEditEnabled(UINT id, NLSequencer& sequencer, std::string* text = nullptr);
// Runs it as one undo step (after a null task); false when it cannot run.
bool RunSequencerEdit(UINT id, NLSequencer& sequencer);

// Open (kCmdOpen): possible when the selected clips share one source or an
// effect is selected.
bool CanOpenSelection(NLSequencer& sequencer);
// A source clip goes to the source monitor (the selection is cleared); an
// effect takes the current time into it and, unless it is a host effect,
// the controls window opens on it.
bool OpenSelection(NLSequencer& sequencer, CMontaqDoc* document);

}  // namespace seq
