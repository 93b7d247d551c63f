/*
 * Converts times between the counts of clips, media objects and movies, and works out edit points,
 * sync offsets and track numbers from them. A clip's count goes to its media object's rate, has
 * the movie's origin taken off, and only then goes to the movie's time scale. The functions keep
 * no state of their own; movie scales, new movies and the question to the user come from the
 * installed services, so their results depend on which engine and shell are in place.
 */
#include "model/ModelUtilities.h"

#include "foundation/TimeValue.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrackGroup.h"
#include "model/ObjectFactory.h"

#include <cstdlib>

namespace {
// Equal rates skip the conversion, so such a count comes back exactly as it went in.
int32_t Convert(int32_t count, const EditRate& from, const EditRate& to) {
  TimeValue value{count, from};
  if (!EditRatesEqual(&from, &to)) ConvertTimeRate(&value, &to);
  return value.count;
}
// Expresses the movie's units as a rate of that many a second, so movie time can pass through the
// same conversion as edit counts: a scale of 600 becomes 600/1.
EditRate ScaleOf(const NLDigitalData& movie) {
  return EditRate{MediaEngine().GetTimeScale(movie), 1};
}
// Where the movie's first frame stands among the media object's counts:
// the movie's own start (a capture's handles lie before the clip's range),
// else the start of the master's range.
int32_t MovieOrigin(NLMediaObject* media) {
  // Used only when GetMovieStart returns true. Otherwise the media object must have a master,
  // which is read without a null test.
  int32_t origin = 0;
  return media->GetMovieStart(&origin) ? origin : media->GetMaster()->GetPhysStart();
}
}  // namespace

// A pure change of rate with no origin taken off: 50 frames at 25 a second become 1200 units at
// scale 600. MovieTimeToComponentTime goes the other way.
int32_t ComponentTimeToMovieTime(const NLComponent* component, const NLDigitalData& movie,
                                 int32_t count) {
  return Convert(count, component->GetEditRate(), ScaleOf(movie));
}

int32_t MovieTimeToComponentTime(const NLDigitalData& movie, const NLComponent* component,
                                 int32_t count) {
  return Convert(count, ScaleOf(movie), component->GetEditRate());
}

// The origin is subtracted while both counts are still in the media's rate. With origin 100, count
// 150 at 25 frames a second is 50 frames in, or 1200 units at scale 600. Without media or data it
// returns false and leaves the output unwritten.
bool MediaObjectTimeToMovieTime(NLMediaObject* media, int32_t count, int32_t* out) {
  NLDigitalData* data = media ? media->GetDigitalData() : nullptr;
  if (!data) return false;
  *out = Convert(count - MovieOrigin(media), media->GetEditRate(), ScaleOf(*data));
  return true;
}

bool ClipRangeToMovieTime(NLSourceClip* clip, int32_t* start, int32_t* end) {
  NLMediaObject* media = clip->GetMediaObject();
  if (!media) return false;
  // The clip counts in its own rate (a clip placed in a sequence counts in
  // the sequence's), the media object in the rate of its media.
  auto inMedia = [&](int32_t count) {
    // The movie's origin is counted in the media's rate, so the clip's count must be brought to
    // that rate before the origin can be taken off.
    return Convert(count, clip->GetEditRate(), media->GetEditRate());
  };
  // The end is start plus length, converted as one count. A clip at 10 of length 5 thus ends on
  // the same unit where a clip of the same media and rate starting at 15 begins.
  return MediaObjectTimeToMovieTime(media, inMedia(clip->GetStart()), start) &&
         MediaObjectTimeToMovieTime(media, inMedia(clip->GetStart() + clip->GetLengthCount()),
                                    end);
}

bool ClipRangeToScale(NLSourceClip* clip, int32_t scale, int32_t* start, int32_t* end) {
  NLMediaObject* media = clip->GetMediaObject();
  if (!media || scale <= 0) return false;
  // The media's start goes into the clip's count first, to its nearest
  // frame there: a clip deep into a tape, counted in a rate a little off
  // its media's, then starts where its media does rather than before it.
  // Each end then goes to the scale at once: rounded once, to its unit.
  const EditRate& rate = clip->GetEditRate();
  // With equal rates, origin 100 and a clip at 130 of length 30, the counts sent on to the scale
  // are 30 and 60.
  const int32_t mediaStart = Convert(MovieOrigin(media), media->GetEditRate(), rate);
  *start = CountInSoundScale(clip->GetStart() - mediaStart, rate, scale);
  *end = CountInSoundScale(clip->GetStart() + clip->GetLengthCount() - mediaStart, rate, scale);
  return true;
}

std::unique_ptr<NLDigitalData> ApplySubclipRange(NLMediaObject* media) {
  NLDigitalData* data = media ? media->GetPlayableData() : nullptr;
  if (!data) return nullptr;
  // The range is counted from the movie's first frame: a physical start of 120 in a movie that
  // starts at 100 skips 20 frames. The result may be null, as the default engine makes no movie.
  TimeValue start{media->GetPhysStart() - MovieOrigin(media), media->GetEditRate()};
  TimeValue length{media->GetPhysLength(), media->GetEditRate()};
  return MediaEngine().NewFromRange(*data, start, length);
}

// A component's offset is its sequence start less its effective start, and the result is the
// second's offset minus the first's, in the first's rate. Offsets 100 - 20 = 80 and 150 - 65 = 85
// give 5; equal offsets give 0. Swapping the arguments changes the sign and possibly the rate.
int32_t GetSyncOffsetDifference(NLComponent* first, NLComponent* second) {
  auto offset = [](NLComponent* component, const EditRate& rate) {
    int32_t start = 0, end = 0;
    component->GetExtentInSequence(&start, &end);
    TimeValue value{start - component->GetEffectiveStart(), component->GetEditRate()};
    if (!EditRatesEqual(&value.rate, &rate)) ConvertTimeRate(&value, &rate);
    return value.count;
  };
  const EditRate& rate = first->GetEditRate();
  return offset(second, rate) - offset(first, rate);
}

// Works in two steps, with -1 marking an unset point. The first block fills in defaults until one
// point is left open; the second derives that point so that source and record last equally long.
// The points are changed in place, also when an error is returned.
long ResolveThreePointEdit(int32_t* sIn, int32_t* sOut, int32_t sStart, int32_t sEnd, int32_t* rIn,
                           int32_t* rOut, int32_t defaultRecordIn, int32_t rStart) {
  const int32_t unset = -1;
  if (*sIn != unset && *sOut == unset) {
    if (*rIn == unset) {
      *sOut = sEnd;
      if (*rOut == unset) *rIn = defaultRecordIn;
    } else if (*rOut == unset) {
      *sOut = sEnd;
    }
  } else if (*sIn != unset && *sOut != unset) {
    // With all four points set, the record range wins: the source out is cleared here and worked
    // out again below.
    if (*rIn == unset && *rOut == unset)
      *rIn = defaultRecordIn;
    else if (*rIn != unset && *rOut != unset)
      *sOut = unset;
  } else if (*sIn == unset && *sOut == unset) {
    // With both record points set, the source out stays open, so the record length decides how
    // much is used from the source's start.
    if (*rIn != unset) {
      *sIn = sStart;
      if (*rOut == unset) *sOut = sEnd;
    } else if (*rOut != unset) {
      *sIn = sStart;
      *sOut = sEnd;
    } else {
      *rIn = defaultRecordIn;
      *sIn = sStart;
      *sOut = sEnd;
    }
  } else {  // source in unset, source out set
    if (*rIn == unset) {
      *sIn = sStart;
      if (*rOut == unset) *rIn = defaultRecordIn;
    } else if (*rOut == unset) {
      *sIn = sStart;
    }
  }
  // Counts back from the source out: out 90 with record 10 to 40 gives in 60. It fails if that
  // lies before the source's start.
  if (*sIn == unset) {
    *sIn = *rIn - *rOut + *sOut;
    if (*sIn < sStart) return kErrSourceOutsideMedia;
  } else if (*sOut == unset) {
    *sOut = *rOut - *rIn + *sIn;
    // Source in 20 with record 100 to 150 gives out 70, which fails when the source ends at 60.
    if (*sOut > sEnd) return kErrSourceOutsideMedia;
  } else if (*rIn != unset) {
    // Source 20 to 70 recorded at 100 ends at 150.
    if (*rOut == unset) *rOut = *rIn - *sIn + *sOut;
  } else {
    *rIn = *rOut - *sOut + *sIn;
    // Reached when only the record out was given: out 200 with source 50 to 80 puts the record in
    // at 170, which may not fall before the record start.
    if (*rIn < rStart) return kErrRecordBeforeStart;
  }
  return 0;
}

// Looks through the tracks for clips with the same source ID that overlap the component's extent,
// and gives the smallest sync offset among them. When none is found it returns false, with the
// offset left at 0x7FFFFFFF.
bool GetSourceTimeAtSequenceTime(NLTrackGroup* composition, NLComponent* component, int32_t* offset,
                                 bool oneTrack, int32_t trackNumber) {
  constexpr int32_t kNone = 0x7FFFFFFF;
  *offset = kNone;
  NLComponent* reference = component;
  // The ID is read from the clip inside an attribute filter, while the extent and offset are still
  // measured on the component itself.
  if (auto* attribute = dynamic_cast<NLAttributeFilter*>(component))
    reference = attribute->GetFirstTrackComponent();
  auto* referenceClip = dynamic_cast<NLSourceClip*>(reference);
  if (!referenceClip) return false;
  const omfUID_t id = referenceClip->GetSourceID();
  int32_t s = 0, e = 0;
  component->GetExtentInSequence(&s, &e);
  int32_t first = oneTrack ? trackNumber : 1;
  int32_t last = oneTrack ? trackNumber : composition->CountTracks();
  for (int32_t i = first; i <= last; ++i) {
    auto* super = dynamic_cast<NLSuperTrack*>(composition->GetTrack(i));
    if (!super || super->GetType() != 1 || !super->GetMediaTrack()) continue;
    NLMediaTrack* track = super->GetMediaTrack();
    int32_t p0 = 0, p1 = 0;
    if (!track->GetComponentAtTimeEx(s, nullptr, &p0) || p0 <= 0) continue;
    // When the extent runs past the track's end, the search goes on to its last component.
    if (!track->GetComponentAtTimeEx(e, nullptr, &p1)) p1 = track->CountComponents();
    for (int32_t j = p0; j <= p1; ++j) {
      NLComponent* candidate = track->GetNthComponent(j);
      NLSourceClip* clip = dynamic_cast<NLSourceClip*>(candidate);
      // Only a filter at play rate 1.0 counts, since at another speed the distance between source
      // and sequence time changes along the clip.
      if (auto* attribute = dynamic_cast<NLAttributeFilter*>(candidate))
        clip = attribute->GetPlayRate() == 1.0f ? attribute->GetSourceClipInput() : nullptr;
      if (!clip || clip->GetType() != 1 || !MobIDsEqual(clip->GetSourceID(), id)) continue;
      int32_t d = GetSyncOffsetDifference(candidate, component);
      // Widening to 64 bits keeps the absolute value of the lowest 32-bit number from overflowing.
      // The strict comparison keeps the first of two equal distances, so -3 followed by 3 stays
      // -3.
      if (std::abs(int64_t(d)) < std::abs(int64_t(*offset))) *offset = d;
    }
  }
  return *offset != kNone;
}

// The numbers are written to the source's tracks; the target is only asked which number answers to
// each track's ordinal and type.
void AssignTrackNumbersByType(NLTrackGroup* target, NLTrackGroup* source) {
  for (int32_t i = 1; i <= source->CountTracks(); ++i) {
    int32_t ordinal = 0;
    uint16_t type = 0;
    source->TracksHaveSameType(i, &ordinal, &type);
    source->GetTrack(i)->SetTrackNumber(target->GetTypeOrdinal(ordinal, type));
  }
}

// With the default shell the answer is always no.
bool AskYesNo19002() { return Shell().AskYesNo(19002); }
