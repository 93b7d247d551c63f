#include "model/NLTransition.h"

#include "model/ModelErrors.h"
#include "storage/compat/OMCompat.h"

#include <algorithm>

NLTransition::NLTransition(NLOMFObject* owner, int32_t length, NLComponent* outgoing,
                           NLComponent* incoming)
    : NLFilter(owner), alignment_(kAlignCentre) {
  SetLengthCount(length);
  SetOutgoingClip(outgoing);
  SetIncomingClip(incoming);
}

NLTransition::NLTransition(const NLTransition& other)
    : NLFilter(other), alignment_(other.alignment_), cutPoint_(other.cutPoint_),
      fitToRoom_(other.fitToRoom_) {}

int32_t NLTransition::ClassifyCutPoint(int32_t cut, int32_t length) {
  if (cut == 0)
    return kAlignStart;
  if (cut == length)
    return kAlignEnd;
  if (cut == length / 2)
    return kAlignCentre;
  return kAlignCustom;
}

int32_t NLTransition::CutPointForAlignment(int32_t code, int32_t length) const {
  switch (code) {
    case kAlignStart: return 0;
    case kAlignEnd: return length;
    case kAlignCentre: return length / 2;
    case kAlignCustom: return cutPoint_ <= length ? cutPoint_ : length;
    default: return -1;
  }
}

int32_t NLTransition::GetAlignment() {
  if (alignment_ == kAlignUnset)
    alignment_ = ClassifyCutPoint(cutPoint_, GetLengthCount());
  return alignment_;
}

void NLTransition::SetAlignment(int32_t code) {
  alignment_ = code;
  int32_t cut = CutPointForAlignment(code, GetLengthCount());
  if (cut != -1)
    cutPoint_ = cut;
  AdjustNeighbours();
}

void NLTransition::SetCutPoint(int32_t cut) {
  if (cut == cutPoint_)
    return;
  cutPoint_ = cut;
  alignment_ = ClassifyCutPoint(cut, GetLengthCount());
  AdjustNeighbours();
}

void NLTransition::SetLengthCount(int32_t count) {
  NLComponent::SetLengthCount(count);
  if (alignment_ != kAlignUnset)
    SetAlignment(alignment_);
}

// The transition's counts in a neighbour's rate.
static int32_t InRate(int32_t count, const EditRate& from, const EditRate& to) {
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

void NLTransition::AdjustOutgoing() {
  if (!outgoing_)
    return;
  int32_t e0 = outgoing_->GetEffStartOff(), e1 = outgoing_->GetEffEndOff();
  outgoing_->SetEffStartOff(e0);
  outgoing_->SetEffEndOff(-InRate(cutPoint_, GetEditRate(), outgoing_->GetEditRate()));
  if (outgoing_->GetEffectiveLengthCount() <= 0) {
    outgoing_->SetEffStartOff(e0);
    outgoing_->SetEffEndOff(e1);
  }
}

void NLTransition::AdjustIncoming() {
  if (!incoming_)
    return;
  int32_t e0 = incoming_->GetEffStartOff(), e1 = incoming_->GetEffEndOff();
  incoming_->SetEffStartOff(InRate(GetLengthAfterCut(), GetEditRate(), incoming_->GetEditRate()));
  if (incoming_->GetEffectiveLengthCount() <= 0) {
    incoming_->SetEffStartOff(e0);
    incoming_->SetEffEndOff(e1);
  }
}

void NLTransition::AdjustNeighbours() {
  AdjustOutgoing();
  AdjustIncoming();
}

void NLTransition::SetOutgoingClip(NLComponent* clip) {
  if (outgoing_)
    outgoing_->SetEffEndOff(0);
  outgoing_ = clip;
  AdjustOutgoing();
}

void NLTransition::SetIncomingClip(NLComponent* clip) {
  if (incoming_)
    incoming_->SetEffStartOff(0);
  incoming_ = clip;
  AdjustIncoming();
}

int32_t NLTransition::GetMaximumLength() const {
  int32_t r1 = outgoing_ ? outgoing_->GetLengthCount() - outgoing_->GetEffStartOff() : 0;
  int32_t r2 = incoming_ ? incoming_->GetEffEndOff() + incoming_->GetLengthCount() : 0;
  int32_t result = outgoing_ && incoming_ ? r1 + r2 - 2 : outgoing_ ? r1 - 1 : incoming_ ? r2 - 1 : 0;
  result = std::min(result, 300);
  return result <= 0 ? -1 : result;
}

void NLTransition::Read(NLHeader* context, omfObject_t object) {
  NLFilter::Read(context, object);
  int32_t cut = 0;
  if (omfsCompatReadCutPoint(object, &cut)) {
    cutPoint_ = cut == 0 ? 1 : 0;  // so that SetCutPoint always stores it
    SetCutPoint(cut);
  } else {
    SetAlignment(kAlignCentre);
  }
}

void NLTransition::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "TRAN");
  WriteTransitionPart(file, object);
}

void NLTransition::WriteTransitionPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(*object && omfsCompatWriteCutPoint(*object, &cutPoint_), kErrModelWrite);
  WriteFilterPart(file, object);
}
