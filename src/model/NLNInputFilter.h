#pragma once
// The composition root of a document: an effect whose inputs are the super
// tracks of the timeline (video before audio). A new project makes it with
// the plug-in "Layer". It answers the frame-size question for everything
// below it, finds edit points and drop targets across its tracks, and keeps
// the descriptor of the rendered composition movie.
#include <memory>
#include <vector>

#include "model/NLFilter.h"

class NLDigitalData;
class NLMediaDescriptor;
class NLSequence;
class NLSuperTrack;

class NLNInputFilter : public NLFilter {
 public:
  NLNInputFilter();
  // One video super track with one empty effect row, then the audio super
  // tracks the plug-in takes (two at most; two when it does not say), all
  // counting in the rate: a track keeps the rate it is made with, and what
  // is placed on it is brought to that rate.
  NLNInputFilter(NLOMFObject* owner, const std::string& pluginName, uint32_t flags,
                 const EditRate& rate);
  // No descriptor and no saved flags.
  NLNInputFilter(const NLNInputFilter& other);
  ~NLNInputFilter() override;
  NLOMFObject* Clone() const override { return new NLNInputFilter(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // Code 3: {0, 0, width, height}.
  bool Query(long code, NLOMFObject* requester, void* result) override;
  void BuildThumbnail() override;
  std::unique_ptr<NLTrack> CreateTrack(uint16_t type) override;
  // 0x100: video tracks only, 0x200: audio only; flag 2 takes the largest
  // answer, otherwise the smallest.
  int32_t FindEditPointInTracks(int32_t time, uint32_t flags) override;

  void SetFrameSize(int32_t width, int32_t height) { SetSize(width, height); }
  NLSuperTrack* GetSuperTrack(int32_t i) const;
  NLSequence* GetTrackSequence(int32_t i, int32_t row) const;
  int32_t GetTrackRowCount(int32_t i) const;
  NLComponent* FindTrackRow(int32_t i, int32_t time) const;

  NLMediaDescriptor* GetCompositionDescriptor() const { return descriptor_.get(); }
  NLDigitalData* GetCompositionMovie() const;
  void SetCompositionDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor);
  void SetCompositionMovie(std::unique_ptr<NLDigitalData> movie);

  NLSequence* EnsureEffectRow(int32_t i);
  // Flag 4: video tracks only, 8: audio tracks only; enabled tracks alone.
  int32_t ClassifyTracksAtTime(uint32_t flags, int32_t arg);
  // The kind is the bit of the track flags: kTrackEnabled, kTrackPatched or
  // kTrackMonitored.
  bool GetTrackFlag(int32_t i, int kind) const;
  void SetTrackFlag(int32_t i, int kind, bool on);
  // Saves one kind of flag of every track; each push is matched by a pop of
  // the same kind, which writes the saved flags back.
  void PushTrackFlags(int kind);
  void PopTrackFlags(int kind);
  int32_t GetTrackAudioLevel(int32_t i) const;
  void SetTrackAudioLevel(int32_t i, int32_t level);
  // The clip's level times the track's level / 256 for a clip wrapped in a
  // play-rate filter; 0 otherwise.
  int32_t GetAudioLevelAtTime(int32_t i, int32_t time) const;
  int32_t GetClipAudioLevelAtTime(int32_t i, int32_t time) const;
  // The pan of that clip.
  int32_t GetAudioClipAtTime(int32_t i, int32_t time) const;
  // Snaps a drop to the nearer edit point of the row within snap and
  // prepares the range there; -1 and -1 when it cannot.
  void ComputeDropTarget(int32_t i, int32_t row, int32_t time, int32_t snap, int32_t a, int32_t b,
                         int32_t c, int32_t* outStart, int32_t* outLength);

 private:
  class NLSourceClip* ClipAtTime(int32_t i, int32_t time, bool needFilter) const;

  std::unique_ptr<std::vector<int16_t>> savedFlags_;
  std::unique_ptr<NLMediaDescriptor> descriptor_;
  std::vector<std::unique_ptr<std::vector<int16_t>>> savedStack_;
};
