#pragma once
// The play-rate wrapper the editor puts around a component on a media row:
// a track group whose one track holds the component (its input), played
// slower, faster, backwards or frozen. Its start, length and markers are the
// input's divided by the speed; requests reach the input with their time
// mapped into the input's time. A stored Start or Length of 0 means "not
// computed yet from the input".
#include "model/NLTrackGroup.h"

class NLSourceClip;

constexpr uint32_t kAttributeFrozen = 16;  // bit of the component flags

class NLAttributeFilter : public NLTrackGroup {
 public:
  NLAttributeFilter();
  NLAttributeFilter(const EditRate& rate, const char* name);
  NLAttributeFilter(const NLAttributeFilter& other) = default;
  NLOMFObject* Clone() const override { return new NLAttributeFilter(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;

  float GetPlayRate() const { return playRate_; }
  // Keeps the start where it was in the input's time. A rate of 0 (or not
  // a number) would divide every time by nothing: it is refused (paramErr).
  void SetPlayRate(float rate);
  // Frozen: the filter holds one frame of its input.
  bool IsFrozen() const { return GetCompFlags() & kAttributeFrozen; }
  void SetFrozen(bool on) {
    SetCompFlags(on ? GetCompFlags() | kAttributeFrozen : GetCompFlags() & ~kAttributeFrozen);
  }

  // Counts between the filter's time and the input's, rounded half away
  // from zero.
  int32_t ToSourceTime(int32_t count) const;
  int32_t FromSourceTime(int32_t count) const;

  // The input takes the filter's rate and name and becomes track 1 (owned).
  void SetInput(NLComponent* input);
  // The filter and its input change rate together: every count of the
  // filter is taken to and from the input's counts by the speed alone, so
  // the two must count in the same rate.
  void ChangeEditRate(const EditRate& rate) override;
  void UpdateLengthFromInput();
  void RecomputeLength();

  int32_t GetStart() const override;
  void SetStart(int32_t count) override;
  TimeValue GetLength() const override;
  void SetLength(const TimeValue& length) override;
  int32_t GetPhysStart() override;
  int32_t GetMasterPhysStart() override;
  int32_t GetPhysLength() override;
  int32_t GetMasterPhysLength() override;
  std::string GetName() override;
  void AddMarker(int32_t time) override;
  void RemoveMarker(int32_t time) override;
  int32_t CountMarkers() const override;
  int32_t GetNthMarker(int32_t n) const override;

  // The input's frame and field for an output frame and field (1 or 2) of a
  // request for field `requestField`.
  void MapTime(int requestField, int32_t frame, int field, int32_t* sourceFrame,
               int* sourceField) const;
  // Builds the output frame of a field request field by field from track 1.
  virtual void GetSourceFrame(int16_t* kind, intptr_t* out, int32_t frame, int requestField,
                              TimeValue* duration, NLRequest* record);

  // The wrapped clip when it is a source clip.
  NLSourceClip* GetSourceClipInput() const;

 private:
  float playRate_ = 1.0f;
};
