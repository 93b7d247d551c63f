// Drawing a movie's frame at its current time into its graphics world: the
// box goes black, then every enabled video track draws its sample through
// the decoder registered for the sample's codec, back layers first.
#include <algorithm>
#include <cstring>

#include "movie/FrameDecoder.h"
#include "movie/MovieModel.h"

using namespace movie;

namespace {

bool Check(Movie m) {
  if (IsLive(m)) return true;
  SetError(invalidMovie);
  return false;
}

// Buffers reused from frame to frame, so drawing allocates nothing once
// they have grown to the frame size.
struct DrawBuffers {
  std::vector<uint8_t> sample;
  Handle desc = nullptr;
};

DrawBuffers& Buffers() {
  static DrawBuffers buffers;
  return buffers;
}

OSErr DecodeSample(MediaRecord* md, int64_t n, bool first, PixMap& dst, const Rect& box) {
  SampleInfo info;
  if (!md->samples.AtNumber(n, &info)) return invalidSampleNum;
  const auto& desc = md->descriptions[info.descIndex - 1];
  if (desc.size() < sizeof(ImageDescription)) return badImageDescription;
  ImageDescription id;
  std::memcpy(&id, desc.data(), sizeof id);
  ImageDecoder* decoder = ImageDecoderRegistry::Shared().Find(id.cType);
  if (!decoder) return noCodecErr;

  DrawBuffers& b = Buffers();
  if (b.sample.size() < info.size) b.sample.resize(info.size);
  if (OSErr err = ReadMediaBytes(md, info.descIndex, info.offset, b.sample.data(), info.size))
    return err;
  if (!b.desc) b.desc = NewHandle(0);
  if (!b.desc) return memFullErr;
  if (GetHandleSize(b.desc) != Size(desc.size())) {
    SetHandleSize(b.desc, Size(desc.size()));
    if (OSErr err = MemError()) return err;
  }
  std::memcpy(*b.desc, desc.data(), desc.size());
  return decoder->Decode(b.sample.data(), info.size,
                         reinterpret_cast<ImageDescriptionHandle>(b.desc), first || info.sync, dst,
                         box);
}

// One track's part of a frame: the sample that plays at the movie's time
// and the box it fills.
struct TrackFrame {
  TrackRecord* track = nullptr;
  SampleInfo info;
  Rect box;
};

// The tracks that show a sample at a movie time, back to front. The list
// is kept from frame to frame, so its memory is reused.
std::vector<TrackFrame>& FramesAt(MovieRecord* m, int64_t time) {
  static std::vector<TrackFrame> frames;
  frames.clear();
  const MovieTime t = MovieTime(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
  for (auto& track : m->tracks) {
    if (!track->enabled || !track->media || track->media->type != VideoMediaType) continue;
    const MovieTime mediaTime = TrackTimeToMediaTime(t, track.get());
    if (mediaTime < 0) continue;
    TrackFrame f;
    if (!track->media->samples.AtTime(mediaTime, &f.info)) continue;
    f.track = track.get();
    f.box = TrackBoxInMovie(track.get());
    // Lower layers are in front: the highest are drawn first, tracks of one
    // layer in their order (placed one by one: a stable sort would want a
    // buffer of its own every frame).
    auto at = std::find_if(frames.begin(), frames.end(),
                           [&](const TrackFrame& g) { return g.track->layer < f.track->layer; });
    frames.insert(at, f);
  }
  return frames;
}

// Draws one track's sample; frames that depend on earlier ones are decoded
// from the sync sample before them. *drew: at least one frame went into the
// box (every decoded frame fills all of it).
OSErr DrawTrack(const TrackFrame& f, PixMap& dst, bool* drew) {
  *drew = false;
  MediaRecord* md = f.track->media.get();
  int64_t from = md->samples.PreviousSync(f.info.number);
  if (from < 0) from = f.info.number;
  for (int64_t n = from; n <= f.info.number; ++n) {
    if (OSErr err = DecodeSample(md, n, n == from, dst, f.box)) return err;
    *drew = true;
  }
  return noErr;
}

// Paints the box black in the port, leaving the current port and its
// colours as they were.
void PaintBlack(CGrafPtr port, const Rect& box) {
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(port, nullptr);
  RGBColor savedFore;
  GetForeColor(&savedFore);
  const RGBColor black = {0, 0, 0};
  RGBForeColor(&black);
  PaintRect(&box);
  RGBForeColor(&savedFore);
  SetGWorld(savedPort, savedDevice);
}

bool Contains(const Rect& outer, const Rect& inner) {
  return !EmptyRect(&outer) && inner.left >= outer.left && inner.top >= outer.top &&
         inner.right <= outer.right && inner.bottom <= outer.bottom;
}

OSErr DrawMovie(Movie m) {
  CGrafPtr port = m->port;
  if (!port) {
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
  }
  PixMapHandle pm = GetGWorldPixMap(port);
  if (!pm || !*pm) return paramErr;

  Rect box;
  GetMovieBox(m, &box);
  std::vector<TrackFrame>& frames = FramesAt(m, m->currentTime);
  // The box goes black where no track draws. A frame that fills the whole
  // visible box hides the black anyway, so it is painted only when no frame
  // does (a whole-screen fill costs as much as decoding a frame). Should
  // that frame fail to draw, the box is painted after all and the tracks
  // behind it drawn again, so the picture is the same either way.
  Rect visible;
  const bool anyVisible = SectRect(&box, &(*pm)->bounds, &visible);
  size_t cover = frames.size();
  if (anyVisible) {
    for (size_t i = 0; i < frames.size() && cover == frames.size(); ++i)
      if (Contains(frames[i].box, visible)) cover = i;
  }
  if (cover == frames.size()) PaintBlack(port, box);

  const GWorldFlags state = GetPixelsState(pm);
  LockPixels(pm);
  OSErr result = noErr;
  for (size_t i = 0; i < frames.size(); ++i) {
    bool drew = false;
    if (OSErr err = DrawTrack(frames[i], **pm, &drew); err && !result) result = err;
    if (i == cover && !drew) {
      PaintBlack(port, box);
      for (size_t j = 0; j < i; ++j) DrawTrack(frames[j], **pm, &drew);
    }
  }
  SetPixelsState(pm, state);
  return result;
}

}  // namespace

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
  if (!Check(theMovie)) return;
  if (!port) GetGWorld(&port, &gdh);
  theMovie->port = port;
  theMovie->device = gdh;
  theMovie->needsDraw = true;
  SetError(noErr);
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
  if (!Check(theMovie)) return;
  if (port) *port = theMovie->port;
  if (gdh) *gdh = theMovie->device;
  SetError(noErr);
}

OSErr UpdateMovie(Movie theMovie) {
  if (!Check(theMovie)) return GetMoviesError();
  theMovie->needsDraw = true;
  SetError(noErr);
  return noErr;
}

void MoviesTask(Movie theMovie, long maxMilliSecToUse) {
  if (!theMovie) return SetError(noErr);
  if (!Check(theMovie)) return;
  if (!theMovie->active || !theMovie->needsDraw) return SetError(noErr);
  theMovie->needsDraw = false;
  SetError(DrawMovie(theMovie));
}
