// Edit lists: inserting media and segments of other tracks, empty time,
// deleting and scaling segments, mapping track time to media time, the next
// interesting time, and the movie-level edits built on them. A change
// replaces the run of edits over the time it touches with new pieces, in
// place: the edits before that time are not copied, and the place is found
// from whichever end of the list is nearer, so that work at the end of a
// long track (as a track is built) costs what it changes, not the list.
#include <algorithm>

#include "movie/MovieModel.h"
#include "movie/SoundExport.h"

using namespace movie;

namespace {

// Track time (relative to the edit's start) at which media time `m` of the
// edit begins to show (rounded up).
int64_t TrackAdvance(const TrackRecord* t, const Edit& e, int64_t mediaOffset) {
  if (e.rate <= 0 || !t->media) return 0;
  const __int128 num = __int128(mediaOffset) * t->movie->timeScale * 65536;
  const __int128 den = __int128(e.rate) * t->media->timeScale;
  return ClampTime((num + den - 1) / den);
}

// Adjacent empty stretches become one; nothing of zero length is kept.
void Tidy(std::vector<Edit>& edits) {
  std::vector<Edit> out;
  for (const Edit& e : edits) {
    if (e.duration <= 0) continue;
    if (!out.empty() && e.mediaTime < 0 && out.back().mediaTime < 0) {
      out.back().duration += e.duration;
    } else {
      out.push_back(e);
    }
  }
  edits.swap(out);
}

bool KnownTidy(const TrackRecord* t) {
  return t->tidyStamp == t->editsStamp && t->tidyEdits == t->edits.size();
}

// After a change that left the list tidy.
void Changed(TrackRecord* t) {
  TouchEdits(t);
  MarkChanged(t->movie);
  t->tidyStamp = t->editsStamp;
  t->tidyEdits = t->edits.size();
}

// The same when its duration is known.
void Changed(TrackRecord* t, int64_t duration) {
  Changed(t);
  t->durationCache = duration;
  t->durationStamp = t->editsStamp;
  t->durationEdits = t->edits.size();
}

// In a tidy list: the first edit that ends after `time` (edits.size() when
// none does) and its start. Walks from the nearer end.
size_t FirstEndingAfter(const TrackRecord* t, int64_t time, int64_t total, int64_t* start) {
  const std::vector<Edit>& edits = t->edits;
  if (time >= total) {
    *start = total;
    return edits.size();
  }
  if (time < total - time) {
    int64_t s = 0;
    size_t i = 0;
    while (i < edits.size() && s + edits[i].duration <= time) s += edits[i++].duration;
    *start = s;
    return i;
  }
  int64_t s = total;
  size_t i = edits.size();
  while (i > 0 && s - edits[i - 1].duration > time) s -= edits[--i].duration;
  // Edits i-1 ends after time: it holds it.
  if (i > 0) s -= edits[--i].duration;
  *start = s;
  return i;
}

// Edit `e` (starting at `s`) cut to [a, b) of track time.
Edit Piece(const TrackRecord* t, const Edit& e, int64_t s, int64_t a, int64_t b) {
  Edit piece = e;
  piece.duration = b - a;
  if (e.mediaTime >= 0) piece.mediaTime = e.mediaTime + MediaAdvance(t, e, a - s);
  return piece;
}

// In a tidy list of total length `total`: the edits over [from, to) are
// replaced by `pieces` (from <= total; to may lie beyond the end); a gap
// between the end and `from` is none. Only the seams are tidied.
void Replace(TrackRecord* t, int64_t from, int64_t to, int64_t total, std::vector<Edit> pieces) {
  std::vector<Edit>& edits = t->edits;
  int64_t s = 0, sj = 0;
  const size_t i = FirstEndingAfter(t, from, total, &s);
  const size_t j = to >= total ? edits.size() : FirstEndingAfter(t, to, total, &sj);
  // What is kept of the first and last edits touched.
  std::vector<Edit> run;
  run.reserve(pieces.size() + 4);
  if (i < edits.size() && s < from) run.push_back(Piece(t, edits[i], s, s, from));
  run.insert(run.end(), pieces.begin(), pieces.end());
  size_t last = j;
  if (j < edits.size() && sj < to) {
    run.push_back(Piece(t, edits[j], sj, to, sj + edits[j].duration));
    last = j + 1;
  }
  __int128 added = 0;
  for (const Edit& e : pieces) added += e.duration;
  // The seams: the edit before the run and the one after it take part.
  const size_t first = i > 0 ? i - 1 : 0;
  if (i > 0) run.insert(run.begin(), edits[i - 1]);
  if (last < edits.size()) run.push_back(edits[last]);
  const size_t end = last < edits.size() ? last + 1 : last;
  Tidy(run);
  const size_t common = std::min(run.size(), end - first);
  std::copy(run.begin(), run.begin() + common, edits.begin() + first);
  if (run.size() > common)
    edits.insert(edits.begin() + first + common, run.begin() + common, run.end());
  else
    edits.erase(edits.begin() + first + common, edits.begin() + end);
  Changed(t, ClampTime(__int128(total) - (to - from) + added));
}

// Puts `pieces` into the track at `at` (empty time fills a gap before it).
void Splice(TrackRecord* t, int64_t at, const std::vector<Edit>& pieces) {
  const int64_t duration = TrackDuration(t);
  if (at >= duration) {
    // At the end nothing the track holds moves: the pieces are appended
    // (tidied among themselves and with the last edit), so a track built
    // front to back costs its length, not its square.
    const bool tidy = KnownTidy(t) || t->edits.empty();
    std::vector<Edit> tail;
    int64_t popped = 0;
    if (!t->edits.empty() && t->edits.back().mediaTime < 0) {
      tail.push_back(t->edits.back());
      popped = t->edits.back().duration;
      t->edits.pop_back();
    }
    if (at > duration) tail.push_back({at - duration, -1, fixed1});
    tail.insert(tail.end(), pieces.begin(), pieces.end());
    Tidy(tail);
    __int128 grown = 0;
    for (const Edit& e : tail) grown += e.duration;
    t->edits.insert(t->edits.end(), tail.begin(), tail.end());
    TouchEdits(t);
    MarkChanged(t->movie);
    // The new duration is known without summing the list again.
    t->durationCache = ClampTime(__int128(duration) - popped + grown);
    t->durationStamp = t->editsStamp;
    t->durationEdits = t->edits.size();
    if (tidy) {
      t->tidyStamp = t->editsStamp;
      t->tidyEdits = t->edits.size();
    }
    return;
  }
  if (KnownTidy(t)) {
    Replace(t, at, at, duration, pieces);
    return;
  }
  std::vector<Edit> edits = SliceEdits(t, 0, std::min(at, duration));
  if (at > duration) edits.push_back({at - duration, -1, fixed1});
  edits.insert(edits.end(), pieces.begin(), pieces.end());
  if (at < duration) {
    const std::vector<Edit> rest = SliceEdits(t, at, duration);
    edits.insert(edits.end(), rest.begin(), rest.end());
  }
  Tidy(edits);
  t->edits.swap(edits);
  Changed(t);
}

// Durations from one movie's scale to another's, keeping running sums.
void RescaleDurations(std::vector<Edit>& pieces, int64_t to, int64_t from) {
  if (to == from) return;
  int64_t before = 0, after = 0;
  for (Edit& e : pieces) {
    before += e.duration;
    const int64_t end = ScaleRound(before, to, from);
    e.duration = end - after;
    after = end;
  }
}

// The edit at a track time: its index and start; false outside the track.
bool EditAt(const TrackRecord* t, int64_t time, size_t* index, int64_t* start) {
  int64_t s = 0;
  for (size_t i = 0; i < t->edits.size(); ++i) {
    if (time >= s && time < s + t->edits[i].duration) {
      *index = i;
      *start = s;
      return true;
    }
    s += t->edits[i].duration;
  }
  return false;
}

}  // namespace

namespace movie {

int64_t MediaAdvance(const TrackRecord* t, const Edit& e, int64_t movieTime) {
  if (e.rate == 0 || !t->media) return 0;
  const __int128 num = __int128(movieTime) * e.rate * t->media->timeScale;
  const __int128 den = __int128(t->movie->timeScale) * 65536;
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return ClampTime(q);
}

std::vector<Edit> SliceEdits(const TrackRecord* t, int64_t from, int64_t to) {
  std::vector<Edit> out;
  int64_t s = 0;
  size_t first = 0;
  if (KnownTidy(t) && from > 0) first = FirstEndingAfter(t, from, TrackDuration(t), &s);
  for (size_t k = first; k < t->edits.size(); ++k) {
    const Edit& e = t->edits[k];
    const int64_t end = s + e.duration;
    const int64_t a = std::max(s, from), b = std::min(end, to);
    if (a < b) {
      Edit piece = e;
      piece.duration = b - a;
      if (e.mediaTime >= 0) piece.mediaTime = e.mediaTime + MediaAdvance(t, e, a - s);
      out.push_back(piece);
    }
    s = end;
    if (s >= to) break;
  }
  return out;
}

}  // namespace movie

// ---------------------------------------------------------------- track edits

OSErr InsertMediaIntoTrack(Track theTrack, MovieTime trackStart, MovieTime mediaTime,
                           MovieTime mediaDuration, Fixed mediaRate) {
  if (!CheckTrack(theTrack)) return GetMoviesError();
  if (!theTrack->media) return Report(invalidMedia);
  if (trackStart < -1 || mediaTime < 0 || mediaDuration < 0 || mediaRate <= 0)
    return Report(paramErr);
  if (int64_t(mediaTime) + mediaDuration > theTrack->media->samples.Duration())
    return Report(invalidDuration);
  const int64_t at = trackStart == -1 ? TrackDuration(theTrack) : trackStart;
  // Media units to movie units at the rate, rounded to the nearest.
  const __int128 num = __int128(mediaDuration) * theTrack->movie->timeScale * 65536 * 2 +
                       __int128(theTrack->media->timeScale) * mediaRate;
  const __int128 den = __int128(theTrack->media->timeScale) * mediaRate * 2;
  const __int128 duration = num / den;
  if (duration + TrackDuration(theTrack) > kTimeLimit) return Report(invalidDuration);
  if (duration > 0) Splice(theTrack, at, {Edit{int64_t(duration), mediaTime, mediaRate}});
  return Report(noErr);
}

OSErr InsertEmptyTrackSegment(Track dstTrack, MovieTime dstIn, MovieTime dstDuration) {
  if (!CheckTrack(dstTrack)) return GetMoviesError();
  if (dstIn < 0 || dstDuration < 0) return Report(paramErr);
  if (dstDuration > 0) Splice(dstTrack, dstIn, {Edit{dstDuration, -1, fixed1}});
  return Report(noErr);
}

OSErr DeleteTrackSegment(Track theTrack, MovieTime startTime, MovieTime duration) {
  if (!CheckTrack(theTrack)) return GetMoviesError();
  if (startTime < 0 || duration < 0) return Report(paramErr);
  const int64_t total = TrackDuration(theTrack);
  if (duration == 0 || startTime >= total) return Report(noErr);
  const int64_t end = std::min<int64_t>(int64_t(startTime) + duration, total);
  if (KnownTidy(theTrack)) {
    Replace(theTrack, startTime, end, total, {});
    return Report(noErr);
  }
  std::vector<Edit> edits = SliceEdits(theTrack, 0, startTime);
  const std::vector<Edit> rest = SliceEdits(theTrack, end, total);
  edits.insert(edits.end(), rest.begin(), rest.end());
  Tidy(edits);
  theTrack->edits.swap(edits);
  Changed(theTrack);
  return Report(noErr);
}

namespace {

// Scales [start, start + oldDuration) of a track to newDuration: each edit
// keeps the media it plays and changes its rate (by rateFactor, 16.16,
// when given, rather than by its lengths rounded to whole units).
void ScaleEdits(TrackRecord* t, int64_t start, int64_t oldDuration, int64_t newDuration, Fixed rateFactor = 0) {
  const int64_t total = TrackDuration(t);
  const bool tidy = KnownTidy(t);
  std::vector<Edit> edits = tidy ? std::vector<Edit>() : SliceEdits(t, 0, start);
  std::vector<Edit> middle = SliceEdits(t, start, start + oldDuration);
  int64_t before = 0, after = 0;
  for (Edit& e : middle) {
    const int64_t old = e.duration;
    before += old;
    const int64_t end = ScaleRound(before, newDuration, oldDuration);
    e.duration = end - after;
    after = end;
    if (e.mediaTime >= 0 && e.duration > 0) {
      e.rate = Fixed(std::clamp<int64_t>(rateFactor > 0 ? ScaleRound(e.rate, rateFactor, fixed1)
                                                        : ScaleRound(e.rate, old, e.duration),
                                         INT32_MIN, INT32_MAX));
    }
  }
  if (tidy) {
    Replace(t, start, start + oldDuration, total, std::move(middle));
    return;
  }
  edits.insert(edits.end(), middle.begin(), middle.end());
  const std::vector<Edit> rest = SliceEdits(t, start + oldDuration, total);
  edits.insert(edits.end(), rest.begin(), rest.end());
  Tidy(edits);
  t->edits.swap(edits);
  Changed(t);
}

}  // namespace

OSErr ScaleTrackSegment(Track theTrack, MovieTime startTime, MovieTime oldDuration,
                        MovieTime newDuration) {
  if (!CheckTrack(theTrack)) return GetMoviesError();
  if (startTime < 0 || oldDuration <= 0 || newDuration <= 0) return Report(paramErr);
  if (int64_t(startTime) + oldDuration > TrackDuration(theTrack)) return Report(invalidDuration);
  ScaleEdits(theTrack, startTime, oldDuration, newDuration);
  return Report(noErr);
}

OSErr InsertTrackSegment(Track srcTrack, Track dstTrack, MovieTime srcIn, MovieTime srcDuration,
                         MovieTime dstIn) {
  if (!CheckTrack(srcTrack) || !CheckTrack(dstTrack)) return GetMoviesError();
  if (srcIn < 0 || srcDuration < 0 || dstIn < 0) return Report(paramErr);
  if (!srcTrack->media || !dstTrack->media) return Report(invalidMedia);
  if (srcTrack->media->type != dstTrack->media->type) return Report(mediaTypesDontMatch);
  const int64_t end = std::min<int64_t>(int64_t(srcIn) + srcDuration, TrackDuration(srcTrack));
  if (end <= srcIn) return Report(noErr);
  std::vector<Edit> pieces = SliceEdits(srcTrack, srcIn, end);
  if (srcTrack->media != dstTrack->media) {
    std::vector<Edit> mapped;
    if (OSErr err =
            CopyEditsMedia(srcTrack, pieces, dstTrack->media.get(), nullptr, nullptr, &mapped)) {
      return Report(err);
    }
    pieces.swap(mapped);
  }
  RescaleDurations(pieces, dstTrack->movie->timeScale, srcTrack->movie->timeScale);
  Splice(dstTrack, dstIn, pieces);
  return Report(noErr);
}

OSErr InsertTrackSegmentInScale(Track srcTrack, Track dstTrack, MovieTime srcIn,
                                MovieTime srcDuration, TimeScale srcScale, MovieTime dstIn) {
  if (!CheckTrack(srcTrack) || !CheckTrack(dstTrack)) return GetMoviesError();
  if (srcIn < 0 || srcDuration < 0 || dstIn < 0 || srcScale <= 0) return Report(paramErr);
  if (!srcTrack->media || !dstTrack->media) return Report(invalidMedia);
  if (srcTrack->media->type != dstTrack->media->type) return Report(mediaTypesDontMatch);
  // Times are compared in a unit fine enough for both the source movie's
  // scale and srcScale: 1 / (movie scale x srcScale) of a second.
  const int64_t movieScale = srcTrack->movie->timeScale;
  const __int128 unit = __int128(movieScale) * srcScale;
  const __int128 from = __int128(srcIn) * movieScale;
  const __int128 to = std::min(__int128(int64_t(srcIn) + srcDuration) * movieScale,
                               __int128(TrackDuration(srcTrack)) * srcScale);
  if (to <= from) return Report(noErr);
  // The pieces of the source's edits over [from, to): their durations in
  // source movie units are rounded up (they say what media to copy); the
  // fine lengths place them.
  std::vector<Edit> pieces;
  std::vector<__int128> lengths;
  int64_t s = 0;
  for (const Edit& e : srcTrack->edits) {
    const __int128 es = __int128(s) * srcScale, ee = __int128(s + e.duration) * srcScale;
    s += e.duration;
    const __int128 a = std::max(es, from), b = std::min(ee, to);
    if (a >= b) {
      if (es >= to) break;
      continue;
    }
    Edit piece = e;
    piece.duration = ClampTime((b - a + srcScale - 1) / srcScale);
    if (e.mediaTime >= 0 && e.rate != 0) {
      const __int128 num = (a - es) * e.rate * srcTrack->media->timeScale;
      const __int128 den = unit * 65536;
      __int128 q = num / den;
      if (num % den != 0 && num < 0) --q;
      piece.mediaTime = e.mediaTime + ClampTime(q);
    }
    pieces.push_back(piece);
    lengths.push_back(b - a);
  }
  if (srcTrack->media != dstTrack->media) {
    std::vector<Edit> mapped;
    if (OSErr err =
            CopyEditsMedia(srcTrack, pieces, dstTrack->media.get(), nullptr, nullptr, &mapped)) {
      return Report(err);
    }
    pieces.swap(mapped);
  }
  // Durations in the destination movie's units, keeping running sums; a
  // movie counted at 2997 counts NTSC frames against the samples (see
  // SoundClockScale): 3000000/1001 units a second.
  const bool ntsc = dstTrack->movie->timeScale == 2997;
  const __int128 dstScale = ntsc ? 3000000 : dstTrack->movie->timeScale;
  const __int128 dstUnit = ntsc ? unit * 1001 : unit;
  __int128 before = 0;
  int64_t after = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    before += lengths[k];
    const int64_t end = ClampTime((before * dstScale * 2 + dstUnit) / (dstUnit * 2));
    pieces[k].duration = end - after;
    after = end;
  }
  Splice(dstTrack, dstIn, pieces);
  return Report(noErr);
}

MovieTime FindWholeMediaCut(Track srcTrack, MovieTime srcIn, TimeScale srcScale, MovieTime reach,
                            MovieTime step) {
  if (!CheckTrack(srcTrack) || !srcTrack->media || srcIn < 0 || srcScale <= 0 || reach <= 0 ||
      step <= 0)
    return srcIn;
  // As InsertTrackSegmentInScale counts: 1 / (movie scale x srcScale) of a
  // second.
  const int64_t movieScale = srcTrack->movie->timeScale;
  const __int128 unit = __int128(movieScale) * srcScale;
  const __int128 at = __int128(srcIn) * movieScale;
  int64_t s = 0;
  for (const Edit& e : srcTrack->edits) {
    const __int128 es = __int128(s) * srcScale, ee = __int128(s + e.duration) * srcScale;
    s += e.duration;
    if (at >= ee) continue;
    if (at < es || e.mediaTime < 0 || e.rate <= 0) return srcIn;
    // The edit's start (a whole unit) or the cut whose fraction is least.
    const __int128 den = unit * 65536;
    MovieTime best = srcIn;
    __int128 least = den;
    for (MovieTime x = srcIn; x > srcIn - reach && __int128(x) * movieScale >= es; x -= step) {
      const __int128 frac = (__int128(x) * movieScale - es) * e.rate * srcTrack->media->timeScale % den;
      if (frac < least) least = frac, best = x;
      if (frac == 0) break;
    }
    return best;
  }
  return srcIn;
}

MovieTime TrackTimeToMediaTime(MovieTime value, Track theTrack) {
  if (!CheckTrack(theTrack)) return -1;
  SetError(noErr);
  size_t i = 0;
  int64_t start = 0;
  if (!EditAt(theTrack, value, &i, &start)) return -1;
  const Edit& e = theTrack->edits[i];
  if (e.mediaTime < 0) return -1;
  return ClampToTimeValue(e.mediaTime + MediaAdvance(theTrack, e, value - start));
}

Fixed GetTrackEditRate(Track theTrack, MovieTime atTime) {
  if (!CheckTrack(theTrack)) return 0;
  size_t i = 0;
  int64_t start = 0;
  if (!EditAt(theTrack, atTime, &i, &start)) {
    SetError(invalidTime);
    return 0;
  }
  SetError(noErr);
  return theTrack->edits[i].rate;
}

// ---------------------------------------------------------------- interesting times

namespace {

struct Found {
  int64_t time = -1;
  int64_t duration = 0;
};

// The first (forward) or last (backwards) interesting point of one edit
// that lies after `time` (before it), or at it with nextTimeEdgeOK.
Found InEdit(const TrackRecord* t, const Edit& e, int64_t es, int16_t flags, int64_t time,
             bool backwards) {
  const bool edge = flags & nextTimeEdgeOK;
  const int64_t ee = es + e.duration;
  auto qualifies = [&](int64_t x) {
    if (x < es || x >= ee) return false;
    if (backwards) return edge ? x <= time : x < time;
    return edge ? x >= time : x > time;
  };
  const bool editFlags = flags & (nextTimeTrackEdit | nextTimeMediaEdit);
  const bool sampleFlags = flags & (nextTimeMediaSample | nextTimeSyncSample);
  const bool media = e.mediaTime >= 0 && t->media;
  Found best;
  auto consider = [&](int64_t x, int64_t d) {
    if (!qualifies(x)) return;
    if (best.time < 0 || (backwards ? x > best.time : x < best.time)) best = {x, d};
  };

  // The start of an edit is interesting for edits, and for samples when the
  // sample it shows qualifies.
  if (editFlags) consider(es, e.duration);
  if (media && sampleFlags) {
    SampleInfo at;
    const bool found = t->media->samples.AtTime(e.mediaTime, &at);
    if (found && ((flags & nextTimeMediaSample) || at.sync)) {
      consider(es, std::min<int64_t>(TrackAdvance(t, e, at.time + at.duration - e.mediaTime),
                                     e.duration));
    }
  }
  if (!media || !sampleFlags || e.rate <= 0) return best;

  // Sample starts inside the edit, mapped to track time.
  const int64_t probe = std::clamp<int64_t>(time, es, ee - 1);
  int64_t mt = e.mediaTime + MediaAdvance(t, e, probe - es);
  for (int guard = 0; guard < 4; ++guard) {
    int64_t d = 0;
    const int64_t st =
        NextMediaSampleTime(t->media.get(), int16_t(flags | nextTimeEdgeOK), mt, backwards, &d);
    if (st < e.mediaTime) break;
    const int64_t x = es + TrackAdvance(t, e, st - e.mediaTime);
    if (x >= ee) break;
    if (qualifies(x)) {
      consider(x, std::min(TrackAdvance(t, e, st + d - e.mediaTime), e.duration) - (x - es));
      break;
    }
    // Rounding put it on the wrong side of `time`: look one sample further.
    mt = backwards ? st - 1 : st + 1;
    if (mt < e.mediaTime) break;
  }
  return best;
}

Found TrackNext(const TrackRecord* t, int16_t flags, int64_t time, bool backwards) {
  Found best;
  int64_t es = 0;
  std::vector<std::pair<int64_t, const Edit*>> starts;
  for (const Edit& e : t->edits) {
    starts.emplace_back(es, &e);
    es += e.duration;
  }
  if (!backwards) {
    for (const auto& [s, e] : starts) {
      if (s + e->duration <= time) continue;
      const Found f = InEdit(t, *e, s, flags, time, false);
      if (f.time >= 0) return f;
    }
  } else {
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      if (it->first > time) continue;
      const Found f = InEdit(t, *it->second, it->first, flags, time, true);
      if (f.time >= 0) return f;
    }
  }
  return best;
}

bool TrackMatches(const TrackRecord* t, int16_t numMediaTypes, const OSType* types) {
  if (!t->enabled || !t->media) return false;
  if (numMediaTypes <= 0 || !types) return true;
  return std::any_of(types, types + numMediaTypes, [&](OSType x) {
    return x == t->media->type || MediaHasCharacteristic(t->media->type, x);
  });
}

}  // namespace

void GetTrackNextInterestingTime(Track theTrack, int16_t interestingTimeFlags, MovieTime time,
                                 Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration) {
  if (interestingTime) *interestingTime = -1;
  if (!CheckTrack(theTrack)) return;
  const Found f = TrackNext(theTrack, interestingTimeFlags, time, rate < 0);
  if (interestingTime) *interestingTime = ClampToTimeValue(f.time);
  if (interestingDuration) *interestingDuration = f.time < 0 ? 0 : ClampToTimeValue(f.duration);
  SetError(noErr);
}

void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags,
                                 int16_t numMediaTypes, const OSType* whichMediaTypes,
                                 MovieTime time, Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration) {
  if (interestingTime) *interestingTime = -1;
  if (!CheckMovie(theMovie)) return;
  const bool backwards = rate < 0;
  Found best;
  for (const auto& t : theMovie->tracks) {
    if (!TrackMatches(t.get(), numMediaTypes, whichMediaTypes)) continue;
    const Found f = TrackNext(t.get(), interestingTimeFlags, time, backwards);
    if (f.time < 0) continue;
    if (best.time < 0 || (backwards ? f.time > best.time : f.time < best.time) ||
        (f.time == best.time && f.duration < best.duration)) {
      best = f;
    }
  }
  if (interestingTime) *interestingTime = ClampToTimeValue(best.time);
  if (interestingDuration)
    *interestingDuration = best.time < 0 ? 0 : ClampToTimeValue(best.duration);
  SetError(noErr);
}

// ---------------------------------------------------------------- movie-level edits

OSErr DeleteMovieSegment(Movie theMovie, MovieTime startTime, MovieTime duration) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (startTime < 0 || duration < 0) return Report(paramErr);
  for (auto& t : theMovie->tracks) {
    if (OSErr err = DeleteTrackSegment(t.get(), startTime, duration)) return err;
  }
  return Report(noErr);
}

OSErr ScaleMovieSegment(Movie theMovie, MovieTime startTime, MovieTime oldDuration,
                        MovieTime newDuration) {
  return ScaleMovieSegmentAtRate(theMovie, startTime, oldDuration, newDuration, 0);
}

OSErr ScaleMovieSegmentAtRate(Movie theMovie, MovieTime startTime, MovieTime oldDuration,
                              MovieTime newDuration, Fixed rateFactor) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (rateFactor < 0) return Report(paramErr);
  if (startTime < 0 || oldDuration <= 0 || newDuration <= 0) return Report(paramErr);
  if (int64_t(startTime) + oldDuration > MovieDuration(theMovie)) return Report(invalidDuration);
  for (auto& t : theMovie->tracks) {
    // A track that ends inside the segment has its part scaled by the same
    // factor; one that ends before it is left alone.
    const int64_t total = TrackDuration(t.get());
    if (total <= startTime) continue;
    const int64_t old = std::min<int64_t>(oldDuration, total - startTime);
    const int64_t scaled =
        old == oldDuration ? newDuration : ScaleRound(old, newDuration, oldDuration);
    if (scaled > 0) ScaleEdits(t.get(), startTime, old, scaled, rateFactor);
  }
  return Report(noErr);
}

Movie CopyMovieSelection(Movie theMovie) {
  if (!CheckMovie(theMovie)) return nullptr;
  const int64_t from = theMovie->selectionTime, to = from + theMovie->selectionDuration;
  Movie copy = MakeMovie();
  CopyMovieSettings(*theMovie, copy);
  copy->volume = theMovie->volume;
  for (const auto& src : theMovie->tracks) {
    if (!src->media || to <= from) continue;
    const std::vector<Edit> pieces = SliceEdits(src.get(), from, to);
    if (std::none_of(pieces.begin(), pieces.end(), [](const Edit& e) { return e.mediaTime >= 0; }))
      continue;
    TrackRecord* t = CopyTrackShell(copy, src.get());
    MediaRecord* md = t->media.get();
    t->creationTime = md->creationTime = t->modificationTime;
    if (OSErr err = CopyEditsMedia(src.get(), pieces, md, nullptr, nullptr, &t->edits)) {
      DestroyMovie(copy);
      SetError(err);
      return nullptr;
    }
    Tidy(t->edits);
    // Sound levels counted from the selection's start, the one in force
    // there first.
    std::vector<movie::SoundLevelChange> levels = movie::GetTrackSoundLevels(t);
    if (!levels.empty()) {
      std::vector<movie::SoundLevelChange> moved;
      for (movie::SoundLevelChange c : levels) {
        if (c.at >= to) break;
        c.at = std::max<int64_t>(c.at - from, 0);
        if (!moved.empty() && moved.back().at == c.at) moved.back() = c;
        else moved.push_back(c);
      }
      movie::SetTrackSoundLevels(t, std::move(moved));
    }
  }
  RegisterTree(copy);
  SetError(noErr);
  return copy;
}

long GetMovieDataSize(Movie theMovie, MovieTime startTime, MovieTime duration) {
  if (!CheckMovie(theMovie)) return 0;
  uint64_t total = 0;
  for (const auto& t : theMovie->tracks) {
    if (t->media)
      total += PlayedBytes(t.get(), SliceEdits(t.get(), startTime, int64_t(startTime) + duration));
  }
  SetError(noErr);
  return long(std::min<uint64_t>(total, uint64_t(LONG_MAX)));
}
