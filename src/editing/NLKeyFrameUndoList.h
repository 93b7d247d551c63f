#pragma once
// The undo group of key-frame edits: the tasks of one drag of an effect
// control or one typed value, undone as one step. Its tasks are applied as
// they are recorded, and its runs open no batch bracket.
//
// A key-frame task keeps the very key frame it changed: a value change is
// undone by writing the old state back into that key frame, so that two
// tasks touching the same key frame (a typed value, then a change of
// interpolation) restore it in turn, and selections and other tasks keep
// pointing at a key frame that stays in its list. Only key frames that a
// task made, deleted or displaced leave their list, and the task holds them
// while they are out.
#include <cstdint>
#include <memory>

#include "editing/EditorNotices.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompEditUndoTask.h"

class NLFilter;
class NLKeyFrame;
class NLKeyFrameList;
class NLSelectionList;

// One key frame of one list. The location names the effect, the key
// frame's time, a second time where the edit has one (else -1) and the
// key-frame list; it gives no track or row.
class NLKeyFrameUndoTask : public NLCompEditUndoTask {
 public:
  NLKeyFrameUndoTask(int32_t code, const NLEditLocation& location, NLSelectionList* selection);
  ~NLKeyFrameUndoTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Value codes: sets the value (null: a key frame without value, made only
  // where there is none) on the task's key frame, making one at the time
  // when there is none. With kKeyFrameValueAndMove the key frame first
  // moves to newTime, unless another key frame sits there: then it stays
  // where it is, so that no key frame is lost and no two share a time.
  void Apply(const void* value, int32_t newTime);
  // The interpolation method of the task's key frame.
  void ApplyMethod(int16_t method);

  NLKeyFrameList* GetList() const { return list_; }
  int32_t GetTime() const { return location_.time; }
  // Whether a key frame was there when the task was made.
  bool HadKeyFrame() const { return existed_; }
  NLKeyFrame* GetKeyFrame() const { return keyFrame_; }

 private:
  bool IsMoveOrDelete() const { return code_ == kKeyFrameDelete || code_ == kKeyFrameMove; }
  // Takes the key frame out of the list into holder; it leaves the
  // selection (selected, when given, notes whether it was there).
  void TakeOut(NLKeyFrame* frame, std::unique_ptr<NLKeyFrame>* holder, bool* selected);
  void PutBack(std::unique_ptr<NLKeyFrame>* holder, bool selected);
  // Writes a saved state (time included) back into the task's key frame.
  void Restore(const NLKeyFrame& state);
  // Tells the editor's dependents of the change: the task's own notice, and
  // kNoticeMasterKeyFrames as well when the list is the "Master" one.
  void Announce();

  NLKeyFrameList* list_;
  NLSelectionList* selection_;
  NLKeyFrame* keyFrame_ = nullptr;  // in the list, or held below
  std::unique_ptr<NLKeyFrame> heldKeyFrame_;
  NLKeyFrame* second_ = nullptr;  // a move: the key frame it replaces
  std::unique_ptr<NLKeyFrame> heldSecond_;
  std::unique_ptr<NLKeyFrame> before_;  // value codes: the key frame as it was
  std::unique_ptr<NLKeyFrame> after_;   // value codes: as it was before the last Undo
  bool existed_ = false;
  bool selected_ = false;
};

class NLKeyFrameUndoList : public NLCompEditUndoList {
 public:
  explicit NLKeyFrameUndoList(short nameIndex, NLCompositionEditor* editor = nullptr)
      : NLCompEditUndoList(nameIndex, editor) {}

  void BeginBatch(short) override {}
  void EndBatch(short) override {}
  bool OpensBatchBracket() const override { return false; }

  // After the tasks' runs the views hear kNoticeKeyFramesChanged and the
  // effect's controls are brought up to date.
  bool Undo() override;
  bool Redo() override;

  // ---- key-frame tasks ----
  // The key-frame selection the tasks keep up to date; null for none.
  void SetSelection(NLSelectionList* selection) { selection_ = selection; }
  NLFilter* GetEffect() const { return effect_; }

  // Records a value into the task of the same code and list (and, but for
  // a move or a list whose one key frame holds every value, of the same
  // time), or into a new task. True only for a new task whose time had no
  // key frame.
  bool RecordValue(int32_t code, const NLEditLocation& location, const void* value);
  // kKeyFrameDelete or kKeyFrameMove of the key frames of every list at a
  // time; nothing at time 0, for a move to the same time or to a negative one.
  void MoveOrDeleteAtTime(int32_t code, NLFilter* effect, int32_t time, int32_t secondTime);
  // The method on every key frame of the lists after "Master" whose control
  // id is controlID (65535: all of them).
  void SetMethodOnAll(int32_t code, NLFilter* effect, int32_t controlID, int16_t method);
  // The method on every key frame of one list.
  void SetMethodOnList(int32_t code, NLFilter* effect, NLKeyFrameList* list, int16_t method);

 private:
  void SetMethodOnFrames(int32_t code, NLKeyFrameList* list, int16_t method);
  void Broadcast(int32_t time, int32_t secondTime);
  void RefreshEffect();

  NLFilter* effect_ = nullptr;
  NLSelectionList* selection_ = nullptr;
};
