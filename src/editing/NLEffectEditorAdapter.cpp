/*
 * Forwards parameter, key frame and control edits made by effects to the current composition
 * editor, and answers the model's questions about time and selection from that editor's sequencer.
 * The editor is looked up again on each call and nothing is cached, so a change of current
 * document takes effect at once. InstallEditorSeams has to run before the model can reach either
 * adapter.
 */
#include "editing/NLEffectEditorAdapter.h"

#include "editing/EditingSeams.h"

#include <cstring>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLFilter.h"

NLCompositionEditor* NLEffectEditorAdapter::Editor() { return NLCompositionEditor::GetCurrent(); }

bool NLEffectEditorAdapter::SetParameterValue(NLFilter& effect, NLKeyFrameList& list,
                                              const void* value, int32_t time, int flag,
                                              int32_t index) {
  if (NLCompositionEditor* editor = Editor())
    return editor->SetParameterValue(&effect, &list, value, time);
  return NLEffectEditor::SetParameterValue(effect, list, value, time, flag, index);
}

void NLEffectEditorAdapter::BeginUndoGroup(int nameIndex) {
  // Without an editor there is no undo history to group, so the call does nothing.
  if (NLCompositionEditor* editor = Editor()) editor->BeginUndoGroup(short(nameIndex));
}

void NLEffectEditorAdapter::EndUndoGroup(bool failed) {
  NLCompositionEditor* editor = Editor();
  if (!editor) return;
  if (failed)
    editor->AbandonUndoGroup();
  else
    editor->EndUndoGroup();
}

void NLEffectEditorAdapter::EditKeyFrame(int kind, NLFilter& effect, NLKeyFrameList& list,
                                         int32_t time, const void* value) {
  NLCompositionEditor* editor = Editor();
  // A null value with kind 1 matches neither branch and changes nothing. The method is copied out
  // bytewise because the untyped pointer promises no alignment.
  if (kind == 1 && value) {
    int16_t method = 0;
    std::memcpy(&method, value, sizeof method);
    if (editor)
      editor->SetKeyFrameListValue(&effect, &list, method);
    else
      list.SetMethodForAll(method);
  } else if (kind == 2) {
    // Going through this class's own SetParameterValue gives kind 2 the same fallback when there
    // is no editor.
    SetParameterValue(effect, list, value, time, 0, 0);
  }
}

void NLEffectEditorAdapter::ControlEvent(NLFilter& effect, int16_t controlID, int32_t a, int32_t) {
  if (NLCompositionEditor* editor = Editor())
    editor->SetControlKeyFrameLists(&effect, controlID, int16_t(a));
}

NLFilter* NLEffectEditorAdapter::GetSelectedFilter() {
  NLCompositionEditor* editor = Editor();
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  if (!sequencer) return nullptr;
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  // Lists and items count from 1, so once exactly one item is selected it is item 1 of list 1. A
  // filler is ruled out before the filter cast, so a gap is not reported as an effect.
  if (selection.CountAllItems() != 1) return nullptr;
  NLClipList* row = selection.GetList(1);
  NLOMFObject* item = row ? row->GetItem(1) : nullptr;
  if (!item || dynamic_cast<NLFillerFilter*>(item)) return nullptr;
  return dynamic_cast<NLFilter*>(item);
}

namespace {

NLSequencer* AdapterSequencer() {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  return editor ? editor->GetSequencer() : nullptr;
}

}  // namespace

bool NLSequencerServicesAdapter::HasSequencer() { return AdapterSequencer() != nullptr; }

int32_t NLSequencerServicesAdapter::GetCurrentTime() {
  NLSequencer* sequencer = AdapterSequencer();
  // 0 is also a valid time; HasSequencer tells the two cases apart.
  return sequencer ? sequencer->GetCurrentTime() : 0;
}

bool NLSequencerServicesAdapter::IsCurrentTimeInComponent(NLComponent& component) {
  NLSequencer* sequencer = AdapterSequencer();
  return sequencer && sequencer->IsCurrentTimeInComponent(&component);
}

void NLSequencerServicesAdapter::Broadcast(long notice) {
  if (NLSequencer* sequencer = AdapterSequencer()) sequencer->NotifyDependents(notice, nullptr);
}

void InstallEditorSeams() {
  // Function-local statics live until the program ends, so the registered pointers stay valid, and
  // a second call registers the same objects again.
  static NLEffectEditorAdapter effectEditor;
  SetEffectEditor(&effectEditor);
  static NLSequencerServicesAdapter sequencer;
  SetSequencerServices(&sequencer);
}
