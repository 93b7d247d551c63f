/*
 * Carries out the model's media requests on QuickTime movies and pixel maps. Data from the model
 * is first narrowed to a usable movie, and frames arrive as integers that hold map pointers. A
 * movie opened from its stored bytes is copied into a handle, built, and then relinked to its
 * files before it is handed back. Failures below travel as CTCLException; the opening, range,
 * thumbnail and placeholder methods turn them into a code, a null result or a plainer object.
 */
#include "media/MediaEngineService.h"

#include <QImage>
#include <optional>

#include "foundation/Failure.h"
#include "foundation/MediaFileFinder.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/NLDummyMovie.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/NLQTMovieSupport.h"
#include "toolbox/ResourceModule.h"

using namespace qtmovie;

namespace media {

namespace {

// Gives null for data of another class, for a movie object without an open movie and for a
// placeholder, so callers need one null check before they touch the movie.
const NLQTMovie* MovieOf(const NLDigitalData& data) {
  const auto* movie = dynamic_cast<const NLQTMovie*>(&data);
  return movie && movie->GetMovie() && !data.IsPlaceholder() ? movie : nullptr;
}

std::string ProjectPath() {
  NLModelDocument* document = GetCurrentDocument();
  return document ? document->GetPathName() : std::string();
}

// The relative paths as a handle (null without any); the caller disposes it.
Handle PathsHandle(const std::vector<uint8_t>* paths) {
  // A null handle stands for no paths, so an absent list and an empty one look the same to the
  // finder.
  Handle h = nullptr;
  if (paths && !paths->empty()) FailIfError(PtrToHand(paths->data(), &h, Size(paths->size())));
  return h;
}

// Relinks every alias reference of the movie with the finder; 0 or the
// finder's failure.
long Relink(MediaFileFinder& finder, Movie movie, bool mayAsk,
            const std::vector<uint8_t>* relativePaths, bool* changed) {
  try {
    OwnedHandle paths(PathsHandle(relativePaths));
    finder.RelinkMovieDataRefs(movie, mayAsk, paths.get(), changed);
    return 0;
  } catch (const CTCLException& e) {
    // An exception that carries error 0 must still count as a failure, because callers take 0 for
    // success.
    return e.error ? e.error : couldNotResolveDataRef;
  }
}

NLPixMap* MapOf(intptr_t value) { return reinterpret_cast<NLPixMap*>(value); }

// Copies a rectangle of one map into another through their pixel-map
// records (each as its field mode shows it).
OSErr CopyRecords(NLPixMap& from, NLPixMap& to) {
  PixMap src, dst;
  from.GetPixMapRecord(src);
  to.GetPixMapRecord(dst);
  from.LockPixels();
  to.LockPixels();
  CopyBits(&src, &dst, &src.bounds, &dst.bounds, srcCopy, nullptr);
  const OSErr err = QDError();
  to.UnlockPixels();
  from.UnlockPixels();
  return err;
}

std::optional<QImage> ResourceBitmap(long id) {
  const toolbox::ResourceModule* resources = toolbox::CurrentResourceSource();
  std::optional<std::vector<uint8_t>> png =
      resources ? resources->Data(toolbox::kBitmapType, int32_t(id)) : std::nullopt;
  QImage image;
  if (!png || !image.loadFromData(png->data(), int(png->size()))) return std::nullopt;
  return image;
}

}  // namespace

std::unique_ptr<NLDigitalData> MediaEngineService::NewEmptyMovie() {
  return std::make_unique<NLQTMovie>();
}

long MediaEngineService::PutMovieIntoHandle(const NLDigitalData& data,
                                            std::vector<uint8_t>* bytes) {
  const NLQTMovie* movie = MovieOf(data);
  if (!movie || !bytes) return paramErr;
  OwnedHandle h(NewHandle(0));
  if (!h.get()) return memFullErr;
  if (OSErr err = FlattenMovieToHandle(movie->GetMovie(), h.get())) return err;
  // Flattening grows the handle, which may move its block, so the pointer is taken afterwards. The
  // caller's bytes are replaced on success alone.
  const auto* p = reinterpret_cast<const uint8_t*>(*h.get());
  bytes->assign(p, p + GetHandleSize(h.get()));
  return 0;
}

std::vector<std::string> MediaEngineService::AliasDataRefPaths(const NLDigitalData& data) {
  const NLQTMovie* movie = MovieOf(data);
  return movie ? AliasPathsOf(movie->GetMovie()) : std::vector<std::string>{};
}

// Builds the movie first and repairs its file references second. Each failing path returns with
// the error set and no data; the data and the changed flag are filled in at the very end, so a
// movie whose repair failed is destroyed here.
NLOpenedMovie MediaEngineService::OpenMovie(const std::vector<uint8_t>& record, int16_t mode,
                                            MediaFileFinder* finder,
                                            const std::vector<uint8_t>* relativePaths,
                                            bool composition) {
  NLOpenedMovie opened;
  OwnedHandle h;
  // An empty record counts as a bad movie (badPublicMovieAtom), while a failed copy is reported as
  // memFullErr whatever code PtrToHand gave.
  if (record.empty() || PtrToHand(record.data(), h.out(), Size(record.size())) != noErr) {
    opened.error = record.empty() ? long(badPublicMovieAtom) : long(memFullErr);
    return opened;
  }
  long error = 0;
  bool changed = false;
  // References are repaired below, by the finder or the relative paths.
  const int16_t flags = int16_t(newMovieDontAskUnresolvedDataRefs);
  std::unique_ptr<NLQTMovie> movie;
  try {
    if (composition)
      movie = std::make_unique<NLCompositionMovie>(h.get(), flags, &error, &changed);
    else
      movie = std::make_unique<NLQTMovie>(h.get(), flags, &error, &changed);
  } catch (const CTCLException& e) {
    opened.error = e.error;
    return opened;
  }
  // couldNotResolveDataRef passes, since a movie with missing files can still be repaired below.
  // No movie together with error 0 is reported as badPublicMovieAtom, so that it does not look
  // like success.
  if ((error != 0 && error != couldNotResolveDataRef) || !movie->GetMovie()) {
    opened.error = error ? error : long(badPublicMovieAtom);
    return opened;
  }
  // Mode 2 or 3 skips the repair and returns the movie with its references as they are, without
  // reporting couldNotResolveDataRef; mode 0 or 1 repairs them.
  if (!(mode & 2)) {
    MediaFileFinder own(ProjectPath().c_str());
    MediaFileFinder& use = finder ? *finder : own;
    // A finder passed in by the caller may ask the user; the local one built from the project path
    // may not.
    if (long err = Relink(use, movie->GetMovie(), finder != nullptr, relativePaths, &changed)) {
      opened.error = err;
      return opened;
    }
  }
  opened.data = std::move(movie);
  opened.changed = changed;
  return opened;
}

bool MediaEngineService::RelinkWithoutSearch(NLDigitalData& data,
                                             const std::vector<uint8_t>* relativePaths) {
  const NLQTMovie* movie = MovieOf(data);
  if (!movie) return false;
  MediaFileFinder finder(ProjectPath().c_str());
  return Relink(finder, movie->GetMovie(), false, relativePaths, nullptr) == 0;
}

int32_t MediaEngineService::GetTimeScale(const NLDigitalData& data) {
  const NLQTMovie* movie = MovieOf(data);
  return movie ? movie->GetTimeScale() : NLMediaEngine::GetTimeScale(data);
}

std::unique_ptr<NLDigitalData> MediaEngineService::NewFromRange(const NLDigitalData& data,
                                                                const TimeValue& start,
                                                                const TimeValue& length) {
  try {
    return data.NewFromRange(start, length);
  } catch (const CTCLException&) {
    return nullptr;
  }
}

std::unique_ptr<NLDigitalData> MediaEngineService::OpenMovieFile(const std::string& path,
                                                                 long* error) {
  if (error) *error = 0;
  FSSpec spec;
  if (OSErr err = PathToFSSpec(path, &spec)) {
    if (error) *error = err;
    return nullptr;
  }
  try {
    auto movie = std::make_unique<NLQTMovie>(spec, false);
    // The constructor can finish without a movie and without throwing. That case is given
    // resNotFound, so that the null result comes with a nonzero code.
    if (!movie->GetMovie()) {
      if (error) *error = resNotFound;
      return nullptr;
    }
    return movie;
  } catch (const CTCLException& e) {
    if (error) *error = e.error;
    return nullptr;
  }
}

std::unique_ptr<NLThumbnail> MediaEngineService::NewThumbnail(long pictureID, NLDigitalData* media,
                                                              const TimeValue& time) {
  try {
    auto thumbnail = std::make_unique<NLThumbnailMap>();
    thumbnail->DrawPictureInRect(thumbnail->GetBounds(), RGBColor{0, 0, 0});
    // The media decides the source: when it is given, pictureID is ignored, and unusable media
    // gives null rather than the bitmap.
    if (media) {
      auto* movie = dynamic_cast<NLQTMovie*>(media);
      if (!movie || !movie->GetMovie() || media->IsPlaceholder()) return nullptr;
      const MovieTime at = ConvertCount(time.count, time.rate, movie->GetTimeRate());
      movie->DrawFrameToPixMap(*thumbnail, nullptr, at);
    } else {
      // A missing bitmap makes this throw resNotFound, which ends as a null result below.
      thumbnail->DrawBitmapResource(int32_t(pictureID), Point{0, 0});
    }
    return thumbnail;
  } catch (const CTCLException&) {
    return nullptr;
  }
}

void MediaEngineService::PushStandardCompressionSettings(const NLPreset& preset) {
  // The namespace has to be written out: inside this member function the bare name would find the
  // member itself and recurse without end.
  media::PushStandardCompressionSettings(preset);
}

long MediaEngineService::CopyFrame(intptr_t destination, intptr_t source) {
  NLPixMap* to = MapOf(destination);
  NLPixMap* from = MapOf(source);
  if (!to || !from) return paramErr;
  return CopyRecords(*from, *to);
}

long MediaEngineService::CopyFields(intptr_t destination, intptr_t field1Source,
                                    intptr_t field2Source) {
  NLPixMap* to = MapOf(destination);
  NLPixMap* first = MapOf(field1Source);
  NLPixMap* second = MapOf(field2Source);
  if (!to || !first || !second) return paramErr;
  // Saved in the order destination, first, second. One map may fill two roles; both entries then
  // hold the same mode, so restoring it twice does no harm.
  const int32_t modes[3] = {to->GetFieldMode(), first->GetFieldMode(), second->GetFieldMode()};
  long result = 0;
  try {
    const std::pair<NLPixMap*, int32_t> fields[] = {{first, kFirstField}, {second, kSecondField}};
    // Source and destination show the same field during a copy. With 480 rows the first pass moves
    // rows 0, 2 and so on to 478, the second rows 1, 3 and so on to 479, 240 each. A copy error is
    // kept in result and the other field is still copied; if both fail, the later code is
    // returned.
    for (const auto& [from, field] : fields) {
      if (from == to) continue;  // that field is in place already
      from->SetFieldMode(field);
      to->SetFieldMode(field);
      if (OSErr err = CopyRecords(*from, *to)) result = err;
      from->SetFieldMode(from == first ? modes[1] : modes[2]);
    }
  } catch (const CTCLException& e) {
    result = e.error;
  }
  first->SetFieldMode(modes[1]);
  second->SetFieldMode(modes[2]);
  to->SetFieldMode(modes[0]);
  return result;
}

void MediaEngineService::DisposeFrame(intptr_t frame, NLRequest* record) {
  NLPixMap* map = MapOf(frame);
  if (!map) return;
  // The flag is tested before the cast, because a record without it need not be an NLFrameRequest.
  // The request's pointer to this map is cleared before the map is deleted, or it would dangle.
  if (record && (record->flags & NLFrameRequest::kFrameRequestPresent)) {
    auto& request = static_cast<NLFrameRequest&>(*record);
    if (request.drawn == map) request.drawn = nullptr;
  }
  delete map;
}

std::unique_ptr<NLDigitalData> MediaEngineService::NewDummyMovie(const EditRate& rate,
                                                                 int32_t length, int32_t kind,
                                                                 int32_t width, int32_t height) {
  try {
    return std::make_unique<NLDummyMovie>(rate, length, kind, width, height);
  } catch (const CTCLException&) {
    // Without its picture (no resource library) the placeholder is the
    // model's plain one: still status 2, still standing in for the media.
    return NLMediaEngine::NewDummyMovie(rate, length, kind, width, height);
  }
}

bool MediaEngineService::DrawBadge(NLThumbnail& thumbnail, long bitmapID) {
  auto* map = dynamic_cast<NLThumbnailMap*>(&thumbnail);
  std::optional<QImage> badge = ResourceBitmap(bitmapID);
  if (!map || !badge) return false;
  const Rect bounds = map->GetBounds();
  // Point holds the vertical value first. On the 80 by 60 map a 16 by 16 badge lands at row 44,
  // column 64, flush with the bottom right corner.
  map->DrawBitmap(*badge, Point{int16_t(bounds.bottom - badge->height()),
                                int16_t(bounds.right - badge->width())});
  return true;
}

NLMediaEngine& TheMediaEngine() {
  static MediaEngineService* engine = new MediaEngineService;
  return *engine;
}

}  // namespace media
