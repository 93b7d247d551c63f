/*
 * Changes key frames in an effect's parameter lists and records each change as an undo task. A
 * task finds its key frame and copies the old state when it is constructed, so it must be created
 * before the change is made; Apply, ApplyMethod or Do then makes the change, and only afterwards
 * is the task added to the list. A key frame taken out of its list is owned by the task until it
 * goes back, so the pointers kept by the task stay valid across Undo and Redo. The list's own Undo
 * and Redo run the tasks, then send one notice and refresh the effect.
 */
#include "editing/NLKeyFrameUndoList.h"

#include <vector>

#include "editing/NLSelectionList.h"
#include "model/EffectChanges.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

namespace {

NLKeyFrameList* ListOf(const NLEditLocation& location) {
  return dynamic_cast<NLKeyFrameList*>(location.extraObject);
}

NLFilter* EffectOf(const NLEditLocation& location) {
  return dynamic_cast<NLFilter*>(location.object);
}

// Values, easing and method of a key frame; the time is the caller's.
void CopyState(NLKeyFrame& into, const NLKeyFrame& from) {
  // The parameter is copied, not shared, so later edits of the live key frame cannot alter a saved
  // state. A key frame without a parameter clears the target's.
  NLParameter* value = from.GetParameter();
  into.SetParameter(value ? std::make_unique<NLParameter>(*value) : nullptr);
  into.SetEaseIn(from.GetEaseIn());
  into.SetEaseOut(from.GetEaseOut());
  into.SetTCB(from.GetTension(), from.GetContinuity(), from.GetBias());
  into.SetMethod(from.GetMethod());
}

}  // namespace

// ---- tasks ----

NLKeyFrameUndoTask::NLKeyFrameUndoTask(int32_t code, const NLEditLocation& location,
                                       NLSelectionList* selection)
    : NLCompEditUndoTask(code, location), list_(ListOf(location)), selection_(selection) {
  if (!list_) return;
  keyFrame_ = list_->FindKeyFrameAt(location.time);
  if (code == kKeyFrameMove) {
    // For a move, time is the old place and extra the new one; second_ is null when the new time
    // is free.
    second_ = list_->FindKeyFrameAt(location.extra);
    existed_ = true;
    return;
  }
  // A deletion needs no copy, because the key frame itself is kept.
  if (code == kKeyFrameDelete) return;
  // A list of one constant value keeps it in its key frame at 0, whatever
  // the time.
  if (!keyFrame_ && list_->FirstItemHasType4()) keyFrame_ = list_->Get(1);
  // When no key frame is found, before_ stays null, which Undo and Redo read as: the change
  // created the key frame.
  if (keyFrame_) {
    before_ = std::make_unique<NLKeyFrame>(*keyFrame_);
    existed_ = true;
  }
}

NLKeyFrameUndoTask::~NLKeyFrameUndoTask() = default;

void NLKeyFrameUndoTask::Announce() {
  Broadcast(code_);
  if (list_ && list_->IsMasterList()) Broadcast(kNoticeMasterKeyFrames);
}

void NLKeyFrameUndoTask::TakeOut(NLKeyFrame* frame, std::unique_ptr<NLKeyFrame>* holder,
                                 bool* selected) {
  // Positions count from 1, and 0 means not in the list. A null or absent frame leaves the holder
  // and the selected flag as they were.
  int32_t at = frame && list_ ? list_->IndexOf(frame) : 0;
  if (at == 0) return;
  *holder = list_->RemoveAt(at);
  bool wasSelected = selection_ && selection_->Contains(frame);
  // The selection must not keep naming a key frame that is out of its list.
  if (wasSelected) selection_->Remove(frame);
  if (selected) *selected = wasSelected;
  Announce();
}

void NLKeyFrameUndoTask::PutBack(std::unique_ptr<NLKeyFrame>* holder, bool selected) {
  if (!*holder) return;
  // The plain pointer is fetched before the move empties the holder, since the selection needs it
  // afterwards.
  NLKeyFrame* frame = holder->get();
  list_->InsertKeyFrame(std::move(*holder));
  if (selected && selection_) selection_->Add(frame);
  Announce();
}

void NLKeyFrameUndoTask::Restore(const NLKeyFrame& state) {
  CopyState(*keyFrame_, state);
  // Back to its old place in the time order, unless another key frame took
  // that time meanwhile: that one is not this task's to replace.
  if (keyFrame_->GetTime() != state.GetTime() && list_->IndexOf(keyFrame_) &&
      !list_->FindKeyFrameAt(state.GetTime())) {
    // The time is changed only while the key frame is out of the list, so that inserting it again
    // puts it in the right order. It is the same object, so keyFrame_ stays valid.
    std::unique_ptr<NLKeyFrame> frame = list_->RemoveAt(list_->IndexOf(keyFrame_));
    frame->SetTime(state.GetTime());
    list_->InsertKeyFrame(std::move(frame));
  }
}

// Can run repeatedly on one task, as RecordValue does for successive values. before_ is not
// touched, so a key frame going from 100 to 120 and then to 150 still returns to 100 on Undo.
void NLKeyFrameUndoTask::Apply(const void* value, int32_t newTime) {
  if (!list_) return;
  bool made = false;
  if (!keyFrame_) {
    int32_t time = location_.time;
    // Without a value, a key frame is added only if the time is free. The lookup afterwards
    // fetches the new one, so later calls change it directly.
    if (value)
      list_->SetValueAtTime(value, time);
    else if (!list_->FindKeyFrameAt(time))
      list_->AddKeyFrameAt(time);
    keyFrame_ = list_->FindKeyFrameAt(time);
    made = keyFrame_ != nullptr;
  } else if (value) {
    if (NLParameter* held = keyFrame_->GetParameter())
      held->SetValue(value);
    else
      keyFrame_->SetParameter(
          std::make_unique<NLParameter>(list_->GetType(), value, list_->GetValueSize()));
  }
  // A negative time means no move. If another key frame holds the new time, this one takes the
  // value but stays where it is.
  if (code_ == kKeyFrameValueAndMove && keyFrame_ && newTime >= 0) {
    location_.extra = newTime;
    if (keyFrame_->GetTime() != newTime && list_->IndexOf(keyFrame_) &&
        !list_->FindKeyFrameAt(newTime)) {
      std::unique_ptr<NLKeyFrame> frame = list_->RemoveAt(list_->IndexOf(keyFrame_));
      frame->SetTime(newTime);
      list_->InsertKeyFrame(std::move(frame));
    }
  }
  Broadcast(code_);
  if (made && list_->IsMasterList()) Broadcast(kNoticeMasterKeyFrames);
}

void NLKeyFrameUndoTask::ApplyMethod(int16_t method) {
  if (keyFrame_) keyFrame_->SetMethod(method);
}

void NLKeyFrameUndoTask::Do() {
  if (code_ == kKeyFrameDelete) {
    TakeOut(keyFrame_, &heldKeyFrame_, &selected_);
  } else if (code_ == kKeyFrameMove && keyFrame_) {
    // Both key frames leave the list before either time changes, so two never share a time.
    // Example: moving 100 to 200 when 200 is taken puts the second one in heldSecond_ and inserts
    // the first at 200.
    TakeOut(keyFrame_, &heldKeyFrame_, &selected_);
    // The key frame already at the new time gives way; it comes back on Undo.
    TakeOut(second_, &heldSecond_, nullptr);
    heldKeyFrame_->SetTime(location_.extra);
    PutBack(&heldKeyFrame_, selected_);
  }
  itsUndone = false;
}

bool NLKeyFrameUndoTask::Undo() {
  if (code_ == kKeyFrameDelete) {
    PutBack(&heldKeyFrame_, selected_);
  } else if (code_ == kKeyFrameMove) {
    // The moved key frame goes back to its old time first, which frees the new time for the one it
    // displaced.
    if (keyFrame_) {
      TakeOut(keyFrame_, &heldKeyFrame_, &selected_);
      heldKeyFrame_->SetTime(location_.time);
      PutBack(&heldKeyFrame_, selected_);
    }
    PutBack(&heldSecond_, false);
  } else if (before_) {
    // The new state is copied here rather than when the change is made, because Apply may have run
    // several times since; Redo needs the last result.
    after_ = std::make_unique<NLKeyFrame>(*keyFrame_);
    Restore(*before_);
    Announce();
  } else {
    // The key frame the change made goes out of the list.
    TakeOut(keyFrame_, &heldKeyFrame_, &selected_);
  }
  return CTask::Undo();
}

bool NLKeyFrameUndoTask::Redo() {
  // Do can run again as it is: the key frames are the same objects and are back at their old
  // times.
  if (IsMoveOrDelete()) {
    Do();
  } else if (before_) {
    if (after_) Restore(*after_);
    Announce();
  } else {
    PutBack(&heldKeyFrame_, selected_);
  }
  return CTask::Redo();
}

// ---- the list ----

void NLKeyFrameUndoList::Broadcast(int32_t time, int32_t secondTime) {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  if (!editor) return;
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, effect_, -1, -1, time, secondTime, nullptr);
  editor->NotifyDependents(kNoticeKeyFramesChanged, &location);
}

void NLKeyFrameUndoList::RefreshEffect() {
  // The controls show values at the current time, so there is nothing to refresh while that time
  // lies outside the effect.
  if (!effect_ || !Sequencer().HasSequencer() || !Sequencer().IsCurrentTimeInComponent(*effect_))
    return;
  effect_->RefreshControlsAtCurrentTime();
  effect_->NotifyChange(kChangeKeyFrames, 0, kFullQuality);
}

bool NLKeyFrameUndoList::Undo() {
  bool undone = NLCompEditUndoList::Undo();
  // -1 for both times, because the tasks undone may concern several times.
  Broadcast(-1, -1);
  RefreshEffect();
  return undone;
}

bool NLKeyFrameUndoList::Redo() {
  bool undone = NLCompEditUndoList::Redo();
  Broadcast(-1, -1);
  RefreshEffect();
  return undone;
}

// Returns true only when a new task found no key frame to change; a value merged into an earlier
// task returns false.
bool NLKeyFrameUndoList::RecordValue(int32_t code, const NLEditLocation& location,
                                     const void* value) {
  NLKeyFrameList* list = ListOf(location);
  if (!list) return false;
  for (int32_t i = 0; i < CountTasks(); ++i) {
    auto* task = dynamic_cast<NLKeyFrameUndoTask*>(GetTask(i));
    if (!task || task->GetList() != list || task->GetCode() != code) continue;
    // The first value recorded for a key frame is the one Undo restores.
    if (code == kKeyFrameValueAndMove || list->FirstItemHasType4() ||
        task->GetTime() == location.time) {
      task->Apply(value, location.extra);
      return false;
    }
  }
  auto task = std::make_unique<NLKeyFrameUndoTask>(code, location, selection_);
  task->Apply(value, location.extra);
  bool fresh = !task->HadKeyFrame();
  if (!effect_) effect_ = EffectOf(location);
  AddTask(std::move(task));
  return fresh;
}

void NLKeyFrameUndoList::MoveOrDeleteAtTime(int32_t code, NLFilter* effect, int32_t time,
                                            int32_t secondTime) {
  // A key frame at time 0 is neither moved nor deleted. A move to the same or a negative time is
  // dropped as well.
  if (!effect || time == 0) return;
  if (code == kKeyFrameMove && (secondTime == time || secondTime < 0)) return;
  effect_ = effect;
  NLComplexParamList* lists = effect->GetParameters();
  for (int32_t i = 1; lists && i <= lists->Count(); ++i) {
    NLKeyFrameList* list = lists->Get(i);
    if (!list->FindKeyFrameAt(time)) continue;
    NLEditLocation location;
    NLCompositionEditor::FillLocationRecord(&location, effect, -1, -1, time, secondTime, list);
    auto task = std::make_unique<NLKeyFrameUndoTask>(code, location, selection_);
    task->Do();
    AddTask(std::move(task));
  }
  Broadcast(time, secondTime);
  if (!IsEmpty()) RefreshEffect();
}

void NLKeyFrameUndoList::SetMethodOnFrames(int32_t code, NLKeyFrameList* list, int16_t method) {
  // The times first: a task may not change them, but the list is walked by
  // position.
  std::vector<int32_t> times;
  for (int32_t k = 1; k <= list->Count(); ++k) times.push_back(list->Get(k)->GetTime());
  for (int32_t time : times) {
    NLEditLocation location;
    // Uses effect_, so callers set it before calling this.
    NLCompositionEditor::FillLocationRecord(&location, effect_, -1, -1, time, -1, list);
    auto task = std::make_unique<NLKeyFrameUndoTask>(code, location, selection_);
    task->ApplyMethod(method);
    AddTask(std::move(task));
  }
}

void NLKeyFrameUndoList::SetMethodOnAll(int32_t code, NLFilter* effect, int32_t controlID,
                                        int16_t method) {
  if (!effect) return;
  effect_ = effect;
  NLComplexParamList* lists = effect->GetParameters();
  // Starts at the second list, so the first keeps its methods, whereas moving and deleting go
  // through all lists.
  for (int32_t i = 2; lists && i <= lists->Count(); ++i) {
    NLKeyFrameList* list = lists->Get(i);
    // 65535 selects every control. Both IDs are compared as 16 bits, so one held as -2 matches
    // 65534.
    if (controlID != 65535 && uint16_t(list->GetControlID()) != uint16_t(controlID)) continue;
    SetMethodOnFrames(code, list, method);
  }
  if (!IsEmpty()) RefreshEffect();
}

void NLKeyFrameUndoList::SetMethodOnList(int32_t code, NLFilter* effect, NLKeyFrameList* list,
                                         int16_t method) {
  if (!effect || !list) return;
  effect_ = effect;
  SetMethodOnFrames(code, list, method);
  // An empty key frame list adds no task, and with no tasks at all the effect is not refreshed.
  if (!IsEmpty()) RefreshEffect();
}
