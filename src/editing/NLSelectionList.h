#pragma once
// The objects the user has selected. A selection never owns its items: they
// stay the composition's or the project's, and are compared by identity.
// Every change goes through the virtual operations so that the timeline's
// selections can keep their own order and announce each change.
#include <cstdint>
#include <memory>
#include <vector>

class NLComponent;
class NLOMFObject;
class NLSequence;
class NLSequencer;
class NLSourceClip;
class NLFilter;
class NLTransition;
class NLCompositionEditor;

class NLSelectionList {
 public:
  explicit NLSelectionList(void* owner = nullptr) : owner_(owner) {}
  NLSelectionList(const NLSelectionList&) = default;
  NLSelectionList& operator=(const NLSelectionList&) = default;
  virtual ~NLSelectionList() = default;

  virtual int32_t CountItems() const { return int32_t(items_.size()); }
  // 1-based; null out of range.
  NLOMFObject* GetItem(int32_t index) const;
  // 1-based; 0 when absent.
  int32_t IndexOf(const NLOMFObject* item) const;
  virtual bool Contains(const NLOMFObject* item) const { return IndexOf(item) != 0; }
  void* GetOwner() const { return owner_; }

  // Null empties the selection. An item that is already the whole selection
  // stays as it is; otherwise the selection is emptied and the item added.
  virtual void SelectOnly(NLOMFObject* item, bool notify = true);
  // Appends the item when absent.
  virtual void Add(NLOMFObject* item, bool notify = true);
  virtual void Remove(NLOMFObject* item, bool notify = true);
  // Removes the items last first, one change each.
  virtual void RemoveAll(bool notify = true);
  // After each item added or removed (with notify).
  virtual void OnSelectionChanged(NLOMFObject* item, bool added) {}

 protected:
  // The array edits, without the change hook.
  void InsertAt(int32_t index, NLOMFObject* item);  // 1-based
  void EraseAt(int32_t index);                      // 1-based

 private:
  std::vector<NLOMFObject*> items_;
  void* owner_;
};

// A selection on one track row of the timeline: its items lie in sequence
// order as one unbroken run of that row. Each change is announced by the
// sequencer (kNoticeSelectionItem with the item).
class NLSequencerSelectionList : public NLSelectionList {
 public:
  explicit NLSequencerSelectionList(NLSequencer* sequencer = nullptr, void* owner = nullptr)
      : NLSelectionList(owner), sequencer_(sequencer) {}

  // Keeps the run in sequence order: an item before the first is inserted
  // at the front, any other is appended. An item of another row replaces
  // the selection; nothing joins a run whose first item is not on a row.
  void Add(NLOMFObject* item, bool notify = true) override;
  NLSequence* GetSequence() const;

  NLSequencer* GetSequencer() const { return sequencer_; }
  void OnSelectionChanged(NLOMFObject* item, bool added) override;

  // Removes the run's range from its row as one undo step, the selection
  // being cleared first. Without ripple, ripple still applies while the Alt
  // key is held.
  virtual void DeleteSelection(bool ripple);
  // The track (1-based) and row (0 the media row) of the run; -1 when empty.
  virtual int32_t GetTrack() const;
  virtual int32_t GetFilterTrack() const;
  // From the first item's in point to the last item's out point; both -1
  // when empty or not on a row.
  virtual void GetRange(int32_t* start, int32_t* length) const;
  // Whether the item would extend the run at one of its ends (an empty run
  // takes anything).
  virtual bool IsContiguousWith(const NLOMFObject* item) const;
  // Whether the item is the first or the last of the run.
  virtual bool IsEndItem(const NLOMFObject* item) const;

 protected:
  NLCompositionEditor* GetEditor() const;

 private:
  NLSequencer* sequencer_;
};

// The run selected on one row: track 1-based, row 0 for the media row.
class NLClipList : public NLSequencerSelectionList {
 public:
  NLClipList(NLSequencer* sequencer, int32_t track, int32_t row)
      : NLSequencerSelectionList(sequencer), track_(track), row_(row) {}
  int32_t GetTrack() const override { return track_; }
  int32_t GetFilterTrack() const override { return row_; }
  // Same sequencer, track, row and items.
  std::unique_ptr<NLClipList> Copy() const { return std::make_unique<NLClipList>(*this); }

 private:
  int32_t track_;
  int32_t row_;
};

// The drag list of the timeline window: the window makes it for its view and
// the clip selection fills it with what is dragged.
class NLSequencerDragList {
 public:
  virtual ~NLSequencerDragList() = default;
  // copy: the item's copy when the drag copies (the list owns it), else null.
  virtual void AddSequencerObject(int32_t track, int32_t row, int32_t typeOrdinal,
                                  NLComponent* item, std::unique_ptr<NLComponent> copy) = 0;
};

// The document's clip selection: one run per track row, the rows kept in
// (track, row) order and a row's list dropped as soon as it is empty. It
// holds no items of its own.
class NLClipSelectionList : public NLSequencerSelectionList {
 public:
  explicit NLClipSelectionList(NLSequencer* sequencer = nullptr)
      : NLSequencerSelectionList(sequencer) {}
  ~NLClipSelectionList() override;
  NLClipSelectionList(const NLClipSelectionList&) = delete;
  NLClipSelectionList& operator=(const NLClipSelectionList&) = delete;

  int32_t CountLists() const { return int32_t(lists_.size()); }
  NLClipList* GetList(int32_t index) const;  // 1-based
  NLClipList* FindList(int32_t track, int32_t row) const;
  NLClipList* GetOrCreateList(int32_t track, int32_t row);
  void AddToTrack(int32_t track, int32_t row, NLOMFObject* item, bool notify = true);
  void RemoveFromTrack(int32_t track, int32_t row, NLOMFObject* item, bool notify = true);

  // Every item of every row.
  int32_t CountItems() const override;
  int32_t CountAllItems() const { return CountItems(); }
  bool Contains(const NLOMFObject* item) const override;
  bool IsSelected(const NLOMFObject* item) const { return Contains(item); }
  // The first item of the first row; null when none.
  NLOMFObject* GetFirstItem() const;
  NLOMFObject* GetFirstItemOnTrack(int32_t track, int32_t row) const;
  NLOMFObject* GetLastItemOnTrack(int32_t track, int32_t row) const;
  // Positions in the row's sequence of the row's first and last selected
  // items; false and both -1 when the row has none.
  bool GetSelectedPositions(int32_t track, int32_t row, int32_t* first, int32_t* last) const;

  // Empties every row's list in row order, then drops them.
  void RemoveAll(bool notify = true) override;

  // Earliest start and largest length over the rows (the span of linked
  // items); both -1 when no row has a range.
  void GetRange(int32_t* start, int32_t* length) const override;
  // Answered by the list of the item's row: no list, contiguous, no end.
  bool IsContiguousWith(const NLOMFObject* item) const override;
  bool IsEndItem(const NLOMFObject* item) const override;
  // Removes every row's range, the last row first, as one undo step; the
  // selection is cleared before the removals.
  void DeleteSelection(bool ripple) override;

  // flags: 1 skips transitions, 2 fillers, 4 source clips. Media rows only.
  NLComponent* GetFirstSelectedClip(uint32_t flags) const;
  // The first item of the effect rows; filler effects only when asked.
  NLComponent* GetFirstSelectedFilter(bool includeFiller) const;
  // The item whose source clip every selected clip shares (a clip and its
  // linked audio), at most one per track and no effect selected; null when
  // there is none. Fillers are passed over.
  NLComponent* GetCommonSourceClip(NLSourceClip** sourceClip) const;
  // The common source item, else the only item, else null.
  NLOMFObject* GetPrimarySelection() const;
  // The only item when it is an effect (not a filler effect); null otherwise.
  NLFilter* GetSelectedFilter() const;
  NLTransition* GetSelectedTransition() const;

  // Fills the window's drag list with every item, row by row; with copy the
  // items are copied first, copies of linked items linked among themselves
  // as the items are.
  void MakeDragList(NLSequencerDragList& list, bool copy) const;
  // Same sequencer, a copy of every row's list.
  std::unique_ptr<NLClipSelectionList> Copy() const;

 private:
  std::vector<NLClipList*> lists_;  // owned
};

// Walks the items of a clip selection row by row, each row first to last.
class NLClipSelectionIterator {
 public:
  explicit NLClipSelectionIterator(const NLClipSelectionList& selection) : selection_(selection) {}
  // Every row; false when the rows are exhausted.
  bool NextItem(NLOMFObject** item, int32_t* track, int32_t* row);
  // Media rows only.
  bool NextClip(NLOMFObject** item, int32_t* track);
  // Effect rows only.
  bool NextEffect(NLOMFObject** item, int32_t* track, int32_t* row);

 private:
  const NLClipSelectionList& selection_;
  int32_t list_ = 1;
  int32_t item_ = 0;
};

// The selected key frames of one effect. While the sequencer holds the
// selection, emptying it is refused.
class NLKeySelectionList : public NLSelectionList {
 public:
  explicit NLKeySelectionList(NLSequencer* sequencer = nullptr) : sequencer_(sequencer) {}

  NLFilter* GetEffect() const { return effect_; }
  // Set by the timeline's key-frame handlers.
  void SetEffect(NLFilter* effect) { effect_ = effect; }

  // Nothing while the sequencer holds; otherwise empties the list and
  // forgets the effect.
  void RemoveAll(bool notify = true) override;
  void OnSelectionChanged(NLOMFObject* item, bool added) override;
  // Deletes the effect's key frames at the times of the selected ones, as
  // one undo step; the list is emptied without notices.
  void DeleteSelectedKeyFrames();

 private:
  NLSequencer* sequencer_;
  NLFilter* effect_ = nullptr;
};
