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
  // The effect of the plug-in of that name (set up with flags) between the
  // two clips, centred.
  NLTransition(NLOMFObject* owner, const std::string& pluginName, uint32_t flags, int32_t length,
               NLComponent* outgoing, NLComponent* incoming);
  // Copies alignment and cut point; no neighbours.
  NLTransition(const NLTransition& other);
  NLOMFObject* Clone() const override { return new NLTransition(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // Key frames at the old end move to the new end; the cut point is placed
  // again by the alignment.
  void SetLengthCount(int32_t count) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  // Input 1 is the outgoing clip, any other the incoming one.
  NLComponent* GetTrackComponent(int32_t n) const override;
  // The clip of input n at the transition's time: the outgoing clip from
  // its effective end, the incoming one up to its effective start.
  void GetTrackEnd(int32_t n, int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                   TimeValue* duration, NLRequest* record) override;
  void RefreshPageControls() override;
  // Input n's frame at the time.
  virtual intptr_t QueryInput(int32_t n, int32_t time);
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
  // The longest it may be, in what its clips and their media give; -1 when
  // they give it no room.
  int32_t GetMaximumLength() const;
  // The range the cut point may take at length L.
  void GetNeighbourLimits(int32_t length, int32_t* first, int32_t* last) const;
  // The frames the neighbours' media hold for it (kUnlimitedMedia where
  // they do not end): the incoming clip's before its in point, the most the
  // cut point may be, and the outgoing clip's after its out point, the most
  // it may run on past the cut.
  void GetMediaLimits(int32_t* before, int32_t* after) const;
  // Whether it may be `length` long cut at `cut`: each clip beside it keeps
  // a frame of its own and their media hold the frames it shows.
  bool Fits(int32_t length, int32_t cut) const;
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
