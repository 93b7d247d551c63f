#include "dvlib/CaptureRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/Movies.h"
#include "system/PartFiles.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"

std::string CaptureIndexPath(const std::string& captureFile) {
  return captureFile + sys::kCaptureIndexTail;
}

// Kept apart from the capture's own helpers (the library builds files together).
namespace capture_recovery {
namespace {

uint32_t GetBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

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
  if (!read || index.size() < 24 || GetBE32(index.data()) != 16 ||
      std::memcmp(index.data() + 4, "cidx", 4) != 0 ||
      GetBE32(index.data() + 16) != index.size() - 16 ||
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

// The capture file's 'mdat' atom sized to the end of its data and the
// index's movie added at its end. Whatever the file holds after the data
// its index covers (frames written after the index, which nothing names)
// stays inside the 'mdat' atom; a file shorter than its index says gives
// the movie of its samples that are whole. The capture file is changed only
// once its movie reads.
bool RecoverCapture(const std::string& part, const std::vector<uint8_t>& index) {
  if (index.empty()) return false;
  const uint32_t mdat = GetBE32(index.data() + 8), indexEnd = GetBE32(index.data() + 12);
  struct stat st;
  if (stat(part.c_str(), &st) != 0 || mdat + 8 > indexEnd || uint64_t(st.st_size) < mdat + 8)
    return false;
  Handle atom = NewHandle(Size(index.size() - 16));
  if (!atom) return false;
  std::memcpy(*atom, index.data() + 16, index.size() - 16);
  Movie movie = nullptr;
  const OSErr loaded = NewMovieFromHandle(&movie, atom, 0, nullptr);
  DisposeHandle(atom);
  if (loaded != noErr || !movie) {
    if (movie) DisposeMovie(movie);
    return false;
  }
  if (uint64_t(st.st_size) < indexEnd) {
    Movie whole = MovieWithin(movie, uint64_t(st.st_size));
    DisposeMovie(movie);
    if (!whole) return false;
    movie = whole;
  }
  const int fd = open(part.c_str(), O_RDWR | O_CLOEXEC);
  bool ok = fd >= 0;
  const uint64_t end = ok ? std::min<uint64_t>(EndOfWritten(fd, std::min<uint64_t>(indexEnd, uint64_t(st.st_size)), uint64_t(st.st_size)), UINT32_MAX) : 0;
  uint8_t head[8];
  toolbox::WriteU32BE(head, mdat);
  std::memcpy(head + 4, "free", 4);
  ok = ok && ftruncate(fd, off_t(end)) == 0 && pwrite(fd, head, 8, 0) == 8;
  toolbox::WriteU32BE(head, uint32_t(end - mdat));
  std::memcpy(head + 4, "mdat", 4);
  ok = ok && pwrite(fd, head, 8, off_t(mdat)) == 8 && fdatasync(fd) == 0;
  if (fd >= 0) close(fd);
  FSSpec spec;
  PathToFSSpec(part, &spec);
  int16_t ref = 0;
  ok = ok && OpenMovieFile(&spec, &ref, fsRdWrPerm) == noErr &&
       AddMovieResource(movie, ref, nullptr, nullptr) == noErr;
  if (ref) ok = CloseMovieFile(ref) == noErr && ok;
  DisposeMovie(movie);
  if (!ok) return false;
  const int again = open(part.c_str(), O_RDONLY | O_CLOEXEC);
  ok = again >= 0 && fdatasync(again) == 0;
  if (again >= 0) close(again);
  return ok;
}

// What a file under a capture's temporary name holds: a capture cut short
// (a 'free' atom up to an 'mdat' atom that runs to the end of the file), a
// capture whose movie was complete when it was cut short (the 'moov' atom
// after the sized 'mdat'), or something else, which is left alone.
// An empty file is a capture killed before it wrote its head.
enum class PartKind { kOther, kCutShort, kComplete };
PartKind KindOfPart(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PartKind::kOther;
  uint8_t head[8] = {}, mdat[8] = {}, next[8] = {};
  PartKind kind = PartKind::kOther;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    kind = PartKind::kCutShort;
  } else if (pread(fd, head, 8, 0) == 8 && std::memcmp(head + 4, "free", 4) == 0 &&
      pread(fd, mdat, 8, off_t(GetBE32(head))) == 8 && std::memcmp(mdat + 4, "mdat", 4) == 0) {
    const uint64_t end = uint64_t(GetBE32(head)) + GetBE32(mdat);
    if (GetBE32(mdat) == 0)
      kind = PartKind::kCutShort;
    else if (pread(fd, next, 8, off_t(end)) == 8 && std::memcmp(next + 4, "moov", 4) == 0)
      kind = PartKind::kComplete;
  }
  close(fd);
  return kind;
}

}  // namespace
}  // namespace capture_recovery

std::vector<std::string> RecoverCaptureFiles(const std::string& folder) {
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
    // Only a capture's file has an index beside it; one killed before its
    // first index was written is no movie, and goes.
    if (!fs::exists(indexPath, ec) && !fs::exists(pending, ec)) {
      const PartKind kind = KindOfPart(part);
      if (kind == PartKind::kCutShort) fs::remove(part, ec);
      continue;
    }
    const PartKind kind = KindOfPart(part);
    if (kind == PartKind::kOther) continue;
    // The newest whole index: one killed after it was written whole but
    // before it took its name, else the one last named.
    const bool recovered = kind == PartKind::kComplete ||
                           RecoverCapture(part, ReadWholeIndex(pending)) ||
                           RecoverCapture(part, ReadWholeIndex(indexPath));
    if (!recovered) {
      // Footage no whole index names stays with its index (no sweep takes
      // it), for another try: nothing is deleted that the index does not
      // vouch for. A file killed before it held anything goes.
      struct stat st;
      if (stat(part.c_str(), &st) != 0 || st.st_size != 0) continue;
      fs::remove(part, ec);
      fs::remove(indexPath, ec);
      fs::remove(pending, ec);
      continue;
    }
    {
      const fs::path p = fs::path(folder) / sys::TempTargetName(fs::path(part).filename().string());
      std::string target = p.string();
      for (int n = 1; fs::exists(target, ec); ++n)
        target = (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) +
                                     p.extension().string())).string();
      if (sys::SyncAndRename(part, target) != 0) continue;  // tried again next time
      made.push_back(target);
    }
    fs::remove(indexPath, ec);
    fs::remove(pending, ec);
  }
  return made;
}
