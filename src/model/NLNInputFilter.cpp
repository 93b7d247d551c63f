/*
 * Holds the composition's super tracks and answers questions about them by asking one track, or by
 * combining the answers of several. Tracks are counted from 1, and GetSuperTrack turns one of
 * another type into null, which the methods here meet with a neutral result such as 0, -1 or null.
 * Saved track flags live in two places: the newest set in savedFlags_, older ones on savedStack_.
 * The descriptor of the rendered movie is owned here, travels with the composition through Read
 * and Write, and its movie is announced to the renderer as discarded on destruction.
 */
#include "model/NLNInputFilter.h"

#include <algorithm>
#include <cstdlib>

#include "model/CompositionMovieSteps.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaTrack.h"
#include "model/NLSuperTrack.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

namespace {

constexpr long kStatusComposition = 19023;

// Only the bits the editor sets one track at a time.
uint32_t MaskOfKind(int kind) {
  // A kind must be exactly one of the three bits. Two bits combined, or another value, give 0, so
  // GetTrackFlag then answers false.
  uint32_t mask = uint32_t(kind);
  return mask == kTrackEnabled || mask == kTrackPatched || mask == kTrackMonitored ? mask : 0u;
}

}  // namespace

NLNInputFilter::NLNInputFilter(NLOMFObject* owner, const std::string& pluginName, uint32_t flags,
                               const EditRate& rate)
    : NLFilter(owner, pluginName) {
  // The rate has to be set before tracks are made, because CreateTrack gives a new media track
  // whatever rate the filter has at that moment.
  SetEditRate(rate);
  if (!pluginName.empty()) SetUp(flags);
  // An answer of zero or less counts as no answer and becomes 2. An answer of 1 makes one audio
  // track; 8 is cut to 2 by the min below.
  int32_t audio = CapabilityAnswer(kMQCapSoundInputs);
  if (audio <= 0) audio = 2;
  // The video track goes in first, so index 1 in the next statement is that track.
  AddTracks(1, 1);
  GetSuperTrack(1)->EnsureFilterTrackList();
  AddTracks(std::min(audio, 2), 2);
}

NLNInputFilter::NLNInputFilter() = default;

// Only the base part is copied, so a destroyed clone does not announce the original's movie as
// discarded.
NLNInputFilter::NLNInputFilter(const NLNInputFilter& other) : NLFilter(other) {}

NLNInputFilter::~NLNInputFilter() {
  // The notice goes out in the destructor body, while descriptor_ still holds the movie, so the
  // pointer passed is valid during the call.
  if (NLDigitalData* movie = GetCompositionMovie())
    if (NLModelDocument* document = GetCurrentDocument())
      document->NotifyRenderer(kNoticeCompositionMovieDiscarded, movie);
}

bool NLNInputFilter::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryFrameRect) {
    // The caller must supply room for four int32_t values.
    int32_t* rect = static_cast<int32_t*>(result);
    rect[0] = rect[1] = 0;
    GetSize(&rect[2], &rect[3]);
    return true;
  }
  return NLFilter::Query(code, requester, result);
}

void NLNInputFilter::BuildThumbnail() {
  if (!GetThumbnail())
    SetThumbnail(MediaEngine().NewThumbnail(19004, nullptr, TimeValue{0, GetEditRate()}));
}

std::unique_ptr<NLTrack> NLNInputFilter::CreateTrack(uint16_t type) {
  auto* media = new NLMediaTrack(nullptr, GetEditRate(), "");
  media->SetType(type);
  return std::make_unique<NLSuperTrack>(&GetTrackList(), media, type);
}

NLSuperTrack* NLNInputFilter::GetSuperTrack(int32_t i) const {
  return dynamic_cast<NLSuperTrack*>(GetTrack(i));
}

NLSequence* NLNInputFilter::GetTrackSequence(int32_t i, int32_t row) const {
  NLSuperTrack* track = GetSuperTrack(i);
  return track ? track->GetLayer(row) : nullptr;
}

int32_t NLNInputFilter::GetTrackRowCount(int32_t i) const {
  NLSuperTrack* track = GetSuperTrack(i);
  return track ? track->CountFilterTracks() : 0;
}

NLComponent* NLNInputFilter::FindTrackRow(int32_t i, int32_t time) const {
  NLSuperTrack* track = GetSuperTrack(i);
  return track ? track->GetComponentAtTime(time) : nullptr;
}

int32_t NLNInputFilter::FindEditPointInTracks(int32_t time, uint32_t flags) {
  // -1 means no edit point and never competes. If three tracks answer 40, -1 and 25, the result is
  // 40 with flag 2 and 25 without it. Setting 0x100 and 0x200 together leaves out both track
  // types, so the result is -1.
  int32_t best = -1;
  for (int32_t i = 1; i <= CountTracks(); ++i) {
    NLSuperTrack* track = GetSuperTrack(i);
    if (!track || ((flags & 0x100) && track->GetType() != 1) ||
        ((flags & 0x200) && track->GetType() != 2))
      continue;
    int32_t point = track->FindEditPointInRows(time, flags);
    if (point == -1) continue;
    if (best == -1 || ((flags & 2) ? point > best : point < best)) best = point;
  }
  return best;
}

NLDigitalData* NLNInputFilter::GetCompositionMovie() const {
  return descriptor_ ? descriptor_->GetDigitalData() : nullptr;
}

void NLNInputFilter::SetCompositionDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor) {
  // Passing null drops the present descriptor. Otherwise the owner is set to this filter, whatever
  // it was before.
  descriptor_ = std::move(descriptor);
  if (descriptor_) descriptor_->SetOwner(this);
}

void NLNInputFilter::SetCompositionMovie(std::unique_ptr<NLDigitalData> movie) {
  SetCompositionDescriptor(movie ? std::make_unique<NLCompMovieDescriptor>(std::move(movie))
                                 : nullptr);
}

NLSequence* NLNInputFilter::EnsureEffectRow(int32_t i) {
  NLSuperTrack* track = GetSuperTrack(i);
  return track ? track->EnsureFilterTrackList() : nullptr;
}

int32_t NLNInputFilter::ClassifyTracksAtTime(uint32_t flags, int32_t arg) {
  int32_t result = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i) {
    NLSuperTrack* track = GetSuperTrack(i);
    if (!track || !track->IsEnabled() || ((flags & 4) && track->GetType() != 1) ||
        ((flags & 8) && track->GetType() != 2))
      continue;
    // The bits of all tracks that pass are merged, so the result tells what occurs at that time
    // but not on which track.
    result |= track->ClassifyAtTimeInRows(flags, arg);
  }
  return result;
}

bool NLNInputFilter::GetTrackFlag(int32_t i, int kind) const {
  NLTrack* track = GetTrack(i);
  return track && (track->GetFlags() & MaskOfKind(kind)) != 0;
}

void NLNInputFilter::SetTrackFlag(int32_t i, int kind, bool on) {
  NLTrack* track = GetTrack(i);
  if (!track) return;
  switch (kind) {
    case 1:
      track->SetEnabled(on);
      break;
    case 2:
      track->SetPatched(on);
      break;
    case 8:
      track->SetMonitored(on);
      break;
    default:
      break;
  }
}

void NLNInputFilter::PushTrackFlags(int kind) {
  // A push inside another push moves the outer set to the stack instead of overwriting it.
  if (savedFlags_) savedStack_.push_back(std::move(savedFlags_));
  savedFlags_ = std::make_unique<std::vector<int16_t>>();
  for (int32_t i = 1; i <= CountTracks(); ++i)
    savedFlags_->push_back(GetTrackFlag(i, kind) ? 1 : 0);
}

void NLNInputFilter::PopTrackFlags(int kind) {
  if (savedFlags_) {
    // Values are matched by track index. If 3 tracks were saved and there are now 5, tracks 4 and
    // 5 keep their present flags; if there are now 2, the third value is ignored.
    for (int32_t i = 1; i <= CountTracks() && size_t(i) <= savedFlags_->size(); ++i)
      SetTrackFlag(i, kind, (*savedFlags_)[size_t(i - 1)] != 0);
    savedFlags_.reset();
  }
  // The outer set becomes current again, ready for its own pop. A pop without a push finds both
  // places empty and changes nothing.
  if (!savedStack_.empty()) {
    savedFlags_ = std::move(savedStack_.back());
    savedStack_.pop_back();
  }
}

int32_t NLNInputFilter::GetTrackAudioLevel(int32_t i) const {
  NLSuperTrack* track = GetSuperTrack(i);
  return track ? track->GetAudioLevel() : 0;
}

void NLNInputFilter::SetTrackAudioLevel(int32_t i, int32_t level) {
  if (NLSuperTrack* track = GetSuperTrack(i)) track->SetAudioLevel(level);
}

NLSourceClip* NLNInputFilter::ClipAtTime(int32_t i, int32_t time, bool) const {
  NLSuperTrack* track = GetSuperTrack(i);
  NLMediaTrack* media = track ? track->GetMediaTrack() : nullptr;
  // Only a clip wrapped in an NLAttributeFilter is found. A gap, a transition or a bare clip fails
  // the cast, and the level and pan queries then return 0.
  auto* wrapper = media ? dynamic_cast<NLAttributeFilter*>(media->FindClipAtTime(time)) : nullptr;
  return wrapper ? wrapper->GetSourceClipInput() : nullptr;
}

int32_t NLNInputFilter::GetAudioLevelAtTime(int32_t i, int32_t time) const {
  NLSourceClip* clip = ClipAtTime(i, time, true);
  if (!clip) return 0;
  // A track level of 256 leaves the clip's level as it is; clip 128 with track 128 gives 64. The
  // product is formed in 64 bits so that large levels cannot overflow before the division.
  return int32_t(int64_t(clip->GetAudioLevel()) * GetTrackAudioLevel(i) / 256);
}

int32_t NLNInputFilter::GetClipAudioLevelAtTime(int32_t i, int32_t time) const {
  NLSourceClip* clip = ClipAtTime(i, time, true);
  return clip ? clip->GetAudioLevel() : 0;
}

int32_t NLNInputFilter::GetAudioClipAtTime(int32_t i, int32_t time) const {
  NLSourceClip* clip = ClipAtTime(i, time, true);
  return clip ? clip->GetAudioPan() : 0;
}

void NLNInputFilter::ComputeDropTarget(int32_t i, int32_t row, int32_t time, int32_t snap,
                                       int32_t a, int32_t b, int32_t c, int32_t* outStart,
                                       int32_t* outLength) {
  *outStart = *outLength = -1;
  NLSuperTrack* track = GetSuperTrack(i);
  NLSequence* layer = track ? track->GetLayer(row) : nullptr;
  if (!layer) return;
  int32_t drop = time;
  // Snapping applies only when the drop lands on something other than a gap. Over a gap, or where
  // the row has nothing, the time is used as given.
  NLComponent* here = layer->GetComponentAtTime(time);
  if (here && !layer->IsGap(here)) {
    int32_t after = layer->FindEditPoint(time, 5);
    int32_t before = layer->FindEditPoint(time, 6);
    // A point exactly snap frames away still counts. With time 100, snap 10 and points at 94 and
    // 108, both stay and 94 wins, 6 frames against 8; equal distances go to the earlier point.
    if (after != -1 && after - time > snap) after = -1;
    if (before != -1 && time - before > snap) before = -1;
    if (after != -1 && before != -1)
      drop = (time - before <= after - time) ? before : after;
    else if (after != -1)
      drop = after;
    else if (before != -1)
      drop = before;
  }
  int32_t s = 0, e = 0;
  // The range is received in locals, so the outputs stay -1 if the row refuses the drop.
  if (track->DispatchToLayer(row, drop, a, b, c, 0, &s, &e)) {
    *outStart = s;
    *outLength = e;
  }
}

void NLNInputFilter::Read(NLHeader* context, omfObject_t object) {
  Shell().SetProgressSection(Shell().LoadString(kStatusComposition));
  NLFilter::Read(context, object);
  omfObject_t stored = nullptr;
  // A composition without a stored movie descriptor is normal and ends the read here.
  if (!ReadPrivateObjRef(object, kNinfCompDesc, &stored) || !stored) return;
  auto made = CreateStoredObject<NLMediaDescriptor>(context, stored, kErrObjectRead);
  ModelCheck(dynamic_cast<NLFileDescriptor*>(made.get()) != nullptr, kErrObjectRead);
  made->SetOwner(this);
  made->Read(context, stored);
  // The descriptor is kept only after it has been read completely, so an exception on the way
  // leaves the member untouched.
  descriptor_ = std::move(made);
  NLDigitalData* movie = descriptor_->GetDigitalData();
  if (!movie) {
    descriptor_.reset();
    return;
  }
  // Relinking comes before the refresh, since the refresh is also what Write uses to remove the
  // stored numbers.
  RelinkMovieTracksToFilter(*this, *movie);
  RefreshMovieDataState(*movie);
}

void NLNInputFilter::Write(omfObject_t file, omfObject_t* object) {
  Shell().SetProgressSection(Shell().LoadString(kStatusComposition));
  if (!*object) *object = omfsCompatObjectNew(file, "NINF");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  if (descriptor_) {
    // The numbers stored for the write go again whether or not it succeeds,
    // so that the movie in memory keeps only its live links.
    struct Stored {
      NLDigitalData* movie;
      ~Stored() {
        if (movie) RefreshMovieDataState(*movie);
      }
    } stored{descriptor_->GetDigitalData()};
    // The guard above already exists here, so preparation that fails halfway is undone too. It
    // runs at the end of this block, before the filter part is written.
    if (stored.movie) PrepareMovieDataForSaving(*stored.movie);
    omfObject_t written = nullptr;
    descriptor_->Write(file, &written);
    ModelCheck(written && WritePrivateObjRef(*object, kNinfCompDesc, written), kErrObjectWrite);
  }
  WriteFilterPart(file, object);
}
