#pragma once
// A track of the composition root: row 0 is a media track, stacked under
// rows of effect tracks, each row taking the row below as its input. A
// request enters at the top row and falls through the gaps of each row to
// the row below.
#include <memory>

#include "model/NLSequence.h"
#include "model/NLTrack.h"

class NLMediaTrack;

class NLFilterTrack : public NLSequence {
 public:
  using NLSequence::NLSequence;
  // A copy has no input until it is placed; its effects follow the copy.
  NLFilterTrack(const NLFilterTrack& other);
  ~NLFilterTrack() override;
  NLOMFObject* Clone() const override { return new NLFilterTrack(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  // With no length given: the range an effect dropped at the time takes.
  bool PrepareEditRange(int32_t time, int32_t start, int32_t length, int32_t a, int32_t b,
                        int32_t* outStart, int32_t* outLength) override;
  bool AcceptsComponent(const NLComponent* component) const override;
  std::unique_ptr<NLComponent> MakeGapObject(int32_t length) override;
  bool IsGap(const NLComponent* component) const override;
  int32_t FindEditPoint(int32_t time, uint32_t options) override;
  void AdoptComponents() override;
  NLComponent* AppendComponent(std::unique_ptr<NLComponent> component) override;
  NLComponent* InsertComponentAfter(std::unique_ptr<NLComponent> component,
                                    const NLComponent* after) override;
  NLComponent* InsertComponentAt(std::unique_ptr<NLComponent> component, int32_t position) override;
  std::unique_ptr<NLComponent> RemoveComponent(NLComponent* component) override;
  void SplitAtTime(int32_t time, NLLinkRemap* remap) override;

  NLSequence* GetInput() const { return input_; }
  // The row below; every effect on the row takes it as its input.
  void SetInput(NLSequence* input);

 private:
  NLComponent* Placed(NLComponent* effect);
  // The media track of the super track this row belongs to.
  NLSequence* MediaRow();

  NLSequence* input_ = nullptr;
};

class NLFilterTrackList : public NLObjectList<NLFilterTrack> {
 public:
  ~NLFilterTrackList() override { DetachAll(); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;

  // Every operation keeps row 1 on the list's input and row k on row k-1.
  virtual void AddFilterTrack(std::unique_ptr<NLFilterTrack> row);
  virtual std::unique_ptr<NLFilterTrack> RemoveFilterTrack(NLFilterTrack* row);
  void InsertFilterTrack(std::unique_ptr<NLFilterTrack> row, int32_t position);
  NLFilterTrack* NewRow();
  void DetachAll();
  NLSequence* GetInput() const { return input_; }
  void SetInput(NLSequence* input);

 private:
  NLSequence* input_ = nullptr;
};

class NLSuperTrack : public NLTrack {
 public:
  NLSuperTrack();
  NLSuperTrack(NLOMFObject* owner, NLComponent* mediaTrack, uint16_t type);
  NLSuperTrack(const NLSuperTrack& other);
  ~NLSuperTrack() override;
  NLOMFObject* Clone() const override { return new NLSuperTrack(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;
  void SetComponent(NLComponent* component) override;
  TimeValue GetLength() const override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  void SetType(uint16_t type) override;

  void AttachComponent(NLComponent* component);
  NLMediaTrack* GetMediaTrack() const;
  NLFilterTrackList& GetFilterTracks() { return *filterTracks_; }
  NLFilterTrack* GetFilterTrack(int32_t k) const { return filterTracks_->Get(k); }
  int32_t CountFilterTracks() const { return filterTracks_->Count(); }
  // Row 0 is the media track.
  NLSequence* GetLayer(int32_t row) const;
  NLComponent* GetComponentAtTime(int32_t time) const;
  bool DispatchToLayer(int32_t row, int32_t time, int32_t start, int32_t length, int32_t a,
                       int32_t b, int32_t* outStart, int32_t* outLength);
  // The edit points of the top row, within the track's flags.
  int32_t FindEditPointInRows(int32_t time, uint32_t options);
  // Bit 1: the media track; bit 2: every effect row. OR-ed.
  int32_t ClassifyAtTimeInRows(uint32_t which, int32_t time);
  // Appends a new effect row of the track's type and answers it.
  NLFilterTrack* EnsureFilterTrackList();
  void InsertFilterTrack(std::unique_ptr<NLFilterTrack> row, int32_t position);
  std::unique_ptr<NLFilterTrack> RemoveFilterTrackAt(int32_t k);

  int32_t GetAudioLevel() const { return audioLevel_; }
  void SetAudioLevel(int32_t level) { audioLevel_ = level; }
  int32_t GetAudioMapping() const { return audioMapping_; }
  void SetAudioMapping(int32_t mapping) { audioMapping_ = mapping; }
  // The sequencer's per-track cache, dropped when a notice names the track.
  void ReleaseTrackCache() { cache_.reset(); }
  void SetTrackCache(std::shared_ptr<void> cache) { cache_ = std::move(cache); }

 private:
  std::unique_ptr<NLFilterTrackList> filterTracks_;
  int32_t audioMapping_ = 0;
  int32_t audioLevel_ = 256;
  std::shared_ptr<void> cache_;
};
