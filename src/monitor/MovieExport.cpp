#include "monitor/MovieExport.h"

#include "system/PartFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "monitor/MoviePlayback.h"
#include "system/SettingsStore.h"
#include "dv/DifStamp.h"
#define TimeValue MovieTime
#include "movie/CodecTable.h"
#include "movie/ImageCompression.h"
#undef TimeValue

namespace {

constexpr char kExportKey[] = "Software\\Montaq\\Export";
constexpr char kExportValue[] = "Export";

// The progress of a flatten, handed to the caller's procedure.
struct FlattenProgress {
  const ExportProgress* progress;
  bool cancelled = false;
};

OSErr OnFlattenProgress(Movie, int16_t message, int16_t, Fixed percent, long refcon) {
  auto* state = reinterpret_cast<FlattenProgress*>(refcon);
  if (message == movieProgressUpdatePercent && state->progress && *state->progress &&
      !(*state->progress)(percent / 65536.0)) {
    state->cancelled = true;
    return userCanceledErr;
  }
  return noErr;
}

ExportResult Fail(ExportStep step, OSErr error, const std::string& part) {
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  ExportResult result;
  result.error = error ? error : ioErr;
  result.failedStep = step;
  return result;
}

bool Report(const ExportProgress& progress, double fraction) { return !progress || progress(fraction); }

}  // namespace

const std::vector<ExportComponentInfo>& ExportComponents() {
  static const std::vector<ExportComponentInfo> components = {
      {"movie", ".mov", ExportKind::Movie},
      {"DV stream", ".dv", ExportKind::DVStream},
      {"WAVE", ".wav", ExportKind::Wave},
      {"AIFF", ".aif", ExportKind::Aiff},
  };
  return components;
}

const ExportComponentInfo* FindExportComponent(const std::string& name) {
  for (const auto& c : ExportComponents())
    if (name == c.name) return &c;
  return nullptr;
}

const char* ExportStepName(ExportStep step) {
  switch (step) {
    case ExportStep::None: return "none";
    case ExportStep::Prepare: return "preparing the range";
    case ExportStep::CreateFile: return "creating the file";
    case ExportStep::WritePictures: return "writing the pictures";
    case ExportStep::WriteSound: return "writing the sound";
    case ExportStep::Finish: return "finishing the file";
    case ExportStep::Rename: return "giving the file its name";
  }
  return "";
}

std::string ExportPartPath(const std::string& path) {
  return sys::TempPathFor(path);
}

std::string ApplyExportExtension(const std::string& name, const ExportComponentInfo& component) {
  size_t longest = 3;
  for (const auto& c : ExportComponents()) longest = std::max(longest, std::string(c.extension).size() - 1);
  std::string trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  const size_t dot = trimmed.rfind('.');
  const size_t slash = trimmed.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      trimmed.size() - dot - 1 <= longest) {
    trimmed.resize(dot);
  }
  return trimmed + component.extension;
}

std::string FormatEstimate(uint64_t bytes) {
  const uint64_t k = bytes / 1024;
  char text[32];
  if (k < 1) return "1k";
  if (k < 1000) {
    std::snprintf(text, sizeof text, "%lluk", static_cast<unsigned long long>(k));
  } else {
    std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(k) / 1024.0);
  }
  return text;
}

std::string LastExportComponent() {
  sys::SettingsKey key;
  std::string name;
  if (sys::OpenSettingsKey(kExportKey, &key) == 0 && key.GetString(kExportValue, &name) == 0 &&
      FindExportComponent(name))
    return name;
  return ExportComponents().front().name;
}

void RememberExportComponent(const std::string& name) {
  sys::SettingsKey key;
  if (sys::CreateSettingsKey(kExportKey, &key) == 0) key.SetString(kExportValue, name);
}

namespace {

bool IsIdentity(const MatrixRecord& m) {
  const MatrixRecord identity;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (m.matrix[r][c] != identity.matrix[r][c]) return false;
  return true;
}

// The DV frame the movie shows at the time as it is stored, when one
// track's DV sample of the output's standard covers the whole picture in
// front of every other: it is written as it is instead of being drawn and
// compressed again. False when the picture must be made.
bool StoredDVFrame(Movie movie, MovieTime time, bool pal, Handle sample, std::vector<uint8_t>* frame) {
  Rect natural;
  GetMovieNaturalBoundsRect(movie, &natural);
  Track front = nullptr;
  int16_t frontLayer = 0;
  MovieTime frontMediaTime = -1;
  const long count = GetMovieTrackCount(movie);
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    if (!track || !GetTrackEnabled(track)) continue;
    Media media = GetTrackMedia(track);
    OSType type = 0;
    if (!media) continue;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    if (type != VideoMediaType) continue;
    const MovieTime mediaTime = TrackTimeToMediaTime(time, track);
    if (mediaTime < 0) continue;
    // Lower layers are in front; of one layer, the later track.
    if (!front || GetTrackLayer(track) <= frontLayer) {
      front = track;
      frontLayer = GetTrackLayer(track);
      frontMediaTime = mediaTime;
    }
  }
  if (!front) return false;
  MatrixRecord matrix;
  GetTrackMatrix(front, &matrix);
  Fixed w = 0, h = 0;
  GetTrackDimensions(front, &w, &h);
  if (!IsIdentity(matrix) || (w >> 16) != natural.right - natural.left || (h >> 16) != natural.bottom - natural.top)
    return false;
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  long size = 0;
  const OSErr err = GetMediaSample(GetTrackMedia(front), sample, 0, &size, frontMediaTime, nullptr, nullptr,
                                   reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1, nullptr, nullptr);
  bool ok = false;
  if (err == noErr && GetHandleSize(reinterpret_cast<Handle>(desc)) >= static_cast<long>(sizeof(ImageDescription))) {
    const ImageDescription& id = **desc;
    const OSType wanted = pal ? kDVCPALCodecType : kDVCNTSCCodecType;
    ok = id.cType == wanted && id.width == 720 && id.height == (pal ? 576 : 480) &&
         static_cast<size_t>(size) == frame->size();
    if (ok) std::memcpy(frame->data(), *sample, frame->size());
  }
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return ok;
}

// The movie's mixed sound at 48 kHz 16-bit stereo, cut into the shares of
// a run of DV frames: frame k carries the samples from the k-th share on,
// counted from the range's start. It is mixed a few seconds at a time, so a
// long programme never has its whole sound in memory.
class DVSoundShares {
 public:
  DVSoundShares(Movie movie, MovieTime start, MovieTime duration, bool pal)
      : movie_(movie), start_(start), duration_(duration), scale_(GetMovieTimeScale(movie)), pal_(pal) {}

  // Writes frame k's share, and its source pack, into the frame.
  OSErr Stamp(int64_t k, std::vector<uint8_t>& frame) {
    const int64_t first = dv::AudioSampleStart(pal_, kRate, k);
    const int count = dv::AudioSamplesInFrame(pal_, kRate, k);
    if (OSErr err = MixUntil(first + count)) return err;
    left_.assign(size_t(count), 0);
    right_.assign(size_t(count), 0);
    const int64_t have = int64_t(mixed_.size() / 2);
    for (int n = 0; n < count; ++n) {
      const int64_t at = first + n - from_;
      if (at < 0 || at >= have) continue;
      left_[size_t(n)] = mixed_[size_t(2 * at)];
      right_[size_t(n)] = mixed_[size_t(2 * at + 1)];
    }
    std::span<uint8_t> span(frame);
    dv::StampAudioSource(span, pal_, {kRate, false}, count);
    dv::WriteAudio16(span, pal_, left_.data(), right_.data(), count);
    // What this frame used is let go.
    const int64_t drop = std::min<int64_t>(first + count - from_, have);
    if (drop > 0) {
      mixed_.erase(mixed_.begin(), mixed_.begin() + drop * 2);
      from_ += drop;
    }
    return noErr;
  }

 private:
  static constexpr int kRate = 48000;
  static constexpr int64_t kChunkSeconds = 4;

  struct Collect final : movie::SoundSink {
    explicit Collect(std::vector<int16_t>* to) : out(to) {}
    OSErr Begin(const movie::SoundExportFormat&, uint64_t) override { return noErr; }
    OSErr Write(const uint8_t* bytes, size_t size) override {
      for (size_t i = 0; i + 1 < size; i += 2) out->push_back(int16_t(uint16_t(bytes[i] << 8 | bytes[i + 1])));
      return noErr;
    }
    OSErr End() override { return noErr; }
    std::vector<int16_t>* out;
  };

  OSErr MixUntil(int64_t end) {
    const movie::SoundExportFormat format{UnsignedFixed(kRate) << 16, 16, 2};
    while (!ended_ && from_ + int64_t(mixed_.size() / 2) < end) {
      const int64_t chunk = kChunkSeconds * scale_;
      const int64_t at = chunksMixed_ * chunk;
      if (scale_ <= 0 || at >= duration_) {
        ended_ = true;
        break;
      }
      // Each piece starts at its own sample, whatever the one before gave.
      const int64_t pieceStart = chunksMixed_ * kChunkSeconds * kRate;
      mixed_.resize(size_t(std::max<int64_t>(0, pieceStart - from_)) * 2, 0);
      Collect sink(&mixed_);
      if (OSErr err = movie::MixMovieSound(movie_, nullptr, MovieTime(start_ + at),
                                           MovieTime(std::min<int64_t>(chunk, duration_ - at)), format, sink))
        return err;
      ++chunksMixed_;
    }
    return noErr;
  }

  Movie movie_;
  MovieTime start_, duration_;
  int64_t scale_;
  bool pal_;
  std::vector<int16_t> mixed_, left_, right_;
  int64_t from_ = 0;  // the sample mixed_ starts with
  int64_t chunksMixed_ = 0;
  bool ended_ = false;
};

// Whether the movie has sound to play: an enabled sound track.
bool HasSound(Movie movie) {
  const long count = GetMovieTrackCount(movie);
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    Media media = track && GetTrackEnabled(track) ? GetTrackMedia(track) : nullptr;
    OSType type = 0;
    if (media) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    if (type == SoundMediaType) return true;
  }
  return false;
}

ExportResult ExportDVStream(Movie movie, MovieTime start, MovieTime duration, MovieTime upf,
                            const std::string& part, const ExportSettings& settings,
                            const ExportProgress& progress) {
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(ExportStep::CreateFile, ioErr, part);
  const int16_t width = 720;
  const int16_t height = settings.pal ? 576 : 480;
  movie::MoviePlaybackSource source(movie, width, height, upf);
  // What the export holds, given back on every way out.
  struct Held {
    GWorldPtr world = nullptr;
    ImageDescriptionHandle desc = nullptr;
    Handle sample = nullptr;
    ~Held() {
      if (sample) DisposeHandle(sample);
      if (desc) DisposeHandle(reinterpret_cast<Handle>(desc));
      if (world) DisposeGWorld(world);
    }
  } held;
  Rect bounds{0, 0, height, width};
  if (NewGWorld(&held.world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
    out.close();
    return Fail(ExportStep::Prepare, memFullErr, part);
  }
  held.desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  held.sample = NewHandle(0);
  std::vector<uint8_t> frame(settings.pal ? 144000 : 120000);
  movie::PlaybackImage image;
  ExportResult result;
  const int64_t frames = (duration + upf - 1) / upf;
  std::unique_ptr<DVSoundShares> sound;
  if (HasSound(movie)) sound = std::make_unique<DVSoundShares>(movie, start, duration, settings.pal);
  for (int64_t i = 0; i < frames; ++i) {
    const MovieTime time = start + static_cast<MovieTime>(i) * upf;
    size_t size = frame.size();
    // The stored frame under the middle of the programme's frame: at its
    // start a source of another time scale may still show the frame before.
    const MovieTime middle = std::min<MovieTime>(time + upf / 2, start + duration - 1);
    if (!StoredDVFrame(movie, middle, settings.pal, held.sample, &frame)) {
      source.RenderFrame(time, image);
      PixMapHandle pm = GetGWorldPixMap(held.world);
      auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
      const int32_t rowBytes = GetPixRowBytes(pm);
      for (int y = 0; y < height && y < image.height; ++y)
        std::memcpy(base + static_cast<ptrdiff_t>(y) * rowBytes,
                    image.pixels.data() + static_cast<size_t>(y) * image.width,
                    static_cast<size_t>(std::min<int>(width, image.width)) * 4);
      const OSErr err = CompressImage(pm, &bounds, codecNormalQuality,
                                      settings.pal ? kDVCPALCodecType : kDVCNTSCCodecType, held.desc,
                                      reinterpret_cast<Ptr>(frame.data()));
      size = err == noErr ? static_cast<size_t>((*held.desc)->dataSize) : 0;
      // A DV frame is of its standard's size, or the stream loses its step.
      if (err != noErr || size != frame.size()) {
        out.close();
        return Fail(ExportStep::WritePictures, err ? err : codecErr, part);
      }
    }
    // Every frame carries the programme's own sound (a stored frame's sound
    // is its source's, which the programme may not play), so the stream's
    // sound lasts as long as its pictures.
    if (sound) {
      if (const OSErr err = sound->Stamp(i, frame)) {
        out.close();
        return Fail(ExportStep::WriteSound, err, part);
      }
    }
    // The programme's timecode, in place of a stored frame's own.
    dv::StampTimecode(std::span<uint8_t>(frame), settings.pal,
                      dv::TimecodeFromFrameNumber(settings.pal, settings.timecode.firstFrame + i,
                                                  settings.timecode.dropFrame));
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(size));
    if (!out) {
      out.close();
      return Fail(ExportStep::WritePictures, dskFulErr, part);
    }
    ++result.frames;
    if (!Report(progress, static_cast<double>(i + 1) / static_cast<double>(frames))) {
      out.close();
      return Fail(ExportStep::WritePictures, userCanceledErr, part);
    }
  }
  out.flush();
  out.close();
  if (!out) return Fail(ExportStep::Finish, dskFulErr, part);
  return result;
}

}  // namespace

ExportResult ExportMovie(Movie movie, MovieTime start, MovieTime duration, MovieTime unitsPerFrame,
                         const std::string& path, const ExportSettings& settings,
                         const ExportProgress& progress) {
  const std::string part = ExportPartPath(path);
  if (!movie || unitsPerFrame < 1 || path.empty()) return Fail(ExportStep::Prepare, paramErr, part);
  const MovieTime length = GetMovieDuration(movie);
  if (duration < 0) duration = length - start;
  if (start < 0 || duration <= 0 || start + duration > length) return Fail(ExportStep::Prepare, paramErr, part);
  if (!Report(progress, 0)) return Fail(ExportStep::Prepare, userCanceledErr, part);
  // Held while it is written, so that no sweep takes it for a leftover.
  sys::HeldFile hold;
  if (!hold.Hold(part)) return Fail(ExportStep::CreateFile, ioErr, part);

  ExportResult result;
  FSSpec spec;
  switch (settings.kind) {
    case ExportKind::Movie: {
      PathToFSSpec(part, &spec);
      MovieTime oldStart = 0, oldDuration = 0;
      GetMovieSelection(movie, &oldStart, &oldDuration);
      SetMovieSelection(movie, start, duration);
      Movie copy = CopyMovieSelection(movie);
      SetMovieSelection(movie, oldStart, oldDuration);
      if (!copy) return Fail(ExportStep::Prepare, GetMoviesError(), part);
      FlattenProgress state{&progress};
      SetMovieProgressProc(copy, &OnFlattenProgress, reinterpret_cast<long>(&state));
      Movie flat = FlattenMovieData(copy, flattenAddMovieToDataFork | flattenActiveTracksOnly, &spec,
                                    FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile);
      const OSErr err = GetMoviesError();
      DisposeMovie(copy);
      if (!flat) return Fail(ExportStep::WritePictures, state.cancelled ? userCanceledErr : err, part);
      DisposeMovie(flat);
      break;
    }
    case ExportKind::DVStream:
      result = ExportDVStream(movie, start, duration, unitsPerFrame, part, settings, progress);
      if (!result.ok()) return result;
      break;
    case ExportKind::Wave:
    case ExportKind::Aiff: {
      PathToFSSpec(part, &spec);
      const OSErr err = movie::ExportMovieSoundToFile(movie, nullptr, start, duration, settings.sound, spec,
                                                      settings.kind == ExportKind::Wave ? FOUR_CHAR("WAVE")
                                                                                        : FOUR_CHAR("AIFF"));
      if (err != noErr) return Fail(ExportStep::WriteSound, err, part);
      if (!Report(progress, 1)) return Fail(ExportStep::WriteSound, userCanceledErr, part);
      break;
    }
  }
  // On the disk before it replaces what has the name.
  if (sys::SyncAndRename(part, path) != 0) return Fail(ExportStep::Rename, ioErr, part);
  return result;
}

namespace {

constexpr uint16_t kPictureTrack = 1;
constexpr uint16_t kSoundTrack = 2;

// The rows of the enabled render tracks of a kind.
std::vector<NLSequence*> RenderRows(NLNInputFilter& top, uint16_t type) {
  std::vector<NLSequence*> renders;
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    NLSuperTrack* super = top.GetSuperTrack(i);
    if (track && super && track->IsAuxiliary() && track->IsEnabled() && super->GetType() == type &&
        super->GetMediaTrack())
      renders.push_back(super->GetMediaTrack());
  }
  return renders;
}

// Whether a rendered clip (as placed, with its attributes) plays at t on
// one of the rows.
bool RenderedAt(const std::vector<NLSequence*>& renders, int32_t t) {
  for (NLSequence* row : renders) {
    NLComponent* c = row->GetComponentAtTime(t);
    if (c && !dynamic_cast<NLFillerClip*>(c) && !dynamic_cast<NLTransition*>(c) && !row->IsGap(c))
      return true;
  }
  return false;
}

// The first frame of [from, to) of c's extent on the row that no render
// covers, when it comes before *first.
void FindUnrendered(const std::vector<NLSequence*>& renders, NLSequence* row, NLComponent* c,
                    int32_t from, int32_t to, int32_t* first) {
  int32_t start = 0, end = 0;
  row->GetExtent(c, &start, &end);
  for (int32_t t = std::max(start, from); t < std::min(end, to); ++t)
    if (!RenderedAt(renders, t)) {
      if (*first == -1 || t < *first) *first = t;
      return;
    }
}

}  // namespace

int32_t FirstUnrenderedEffectFrame(NLNInputFilter& top, int32_t from, int32_t to) {
  const std::vector<NLSequence*> renders = RenderRows(top, kPictureTrack);
  int32_t first = -1;
  auto check = [&](NLSequence* row, NLComponent* c) { FindUnrendered(renders, row, c, from, to, &first); };
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    NLSuperTrack* super = top.GetSuperTrack(i);
    if (!track || !super || track->IsAuxiliary() || !super->IsEnabled() || super->GetType() != kPictureTrack)
      continue;
    if (NLMediaTrack* row = super->GetMediaTrack())
      for (int32_t k = 1; k <= row->CountComponents(); ++k)
        if (auto* transition = dynamic_cast<NLTransition*>(row->GetNthComponent(k))) check(row, transition);
    for (int32_t k = 1; k <= super->CountFilterTracks(); ++k) {
      auto* row = dynamic_cast<NLSequence*>(super->GetFilterTrack(k));
      if (!row) continue;
      for (int32_t n = 1; n <= row->CountComponents(); ++n) {
        NLComponent* c = row->GetNthComponent(n);
        if (c && !dynamic_cast<NLFillerFilter*>(c) && !dynamic_cast<NLFillerClip*>(c) && !row->IsGap(c))
          check(row, c);
      }
    }
  }
  return first;
}

int32_t FirstUnrenderedSpeedSoundFrame(NLNInputFilter& top, int32_t from, int32_t to) {
  const std::vector<NLSequence*> renders = RenderRows(top, kSoundTrack);
  int32_t first = -1;
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    NLSuperTrack* super = top.GetSuperTrack(i);
    if (!track || !super || track->IsAuxiliary() || !super->IsEnabled() || super->GetType() != kSoundTrack)
      continue;
    NLMediaTrack* row = super->GetMediaTrack();
    for (int32_t k = 1; row && k <= row->CountComponents(); ++k) {
      // The programme's movie has no sound for a clip at another speed:
      // only a render makes it.
      auto* speed = dynamic_cast<NLAttributeFilter*>(row->GetNthComponent(k));
      if (speed && speed->GetPlayRate() != 1.0f) FindUnrendered(renders, row, speed, from, to, &first);
    }
  }
  return first;
}
