#pragma once
// Time helpers shared by the model, the editors and the renderer: counts of
// components in the time of their movies, the sync offset of clips against
// the video of the same source, and three-point edits.
#include <cstdint>
#include <memory>

class NLComponent;
class NLDigitalData;
class NLMediaObject;
class NLSourceClip;
class NLTrackGroup;

// A count in the component's rate in the movie's time scale, and back.
int32_t ComponentTimeToMovieTime(const NLComponent* component, const NLDigitalData& movie,
                                 int32_t count);
int32_t MovieTimeToComponentTime(const NLDigitalData& movie, const NLComponent* component,
                                 int32_t count);
// A count of the media object in the time of its media, which starts at
// the movie's first frame (before the master's range when the movie holds
// handles); false without media.
bool MediaObjectTimeToMovieTime(NLMediaObject* media, int32_t count, int32_t* out);
// The clip's Start and end in the time of its media; false without media.
bool ClipRangeToMovieTime(NLSourceClip* clip, int32_t* start, int32_t* end);
// The same counted in units of `scale` (a sound track's sample rate, say)
// rather than the movie's; false without media or a scale.
bool ClipRangeToScale(NLSourceClip* clip, int32_t scale, int32_t* start, int32_t* end);
// The media of a subclip alone (the caller owns it); null when none is made.
std::unique_ptr<NLDigitalData> ApplySubclipRange(NLMediaObject* media);

// The sync offset (start in the sequence minus effective start) of the
// second component minus that of the first. Both are taken in the first
// component's rate, so components of different rates compare correctly.
int32_t GetSyncOffsetDifference(NLComponent* first, NLComponent* second);

// Three-point edit: fills the one missing mark of four (-1 marks an unset
// one). Answers 0, kErrSourceOutsideMedia or kErrRecordBeforeStart.
long ResolveThreePointEdit(int32_t* sourceIn, int32_t* sourceOut, int32_t sourceStartLimit,
                           int32_t sourceEndLimit, int32_t* recordIn, int32_t* recordOut,
                           int32_t defaultRecordIn, int32_t recordStartLimit);

// The smallest sync offset (by magnitude; the earlier on a tie) of the
// component against a clip of the same source on the video tracks of the
// composition, or only on track `trackNumber` with oneTrack. False, and
// 0x7FFFFFFF, when no video track holds such a clip.
bool GetSourceTimeAtSequenceTime(NLTrackGroup* composition, NLComponent* component, int32_t* offset,
                                 bool oneTrack, int32_t trackNumber);

// Gives each track of `source` the number of the track of the same type and
// ordinal in `target` (1 when the target has none).
void AssignTrackNumbersByType(NLTrackGroup* target, NLTrackGroup* source);

// Message 19002 ("look for missing media?"): true for yes.
bool AskYesNo19002();
