#pragma once
// Questions about a whole composition or about the kind of a component.
#include <cstdint>

class NLComponent;
class NLNInputFilter;
class NLTrackGroup;

// Kind 1: what a media track holds; kind 2: what an effect row holds.
bool AcceptsOnTrackKind(const NLComponent* component, int kind);
// A source clip in the range whose master media is missing. from/to of -1:
// from the first / to the last component.
bool HasOfflineMedia(NLTrackGroup* group, int32_t from, int32_t to, bool skipVideo, bool skipAudio,
                     bool includeAllTracks);
// Any source clip from `from` to the end of each selected track; `to` only
// makes an empty range answer false.
bool HasSourceClipsFrom(NLTrackGroup* group, int32_t from, int32_t to, bool skipVideo,
                        bool skipAudio, bool includeAllTracks);
// Exactly one video track is monitored; with repair, the first one.
bool EnsureOneMonitoredVideoTrack(NLTrackGroup* group, bool repair);
// Rows of the composition's tracks that count at another TV rate than the
// composition (30 or 29.97 a second in a 25 a second sequence, or the
// reverse; older saves of PAL sequences made their tracks at 30/1, older
// saves of 29.97 sequences theirs at 30/1 too) are brought to the
// composition's rate with everything on them, converted by time so that
// each item stays where it played. Rates of no TV standard are left as
// they are. True when it changed anything.
bool RepairTrackRates(NLNInputFilter& composition);
// What a component times but does not count (an effect's key frames, the
// component's markers) counted in `rate` instead of the component's own.
// Call it before the component's own ChangeEditRate.
void BringTimesToRate(NLComponent* component, const EditRate& rate);
