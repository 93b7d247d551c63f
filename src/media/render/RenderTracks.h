#pragma once
// Track renders: a range of the document's composition rendered into a
// fresh render file, the file added to the project's render bin as a clip
// and the clip put back on the track over the range. Adding to a bin and
// editing the track are the editors' (above this library): they come
// through NLTrackRenderServices, which the program installs.
//
// The windows know these calls by other names, kept here as the same calls:
// RenderRangeToMovie = RenderTrackToMovie, AddRenderMovieToBin =
// AddRenderedMovieToBin, OverwriteTrackWithRender = PlaceRenderedClip,
// RenderTrackRange = RenderTrack.
#include <cstdint>
#include <string>

#include "media/movie/MovieCalls.h"
#include "media/render/NLQTRenderer.h"
#include "media/render/RenderFileNaming.h"

class NLComponent;
class NLNInputFilter;
class NLSequence;

// The process-wide renderer (made on first use, kept until exit), and the
// busy flag the effect windows read before they move their time.
NLQTRenderer& TheRenderer();
bool IsRendererBusy();

// What a track render needs of the document and its editors.
class NLTrackRenderServices {
 public:
  virtual ~NLTrackRenderServices() = default;
  virtual NLNInputFilter* GetTopComposition() = 0;
  virtual std::string GetDocumentName() = 0;  // "Interview.mtq"
  virtual std::string GetRenderFolder() = 0;  // empty: no usable folder
  virtual NLRenderRecord& GetRenderRecord() = 0;
  virtual void GetProjectFrameSize(int16_t* width, int16_t* height) = 0;
  // Whether the project refers to a file (its media, its earlier renders).
  virtual bool UsesPath(const std::string& path) = 0;
  // The render bin's new clip for the file (the bin made first when
  // missing); null when it could not be made.
  virtual NLComponent* AddRenderedMovieToBin(const std::string& path) = 0;
  // The clip over [start, start + length) of the track, through the
  // composition editor, playing from the clip's own first frame; a failure
  // is thrown (the track as it was).
  virtual void PlaceRenderedClip(NLComponent* clip, int32_t track, int32_t start,
                                 int32_t length) = 0;
  // Takes the render bin's new clip back out of the project: its render
  // could not be placed. No undo step is left or dropped.
  virtual void WithdrawRenderedClip(NLComponent* clip) = 0;
};

// The frame size a render record's preview size gives (quarter, half,
// full; full is half with the record's draft flag).
void RenderFrameSize(const NLRenderRecord& record, int16_t* width, int16_t* height);

// Renders [start, end) into a freshly named render file. False (with
// *aborted set when the user stopped it) when there is no file; *path is the
// file rendered. A failure is thrown (NLRenderer.h): no render folder is
// dirNFErr, no name that fits a file record there bdNamErr.
bool RenderTrackToMovie(NLTrackRenderServices& services, int32_t start, int32_t end,
                        uint32_t flags, bool* aborted, std::string* path);
inline bool RenderRangeToMovie(NLTrackRenderServices& s, int32_t start, int32_t end,
                               uint32_t flags, bool* aborted, std::string* path) {
  return RenderTrackToMovie(s, start, end, flags, aborted, path);
}

// Strings of a track render's failure.
enum : long {
  kStrRenderNotInBin = 25340,    // why (the error's text)
  kStrRenderBinNotMade = 25341,  // the why when the bin gave no clip
  kStrRenderNotPlaced = 25342,   // why (the error's text)
};

// Track kinds: 1 video (rendered without sound), 2 sound (without video).
// Renders, adds the file to the render bin and places it on the track for
// the shorter of the clip and the range. Answers whether the user aborted;
// a range with nothing to render is no abort. A file the bin does not take
// is deleted and the failure thrown as NLRenderFailure, saying so; so is a
// render the track does not take, which leaves the bin first.
bool RenderTrack(NLTrackRenderServices& services, int trackKind, int32_t track, int32_t start,
                 int32_t end);
inline bool RenderTrackRange(NLTrackRenderServices& s, int kind, int32_t track, int32_t start,
                             int32_t end) {
  return RenderTrack(s, kind, track, start, end);
}

// A render that is not kept leaves the bin, and its file goes with it unless
// the project still refers to it: nothing of it stays in the project or on
// the disk. Never fails.
void WithdrawRender(NLTrackRenderServices& services, NLComponent* clip, const std::string& path);

// When the movie's video box differs from the project's frame, every video
// track takes the project's size.
void FitRenderedVideoToProject(Movie movie, int16_t width, int16_t height);

// The next stretch of [from, to) on the row that needs rendering, from the
// running component index (from 1; advanced): stretches end at fillers and,
// unless draft renders are to be rendered again, at clips with the draft
// marker. True with the stretch; *done once the range is used up.
bool FindNextClipInTrack(NLSequence& row, bool renderDrafts, int32_t* index, int32_t from,
                         int32_t to, int32_t* start, int32_t* end, bool* done);
