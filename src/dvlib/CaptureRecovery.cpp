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
// killed before it wrote its head), or something else, which is left alone.
enum class PartKind { kOther, kEmpty, kCutShort, kComplete };
struct PartLayout {
  PartKind kind = PartKind::kOther;
  uint64_t size = 0;     // of the file
  uint64_t mdat = 0;     // where the 'mdat' atom is; 0 when the head names none
  uint64_t dataEnd = 0;  // where its data ends, when it is sized
  bool sized = false;
};

PartLayout KindOfPart(const std::string& path) {
  PartLayout l;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return l;
  struct stat st;
  uint8_t head[8] = {}, mdat[8] = {}, next[8] = {};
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
  Movie movie = nullptr;
  uint64_t mdat = layout.mdat, scanFrom = layout.mdat ? layout.mdat + 8 : 8;
  const uint64_t fileEnd = layout.sized ? layout.dataEnd : layout.size;
  bool timecodeTrack = true;  // what a capture of the program has
  if (index) {
    if (index->empty()) return Outcome::kFailed;
    const uint32_t im = toolbox::ReadU32BE(index->data() + 8),
                   indexEnd = toolbox::ReadU32BE(index->data() + 12);
    if (im + 8 > indexEnd || layout.size < im + 8) return Outcome::kFailed;
    Handle atom = NewHandle(Size(index->size() - 16));
    if (!atom) return Outcome::kFailed;
    std::memcpy(*atom, index->data() + 16, index->size() - 16);
    const OSErr loaded = NewMovieFromHandle(&movie, atom, 0, nullptr);
    DisposeHandle(atom);
    if (loaded != noErr || !movie) {
      if (movie) DisposeMovie(movie);
      return Outcome::kFailed;
    }
    timecodeTrack = TrackOf(movie, TimeCodeMediaType) != nullptr;
    if (fileEnd < indexEnd) {
      Movie whole = MovieWithin(movie, fileEnd);
      DisposeMovie(movie);
      if (!whole) return Outcome::kFailed;
      movie = whole;
    }
    mdat = im;
    scanFrom = std::min<uint64_t>(indexEnd, fileEnd);
  }
  struct Cleanup {
    Movie* movie;
    int fd = -1;
    std::vector<Handle> handles;
    ~Cleanup() {
      if (*movie) DisposeMovie(*movie);
      for (Handle h : handles) DisposeHandle(h);
      if (fd >= 0) close(fd);
    }
  } cleanup{&movie};
  const int fd = cleanup.fd = open(part.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Outcome::kFailed;

  // The frames: the index's, then those found after them.
  std::optional<bool> pal;
  Track videoTrack = TrackOf(movie, VideoMediaType);
  Media video = videoTrack ? GetTrackMedia(videoTrack) : nullptr;
  Handle videoDesc = nullptr;
  if (video) {
    videoDesc = DescriptionOf(video, nullptr);
    if (videoDesc && GetHandleSize(videoDesc) >= Size(sizeof(ImageDescription)))
      pal = (**reinterpret_cast<ImageDescriptionHandle>(videoDesc)).cType == FOUR_CHAR("dvcp");
    cleanup.handles.push_back(videoDesc);
  }
  std::vector<uint64_t> frames;
  for (MovieTime at = 0; video && at < GetMediaDuration(video);) {
    long offset = 0, size = 0, count = 0;
    MovieTime first = 0, each = 0;
    if (GetMediaSampleReference(video, &offset, &size, at, &first, &each, nullptr, nullptr, 1,
                                &count, nullptr) != noErr ||
        count <= 0 || each <= 0 || offset < 0)
      break;
    for (long i = 0; i < count; ++i) frames.push_back(uint64_t(offset) + uint64_t(i) * uint64_t(size / count));
    at = first + each * count;
  }
  const size_t indexed = frames.size();
  const uint64_t dataEnd = layout.sized ? layout.dataEnd : EndOfWritten(fd, scanFrom, layout.size);
  FindWholeFrames(fd, scanFrom, dataEnd, &pal, &frames);
  if (!movie && frames.empty())
    return HoldsData(fd, 8, layout.size) ? Outcome::kNoMovie : Outcome::kNoFootage;
  if (!movie) {
    movie = NewMovie(0);
    if (!movie) return Outcome::kFailed;
    SetMovieTimeScale(movie, *pal ? 25 : 2997);
    if (!layout.mdat || layout.mdat + 8 > frames.front()) mdat = frames.front() - 8;
  }
  if (frames.empty()) pal = false;  // no frame: nothing below reads one
  const uint32_t frameBytes = uint32_t(dv::FrameSize(*pal));
  uint64_t end = dataEnd;
  if (!frames.empty()) end = std::max(end, frames.back() + frameBytes);
  FrameReader reader(*pal);
  if (!frames.empty() && !reader.ok) return Outcome::kFailed;

  // Media for what the movie has no track of yet keep their samples in the
  // capture file: a self reference once the movie is in it.
  Handle dataRef = nullptr;
  auto newMedia = [&](OSType type, Fixed width, Fixed height, int16_t volume,
                      TimeScale scale) -> Media {
    if (!dataRef) {
      FSSpec spec;
      AliasHandle alias = nullptr;
      if (PathToFSSpec(part, &spec) != noErr || NewAlias(nullptr, &spec, &alias) != noErr)
        return nullptr;
      dataRef = reinterpret_cast<Handle>(alias);
      cleanup.handles.push_back(dataRef);
    }
    Track t = NewMovieTrack(movie, width, height, volume);
    return t ? NewTrackMedia(t, type, scale, dataRef, rAliasType) : nullptr;
  };
  const MovieTime frameTime = *pal ? 1 : 100;
  if (frames.size() > indexed) {
    if (!video) {
      video = newMedia(VideoMediaType, Fixed(720) << 16, Fixed(*pal ? 576 : 480) << 16,
                       kNoVolume, *pal ? 25 : 2997);
      if (!video) return Outcome::kFailed;
      videoTrack = GetMediaTrack(video);
    }
    if (!videoDesc) {
      videoDesc =
          NewCaptureVideoDescription(*pal, 720, *pal ? 576 : 480, uint32_t(dv::FrameSize(*pal)));
      cleanup.handles.push_back(videoDesc);
    }
    for (size_t k = indexed; k < frames.size();) {
      size_t n = 1;
      while (k + n < frames.size() && frames[k + n] == frames[k] + n * frameBytes) ++n;
      if (AddMediaSampleReference(video, long(frames[k]), uint32_t(n * frameBytes), frameTime,
                                  reinterpret_cast<SampleDescriptionHandle>(videoDesc), long(n),
                                  0, nullptr) != noErr)
        return Outcome::kFailed;
      k += n;
    }
  }

  // The sound: the index's, then what the frames after it carry, each
  // frame as much as the capture gives it, so the two stay in step.
  std::vector<uint8_t> extra, frame(frameBytes);
  Track soundTrack = TrackOf(movie, SoundMediaType);
  Media sound = soundTrack ? GetTrackMedia(soundTrack) : nullptr;
  const bool soundWanted = sound || !index;
  int32_t rate = sound ? GetMediaTimeScale(sound) : 0;
  Handle soundDesc = sound ? DescriptionOf(sound, nullptr) : nullptr;
  cleanup.handles.push_back(soundDesc);
  int channels = 2;
  if (soundDesc && GetHandleSize(soundDesc) >= Size(sizeof(::SoundDescription)))
    channels = (**reinterpret_cast<SoundDescriptionHandle>(soundDesc)).numChannels == 4 ? 4 : 2;
  const uint8_t options = channels == 4 ? kDVCaptureCh12 | kDVCaptureCh34 : kDVCaptureCh12;
  DVAudioInfo info;
  for (size_t k = 0; soundWanted && !rate && k < frames.size(); ++k)
    if (ReadAt(fd, frames[k], frame.data(), frameBytes) &&
        GetDVAudioInfo(reader.h, frame.data(), &info) == kDVNoErr)
      rate = info.rate;
  int64_t soundAdded = 0;
  if (soundWanted && rate > 0 && !frames.empty()) {
    const int64_t had = sound ? GetMediaDuration(sound) : 0;
    int64_t at = 0;  // the sample frame where frame k's sound starts
    const size_t bytesEach = size_t(channels) * 2;
    for (size_t k = 0; k < frames.size(); ++k) {
      const bool read = ReadAt(fd, frames[k], frame.data(), frameBytes);
      const bool carried = read && GetDVAudioInfo(reader.h, frame.data(), &info) == kDVNoErr &&
                           info.rate == rate;
      const int32_t n =
          carried ? info.sampleFrames : dv::AudioSamplesInFrame(*pal, rate, int64_t(k));
      if (at + n > had) {
        // Silence up to this frame's sound where the movie's stops short of it.
        if (const int64_t pad = at - had - soundAdded; pad > 0) {
          extra.resize(extra.size() + size_t(pad) * bytesEach, 0);
          soundAdded += pad;
        }
        const int64_t skip = std::max<int64_t>(0, had - at);  // the movie has those
        const size_t from = extra.size();
        extra.resize(from + size_t(n) * bytesEach, 0);
        if (carried) ExtractDVAudio(reader.h, extra.data() + from, frame.data(), n, rate, options);
        extra.erase(extra.begin() + std::ptrdiff_t(from),
                    extra.begin() + std::ptrdiff_t(from + size_t(skip) * bytesEach));
        soundAdded += n - skip;
      }
      at += n;
    }
    if (soundAdded > 0 && !sound) {
      sound = newMedia(SoundMediaType, 0, 0, kFullVolume, rate);
      if (!sound) return Outcome::kFailed;
      soundTrack = GetMediaTrack(sound);
    }
    if (soundAdded > 0 && !soundDesc) {
      soundDesc = NewCaptureSoundDescription(channels, rate);
      cleanup.handles.push_back(soundDesc);
    }
  }

  // The timecode sample a finished capture ends with.
  Track timecodeTrackOf = TrackOf(movie, TimeCodeMediaType);
  Media timecode = timecodeTrackOf ? GetTrackMedia(timecodeTrackOf) : nullptr;
  int64_t firstTimecode = -1;
  if (timecodeTrack && !frames.empty() && !(timecode && GetMediaSampleCount(timecode) > 0))
    firstTimecode = FirstTimecode(fd, frames, frameBytes, reader.h);
  const size_t timecodeAt = extra.size();
  if (firstTimecode >= 0) {
    extra.resize(extra.size() + 4);
    toolbox::WriteU32BE(extra.data() + timecodeAt, uint32_t(firstTimecode));
  }
  if (end + extra.size() - mdat > UINT32_MAX) return Outcome::kFailed;

  // The file: what the room set aside left (or a movie torn while it was
  // written) goes, the sound and the timecode sample follow the data.
  if (ftruncate(fd, off_t(end)) != 0 || !WriteAt(fd, end, extra.data(), extra.size()) ||
      fdatasync(fd) != 0)
    return Outcome::kFailed;
  if (soundAdded > 0 &&
      AddMediaSampleReference(sound, long(end), uint32_t(soundAdded) * uint32_t(channels) * 2, 1,
                              reinterpret_cast<SampleDescriptionHandle>(soundDesc),
                              long(soundAdded), 0, nullptr) != noErr)
    return Outcome::kFailed;
  if (firstTimecode >= 0) {
    if (!timecode) {
      timecode = newMedia(TimeCodeMediaType, Fixed(720) << 16, Fixed(20) << 16, kNoVolume,
                          *pal ? 25 : 2997);
      if (!timecode) return Outcome::kFailed;
      timecodeTrackOf = GetMediaTrack(timecode);
    }
    if (videoTrack && GetTrackReferenceCount(videoTrack, TimeCodeMediaType) == 0)
      AddTrackReference(videoTrack, timecodeTrackOf, TimeCodeMediaType, nullptr);
    Handle desc = NewCaptureTimecodeDescription(*pal);
    cleanup.handles.push_back(desc);
    if (AddMediaSampleReference(timecode, long(end + timecodeAt), 4,
                                MovieTime(frames.size()) * frameTime,
                                reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0,
                                nullptr) != noErr)
      return Outcome::kFailed;
  }
  InsertAllMedia(videoTrack, video);
  InsertAllMedia(soundTrack, sound);
  InsertAllMedia(timecodeTrackOf, timecode);
  if (!frames.empty() && ReadAt(fd, frames.front(), frame.data(), frameBytes) &&
      CountUserDataType(GetMovieUserData(movie), FOUR_CHAR("\xA9" "day")) == 0)
    AddRecordingTexts(movie, reader.h, frame.data());

  const uint64_t newEnd = end + extra.size();
  uint8_t head[8];
  toolbox::WriteU32BE(head, uint32_t(mdat));
  std::memcpy(head + 4, "free", 4);
  bool ok = WriteAt(fd, 0, head, 8);
  toolbox::WriteU32BE(head, uint32_t(newEnd - mdat));
  std::memcpy(head + 4, "mdat", 4);
  ok = ok && WriteAt(fd, mdat, head, 8) && fdatasync(fd) == 0;
  close(fd);
  cleanup.fd = -1;
  FSSpec spec;
  PathToFSSpec(part, &spec);
  int16_t ref = 0;
  ok = ok && OpenMovieFile(&spec, &ref, fsRdWrPerm) == noErr &&
       AddMovieResource(movie, ref, nullptr, nullptr) == noErr;
  if (ref) ok = CloseMovieFile(ref) == noErr && ok;
  if (!ok) return Outcome::kFailed;
  return sys::SyncFile(part) ? Outcome::kMade : Outcome::kFailed;
}

}  // namespace
}  // namespace capture_recovery

std::vector<std::string> RecoverCaptureFiles(const std::string& folder,
                                             std::vector<std::string>* keptAsData) {
  using namespace capture_recovery;
  namespace fs = std::filesystem;
  std::vector<std::string> made;
  std::vector<std::string> parts;
  for (const std::string& leaf : sys::TempFilesIn(folder)) {
    const std::string name = sys::TempTargetName(leaf);
    const std::string ending = ".mov";
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      parts.push_back((fs::path(folder) / leaf).string());
  }
  std::error_code ec;
  for (const std::string& part : parts) {
    // A capture still being written (by this program or another copy of
    // it) is not a leftover.
    if (!sys::IsLeftover(part)) continue;
    const std::string indexPath = CaptureIndexPath(part);
    const std::string pending = indexPath + ".new";
    const PartLayout layout = KindOfPart(part);
    if (layout.kind == PartKind::kOther) continue;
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
    if (outcome == Outcome::kFailed) continue;  // tried again next time, its file untouched
    if (outcome == Outcome::kNoFootage) {
      // Killed before it wrote any of its footage: nothing is lost.
      fs::remove(part, ec);
    } else {
      // A movie, or footage no movie could be made of, under a name the
      // user sees and no file has.
      const fs::path name = sys::TempTargetName(fs::path(part).filename().string());
      const std::string target = sys::SyncAndRenameToFreeName(
          part, folder, name.stem().string(), name.extension().string());
      if (target.empty()) continue;  // tried again next time
      if (outcome == Outcome::kMade)
        made.push_back(target);
      else if (keptAsData)
        keptAsData->push_back(target);
    }
    fs::remove(indexPath, ec);
    fs::remove(pending, ec);
  }
  return made;
}
