#include "media/render/RenderTracks.h"

#include <algorithm>
#include <memory>

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "system/Files.h"
#include "toolbox/ResourceFormat.h"

NLQTRenderer& TheRenderer() {
  static NLQTRenderer renderer;
  return renderer;
}

bool IsRendererBusy() { return TheRenderer().IsBusy(); }

void RenderFrameSize(const NLRenderRecord& record, int16_t* width, int16_t* height) {
  Fixed ratio = 0x10000;
  switch (record.previewSize) {
    case 1:
      ratio = 16384;
      break;
    case 2:
      ratio = 32768;
      break;
    default:
      if (record.flags & kRenderRecordDraft) ratio = 32768;
      break;
  }
  *width = int16_t((int64_t(*width) * ratio + 0x8000) >> 16);
  *height = int16_t((int64_t(*height) * ratio + 0x8000) >> 16);
}

bool RenderTrackToMovie(NLTrackRenderServices& services, int32_t start, int32_t end,
                        uint32_t flags, bool* aborted, std::string* path) {
  *aborted = false;
  NLNInputFilter* top = services.GetTopComposition();
  if (!top || end <= start) return false;
  NLRenderRecord& record = services.GetRenderRecord();
  std::string file;
  const std::string folder = services.GetRenderFolder();
  // No name for the file is a failure the user hears of, never a render
  // that quietly does nothing.
  if (folder.empty()) FailWithError(dirNFErr);
  if (!NameRenderFile(folder, services.GetDocumentName(), &record, flags,
                      [&](const std::string& p) { return services.UsesPath(p); }, &file))
    FailWithError(bdNamErr);
  int16_t width = 720, height = 480;
  services.GetProjectFrameSize(&width, &height);
  NLQTRenderer& renderer = TheRenderer();
  // Renders are DV of the project's own TV standard, whatever size the
  // preview draws at.
  renderer.SetOutputFormat(height == 576 ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
  RenderFrameSize(record, &width, &height);
  NLCompositionRenderTarget target(*top, renderer, width, height);
  renderer.BeginRender(target, file, start, end - start, record.flags | flags | 0x32);
  // A range with nothing to render in it (sound where there is none) makes
  // no movie and leaves no file: that is no abort, only the user's is.
  *aborted = renderer.WasAborted();
  if (*aborted || !renderer.IsReady()) return false;
  *path = file;
  return true;
}

namespace {

// The rendered file of a render that is in no bin, unless the project
// refers to it after all.
void DropUnplacedRender(NLTrackRenderServices& services, const std::string& path) {
  try {
    if (!services.UsesPath(path)) (void)sys::DeleteFile(path);
  } catch (...) {
  }
}

NLRenderFailure NotAddedToBin(const CTCLException& failure, std::string why = {}) {
  if (why.empty()) why = RenderErrorReason(failure.error);
  return NLRenderFailure(failure, toolbox::FormatResource(kStrRenderNotInBin, why));
}

}  // namespace

void WithdrawRender(NLTrackRenderServices& services, NLComponent* clip, const std::string& path) {
  try {
    services.WithdrawRenderedClip(clip);
  } catch (...) {
  }
  DropUnplacedRender(services, path);
}

bool RenderTrack(NLTrackRenderServices& services, int trackKind, int32_t track, int32_t start,
                 int32_t end) {
  const uint32_t flags = trackKind == 1 ? kRenderNoAudio : kRenderNoVideo;
  bool aborted = false;
  std::string path;
  if (!RenderTrackToMovie(services, start, end, flags, &aborted, &path)) return aborted;
  // A render that cannot go into the bin is a failure the user is told of,
  // and its file (made for this render, in no bin) goes with it.
  NLComponent* clip = nullptr;
  try {
    clip = services.AddRenderedMovieToBin(path);
  } catch (const CTCLException& failure) {
    DropUnplacedRender(services, path);
    if (failure.error == kRenderCancelled) throw;
    throw NotAddedToBin(failure);
  } catch (...) {
    DropUnplacedRender(services, path);
    throw;
  }
  if (!clip) {
    DropUnplacedRender(services, path);
    throw NotAddedToBin(CTCLException(paramErr, 0), LoadAppString(kStrRenderBinNotMade));
  }
  try {
    services.PlaceRenderedClip(clip, track, start, std::min(clip->GetLengthCount(), end - start));
  } catch (const CTCLException& failure) {
    WithdrawRender(services, clip, path);
    if (failure.error == kRenderCancelled || dynamic_cast<const NLRenderFailure*>(&failure))
      throw;
    throw NLRenderFailure(failure, toolbox::FormatResource(kStrRenderNotPlaced,
                                                           RenderErrorReason(failure.error)));
  } catch (...) {
    WithdrawRender(services, clip, path);
    throw;
  }
  return aborted;
}

void FitRenderedVideoToProject(Movie movie, int16_t width, int16_t height) {
  Track first = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
  if (!first) return;
  Rect box;
  GetMovieBox(movie, &box);
  if (box.right - box.left == width && box.bottom - box.top == height) return;
  for (long i = 1;; ++i) {
    Track t = GetMovieIndTrackType(movie, i, VideoMediaType, movieTrackMediaType);
    if (!t) break;
    SetTrackDimensions(t, Fixed(width) << 16, Fixed(height) << 16);
  }
}

bool FindNextClipInTrack(NLSequence& row, bool renderDrafts, int32_t* index, int32_t from,
                         int32_t to, int32_t* start, int32_t* end, bool* done) {
  *done = false;
  auto bounds = [&](NLComponent* c) {
    if (dynamic_cast<NLFillerClip*>(c)) return true;
    return !renderDrafts && IsDraftRenderName(c->GetName());
  };
  const int32_t count = row.CountComponents();
  if (*index < 1) *index = 1;
  int32_t stretchStart = -1, stretchEnd = -1;
  for (; *index <= count; ++*index) {
    NLComponent* c = row.GetNthComponent(*index);
    int32_t s = 0, e = 0;
    row.GetExtent(c, &s, &e);
    s = std::max(s, from);
    e = std::min(e, to);
    if (s >= e) {
      if (s >= to) break;
      continue;
    }
    if (bounds(c)) {
      if (stretchStart >= 0) break;
      continue;
    }
    if (stretchStart < 0) stretchStart = s;
    stretchEnd = e;
  }
  if (*index > count || stretchEnd >= to) *done = true;
  if (stretchStart < 0) {
    *done = true;
    return false;
  }
  *start = stretchStart;
  *end = stretchEnd;
  return true;
}
