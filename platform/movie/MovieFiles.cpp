// Movie files: creating, opening and deleting them, reading the movie atom
// out of them, writing it back, flattening a movie into a file of its own,
// and the movie atom in a handle.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "movie/DVStreams.h"
#include "movie/DataFiles.h"
#include "movie/MovieAtoms.h"
#include "system/Files.h"
#include "toolbox/ByteOrder.h"

using namespace movie;

namespace {

// A movie atom larger than this is not believed.
constexpr uint64_t kMaxMovieAtom = uint64_t(1) << 30;

struct MovieFile {
  std::string path = {};
  int8_t permission = 0;
};

std::map<int16_t, MovieFile>& MovieFiles() {
  static std::map<int16_t, MovieFile> files;
  return files;
}

int16_t gNextRefNum = 1;

OSErr PathOf(const FSSpec* spec, std::string* path) {
  if (!spec) return paramErr;
  OSErr err = FSSpecToPath(*spec, path);
  return err == noErr || err == fnfErr ? noErr : err;
}

MovieFile* FindFile(int16_t refNum) {
  auto it = MovieFiles().find(refNum);
  return it == MovieFiles().end() ? nullptr : &it->second;
}

int16_t AddMovieFile(const std::string& path, int8_t permission) {
  auto& files = MovieFiles();
  while (gNextRefNum <= 0 || files.count(gNextRefNum))
    gNextRefNum = int16_t(gNextRefNum <= 0 ? 1 : gNextRefNum + 1);
  const int16_t refNum = gNextRefNum++;
  files[refNum] = {path, permission};
  return refNum;
}

uint64_t Fingerprint(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A movie from the bytes of a 'moov' atom's body, its data references
// resolved as the flags say; the movie is made even when one is not found.
OSErr LoadMovie(const uint8_t* body, size_t size, const std::string& home, int16_t flags,
                Boolean* changed, Movie* out) {
  Movie m = nullptr;
  if (OSErr err = ReadMovieAtom(body, size, &m)) return err;
  m->homeFile = home;
  m->active = (flags & newMovieActive) != 0;
  const OSErr err = ResolveMovieDataRefs(m, flags, changed);
  RegisterTree(m);
  *out = m;
  return err;
}

// Finds the last movie atom among a file's top-level atoms.
OSErr FindMovieAtom(const std::string& path, uint64_t* offset, uint64_t* size, size_t* header) {
  uint64_t fileSize = 0;
  if (OSErr err = DataFileSize(path, &fileSize)) return err;
  bool found = false;
  for (uint64_t pos = 0; fileSize - pos >= 8;) {
    uint8_t head[16];
    const size_t have = size_t(std::min<uint64_t>(16, fileSize - pos));
    if (OSErr err = ReadFileData(path, pos, head, have)) return err;
    OSType type = 0;
    uint64_t atomSize = 0;
    size_t headerSize = 0;
    if (!ReadAtomHeader(head, have, fileSize - pos, &type, &atomSize, &headerSize))
      break;  // the rest is not atoms
    if (type == FOUR_CHAR("moov")) {
      found = true;
      *offset = pos;
      *size = atomSize;
      *header = headerSize;
    }
    pos += atomSize;
  }
  return found ? noErr : resNotFound;
}

// Writes the movie atom at the end of the file; the previous one (when the
// bytes there are still the ones written) becomes free space afterwards, so
// a crash in between leaves one of the two.
OSErr WriteMovieResource(Movie m, const std::string& path) {
  m->modificationTime = CurrentMacTime();
  std::vector<uint8_t> atom;
  if (OSErr err = WriteMovieAtom(*m, path, &atom)) return err;
  if (OSErr err = FinishDataFile(path)) return err;
  uint64_t end = 0;
  if (OSErr err = DataFileSize(path, &end)) return err;
  if (OSErr err = WriteFileData(path, end, atom.data(), atom.size())) return err;

  if (toolbox::NormalizePath(m->resourceFile) == toolbox::NormalizePath(path) &&
      m->resourceSize >= 8 && m->resourceSize <= kMaxMovieAtom) {
    std::vector<uint8_t> old(size_t(m->resourceSize));
    if (ReadFileData(path, m->resourceOffset, old.data(), old.size()) == noErr &&
        Fingerprint(old.data(), old.size()) == m->resourceHash) {
      uint8_t type[4];
      toolbox::WriteU32BE(type, FOUR_CHAR("free"));
      WriteFileData(path, m->resourceOffset + 4, type, 4);
    }
  }
  m->resourceFile = path;
  m->resourceOffset = end;
  m->resourceSize = atom.size();
  m->resourceHash = Fingerprint(atom.data(), atom.size());
  m->changed = false;
  return noErr;
}

// Whether the file begins as a raw DV stream does (such a file is only
// ever read: a movie atom added to it would spoil it for every other reader).
bool BeginsAsDVStream(const std::string& path) {
  uint8_t head[640];
  bool pal = false;
  return ReadFileData(path, 0, head, sizeof head) == noErr &&
         IsDVFrameStart(head, sizeof head, &pal);
}

OSErr SaveMovieResource(Movie m, int16_t resRefNum) {
  MovieFile* f = FindFile(resRefNum);
  if (!f) return rfNumErr;
  if (!(f->permission & fsWrPerm) || BeginsAsDVStream(f->path)) return wrPermErr;
  return WriteMovieResource(m, f->path);
}

}  // namespace

namespace movie {

void RegisterTree(Movie m) {
  RegisterLive(m);
  for (auto& t : m->tracks) {
    RegisterLive(t.get());
    if (t->media) RegisterLive(t->media.get());
  }
}

}  // namespace movie

OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag,
                      long createMovieFileFlags, int16_t* resRefNum, Movie* newmovie) {
  if (newmovie) *newmovie = nullptr;
  if (resRefNum) *resRefNum = 0;
  std::string path;
  if (OSErr err = PathOf(fileSpec, &path)) return Report(err);
  if (sys::FileExists(path) && !(createMovieFileFlags & createMovieFileDeleteCurFile))
    return Report(dupFNErr);
  if (sys::FolderExists(path)) return Report(permErr);
  // Whatever was kept of an earlier file of that name is forgotten.
  ForgetDataFile(path);
  sys::File file;
  if (uint32_t err = file.Create(path)) return Report(OSErrFromSystem(err));
  file.Close();
  if (resRefNum && !(createMovieFileFlags & createMovieFileDontOpenFile))
    *resRefNum = AddMovieFile(path, fsRdWrPerm);
  if (newmovie && !(createMovieFileFlags & createMovieFileDontCreateMovie)) {
    Movie m = NewMovie(createMovieFileFlags & newMovieActive);
    m->homeFile = path;
    *newmovie = m;
  }
  return Report(noErr);
}

OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t permission) {
  if (resRefNum) *resRefNum = 0;
  if (!resRefNum || permission < 0 || permission > fsRdWrPerm) return Report(paramErr);
  std::string path;
  if (OSErr err = PathOf(fileSpec, &path)) return Report(err);
  if (!sys::FileExists(path)) return Report(sys::FolderExists(path) ? OSErr(permErr) : fnfErr);
  if (permission == 0) permission = fsRdWrPerm;
  // A raw DV stream opens for reading whatever was asked.
  if ((permission & fsWrPerm) && BeginsAsDVStream(path)) permission = fsRdPerm;
  if (permission & fsWrPerm) {
    if (OSErr err = OpenDataFileForWriting(path)) return Report(err);
  } else {
    uint64_t size = 0;
    if (OSErr err = DataFileSize(path, &size)) return Report(err);
  }
  *resRefNum = AddMovieFile(path, permission);
  return Report(noErr);
}

OSErr CloseMovieFile(int16_t resRefNum) {
  MovieFile* f = FindFile(resRefNum);
  if (!f) return Report(rfNumErr);
  const std::string path = f->path;
  MovieFiles().erase(resRefNum);
  return Report(FinishDataFile(path));
}

OSErr DeleteMovieFile(const FSSpec* fileSpec) {
  std::string path;
  if (OSErr err = PathOf(fileSpec, &path)) return Report(err);
  if (!sys::FileExists(path)) return Report(fnfErr);
  ForgetDataFile(path);
  return Report(OSErrFromSystem(sys::DeleteFile(path)));
}

OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t newMovieFlags, Boolean* dataRefWasChanged) {
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (!theMovie) return Report(paramErr);
  *theMovie = nullptr;
  MovieFile* f = FindFile(resRefNum);
  if (!f) return Report(rfNumErr);
  if (resId && *resId != 0 && *resId != movieInDataForkResID) return Report(resNotFound);
  const std::string path = f->path;
  uint64_t offset = 0, size = 0;
  size_t header = 0;
  // A file that begins as a raw DV stream does, or one that holds no movie
  // atom, is read as the movie of its DV frames (resNotFound when it is no
  // DV stream either); that movie has nothing of its own to write back
  // (resource id 0). A stream's bytes are never walked as atoms.
  const bool stream = BeginsAsDVStream(path);
  if (OSErr err = stream ? OSErr(resNotFound) : FindMovieAtom(path, &offset, &size, &header)) {
    if (err != resNotFound) return Report(err);
    Movie m = nullptr;
    if (OSErr dv = NewMovieFromDVStream(path, &m)) return Report(dv);
    m->active = (newMovieFlags & newMovieActive) != 0;
    if (resId) *resId = 0;
    if (resName) resName[0] = 0;
    *theMovie = m;
    return Report(noErr);
  }
  if (size > kMaxMovieAtom) return Report(badPublicMovieAtom);
  // Read into memory that is not cleared first: the read fills all of it.
  std::unique_ptr<uint8_t[]> atom(new (std::nothrow) uint8_t[size_t(size)]);
  if (!atom) return Report(memFullErr);
  if (OSErr err = ReadFileData(path, offset, atom.get(), size_t(size))) return Report(err);
  Movie m = nullptr;
  const OSErr err = LoadMovie(atom.get() + header, size_t(size) - header, path, newMovieFlags,
                              dataRefWasChanged, &m);
  if (!m) return Report(err);
  m->resourceFile = path;
  m->resourceOffset = offset;
  m->resourceSize = size;
  m->resourceHash = Fingerprint(atom.get(), size_t(size));
  if (resId) *resId = movieInDataForkResID;
  if (resName) resName[0] = 0;
  *theMovie = m;
  return Report(err);
}

OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStringPtr resName) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (OSErr err = SaveMovieResource(theMovie, resRefNum)) return Report(err);
  if (resId) *resId = movieInDataForkResID;
  return Report(noErr);
}

OSErr UpdateMovieResource(Movie theMovie, int16_t resRefNum, int16_t resId,
                          ConstStringPtr resName) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (resId != 0 && resId != movieInDataForkResID) return Report(resNotFound);
  return Report(SaveMovieResource(theMovie, resRefNum));
}

OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (!publicMovie) return Report(paramErr);
  std::vector<uint8_t> atom;
  if (OSErr err = WriteMovieAtom(*theMovie, std::string(), &atom)) return Report(err);
  SetHandleSize(publicMovie, Size(atom.size()));
  if (OSErr err = MemError()) return Report(err);
  std::memcpy(*publicMovie, atom.data(), atom.size());
  return Report(noErr);
}

OSErr NewMovieFromHandle(Movie* theMovie, Handle h, int16_t newMovieFlags,
                         Boolean* dataRefWasChanged) {
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (!theMovie) return Report(paramErr);
  *theMovie = nullptr;
  if (!h) return Report(paramErr);
  const Size n = GetHandleSize(h);
  if (OSErr err = MemError()) return Report(err);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  // The handle holds a movie atom; anything after it is ignored.
  OSType type = 0;
  uint64_t size = 0;
  size_t header = 0;
  if (!ReadAtomHeader(p, size_t(n), uint64_t(n), &type, &size, &header) ||
      type != FOUR_CHAR("moov")) {
    return Report(badPublicMovieAtom);
  }
  Movie m = nullptr;
  const OSErr err = LoadMovie(p + header, size_t(size) - header, std::string(), newMovieFlags,
                              dataRefWasChanged, &m);
  *theMovie = m;
  return Report(err);
}

// ---------------------------------------------------------------- flattening

namespace {

class FlattenProgress : public CopyProgress {
 public:
  FlattenProgress(Movie m, uint64_t total) : movie_(m), total_(std::max<uint64_t>(total, 1)) {}
  OSErr Open() { return Call(movieProgressOpen, 0); }
  OSErr Close() { return Call(movieProgressClose, fixed1); }
  OSErr Copied(uint64_t bytes) override {
    done_ += bytes;
    return Call(movieProgressUpdatePercent,
                Fixed(std::min<uint64_t>(done_, total_) * 65536 / total_));
  }

 private:
  OSErr Call(int16_t message, Fixed fraction) {
    if (!movie_->progress) return noErr;
    return movie_->progress(movie_, message, progressOpFlatten, fraction, movie_->progressRefcon);
  }
  Movie movie_ = nullptr;
  uint64_t total_ = 1;
  uint64_t done_ = 0;
};

// A copy of a track (not its samples) for a flattened movie: its media
// keep their data in the new file.
TrackRecord* FlatTrackShell(MovieRecord* dst, const TrackRecord* t, const std::string& path) {
  TrackRecord* n = CopyTrackShell(dst, t);
  DataRef self;
  self.type = rAliasType;
  self.attributes = dataRefSelfReference;
  self.path = path;
  n->media->dataRefs.push_back(self);
  return n;
}

}  // namespace

Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const FSSpec* theFile,
                       OSType creator, ScriptCode scriptTag, long createMovieFileFlags) {
  if (!CheckMovie(theMovie)) return nullptr;
  std::string path;
  if (OSErr err = PathOf(theFile, &path)) {
    SetError(err);
    return nullptr;
  }
  if (sys::FileExists(path) && !(createMovieFileFlags & createMovieFileDeleteCurFile)) {
    SetError(dupFNErr);
    return nullptr;
  }
  ForgetDataFile(path);
  {
    sys::File file;
    if (uint32_t err = file.Create(path)) {
      SetError(OSErrFromSystem(err));
      return nullptr;
    }
  }

  Movie flat = MakeMovie();
  flat->homeFile = path;
  CopyMovieSettings(*theMovie, flat);
  flat->previewTime = theMovie->previewTime;
  flat->previewDuration = theMovie->previewDuration;
  flat->posterTime = theMovie->posterTime;
  flat->selectionTime = theMovie->selectionTime;
  flat->selectionDuration = theMovie->selectionDuration;
  flat->currentTime = theMovie->currentTime;
  flat->active = (createMovieFileFlags & newMovieActive) != 0;

  uint64_t total = 0;
  std::vector<MediaCopyJob> jobs;
  for (auto& t : theMovie->tracks) {
    if (!t->media || ((movieFlattenFlags & flattenActiveTracksOnly) && !t->enabled)) continue;
    total += PlayedBytes(t.get(), t->edits);
    TrackRecord* n = FlatTrackShell(flat, t.get(), path);
    jobs.push_back({t.get(), &t->edits, n->media.get(), &n->edits});
  }

  FlattenProgress progress(theMovie, total);
  OSErr err = progress.Open();
  if (err == noErr) {
    err = CopyTracksMedia(jobs, &path, &progress,
                          !(movieFlattenFlags & flattenDontInterleaveFlatten));
  }
  if (err == noErr) err = WriteMovieResource(flat, path);
  const OSErr closeErr = CloseDataFile(path);
  if (err == noErr) err = closeErr;
  const OSErr progressErr = progress.Close();
  if (err == noErr) err = progressErr;
  if (err != noErr) {
    DestroyMovie(flat);
    ForgetDataFile(path);
    sys::DeleteFile(path);
    SetError(err);
    return nullptr;
  }
  if (createMovieFileFlags & createMovieFileDontCreateMovie) {
    DestroyMovie(flat);
    SetError(noErr);
    return nullptr;
  }
  RegisterTree(flat);
  SetError(noErr);
  return flat;
}

void MoviesResetForTests() {
  MovieFiles().clear();
  gNextRefNum = 1;
  CloseAllDataFiles();
  SetError(noErr);
  ClearMoviesStickyError();
}
