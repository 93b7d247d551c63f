#pragma once
// The sequencer's edit commands on the selection and the current time, and
// the track list's choice of context menu, apart from the windows.
//
//   ID_EDIT_CLEAR          the selected key frames, else the selected clips,
//                          leaving gaps
// The commands the shell hands on from every window are in TimelineCommands.h.
#include <string>

#include "app/base/ShellCommands.h"
#include "app/base/TimelineCommands.h"
#include "ui/CDocument.h"
#include "ui/UiTypes.h"

class CMontaqDoc;
class NLSequencer;

namespace seq {

constexpr UINT kMenuTimeline = 506;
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

// Open (ID_OPEN_SELECTION): possible when the selected clips share one source or an
// effect is selected.
bool CanOpenSelection(NLSequencer& sequencer);
// A source clip goes to the source monitor (the selection is cleared); an
// effect takes the current time into it and, unless it is a host effect,
// the controls window opens on it.
bool OpenSelection(NLSequencer& sequencer, CMontaqDoc* document);

}  // namespace seq
