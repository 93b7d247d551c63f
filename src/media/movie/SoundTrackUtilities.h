#pragma once
// The sound tracks of movies as the program monitor, the renderer and the
// timeline use them: volume and balance of every sound track of the
// composition movie kept in step with the audio settings of the super
// tracks while the movie plays, sound tracks reset to plain playing, silent
// sound, and the waveform overview of a sound track that the timeline draws.
//
// Interface thread only (the monitor's play loop and the timeline's drawing).
#include <cstdint>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/Memory.h"

// ---- audio change times of the current document's composition ----

// At most this many times are kept; later changes are not followed.
constexpr size_t kMaxAudioChangeTimes = 1000;

// Collects the composition times at which the audio settings of the
// current document's top composition change: 0, then every next audio edit
// point. With two or more times the last one is moved one unit on, so that
// the last segment holds its end.
void BuildAudioChangeTimes();
// Forgets the times and the current segment.
void ResetAudioChangeTimes();
const std::vector<int32_t>& GetAudioChangeTimes();
// The segment the last update used (segment i covers [time i, time i+1) of
// the list, from 0); -1 when none.
int32_t GetCurrentAudioSegment();

// The movie's current time in the composition's rate, then
// ApplyAudioMixAtTime.
void ApplyAudioMixAtMovieTime(Movie movie);
// Sets volume and balance of every sound track of the movie whose super
// track is monitored, as the composition says for the time. While the time
// stays inside the segment of the last update nothing is done. Movie
// errors are ignored (this runs in the play loop).
void ApplyAudioMixAtTime(Movie movie, int32_t time);
// One sound track: volume from the level of the clip playing at the time
// on the super track (plain or speed-changed) times the super track's
// level, balance from that clip's pan; silent where no clip plays.
void ApplyTrackAudioAtTime(Track track, int32_t superTrackNumber, int32_t time);
// Every sound track of the current composition movie that is linked to a
// super track plays at that super track's level. Movie errors are thrown.
void ApplySuperTrackAudioLevels();
// Every sound track at full volume (256) and centred. Errors are ignored.
void ResetSoundTracks(Movie movie);

// ---- silent sound and the sound exporter ----

struct NLSoundFormat {
  UnsignedFixed sampleRate = 44100u << 16;  // 16.16 Hz
  int16_t sampleSize = 16;                  // bits
  int16_t numChannels = 2;
};
// A sound resource holding `frames` frames of silence in the format; the
// caller disposes it. Failures are thrown.
Handle NewSilentSoundHandle(int32_t frames, const NLSoundFormat& format);
// The movie exporter that writes sound resources; thrown as a null failure
// (-108) when there is none. The caller closes it.
ComponentInstance OpenSoundExporter();

// ---- the waveform overview ----

// One channel's drawing area and the line its silence is drawn on.
struct NLChannelArea {
  Rect area{};
  int16_t middle = 0;
};
// The drawing areas of one or two channels inside the rectangle: one
// channel takes all of it; two take the upper and the lower half. Other
// channel counts leave both areas as they were.
void SplitChannelRects(const Rect& rect, int channels, NLChannelArea* first, NLChannelArea* second);

// The waveform's sample rate (11127.27 Hz, 16.16): eight-bit samples at this
// rate are plenty for a picture a few hundred columns wide.
constexpr UnsignedFixed kWaveformSampleRate = 0x2B7745D1;
// Modes below this draw the waveform itself (and fill the cache); from it
// on only a flat mark per column is drawn.
constexpr int16_t kWaveformFlatMode = 8;
// The cache handle: this header, then one 32-bit word per column.
struct NLWaveformCacheHeader {
  int32_t columns = 0;
  int32_t mode = 0;
  int32_t track = 0;  // the movie track's id
  int32_t start = 0;
  int32_t end = 0;
};
constexpr size_t kWaveformCacheSlack = 100;
// A column's cache word: byte 0 the first channel's upper excursion in
// pixels, byte 1 its lower one, bytes 2 and 3 the same for the second
// channel (0xFF, 0xFF for a mono column).
uint32_t WaveformCacheWord(Handle cache, int32_t column);

// Draws into the current port the waveform of a sound track of the
// composition movie over [start, end) of the composition, clip by clip
// along the media row of the track's super track, one column a pixel of
// the rectangle. With a cache handle and a mode below kWaveformFlatMode the
// handle is sized and every drawn column's excursions stored. Nothing for a
// disabled track or a start after the end. Movie errors are thrown; the
// track's volume and enabled state, the pen and the port's colours are
// restored on every path.
void BuildTrackWaveform(Track track, int32_t start, int32_t end, const Rect& rect, Handle cache,
                        int16_t mode);
