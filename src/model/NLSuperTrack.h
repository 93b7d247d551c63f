#pragma once
// A track of the composition root: row 0 is a media track, stacked under
// rows of effect tracks, each row taking the row below as its input.
// Only the rows, the level and the questions the clips ask are here yet;
// requests falling through the rows come with the effects.
#include <memory>

#include "model/NLSequence.h"
#include "model/NLTrack.h"

class NLMediaTrack;

class NLFilterTrack : public NLSequence {
 public:
  using NLSequence::NLSequence;
  NLOMFObject* Clone() const override { return new NLFilterTrack(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  bool IsGap(const NLComponent* component) const override;
  bool AcceptsComponent(const NLComponent* component) const override;
};

class NLFilterTrackList : public NLObjectList<NLFilterTrack> {
 public:
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;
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

  NLMediaTrack* GetMediaTrack() const;
  NLFilterTrackList& GetFilterTracks() { return *filterTracks_; }
  int32_t GetAudioLevel() const { return audioLevel_; }
  void SetAudioLevel(int32_t level) { audioLevel_ = level; }

 private:
  std::unique_ptr<NLFilterTrackList> filterTracks_;
  int32_t audioLevel_ = 256;
};
