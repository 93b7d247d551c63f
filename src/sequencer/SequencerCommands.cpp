/*
 * Works out from the sequencer's selection and current time which menu, edit or open action
 * applies, and carries the action out. Running an edit first asks the same test that enables its
 * menu item, while opening makes its own tests as it goes. The menu choice and Clear both look at
 * key frames before clips. Nothing is kept between calls, so each one reads the sequencer afresh.
 */
#include "sequencer/SequencerCommands.h"

#include "app/MonitorHooks.h"
#include "app/ShellDirectors.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLQTFilter.h"
#include "model/NLTransition.h"

namespace seq {

namespace {

// A selected item other than a transition.
bool HasNonTransition(NLSequencer& s) {
  // One item that is not a transition is enough. An empty selection, or one of transitions alone,
  // gives false, which leaves kCmdRemoveClosingGaps disabled.
  NLClipSelectionIterator it(s.GetClipSelection());
  NLOMFObject* item = nullptr;
  int32_t track = 0, row = 0;
  while (it.NextItem(&item, &track, &row))
    if (dynamic_cast<NLTransition*>(item) == nullptr) return true;
  return false;
}

}  // namespace

// The first test that holds wins, so a single selected key frame gives 517 even while clips are
// selected too.
TrackMenuChoice ChooseTrackListMenu(NLSequencer& s) {
  if (s.GetSingleSelectedKeyFrame() != nullptr) return {517, 0};
  NLClipSelectionList& selection = s.GetClipSelection();
  NLSourceClip* source = nullptr;
  if (selection.CountItems() > 0 && selection.GetCommonSourceClip(&source) != nullptr)
    return {515, ID_OPEN_SELECTION};
  if (NLComponent* effect = selection.GetFirstSelectedFilter(false)) {
    bool quickTime = dynamic_cast<NLQTFilter*>(effect) != nullptr;
    return {516, quickTime ? ID_SHOW_SELECTED_EFFECT : ID_OPEN_SELECTION};
  }
  return {505, 0};
}

bool IsSequencerEditCommand(UINT id) {
  return id == ID_EDIT_CLEAR || id == kCmdRemoveClosingGaps || id == kCmdMarker;
}

bool SequencerEditEnabled(UINT id, NLSequencer& s, std::string* text) {
  switch (id) {
    case ID_EDIT_CLEAR:
      return s.GetKeySelection().CountItems() > 0 || s.GetClipSelection().CountItems() > 0;
    case kCmdRemoveClosingGaps:
      return HasNonTransition(s);
    case kCmdMarker: {
      bool exists = false;
      int32_t time = 0;
      NLSourceClip* clip = s.FindSourceAtCurrentTime(&exists, &time);
      // Written whether or not a clip was found, so the menu item has a text even while it is
      // disabled.
      if (text != nullptr) *text = exists ? "Remove &Marker" : "Add &Marker";
      return clip != nullptr;
    }
    default:
      return false;
  }
}

bool RunSequencerEdit(UINT id, NLSequencer& s) {
  if (!SequencerEditEnabled(id, s)) return false;
  NLCompositionEditor* editor = s.GetEditor();
  if (editor == nullptr) return false;
  // The null task comes after both refusals and before the first edit: a command that cannot run
  // posts nothing, and one that can starts an undo step of its own.
  editor->PostTask(nullptr);
  switch (id) {
    case ID_EDIT_CLEAR:
      // With two key frames and a clip selected, Clear deletes the key frames and leaves the clip
      // alone; clips are deleted only when no key frame is selected.
      if (s.GetKeySelection().CountItems() > 0)
        s.GetKeySelection().DeleteSelectedKeyFrames();
      else
        s.GetClipSelection().DeleteSelection(false);
      return true;
    case kCmdRemoveClosingGaps:
      s.GetClipSelection().DeleteSelection(true);
      return true;
    case kCmdMarker: {
      bool exists = false;
      int32_t time = 0;
      // Looked up again because the enabling test keeps its clip and time to itself. That test has
      // already refused the case of no clip, which is why clip is used here without a check.
      NLSourceClip* clip = s.FindSourceAtCurrentTime(&exists, &time);
      if (exists)
        editor->RemoveMarker(clip, time);
      else
        editor->AddMarker(clip, time);
      return true;
    }
    default:
      return false;
  }
}

bool CanOpenSelection(NLSequencer& s) {
  NLClipSelectionList& selection = s.GetClipSelection();
  if (selection.CountItems() == 0) return false;
  NLSourceClip* source = nullptr;
  return selection.GetCommonSourceClip(&source) != nullptr ||
         selection.GetFirstSelectedFilter(false) != nullptr ||
         selection.GetSelectedTransition() != nullptr;
}

bool OpenSelection(NLSequencer& s, CMontaqDoc* document) {
  NLClipSelectionList& selection = s.GetClipSelection();
  NLSourceClip* source = nullptr;
  // The source itself must be non-null here, which CanOpenSelection does not ask. When it is null,
  // the search goes on to effects and transitions.
  if (selection.CountItems() > 0 && selection.GetCommonSourceClip(&source) != nullptr &&
      source != nullptr) {
    // The source was fetched before this clears the selection, so showing it no longer depends on
    // what is selected. The result is true even when no document or hook is there to show it.
    s.DeselectAll(true);
    if (document != nullptr && GetMonitorHooks().showSourceClips)
      GetMonitorHooks().showSourceClips(*document, {source}, ShowSourceOptions{});
    return true;
  }
  NLComponent* effect = selection.GetFirstSelectedFilter(false);
  if (effect == nullptr) effect = selection.GetSelectedTransition();
  if (effect == nullptr) return false;
  // The current time is fitted to the effect and set before the controls window opens, so the
  // window comes up with the time already moved.
  int32_t time = s.GetCurrentTime();
  s.SnapWithinComponent(&time, effect);
  s.SetCurrentTime(time, 3);
  // An NLQTFilter still moves the current time and counts as opened; only the controls window is
  // left out. A missing or unavailable director does not make the call fail either.
  bool host = dynamic_cast<NLQTFilter*>(effect) != nullptr;
  if (!host && gControlsDirector != nullptr && gControlsDirector->IsAvailable())
    gControlsDirector->ShowWindow(true);
  return true;
}

}  // namespace seq
