#pragma once
// Export of the programme (or a range of any movie) to a file through one
// of the export components: "movie" (a self-contained movie file of the
// enabled tracks), "DV stream" (raw DV frames), "WAVE" and "AIFF" (the
// mixed sound). Every export writes a file beside the chosen name and puts
// it in place only when it is complete: a cancelled or failed export leaves
// nothing under the chosen name (a file already there stays as it was) and
// says which step failed.
#include <functional>
#include <string>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "movie/SoundExport.h"

enum class ExportKind { Movie, DVStream, Wave, Aiff };

struct ExportComponentInfo {
  const char* name;
  const char* extension;  // with its dot
  ExportKind kind;
};
// The export components in the order the export dialog lists them.
const std::vector<ExportComponentInfo>& ExportComponents();
const ExportComponentInfo* FindExportComponent(const std::string& name);

// The timecode a DV stream's frames carry in their subcode: the range's
// first frame has `firstFrame` (a frame count of the standard: 25 a second
// for PAL, 30 for NTSC, counted drop-frame when `dropFrame`), each later
// frame one more. The programme's, not a choice of the export dialog.
struct ExportTimecode {
  int64_t firstFrame = 0;
  bool dropFrame = true;
};

struct ExportSettings {
  ExportKind kind = ExportKind::Movie;
  // The DV standard of a DV stream: 720 x 480 (NTSC) or 720 x 576 (PAL).
  bool pal = false;
  // The sound of WAVE, AIFF and movie files (a DV stream's: 32 or 48 kHz).
  // A rate of 0 is the programme's own (the project's, else that of its
  // sound).
  movie::SoundExportFormat sound{0, 16, 2};
  ExportTimecode timecode;
};

// Called with the fraction done (0..1); answering false cancels.
using ExportProgress = std::function<bool(double fraction)>;

// The steps of an export, as a failure names them.
enum class ExportStep { None, Prepare, CreateFile, WritePictures, WriteSound, Finish, Rename };
const char* ExportStepName(ExportStep step);

struct ExportResult {
  OSErr error = noErr;  // userCanceledErr when cancelled
  ExportStep failedStep = ExportStep::None;
  int64_t frames = 0;   // pictures written (DV stream)
  bool ok() const { return error == noErr; }
};

// What the user is told of a failed export or save: the text `formatId`
// with the step that failed, then why (the error's text, when it has one).
std::string ExportFailureText(long formatId, const ExportResult& result);

// Exports [start, start + duration) of the movie (duration < 0: to its end)
// with `unitsPerFrame` movie units a frame.
ExportResult ExportMovie(Movie movie, MovieTime start, MovieTime duration, MovieTime unitsPerFrame,
                         const std::string& path, const ExportSettings& settings,
                         const ExportProgress& progress = {});

// The name an export writes to before it is complete: beside `path`, hidden.
std::string ExportPartPath(const std::string& path);

// The extension rule of the export dialog: the text after the last '.' is
// replaced when it is no longer than the longest extension of the
// components, otherwise the extension is appended.
std::string ApplyExportExtension(const std::string& name, const ExportComponentInfo& component);
// The place (1-based) of the filter whose patterns take the component's
// files in a file-dialog filter text ("Label|*.a;*.b|...||"); 0 when none.
int ExportFilterIndex(const std::string& filter, const ExportComponentInfo& component);

// The size estimate of the save dialog: under 1 k "1k", under 1000 k "<n>k",
// else "<n.n>MB" (64-bit: a long programme does not overflow).
std::string FormatEstimate(uint64_t bytes);

// The export component last used ("Export"), kept in the settings.
std::string LastExportComponent();
void RememberExportComponent(const std::string& name);

class NLNInputFilter;
// The first frame of [from, to) of the programme where a transition or an
// effect on a picture track plays that no render covers (an enabled render
// track's clip at every frame of it): the programme's movie shows a cut or
// the plain clip there, and so does a file made of it. -1 when none.
int32_t FirstUnrenderedEffectFrame(NLNInputFilter& top, int32_t from, int32_t to);
// The first frame of [from, to) where a clip at another speed (slow motion,
// reverse) plays on a sound track and no render covers it (an enabled sound
// render track's clip at every frame of it): the programme's movie plays
// it as a render makes it, from the clip's source each time. -1 when none.
int32_t FirstUnrenderedSpeedSoundFrame(NLNInputFilter& top, int32_t from, int32_t to);

// A stretch [from, to) of programme frames.
struct ProgrammeRange {
  int32_t from = 0, to = 0;
  bool operator==(const ProgrammeRange&) const = default;
};
// The stretches the programme's movie shows without what the timeline
// holds there until they are rendered: a transition or an effect on a
// picture track, or a clip at another speed on a sound track, where no
// enabled render track of the kind covers it. Sorted, touching stretches
// joined.
std::vector<ProgrammeRange> UnrenderedRanges(NLNInputFilter& top);
// What the program monitor says over its picture at frame t: a transition
// or effect that plays there unrendered, a clip whose media are offline
// (the picture is black), a clip at another speed whose sound is not
// rendered; empty when the picture shows the programme as it is.
std::string ProgrammeNoteAt(NLNInputFilter& top, int32_t t);
