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
  if (OSErr err = ReadMediaBytes(md, info.descIndex, info.offset, b.sample.data(), info.size)) return err;
  if (!b.desc) b.desc = NewHandle(0);
  if (!b.desc) return memFullErr;
  if (GetHandleSize(b.desc) != Size(desc.size())) {
    SetHandleSize(b.desc, Size(desc.size()));
    if (OSErr err = MemError()) return err;
  }
  std::memcpy(*b.desc, desc.data(), desc.size());
  return decoder->Decode(b.sample.data(), info.size, reinterpret_cast<ImageDescriptionHandle>(b.desc),
                         first || info.sync, dst, box);
}

// Draws one track at a movie time; frames that depend on earlier ones are
// decoded from the sync sample before them.
OSErr DrawTrack(TrackRecord* t, int64_t time, PixMap& dst) {
  const TimeValue mediaTime = TrackTimeToMediaTime(TimeValue(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX)), t);
  if (mediaTime < 0) return noErr;
  MediaRecord* md = t->media.get();
  SampleInfo info;
  if (!md->samples.AtTime(mediaTime, &info)) return noErr;
  const Rect box = TrackBoxInMovie(t);
  int64_t from = md->samples.PreviousSync(info.number);
  if (from < 0) from = info.number;
  for (int64_t n = from; n <= info.number; ++n) {
    if (OSErr err = DecodeSample(md, n, n == from, dst, box)) return err;
  }
  return noErr;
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

  std::vector<TrackRecord*> tracks;
  for (auto& t : m->tracks) {
    if (t->enabled && t->media && t->media->type == VideoMediaType) tracks.push_back(t.get());
  }
  // Lower layers are in front: draw the highest first.
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const TrackRecord* a, const TrackRecord* b) { return a->layer > b->layer; });
  const GWorldFlags state = GetPixelsState(pm);
  LockPixels(pm);
  OSErr result = noErr;
  for (TrackRecord* t : tracks) {
    if (OSErr err = DrawTrack(t, m->currentTime, **pm); err && !result) result = err;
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
