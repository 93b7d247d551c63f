/*
 * Lays an effect over the cut between two clips and records the share each one gives up in that
 * clip's effective offsets. Alignment is a name for where the cut point falls in the length; a new
 * alignment or cut point ends in AdjustNeighbours, which rewrites both offsets. The limit methods
 * measure the room left by the clips and their media and change nothing. DispatchAtTime sends
 * three selectors to both clips through GetTrackEnd and leaves the rest to NLFilter.
 */
#include "model/NLTransition.h"

#include "model/EffectChanges.h"
#include "model/ModelErrors.h"
#include "model/NLMediaTrack.h"
#include "storage/compat/OMCompat.h"

#include <algorithm>

NLTransition::NLTransition(NLOMFObject* owner, const std::string& pluginName, uint32_t flags,
                           int32_t length, NLComponent* outgoing, NLComponent* incoming)
    : NLFilter(owner, pluginName), alignment_(kAlignCentre) {
  // The length comes first: it places the centred cut point while no clip is attached, and each
  // clip attached afterwards takes its offset from that. A length of 30 puts the cut at 15.
  SetLengthCount(length);
  SetOutgoingClip(outgoing);
  SetIncomingClip(incoming);
  if (!pluginName.empty()) SetUp(flags);
}

// The clip pointers stay null in the copy, so the offsets set by the original are left alone.
NLTransition::NLTransition(const NLTransition& other)
    : NLFilter(other),
      alignment_(other.alignment_),
      cutPoint_(other.cutPoint_),
      fitToRoom_(other.fitToRoom_) {}

// The first match wins, so a cut of 0 is the start even at length 1, where half the length is also
// 0. At length 31 a cut of 15 counts as centred.
int32_t NLTransition::ClassifyCutPoint(int32_t cut, int32_t length) {
  if (cut == 0) return kAlignStart;
  if (cut == length) return kAlignEnd;
  if (cut == length / 2) return kAlignCentre;
  return kAlignCustom;
}

int32_t NLTransition::CutPointForAlignment(int32_t code, int32_t length) const {
  switch (code) {
    case kAlignStart:
      return 0;
    case kAlignEnd:
      return length;
    case kAlignCentre:
      return length / 2;
    case kAlignCustom:
      return cutPoint_ <= length ? cutPoint_ : length;
    default:
      // Tells SetAlignment to keep the present cut point; kAlignUnset ends here too.
      return -1;
  }
}

int32_t NLTransition::GetAlignment() {
  if (alignment_ == kAlignUnset) alignment_ = ClassifyCutPoint(cutPoint_, GetLengthCount());
  return alignment_;
}

void NLTransition::SetAlignment(int32_t code) {
  alignment_ = code;
  int32_t cut = CutPointForAlignment(code, GetLengthCount());
  if (cut != -1) cutPoint_ = cut;
  AdjustNeighbours();
}

void NLTransition::SetCutPoint(int32_t cut) {
  // An equal value returns before the alignment is classified or the neighbours are adjusted.
  if (cut == cutPoint_) return;
  cutPoint_ = cut;
  alignment_ = ClassifyCutPoint(cut, GetLengthCount());
  AdjustNeighbours();
}

void NLTransition::SetLengthCount(int32_t count) {
  int32_t old = GetLengthCount();
  if (old != 0 && count != 0 && params_) params_->MoveKeyFrameTime(old, count);
  NLComponent::SetLengthCount(count);
  // This follows the base call because SetAlignment reads the stored length. A custom cut of 20
  // becomes 12 when the length drops to 12, and stays 12 if the length grows again.
  if (alignment_ != kAlignUnset) SetAlignment(alignment_);
}

// The transition's counts in a neighbour's rate.
static int32_t InRate(int32_t count, const EditRate& from, const EditRate& to) {
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

void NLTransition::AdjustOutgoing() {
  if (!outgoing_) return;
  int32_t e0 = outgoing_->GetEffStartOff(), e1 = outgoing_->GetEffEndOff();
  outgoing_->SetEffStartOff(e0);
  outgoing_->SetEffEndOff(-InRate(cutPoint_, GetEditRate(), outgoing_->GetEditRate()));
  // A clip left with no effective length gets its former offsets back, so the cut point can stand
  // without being reflected in the clip.
  if (outgoing_->GetEffectiveLengthCount() <= 0) {
    outgoing_->SetEffStartOff(e0);
    outgoing_->SetEffEndOff(e1);
  }
}

void NLTransition::AdjustIncoming() {
  if (!incoming_) return;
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
  // The clip let go is written to here, so it must still exist; passing null only detaches it.
  if (outgoing_) outgoing_->SetEffEndOff(0);
  outgoing_ = clip;
  AdjustOutgoing();
}

void NLTransition::SetIncomingClip(NLComponent* clip) {
  if (incoming_) incoming_->SetEffStartOff(0);
  incoming_ = clip;
  AdjustIncoming();
}

// The outgoing clip's end offset is left out of r1 because this transition sets it itself; the
// start offset may belong to a transition before it. With r1 = 50, before = 20, r2 = 100 and after
// = 40 the result is 20 + 40 = 60.
int32_t NLTransition::GetMaximumLength() const {
  int32_t r1 = outgoing_ ? outgoing_->GetLengthCount() - outgoing_->GetEffStartOff() : 0;
  int32_t r2 = incoming_ ? incoming_->GetEffEndOff() + incoming_->GetLengthCount() : 0;
  int32_t before = 0, after = 0;
  GetMediaLimits(&before, &after);
  // Before the cut it takes the outgoing clip's own frames and the incoming
  // media's before its in point; after it, the reverse.
  int32_t result = (outgoing_ ? std::min(r1 - 1, before) : 0) +
                   (incoming_ ? std::min(r2 - 1, after) : 0);
  result = std::min(result, 300);
  return result <= 0 ? -1 : result;
}

void NLTransition::GetMediaLimits(int32_t* before, int32_t* after) const {
  auto* track = dynamic_cast<NLMediaTrack*>(GetOwner());
  *before = incoming_ && track ? track->MediaBeforeIn(incoming_) : kUnlimitedMedia;
  *after = outgoing_ && track ? track->MediaAfterOut(outgoing_) : kUnlimitedMedia;
}

bool NLTransition::Fits(int32_t length, int32_t cut) const {
  // A cut at either end of the length is allowed, both 0 and the length itself.
  if (length < GetMinimumLength() || cut < 0 || cut > length) return false;
  int32_t before = 0, after = 0;
  GetMediaLimits(&before, &after);
  if (cut > before || length - cut > after) return false;
  // Each clip beside it keeps at least a frame of its own.
  if (outgoing_ && cut > outgoing_->GetLengthCount() - outgoing_->GetEffStartOff() - 1)
    return false;
  if (incoming_ && length - cut > incoming_->GetLengthCount() + incoming_->GetEffEndOff() - 1)
    return false;
  return true;
}

void NLTransition::Read(NLHeader* context, omfObject_t object) {
  NLFilter::Read(context, object);
  int32_t cut = 0;
  if (omfsCompatReadCutPoint(object, &cut)) {
    cutPoint_ = cut == 0 ? 1 : 0;  // so that SetCutPoint always stores it
    // Only the cut point is stored, so the alignment is worked out again from it and the length.
    SetCutPoint(cut);
  } else {
    SetAlignment(kAlignCentre);
  }
}

void NLTransition::Write(omfObject_t file, omfObject_t* object) {
  // An object handed in by the caller is filled as it is; a new one is made only for null.
  if (!*object) *object = omfsCompatObjectNew(file, "TRAN");
  WriteTransitionPart(file, object);
}

void NLTransition::WriteTransitionPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(*object && omfsCompatWriteCutPoint(*object, &cutPoint_), kErrObjectWrite);
  WriteFilterPart(file, object);
}

void NLTransition::GetNeighbourLimits(int32_t length, int32_t* first, int32_t* last) const {
  int32_t r1 = outgoing_ ? outgoing_->GetLengthCount() - outgoing_->GetEffStartOff() : 0;
  int32_t r2 = incoming_ ? incoming_->GetEffEndOff() + incoming_->GetLengthCount() : 0;
  *last = !outgoing_ ? 0 : r1 <= length ? r1 - 1 : length;
  *first = !incoming_ ? length : r2 <= length ? length - r2 + 1 : 0;
  int32_t before = 0, after = 0;
  GetMediaLimits(&before, &after);
  *last = std::min(*last, before);
  *first = std::max(*first, length - after);
  // When the two sides cannot both be met, the range closes to the outgoing side's limit, which
  // Fits may still refuse. With length 30, r1 = 20, r2 = 25 and unlimited media, the range is 6 to
  // 19.
  if (*first > *last) *first = *last;
}

NLComponent* NLTransition::GetTrackComponent(int32_t n) const {
  return n == 1 ? outgoing_ : incoming_;
}

void NLTransition::GetTrackEnd(int32_t n, int16_t selector, int16_t* kind, intptr_t* out,
                               TimeValue* time, TimeValue* duration, NLRequest* record) {
  NLComponent* clip = GetTrackComponent(n);
  if (!clip) return;
  const EditRate& rate = clip->GetEditRate();
  int32_t p0 = clip->GetStart() + clip->GetEffStartOff();
  int32_t p1 = clip->GetStart() + clip->GetLengthCount() + clip->GetEffEndOff();
  TimeValue t = *time;
  ConvertTimeRate(&t, &rate);
  int32_t length = InRate(GetLengthCount(), GetEditRate(), rate);
  // The outgoing clip runs on from its effective end, while the incoming one counts up to its
  // effective start, so its local time is negative. At time 0 of a 30-unit transition, an outgoing
  // clip of 100 with offsets 0 and -15 is asked for 85, and the incoming clip for -30.
  int32_t position = n == 1 ? p1 + t.count : p0 - (length - t.count);
  TimeValue local{position - p0, rate};
  clip->DispatchAtTime(selector, kind, out, &local, duration, record);
}

void NLTransition::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                  TimeValue* duration, NLRequest* record) {
  auto both = [&] {
    TimeValue t = *time;
    GetTrackEnd(1, selector, kind, out, &t, duration, record);
    // Both inputs share one record, so this word is cleared before the second one is prepared.
    if (selector == kSelectPrepare && record) record->word6 = 0;
    t = *time;
    GetTrackEnd(2, selector, kind, out, &t, duration, record);
  };
  switch (selector) {
    case kSelectPrepare:
      both();
      return;
    case kSelectRenderKind:
      // The kind is set before the inputs are asked, and video wins over audio when both can be
      // handled.
      if (record)
        record->kind = CanHandle(kSelectVideo) ? 2 : CanHandle(kSelectAudio) ? 5 : record->kind;
      both();
      return;
    case kSelectCount:
      if (record) {
        record->count += 1;
        record->flags |= ImplementsSelector(kMQCapRenderFlag) ? 1u : 0u;
      }
      both();
      return;
    default:
      NLFilter::DispatchAtTime(selector, kind, out, time, duration, record);
  }
}

void NLTransition::RefreshPageControls() { NotifyChange(kChangeTransitionPageReset, 0, kFullQuality); }

intptr_t NLTransition::QueryInput(int32_t n, int32_t time) {
  int16_t kind = 2;
  intptr_t out = 0;
  TimeValue t{time, GetEditRate()};
  GetTrackEnd(n, kSelectVideo, &kind, &out, &t, nullptr, nullptr);
  return out;
}
