/*
 * Stacks rows of effects on a media track and routes requests down through them. Each row keeps an
 * `input_`, the row or media track directly below it, and hands it to its effects as their track
 * 1. The row list owns the rows, numbered from 1 at the bottom, and mends these links whenever a
 * row is added, inserted or removed. The super track holds the media track as layer 0 and the list
 * above it; requests for output or edit points enter at the top row and work downwards. The links
 * are plain pointers, so the input has to be set before rows are added and cleared when a row
 * leaves.
 */
#include "model/NLSuperTrack.h"

#include <algorithm>

#include "model/CompositionWalkers.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaTrack.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "model/SuperTrackIds.h"
#include "storage/compat/OMCompat.h"

// ---- effect rows ----

NLFilterTrack::NLFilterTrack(const NLFilterTrack& other) : NLSequence(other) { AdoptComponents(); }

// Unhooks the effects from the row below while they still exist; the base class frees
// `components_` only after this body has run.
NLFilterTrack::~NLFilterTrack() {
  for (auto& component : components_)
    if (auto* effect = dynamic_cast<NLTrackGroup*>(component.get()))
      effect->AddTrackForComponent(1, nullptr, false);
}

void NLFilterTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "FITR");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteSequencePart(file, object);
}

bool NLFilterTrack::IsGap(const NLComponent* component) const {
  return dynamic_cast<const NLFillerFilter*>(component) != nullptr;
}

bool NLFilterTrack::AcceptsComponent(const NLComponent* component) const {
  return AcceptsOnTrackKind(component, 2);
}

// A gap is a real child of the row, so it takes the row's rate and type along with its length. The
// displayed name is cut to 255 characters.
std::unique_ptr<NLComponent> NLFilterTrack::MakeGapObject(int32_t length) {
  auto gap = std::make_unique<NLFillerFilter>(
      nullptr, Shell().LoadString(kStrGapName).substr(0, 255).c_str(), length);
  gap->SetEditRate(GetEditRate());
  gap->SetLengthCount(length);
  gap->NLComponent::SetType(GetType());
  return gap;
}

// Links an effect to the row below and returns its argument, so the inserting methods can wrap
// their base call in it. A component that is no track group, or a null one, passes through
// unchanged.
NLComponent* NLFilterTrack::Placed(NLComponent* effect) {
  if (auto* group = dynamic_cast<NLTrackGroup*>(effect))
    group->AddTrackForComponent(1, input_, false);
  return effect;
}

// Each effect holds its own link, so changing `input_` alone would leave the children reading the
// former input.
void NLFilterTrack::SetInput(NLSequence* input) {
  input_ = input;
  for (auto& component : components_) Placed(component.get());
}

void NLFilterTrack::AdoptComponents() {
  SetInput(input_);
  NLSequence::AdoptComponents();
}

NLComponent* NLFilterTrack::AppendComponent(std::unique_ptr<NLComponent> component) {
  return Placed(NLSequence::AppendComponent(std::move(component)));
}

NLComponent* NLFilterTrack::InsertComponentAfter(std::unique_ptr<NLComponent> component,
                                                 const NLComponent* after) {
  return Placed(NLSequence::InsertComponentAfter(std::move(component), after));
}

NLComponent* NLFilterTrack::InsertComponentAt(std::unique_ptr<NLComponent> component,
                                              int32_t position) {
  return Placed(NLSequence::InsertComponentAt(std::move(component), position));
}

// The removed effect may outlive this row's input, for instance in an undo task, so its link is
// cleared before the caller gets it.
std::unique_ptr<NLComponent> NLFilterTrack::RemoveComponent(NLComponent* component) {
  std::unique_ptr<NLComponent> removed = NLSequence::RemoveComponent(component);
  if (auto* effect = dynamic_cast<NLTrackGroup*>(removed.get()))
    effect->AddTrackForComponent(1, nullptr, false);
  return removed;
}

// A found component is asked with a time local to its start. Where the row has none, the request
// drops to the row below with the time unchanged. With neither, `out` is left as it came.
void NLFilterTrack::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                   TimeValue* duration, NLRequest* record) {
  NLComponent* component = nullptr;
  TimeValue offset{0, GetEditRate()};
  int32_t position = 0;
  FindComponentAtTime(*time, &component, &offset, &position);
  if (component)
    component->DispatchAtTime(selector, kind, out, &offset, duration, record);
  else if (input_)
    input_->DispatchAtTime(selector, kind, out, time, duration, record);
}

// Goes through the enclosing super track because `input_` may be another effect row instead of the
// media track.
NLSequence* NLFilterTrack::MediaRow() {
  NLSuperTrack* track = GetEnclosingSuperTrack();
  return track ? static_cast<NLSequence*>(track->GetMediaTrack()) : nullptr;
}

// A length of 0 asks the row to choose the range itself from the clip and gap at the time; any
// other length goes straight to the base method.
bool NLFilterTrack::PrepareEditRange(int32_t time, int32_t start, int32_t length, int32_t a,
                                     int32_t b, int32_t* outStart, int32_t* outLength) {
  if (length != 0)
    return NLSequence::PrepareEditRange(time, start, length, a, b, outStart, outLength);
  NLSequence* media = MediaRow();
  int32_t clipStart = 0, clipEnd = 0;
  NLComponent* clip = nullptr;
  if (media) {
    int32_t local = 0;
    clip = media->GetComponentAtTimeEx(time, &local, nullptr);
    if (clip && media->IsGap(clip)) clip = nullptr;
    if (clip) {
      clipStart = time - local;
      clipEnd = clipStart + clip->GetEffectiveLengthCount();
    }
  }
  if (!clip) {
    // Nothing under the drop: five seconds, half of them before the time.
    int32_t span = int32_t(5 * GetFramesPerSecond());
    // At 30 frames a second the span is 150: a drop at 100 gives start 25, while one at 40 gives
    // start 0. The length remains 150 in both cases.
    start = std::max(0, time - span / 2);
    length = span;
  } else {
    int32_t local = 0;
    NLComponent* here = GetComponentAtTimeEx(time, &local, nullptr);
    if (here && !IsGap(here)) return false;  // an effect is there already
    if (here) {
      int32_t gapStart = time - local, gapEnd = gapStart + here->GetEffectiveLengthCount();
      // The new effect gets the overlap of clip and gap. With a clip from 80 to 140 and a gap from
      // 90 to 200, the start is 90 and the length 50.
      start = std::max(clipStart, gapStart);
      length = std::min(clipEnd, gapEnd) - start;
    } else {
      // Past the row's last effect: the effect spans the clip under it.
      start = clipStart;
      length = clipEnd - clipStart;
    }
  }
  return NLSequence::PrepareEditRange(time, start, length, a, b, outStart, outLength);
}

// Returns the edit point nearest the time among this row and those below, or -1 for none. A row
// that fails an option test answers -1 without asking the rows under it.
int32_t NLFilterTrack::FindEditPoint(int32_t time, uint32_t options) {
  if ((options & kEditNeedEditable) && !IsEditable()) return -1;
  if ((options & kEditNeedEnabled) && !IsEnabled()) return -1;
  int32_t below = input_ ? input_->FindEditPoint(time, options) : -1;
  int32_t own = NLSequence::FindEditPoint(time, options);
  // The -1 cases are settled first, since `std::min` would otherwise prefer -1 to a real point.
  // Searching forward from 50 with points at 80 below and 65 here gives 65; searching backward
  // with 30 and 40 gives 40.
  if (below == -1) return own;
  if (own == -1) return below;
  return (options & kEditForward) ? std::min(below, own) : std::max(below, own);
}

// Splitting inside an effect does not make two effects: the part before the time stays and a gap
// replaces the rest. For an effect from 100 to 160 split at 120, the effect keeps 20 and the gap
// gets 40, so later children stay where they were.
void NLFilterTrack::SplitAtTime(int32_t time, NLLinkRemap* remap) {
  int32_t local = 0;
  NLComponent* effect = GetComponentAtTimeEx(time, &local, nullptr);
  if (!effect || local == 0 || IsGap(effect)) {
    NLSequence::SplitAtTime(time, remap);
    return;
  }
  // Measured before the trim, because `AdjustInOut` changes the effect's length.
  int32_t tail = effect->GetEffectiveLengthCount() - local;
  if (tail <= 0) return;
  std::unique_ptr<NLComponent> gap = MakeGapObject(tail);
  if (remap) remap->Relink(effect, gap.get());
  AdjustInOut(effect, 0, -tail);
  InsertComponentAfter(std::move(gap), effect);
  UpdatePositions();
}

// ---- the rows of a super track ----

void NLFilterTrackList::Read(NLHeader* context, omfObject_t object) {
  // Rows are read from the bottom up, so `AddFilterTrack` can give each one the row read before it
  // as input.
  int32_t count = LengthPrivateObjRefArray(object, kFitlFilterTracks);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(GetNthPrivateObjRef(object, kFitlFilterTracks, k, &element) && element,
               kErrObjectRead);
    auto row = std::make_unique<NLFilterTrack>();
    row->SetOwner(this);
    ReadStoredChild(*row, context, element);
    AddFilterTrack(std::move(row));
  }
}

void NLFilterTrackList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "FITL");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteObjectArray(*this, file, *object, kFitlFilterTracks);
}

bool NLFilterTrackList::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryFilterTrackIndex) {
    *static_cast<int32_t*>(result) = IndexOf(dynamic_cast<NLFilterTrack*>(requester));
    return true;
  }
  return NLOMFObject::Query(code, requester, result);
}

// The input is looked up before `Append`; afterwards `Get(Count())` would be the new row itself.
void NLFilterTrackList::AddFilterTrack(std::unique_ptr<NLFilterTrack> row) {
  row->SetInput(Count() > 0 ? Get(Count()) : input_);
  row->SetOwner(this);
  Append(std::move(row));
}

// Closes the chain around the row: taking out row 2 of 3 makes row 1 the input of the former row
// 3. This happens before `RemoveAt`, while the indexes still hold. The caller owns the result,
// which is null if the row is not in this list.
std::unique_ptr<NLFilterTrack> NLFilterTrackList::RemoveFilterTrack(NLFilterTrack* row) {
  int32_t at = IndexOf(row);
  if (at == 0) return nullptr;
  if (NLFilterTrack* above = Get(at + 1)) above->SetInput(row->GetInput());
  std::unique_ptr<NLFilterTrack> removed = RemoveAt(at);
  removed->SetInput(nullptr);
  removed->SetOwner(nullptr);
  return removed;
}

// Positions outside the list are clamped: with three rows, 9 becomes 4, the top. The row that
// stood at the position moves up by one, so it is found at `position + 1` and now reads the
// inserted row.
void NLFilterTrackList::InsertFilterTrack(std::unique_ptr<NLFilterTrack> row, int32_t position) {
  position = std::clamp(position, 1, Count() + 1);
  row->SetInput(position == 1 ? input_ : Get(position - 1));
  row->SetOwner(this);
  NLFilterTrack* inserted = InsertAt(position, std::move(row));
  if (NLFilterTrack* above = Get(position + 1)) above->SetInput(inserted);
}

NLFilterTrack* NLFilterTrackList::NewRow() {
  EditRate rate = input_ ? input_->GetEditRate() : EditRate{30, 1};
  auto row = std::make_unique<NLFilterTrack>(this, rate, "");
  NLFilterTrack* raw = row.get();
  AddFilterTrack(std::move(row));
  return raw;
}

void NLFilterTrackList::DetachAll() {
  for (int32_t k = 1; k <= Count(); ++k) Get(k)->SetInput(nullptr);
}

// Only the bottom row reads the media directly; the others read the row beneath them, so one link
// is enough.
void NLFilterTrackList::SetInput(NLSequence* input) {
  input_ = input;
  if (Count() > 0) Get(1)->SetInput(input);
}

// ---- super tracks ----

NLSuperTrack::NLSuperTrack() : filterTracks_(std::make_unique<NLFilterTrackList>()) {
  filterTracks_->SetOwner(this);
}

NLSuperTrack::NLSuperTrack(NLOMFObject* owner, NLComponent* mediaTrack, uint16_t type)
    : NLTrack(owner, mediaTrack, true, type), filterTracks_(std::make_unique<NLFilterTrackList>()) {
  filterTracks_->SetOwner(this);
  filterTracks_->SetInput(static_cast<NLSequence*>(GetMediaTrack()));
}

NLSuperTrack::NLSuperTrack(const NLSuperTrack& other)
    : NLTrack(other),
      filterTracks_(std::make_unique<NLFilterTrackList>()),
      audioMapping_(other.audioMapping_),
      audioLevel_(other.audioLevel_) {
  filterTracks_->SetOwner(this);
  // Set before the rows are cloned, so the first clone stands on this track's media and not on the
  // source's. `AddFilterTrack` then chains the clones to one another.
  filterTracks_->SetInput(static_cast<NLSequence*>(GetMediaTrack()));
  for (int32_t k = 1; k <= other.filterTracks_->Count(); ++k)
    filterTracks_->AddFilterTrack(std::unique_ptr<NLFilterTrack>(
        static_cast<NLFilterTrack*>(other.filterTracks_->Get(k)->Clone())));
}

NLSuperTrack::~NLSuperTrack() {
  // A movie track may still carry this track's id: it must find nothing.
  ForgetSuperTrackId(this);
  // The rows go before the media track they stand on.
  filterTracks_.reset();
}

NLMediaTrack* NLSuperTrack::GetMediaTrack() const {
  return dynamic_cast<NLMediaTrack*>(GetComponent());
}

// Layer 0 is the media track, null if the held component is of another class; higher numbers are
// effect rows from the bottom up.
NLSequence* NLSuperTrack::GetLayer(int32_t row) const {
  if (row == 0) return static_cast<NLSequence*>(GetMediaTrack());
  return GetFilterTrack(row);
}

bool NLSuperTrack::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQuerySuperTrack) {
    *static_cast<NLSuperTrack**>(result) = this;
    return true;
  }
  return NLTrack::Query(code, requester, result);
}

// Keeps the bottom row reading the component held now. One that is not a sequence leaves that row
// without input.
void NLSuperTrack::SetComponent(NLComponent* component) {
  NLTrack::SetComponent(component);
  if (filterTracks_) filterTracks_->SetInput(dynamic_cast<NLSequence*>(component));
}

void NLSuperTrack::AttachComponent(NLComponent* component) {
  SetComponent(component);
  if (component) component->SetOwner(this);
}

// An effect row may run past the media, so the longest wins: a media count of 300 and a row
// converted to 330 give 330. The track's own count is taken to be in the media track's rate
// already.
TimeValue NLSuperTrack::GetLength() const {
  NLMediaTrack* media = GetMediaTrack();
  TimeValue length = NLTrack::GetLength();
  if (!media || CountFilterTracks() == 0) return length;
  int32_t longest = length.count;
  for (int32_t k = 1; k <= CountFilterTracks(); ++k)
    longest = std::max(longest, media->ConvertToEditRate(GetFilterTrack(k)->GetLength()));
  return TimeValue{longest, media->GetEditRate()};
}

void NLSuperTrack::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                  TimeValue* duration, NLRequest* record) {
  int32_t rows = CountFilterTracks();
  if (rows == 0) {
    NLTrack::DispatchAtTime(selector, kind, out, time, duration, record);
    return;
  }
  uint16_t type = GetType();
  bool common =
      selector == kSelectPrepare || selector == kSelectRenderKind || selector == kSelectCount;
  // Type 1 answers the common selectors and video, type 2 the common ones and audio, and other
  // types everything. A refused selector, such as video on type 2, only sets `*out` to 0.
  bool passes = (type == 1 && (common || selector == kSelectVideo)) ||
                (type == 2 && (common || selector == kSelectAudio)) || (type != 1 && type != 2);
  if (!passes) {
    if (out) *out = 0;
    return;
  }
  GetFilterTrack(rows)->DispatchAtTime(selector, kind, out, time, duration, record);
}

// Rows must follow the track's type because `MakeGapObject` copies it into new gaps. The qualified
// call bypasses overrides of `SetType`.
void NLSuperTrack::SetType(uint16_t type) {
  NLTrack::SetType(type);
  for (int32_t k = 1; filterTracks_ && k <= CountFilterTracks(); ++k)
    GetFilterTrack(k)->NLComponent::SetType(type);
}

NLComponent* NLSuperTrack::GetComponentAtTime(int32_t time) const {
  NLSequence* media = GetLayer(0);
  return media ? media->GetComponentAtTime(time) : nullptr;
}

bool NLSuperTrack::DispatchToLayer(int32_t row, int32_t time, int32_t start, int32_t length,
                                   int32_t a, int32_t b, int32_t* outStart, int32_t* outLength) {
  NLSequence* layer = GetLayer(row);
  return layer && layer->PrepareEditRange(time, start, length, a, b, outStart, outLength);
}

// Track-level conditions are tested here, then the top layer searches downwards through the
// inputs. Without effect rows the top layer is the media track itself.
int32_t NLSuperTrack::FindEditPointInRows(int32_t time, uint32_t options) {
  if ((options & kEditNeedEditable) && !IsPatched()) return -1;
  if ((options & kEditNeedEnabled) && !IsEnabled()) return -1;
  if ((options & kEditNeedMonitored) && !IsMonitored()) return -1;
  NLSequence* top = GetLayer(CountFilterTracks());
  return top ? top->FindEditPoint(time, options) : -1;
}

// Bit 1 of `which` selects the media track and bit 2 the effect rows, so 3 merges the flags of
// both.
int32_t NLSuperTrack::ClassifyAtTimeInRows(uint32_t which, int32_t time) {
  int32_t result = 0;
  if ((which & 1) && GetLayer(0)) result |= GetLayer(0)->ClassifyAtTime(time);
  if (which & 2)
    for (int32_t k = 1; k <= CountFilterTracks(); ++k)
      result |= GetFilterTrack(k)->ClassifyAtTime(time);
  return result;
}

// Adds a new top row on each call, even when rows exist already. The type is set here because the
// list knows only the rate.
NLFilterTrack* NLSuperTrack::EnsureFilterTrackList() {
  NLFilterTrack* row = filterTracks_->NewRow();
  row->NLComponent::SetType(GetType());
  return row;
}

void NLSuperTrack::InsertFilterTrack(std::unique_ptr<NLFilterTrack> row, int32_t position) {
  NLFilterTrack* raw = row.get();
  filterTracks_->InsertFilterTrack(std::move(row), position);
  raw->NLComponent::SetType(GetType());
}

std::unique_ptr<NLFilterTrack> NLSuperTrack::RemoveFilterTrackAt(int32_t k) {
  NLFilterTrack* row = GetFilterTrack(k);
  return row ? filterTracks_->RemoveFilterTrack(row) : nullptr;
}

void NLSuperTrack::Read(NLHeader* context, omfObject_t object) {
  NLTrack::Read(context, object);
  // The base read supplies the media track, and the list needs it before its rows are read, since
  // the first row takes the list's input as its own.
  filterTracks_->SetInput(static_cast<NLSequence*>(GetMediaTrack()));
  omfObject_t rows = nullptr;
  if (ReadPrivateObjRef(object, kSutrFilterTrackList, &rows) && rows)
    filterTracks_->Read(context, rows);
  // Values absent from the stored object fall back to 0 for the mapping and 256 for the level.
  if (!ReadPrivateInt32(object, kSutrAudioMapping, &audioMapping_)) audioMapping_ = 0;
  if (!ReadPrivateInt32(object, kSutrAudioLevel, &audioLevel_)) audioLevel_ = 256;
}

void NLSuperTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "SUTR");
  ModelCheck(*object != nullptr, kErrTrackWrite);
  // A track without effect rows stores no list, which `Read` accepts as having none.
  if (filterTracks_->Count() > 0) {
    omfObject_t rows = nullptr;
    filterTracks_->Write(file, &rows);
    ModelCheck(rows && WritePrivateObjRef(*object, kSutrFilterTrackList, rows), kErrTrackWrite);
  }
  ModelCheck(WritePrivateInt32(*object, kSutrAudioMapping, audioMapping_) &&
                 WritePrivateInt32(*object, kSutrAudioLevel, audioLevel_),
             kErrTrackWrite);
  WriteTrackPart(file, *object);
}
