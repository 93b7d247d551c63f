// The editor's operations on effect parameters and key frames.
#include <memory>

#include "editing/NLCompositionEditor.h"
#include "editing/NLKeyFrameUndoList.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

// Sends parameter and key frame changes down one of two paths, chosen by whether the open undo
// group is an NLKeyFrameUndoList. If it is, the change is recorded in that group, after the
// current key frame selection has been passed to it; if not, it is written straight to the
// parameter lists without an undo task. Deleting and moving key frames differ: they build a list
// of their own and hand it on through PostKeyFrameList. The null result here is what selects the
// direct path.
NLKeyFrameUndoList* NLCompositionEditor::OpenKeyFrameGroup() const {
  return groupOpen_ ? dynamic_cast<NLKeyFrameUndoList*>(openGroup_.get()) : nullptr;
}

void NLCompositionEditor::PostKeyFrameList(std::unique_ptr<NLKeyFrameUndoList> list) {
  // An operation that touched no key frame leaves no empty step behind; the list is simply
  // deleted.
  if (list->IsEmpty()) return;
  // Its tasks ran as they were made: only a group that collects applied
  // tasks may take it.
  if (groupOpen_ && openGroup_ && !openGroup_->PerformsChildren() && !OpenKeyFrameGroup()) {
    openGroup_->AddTask(std::move(list));
    return;
  }
  PostTask(list.release());
}

// Returns whether something changed. A null value asks for a key frame at the time without
// supplying a value, and the answer is false if one is already there or the list's first item has
// type 4.
bool NLCompositionEditor::SetParameterValue(NLComponent* component, NLKeyFrameList* list,
                                            const void* value, int32_t time) {
  if (!list) return false;
  NLEditLocation location;
  FillLocationRecord(&location, component, -1, -1, time, -1, list);
  if (NLKeyFrameUndoList* group = OpenKeyFrameGroup()) {
    group->SetSelection(keyFrameSelection_);
    return group->RecordValue(kNoticeParameterSet, location, value);
  }
  bool changed = true;
  if (value)
    list->SetValueAtTime(value, time);
  else if (!list->FindKeyFrameAt(time) && !list->FirstItemHasType4())
    list->AddKeyFrameAt(time);
  else
    changed = false;
  // Sent on the direct path even when nothing changed, so dependents must accept a notice without
  // a difference.
  NotifyDependents(kNoticeParameterSet, &location);
  PostTask(nullptr);
  return changed;
}

// Works only inside an open key frame group and has no direct path. The old time travels in the
// location's time field and the new one in its extra field.
bool NLCompositionEditor::RecordKeyFrameMove(NLComponent* component, NLKeyFrameList* list,
                                             const void* value, int32_t time, int32_t newTime) {
  NLKeyFrameUndoList* group = OpenKeyFrameGroup();
  if (!group || !list) return false;
  NLEditLocation location;
  FillLocationRecord(&location, component, -1, -1, time, newTime, list);
  group->SetSelection(keyFrameSelection_);
  return group->RecordValue(kKeyFrameValueAndMove, location, value);
}

void NLCompositionEditor::SetClipFlagValue(NLComponent* component, NLKeyFrameList* list,
                                           int32_t time, bool value) {
  if (!list) return;
  if (NLKeyFrameUndoList* group = OpenKeyFrameGroup()) {
    NLEditLocation location;
    FillLocationRecord(&location, component, -1, -1, time, -1, list);
    group->SetSelection(keyFrameSelection_);
    // No new value is passed along, so unlike SetParameterValue this does not return after
    // recording. The write below happens on both paths, and recording comes first, while the list
    // still has its old state.
    group->RecordValue(kKeyFrameClipFlag, location, nullptr);
  }
  // The list stores the opposite sense: a value of true clears the off flag.
  list->SetOff(!value);
}

void NLCompositionEditor::SetControlKeyFrameLists(NLFilter* effect, int16_t controlID,
                                                  int16_t method) {
  if (!effect) return;
  if (NLKeyFrameUndoList* group = OpenKeyFrameGroup()) {
    group->SetSelection(keyFrameSelection_);
    group->SetMethodOnAll(kKeyFrameMethod, effect, uint16_t(controlID), method);
    return;
  }
  // 65535 stands for every list, as in the group's builder.
  NLComplexParamList* lists = effect->GetParameters();
  // Starts at 2, so the first list is never changed. A controlID of -1 becomes 65535 when cast to
  // unsigned and therefore reaches every list from the second on.
  for (int32_t i = 2; lists && i <= lists->Count(); ++i)
    if (uint16_t(controlID) == 65535 || lists->Get(i)->GetControlID() == controlID)
      lists->Get(i)->SetMethodForAll(method);
}

void NLCompositionEditor::SetKeyFrameListValue(NLFilter* effect, NLKeyFrameList* list,
                                               int16_t method) {
  if (!effect || !list) return;
  if (NLKeyFrameUndoList* group = OpenKeyFrameGroup()) {
    group->SetSelection(keyFrameSelection_);
    group->SetMethodOnList(kKeyFrameMethod, effect, list, method);
    return;
  }
  list->SetMethodForAll(method);
}

void NLCompositionEditor::DeleteKeyFrames(NLFilter* effect, int32_t time) {
  auto list = std::make_unique<NLKeyFrameUndoList>(12, this);
  list->SetSelection(keyFrameSelection_);
  // A deletion has no destination, hence -1 for the new time.
  list->MoveOrDeleteAtTime(kKeyFrameDelete, effect, time, -1);
  PostKeyFrameList(std::move(list));
}

void NLCompositionEditor::MoveKeyFrames(NLFilter* effect, int32_t fromTime, int32_t toTime) {
  // A move onto the same time would only add an undo step without effect.
  if (fromTime == toTime) return;
  auto list = std::make_unique<NLKeyFrameUndoList>(14, this);
  list->SetSelection(keyFrameSelection_);
  list->MoveOrDeleteAtTime(kKeyFrameMove, effect, fromTime, toTime);
  PostKeyFrameList(std::move(list));
}

void NLCompositionEditor::AbandonUndoGroup() {
  if (groupOpen_ && openGroup_ && !openGroup_->IsEmpty()) {
    // The tasks of a collecting group ran as they came; a performing group
    // has run none of them yet.
    if (!openGroup_->PerformsChildren()) openGroup_->Undo();
  }
  DropOpenGroup();
}
