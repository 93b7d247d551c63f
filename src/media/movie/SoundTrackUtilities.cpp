/*
 * Sets volume and balance of a movie's sound tracks from the composition, and draws a track's
 * waveform. The list of change times cuts the timeline into segments, and during play
 * ApplyAudioMixAtTime does nothing while the time stays in the current segment, so the list has to
 * be reset or rebuilt after an edit. For the waveform, BuildTrackWaveform walks the clips of a
 * media row, has each stretch exported as 8-bit sound and drawn in pixel columns, and can store
 * the columns in a cache that WaveformCacheWord reads. Movie tracks and super tracks are matched
 * by number.
 */
#include "media/movie/SoundTrackUtilities.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "graphics/GWorld.h"
#include "media/movie/MovieUtilities.h"
#include "model/CompositionMovieSteps.h"
#include "model/ModelServices.h"
#include "model/ModelUtilities.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLSuperTrack.h"
#include "model/ObjectFactory.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"

namespace {

// Rising times in composition units; segment i runs from entry i to entry i + 1, so n entries make
// n - 1 segments. While the list is empty, the mix is applied at every call.
std::vector<int32_t> gChangeTimes;
// The segment whose mix was last applied, or -1 to force the next call to apply it.
int32_t gCurrentSegment = -1;

NLNInputFilter* TopComposition() {
  NLModelDocument* document = GetCurrentDocument();
  return document ? document->GetTopComposition() : nullptr;
}

// Next audio edit point after a time: forward, nominal points, audio
// tracks, monitored tracks only.
constexpr uint32_t kAudioEventMask = 0xA41;
// The next edit of a media row after a time: forward, nominal points.
constexpr uint32_t kNextSoundEditFlags = 0x41;

// The start belongs to the segment and the end does not: with times 0, 100, 251, time 100 lies in
// segment 1. The last entry starts no segment.
bool InSegment(int32_t segment, int32_t time) {
  return segment >= 0 && size_t(segment) + 1 < gChangeTimes.size() &&
         time >= gChangeTimes[size_t(segment)] && time < gChangeTimes[size_t(segment) + 1];
}

// Super tracks count from 1. A movie track with no link, or with a number beyond the composition's
// tracks, gives -1 and is skipped by the callers.
int32_t LinkedNumber(Track track, const NLNInputFilter& top) {
  int32_t number = GetTrackSuperTrackNumber(track);
  return number >= 1 && number <= top.CountTracks() ? number : -1;
}

bool IsSoundTrack(Track track) {
  Media media = GetTrackMedia(track);
  if (!media) return false;
  // If the handler cannot be described, the type stays 0 and the track does not count as sound.
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type == SoundMediaType;
}

// Limits the value while it still has 32 bits: 40000 narrowed directly would become -25536, but
// clamped to 0x7FFF it stays loud.
int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(std::clamp(v, lo, hi)); }

}  // namespace

// ---- audio change times ----

void ResetAudioChangeTimes() {
  gChangeTimes.clear();
  gCurrentSegment = -1;
}

const std::vector<int32_t>& GetAudioChangeTimes() { return gChangeTimes; }
int32_t GetCurrentAudioSegment() { return gCurrentSegment; }

// Walks from edit point to edit point, starting at 0. Without a composition the list is just 0,
// which makes no segment.
void BuildAudioChangeTimes() {
  ResetAudioChangeTimes();
  NLNInputFilter* top = TopComposition();
  int32_t time = 0;
  // The limit bounds the list in a long composition; times past its last entry belong to no
  // segment.
  while (gChangeTimes.size() < kMaxAudioChangeTimes) {
    gChangeTimes.push_back(time);
    if (!top) break;
    int32_t next = top->FindEditPointInTracks(time, kAudioEventMask);
    // A point that does not move on would never end the walk.
    if (next == -1 || next <= time) break;
    time = next;
  }
  // Moves the last time on by one so that the last point itself falls into the final segment: 0,
  // 100, 250 becomes 0, 100, 251, and time 250 is still found.
  if (gChangeTimes.size() >= 2) ++gChangeTimes.back();
}

void ApplyAudioMixAtMovieTime(Movie movie) {
  NLNInputFilter* top = TopComposition();
  if (!movie || !top) return;
  // The movie counts in its own time scale, the change times in the composition's edit rate. Time
  // 1200 at scale 600 becomes 50 at 25 frames a second.
  TimeValue now{GetMovieTime(movie, nullptr), EditRate{GetMovieTimeScale(movie), 1}};
  const EditRate& rate = top->GetEditRate();
  // A time scale of 0 cannot be converted and leaves the count as it is.
  if (now.rate.numerator > 0 && !EditRatesEqual(&now.rate, &rate)) ConvertTimeRate(&now, &rate);
  ApplyAudioMixAtTime(movie, now.count);
}

void ApplyAudioMixAtTime(Movie movie, int32_t time) {
  if (!movie) return;
  if (!gChangeTimes.empty()) {
    // This keeps the play loop cheap. Only the time is compared, so a changed level, or another
    // movie, is not noticed until the change times are reset.
    if (gCurrentSegment != -1 && InSegment(gCurrentSegment, time)) return;
    // A time in no segment still goes on to the mix below.
    for (size_t i = 0; i + 1 < gChangeTimes.size(); ++i) {
      if (InSegment(int32_t(i), time)) {
        gCurrentSegment = int32_t(i);
        break;
      }
    }
  }
  NLNInputFilter* top = TopComposition();
  if (!top) return;
  for (long k = 1, n = GetMovieTrackCount(movie); k <= n; ++k) {
    Track track = GetMovieIndTrack(movie, k);
    if (!track || !IsSoundTrack(track)) continue;
    int32_t number = LinkedNumber(track, *top);
    if (number < 0) continue;
    NLSuperTrack* super = top->GetSuperTrack(number);
    // Tracks that are not monitored keep the volume they have, in line with the edit points, which
    // were gathered from monitored tracks only.
    if (!super || !super->IsMonitored()) continue;
    ApplyTrackAudioAtTime(track, number, time);
  }
  GetMoviesError();  // the play loop goes on whatever the movie said
}

// Sets one track without looking at the current segment, so it also serves callers that must have
// the mix applied now.
void ApplyTrackAudioAtTime(Track track, int32_t superTrackNumber, int32_t time) {
  NLNInputFilter* top = TopComposition();
  NLSuperTrack* super = top ? top->GetSuperTrack(superTrackNumber) : nullptr;
  if (!track || !super) return;
  // The clip playing there, plain or speed-changed, gives level and pan; a
  // gap is silent. (The composition's own level-at-time answers only for
  // speed-changed clips, which would silence every plain clip.)
  NLMediaTrack* row = super->GetMediaTrack();
  NLComponent* playing = row ? row->FindClipAtTime(time) : nullptr;
  NLSourceClip* clip = playing ? GetSourceClip(playing) : nullptr;
  // The clip's level is combined with that of its super track; a gap gets level 0 and pan 0.
  int32_t level = clip ? CombinedSoundLevel(clip->GetAudioLevel(), super->GetAudioLevel()) : 0;
  int32_t pan = clip ? clip->GetAudioPan() : 0;
  SetTrackVolume(track, Clamp16(level, 0, 0x7FFF));
  if (Media media = GetTrackMedia(track))
    MediaSetSoundBalance(GetMediaHandler(media), Clamp16(pan, -128, 127));
}

// Works on the current composition movie and uses the super track's level alone, without clip
// level or pan. Unlike the play-time mix, it throws on a movie error.
void ApplySuperTrackAudioLevels() {
  NLNInputFilter* top = TopComposition();
  Movie movie = static_cast<Movie>(GetCurrentCompositionMovie());
  if (!top || !movie) return;
  long count = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long k = 1; k <= count; ++k) {
    Track track = GetMovieIndTrack(movie, k);
    FailMoviesError();
    if (!IsSoundTrack(track)) continue;
    int32_t number = LinkedNumber(track, *top);
    if (number < 0) continue;
    SetTrackVolume(track, Clamp16(top->GetTrackAudioLevel(number), 0, 0x7FFF));
    FailMoviesError();
  }
}

// Takes in every sound track, linked to a super track or not, and sets full volume and centred
// balance.
void ResetSoundTracks(Movie movie) {
  if (!movie) return;
  for (long k = 1, n = GetMovieTrackCount(movie); k <= n; ++k) {
    Track track = GetMovieIndTrack(movie, k);
    if (!track || !IsSoundTrack(track)) continue;
    SetTrackVolume(track, kFullVolume);
    if (Media media = GetTrackMedia(track))
      if (MediaHandler handler = GetMediaHandler(media)) MediaSetSoundBalance(handler, 0);
  }
  // The error is read and dropped, so a failed reset is not reported.
  GetMoviesError();
}

// ---- silent sound and the exporter ----

Handle NewSilentSoundHandle(int32_t frames, const NLSoundFormat& format) {
  // Zero frames pass this test; only a negative count is refused.
  FailIfFalse(frames >= 0, paramErr);
  OSErr err = noErr;
  // Silence is the middle value of every sample: 0 for signed 16-bit
  // samples, 0x80 for 8-bit offset-binary ones.
  Handle sound = movie::MakeSilentSoundResource(frames, format.sampleRate, format.sampleSize,
                                                format.numChannels, &err);
  FailIfError(err);
  // Catches a null handle that came without an error code. The handle then belongs to the caller.
  FailIfNull(sound);
  return sound;
}

// The caller has to close the instance, as WaveformState does. A component that is not found and
// one that will not open both end in the same failure.
ComponentInstance OpenSoundExporter() {
  movie::RegisterSoundComponents();
  ComponentDescription looking{};
  looking.componentType = MovieExportType;
  looking.componentSubType = SoundExportSubType;
  looking.componentManufacturer = SoundComponentManufacturer;
  Component found = FindNextComponent(nullptr, &looking);
  ComponentInstance exporter = found ? OpenComponent(found) : nullptr;
  FailIfNull(exporter);
  return exporter;
}

// ---- the waveform ----

void SplitChannelRects(const Rect& rect, int channels, NLChannelArea* first,
                       NLChannelArea* second) {
  // For one channel the second area is left untouched, and for any count other than 1 or 2 both
  // are. With two channels, a rect from 0 to 100 splits at 50, with middles at 25 and 75.
  if (channels == 1) {
    first->area = rect;
    first->middle = int16_t(rect.top + (rect.bottom - rect.top) / 2);
  } else if (channels == 2) {
    int16_t half = int16_t(rect.top + (rect.bottom - rect.top) / 2);
    first->area = rect;
    first->area.bottom = half;
    second->area = rect;
    second->area.top = half;
    first->middle = int16_t(first->area.top + (first->area.bottom - first->area.top) / 2);
    second->middle = int16_t(second->area.top + (second->area.bottom - second->area.top) / 2);
  }
}

// The four bytes are the up and down heights in pixels of the first channel, then of the second,
// as DrawClipStretch stores them. A missing cache or a column outside it answers 0.
uint32_t WaveformCacheWord(Handle cache, int32_t column) {
  if (!cache || !*cache || column < 0) return 0;
  size_t at = sizeof(NLWaveformCacheHeader) + size_t(column) * 4;
  if (at + 4 > size_t(GetHandleSize(cache))) return 0;
  uint32_t word = 0;
  // Copied rather than read through a cast pointer, so the position needs no alignment.
  std::memcpy(&word, *cache + at, 4);
  return word;
}

namespace {

// What BuildTrackWaveform changes and puts back on every path.
class WaveformState {
 public:
  // Has to be built before the track is touched, since it records the volume and enabled state to
  // put back, along with the pen and colour of the current port.
  explicit WaveformState(Track track) : track_(track) {
    volume_ = GetTrackVolume(track);
    enabled_ = GetTrackEnabled(track);
    GetPort(&port_);
    if (port_) {
      pen_ = port_->pnLoc;
      GetForeColor(&fore_);
    }
  }
  ~WaveformState() {
    if (exporter_) CloseComponent(exporter_);
    if (port_) {
      port_->pnLoc = pen_;
      RGBForeColor(&fore_);
    }
    // Only unlocked, never disposed: the cache handle is the caller's.
    if (cache_) HUnlock(cache_);
    SetTrackVolume(track_, volume_);
    SetTrackEnabled(track_, enabled_);
  }
  WaveformState(const WaveformState&) = delete;
  WaveformState& operator=(const WaveformState&) = delete;
  // Both are filled in by BuildTrackWaveform once it has them; null means there is nothing to
  // release.
  ComponentInstance exporter_ = nullptr;
  Handle cache_ = nullptr;

 private:
  Track track_;
  int16_t volume_ = 0;
  bool enabled_ = true;
  GrafPtr port_ = nullptr;
  Point pen_{};
  RGBColor fore_{};
};

// Disposes the handle on each way out, including a throw from one of the Fail calls.
struct HandleOwner {
  Handle h = nullptr;
  ~HandleOwner() {
    if (h) DisposeHandle(h);
  }
};

struct Columns {
  int32_t count = 0;
  int32_t start = 0;
  double span = 1;  // composition units a column
  // Rounds down to a column from the rect's left edge. From 100 to 300 over 100 columns the span
  // is 2, and time 151 gives column 25.
  int32_t At(int32_t time) const { return int32_t((time - start) / span); }
};

// The sound of one clip's stretch, exported as 8-bit samples and drawn
// column by column from `from` (at most `count` columns).
void DrawClipStretch(ComponentInstance exporter, NLSourceClip* clip, const EditRate& rate,
                     int32_t time, int32_t length, int32_t from, int32_t count,
                     const Columns& columns, int channels, const NLChannelArea areas[2],
                     Handle cache) {
  // Both parts are needed positive, as the rate is a divisor further down.
  if (rate.numerator <= 0 || rate.denominator <= 0) return;
  NLDigitalData* data = clip->GetDigitalData();
  // A clip whose media is only a placeholder has no movie to export, so its stretch stays blank.
  Movie source = data && !data->IsPlaceholder() ? static_cast<Movie>(MovieLayer().MovieOf(*data))
                                                : nullptr;
  if (!source) return;
  Track sound = GetMovieIndTrackType(source, 1, SoundMediaType, movieTrackMediaType);
  FailMoviesError();
  if (!sound) return;
  int32_t m0 = 0, m1 = 0;
  if (!ClipRangeToMovieTime(clip, &m0, &m1)) return;
  int32_t s = 0, e = 0;
  clip->GetExtentInSequence(&s, &e);
  EditRate scale{GetMovieTimeScale(source), 1};
  auto toMovie = [&](int32_t count) {
    TimeValue value{count, rate};
    if (scale.numerator > 0 && !EditRatesEqual(&value.rate, &scale))
      ConvertTimeRate(&value, &scale);
    return value.count;
  };
  // m0 is the movie time at the clip's start, and the offset into the clip is added to it. With a
  // clip that starts at 50, time 75 at 25 frames a second and scale 600 lies 600 units after m0.
  int32_t movieStart = m0 + toMovie(time - s);
  // At least one unit, so a very short stretch does not ask for an empty export.
  int32_t movieLength = std::max(toMovie(length), 1);

  HandleOwner exported{NewHandle(0)};
  FailIfNull(exported.h);
  FailIfError(
      MovieExportToHandle(exporter, exported.h, source, sound, movieStart, movieLength));
  movie::SoundHeaderInfo info;
  // The samples pointer below points into this handle, so it must not move while the columns are
  // drawn.
  HLock(exported.h);
  FailIfError(movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*exported.h),
                                        size_t(GetHandleSize(exported.h)), &info));
  // The loop below reads one byte a sample, so any other sample size is left undrawn.
  if (info.sampleSize != 8 || info.numChannels < 1) return;
  const uint8_t* samples = reinterpret_cast<const uint8_t*>(*exported.h) + info.dataOffset;
  const int frameChannels = info.numChannels;
  const size_t frames = info.dataBytes / size_t(frameChannels);

  // Samples a column, 16.16: the forced rate times the seconds a column spans.
  const double seconds = columns.span * rate.denominator / double(rate.numerator);
  // The rate constant is itself 16.16 and is first brought back to samples a second. At 8000
  // samples a second, a span of 2 units at 25 a second is 0.08 seconds, or 640 samples a column.
  const int64_t step = int64_t(seconds * (double(kWaveformSampleRate) / 65536.0) * 65536.0);
  const int64_t half = std::max<int64_t>((step >> 16) / 2, 0);
  // Each column looks at up to 11 samples spread over its width. With 640 samples a column, half
  // is 320 and the stride 64, so offsets run from -320 to 320.
  int64_t stride = half / 5;
  int64_t reach = 5;
  // Narrow columns are read sample by sample instead: a half of 3 gives 7 neighbouring samples.
  if (stride == 0) {
    stride = 1;
    reach = half;
  }
  // The export may hold fewer channels than there are areas, or more; only those present in both
  // are drawn.
  const int drawn = std::min(channels, frameChannels);
  for (int32_t k = 0; k < count; ++k) {
    int32_t column = from + k;
    if (column >= columns.count) break;
    // Worked out from k each time rather than summed, so rounding does not build up across the
    // columns.
    int64_t centre = (int64_t(k) * step) >> 16;
    if (centre >= int64_t(frames)) break;
    // Near either end of the sound only the centre sample is read, which keeps the index inside
    // the data.
    bool whole = centre - reach * stride >= 0 && centre + reach * stride < int64_t(frames);
    // The second channel's bytes stay 0xFF when one channel is drawn, which tells mono from a
    // silent second channel, stored as 0.
    uint8_t excursion[4] = {0, 0, 0xFF, 0xFF};
    for (int c = 0; c < drawn; ++c) {
      int up = 0, down = 0;
      for (int64_t j = whole ? -reach : 0; j <= (whole ? reach : 0); ++j) {
        // Offset-binary samples have their middle at 128, so 0x80 becomes 0. As up and down start
        // at 0, the line drawn always touches the middle.
        int v = int(samples[size_t(centre + j * stride) * size_t(frameChannels) + size_t(c)]) - 128;
        if (v > up) up = std::min(v, 127);
        if (v < down) down = std::max(v, -128);
      }
      const NLChannelArea& area = areas[c];
      int halfHeight = (area.area.bottom - area.area.top) / 2;
      // A sample of 64 in an area with a half height of 50 reaches 25 pixels.
      int upPixels = up * halfHeight / 128;
      int downPixels = -down * halfHeight / 128;
      int16_t h = int16_t(columns.count > 0 ? area.area.left + column : 0);
      MoveTo(h, int16_t(area.middle - upPixels));
      LineTo(h, int16_t(area.middle + downPixels));
      excursion[c * 2] = uint8_t(upPixels);
      excursion[c * 2 + 1] = uint8_t(downPixels);
    }
    if (cache) {
      uint32_t word = 0;
      std::memcpy(&word, excursion, 4);
      // The offset must match the one in WaveformCacheWord.
      std::memcpy(*cache + sizeof(NLWaveformCacheHeader) + size_t(column) * 4, &word, 4);
    }
  }
}

// The flat mark of modes from kWaveformFlatMode on: a tick where a clip
// begins, a dot on the middle line elsewhere.
void DrawFlatMarks(int32_t from, int32_t count, bool tickFirst, const Columns& columns,
                   int channels, const NLChannelArea areas[2]) {
  for (int32_t k = 0; k < count && from + k < columns.count; ++k) {
    for (int c = 0; c < channels; ++c) {
      const NLChannelArea& area = areas[c];
      int16_t h = int16_t(area.area.left + from + k);
      // A tick runs from 2 pixels above the middle to 2 below; with 0 the line ends where it
      // starts and leaves a dot.
      int tick = tickFirst && k == 0 ? 2 : 0;
      MoveTo(h, int16_t(area.middle - tick));
      LineTo(h, int16_t(area.middle + tick));
    }
  }
}

}  // namespace

// Draws the sound between two composition times into the rect. A disabled track, a reversed range
// or a track without a media row draws nothing and leaves the cache alone.
void BuildTrackWaveform(Track track, int32_t start, int32_t end, const Rect& rect, Handle cache,
                        int16_t mode) {
  if (!track || start > end || !GetTrackEnabled(track)) return;
  // An empty range is widened to one unit, so the span below is not 0.
  if (start == end) end = start + 1;
  NLNInputFilter* top = TopComposition();
  if (!top) return;
  int32_t number = LinkedNumber(track, *top);
  NLSuperTrack* super = number > 0 ? top->GetSuperTrack(number) : nullptr;
  NLMediaTrack* row = super ? super->GetMediaTrack() : nullptr;
  if (!row) return;

  // The sample description the exporter writes: 8-bit samples at the
  // waveform rate, with the track's channels for the full waveform.
  int channels = 1;
  if (mode < kWaveformFlatMode) {
    HandleOwner description{NewHandle(0)};
    FailIfNull(description.h);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(description.h));
    FailMoviesError();
    // A description too short to be one of sound leaves the count at one channel, as does any
    // channel number other than 2.
    if (size_t(GetHandleSize(description.h)) >= sizeof(SoundDescription)) {
      SoundDescription own;
      std::memcpy(&own, *description.h, sizeof own);
      channels = own.numChannels == 2 ? 2 : 1;
    }
  }
  SoundDescription wanted{};
  wanted.descSize = sizeof(SoundDescription);
  wanted.dataFormat = k8BitOffsetBinaryFormat;
  wanted.numChannels = int16_t(channels);
  wanted.sampleSize = 8;
  wanted.sampleRate = kWaveformSampleRate;
  HandleOwner wantedHandle{NewHandle(sizeof wanted)};
  FailIfNull(wantedHandle.h);
  std::memcpy(*wantedHandle.h, &wanted, sizeof wanted);

  NLChannelArea areas[2];
  SplitChannelRects(rect, channels, &areas[0], &areas[1]);
  Columns columns;
  columns.count = std::max(rect.right - rect.left, 0);
  columns.start = start;
  columns.span = columns.count > 0 ? double(end - start) / columns.count : 1;
  if (columns.span <= 0) columns.span = 1;

  WaveformState state(track);
  Handle useCache = mode < kWaveformFlatMode ? cache : nullptr;
  if (useCache) {
    // The slack has to be at least as large as the header, or the last columns would not fit.
    SetHandleSize(useCache, Size(size_t(columns.count) * 4 + kWaveformCacheSlack));
    FailIfError(MemError());
    HLock(useCache);
    state.cache_ = useCache;
    // Cleared first, so columns where no clip plays read as 0. The header then records the width,
    // mode, track and range the cache was made for.
    std::memset(*useCache, 0, size_t(GetHandleSize(useCache)));
    NLWaveformCacheHeader header{columns.count, mode, int32_t(GetTrackID(track)), start, end};
    std::memcpy(*useCache, &header, sizeof header);
  }
  SetTrackVolume(track, kFullVolume);
  SetTrackEnabled(track, true);
  state.exporter_ = OpenSoundExporter();
  FailIfError(MovieExportSetSampleDescription(
      state.exporter_, reinterpret_cast<SampleDescriptionHandle>(wantedHandle.h), SoundMediaType));

  const EditRate rate = row->GetEditRate();
  for (int32_t time = start; time < end;) {
    int32_t next = row->FindEditPoint(time, kNextSoundEditFlags);
    // An edit point that is missing, does not move on or lies past the range ends the walk at end,
    // so each pass makes progress.
    if (next <= time || next > end) next = end;
    int32_t from = columns.At(time);
    // A stretch narrower than a column still gets one: at 10 units a column from 0, the stretch
    // from 12 to 15 starts and ends in column 1.
    int32_t count = std::max(columns.At(next) - from, next > time ? 1 : 0);
    NLComponent* clip = row->FindClipAtTime(time);
    NLSourceClip* source = clip ? GetSourceClip(clip) : nullptr;
    bool sound = source && source->GetDigitalData() && source->GetDigitalData()->HasMediaOfKind(2);
    if (sound) {
      if (mode < kWaveformFlatMode) {
        DrawClipStretch(state.exporter_, source, rate, time, next - time, from, count, columns,
                        channels, areas, useCache);
      } else {
        int32_t s = 0, e = 0;
        clip->GetExtentInSequence(&s, &e);
        // The tick appears only where the clip really begins, not where the drawn range starts in
        // the middle of it.
        DrawFlatMarks(from, count, s == time, columns, channels, areas);
      }
    }
    time = next;
  }
}
