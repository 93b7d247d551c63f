#pragma once
// Questions about a whole composition or about the kind of a component.
#include <cstdint>

class NLComponent;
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
