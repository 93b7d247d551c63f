// The user data that ties the tracks of a composition's movie to the
// model's super tracks: 'SUTR' (an id of the live super track, good while
// the program runs) and 'nltn' (the super track's number, which survives
// saving). Both hold one 4-byte value.
#include <cstring>
#include <vector>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "model/NLSuperTrack.h"
#include "model/SuperTrackIds.h"
#include "toolbox/ByteOrder.h"

namespace {

// The bytes of the first item of the type; false when there is none.
bool ReadItem(Track track, OSType type, std::vector<uint8_t>* bytes) {
  UserData ud = GetTrackUserData(track);
  FailMoviesError();
  if (CountUserDataType(ud, type) == 0) return false;
  Handle h = NewHandle(0);
  FailIfNull(h);
  const OSErr err = GetUserData(ud, h, type, 1);
  if (err == noErr) bytes->assign(*h, *h + GetHandleSize(h));
  DisposeHandle(h);
  FailIfError(err);
  return true;
}

// Replaces the first item of the type with `bytes`.
void WriteItem(Track track, OSType type, const uint8_t (&bytes)[4]) {
  UserData ud = GetTrackUserData(track);
  FailMoviesError();
  if (CountUserDataType(ud, type) > 0) FailIfError(RemoveUserData(ud, type, 1));
  Handle h = NewHandle(4);
  FailIfNull(h);
  std::memcpy(*h, bytes, 4);
  const OSErr err = AddUserData(ud, h, type);
  DisposeHandle(h);
  FailIfError(err);
}

void RemoveFirstItem(Track track, OSType type) {
  UserData ud = GetTrackUserData(track);
  FailMoviesError();
  if (CountUserDataType(ud, type) > 0) FailIfError(RemoveUserData(ud, type, 1));
}

template <typename Fn>
void ForEachTrack(Movie movie, Fn fn) {
  const long count = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    FailMoviesError();
    if (fn(track, i)) return;
  }
}

}  // namespace

uint32_t SuperTrackId(NLSuperTrack* superTrack) { return SuperTrackIdOf(superTrack); }
NLSuperTrack* SuperTrackForId(uint32_t id) { return SuperTrackOfId(id); }

NLSuperTrack* GetTrackSuperTrack(Track track) {
  std::vector<uint8_t> bytes;
  if (!ReadItem(track, kSuperTrackUserDataType, &bytes) || bytes.size() != 4) return nullptr;
  return SuperTrackOfId(toolbox::ReadU32BE(bytes.data()));
}

void SetTrackSuperTrack(Track track, NLSuperTrack* superTrack) {
  uint8_t bytes[4];
  toolbox::WriteU32BE(bytes, SuperTrackIdOf(superTrack));
  WriteItem(track, kSuperTrackUserDataType, bytes);
}

void RemoveTrackSuperTrack(Track track) { RemoveFirstItem(track, kSuperTrackUserDataType); }

void RemoveAllTrackSuperTracks(Movie movie) {
  ForEachTrack(movie, [](Track t, long) {
    RemoveTrackSuperTrack(t);
    return false;
  });
}

Track FindTrackForSuperTrack(Movie movie, NLSuperTrack* superTrack) {
  if (!superTrack) return nullptr;
  Track found = nullptr;
  ForEachTrack(movie, [&](Track t, long) {
    if (GetTrackSuperTrack(t) == superTrack) found = t;
    return found != nullptr;
  });
  return found;
}

long GetTrackSuperTrackNumber(Track track) {
  NLSuperTrack* superTrack = GetTrackSuperTrack(track);
  if (!superTrack || !superTrack->GetOwner()) return -1;
  return superTrack->GetTrackIndex();
}

Track FindTrackBySuperTrackNumber(Movie movie, long number, long* index) {
  if (index) *index = -1;
  Track found = nullptr;
  ForEachTrack(movie, [&](Track t, long i) {
    if (GetTrackSuperTrackNumber(t) != number) return false;
    found = t;
    if (index) *index = i;
    return true;
  });
  return found;
}

uint8_t GetTrackNltnFlag(Track track) {
  std::vector<uint8_t> bytes;
  if (!ReadItem(track, kSuperTrackNumberUserDataType, &bytes) || bytes.empty()) return 0;
  return bytes[0];
}

// Least significant byte first, as stored movies have always had it: the
// first byte, which readers look at, is the number itself.
void SetTrackNltnValue(Track track, long value) {
  const uint32_t v = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteItem(track, kSuperTrackNumberUserDataType, bytes);
}

void StoreSuperTrackNumbers(Movie movie) {
  ForEachTrack(movie, [](Track t, long) {
    SetTrackNltnValue(t, GetTrackSuperTrackNumber(t));
    return false;
  });
}

void RemoveAllNltn(Movie movie) {
  ForEachTrack(movie, [](Track t, long) {
    RemoveFirstItem(t, kSuperTrackNumberUserDataType);
    return false;
  });
}
