#include "dvlib/CaptureRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dv/DifLayout.h"
#include "dvlib/CaptureMovieParts.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVHandle.h"
#include "dvlib/DVTimecodes.h"
#include "movie/DVStreams.h"
#include "movie/Movies.h"
#include "system/PartFiles.h"
#include "toolbox/Alias.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"

std::string CaptureIndexPath(const std::string& captureFile) {
  return captureFile + sys::kCaptureIndexTail;
}

// Kept apart from the capture's own helpers (the library builds files together).
namespace capture_recovery {
namespace {

// The index at `path` when it is whole: its head, and the movie atom after
// it as long as its size says (an index cut short while it was written is
// not). Empty when there is none or it is not whole.
std::vector<uint8_t> ReadWholeIndex(const std::string& path) {
  std::vector<uint8_t> index;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return index;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    index.insert(index.end(), buffer, buffer + n);
  const bool read = std::ferror(f) == 0;
  std::fclose(f);
  if (!read || index.size() < 24 || toolbox::ReadU32BE(index.data()) != 16 ||
      std::memcmp(index.data() + 4, "cidx", 4) != 0 ||
      toolbox::ReadU32BE(index.data() + 16) != index.size() - 16 ||
      std::memcmp(index.data() + 20, "moov", 4) != 0)
    index.clear();
  return index;
}

// A movie of the samples of `from` whose bytes lie wholly before `end` (a
// file a power cut left shorter than its index says): each track keeps its
// samples up to the first that is not whole, of a sound chunk the sample
// frames that are. Null when none is.
Movie MovieWithin(Movie from, uint64_t end) {
  Movie to = NewMovie(0);
  if (!to) return nullptr;
  SetMovieTimeScale(to, GetMovieTimeScale(from));
  bool any = false;
  Handle desc = NewHandle(0);
  for (long i = 1; desc && i <= GetMovieTrackCount(from); ++i) {
    Track track = GetMovieIndTrack(from, i);
    Media media = track ? GetTrackMedia(track) : nullptr;
    if (!media) continue;
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    const bool sound = type == SoundMediaType;
    Track t = nullptr;
    Media m = nullptr;
    for (MovieTime at = 0; at < GetMediaDuration(media);) {
      long offset = 0, size = 0, count = 0;
      MovieTime first = 0, each = 0;
      int16_t flags = 0;
      if (GetMediaSampleReference(media, &offset, &size, at, &first, &each,
                                  reinterpret_cast<SampleDescriptionHandle>(desc), nullptr,
                                  sound ? 0 : 1, &count, &flags) != noErr ||
          count <= 0 || each <= 0 || offset < 0 || size <= 0)
        break;
      const uint64_t bytesEach = uint64_t(size) / uint64_t(count);
      long whole = count;
      if (uint64_t(offset) + uint64_t(size) > end)
        whole = uint64_t(offset) < end && bytesEach > 0 ? long((end - uint64_t(offset)) / bytesEach)
                                                        : 0;
      if (whole > 0 && !t) {
        Fixed width = 0, height = 0;
        GetTrackDimensions(track, &width, &height);
        t = NewMovieTrack(to, width, height, GetTrackVolume(track));
        // The samples stay in the file the index's media names.
        Handle dataRef = nullptr;
        OSType dataRefType = 0;
        if (GetMediaDataRef(media, 1, &dataRef, &dataRefType, nullptr) != noErr) dataRef = nullptr;
        m = t && dataRef ? NewTrackMedia(t, type, GetMediaTimeScale(media), dataRef, dataRefType)
                         : nullptr;
        DisposeHandle(dataRef);
        if (!m) break;
      }
      if (whole > 0 &&
          AddMediaSampleReference(m, offset, uint32_t(uint64_t(whole) * bytesEach), each,
                                  reinterpret_cast<SampleDescriptionHandle>(desc), whole, flags,
                                  nullptr) != noErr)
        break;
      if (whole < count) break;
      at = first + each * count;
    }
    if (m && GetMediaDuration(m) > 0) {
      InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(m), fixed1);
      any = true;
    }
  }
  DisposeHandle(desc);
  if (!any) {
    DisposeMovie(to);
    return nullptr;
  }
  return to;
}

// Where the bytes of a capture file after `from` end: the room set aside
// ahead of the capture (zeros) is no footage.
uint64_t EndOfWritten(int fd, uint64_t from, uint64_t size) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t end = size;
  while (end > from) {
    const uint64_t at = std::max<uint64_t>(from, end > buffer.size() ? end - buffer.size() : 0);
    const ssize_t n = pread(fd, buffer.data(), size_t(end - at), off_t(at));
    if (n != ssize_t(end - at)) return size;  // unread: all of it stays
    for (size_t k = size_t(n); k > 0; --k)
      if (buffer[k - 1] != 0) return at + k;
    end = at;
  }
  return from;
}

bool ReadAt(int fd, uint64_t at, uint8_t* to, size_t count) {
  while (count > 0) {
    const ssize_t n = pread(fd, to, count, off_t(at));
    if (n <= 0) return false;
    to += n, at += uint64_t(n), count -= size_t(n);
  }
  return true;
}

bool WriteAt(int fd, uint64_t at, const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, from, count, off_t(at));
    if (n <= 0) return false;
    from += n, at += uint64_t(n), count -= size_t(n);
  }
  return true;
}

// Whether the bytes of [from, to) hold anything but zeros and the heads of
// 'mdat' atoms (a capture writes its atom's head where its first frames are
// to go before they come).
bool HoldsData(int fd, uint64_t from, uint64_t to) {
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t at = from & ~uint64_t(7); at < to; at += buffer.size()) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), to - at));
    if (!ReadAt(fd, at, buffer.data(), n)) return true;  // unread: it may
    for (size_t k = 0; k + 8 <= n; k += 8) {
      const uint8_t* p = buffer.data() + k;
      if (std::memcmp(p + 4, "mdat", 4) == 0) continue;
      if (std::any_of(p, p + 8, [](uint8_t b) { return b != 0; })) return true;
    }
  }
  return false;
}

// Adds to `frames` where each whole DV frame of [from, to) begins, in the
// order they lie, of one system (the first frame's, when *pal is unset).
// Frames are found by their blocks wherever they stand, so neither the
// sound chunks between them nor a frame cut short is taken for one.
void FindWholeFrames(int fd, uint64_t from, uint64_t to, std::optional<bool>* pal,
                     std::vector<uint64_t>* frames) {
  constexpr size_t kWindow = 8 << 20;
  std::vector<uint8_t> buffer;
  for (uint64_t base = from; base < to;) {
    const size_t n = size_t(std::min<uint64_t>(to - base, kWindow + movie::kDVPalFrameBytes));
    buffer.resize(n);
    if (!ReadAt(fd, base, buffer.data(), n)) return;
    size_t i = 0;
    while (i + movie::kDVNtscFrameBytes <= n) {
      bool framePal = false;
      if (movie::IsDVFrameStart(buffer.data() + i, n - i, &framePal) &&
          (!*pal || **pal == framePal)) {
        const size_t size = framePal ? movie::kDVPalFrameBytes : movie::kDVNtscFrameBytes;
        if (i + size > n) {
          if (base + n < to) break;  // read on from here
        } else if (movie::IsWholeDVFrame(buffer.data() + i, size, &framePal)) {
          *pal = framePal;
          frames->push_back(base + i);
          i += size;
          continue;
        }
      }
      ++i;
    }
    if (base + n >= to) return;
    base += std::max<size_t>(i, 1);
  }
}

// A handle of no device, for what frames carry.
struct FrameReader {
  explicit FrameReader(bool pal) {
    if (NewDVHandle(&h, false, pal) != kDVNoErr) h = nullptr;
    ok = h && AcquireDVFrameLayout(h) == kDVNoErr && OpenDVAudioTables(h) == kDVNoErr;
  }
  ~FrameReader() {
    if (!h) return;
    CloseDVAudioTables(h);
    ReleaseDVFrameLayout(h);
    DisposeDVHandle(&h);
  }
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  DVHandle h = nullptr;
  bool ok = false;
};

// What a file under a capture's temporary name holds: a capture cut short
// (a 'free' atom up to an 'mdat' atom that runs to the end of the file, or
// sized but with no whole movie after it: killed while the movie was being
// completed), a capture whose movie was complete when it was cut short
// (the whole 'moov' atom after the sized 'mdat'), an empty file (a capture
// killed before it wrote its head), or something else (a head cut short or
// damaged), which is a capture's only when its index is beside it.
enum class PartKind { kOther, kEmpty, kCutShort, kComplete };
struct PartLayout {
  PartKind kind = PartKind::kOther;
  uint64_t size = 0;     // of the file
  uint64_t mdat = 0;     // where the 'mdat' atom is; 0 when the head names none
  uint64_t dataEnd = 0;  // where its data ends, when it is sized
  bool sized = false;
  // What the capture was asked to take, when its head says.
  std::optional<uint8_t> options;
};

PartLayout KindOfPart(const std::string& path) {
  PartLayout l;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return l;
  struct stat st;
  uint8_t head[kCaptureOptionsAt + kCaptureOptionsBytes] = {}, mdat[8] = {}, next[8] = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return l;
  }
  l.size = uint64_t(st.st_size);
  if (l.size == 0) {
    l.kind = PartKind::kEmpty;
  } else if (pread(fd, head, 8, 0) == 8 && std::memcmp(head + 4, "free", 4) == 0 &&
             toolbox::ReadU32BE(head) >= 8) {
    // A capture's head. Killed between the writes of its head, it names an
    // 'mdat' atom not there yet: its frames are found by their blocks.
    l.kind = PartKind::kCutShort;
    const uint64_t at = toolbox::ReadU32BE(head);
    uint8_t options = 0;
    if (at >= sizeof head &&
        pread(fd, head + 8, sizeof head - 8, 8) == ssize_t(sizeof head - 8) &&
        ReadCaptureOptions(head + kCaptureOptionsAt, &options))
      l.options = options;
    if (pread(fd, mdat, 8, off_t(at)) == 8 && std::memcmp(mdat + 4, "mdat", 4) == 0) {
      l.mdat = at;
      if (const uint32_t size = toolbox::ReadU32BE(mdat); size >= 8) {
        l.sized = true;
        l.dataEnd = std::min<uint64_t>(at + size, l.size);
        const uint64_t end = at + size;
        if (pread(fd, next, 8, off_t(end)) == 8 && std::memcmp(next + 4, "moov", 4) == 0 &&
            end + toolbox::ReadU32BE(next) == l.size)
          l.kind = PartKind::kComplete;
      }
    }
  }
  close(fd);
  return l;
}

void InsertAllMedia(Track t, Media m) {
  if (!t || !m) return;
  if (const MovieTime had = GetTrackDuration(t); had > 0) DeleteTrackSegment(t, 0, had);
  if (GetMediaDuration(m) > 0) InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(m), fixed1);
}

Track TrackOf(Movie m, OSType type) {
  return m ? GetMovieIndTrackType(m, 1, type, movieTrackMediaType) : nullptr;
}

// The description of a media's first samples, else a new one.
Handle DescriptionOf(Media m, Handle fresh) {
  if (!m || GetMediaSampleDescriptionCount(m) < 1) return fresh;
  Handle desc = NewHandle(0);
  if (!desc) return fresh;
  GetMediaSampleDescription(m, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  if (GetHandleSize(desc) == 0) {
    DisposeHandle(desc);
    return fresh;
  }
  DisposeHandle(fresh);
  return desc;
}

// The recording date and time the first frame carries, as a finished
// capture holds them.
void AddRecordingTexts(Movie movie, DVHandle h, const uint8_t* frame) {
  uint8_t date[4], time[4];
  const bool dated = GetDVRecordingDate(h, frame, date) == kDVNoErr;
  const bool timed = GetDVRecordingTime(h, frame, time) == kDVNoErr;
  AddCaptureRecordingTexts(movie, dated ? date : nullptr, timed ? time : nullptr);
}

// The frame number of the movie's first timecode, as the capture takes it:
// the first frame's that carries one, counted back over a deck's run-up
// (its still picture repeated before the tape moves); -1 when none does.
int64_t FirstTimecode(int fd, const std::vector<uint64_t>& frames, uint32_t frameBytes,
                      DVHandle h) {
  std::vector<uint8_t> frame(frameBytes);
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  uint8_t first[4], tc[4];
  size_t k = 0;
  for (; k < frames.size(); ++k)
    if (ReadAt(fd, frames[k], frame.data(), frameBytes) &&
        GetDVFrameTimecode(h, frame.data(), first) == kDVNoErr)
      break;
  if (k == frames.size()) return -1;
  const int32_t count = dvlib::FrameCount(tcx, first);
  for (size_t run = k + 1; run < frames.size(); ++run) {
    if (!ReadAt(fd, frames[run], frame.data(), frameBytes) ||
        GetDVFrameTimecode(h, frame.data(), tc) != kDVNoErr)
      break;
    if (std::memcmp(tc, first, 4) == 0) continue;  // the run-up
    if (run > k + 1 && dvlib::FramesAfter(tcx, tc, first) == 1)
      return std::max<int64_t>(0, int64_t(dvlib::FrameCount(tcx, tc)) - int64_t(run));
    break;
  }
  return count;
}

enum class Outcome { kMade, kNoFootage, kNoMovie, kFailed };

// The movie of one capture cut short as it is made: the file, the movie
// (its index's, or new) and what is added to it. Owns what it holds.
struct Recovery {
  Recovery(const std::string& p, const PartLayout& l) : part(p), layout(l) {}
  ~Recovery() {
    if (movie) DisposeMovie(movie);
    for (Handle h : handles) DisposeHandle(h);
    if (fd >= 0) close(fd);
  }
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;
  Handle Keep(Handle h) {
    handles.push_back(h);
    return h;
  }

  const std::string& part;
  const PartLayout& layout;
  Movie movie = nullptr;
  int fd = -1;
  std::vector<Handle> handles;  // disposed of at the end
  uint64_t mdat = 0;            // where the movie's 'mdat' atom goes
  uint64_t scanFrom = 0;        // where frames the movie does not hold are looked for
  uint64_t dataEnd = 0;         // where the footage ends
  uint64_t end = 0;             // where what the recovery adds goes
  bool timecodeTrack = true;    // the capture had one (what a capture of the program has)
  std::optional<bool> pal;
  uint32_t frameBytes = 0;
  MovieTime frameTime = 1;
  std::vector<uint64_t> frames;  // where each frame begins: the index's, then those found
  size_t indexed = 0;
  Track videoTrack = nullptr;
  Media video = nullptr;
  Handle videoDesc = nullptr;
  Handle dataRef = nullptr;   // the capture file, for media the movie had none of
  std::vector<uint8_t> extra;  // the sound and timecode sample added after the data
  Track soundTrack = nullptr;
  Media sound = nullptr;
  Handle soundDesc = nullptr;
  int channels = 2;
  int64_t soundAdded = 0;  // sample frames in `extra`
  Track timecodeTrackOf = nullptr;
  Media timecode = nullptr;
  int64_t firstTimecode = -1;
  size_t timecodeAt = 0;  // of the timecode sample in `extra`
};

// The movie of the index (the samples on the disk when it was written),
// cut to the samples a file shorter than the index says holds whole.
bool LoadIndexMovie(Recovery& r, const std::vector<uint8_t>& index, uint64_t fileEnd) {
  if (index.empty()) return false;
  const uint32_t im = toolbox::ReadU32BE(index.data() + 8),
                 indexEnd = toolbox::ReadU32BE(index.data() + 12);
  if (im + 8 > indexEnd || r.layout.size < im + 8) return false;
  Handle atom = NewHandle(Size(index.size() - 16));
  if (!atom) return false;
  std::memcpy(*atom, index.data() + 16, index.size() - 16);
  const OSErr loaded = NewMovieFromHandle(&r.movie, atom, 0, nullptr);
  DisposeHandle(atom);
  if (loaded != noErr || !r.movie) return false;
  r.timecodeTrack = TrackOf(r.movie, TimeCodeMediaType) != nullptr;
  if (fileEnd < indexEnd) {
    Movie whole = MovieWithin(r.movie, fileEnd);
    DisposeMovie(r.movie);
    r.movie = whole;
    if (!whole) return false;
  }
  r.mdat = im;
  r.scanFrom = std::min<uint64_t>(indexEnd, fileEnd);
  return true;
}

// The frames the movie holds, in order, and the system they are of.
void ListMovieFrames(Recovery& r) {
  r.videoTrack = TrackOf(r.movie, VideoMediaType);
  r.video = r.videoTrack ? GetTrackMedia(r.videoTrack) : nullptr;
  if (!r.video) return;
  r.videoDesc = r.Keep(DescriptionOf(r.video, nullptr));
  if (r.videoDesc && GetHandleSize(r.videoDesc) >= Size(sizeof(ImageDescription)))
    r.pal = (**reinterpret_cast<ImageDescriptionHandle>(r.videoDesc)).cType == FOUR_CHAR("dvcp");
  for (MovieTime at = 0; at < GetMediaDuration(r.video);) {
    long offset = 0, size = 0, count = 0;
    MovieTime first = 0, each = 0;
    if (GetMediaSampleReference(r.video, &offset, &size, at, &first, &each, nullptr, nullptr, 1,
                                &count, nullptr) != noErr ||
        count <= 0 || each <= 0 || offset < 0)
      break;
    for (long i = 0; i < count; ++i)
      r.frames.push_back(uint64_t(offset) + uint64_t(i) * uint64_t(size / count));
    at = first + each * count;
  }
}

// Every whole frame written after what the movie holds; a new movie for
// them when there was no index. kMade when there is a movie to make.
Outcome FindFramesAfter(Recovery& r) {
  r.indexed = r.frames.size();
  r.dataEnd =
      r.layout.sized ? r.layout.dataEnd : EndOfWritten(r.fd, r.scanFrom, r.layout.size);
  FindWholeFrames(r.fd, r.scanFrom, r.dataEnd, &r.pal, &r.frames);
  if (!r.movie && r.frames.empty()) {
    // The capture's options in the head are no footage.
    const uint64_t from = r.layout.options ? kCaptureOptionsAt + kCaptureOptionsBytes : 8;
    return HoldsData(r.fd, from, r.layout.size) ? Outcome::kNoMovie : Outcome::kNoFootage;
  }
  if (!r.movie) {
    r.movie = NewMovie(0);
    if (!r.movie) return Outcome::kFailed;
    SetMovieTimeScale(r.movie, *r.pal ? 25 : 2997);
    if (!r.layout.mdat || r.layout.mdat + 8 > r.frames.front()) r.mdat = r.frames.front() - 8;
  }
  if (r.frames.empty()) r.pal = false;  // no frame: nothing below reads one
  r.frameBytes = uint32_t(dv::FrameSize(*r.pal));
  r.frameTime = *r.pal ? 1 : 100;
  r.end = r.dataEnd;
  if (!r.frames.empty()) r.end = std::max(r.end, r.frames.back() + r.frameBytes);
  return Outcome::kMade;
}

// A new track and media of the movie whose samples are in the capture file
// (a self reference once the movie is in it).
Media NewRecoveredMedia(Recovery& r, OSType type, Fixed width, Fixed height, int16_t volume,
                        TimeScale scale) {
  if (!r.dataRef) {
    FSSpec spec;
    AliasHandle alias = nullptr;
    if (PathToFSSpec(r.part, &spec) != noErr || NewAlias(nullptr, &spec, &alias) != noErr)
      return nullptr;
    r.dataRef = r.Keep(reinterpret_cast<Handle>(alias));
  }
  Track t = NewMovieTrack(r.movie, width, height, volume);
  return t ? NewTrackMedia(t, type, scale, r.dataRef, rAliasType) : nullptr;
}

// The frames found after the movie's, as video samples in place.
bool AddFoundFrames(Recovery& r) {
  if (r.frames.size() <= r.indexed) return true;
  const bool pal = *r.pal;
  if (!r.video) {
    r.video = NewRecoveredMedia(r, VideoMediaType, Fixed(720) << 16, Fixed(pal ? 576 : 480) << 16,
                                kNoVolume, pal ? 25 : 2997);
    if (!r.video) return false;
    r.videoTrack = GetMediaTrack(r.video);
  }
  if (!r.videoDesc)
    r.videoDesc = r.Keep(NewCaptureVideoDescription(pal, 720, pal ? 576 : 480, r.frameBytes));
  for (size_t k = r.indexed; k < r.frames.size();) {
    size_t n = 1;
    while (k + n < r.frames.size() && r.frames[k + n] == r.frames[k] + n * r.frameBytes) ++n;
    if (AddMediaSampleReference(r.video, long(r.frames[k]), uint32_t(n * r.frameBytes),
                                r.frameTime, reinterpret_cast<SampleDescriptionHandle>(r.videoDesc),
                                long(n), 0, nullptr) != noErr)
      return false;
    k += n;
  }
  return true;
}

// The channels the recovered sound takes: the capture's own choice, as its
// head says; of a file without it, those the movie's sound has (channels 1
// and 2, or all four), and sound at all when there is no index to say.
struct SoundChoice {
  bool wanted = false;
  int channels = 2;
  uint8_t options = kDVCaptureCh12;
};
SoundChoice ChooseSound(const Recovery& r, bool indexed) {
  SoundChoice choice;
  if (const std::optional<uint8_t>& chosen = r.layout.options) {
    choice.wanted = (*chosen & kDVCaptureAudioMask) != 0;
    choice.channels = DVCaptureChannels(*chosen);
    choice.options = *chosen;
    return choice;
  }
  choice.wanted = r.sound != nullptr || !indexed;
  if (r.soundDesc && GetHandleSize(r.soundDesc) >= Size(sizeof(::SoundDescription)) &&
      (**reinterpret_cast<SoundDescriptionHandle>(r.soundDesc)).numChannels == 4) {
    choice.channels = 4;
    choice.options = kDVCaptureCh12 | kDVCaptureCh34;
  }
  return choice;
}

// The sound the frames carry past what the movie's has, into `extra`: each
// frame as much as the capture gives it, so the two stay in step.
void ExtractSoundAfter(Recovery& r, const FrameReader& reader, int32_t rate, uint8_t options) {
  std::vector<uint8_t> frame(r.frameBytes);
  DVAudioInfo info;
  const int64_t had = r.sound ? GetMediaDuration(r.sound) : 0;
  int64_t at = 0;  // the sample frame where frame k's sound starts
  const size_t bytesEach = size_t(r.channels) * 2;
  for (size_t k = 0; k < r.frames.size(); ++k) {
    const bool read = ReadAt(r.fd, r.frames[k], frame.data(), r.frameBytes);
    const bool carried = read && GetDVAudioInfo(reader.h, frame.data(), &info) == kDVNoErr &&
                         info.rate == rate;
    const int32_t n =
        carried ? info.sampleFrames : dv::AudioSamplesInFrame(*r.pal, rate, int64_t(k));
    if (at + n > had) {
      // Silence up to this frame's sound where the movie's stops short of it.
      if (const int64_t pad = at - had - r.soundAdded; pad > 0) {
        r.extra.resize(r.extra.size() + size_t(pad) * bytesEach, 0);
        r.soundAdded += pad;
      }
      const int64_t skip = std::max<int64_t>(0, had - at);  // the movie has those
      const size_t from = r.extra.size();
      r.extra.resize(from + size_t(n) * bytesEach, 0);
      if (carried) ExtractDVAudio(reader.h, r.extra.data() + from, frame.data(), n, rate, options);
      r.extra.erase(r.extra.begin() + std::ptrdiff_t(from),
                    r.extra.begin() + std::ptrdiff_t(from + size_t(skip) * bytesEach));
      r.soundAdded += n - skip;
    }
    at += n;
  }
}

// The sound: the movie's, then what the frames after it carry, of the
// channels the capture took.
bool GatherSound(Recovery& r, const FrameReader& reader, bool indexed) {
  r.soundTrack = TrackOf(r.movie, SoundMediaType);
  r.sound = r.soundTrack ? GetTrackMedia(r.soundTrack) : nullptr;
  r.soundDesc = r.Keep(r.sound ? DescriptionOf(r.sound, nullptr) : nullptr);
  const SoundChoice choice = ChooseSound(r, indexed);
  if (!choice.wanted || r.frames.empty()) return true;
  r.channels = choice.channels;
  int32_t rate = r.sound ? GetMediaTimeScale(r.sound) : 0;
  std::vector<uint8_t> frame(r.frameBytes);
  DVAudioInfo info;
  for (size_t k = 0; !rate && k < r.frames.size(); ++k)
    if (ReadAt(r.fd, r.frames[k], frame.data(), r.frameBytes) &&
        GetDVAudioInfo(reader.h, frame.data(), &info) == kDVNoErr)
      rate = info.rate;
  if (rate <= 0) return true;
  ExtractSoundAfter(r, reader, rate, choice.options);
  if (r.soundAdded > 0 && !r.sound) {
    r.sound = NewRecoveredMedia(r, SoundMediaType, 0, 0, kFullVolume, rate);
    if (!r.sound) return false;
    r.soundTrack = GetMediaTrack(r.sound);
  }
  if (r.soundAdded > 0 && !r.soundDesc)
    r.soundDesc = r.Keep(NewCaptureSoundDescription(r.channels, rate));
  return true;
}

// The timecode sample a finished capture ends with, after the sound.
void GatherTimecode(Recovery& r, const FrameReader& reader) {
  r.timecodeTrackOf = TrackOf(r.movie, TimeCodeMediaType);
  r.timecode = r.timecodeTrackOf ? GetTrackMedia(r.timecodeTrackOf) : nullptr;
  if (r.timecodeTrack && !r.frames.empty() &&
      !(r.timecode && GetMediaSampleCount(r.timecode) > 0))
    r.firstTimecode = FirstTimecode(r.fd, r.frames, r.frameBytes, reader.h);
  r.timecodeAt = r.extra.size();
  if (r.firstTimecode >= 0) {
    r.extra.resize(r.extra.size() + 4);
    toolbox::WriteU32BE(r.extra.data() + r.timecodeAt, uint32_t(r.firstTimecode));
  }
}

// The file: what the room set aside left (or a movie torn while it was
// written) goes, the sound and the timecode sample follow the data, and
// the movie takes in what was added to it.
bool AddSamplesAfterData(Recovery& r, const FrameReader& reader) {
  if (ftruncate(r.fd, off_t(r.end)) != 0 || !WriteAt(r.fd, r.end, r.extra.data(), r.extra.size()) ||
      fdatasync(r.fd) != 0)
    return false;
  if (r.soundAdded > 0 &&
      AddMediaSampleReference(r.sound, long(r.end),
                              uint32_t(r.soundAdded) * uint32_t(r.channels) * 2, 1,
                              reinterpret_cast<SampleDescriptionHandle>(r.soundDesc),
                              long(r.soundAdded), 0, nullptr) != noErr)
    return false;
  if (r.firstTimecode >= 0) {
    const bool pal = *r.pal;
    if (!r.timecode) {
      r.timecode = NewRecoveredMedia(r, TimeCodeMediaType, Fixed(720) << 16, Fixed(20) << 16,
                                     kNoVolume, pal ? 25 : 2997);
      if (!r.timecode) return false;
      r.timecodeTrackOf = GetMediaTrack(r.timecode);
    }
    if (r.videoTrack && GetTrackReferenceCount(r.videoTrack, TimeCodeMediaType) == 0)
      AddTrackReference(r.videoTrack, r.timecodeTrackOf, TimeCodeMediaType, nullptr);
    Handle desc = r.Keep(NewCaptureTimecodeDescription(pal));
    if (AddMediaSampleReference(r.timecode, long(r.end + r.timecodeAt), 4,
                                MovieTime(r.frames.size()) * r.frameTime,
                                reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0,
                                nullptr) != noErr)
      return false;
  }
  InsertAllMedia(r.videoTrack, r.video);
  InsertAllMedia(r.soundTrack, r.sound);
  InsertAllMedia(r.timecodeTrackOf, r.timecode);
  std::vector<uint8_t> frame(r.frameBytes);
  if (!r.frames.empty() && ReadAt(r.fd, r.frames.front(), frame.data(), r.frameBytes) &&
      CountUserDataType(GetMovieUserData(r.movie), FOUR_CHAR("\xA9" "day")) == 0)
    AddRecordingTexts(r.movie, reader.h, frame.data());
  return true;
}

// The file's head names its data, and the movie is written after it.
bool WriteRecoveredMovie(Recovery& r) {
  const uint64_t newEnd = r.end + r.extra.size();
  uint8_t head[8];
  toolbox::WriteU32BE(head, uint32_t(r.mdat));
  std::memcpy(head + 4, "free", 4);
  bool ok = WriteAt(r.fd, 0, head, 8);
  toolbox::WriteU32BE(head, uint32_t(newEnd - r.mdat));
  std::memcpy(head + 4, "mdat", 4);
  ok = ok && WriteAt(r.fd, r.mdat, head, 8) && fdatasync(r.fd) == 0;
  close(r.fd);
  r.fd = -1;
  FSSpec spec;
  PathToFSSpec(r.part, &spec);
  int16_t ref = 0;
  ok = ok && OpenMovieFile(&spec, &ref, fsRdWrPerm) == noErr &&
       AddMovieResource(r.movie, ref, nullptr, nullptr) == noErr;
  if (ref) ok = CloseMovieFile(ref) == noErr && ok;
  return ok && sys::SyncFile(r.part);
}

// The movie of a capture cut short, added at the end of its file. The movie
// is its index's when there is one (the samples on the disk when it was
// written); every whole frame after them, or every whole frame of a file
// with no index, is found by its blocks and added in place, with the sound
// it carries (decoded from it into a chunk after the data) and the
// timecode sample a finished capture has. Whatever the file holds after
// its frames stays inside the movie's data; a file shorter than its index
// says gives the movie of its samples that are whole. The capture file is
// changed only once its movie is made.
Outcome RecoverCapture(const std::string& part, const PartLayout& layout,
                       const std::vector<uint8_t>* index) {
  Recovery r(part, layout);
  r.mdat = layout.mdat;
  r.scanFrom = layout.mdat ? layout.mdat + 8 : 8;
  const uint64_t fileEnd = layout.sized ? layout.dataEnd : layout.size;
  if (index && !LoadIndexMovie(r, *index, fileEnd)) return Outcome::kFailed;
  r.fd = open(part.c_str(), O_RDWR | O_CLOEXEC);
  if (r.fd < 0) return Outcome::kFailed;
  ListMovieFrames(r);
  if (const Outcome found = FindFramesAfter(r); found != Outcome::kMade) return found;
  FrameReader reader(*r.pal);
  if (!r.frames.empty() && !reader.ok) return Outcome::kFailed;
  if (!AddFoundFrames(r) || !GatherSound(r, reader, index != nullptr)) return Outcome::kFailed;
  GatherTimecode(r, reader);
  if (r.end + r.extra.size() - r.mdat > UINT32_MAX) return Outcome::kFailed;
  if (!AddSamplesAfterData(r, reader) || !WriteRecoveredMovie(r)) return Outcome::kFailed;
  return Outcome::kMade;
}

// What a leftover capture became, for the report.
void Recover(const std::string& folder, const std::string& part, CaptureRecoveryReport* report) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string indexPath = CaptureIndexPath(part);
  const std::string pending = indexPath + ".new";
  const PartLayout layout = KindOfPart(part);
  // A head cut short or damaged is a capture's when its index is beside it;
  // else the file is none of the capture's to judge. An empty file with no
  // index may be any writer's that has not locked it yet: it goes only once
  // its maker is gone.
  const bool indexed = fs::exists(indexPath, ec) || fs::exists(pending, ec);
  if (!indexed && (layout.kind == PartKind::kOther ||
                   (layout.kind == PartKind::kEmpty && !sys::IsLeftover(part))))
    return;
  Outcome outcome = layout.kind == PartKind::kComplete ? Outcome::kMade
                    : layout.kind == PartKind::kEmpty  ? Outcome::kNoFootage
                                                       : Outcome::kFailed;
  if (outcome == Outcome::kFailed) {
    // The newest whole index: one killed after it was written whole but
    // before it took its name, else the one last named; without a whole
    // one, the frames are found in the file.
    for (const std::string& path : {pending, indexPath}) {
      const std::vector<uint8_t> index = ReadWholeIndex(path);
      if (!index.empty() && (outcome = RecoverCapture(part, layout, &index)) != Outcome::kFailed)
        break;
    }
    if (outcome == Outcome::kFailed) outcome = RecoverCapture(part, layout, nullptr);
  }
  if (outcome == Outcome::kFailed) return;  // tried again next time, its file untouched
  const fs::path name = sys::TempTargetName(fs::path(part).filename().string());
  if (outcome == Outcome::kNoFootage) {
    // Killed before it wrote any of its footage: nothing is lost.
    if (!fs::remove(part, ec) && fs::exists(part, ec)) return;
    report->removed.push_back((fs::path(folder) / name).string());
  } else {
    // A movie, or footage no movie could be made of, under a name the
    // user sees and no file has.
    const std::string target = sys::SyncAndRenameToFreeName(part, folder, name.stem().string(),
                                                            name.extension().string());
    if (target.empty()) return;  // tried again next time
    (outcome == Outcome::kMade ? report->movies : report->keptAsData).push_back(target);
  }
  fs::remove(indexPath, ec);
  fs::remove(pending, ec);
}

}  // namespace
}  // namespace capture_recovery

CaptureRecoveryReport RecoverCaptureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  CaptureRecoveryReport report;
  for (const std::string& leaf : sys::TempFilesIn(folder)) {
    const std::string name = sys::TempTargetName(leaf);
    const std::string ending = ".mov";
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    const std::string part = (fs::path(folder) / leaf).string();
    // A capture still being written (by this program or another copy of
    // it) is held by its writer: whatever process number the name bears,
    // a file no process holds is a leftover.
    if (sys::IsUnheld(part)) capture_recovery::Recover(folder, part, &report);
  }
  return report;
}

std::vector<std::string> RecoverCaptureFiles(const std::string& folder,
                                             std::vector<std::string>* keptAsData) {
  CaptureRecoveryReport report = RecoverCaptureFolder(folder);
  if (keptAsData)
    keptAsData->insert(keptAsData->end(), report.keptAsData.begin(), report.keptAsData.end());
  return report.movies;
}
