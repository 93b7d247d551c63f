#pragma once
// A component that owns an ordered, 1-based list of tracks, each holding one
// component: the base of media objects, attribute filters and every effect.
// It has no stored class of its own: each subclass makes the object of its
// own class and lets the group write the tracks into it.
//
// Besides the tracks a group keeps two general words for the effects (the
// time of the render request being served and a second request value) and
// two attributes a plug-in sets on its output (kind 1, the frame; kind 2,
// the sound), each a 16-bit code and a 32-bit value, plus the 24-byte output
// frame record of kind 1. None of them is stored.
#include <cstring>
#include <memory>
#include <string>

#include "model/NLComponent.h"
#include "model/NLTrack.h"

class NLTrackGroup : public NLComponent {
 public:
  static constexpr size_t kAttributeRecordSize = 24;

  NLTrackGroup();
  NLTrackGroup(const EditRate& rate, const char* name);
  // Copies the request words and the attribute codes; the attribute values
  // start at 0 and the record is not copied. The tracks are cloned.
  NLTrackGroup(const NLTrackGroup& other);
  ~NLTrackGroup() override;

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // The longest track, in the group's rate.
  TimeValue GetLength() const override;

  int32_t CountTracks() const { return tracks_->Count(); }
  NLTrack* GetTrack(int32_t n) const { return tracks_->Get(n); }
  NLTrackList& GetTrackList() { return *tracks_; }
  // Appends a track (its owner becomes the list).
  NLTrack* AddTrack(std::unique_ptr<NLTrack> track);
  // Appends a new track holding the component; ownsComponent is the track's
  // byte, the track's flag word keeps its default.
  NLTrack* AddTrackForComponent(NLComponent* component, bool ownsComponent, uint16_t type);
  // Track n takes the component (and the ownsComponent byte) when there is
  // a track n; otherwise a new track of the component's type is appended.
  NLTrack* AddTrackForComponent(int32_t n, NLComponent* component, bool ownsComponent);
  // A new track of the type (flags default, no component), not inserted.
  virtual std::unique_ptr<NLTrack> CreateTrack(uint16_t type);
  // count new tracks; video goes before the first audio track.
  void AddTracks(int32_t count, uint16_t type);
  void InsertTrack(std::unique_ptr<NLTrack> track, int32_t position);
  // Takes track n out; the caller owns it.
  std::unique_ptr<NLTrack> RemoveTrack(int32_t n);
  // Deletes count tracks of the type, the last of the type first.
  void RemoveTracks(int32_t count, uint16_t type);
  virtual NLComponent* GetTrackComponent(int32_t n) const;
  NLComponent* GetFirstTrackComponent() const { return GetTrackComponent(1); }
  bool HasSourceClipInput() const;

  // Passes a request to track n; a track that is off or empty answers 0
  // in out. A sequence on the track sees the time in its own frame: the
  // group's place in its enclosing sequence is added first.
  virtual void GetTrackEnd(int32_t n, int16_t selector, int16_t* kind, intptr_t* out,
                           TimeValue* time, TimeValue* duration, NLRequest* record);
  void GetTrackEndInRate(int32_t n, int16_t selector, int16_t* kind, intptr_t* out, int32_t count,
                         TimeValue* duration, NLRequest* record);

  int32_t GetRequestTime() const { return requestTime_; }
  void SetRequestTime(int32_t time) { requestTime_ = time; }
  int32_t GetRequestValue() const { return requestValue_; }
  void SetRequestValue(int32_t value) { requestValue_ = value; }
  // The value may carry a frame or a sound handle: it is pointer-sized.
  void GetAttribute(int kind, int16_t* code, intptr_t* value) const;
  void SetAttribute(int kind, int16_t code, intptr_t value);
  virtual void GetAttributeRecord(int kind, void* dest);
  void SetAttributeRecord(int kind, const void* src);

  // The base knows no edit points (-1).
  virtual int32_t FindEditPointInTracks(int32_t time, uint32_t flags) { return -1; }
  int32_t CountTracksOfType(uint16_t type) const;
  uint16_t GetTrackType(int32_t n) const;
  NLTrack* GetIndexOfNthTrackOfType(int32_t k, uint16_t type) const;
  NLComponent* GetNthComponentOfType(int32_t k, uint16_t type) const;
  // For track n: its ordinal among the tracks of its type and the type.
  void TracksHaveSameType(int32_t n, int32_t* ordinal, uint16_t* type) const;
  // The position of the ordinal-th track of the type; 1 when there is none.
  int32_t GetTypeOrdinal(int32_t ordinal, uint16_t type) const;
  void SetTrackNumber(int32_t n, int32_t number);
  void SetNthTrackOfTypeValue(int32_t k, uint16_t type, int32_t number);
  // "V1", "A2", "X1"; "VP" for an auxiliary track.
  std::string GetTrackLabel(int32_t n) const;

 protected:
  // Writes the tracks and the component part into an object the subclass made.
  void WriteGroupPart(omfObject_t file, omfObject_t* object);

 private:
  std::unique_ptr<NLTrackList> tracks_;
  int32_t requestTime_ = 0;
  int32_t requestValue_ = 0;
  intptr_t attributeValue_[2] = {0, 0};
  int16_t attributeCode_[2] = {0, 0};
  uint8_t attributeRecord_[kAttributeRecordSize] = {};
};
