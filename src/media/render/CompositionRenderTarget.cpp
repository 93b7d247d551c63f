// The composition as the render driver walks it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/Failure.h"
#include "base/Assert.h"
#include "graphics/GWorld.h"
#include "movie/CodecPicture.h"
#include "movie/DVCodecComponents.h"
#include "media/pixelservices/EffectCalls.h"
#include "media/NLPixMap.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/NLSample.h"
#include "media/render/NLQTRenderer.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "toolbox/ResourceFormat.h"

namespace {

constexpr uint16_t kVideoTrackType = 1;
constexpr uint16_t kSoundTrackType = 2;

bool IsShowing(NLComponent* c) { return c && !dynamic_cast<NLFillerClip*>(c); }

// The frame of a picture a source drew: what a source shows covers
// everything under it.
PixMapHandle OpaqueFrame(NLPixMap& map) {
  PixMapHandle frame = media::NewFrameFromPixMap(map);
  Rect bounds;
  GetPixBounds(frame, &bounds);
  auto* row = reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame));
  const int32_t rowBytes = GetPixRowBytes(frame);
  for (int32_t y = bounds.top; y < bounds.bottom; ++y, row += rowBytes)
    for (int32_t x = 0; x < bounds.right - bounds.left; ++x) row[4 * x + 3] = 0xFF;
  return frame;
}

// into = into * (256 - wb) / 256 + from * wb / 256, rounded, byte by byte;
// in blocks of a fixed length, which the compiler makes vector code of.
void MixBytes(uint8_t* __restrict into, const uint8_t* __restrict from, size_t n, uint16_t wb) {
  MQ_ASSERT(wb <= 256);
  const uint16_t wa = uint16_t(256 - wb);
  constexpr size_t kBlock = 32;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t* __restrict d = into + i;
    const uint8_t* __restrict s = from + i;
    for (size_t k = 0; k < kBlock; ++k)
      d[k] = uint8_t(uint16_t(uint16_t(d[k] * wa) + uint16_t(s[k] * wb) + 128) >> 8);
  }
  for (; i < n; ++i) into[i] = uint8_t(uint16_t(into[i] * wa + from[i] * wb + 128) >> 8);
}

// The frame of the effect's input as an effect takes it: drawn from the
// stored frame of the media under it, or the frame an effect under it made.
}  // namespace

class NLCompositionRenderTarget::Host : public NLEffectHost {
 public:
  explicit Host(NLCompositionRenderTarget& target) : target_(target) {}
  ~Host() override {
    Release();
    if (mixed_) DisposeGWorld(mixed_);
  }

  // The transition whose frame GetVideo lets MixInputs make (null: none):
  // one that alone draws the frame, with nothing over it.
  NLFilter* mixable = nullptr;

  // A cross dissolve of two runs of DV frames of the render's format is
  // mixed in the codec's planar format (the target's mixA_); its output
  // is a frame of ours that stands for that mix and is never drawn into.
  bool MixInputs(NLFilter& effect, uint32_t weightOfB) override {
    if (&effect != mixable) return false;
    mixable = nullptr;
    if (InputIsGap(effect, 1) || InputIsGap(effect, 2)) return false;
    Movie runs[2] = {nullptr, nullptr};
    PixMapHandle pictures[2] = {nullptr, nullptr};
    struct Drop {
      Movie* runs;
      ~Drop() {
        for (int i = 0; i < 2; ++i)
          if (runs[i]) DisposeMovie(runs[i]);
      }
    } drop{runs};
    for (int i = 0; i < 2; ++i) {
      int16_t kind = kRenderKindRun;
      intptr_t out = 0;
      InputFrame(effect, i + 1, &kind, &out);
      if (!out) continue;
      if (kind == kRenderKindPicture) {
        pictures[i] = reinterpret_cast<PixMapHandle>(out);
        fetched_.push_back(pictures[i]);
      } else if (kind == kRenderKindRun) {
        runs[i] = reinterpret_cast<Movie>(out);
      }
    }
    if (runs[0] && runs[1] && target_.MixPlanar(runs[0], runs[1], weightOfB)) {
      SetOutput(effect, MixedFrame());
      return true;
    }
    // Left to the effect: its own fetches get these inputs, drawn as
    // FetchInput draws them.
    for (int i = 0; i < 2; ++i) {
      PixMapHandle frame = pictures[i];
      if (runs[i]) {
        frame = target_.DecodeMovieFrame(runs[i], target_.FirstFrameMiddle(runs[i]));
        if (frame) fetched_.push_back(frame);
      }
      prefetched_.push_back({&effect, i + 1, frame});
    }
    return false;
  }
  // True for the frame that stands for a planar mix.
  bool IsMixedFrame(PixMapHandle frame) const {
    return frame && mixed_ && frame == GetGWorldPixMap(mixed_);
  }

  // Every effect draws at the render's frame size.
  void GetFrameSize(NLFilter&, int32_t* width, int32_t* height) override {
    *width = target_.width_;
    *height = target_.height_;
  }

  PixMapHandle FetchInput(NLFilter& effect, int32_t n) override {
    for (auto it = prefetched_.begin(); it != prefetched_.end(); ++it)
      if (it->effect == &effect && it->n == n) {
        PixMapHandle frame = it->frame;
        prefetched_.erase(it);
        return frame;
      }
    if (InputIsGap(effect, n)) {
      // Nothing lies there: the effect draws over a clear picture, which
      // lets the tracks below show through what it leaves clear.
      PixMapHandle clear = NewFrame(target_.width_, target_.height_);
      if (!clear) FailWithError(memFullErr);
      fetched_.push_back(clear);
      return clear;
    }
    int16_t kind = kRenderKindRun;
    intptr_t out = 0;
    InputFrame(effect, n, &kind, &out);
    if (!out) return nullptr;
    PixMapHandle frame = nullptr;
    if (kind == kRenderKindPicture) {
      frame = reinterpret_cast<PixMapHandle>(out);
    } else if (kind == kRenderKindRun) {
      Movie run = reinterpret_cast<Movie>(out);
      try {
        frame = target_.DecodeMovieFrame(run, target_.FirstFrameMiddle(run));
      } catch (...) {
        DisposeMovie(run);
        throw;
      }
      DisposeMovie(run);
    }
    if (frame) fetched_.push_back(frame);
    return frame;
  }
  // The effect's input n at the effect's time: a run of stored frames or a
  // picture. A clip at another speed makes its frame field by field from
  // pictures drawn for a frame request, as a track's clip at another speed
  // does; what it drew becomes a picture of ours.
  void InputFrame(NLFilter& effect, int32_t n, int16_t* kind, intptr_t* out) {
    TimeValue time{effect.GetLocalTime(), effect.GetEditRate()};
    TimeValue duration{1, effect.GetEditRate()};
    if (!InputIsAtSpeed(effect, n)) {
      effect.GetTrackEnd(n, kSelectVideo, kind, out, &time, &duration, nullptr);
      return;
    }
    NLFrameRequest request;
    request.flags = NLFrameRequest::kFrameRequestPresent;
    request.width = target_.width_;
    request.height = target_.height_;
    *kind = kRenderKindPicture;
    effect.GetTrackEnd(n, kSelectVideo, kind, out, &time, &duration, &request);
    if (*out && request.drawn == reinterpret_cast<NLPixMap*>(*out)) {
      std::unique_ptr<NLPixMap> map(request.drawn);
      *out = reinterpret_cast<intptr_t>(OpaqueFrame(*map));
    }
    *kind = kRenderKindPicture;
  }
  // True when the effect's input n shows a clip at another speed (or a
  // frozen one) at the effect's time: the input itself (a transition's
  // clip) or the clip of its row there.
  static bool InputIsAtSpeed(NLFilter& effect, int32_t n) {
    NLComponent* input = effect.GetTrackComponent(n);
    if (auto* row = dynamic_cast<NLSequence*>(input)) {
      int32_t start = 0, end = 0;
      effect.GetExtentInSequence(&start, &end);
      input = row->GetComponentAtTime(start + effect.GetLocalTime());
    }
    auto* speed = dynamic_cast<NLAttributeFilter*>(input);
    return speed && (speed->GetPlayRate() != 1.0f || speed->IsFrozen());
  }
  // True when the effect's input n is a row with nothing at the effect's
  // time: a filler clip, or gaps down to the media row.
  static bool InputIsGap(NLFilter& effect, int32_t n) {
    auto* row = dynamic_cast<NLSequence*>(effect.GetTrackComponent(n));
    if (!row) return false;
    int32_t start = 0, end = 0;
    effect.GetExtentInSequence(&start, &end);
    const int32_t t = start + effect.GetLocalTime();
    while (row) {
      NLComponent* c = row->GetComponentAtTime(t);
      if (dynamic_cast<NLFillerClip*>(c)) return true;
      if (c && !dynamic_cast<NLFillerFilter*>(c)) return false;
      auto* effects = dynamic_cast<NLFilterTrack*>(row);
      if (!effects) return c == nullptr;
      row = effects->GetInput();
    }
    return true;
  }
  // The inputs stay whoever answered them: ours, until the frame is made.
  void Release() {
    for (PixMapHandle f : fetched_) DisposeEffectFrame(f);
    fetched_.clear();
    prefetched_.clear();
    mixable = nullptr;
  }

 private:
  PixMapHandle MixedFrame() {
    if (!mixed_) {
      const Rect bounds{0, 0, target_.height_, target_.width_};
      if (QTNewGWorld(&mixed_, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0) != noErr)
        FailWithError(memFullErr);
    }
    return GetGWorldPixMap(mixed_);
  }

  NLCompositionRenderTarget& target_;
  std::vector<PixMapHandle> fetched_;
  struct Prefetched {
    NLFilter* effect;
    int32_t n;
    PixMapHandle frame;
  };
  std::vector<Prefetched> prefetched_;
  GWorldPtr mixed_ = nullptr;
};

NLCompositionRenderTarget::NLCompositionRenderTarget(NLNInputFilter& top, NLQTRenderer& renderer,
                                                     int16_t width, int16_t height)
    : top_(top), renderer_(renderer), width_(width), height_(height),
      host_(std::make_unique<Host>(*this)) {
  CollectEdges();
}

NLCompositionRenderTarget::~NLCompositionRenderTarget() { DropSound(); }

EditRate NLCompositionRenderTarget::GetRate() const { return top_.GetEditRate(); }

int32_t NLCompositionRenderTarget::GetLength() const { return top_.GetLengthCount(); }

void NLCompositionRenderTarget::CollectEdges() {
  edges_.clear();
  soundEdges_.clear();
  auto walk = [&](NLSequence* row, std::vector<int32_t>* extra) {
    if (!row) return;
    for (int32_t k = 1; k <= row->CountComponents(); ++k) {
      NLComponent* c = row->GetNthComponent(k);
      int32_t start = 0, end = 0;
      row->GetExtent(c, &start, &end);
      for (std::vector<int32_t>* list : {&edges_, extra}) {
        if (!list) continue;
        list->push_back(start);
        list->push_back(end);
      }
    }
  };
  for (int32_t i = 1; i <= top_.CountTracks(); ++i) {
    NLSuperTrack* s = top_.GetSuperTrack(i);
    if (!s) continue;
    std::vector<int32_t>* sound = s->GetType() == kSoundTrackType ? &soundEdges_ : nullptr;
    walk(s->GetMediaTrack(), sound);
    for (int32_t k = 1; k <= s->CountFilterTracks(); ++k)
      walk(dynamic_cast<NLSequence*>(s->GetFilterTrack(k)), sound);
  }
  for (std::vector<int32_t>* list : {&edges_, &soundEdges_}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
}

int32_t NLCompositionRenderTarget::NextChange(int32_t t, uint32_t) {
  auto it = std::upper_bound(edges_.begin(), edges_.end(), t);
  return it == edges_.end() ? -1 : *it;
}

NLComponent* NLCompositionRenderTarget::ShownClip(int32_t t, int* showing) {
  *showing = 0;
  NLComponent* shown = nullptr;
  for (int32_t i = 1; i <= top_.CountTracks(); ++i) {
    NLSuperTrack* s = top_.GetSuperTrack(i);
    if (!s || s->GetType() != kVideoTrackType || !s->IsEnabled()) continue;
    NLMediaTrack* row = s->GetMediaTrack();
    NLComponent* c = row ? row->GetComponentAtTime(t) : nullptr;
    bool effect = false;
    for (int32_t k = 1; k <= s->CountFilterTracks(); ++k)
      if (auto* f = dynamic_cast<NLSequence*>(s->GetFilterTrack(k)))
        effect |= IsShowing(f->GetComponentAtTime(t)) && !f->IsGap(f->GetComponentAtTime(t));
    if (!IsShowing(c) && !effect) continue;
    ++*showing;
    shown = effect ? nullptr : c;
  }
  return shown;
}

bool NLCompositionRenderTarget::IsPlainRun(int32_t t) {
  int showing = 0;
  NLComponent* c = ShownClip(t, &showing);
  return showing == 1 && dynamic_cast<NLSourceClip*>(c) && !dynamic_cast<NLTransition*>(c);
}

NLRenderSample NLCompositionRenderTarget::GetVideo(int16_t kind, int32_t t, int32_t n) {
  NLRenderSample sample;
  int showing = 0;
  NLComponent* clip = ShownClip(t, &showing);
  if (showing == 0) return sample;  // black
  // A clip alone goes as its stored frames, unless pictures are asked for.
  if (showing == 1 && dynamic_cast<NLSourceClip*>(clip) && kind != kRenderKindPicture) {
    // The clip's stored frames, as the media gives them for the range.
    NLMediaTrack* row = nullptr;
    for (int32_t i = 1; i <= top_.CountTracks() && !row; ++i)
      if (NLSuperTrack* s = top_.GetSuperTrack(i))
        if (s->GetMediaTrack() && s->GetMediaTrack()->IndexOfComponent(clip)) row = s->GetMediaTrack();
    int32_t start = 0, end = 0;
    row->GetExtent(clip, &start, &end);
    int16_t k = kRenderKindRun;
    intptr_t out = 0;
    TimeValue local{t - start, GetRate()};
    TimeValue length{kind == kRenderKindRun ? n : 1, GetRate()};
    clip->DispatchAtTime(kSelectVideo, &k, &out, &local, &length, nullptr);
    if (k == kRenderKindRun && out && kind == kRenderKindStored) {
      // One stored frame: the sample the run shows in its first frame.
      Movie run = reinterpret_cast<Movie>(out);
      auto stored = std::make_unique<NLCompressedSample>();
      try {
        stored->LoadFrame(run, ProgrammeFrameMiddle(0, GetRate(), GetMovieTimeScale(run)));
      } catch (...) {
        DisposeMovie(run);
        throw;
      }
      DisposeMovie(run);
      sample.kind = kRenderKindStored;
      sample.stored = stored.release();
      return sample;
    }
    if (k == kRenderKindRun && out) {
      sample.kind = kRenderKindRun;
      sample.run = reinterpret_cast<Movie>(out);
      return sample;
    }
  }
  // Every video track that shows at t, each drawn by its own clip or its
  // effects, laid from the first track (the bottom) up, each over what lies
  // below it.
  NLEffectHost& before = EffectHost();
  SetEffectHost(host_.get());
  struct Restore {
    NLEffectHost* host;
    Host* ours;
    ~Restore() {
      ours->Release();
      SetEffectHost(host);
    }
  } restore{&before, host_.get()};
  // A transition that alone draws the frame may be mixed in planar form.
  if (showing == 1 && dynamic_cast<NLTransition*>(clip))
    host_->mixable = dynamic_cast<NLFilter*>(clip);
  PixMapHandle result = nullptr;
  try {
    for (int32_t i = 1; i <= top_.CountTracks(); ++i) {
      NLSuperTrack* s = top_.GetSuperTrack(i);
      if (!s || s->GetType() != kVideoTrackType || !s->IsEnabled()) continue;
      PixMapHandle frame = TrackFrame(*s, t);
      if (!frame) continue;
      if (!result) {
        result = frame;
        continue;
      }
      LayOver(result, frame);
      DisposeEffectFrame(frame);
    }
  } catch (...) {
    if (result) DisposeEffectFrame(result);
    throw;
  }
  if (host_->IsMixedFrame(result)) {
    sample.planar = &mixA_.frame;
    return sample;
  }
  sample.picture = result;
  return sample;
}

PixMapHandle NLCompositionRenderTarget::TrackFrame(NLSuperTrack& track, int32_t t) {
  NLMediaTrack* row = track.GetMediaTrack();
  NLComponent* clip = row ? row->GetComponentAtTime(t) : nullptr;
  bool effect = false;
  for (int32_t k = 1; k <= track.CountFilterTracks(); ++k)
    if (auto* f = dynamic_cast<NLSequence*>(track.GetFilterTrack(k)))
      effect |= IsShowing(f->GetComponentAtTime(t)) && !f->IsGap(f->GetComponentAtTime(t));
  int16_t k = kRenderKindPicture;
  intptr_t out = 0;
  if (!effect && !IsShowing(clip)) return nullptr;
  if (!effect && dynamic_cast<NLAttributeFilter*>(clip)) {
    // A clip at another speed makes its frames field by field from the
    // pictures its movie draws at the render's size for the request.
    NLFrameRequest request;
    request.flags = NLFrameRequest::kFrameRequestPresent;
    request.width = width_;
    request.height = height_;
    TimeValue at{t, GetRate()}, one{1, GetRate()};
    row->DispatchAtTime(kSelectVideo, &k, &out, &at, &one, &request);
    if (!out) return nullptr;
    // A picture other than a map drawn for the request is a frame already.
    if (request.drawn != reinterpret_cast<NLPixMap*>(out)) return reinterpret_cast<PixMapHandle>(out);
    std::unique_ptr<NLPixMap> map(request.drawn);
    return OpaqueFrame(*map);
  }
  if (!effect && dynamic_cast<NLSourceClip*>(clip) && !dynamic_cast<NLTransition*>(clip)) {
    // A clip alone: its stored frame, decoded or drawn.
    int32_t start = 0, end = 0;
    row->GetExtent(clip, &start, &end);
    k = kRenderKindRun;
    TimeValue local{t - start, GetRate()}, one{1, GetRate()};
    clip->DispatchAtTime(kSelectVideo, &k, &out, &local, &one, nullptr);
  } else {
    // The track's effects (or a transition) draw it.
    TimeValue at{t, GetRate()}, one{1, GetRate()};
    track.DispatchAtTime(kSelectVideo, &k, &out, &at, &one, nullptr);
  }
  if (!out) return nullptr;
  if (k == kRenderKindPicture) return reinterpret_cast<PixMapHandle>(out);
  if (k != kRenderKindRun) return nullptr;
  Movie run = reinterpret_cast<Movie>(out);
  PixMapHandle frame = nullptr;
  try {
    frame = DecodeMovieFrame(run, FirstFrameMiddle(run));
  } catch (...) {
    DisposeMovie(run);
    throw;
  }
  DisposeMovie(run);
  return frame;
}

std::string NLCompositionRenderTarget::DescribeAt(int32_t t, bool sound) {
  // A clip at another speed goes by its clip's name; one without a name is
  // "a clip" or "an effect".
  auto name = [](NLComponent* c) {
    if (auto* speed = dynamic_cast<NLAttributeFilter*>(c))
      if (NLSourceClip* clip = speed->GetSourceClipInput()) c = clip;
    const std::string named = c->GetName();
    if (!named.empty()) return "\"" + named + "\"";
    const bool clip = dynamic_cast<NLSourceClip*>(c) && !dynamic_cast<NLTransition*>(c);
    return toolbox::FormatResource(clip ? kStrRenderAClip : kStrRenderAnEffect);
  };
  std::string said;
  for (int32_t i = 1; i <= top_.CountTracks(); ++i) {
    NLSuperTrack* s = top_.GetSuperTrack(i);
    if (!s || s->GetType() != (sound ? kSoundTrackType : kVideoTrackType) || !s->IsEnabled())
      continue;
    std::vector<NLComponent*> shown;
    NLMediaTrack* row = s->GetMediaTrack();
    if (NLComponent* c = row ? row->GetComponentAtTime(t) : nullptr; IsShowing(c))
      shown.push_back(c);
    for (int32_t k = 1; !sound && k <= s->CountFilterTracks(); ++k)
      if (auto* f = dynamic_cast<NLSequence*>(s->GetFilterTrack(k)))
        if (NLComponent* c = f->GetComponentAtTime(t); IsShowing(c) && !f->IsGap(c))
          shown.push_back(c);
    for (NLComponent* c : shown) {
      const std::string named = name(c);
      if (named.empty()) continue;
      if (!said.empty()) said += ", ";
      said += toolbox::FormatResource(kStrRenderClipOnTrack, named, top_.GetTrackLabel(i));
    }
  }
  return said;
}

void NLCompositionRenderTarget::LayOver(PixMapHandle below, PixMapHandle above) {
  Rect a, b;
  GetPixBounds(above, &a);
  GetPixBounds(below, &b);
  const int32_t width = std::min(a.right - a.left, b.right - b.left);
  const int32_t height = std::min(a.bottom - a.top, b.bottom - b.top);
  const int32_t fromBytes = GetPixRowBytes(above), toBytes = GetPixRowBytes(below);
  const auto* from = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(above));
  auto* to = reinterpret_cast<uint8_t*>(GetPixBaseAddr(below));
  // B, G, R, A with the alpha not multiplied in: the upper picture's alpha
  // says how much of it covers what lies below.
  for (int32_t y = 0; y < height; ++y, from += fromBytes, to += toBytes) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* s = from + 4 * x;
      uint8_t* d = to + 4 * x;
      const uint32_t alpha = s[3];
      if (alpha == 255) {
        std::memcpy(d, s, 4);
      } else if (alpha != 0) {
        const uint32_t rest = 255 - alpha;
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha + d[c] * rest + 127) / 255);
        d[3] = uint8_t(alpha + (d[3] * rest + 127) / 255);
      }
    }
  }
}

void NLCompositionRenderTarget::DropSound() {
  for (Movie m : sounds_) DisposeMovie(m);
  sounds_.clear();
  soundFrom_ = soundTo_ = soundEdge_ = 0;
}

Movie NLCompositionRenderTarget::GetSound(int32_t t, int32_t n) {
  MovieTime lead = 0;
  return GetSoundAround(t, n, 0, &lead);
}

Movie NLCompositionRenderTarget::GetSoundAround(int32_t t, int32_t n, int32_t before, MovieTime* lead) {
  // The sound of a stretch between two edges is asked of each sound track
  // once and cut into the chunks here: a source that counts time coarser
  // than the sound's samples then still gives chunks that meet exactly,
  // and a chunk gets the sound before it from the stretch. The stretch
  // reaches a frame past the edge, as the chunk that ends there asks: one
  // asked again from inside a clip would start that clip's sound afresh.
  // The last reaches a frame past the programme's end: a clip's sound
  // counts its samples from its own start, and may end a sample short of
  // the programme's last one, counted from the programme's start. The
  // frame past the edge is the clip's before the edge played on: a chunk
  // that starts at the edge or after it (a range's last frame just past a
  // cut) is the next stretch's, and asks for it.
  if (sounds_.empty() || t < soundFrom_ || t >= soundEdge_ || t + n > soundTo_) {
    DropSound();
    auto next = std::upper_bound(soundEdges_.begin(), soundEdges_.end(), t);
    const int32_t edge = next == soundEdges_.end() ? GetLength() : *next;
    const int32_t to = std::max(edge + 1, t + n);
    // A chunk that starts inside a clip (a range from inside it) asks for
    // the stretch from a frame before what it takes, within the clip, as a
    // chunk inside a stretch has it: it is then cut on a whole source
    // sample like that one (a clip at another speed asked from a frame that
    // falls between two of its samples starts at the one before).
    const int32_t clipStart = next == soundEdges_.begin() ? 0 : *std::prev(next);
    const int32_t from = before > 0 ? std::max({0, clipStart, t - before - 1}) : t;
    for (int32_t i = 1; i <= top_.CountTracks(); ++i) {
      NLSuperTrack* s = top_.GetSuperTrack(i);
      if (!s || s->GetType() != kSoundTrackType || !s->IsEnabled()) continue;
      int16_t k = kRenderKindRun;
      intptr_t out = 0;
      TimeValue at{from, GetRate()}, length{to - from, GetRate()};
      s->DispatchAtTime(kSelectAudio, &k, &out, &at, &length, nullptr);
      if (out && k == kRenderKindRun) sounds_.push_back(reinterpret_cast<Movie>(out));
    }
    soundFrom_ = from;
    soundTo_ = to;
    soundEdge_ = std::max(edge, t + 1);
  }
  const int32_t start = std::max(soundFrom_, t - std::max(0, before));
  // Every sound track's piece of the chunk side by side in one movie: the
  // renderer mixes them. The pieces are cut at their own samples and the
  // movie counts in the finest sample rate among them, so that chunks meet
  // at a sample and the renderer can cut a chunk to its own samples (a
  // sound movie's units, a 600th of a second say, are coarser).
  const EditRate rate = GetRate();
  std::vector<Track> tracks;
  TimeScale chunkScale = 0;
  for (Movie sound : sounds_) {
    for (long index = 1;; ++index) {
      Track track = GetMovieIndTrackType(sound, index, SoundMediaType, movieTrackMediaType);
      if (!track) break;
      tracks.push_back(track);
      chunkScale = std::max(chunkScale, GetMediaTimeScale(GetTrackMedia(track)));
    }
  }
  // Samples counted from the programme's start, so that a chunk ends on
  // the sample the next one starts at.
  auto position = [&](int32_t frames, TimeScale scale) {
    return MovieTime(CountInSoundScale(frames, rate, scale));
  };
  // Where each track's piece is cut: with what comes before, as far as a
  // frame before its start, a piece at another speed is cut where its
  // source lies on a whole sample, so that it plays from where the whole
  // stretch plays there (cut between samples it would start at the one
  // before, and play that much behind). Each piece lies in the movie where
  // its track's time falls on the line through the stretch's first sample
  // at the movie's rate, as the first chunk of the stretch lays it: a track
  // of a coarser rate is cut only where its units meet the movie's (44.1
  // kHz in 48 kHz every 147 samples), not at its own rounding of the
  // chunk's start, which lies up to a sample off that line. The pieces cut
  // earlier than the chunk's start then lie that much into the movie
  // (`offsets`, in the movie's units), the others after as much silence.
  const MovieTime reached =
      chunkScale > 0 ? position(start, chunkScale) - position(soundFrom_, chunkScale) : 0;
  std::vector<MovieTime> cuts, offsets;
  MovieTime pad = 0;
  for (Track track : tracks) {
    const TimeScale scale = GetMediaTimeScale(GetTrackMedia(track));
    MovieTime cut = 0, offset = 0;
    if (scale > 0) {
      const MovieTime step = scale / std::gcd(scale, chunkScale);
      const MovieTime exact = MovieTime(int64_t(reached) * scale / chunkScale);
      cut = exact - exact % step;
      if (before > 0 && start > soundFrom_)
        cut = FindWholeMediaCut(track, cut, scale,
                                std::min(cut, position(start, scale) - position(start - 1, scale)),
                                step);
      offset = reached - MovieTime(int64_t(cut) * chunkScale / scale);
    }
    cuts.push_back(cut);
    offsets.push_back(offset);
    pad = std::max(pad, offset);
  }
  *lead = pad + (chunkScale > 0 ? position(t, chunkScale) - position(start, chunkScale) : 0);
  Movie chunk = nullptr;
  try {
    for (size_t k = 0; k < tracks.size(); ++k) {
      Track track = tracks[k];
      const TimeScale scale = GetMediaTimeScale(GetTrackMedia(track));
      if (scale <= 0) continue;
      const MovieTime length = position(t + n, scale) - position(soundFrom_, scale) - cuts[k];
      if (length <= 0) continue;
      if (!chunk) {
        chunk = NewMovie(0);
        if (!chunk) FailWithError(GetMoviesError());
        SetMovieTimeScale(chunk, chunkScale);
      }
      Track into = NewMovieTrack(chunk, 0, 0, GetTrackVolume(track));
      Media media = into ? NewTrackMedia(into, SoundMediaType, scale, nullptr, 0) : nullptr;
      if (!media) FailWithError(GetMoviesError());
      int16_t balance = 0;
      if (MediaGetSoundBalance(GetMediaHandler(GetTrackMedia(track)), &balance) == noErr)
        MediaSetSoundBalance(GetMediaHandler(media), balance);
      // (What the track does not hold past its end is left out.)
      const MovieTime dstIn = pad - offsets[k];
      const OSErr err = InsertTrackSegmentInScale(track, into, cuts[k], length, scale, dstIn);
      if (err != noErr) FailWithError(err);
      if (GetTrackDuration(into) == 0) DisposeMovieTrack(into);
    }
    if (chunk && GetMovieTrackCount(chunk) == 0) {
      DisposeMovie(chunk);
      chunk = nullptr;
    }
  } catch (...) {
    if (chunk) DisposeMovie(chunk);
    throw;
  }
  return chunk;
}

PixMapHandle DrawRenderFrame(Movie movie, MovieTime time, int16_t width, int16_t height) {
  NLPixMap map(width, height, int16_t(32));
  const Rect box{0, 0, height, width};
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetMovieGWorld(movie, &port, &device);
  map.DrawPictureInRect(box, RGBColor{0, 0, 0});
  map.BeginDrawing();
  SetMovieGWorld(movie, reinterpret_cast<CGrafPtr>(map.GetWorld()), nullptr);
  SetMovieActive(movie, true);
  SetMovieVolume(movie, kNoVolume);
  SetMovieBox(movie, &box);
  SetMovieTimeValue(movie, time);
  OSErr err = media::MarkMovieForRedraw(movie);
  media::ServiceMovie(movie, 0);
  if (err == noErr) err = GetMoviesError();
  map.EndDrawing();
  SetMovieGWorld(movie, port, device);
  if (err != noErr) FailWithError(err);
  return OpaqueFrame(map);
}

MovieTime NLCompositionRenderTarget::FirstFrameMiddle(Movie run) const {
  // A source that counts its time in other units starts its frames a
  // fraction of a unit away from where the composition's frames fall in
  // it: the run's start may lie in the last moment of the frame before.
  const MovieTime middle = ProgrammeFrameMiddle(0, GetRate(), GetMovieTimeScale(run));
  return std::clamp<MovieTime>(middle, 0, std::max<MovieTime>(0, GetMovieDuration(run) - 1));
}

Media NLCompositionRenderTarget::SampleAt(Movie movie, MovieTime movieTime, long* sample) {
  *sample = 0;
  Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
  if (!track) return nullptr;
  Media media = GetTrackMedia(track);
  const MovieTime mediaTime = TrackTimeToMediaTime(movieTime, track);
  if (mediaTime < 0) return nullptr;
  MediaTimeToSampleNum(media, mediaTime, sample, nullptr, nullptr);
  return media;
}

bool NLCompositionRenderTarget::DecodePlanar(Movie run, Planar* into) {
  const OSType format = renderer_.PlanarFormatFor(width_, height_);
  if (!format) return false;
  long sample = 0;
  Media media = SampleAt(run, FirstFrameMiddle(run), &sample);
  std::vector<uint8_t>& bytes = sampleBytes_;
  if (!media || !renderer_.ReadSample(media, sample, &bytes) ||
      bytes.size() != renderer_.OutputFrameBytes())
    return false;
  NLPlanarFrame& f = into->frame;
  if (f.format != format || f.width != width_ || f.height != height_) {
    movie::PlanarLayout layout;
    if (!movie::ComputePlanarLayout(format, width_, height_, &layout)) return false;
    into->bytes.assign(size_t(layout.totalSize), 0);
    f.format = format;
    f.width = width_;
    f.height = height_;
    f.block = into->bytes.data();
    f.size = layout.totalSize;
    f.yStride = layout.yStride;
    f.chromaStride = layout.chromaStride;
    f.planes[0] = f.block;
    f.planes[1] = f.block + layout.yPlaneSize;
    f.planes[2] = f.planes[1] + layout.chromaPlaneSize;
  }
  DVPicture picture;
  picture.pixelFormat = format;
  picture.yPlane = f.planes[0];
  picture.uPlane = f.planes[1];
  picture.vPlane = f.planes[2];
  picture.yStride = f.yStride;
  picture.chromaStride = f.chromaStride;
  try {
    renderer_.Decoder().DecodeFrame(bytes.data(), bytes.size(), picture, width_, height_);
  } catch (const CTCLException&) {
    // A damaged frame: the drawn path conceals it and names it.
    return false;
  }
  renderer_.KeepDecodedFrame(media, std::move(bytes));
  return true;
}

bool NLCompositionRenderTarget::MixPlanar(Movie a, Movie b, uint32_t weightOfB) {
  if (weightOfB > 256 || !DecodePlanar(a, &mixA_) || !DecodePlanar(b, &mixB_)) return false;
  // Both frames decoded to the one layout of the render's format and size:
  // the mix runs over the same bytes of each.
  MQ_ASSERT(mixA_.frame.format == mixB_.frame.format && mixA_.frame.size == mixB_.frame.size);
  MQ_ASSERT(mixA_.frame.block == mixA_.bytes.data() && mixB_.frame.block == mixB_.bytes.data());
  MQ_ASSERT(size_t(mixA_.frame.size) <= mixA_.bytes.size() && size_t(mixB_.frame.size) <= mixB_.bytes.size());
  // The same mix as the effect's, on each of the three planes: B's weight
  // in 1/256 steps, rounded; 16-bit lanes hold 255 * 256 + 128.
  MixBytes(mixA_.frame.block, mixB_.frame.block, size_t(mixA_.frame.size), uint16_t(weightOfB));
  return true;
}

PixMapHandle NLCompositionRenderTarget::DecodeMovieFrame(Movie movie, MovieTime movieTime) {
  long sample = 0;
  Media media = SampleAt(movie, movieTime, &sample);
  if (!media) return nullptr;
  std::vector<uint8_t>& bytes = sampleBytes_;
  NLNoxDVDecoder& decoder = renderer_.Decoder();
  const bool dv = renderer_.ReadSample(media, sample, &bytes) &&
                  (bytes.size() == 120000 || bytes.size() == 144000) && decoder.IsOpen();
  // Anything but a DV frame the movie layer draws: other codecs, stills.
  if (!dv) return DrawRenderFrame(movie, movieTime, width_, height_);
  PixMapHandle frame = EffectHost().NewFrame(width_, height_);
  if (!frame) FailWithError(memFullErr);
  auto* pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame));
  const int32_t rowBytes = GetPixRowBytes(frame);
  try {
    try {
      decoder.DecodeFrameToBGRA(bytes.data(), bytes.size(), pixels, rowBytes, width_, height_);
    } catch (const CTCLException&) {
      // A damaged frame (a tape's dropout) that does not decode: the last
      // frame decoded from the same file stands in, as a deck shows the
      // frame before, or black when there is none; the render goes on and
      // names the frame at the end.
      renderer_.ConcealFrame(media, pixels, rowBytes, width_, height_);
      return frame;
    }
    renderer_.KeepDecodedFrame(media, std::move(bytes));
  } catch (...) {
    DisposeEffectFrame(frame);
    throw;
  }
  return frame;
}
