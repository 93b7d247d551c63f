#pragma once
// The sequence of one video or audio track of the composition: clips, gaps
// (fillers), nested compositions, speed-changed clips and the transitions
// between clips. Transitions are kept linked to the clips on both sides;
// clips split into two clips of the same media; the cut points of
// transitions are edit points.
#include "model/NLSequence.h"

class NLTransition;

class NLMediaTrack : public NLSequence {
 public:
  NLMediaTrack() = default;
  NLMediaTrack(NLOMFObject* owner, const EditRate& rate, const char* name);
  NLMediaTrack(const NLMediaTrack& other);
  NLOMFObject* Clone() const override { return new NLMediaTrack(*this); }

  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  bool PrepareEditRange(int32_t time, int32_t start, int32_t length, int32_t, int32_t,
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
  void PutComponentAtTime(std::unique_ptr<NLComponent> component, int32_t time,
                          int32_t length) override;
  void SplitAtTime(int32_t time, NLLinkRemap* remap) override;

  void LinkTransition(NLTransition* transition);
  void LinkNeighbourTransitions(NLComponent* clip, bool removing);
  NLComponent* FindClipAtTime(int32_t time);
  int32_t GetABRollRow(const NLComponent* component) const;
  bool CanInsertTransitionAt(int32_t time);
  // The frames a clip's media hold after its out point and before its in
  // point (kUnlimitedMedia for a still, a gap or nothing).
  int32_t MediaAfterOut(NLComponent* clip);
  int32_t MediaBeforeIn(NLComponent* clip);

 private:
  // Links a child just placed with its neighbours; `at` is its index when
  // the caller knows it (0: looked up).
  NLComponent* Linked(NLComponent* placed, int32_t at = 0);
};
