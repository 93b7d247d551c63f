#pragma once
// The play-rate wrapper the editor puts around a source clip on a media
// track: a track group whose one track holds the clip.
#include "model/NLTrackGroup.h"

class NLSourceClip;

class NLAttributeFilter : public NLTrackGroup {
 public:
  NLAttributeFilter() = default;
  NLAttributeFilter(const NLAttributeFilter& other) = default;
  NLOMFObject* Clone() const override { return new NLAttributeFilter(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  float GetPlayRate() const { return playRate_; }
  void SetPlayRate(float rate) { playRate_ = rate; }
  bool GetFlag16() const { return flag16_; }
  void SetFlag16(bool on) { flag16_ = on; }
  // The wrapped clip when it is a source clip.
  NLSourceClip* GetSourceClipInput() const;
  bool HasSourceClipInput() const { return GetSourceClipInput() != nullptr; }

 private:
  float playRate_ = 1.0f;
  bool flag16_ = false;
};
