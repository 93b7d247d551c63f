#pragma once
// The key-frame tweener: the value of an effect parameter at any time from
// its key frames. Behind the model's Tweener() once installed; it holds no
// state, so every call stands alone.
//
// A time on a key gives that key's value exactly; between two keys the
// method of the earlier key decides: 1 eases linearly, 2 follows a
// tension/continuity/bias spline (integers, floats and colours; points,
// colour pairs and float pairs ease linearly), 3 and 4 hold the earlier
// value. Texts and flags hold; blocks take the last key's value. Before
// the first key the first key's value holds, after the last the last's.
// Times are counts in the effect's own rate, as its key frames keep them.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/ModelServices.h"
#include "model/NLParameter.h"

namespace media {

class NLTweener : public ::NLTweener {
 public:
  std::vector<std::unique_ptr<NLParameter>> InterpolateList(const NLComplexParamList& lists,
                                                            int32_t time) override;
  std::unique_ptr<NLParameter> Interpolate(const NLKeyFrameList& list, int32_t time) override;

  // The value between two adjacent keys, eased, into out (the type's size).
  virtual void InterpolateEased(const NLKeyFrame& a, const NLKeyFrame& b, int32_t time,
                                int16_t type, void* out);
  // The value in the segment from key index to key index + 1 (1-based):
  // a cardinal spline of tension 0.8 without ease (integers and floats),
  // or the eased tension/continuity/bias spline (integers, floats, colours).
  virtual void InterpolateCardinal(const NLKeyFrameList& list, int32_t time, int32_t index,
                                   void* out);
  virtual void InterpolateSpline(const NLKeyFrameList& list, int32_t time, int32_t index,
                                 void* out);
  // A new parameter of the key's type and size holding value, or the key's
  // own value when value is null; null when the key holds none.
  virtual std::unique_ptr<NLParameter> CopyKeyValue(const NLKeyFrame& key, const void* value);
  // Half away from zero, clamped to the 32-bit range (0 for a non-number).
  virtual int32_t RoundToInt(double x) const;
};

// Four-point evaluators. Kind 1: Beta-spline of bias b1 and tension b2 (0
// when both are 0); kind 2: cardinal spline of tension a; others 0.
float EvaluateSplineSegment(const float points[4], float t, int kind, float tension, float bias);
struct TCBParams {
  float s;
  float tensionA, tensionB, continuityA, continuityB, biasA, biasB;
};
float EvaluateTCBSegment(const float points[4], const TCBParams& params);

// The fraction of time t between key times a and b, then eased with the
// earlier key's ease-in and ease-out.
float SegmentFraction(int32_t a, int32_t b, int32_t t);
float EaseFraction(float f, float easeIn, float easeOut);

// The process-wide tweener (made on first use, never replaced).
NLTweener& TheTweener();
// Puts it behind the model's Tweener(). Called once at start-up.
void InstallTweener();

}  // namespace media
