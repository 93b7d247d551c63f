#pragma once
// The objects the user has selected. A selection never owns its items: they
// stay the composition's or the project's, and are compared by identity.
// Every change goes through the virtual operations so that the timeline's
// selections can keep their own order and announce each change.
#include <cstdint>
#include <vector>

class NLOMFObject;
class NLSequence;
class NLSequencer;
class NLFilter;

class NLSelectionList {
 public:
  explicit NLSelectionList(void* owner = nullptr) : owner_(owner) {}
  NLSelectionList(const NLSelectionList&) = default;
  NLSelectionList& operator=(const NLSelectionList&) = default;
  virtual ~NLSelectionList() = default;

  int32_t CountItems() const { return int32_t(items_.size()); }
  // 1-based; null out of range.
  NLOMFObject* GetItem(int32_t index) const;
  // 1-based; 0 when absent.
  int32_t IndexOf(const NLOMFObject* item) const;
  bool Contains(const NLOMFObject* item) const { return IndexOf(item) != 0; }
  void* GetOwner() const { return owner_; }

  // Empties the selection, then adds the item (null: only empties it).
  virtual void SelectOnly(NLOMFObject* item);
  // Appends the item when absent.
  virtual void Add(NLOMFObject* item);
  virtual void Remove(NLOMFObject* item);
  // Removes the items last first, one change each.
  virtual void RemoveAll();
  // After each item added or removed.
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
// sequencer (notice 3022 with the item).
class NLSequencerSelectionList : public NLSelectionList {
 public:
  explicit NLSequencerSelectionList(NLSequencer* sequencer = nullptr, void* owner = nullptr)
      : NLSelectionList(owner), sequencer_(sequencer) {}

  // Keeps the run in sequence order: an item before the first is inserted
  // at the front, any other is appended. An item of another row replaces
  // the selection.
  void Add(NLOMFObject* item) override;
  NLSequence* GetSequence() const;

  NLSequencer* GetSequencer() const { return sequencer_; }
  void OnSelectionChanged(NLOMFObject* item, bool added) override;

 private:
  NLSequencer* sequencer_;
};

// The run selected on one row: track 1-based, row 0 for the media row.
class NLClipList : public NLSequencerSelectionList {
 public:
  NLClipList(NLSequencer* sequencer, int32_t track, int32_t row)
      : NLSequencerSelectionList(sequencer), track_(track), row_(row) {}
  int32_t GetTrack() const { return track_; }
  int32_t GetFilterTrack() const { return row_; }

 private:
  int32_t track_;
  int32_t row_;
};

// The document's clip selection: one run per track row, the rows kept in
// (track, row) order and a row's list dropped as soon as it is empty. It
// holds no items of its own.
class NLClipSelectionList : public NLSequencerSelectionList {
 public:
  explicit NLClipSelectionList(NLSequencer* sequencer = nullptr)
      : NLSequencerSelectionList(sequencer) {}
  ~NLClipSelectionList() override;

  int32_t CountLists() const { return int32_t(lists_.size()); }
  NLClipList* GetList(int32_t index) const;  // 1-based
  NLClipList* FindList(int32_t track, int32_t row) const;
  NLClipList* GetOrCreateList(int32_t track, int32_t row);
  void AddToTrack(int32_t track, int32_t row, NLOMFObject* item);
  void RemoveFromTrack(int32_t track, int32_t row, NLOMFObject* item);
  // Every item of every row.
  int32_t CountAllItems() const;
  bool IsSelected(const NLOMFObject* item) const;
  // Empties and drops every row's list.
  void RemoveAll() override;

 private:
  std::vector<NLClipList*> lists_;  // owned
};
