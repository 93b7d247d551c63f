#pragma once
// The movie segments a sound request works on, as the model's clips and
// speed filters handle them: each segment is a movie of the engine that the
// request's answerer made and the model hands on or disposes.
#include "model/NLClip.h"

class MovieSoundSegments : public NLSoundSegments {
 public:
  void SetSoundLevels(intptr_t segment, const NLComponent& clip, int32_t volume,
                      int16_t balance) override;
  void TagSoundTrack(intptr_t segment, const NLRequest* record) override;
  intptr_t ConvertAndDispose(intptr_t segment, uint32_t sampleRate, bool setTimeScale) override;
  intptr_t NewSilence(int32_t samples, uint32_t sampleRate) override;
  void Dispose(intptr_t segment) override;
  int32_t Duration(intptr_t segment) override;
  void ScaleDuration(intptr_t segment, float factor) override;
  void DropStart(intptr_t segment, double seconds) override;
  // The sound mixed at its own rate, its samples put in the other order
  // and kept in a temporary movie file; the first sound track's
  // volume and balance go with it.
  intptr_t Reverse(intptr_t segment) override;
  // The sound imported into a new temporary movie file (its data kept in
  // that file), in the time scale.
  intptr_t MovieFromSound(intptr_t sound, int32_t timeScale) override;
};
