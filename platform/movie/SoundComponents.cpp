// The sound exporter {'spit', 'snd ', 'soun'} and importer {'eat ', 'snd ',
// 'soun'} as components, and the calls that reach them.
#include "movie/ComponentDescriptor.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundImport.h"

namespace movie {
namespace {

// The export settings shared by the handlers below: the description handler changes the format,
// and both export handlers read it.
struct ExporterState {
  SoundExportFormat format = {};  // 44.1 kHz, 16-bit stereo until a description says otherwise
};

// Each handler reads its arguments from p by position, in the order that the matching call at the
// end of the file lists them. Changing one side means changing the other, since the casts hide any
// mismatch from the compiler.
constexpr SelectorHandler<ExporterState> kExporterHandlers[] = {
    {kMovieExportToHandleSelect,
     [](ExporterState& s, const intptr_t* p) -> ComponentResult {
       return ExportMovieSoundToHandle(reinterpret_cast<Movie>(p[1]), reinterpret_cast<Track>(p[2]),
                                       MovieTime(p[3]), MovieTime(p[4]), s.format,
                                       reinterpret_cast<Handle>(p[0]));
     }},
    {kMovieExportToFileSelect,
     [](ExporterState& s, const intptr_t* p) -> ComponentResult {
       const auto* file = reinterpret_cast<const FSSpec*>(p[0]);
       // Checked here because the file is passed on by reference. A null output handle needs no
       // such check, as ExportMovieSoundToHandle answers nilHandleErr for it.
       if (!file) return paramErr;
       // The path matters as well as the type given here: a name ending in .wav or .WAV makes
       // ExportMovieSoundToFile write a WAV file.
       return ExportMovieSoundToFile(reinterpret_cast<Movie>(p[1]), reinterpret_cast<Track>(p[2]),
                                     MovieTime(p[3]), MovieTime(p[4]), s.format, *file,
                                     SoundExportSubType);
     }},
    {kMovieExportSetSampleDescriptionSelect,
     [](ExporterState& s, const intptr_t* p) -> ComponentResult {
       auto desc = reinterpret_cast<SampleDescriptionHandle>(p[0]);
       if (OSType(p[1]) != SoundMediaType) return kMQBadSelector;
       // The length must cover a whole sound description before the handle is read as one.
       if (!desc || DescriptionLength(reinterpret_cast<Handle>(desc)) < kSoundDescriptionSize)
         return paramErr;
       // Accepts 8 or 16 bits, one or two channels and a rate that rounds to at least 1 Hz.
       // Anything else returns paramErr and leaves the earlier format in force.
       return SoundExportFormatFrom(**reinterpret_cast<SoundDescriptionHandle>(desc), &s.format);
     }},
};

constexpr ComponentDescriptor<ExporterState> kExporterComponent{kExporterHandlers};

// The importer keeps nothing between calls.
struct ImporterState {};

// A sound resource in a handle or a sound file into a movie.
ComponentResult Import(int32_t selector, const intptr_t* p) {
  // Both import calls lay out p[1] to p[7] alike; p[0] alone differs, holding a Handle or an
  // FSSpec pointer according to the selector.
  auto movie = reinterpret_cast<Movie>(p[1]);
  auto target = reinterpret_cast<Track>(p[2]);
  auto used = reinterpret_cast<Track*>(p[3]);
  auto at = MovieTime(p[4]);
  auto added = reinterpret_cast<MovieTime*>(p[5]);
  const long inFlags = long(p[6]);
  auto outFlags = reinterpret_cast<long*>(p[7]);
  // Cleared before any check, so the caller finds 0 there on the error returns too.
  if (outFlags) *outFlags = 0;
  // The caller insists on its own track but named none, so the import stops before any sound is
  // read.
  if ((inFlags & movieImportMustUseTrack) && !target) return paramErr;
  if (selector == kMovieImportHandleSelect) {
    Handle h = reinterpret_cast<Handle>(p[0]);
    // A handle may be valid and yet have no block behind it, so both the handle and its master
    // pointer are tested before the bytes are read.
    if (!h || !*h) return nilHandleErr;
    DecodedSound sound;
    // The sound is decoded in full before the movie is handed over, so a resource that cannot be
    // decoded returns its error with the movie unchanged.
    if (OSErr err = DecodeSoundResource(reinterpret_cast<const uint8_t*>(*h),
                                        size_t(GetHandleSize(h)), &sound))
      return err;
    return ImportDecodedSound(sound, movie, target, used, at, added);
  }
  const auto* file = reinterpret_cast<const FSSpec*>(p[0]);
  std::string path;
  if (!file) return paramErr;
  if (OSErr err = FSSpecToPath(*file, &path)) return err;
  return ImportSoundFile(path, movie, target, used, at, added);
}

// Each entry passes its own selector on, because Import cannot tell from the arguments what p[0]
// points to.
constexpr SelectorHandler<ImporterState> kImporterHandlers[] = {
    {kMovieImportHandleSelect,
     [](ImporterState&, const intptr_t* p) { return Import(kMovieImportHandleSelect, p); }},
    {kMovieImportFileSelect,
     [](ImporterState&, const intptr_t* p) { return Import(kMovieImportFileSelect, p); }},
};

constexpr ComponentDescriptor<ImporterState> kImporterComponent{kImporterHandlers};

}  // namespace

// Exporter and importer are registered under separate types, so a search by type and subtype, as
// in ConvertMovieToFile, can tell them apart.
void RegisterSoundComponents() {
  toolbox::ComponentRegistry& registry = toolbox::ComponentRegistry::Instance();
  toolbox::ComponentResource res;
  res.type = MovieExportType;
  res.subtype = SoundExportSubType;
  res.manufacturer = SoundComponentManufacturer;
  res.name = "Sound";
  registry.Register(res, ComponentEntry<ExporterState, kExporterComponent>);
  // The subtype and manufacturer set above stay in res and serve the importer too; a change to
  // either affects both components.
  res.type = MovieImportType;
  res.name = "Sound";
  registry.Register(res, ComponentEntry<ImporterState, kImporterComponent>);
}

}  // namespace movie

ComponentResult MovieExportToHandle(ComponentInstance ci, Handle dataH, Movie theMovie,
                                    Track onlyThisTrack, MovieTime startTime, MovieTime duration) {
  // These become p[0] to p[4] in the handler. A negative duration reaches the mix, which takes it
  // as "to the end of the movie".
  return CallComponent(ci, kMovieExportToHandleSelect,
                       {reinterpret_cast<intptr_t>(dataH), reinterpret_cast<intptr_t>(theMovie),
                        reinterpret_cast<intptr_t>(onlyThisTrack), startTime, duration});
}

ComponentResult MovieExportToFile(ComponentInstance ci, const FSSpec* theFile, Movie theMovie,
                                  Track onlyThisTrack, MovieTime startTime, MovieTime duration) {
  return CallComponent(ci, kMovieExportToFileSelect,
                       {reinterpret_cast<intptr_t>(theFile), reinterpret_cast<intptr_t>(theMovie),
                        reinterpret_cast<intptr_t>(onlyThisTrack), startTime, duration});
}

ComponentResult MovieExportSetSampleDescription(ComponentInstance ci, SampleDescriptionHandle desc,
                                                OSType mediaType) {
  // The media type travels along so that the handler can turn down descriptions that are not for
  // sound.
  return CallComponent(ci, kMovieExportSetSampleDescriptionSelect,
                       {reinterpret_cast<intptr_t>(desc), intptr_t(mediaType)});
}

ComponentResult MovieImportHandle(ComponentInstance ci, Handle dataH, Movie theMovie,
                                  Track targetTrack, Track* usedTrack, MovieTime atTime,
                                  MovieTime* addedDuration, long inFlags, long* outFlags) {
  // The list fills p[0] to p[7] as Import reads them, with the pointers for results passed as
  // integers.
  return CallComponent(
      ci, kMovieImportHandleSelect,
      {reinterpret_cast<intptr_t>(dataH), reinterpret_cast<intptr_t>(theMovie),
       reinterpret_cast<intptr_t>(targetTrack), reinterpret_cast<intptr_t>(usedTrack), atTime,
       reinterpret_cast<intptr_t>(addedDuration), inFlags, reinterpret_cast<intptr_t>(outFlags)});
}

ComponentResult MovieImportFile(ComponentInstance ci, const FSSpec* theFile, Movie theMovie,
                                Track targetTrack, Track* usedTrack, MovieTime atTime,
                                MovieTime* addedDuration, long inFlags, long* outFlags) {
  // Same order as MovieImportHandle apart from the first entry, which lets one Import serve both.
  return CallComponent(
      ci, kMovieImportFileSelect,
      {reinterpret_cast<intptr_t>(theFile), reinterpret_cast<intptr_t>(theMovie),
       reinterpret_cast<intptr_t>(targetTrack), reinterpret_cast<intptr_t>(usedTrack), atTime,
       reinterpret_cast<intptr_t>(addedDuration), inFlags, reinterpret_cast<intptr_t>(outFlags)});
}

// Exports through the caller's component instance, or through one found for fileType and opened
// just for this call.
OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, const FSSpec* outputFile, OSType fileType,
                         OSType /*creator*/, ScriptCode /*scriptTag*/, int16_t* resID,
                         long /*flags*/, ComponentInstance userComp) {
  // Set before the checks, so the caller reads 0 even when the call fails.
  if (resID) *resID = 0;
  if (!theMovie || !outputFile) return paramErr;
  ComponentInstance ci = userComp;
  if (!ci) {
    // The zero manufacturer matches any, so the search goes by type and subtype alone and takes
    // the first component found.
    ComponentDescription d{MovieExportType, fileType, 0, 0, 0};
    Component c = FindNextComponent(nullptr, &d);
    if (!c) return cantFindHandler;
    ci = OpenComponent(c);
    if (!ci) return cantFindHandler;
  }
  // Start 0 and duration -1 ask for the whole movie. With a null onlyTrack, the sound exporter
  // mixes all enabled sound tracks.
  const ComponentResult r = MovieExportToFile(ci, outputFile, theMovie, onlyTrack, 0, -1);
  // Only an instance opened here is closed, whether or not the export succeeded. The caller's own
  // stays open for further use.
  if (!userComp) CloseComponent(ci);
  return OSErr(r);
}
