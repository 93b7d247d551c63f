#pragma once
// What a drag of timeline components carries, and where it lands. The
// dragged components are kept in one sub-list per source track row; a drop
// keeps their layout: each sub-list goes to the track of its kind that lies
// as many tracks of that kind below the drop track as its source lay below
// the first source of that kind, on the row at the same distance, at the
// same distance in time from the earliest dragged start.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/toolkit/DragTask.h"
#include "editing/NLSelectionList.h"

class NLComponent;
class NLCompositionEditor;
class NLNInputFilter;
class NLLinkRemap;

// One dragged timeline component.
class CDragSequencerObject : public CDragObject {
 public:
  // `length`: the component's length in the drop's edit rate; `kind` (1
  // video, 2 sound) that of its source track when the component has none.
  CDragSequencerObject(NLComponent* component, int32_t length, int16_t kind = 0);
  bool HasVideo() const override { return kind_ == 1; }
  bool HasAudio() const override { return kind_ == 2; }
  bool IsTrackItem() const override;
  bool IsFilterTrackItem() const override;
  bool IsTransition() const override;
  NLComponent* GetEffectComponent() const override;
  NLComponent* GetComponent() const { return component_; }

  // Places the component (a copy of it, with copy) at *position and moves
  // the position past it (a transition leaves it).
  void DropAt(NLCompositionEditor* editor, int32_t track, int32_t row, int32_t* position,
              int16_t mode, bool copy, NLLinkRemap* remap, bool ripple);

 private:
  NLComponent* component_;
  int16_t kind_;
};

// The components of one source track row, in the order they were added.
class CDragClipList : public CDragObjectList {
 public:
  CDragClipList(int32_t track, int32_t row, int32_t ordinal, int32_t start)
      : track_(track), row_(row), ordinal_(ordinal), start_(start) {}
  int32_t GetSourceTrack() const { return track_; }
  int32_t GetSourceRow() const { return row_; }
  int32_t GetSourceOrdinal() const { return ordinal_; }
  int32_t GetStart() const { return start_; }

 private:
  int32_t track_, row_, ordinal_, start_;
};

// Where one sub-list lands.
struct SDropTarget {
  const CDragClipList* list = nullptr;
  int32_t track = 0;
  int32_t row = 0;
  int32_t start = 0;
};

class CDragSequencerObjectList : public CDragObjectList, public NLSequencerDragList {
 public:
  explicit CDragSequencerObjectList(NLNInputFilter* composition);

  // From the clip selection (MakeDragList): the item at its place in the
  // sequence. Copies are made at the drop, so `copy` is not kept.
  void AddSequencerObject(int32_t track, int32_t row, int32_t typeOrdinal, NLComponent* item,
                          std::unique_ptr<NLComponent> copy) override;
  void AddSequencerObject(int32_t track, int32_t row, int32_t ordinal, int32_t start,
                          std::unique_ptr<CDragSequencerObject> object);

  int32_t GetEarliestStart() const { return earliest_; }
  // The longest sub-list: the span the whole drag covers on any one row.
  int32_t GetLargestLength() const { return largest_; }
  size_t CountClipLists() const { return lists_.size(); }
  const CDragClipList& GetClipList(size_t i) const { return *lists_[i]; }

  void SetDropMode(int16_t mode, bool ignoreTrackFlag);
  void SetDropOptions(int16_t mode, bool copy, bool ripple) {
    mode_ = mode, copy_ = copy, ripple_ = ripple;
  }
  int16_t GetDropModeValue() const { return mode_; }
  bool GetCopy() const { return copy_; }
  bool GetRipple() const { return ripple_; }

  bool CanDropInSequence() const override { return true; }
  bool IsFromSequence() const override { return true; }
  // The span the reference sub-list covers when the drop is at `time`.
  int32_t GetDropSpan(long track, long row, int32_t time, int32_t* outStart,
                      int32_t* outLength) const override;
  void BuildDropTrackInfos(int32_t track, int32_t row, int32_t time, const DropRowGeometry& layout,
                           long spare, DropTrackInfoList* list) const override;
  // The targets of the sub-lists for a drop at (track, row, time); skipped
  // sub-lists are left out. `preview` always asks for the track flag.
  std::vector<SDropTarget> PlanDrop(int32_t track, int32_t row, int32_t time, bool preview) const;
  // Places everything as one undo step; false when nothing had a target.
  using CDragObjectList::Drop;
  bool Drop(NLCompositionEditor* editor, int32_t time, int32_t track, int32_t row);

 private:
  struct Offsets {
    const CDragClipList* reference = nullptr;
    int32_t ordinalOffset = 0, rowOffset = 0, timeOffset = 0;
    uint16_t kind = 0;
  };
  bool ComputeOffsets(int32_t track, int32_t row, int32_t time, Offsets* out) const;
  int32_t FindTrackOfKind(uint16_t kind, int32_t ordinal) const;

  NLNInputFilter* composition_;
  std::vector<std::unique_ptr<CDragClipList>> lists_;
  int32_t earliest_ = 0x7FFFFFFF;
  int32_t largest_ = 0;
  int16_t mode_ = 2;
  bool copy_ = false;
  bool ripple_ = false;
  bool ignoreTrackFlag_ = false;
};
