#pragma once
// A component that plays an ordered list of components one after the other:
// the base of media tracks and effect rows. It knows which child plays at a
// time, keeps each child's cached position, and makes the elementary edits
// the composition editor combines into commands. What a gap is, subclasses
// decide; in a plain sequence nothing is a gap.
//
// Ownership: the sequence owns its children. A child taken out by an edit
// goes to the edit recorder when one is set (the undo task keeps it), else
// it is deleted; RemoveComponent hands it back to the caller.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/NLComponent.h"

class NLEditRecorder;
class NLLinkRemap;

// Bits of a row's component flags.
enum : uint32_t {
  kSequenceSpare = 2,     // read by nothing; clear in a new row
  kSequenceEditable = 4,  // the editor may edit this row
  kSequenceEnabled = 8,   // the row counts, as an enabled track does
};

// Options of FindEditPoint.
enum : uint32_t {
  kEditForward = 1,
  kEditIncludeTime = 4,
  kEditNeedEditable = 0x20,  // only editable rows and patched tracks
  kEditNominalPoints = 0x40,
  kEditNeedEnabled = 0x400,    // only enabled rows and tracks
  kEditNeedMonitored = 0x800,  // only monitored tracks
};

constexpr int32_t kUnlimitedMedia = 2160000;  // 20 hours at 30 units a second

// A speed-changed clip played backwards (not frozen): its first frame on
// the row is its media's last.
bool PlaysBackwards(const NLComponent* component);

class NLSequence : public NLComponent {
 public:
  NLSequence();  // as the factory makes it, before Read
  NLSequence(NLOMFObject* owner, const EditRate& rate, const char* name);
  NLSequence(const NLSequence& other);
  ~NLSequence() override;
  NLOMFObject* Clone() const override { return new NLSequence(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;
  TimeValue GetLength() const override;

  // ---- finding ----
  NLComponent* GetComponentAtTime(int32_t time);
  NLComponent* GetComponentAtTimeEx(int32_t time, int32_t* localOffset, int32_t* position);
  // The time is not changed: a negative time is searched as 0.
  void FindComponentAtTime(const TimeValue& time, NLComponent** component, TimeValue* localOffset,
                           int32_t* position);
  TimeValue GetComponentPosition(const NLComponent* component) const;
  int32_t GetComponentPositionInRate(const NLComponent* component) const;
  virtual bool PrepareEditRange(int32_t time, int32_t start, int32_t length, int32_t, int32_t,
                                int32_t* outStart, int32_t* outLength);
  virtual bool ContainsTime(int32_t time) const { return time < GetLength().count; }
  virtual bool AcceptsComponent(const NLComponent* component) const { return false; }
  virtual int32_t VisitPrevious(const NLComponent* component) const;
  virtual int32_t VisitNext(const NLComponent* component) const;
  virtual std::unique_ptr<NLComponent> MakeGapObject(int32_t length) { return nullptr; }
  virtual bool IsGap(const NLComponent* component) const { return false; }
  virtual int32_t FindEditPoint(int32_t time, uint32_t options);
  virtual int32_t ClassifyAtTime(int32_t time);

  // ---- the list ----
  int32_t CountComponents() const { return int32_t(components_.size()); }
  NLComponent* GetNthComponent(int32_t n) const;
  int32_t IndexOfComponent(const NLComponent* component) const;
  NLComponent* GetPreviousComponent(const NLComponent* component) const;
  NLComponent* GetNextComponent(const NLComponent* component) const;
  NLComponent* GetLastComponent() const { return GetNthComponent(CountComponents()); }
  NLComponent* GetPreviousClip(const NLComponent* component) const;
  NLComponent* GetNextClip(const NLComponent* component) const;
  virtual void AdoptComponents();
  virtual NLComponent* AppendComponent(std::unique_ptr<NLComponent> component);
  virtual NLComponent* InsertComponentAfter(std::unique_ptr<NLComponent> component,
                                            const NLComponent* after);
  virtual NLComponent* InsertComponentAt(std::unique_ptr<NLComponent> component, int32_t position);
  NLComponent* InsertComponentBefore(std::unique_ptr<NLComponent> component,
                                     const NLComponent* before);
  // Takes the component out; the caller owns it. The edit recorder is told
  // it was affected.
  virtual std::unique_ptr<NLComponent> RemoveComponent(NLComponent* component);
  void UpdatePositions() { UpdatePositionsFrom(1); }
  // Brings the positions of the n-th child and those after it up to date;
  // the children before it must already be right.
  void UpdatePositionsFrom(int32_t n);

  // ---- edits ----
  virtual void PutComponentAtTime(std::unique_ptr<NLComponent> component, int32_t time,
                                  int32_t length);
  void PlaceComponents(int16_t mode, std::vector<std::unique_ptr<NLComponent>> components,
                       int32_t start, int32_t end, NLLinkRemap* remap);
  int16_t InsertOrOverwrite(int16_t mode, std::unique_ptr<NLComponent> component, int32_t* start,
                            int32_t* end, NLLinkRemap* remap);
  virtual void SplitAtTime(int32_t time, NLLinkRemap* remap);
  void RemoveComponentsBetween(int32_t time1, int32_t time2);
  void RemoveRange(int32_t from, int32_t to, bool ripple, NLLinkRemap* remap);
  void InsertGapAtTime(int32_t time, int32_t length, NLLinkRemap* remap);
  void GetEditAtTime(int32_t* time, NLComponent** outgoing, int32_t* outA, int32_t* outB,
                     NLComponent** incoming, int32_t* inA, int32_t* inB);
  void GetEditNeighbours(int32_t* time, NLComponent** outgoing, NLComponent** incoming);
  void GetEditNeighboursEx(int32_t* time, int32_t* outA, int32_t* outB, int32_t* inA, int32_t* inB);
  // Ripple trim at the edit at *time: d1 moves the outgoing clip's out
  // point, d2 the incoming clip's in point. Each delta is corrected to what
  // the trim applied: 0 without a clip on its side, and a side consumed
  // whole reports the length it took away.
  void TrimAtEdit(int32_t* time, int32_t* d1, int32_t* d2);
  void TrimAtEditNoRipple(int32_t time, int32_t d1, int32_t d2);
  virtual void GetTrimLimitAtHead(NLComponent* component, int32_t* a, int32_t* b);
  virtual void GetTrimLimitAtTail(NLComponent* component, int32_t* a, int32_t* b);

  // Both move a component's edges as the row sees them: `in` and `out` are
  // its start and end as if it played forwards (for a clip played backwards
  // the media range moves the other way, and its pictures stay put).
  void SetSourceRange(NLComponent* component, int32_t in, int32_t out);
  void AdjustInOut(NLComponent* component, int32_t dIn, int32_t dOut);
  void GetExtent(const NLComponent* component, int32_t* start, int32_t* end) const;
  void GetEditPoints(const NLComponent* component, int32_t* in, int32_t* out) const;

  bool IsEditable() const { return GetCompFlags() & kSequenceEditable; }
  bool IsEnabled() const { return GetCompFlags() & kSequenceEnabled; }

  void SetEditRecorder(NLEditRecorder* recorder) { editRecorder_ = recorder; }
  NLEditRecorder* GetEditRecorder() const { return editRecorder_; }

 protected:
  // Takes a child out and passes it to the recorder or deletes it.
  void DiscardComponent(NLComponent* component);
  // A component an edit was given but could not place: the recorder keeps
  // it (the undo task still names it), or it is deleted without one.
  void KeepUnplaced(std::unique_ptr<NLComponent> component);
  void NoteAffected(NLComponent* component);
  // The sequence part of Write into an object the subclass made.
  void WriteSequencePart(omfObject_t file, omfObject_t* object);
  // Whether the component has media without an end (fillers and the like).
  static bool HasUnlimitedMedia(NLComponent* component);

  std::vector<std::unique_ptr<NLComponent>> components_;

 private:
  NLComponent* InsertAtIndex(std::unique_ptr<NLComponent> component, size_t index);
  NLEditRecorder* editRecorder_ = nullptr;
};
