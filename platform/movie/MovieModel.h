#pragma once
// The in-memory model behind the Movie, Track and Media pointers: what a
// movie atom holds, plus the run-time state of a movie (its port, rate,
// change flag). Only the movie layer's own files include this.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movie/Movies.h"
#include "movie/SampleTable.h"

namespace movie {

struct UserDataItem {
  OSType type = 0;
  std::vector<uint8_t> bytes = {};
};

// Where a media's sample data lives. Alias references keep the record's
// bytes as read (empty for the movie's own file, with dataRefSelfReference);
// `path` is the file they lead to, empty while unresolved. A handle
// reference keeps the Handle value as its bytes.
// Our own attribute, never stored: samples may refer to the reference's
// bytes but none are added there (a raw DV stream file).
constexpr long kDataRefReadOnly = 1L << 16;

struct DataRef {
  OSType type = 0;
  std::vector<uint8_t> data = {};
  long attributes = 0;
  std::string path = {};
};

// One entry of an edit list: `duration` in movie time, playing media from
// `mediaTime` (-1: empty time) at `rate`.
struct Edit {
  int64_t duration = 0;
  int64_t mediaTime = -1;
  Fixed rate = fixed1;
};

struct TrackReference {
  OSType type = 0;
  std::vector<long> trackIDs = {};  // 0 marks a removed entry
};

// The timecode media's display settings (kept in its media header).
struct TimeCodeDisplay {
  int16_t font = 0;
  int16_t face = 0;
  int16_t size = 12;
  RGBColor foreColor = {};
  RGBColor backColor = {0xFFFF, 0xFFFF, 0xFFFF};
  std::string fontName = {};
  long flags = 0;  // tcdfShowTimeCode
};

// Seconds since 1904, as movie headers count them.
uint32_t CurrentMacTime();

}  // namespace movie

struct UserDataRecord {
  std::vector<movie::UserDataItem> items = {};
};

// A change seed no media has had before.
long NextMediaChangeSeed();

struct MediaRecord {
  TrackRecord* track = nullptr;
  OSType type = 0;
  TimeScale timeScale = 600;
  uint32_t creationTime = 0;
  uint32_t modificationTime = 0;
  int16_t language = 0;
  int16_t quality = 0;
  OSType handlerManufacturer = 0;
  std::string handlerName = {};
  std::vector<std::vector<uint8_t>> descriptions = {};  // in-memory form
  std::vector<movie::DataRef> dataRefs = {};
  movie::SampleTable samples = {};
  UserDataRecord userData = {};
  // Media header fields.
  int16_t balance = 0;
  int16_t graphicsMode = 0x40;
  RGBColor opColor = {0x8000, 0x8000, 0x8000};
  movie::TimeCodeDisplay timeCode = {};
  bool editing = false;
  // Unique over every media of the process, old and new: a cache that keeps
  // a media's address and seed never takes a later media made at the same
  // address for the one it saw.
  long changeSeed = NextMediaChangeSeed();
};

struct TrackRecord {
  MovieRecord* movie = nullptr;
  long id = 0;
  bool enabled = true;
  int32_t headerFlags = 0x6;  // in movie, in preview (the enabled bit is `enabled`)
  uint32_t creationTime = 0;
  uint32_t modificationTime = 0;
  int16_t layer = 0;
  int16_t alternateGroup = 0;
  int16_t volume = 0;
  MatrixRecord matrix = {};
  Fixed width = 0;
  Fixed height = 0;
  std::vector<movie::Edit> edits = {};
  std::unique_ptr<MediaRecord> media = {};
  std::vector<movie::TrackReference> references = {};
  UserDataRecord userData = {};
  // Counts the changes of `edits` made in place (TouchEdits), and
  // TrackDuration's last answer: good while no change was counted since and
  // the list holds as many edits.
  uint64_t editsStamp = 0;
  mutable int64_t durationCache = -1;
  mutable uint64_t durationStamp = 0;
  mutable size_t durationEdits = 0;
  // The list was left tidy (no edit of zero length, no two stretches of
  // empty time side by side) by the change counted as tidyStamp and held
  // tidyEdits edits then: a later change need only tidy where it cut.
  uint64_t tidyStamp = ~uint64_t{0};
  size_t tidyEdits = 0;
};

struct MovieRecord {
  TimeScale timeScale = 600;
  uint32_t creationTime = 0;
  uint32_t modificationTime = 0;
  Fixed preferredRate = fixed1;
  int16_t preferredVolume = kFullVolume;
  MatrixRecord matrix = {};
  int64_t previewTime = 0;
  int64_t previewDuration = 0;
  int64_t posterTime = 0;
  int64_t selectionTime = 0;
  int64_t selectionDuration = 0;
  int64_t currentTime = 0;
  long nextTrackID = 1;
  std::vector<std::unique_ptr<TrackRecord>> tracks = {};
  UserDataRecord userData = {};

  // Run-time state, not stored.
  std::string homeFile = {};  // the file the movie was read from or made in
  // Where the movie atom was last written or read, to replace it later
  // (only while those bytes are still what was written there).
  std::string resourceFile = {};
  uint64_t resourceOffset = 0;
  uint64_t resourceSize = 0;
  uint64_t resourceHash = 0;
  bool active = false;
  bool changed = false;
  Fixed rate = 0;
  int16_t volume = kFullVolume;
  int64_t activeStart = -1;
  int64_t activeDuration = 0;
  long playHints = 0;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  bool needsDraw = true;
  MovieProgressUPP progress = nullptr;
  long progressRefcon = 0;
};

struct MovieStateRecord {
  MovieRecord* movie = nullptr;
  std::vector<std::pair<long, std::vector<movie::Edit>>> tracks = {};
};

namespace movie {

// The pending error of the last call.
void SetError(OSErr err);
// Leaves err as the pending error and answers it.
inline OSErr Report(OSErr err) {
  SetError(err);
  return err;
}
// Live objects (so a disposed or foreign pointer is refused, never used).
bool IsLive(Movie m);
bool IsLive(Track t);
bool IsLive(Media m);
void RegisterLive(Movie m);
void RegisterLive(Track t);
void RegisterLive(Media m);
void UnregisterLive(Movie m);
void UnregisterLive(Track t);
void UnregisterLive(Media m);
// Whether the object is live; when not, the pending error says so
// (invalidMovie, invalidTrack, invalidMedia).
bool CheckMovie(Movie m);
bool CheckTrack(Track t);
bool CheckMedia(Media m);
// The new objects a reader or a copy makes, registered and linked.
Movie MakeMovie();
TrackRecord* AddTrack(MovieRecord* movie, long id);
MediaRecord* MakeMedia(TrackRecord* track, OSType type, TimeScale scale);
void DestroyMovie(Movie m);
// What a copy of a movie keeps of it: time scale, preferred rate and
// volume, matrix, next track id and user data.
void CopyMovieSettings(const MovieRecord& src, MovieRecord* dst);
// A new track of dst with src's id, settings, references and user data,
// holding empty media of src's kind and settings (no samples, data
// references or edits). Creation times are src's, modification times now.
TrackRecord* CopyTrackShell(MovieRecord* dst, const TrackRecord* src);

void MarkChanged(MovieRecord* movie);
// Every change of a track's edit list that may keep its length goes
// through here, so the duration kept for it is not taken for the new one.
inline void TouchEdits(TrackRecord* track) { ++track->editsStamp; }
void MarkMediaChanged(MediaRecord* media);
int64_t TrackDuration(const TrackRecord* track);
int64_t MovieDuration(const MovieRecord* movie);

// Whether media of a type have a characteristic ('eyes', 'ears').
bool MediaHasCharacteristic(OSType mediaType, OSType characteristic);

// Data references: the file a reference leads to (resolving an alias on
// first use, relative to the movie's own file); all of a movie's, as it is
// read (couldNotResolveDataRef when one cannot be found).
OSErr DataRefPath(const MovieRecord* movie, DataRef* ref, std::string* path);
OSErr ResolveMovieDataRefs(MovieRecord* movie, long newMovieFlags, Boolean* dataRefWasChanged);
// Sample bytes of the data reference that a description names.
OSErr ReadMediaBytes(MediaRecord* media, uint32_t descIndex, uint64_t offset, void* dst,
                     size_t size);
// The description's data reference index (from 1; 0 when it has none).
int DescriptionDataRef(const MediaRecord* media, uint32_t descIndex);
// Appends bytes to the data where the media keeps samples of the
// description (added with the description first when new), for samples
// added afterwards by reference; *offset gets where they went. Errors as
// AddMediaSample's (noDefaultDataRef for a movie made in memory).
OSErr AppendMediaSampleData(Media media, SampleDescriptionHandle description,
                            const uint8_t* bytes, size_t size, uint64_t* offset);
// Adds a description (or finds an equal one); its index from 1.
uint32_t AddDescription(MediaRecord* media, const uint8_t* bytes, size_t size);
// A data reference equal to `ref` in the media, added when missing; its
// index from 1.
int AddDataRef(MediaRecord* media, const DataRef& ref);

// The media time span an edit plays: [*start, *start + *length); a dwell
// (rate 0) plays one point. False for empty time.
bool EditMediaSpan(const TrackRecord* track, const Edit& edit, int64_t* start, int64_t* length);

// Appends samples [first, first + count) of `src` to `dst`, keeping their
// durations (converted to dst's time scale), descriptions and sync flags.
// Without `copyInto` the new samples refer to the same bytes (dst gains the
// data references it needs); with it the bytes are copied into that file,
// whose self reference must be dst's data reference 1. *dstStart: dst's
// media time of the first new sample. `progress` (may be null) hears of
// every block of bytes copied.
struct CopyProgress {
  virtual ~CopyProgress() = default;
  virtual OSErr Copied(uint64_t bytes) = 0;
};
OSErr CopySampleRange(MediaRecord* src, int64_t first, int64_t count, MediaRecord* dst,
                      const std::string* copyInto, int64_t* dstStart, CopyProgress* progress);

// Copies what `edits` (pieces of src's edit list, in src's movie time)
// play into dst media, each stretch of samples once (pictures from the sync
// sample they need), as CopySampleRange does; *mapped gets the same edits
// pointing at dst's media time.
OSErr CopyEditsMedia(TrackRecord* src, const std::vector<Edit>& edits, MediaRecord* dst,
                     const std::string* copyInto, CopyProgress* progress,
                     std::vector<Edit>* mapped);
// The same for several tracks at once; with `interleave` the copies into
// copyInto take turns of half a second of each track's media, so that what
// plays together lies together.
struct MediaCopyJob {
  TrackRecord* src = nullptr;
  const std::vector<Edit>* edits = nullptr;
  MediaRecord* dst = nullptr;
  std::vector<Edit>* mapped = nullptr;
};
OSErr CopyTracksMedia(const std::vector<MediaCopyJob>& jobs, const std::string* copyInto,
                      CopyProgress* progress, bool interleave);
// The bytes those edits play.
uint64_t PlayedBytes(const TrackRecord* src, const std::vector<Edit>& edits);

// The edits covering [from, to) of a track's time, cut at both ends.
std::vector<Edit> SliceEdits(const TrackRecord* track, int64_t from, int64_t to);
// The media time an edit has advanced by `movieTime` into it (rounded
// down): where the second half of an edit cut there starts.
int64_t MediaAdvance(const TrackRecord* track, const Edit& edit, int64_t movieTime);

// The next (or previous, backwards) sample start of a media, or sync
// sample start, around a media time; -1 when there is none.
int64_t NextMediaSampleTime(const MediaRecord* md, int16_t flags, int64_t time, bool backwards,
                            int64_t* duration);

// The rectangle a track draws into, in its movie's port.
Rect TrackBoxInMovie(const TrackRecord* t);

// Registers a movie made by a reader or a copy, with its tracks and media.
void RegisterTree(Movie m);

// Every time the layer computes stays within this, so sums and differences
// of times never overflow whatever a file says.
constexpr int64_t kTimeLimit = int64_t(1) << 60;
inline int64_t ClampTime(__int128 v) {
  return int64_t(v < -__int128(kTimeLimit)  ? -kTimeLimit
                 : v > __int128(kTimeLimit) ? kTimeLimit
                                            : v);
}
// A time as the 32-bit calls give it out.
inline MovieTime ClampToTimeValue(int64_t v) {
  return MovieTime(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Time conversions, exact in 64 bits (clamped to kTimeLimit): floor and
// nearest.
int64_t ScaleFloor(int64_t value, int64_t to, int64_t from);
int64_t ScaleRound(int64_t value, int64_t to, int64_t from);

}  // namespace movie
