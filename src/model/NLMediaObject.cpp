/*
 * Answers questions about media by following a chain of references: a master refers to an object
 * with a file descriptor, that one to a tape, and other objects to one in the bins. An object's
 * own descriptor answers first; without one, the question about data, kind, name or range goes
 * along the chain, with its depth limited. References are stored as ids and become pointers on
 * first use, through the header. ConvertTimesToMaster sends sample requests down the same way to
 * the opened movie. Reading only notes a wanted play copy, and GetPlayableData makes it.
 */
#include "model/NLMediaObject.h"

#include "system/UserFolders.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "foundation/Utilities.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLHeader.h"
#include "model/NLMediaDescriptor.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/FileSpec.h"

bool MobIDsEqual(const omfUID_t& a, const omfUID_t& b) {
  return a.prefix == b.prefix && a.major == b.major && a.minor == b.minor;
}

bool MobIDIsZero(const omfUID_t& id) { return id.prefix == 0 && id.major == 0 && id.minor == 0; }

int32_t GetMediaStatus(const NLDigitalData* data) {
  if (!data) return 1;
  // The order decides: a placeholder is answered before any record is read, and a status record
  // stored in the movie outranks the answer drawn from its class.
  if (data->IsPlaceholder()) return 2;
  NLMediaStatusRecord record;
  if (data->GetStatusRecord(&record)) return record.status;
  return data->GetMovieClass() == NLMovieClass::kOther ? 1 : 3;
}

bool IsMediaStatus7(const NLDigitalData* data) { return GetMediaStatus(data) == 7; }

void RefreshMediaFile(NLDigitalData& movie, int32_t status) {
  NLMediaStatusRecord record{Shell().GetMediaStatusValue(), status};
  long error = movie.PutStatusRecord(record);
  ModelCheck(error == 0, error);
}

bool RefreshMediaFileInfo(const NLDigitalData& movie, NLMediaStatusRecord* record) {
  return movie.GetStatusRecord(record);
}

void RefreshDigitalData(NLDigitalData* data, int32_t status) {
  // Null data, placeholders and composition movies are passed over without an error.
  if (data && !data->IsPlaceholder() && data->GetMovieClass() == NLMovieClass::kMovie)
    RefreshMediaFile(*data, status);
}

namespace {

// Counts how deep calls that follow references are nested; past the limit
// they answer as an object without reference would.
class ReferenceDepth {
 public:
  // The count goes up even past the limit, because the destructor lowers it whatever Ok answers.
  ReferenceDepth() : ok_(++Depth() <= kMaxMediaReferenceDepth) {}
  ~ReferenceDepth() { --Depth(); }
  bool Ok() const { return ok_; }

 private:
  // One counter for each thread, shared by all the guarded methods, so a recursion that passes
  // from one of them to another is bounded as well.
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
  bool ok_;
};

int32_t MediaConvert(int32_t count, const EditRate& from, const EditRate& to) {
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

}  // namespace

NLMediaObject::NLMediaObject() = default;

NLMediaObject::NLMediaObject(const EditRate& rate, const char* name, int32_t start, int32_t length,
                             std::unique_ptr<NLMediaDescriptor> descriptor)
    : NLTrackGroup(rate, name) {
  NewMobID(&mobID_);
  NLComponent::SetStart(start);
  SetLengthCount(length);
  SetDescriptor(std::move(descriptor));
  // Has to come last: the track counts come from the descriptor's data, and the new clips take the
  // name, start and length set above. A tape descriptor, or none, builds no tracks here.
  if (HasFileDescriptor()) BuildTracksFromMedia();
}

// The descriptor and the play media each have one owner and are not copied, so the copy reaches
// its media through the reference. It shares the original's mob id, whereas Duplicate goes through
// the constructor that makes a new one.
NLMediaObject::NLMediaObject(const NLMediaObject& other)
    : NLTrackGroup(other),
      mobID_(other.mobID_),
      usageCode_(other.usageCode_),
      refMobID_(other.refMobID_),
      refObject_(other.refObject_),
      digSpecs_(other.digSpecs_),
      header_(other.header_) {}

NLMediaObject::~NLMediaObject() = default;

NLHeader* NLMediaObject::Header() const {
  // Read sets header_; an object that was not read from a project falls back on the current
  // document's header.
  if (header_) return header_;
  NLModelDocument* document = GetCurrentDocument();
  return document ? document->GetHeader() : nullptr;
}

void NLMediaObject::SetDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor) {
  descriptor_ = std::move(descriptor);
  if (descriptor_) descriptor_->SetOwner(this);
}

void NLMediaObject::SetPlayMedia(std::unique_ptr<NLMediaDescriptor> media) {
  playMedia_ = std::move(media);
  if (playMedia_) playMedia_->SetOwner(this);
}

NLMediaDescriptor* NLMediaObject::GetPlayMedia() const {
  // The play copy goes before the original media wherever media is played.
  return playMedia_ ? playMedia_.get() : descriptor_.get();
}

bool NLMediaObject::HasFileDescriptor() const {
  return dynamic_cast<NLFileDescriptor*>(descriptor_.get()) != nullptr;
}

bool NLMediaObject::HasTapeDescriptor() const {
  return dynamic_cast<NLTapeDescriptor*>(descriptor_.get()) != nullptr;
}

// ---- references ----

const omfUID_t& NLMediaObject::GetRefMobID() {
  // Fills in a missing id from the referred object, so that Write, which asks through here, can
  // store it.
  if (MobIDIsZero(refMobID_) && refObject_) refMobID_ = refObject_->GetMobID();
  return refMobID_;
}

NLMediaObject* NLMediaObject::GetRefMediaObject() {
  // Only an id without a pointer needs a search. A tape object ends the chain and answers with
  // what it holds.
  if (refObject_ || HasTapeDescriptor() || MobIDIsZero(refMobID_)) return refObject_;
  NLHeader* header = Header();
  if (!header) return nullptr;
  NLMediaObject* found = nullptr;
  // Where to look follows from the object's place in the chain: a file object wants its tape, a
  // master its file, and any other looks in the bins.
  if (HasFileDescriptor())
    found = header->FindTapeByMobID(refMobID_);
  else if (IsMaster())
    found = header->FindFileByMobID(refMobID_);
  else
    found = header->FindInBinsByMobID(refMobID_);
  // Without a header the answer was null, but an id that cannot be found is an error. An object
  // that refers to itself is refused too, since following it would never end.
  ModelCheck(found && found != this, kErrMediaObjectMissing);
  // Stores the pointer, so the search is not repeated, and hands the object to the track clips.
  CopyTracksFrom(found);
  return refObject_;
}

NLMediaObject* NLMediaObject::GetMaster() {
  NLMediaObject* object = this;
  // The depth limit is needed beside the test for a cycle, which only notices a return to the
  // first object: A to B to C to B never comes back to A.
  for (int depth = 0; object && depth < kMaxMediaReferenceDepth; ++depth) {
    if (object->IsMaster()) return object;
    object = object->GetRefMediaObject();
    if (object == this) break;  // a cycle
  }
  // Without a master the object answers for itself, so the result is never null but need not be a
  // master.
  return this;
}

NLMediaObject* NLMediaObject::GetMediaFileObject() {
  if (HasFileDescriptor()) return this;
  NLMediaObject* master = GetMaster();
  // May be null, and may lack a file descriptor when GetMaster found no master, so callers have to
  // test for both.
  return master ? master->GetRefMediaObject() : nullptr;
}

void NLMediaObject::CopyTracksFrom(NLMediaObject* ref) {
  // A null reference clears the pointer here and in the clips but leaves refMobID_, so the next
  // GetRefMediaObject can search again by the old id.
  refObject_ = ref;
  if (ref) refMobID_ = ref->GetMobID();
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (auto* clip = dynamic_cast<NLSourceClip*>(GetTrackComponent(i))) clip->SetMediaObject(ref);
}

// ---- the media ----

NLDigitalData* NLMediaObject::GetDigitalData() {
  // A descriptor ends the search even when it has no data: a tape descriptor answers null and its
  // reference is not followed.
  if (descriptor_) return HasFileDescriptor() ? descriptor_->GetDigitalData() : nullptr;
  ReferenceDepth depth;
  NLMediaObject* ref = depth.Ok() ? GetRefMediaObject() : nullptr;
  return ref ? ref->GetDigitalData() : nullptr;
}

NLDigitalData* NLMediaObject::GetPlayableData() {
  if (playCopyPending_) {
    // Cleared before the attempt, so a failed copy is not tried again on each call, and a call
    // made while copying does not start another.
    playCopyPending_ = false;
    try {
      AttachDigitalData();
    } catch (...) {
      // The copy is only faster to play: without it the media plays as it is.
    }
  }
  NLMediaDescriptor* media = GetPlayMedia();
  // As in GetDigitalData, a descriptor of another kind ends the search with null.
  if (media) return dynamic_cast<NLFileDescriptor*>(media) ? media->GetDigitalData() : nullptr;
  ReferenceDepth depth;
  NLMediaObject* ref = depth.Ok() ? GetRefMediaObject() : nullptr;
  return ref ? ref->GetPlayableData() : nullptr;
}

bool NLMediaObject::IsDummy() {
  NLDigitalData* data = GetDigitalData();
  return !data || data->IsPlaceholder();
}

int32_t NLMediaObject::GetMediaKind() {
  if (HasTapeDescriptor()) return 2;
  if (HasFileDescriptor()) {
    NLDigitalData* data = descriptor_->GetDigitalData();
    // Missing or placeholder media falls through to the reference, so such a file object answers 2
    // when its reference has a tape descriptor, and 4 when it has no reference.
    if (data && !data->IsPlaceholder()) return 1;
  }
  ReferenceDepth depth;
  NLMediaObject* ref = depth.Ok() ? GetRefMediaObject() : nullptr;
  return ref ? ref->GetMediaKind() : 4;
}

int32_t NLMediaObject::GetChannelKinds() const {
  // Gathers one bit for each track type found: tracks of types 1, 2 and 2 give 3, and other types
  // add nothing.
  int32_t kind = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    kind |= GetTrackType(i) == 1 ? 1 : GetTrackType(i) == 2 ? 2 : 0;
  return kind;
}

std::string NLMediaObject::GetTapeName() {
  if (auto* tape = dynamic_cast<NLTapeDescriptor*>(descriptor_.get())) return tape->GetName();
  ReferenceDepth depth;
  NLMediaObject* ref = depth.Ok() ? GetRefMediaObject() : nullptr;
  return ref ? ref->GetTapeName() : std::string();
}

bool NLMediaObject::GetMovieStart(int32_t* start) {
  NLMediaObject* file = GetMediaFileObject();
  if (!file || !file->HasFileDescriptor()) return false;
  NLDigitalData* data = file->descriptor_->GetDigitalData();
  if (!data || data->IsPlaceholder()) return false;
  int32_t first = 0, length = 0, num = 0, den = 0;
  // The rate is divided by below, so a movie that reports none counts as one whose start is
  // unknown.
  if (!data->GetSourceTimes(&first, &length, &num, &den) || num <= 0 || den <= 0) return false;
  // Counted as the file's range is (RefreshFromMedia), then in this rate.
  first = MediaConvert(first, EditRate{num, den}, file->GetEditRate());
  length = MediaConvert(length, EditRate{num, den}, file->GetEditRate());
  // Only a movie that holds the file's range places it: one whose times say
  // nothing of where the range lies keeps the range's start as its own.
  const int64_t from = file->GetPhysStart(), to = from + file->GetPhysLength();
  // A movie from 0 to 500 places a file range of 100 to 300, but not one of 450 to 600. The sums
  // are made in 64 bits so that they cannot overflow.
  if (from < first || to > int64_t(first) + length) return false;
  const EditRate fileRate = file->GetEditRate(), rate = GetEditRate();
  *start = EditRatesEqual(&fileRate, &rate) ? first : MediaConvert(first, fileRate, rate);
  return true;
}

// Objects with a file or tape descriptor keep their own range; any other
// takes its master's (cached on first use), and a master the range of the
// media it refers to, in its own rate.
int32_t NLMediaObject::PhysicalValue(bool start) {
  // The qualified calls read the stored values; plain GetPhysStart would come straight back to
  // this method.
  auto own = [&] { return start ? NLComponent::GetPhysStart() : NLComponent::GetPhysLength(); };
  auto of = [&](NLMediaObject* other) {
    return start ? other->GetPhysStart() : other->GetPhysLength();
  };
  if (descriptor_ && (HasFileDescriptor() || HasTapeDescriptor())) return own();
  ReferenceDepth depth;
  if (!depth.Ok()) return own();
  if (!IsMaster()) {
    bool& cached = start ? physStartCached_ : physLengthCached_;
    if (!cached) {
      // Set before the master is asked, so a chain that leads back here gets the stored value and
      // does not recurse.
      cached = true;
      NLMediaObject* master = GetMaster();
      // GetMaster answers this object when it finds none; the stored value then stands and is not
      // looked for again while the flag is set.
      if (master != this) {
        if (start)
          NLComponent::SetPhysStart(of(master));
        else
          NLComponent::SetPhysLength(of(master));
      }
    }
    return own();
  }
  NLMediaObject* ref = GetRefMediaObject();
  // Not cached, so a change to the referred media shows at once. A reference of 100 units at rate
  // 50 reads as 50 at rate 25.
  return ref ? MediaConvert(of(ref), ref->GetEditRate(), GetEditRate()) : own();
}

int32_t NLMediaObject::GetPhysStart() { return PhysicalValue(true); }
int32_t NLMediaObject::GetPhysLength() { return PhysicalValue(false); }

namespace {

// Where a frame asked for in another rate starts in `to`, when `to` is a
// clock that ticks several times a frame (a movie's time scale): the first
// tick at or after the frame's start. The nearest tick can fall just before
// the start, in the frame before it (29.97 frames counted in thousandths of
// a second start between two ticks). False for a rate of about one unit a
// frame, which counts the frames themselves (there the nearest unit is the
// frame), and for a rate that cannot be divided by.
bool FrameStartInRate(const TimeValue& time, const EditRate& to, int32_t* out) {
  if (time.rate.numerator <= 0 || time.rate.denominator <= 0 || to.numerator <= 0 ||
      to.denominator <= 0)
    return false;
  // The exact position is num / den. Frame 1 at 30000/1001 in a rate of 1000/1 gives 1001000 /
  // 30000, about 33.4, so the result is 34; tick 33 still belongs to frame 0.
  const int64_t num = int64_t(time.count) * to.numerator * time.rate.denominator;
  const int64_t den = int64_t(time.rate.numerator) * to.denominator;
  // Asks for at least two ticks a frame. From rate 25 to rate 30 this compares 30 with 50 and
  // leaves the time to the ordinary conversion.
  if (int64_t(to.numerator) * time.rate.denominator < 2 * den) return false;
  // Division truncates towards zero, which already rounds a negative value up, so one is added
  // only for a positive remainder.
  const int64_t q = num / den + (num % den > 0 ? 1 : 0);
  *out = int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
  return true;
}

bool IsPictureSelector(int16_t selector) {
  return selector == kSelectVideo || selector == kSelectPrepare || selector == kSelectRenderKind;
}

}  // namespace

void NLMediaObject::ConvertTimesToMaster(int16_t track, int16_t selector, int16_t* kind,
                                         intptr_t* out, TimeValue* time, TimeValue* duration,
                                         NLRequest* record) {
  // The ordinary conversion stands unless one of the special cases below replaces it.
  TimeValue t{ConvertToEditRate(*time), GetEditRate()};
  TimeValue d{duration ? ConvertToEditRate(*duration) : 0, GetEditRate()};
  // Pictures are asked for by the frames they start, and a run of them ends
  // where the frame after it starts.
  int32_t start = 0, end = 0;
  if (IsPictureSelector(selector) && FrameStartInRate(*time, GetEditRate(), &start)) {
    t.count = start;
    // The length is the distance between two converted starts, so runs that follow each other meet
    // without a gap or overlap. Frame 1 at 29.97 in thousandths runs from 34 to 67 and gets 33,
    // while frame 0 gets 34. A duration in another rate keeps its converted value.
    if (duration && duration->count != 0 && EditRatesEqual(&duration->rate, &time->rate) &&
        FrameStartInRate(TimeValue{int32_t(std::clamp<int64_t>(int64_t(time->count) + duration->count,
                                                                INT32_MIN, INT32_MAX)),
                                   time->rate},
                         GetEditRate(), &end))
      d.count = int32_t(std::clamp<int64_t>(int64_t(end) - start, INT32_MIN, INT32_MAX));
  }
  if (!descriptor_) {
    NLComponent* component = GetTrackComponent(track);
    ReferenceDepth depth;
    // Returns before the duration is written back, so the caller's values stay as they were.
    if (!component || !depth.Ok()) return;
    // The component is asked in times that count from its own start.
    t.count -= component->GetEffectiveStart();
    component->DispatchAtTime(selector, kind, out, &t, &d, record);
  } else if (HasFileDescriptor()) {
    if (NLDigitalData* data = descriptor_->GetDigitalData()) {
      // Times count from the movie's first frame, which may lie before
      // the range the clip covers (the handles of a capture).
      int32_t origin = 0;
      // When the movie does not say where the range lies, the range's own start is taken as its
      // first frame.
      if (!GetMovieStart(&origin)) origin = NLComponent::GetStart();
      const EditRate own = GetEditRate();
      if (selector == kSelectAudio && !EditRatesEqual(&time->rate, &own)) {
        // Sound is timed to its sample, not to this media's frames: asked
        // in another rate (a clip of the other standard), the times stay in
        // that rate, the origin brought to its nearest frame there as the
        // clip's own range does. Rounded to this media's frames, the sound
        // would start up to half of one of them off.
        t = *time;
        d = TimeValue{0, time->rate};
        if (duration) d.count = EditRatesEqual(&duration->rate, &time->rate)
                                    ? duration->count
                                    : MediaConvert(duration->count, duration->rate, time->rate);
        t.count -= MediaConvert(origin, own, time->rate);
      } else {
        t.count -= origin;
      }
      data->GetSample(selector, kind, out, &t, &d, record);
    }
  }
  // The rate comes back with the count and can differ from the one passed in, so the caller has to
  // read both. This also happens when the file has no data.
  if (duration) *duration = d;
}

// ---- changes that reach every track ----

void NLMediaObject::SetStart(int32_t start) {
  // The qualified call changes this object alone, and the loop then gives the same value to the
  // component of each track, so that group and tracks agree. SetLength, ChangeEditRate and SetName
  // work in the same way. A track may hold no component.
  NLComponent::SetStart(start);
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (NLComponent* c = GetTrackComponent(i)) c->SetStart(start);
}

void NLMediaObject::SetLength(const TimeValue& length) {
  NLComponent::SetLength(length);
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (NLComponent* c = GetTrackComponent(i)) c->SetLength(length);
}

void NLMediaObject::ChangeEditRate(const EditRate& rate) {
  NLComponent::ChangeEditRate(rate);
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (NLComponent* c = GetTrackComponent(i)) c->ChangeEditRate(rate);
}

void NLMediaObject::SetName(const char* name) {
  NLComponent::SetName(name);
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (NLComponent* c = GetTrackComponent(i)) c->SetName(name);
}

void NLMediaObject::SetAudioLevelOfAudioTracks(int32_t level) {
  // Only source clips lying directly on a track of type 2 are changed; other components there keep
  // their level.
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (auto* clip = dynamic_cast<NLSourceClip*>(GetTrackComponent(i));
        clip && GetTrackType(i) == 2)
      clip->SetAudioLevel(level);
}

// ---- making tracks, copies and placeholders ----

void NLMediaObject::BuildTracksFromMedia() {
  NLDigitalData* data = descriptor_ ? descriptor_->GetDigitalData() : nullptr;
  if (!data || data->IsPlaceholder()) return;
  // Picture tracks are added before sound tracks, the order Duplicate keeps too. A placeholder
  // never gets here, so missing media builds no tracks.
  if (int32_t pictures = data->HasPicture(); pictures > 0) AddTracks(pictures, 1);
  if (int32_t channels = data->GetAudioChannelCount(); channels > 0) AddTracks(channels, 2);
  if (CountTracks() > 0) CreateSubclip();
}

void NLMediaObject::CreateSubclip() {
  std::string name = GetName();
  for (int32_t i = 1; i <= CountTracks(); ++i) {
    // The clip is made without a media object, which CopyTracksFrom sets later where there is a
    // reference. It is handed over to the track below, and nothing here frees it.
    auto* clip = new NLSourceClip(GetEditRate(), name.c_str(), GetLengthCount(),
                                  NLComponent::GetStart(), nullptr, GetTrackType(i));
    // Clip i reads track i of the media, so the track numbers on both sides have to agree.
    clip->SetSourceTrack(int16_t(i));
    AddTrackForComponent(i, clip, true);
  }
}

std::unique_ptr<NLMediaObject> NLMediaObject::Duplicate(NLMediaObject* ref) {
  // The null descriptor means that no tracks are built from media, and the constructor gives the
  // copy a mob id of its own.
  auto copy = std::make_unique<NLMediaObject>(GetEditRate(), GetName().c_str(),
                                              NLComponent::GetStart(), GetLengthCount(), nullptr);
  copy->SetDropFrame(const_cast<NLMediaObject*>(this)->IsDropFrame());
  copy->AddTracks(CountTracksOfType(1), 1);
  copy->AddTracks(CountTracksOfType(2), 2);
  copy->CreateSubclip();
  NLMediaObject* target = ref ? ref : this;
  // Has to follow CreateSubclip, since it sets the media object on the clips that already exist.
  // Without a given reference the copy refers to this object.
  copy->CopyTracksFrom(target);
  if (target->IsMaster()) {
    copy->NLComponent::SetPhysStart(target->GetPhysStart());
    copy->NLComponent::SetPhysLength(target->GetPhysLength());
  }
  return copy;
}

void NLMediaObject::RefreshFromMedia() {
  NLDigitalData* data = HasFileDescriptor() ? descriptor_->GetDigitalData() : nullptr;
  int32_t start = 0, length = 0, num = 0, den = 0;
  // An object with a file takes the whole range of its movie, counted in its own rate, both as its
  // range and as its physical range.
  if (data && data->GetSourceTimes(&start, &length, &num, &den) && num > 0 && den > 0) {
    EditRate rate{num, den};
    start = MediaConvert(start, rate, GetEditRate());
    length = MediaConvert(length, rate, GetEditRate());
    SetStart(start);
    SetLengthCount(length);
    NLComponent::SetPhysStart(start);
    NLComponent::SetPhysLength(length);
  } else if (IsMaster() && !HasFileDescriptor()) {
    // A master keeps its range but is held inside its media: with media from 100 to 200, a range
    // of 80 to 150 becomes 100 to 150.
    int32_t physStart = GetPhysStart(), physEnd = physStart + GetPhysLength();
    int32_t s = std::clamp(NLComponent::GetStart(), physStart, physEnd);
    // Worked out before SetStart changes the start it is based on. The lower bound s keeps the
    // length from going negative.
    int32_t e = std::clamp(NLComponent::GetStart() + GetLengthCount(), s, physEnd);
    SetStart(s);
    SetLengthCount(e - s);
  }
}

void NLMediaObject::ReadDescriptor(int32_t width, int32_t height) {
  if (!HasFileDescriptor()) return;
  // Puts a dummy movie in place of the data; the record kept in the descriptor is not touched. The
  // kind is asked for before the data is replaced, so with no data yet it comes from the
  // reference.
  descriptor_->SetDigitalData(
      MediaEngine().NewDummyMovie(GetEditRate(), GetPhysLength(), GetMediaKind(), width, height));
}

void NLMediaObject::AttachDigitalData() {
  FSSpec spec;
  // Temporary files live in the user's cache folder.
  std::string folder = sys::UserCacheFolder();
  // Falls back on the system's temporary folder when the cache folder cannot be made.
  if (!sys::MakeUserFolder(folder)) folder = std::filesystem::temp_directory_path().string();
  MakeRandomFileSpec(folder.c_str(), "re proxy", "mov", &spec);
  std::string path = FSSpecPath(spec);
  // The file has to be complete when this returns, because it is opened straight away.
  long error = Capture().PostCompressClip(*this, path);
  ModelCheck(error == 0, error);
  std::unique_ptr<NLDigitalData> movie = MediaEngine().OpenMovieFile(path, &error);
  // An open that gives neither a movie nor an error is reported as a missing file.
  ModelCheck(movie != nullptr, error ? error : fnfErr);
  // Set only once the movie is open, so a failure above leaves the play media as it was.
  SetPlayMedia(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
}

void NLMediaObject::BuildThumbnail() {
  // The old picture goes first, so the object ends up without one when no new picture can be made.
  // That is no error, while a badge that cannot be drawn is.
  SetThumbnail(nullptr);
  // Opened media with sound tracks and no picture tracks gets a fixed picture, and its data is not
  // passed on.
  bool soundOnly = GetMediaKind() == 1 && CountTracksOfType(2) > 0 && CountTracksOfType(1) == 0;
  std::unique_ptr<NLThumbnail> picture =
      MediaEngine().NewThumbnail(soundOnly ? 19001 : 0, soundOnly ? nullptr : GetDigitalData(),
                                 TimeValue{GetPosterTime(), GetEditRate()});
  if (!picture) return;
  ModelCheck(MediaEngine().DrawBadge(*picture, IsMaster() ? 19002 : 19003), memFullErr);
  SetThumbnail(std::move(picture));
}

// ---- storage ----

void NLMediaObject::Read(NLHeader* context, omfObject_t object) {
  // Comes first, because resolving the reference further down needs the header.
  header_ = context;
  NLTrackGroup::Read(context, object);
  ModelCheck(omfsCompatReadMobID(object, &mobID_), kErrMediaObjectRead);
  // The reference is optional, and a zero id stands for none.
  if (!ReadPrivateUID(object, kMobjRefMobID, &refMobID_)) refMobID_ = omfUID_t{};
  omfObject_t media = nullptr;
  if (omfsCompatReadPhysicalMedia(object, &media) && media) {
    auto descriptor = CreateStoredObject<NLMediaDescriptor>(context, media, kErrMediaObjectRead);
    descriptor->SetOwner(this);
    descriptor->Read(context, media);
    descriptor_ = std::move(descriptor);
    if (HasFileDescriptor() && !descriptor_->GetDigitalData()) {
      // Resolved before the dummy is made, since the dummy's kind can come from the referred
      // object. That object has to be findable in the header by now.
      if (!MobIDIsZero(refMobID_) && Header())
        ModelCheck(GetRefMediaObject() != nullptr, kErrMediaObjectMissing);
      int32_t width = 0, height = 0;
      if (context) context->GetFrameSize(&width, &height);
      ReadDescriptor(width, height);
    }
  }
  omfObject_t play = nullptr;
  if (ReadPrivateObjRef(object, kMobjPlayMed, &play) && play) {
    auto descriptor = CreateStoredObject<NLMediaDescriptor>(context, play, kErrMediaObjectRead);
    // Has to be set before Read, which takes its mode from the descriptor: a play copy is then
    // kept only if it can be relinked without a search.
    if (auto* movie = dynamic_cast<NLQuickTimeDescriptor*>(descriptor.get())) movie->SetOpenMode(2);
    descriptor->SetOwner(this);
    descriptor->Read(context, play);
    SetPlayMedia(std::move(descriptor));
  }
  if (HasFileDescriptor()) {
    // From here on a remaining play descriptor is sure to have data, which the DeleteFile call
    // below relies on.
    if (playMedia_ && !playMedia_->GetDigitalData()) playMedia_.reset();
    NLDigitalData* main = descriptor_->GetDigitalData();
    if (playMedia_ && main && main->IsPlaceholder())
      playMedia_->GetDigitalData()->DeleteFile(false);
    // A play copy is a long re-compression: loading only notes that one is
    // wanted, and the first use of the media makes it.
    NLModelDocument* document = GetCurrentDocument();
    if (!playMedia_ && ::GetMediaStatus(main) == 7 && document && document->WantsPlayCopies())
      playCopyPending_ = true;
  }
  // Values that are absent read as 0, and Write leaves out a 0 in turn.
  if (!omfsCompatReadUsageCode(object, &usageCode_)) usageCode_ = 0;
  if (!ReadPrivateInt32(object, kMobjDigSpecs, &digSpecs_)) digSpecs_ = 0;
}

void NLMediaObject::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "MOBJ");
  ModelCheck(*object != nullptr, kErrMediaObjectWrite);
  bool ok = omfsCompatWriteMobID(*object, &mobID_);
  // Asked through the method and not the field, so a reference known only by its pointer is stored
  // too.
  const omfUID_t& ref = GetRefMobID();
  if (ok && !MobIDIsZero(ref)) ok = WritePrivateUID(*object, kMobjRefMobID, &ref);
  ModelCheck(ok, kErrMediaObjectWrite);
  if (descriptor_) {
    omfObject_t media = nullptr;
    // Passing a null object lets the descriptor create one of its own class, which Read needs to
    // make the right type again.
    descriptor_->Write(file, &media);
    ModelCheck(media && omfsCompatWritePhysicalMedia(*object, media), kErrMediaObjectWrite);
  }
  if (playMedia_) {
    omfObject_t play = nullptr;
    playMedia_->Write(file, &play);
    ModelCheck(play && WritePrivateObjRef(*object, kMobjPlayMed, play), kErrMediaObjectWrite);
  }
  if (usageCode_ != 0)
    ModelCheck(omfsCompatWriteUsageCode(*object, &usageCode_), kErrMediaObjectWrite);
  if (digSpecs_ != 0)
    ModelCheck(WritePrivateInt32(*object, kMobjDigSpecs, digSpecs_), kErrMediaObjectWrite);
  WriteGroupPart(file, object);
}

bool NLMediaObject::IsAttached() {
  NLModelDocument* document = GetDocument();
  // An object without a document, or whose document has no header, counts as not attached.
  NLHeader* header = document ? document->GetHeader() : nullptr;
  return header && header->ContainsMediaObject(this);
}

// ---- making media objects ----

std::unique_ptr<NLMediaDescriptor> NewDescriptorForDigitalData(std::unique_ptr<NLDigitalData> data) {
  // Null data and any other class give no descriptor, and a movie handed in is then released on
  // return. NewMediaObjectForMovie in that case makes an object without descriptor or tracks.
  switch (data ? data->GetMovieClass() : NLMovieClass::kOther) {
    case NLMovieClass::kCompositionMovie:
      return std::make_unique<NLCompMovieDescriptor>(std::move(data));
    case NLMovieClass::kMovie:
      return std::make_unique<NLQuickTimeDescriptor>(std::move(data));
    default:
      return nullptr;
  }
}

std::unique_ptr<NLMediaDescriptor> NewTapeDescriptor(const char* name) {
  return std::make_unique<NLTapeDescriptor>(name);
}

std::unique_ptr<NLMediaObject> NewMediaObjectForMovie(std::unique_ptr<NLDigitalData> movie,
                                                      const EditRate& rate, int32_t start,
                                                      int32_t length, const char* name) {
  auto media = std::make_unique<NLMediaObject>(rate, name, start, length,
                                               NewDescriptorForDigitalData(std::move(movie)));
  // The stored range has to be set here, since PhysicalValue answers from it for an object with a
  // file descriptor.
  media->NLComponent::SetPhysStart(start);
  media->NLComponent::SetPhysLength(length);
  return media;
}

std::unique_ptr<NLMediaObject> NewMediaObjectForFile(const EditRate& rate, bool dropFrame,
                                                     const char* tapeName) {
  // The result has a tape descriptor, not a file, and the tape's name also becomes the object's
  // name. Its range is empty, at 0 with length 0.
  auto media = std::make_unique<NLMediaObject>(rate, tapeName, 0, 0, NewTapeDescriptor(tapeName));
  media->SetDropFrame(dropFrame);
  return media;
}
