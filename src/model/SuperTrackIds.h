#pragma once
// Small numbers that stand for live super tracks, for places that can hold
// only 32 bits (a movie track's user data): an id is made on first use,
// never reused, and forgotten when its super track is destroyed, so an old
// id maps to no super track rather than to freed memory.
#include <cstdint>

class NLSuperTrack;

// The super track's id (made on first use); 0 for null.
uint32_t SuperTrackIdOf(const NLSuperTrack* superTrack);
// The live super track of an id; null for 0, an unknown or a stale id.
NLSuperTrack* SuperTrackOfId(uint32_t id);
// Called by the super track's destructor.
void ForgetSuperTrackId(const NLSuperTrack* superTrack);
