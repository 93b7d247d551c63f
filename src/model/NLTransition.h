#pragma once
// An effect between two neighbouring clips of a track: it covers the last
// cut-point units of the outgoing clip and the first (length - cut point)
// units of the incoming clip, which it takes through their effect offsets.
// The sequence attaches the neighbours. Rendering and the plug-in binding
// come with the effects.
#include "model/NLFilter.h"

enum : int32_t {
  kAlignUnset = 0,
  kAlignStart = 1,
  kAlignCentre = 2,
  kAlignEnd = 3,
  kAlignCustom = 4,
};

class NLTransition : public NLFilter {
 public:
  NLTransition() = default;
  NLTransition(NLOMFObject* owner, int32_t length, NLComponent* outgoing, NLComponent* incoming);
  // Copies alignment and cut point; no neighbours.
  NLTransition(const NLTransition& other);
  NLOMFObject* Clone() const override { return new NLTransition(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  void SetLengthCount(int32_t count) override;
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }

  NLComponent* GetOutgoingClip() const { return outgoing_; }
  void SetOutgoingClip(NLComponent* clip);
  NLComponent* GetIncomingClip() const { return incoming_; }
  void SetIncomingClip(NLComponent* clip);
  int32_t GetCutPoint() const { return cutPoint_; }
  void SetCutPoint(int32_t cut);
  int32_t GetLengthAfterCut() const { return GetLengthCount() - cutPoint_; }
  int32_t GetAlignment();
  void SetAlignment(int32_t code);
  static int32_t ClassifyCutPoint(int32_t cut, int32_t length);
  int32_t CutPointForAlignment(int32_t code, int32_t length) const;
  void AdjustNeighbours();
  int32_t GetMinimumLength() const { return 3; }
  int32_t GetMaximumLength() const;
  // Whether a placement that does not fit may shorten the transition.
  bool GetFitToRoom() const { return fitToRoom_; }
  void SetFitToRoom(bool on) { fitToRoom_ = on; }

 protected:
  void WriteTransitionPart(omfObject_t file, omfObject_t* object);

 private:
  void AdjustOutgoing();
  void AdjustIncoming();

  int32_t alignment_ = kAlignUnset;
  int32_t cutPoint_ = 0;
  NLComponent* incoming_ = nullptr;
  NLComponent* outgoing_ = nullptr;
  bool fitToRoom_ = false;
};
