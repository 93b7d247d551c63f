#include "monitor/MovieExport.h"

#include "system/PartFiles.h"
#include "system/QueuedWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/ObjectFactory.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "monitor/MoviePlayback.h"
#include "system/SettingsStore.h"
#include "dv/DifStamp.h"
#include "movie/CodecTable.h"
#include "movie/DataFiles.h"
#include "movie/ImageCompression.h"
#include "movie/SampleDescriptions.h"
#include "movie/TimeCodeMedia.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/ResourceFormat.h"

namespace {

constexpr char kExportKey[] = "Software\\Montaq\\Export";
constexpr char kExportValue[] = "Export";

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

std::string ExportFailureText(long formatId, const ExportResult& result) {
  std::string text = toolbox::FormatResource(int32_t(formatId), std::string(ExportStepName(result.failedStep)));
  unsigned char why[256];
  GetErrorText(result.error, 0, why);
  if (why[0] > 0) text += (text.empty() ? "" : "\n\n") + std::string(reinterpret_cast<const char*>(why + 1), why[0]);
  return text;
}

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

int ExportFilterIndex(const std::string& filter, const ExportComponentInfo& component) {
  const std::string wanted = std::string("*") + component.extension;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= filter.size(); ++i)
    if (i == filter.size() || filter[i] == '|') {
      parts.push_back(filter.substr(start, i - start));
      start = i + 1;
    }
  for (size_t k = 0; k + 1 < parts.size(); k += 2) {
    if (parts[k].empty()) break;
    // The patterns, split at ';'.
    const std::string& patterns = parts[k + 1];
    size_t from = 0;
    while (from <= patterns.size()) {
      const size_t end = std::min(patterns.find(';', from), patterns.size());
      if (patterns.substr(from, end - from) == wanted) return int(k / 2) + 1;
      from = end + 1;
    }
  }
  return 0;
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

// The movie's mixed sound at a rate DV carries (the project's), 16-bit
// stereo, cut into the shares of a run of DV frames: frame k carries the
// samples from the k-th share on, counted from the range's start. It is
// mixed in one pass, a block at a time as the frames need it, so a long
// programme never has its whole sound in memory.
class DVSoundShares {
 public:
  DVSoundShares(Movie movie, MovieTime start, MovieTime duration, bool pal, int rate)
      : movie_(movie), start_(start), duration_(duration), pal_(pal),
        rate_(rate) {}

  // Writes frame k's share, and its source pack, into the frame.
  OSErr Stamp(int64_t k, std::vector<uint8_t>& frame) {
    const int64_t first = dv::AudioSampleStart(pal_, rate_, k);
    const int count = dv::AudioSamplesInFrame(pal_, rate_, k);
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
    dv::StampAudioSource(span, pal_, {rate_, false}, count);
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
  static constexpr int64_t kChunkSeconds = 4;

  // The programme's mix, in one pass: pieces mixed apart could start a
  // sample or two away from where one pass is.
  OSErr MixUntil(int64_t end) {
    if (!opened_) {
      opened_ = true;
      const movie::SoundExportFormat format{UnsignedFixed(rate_) << 16, 16, 2};
      if (OSErr err = mix_.Open(movie_, nullptr, start_, duration_, format)) return err;
    }
    while (!ended_ && from_ + int64_t(mixed_.size() / 2) < end) {
      if (OSErr err = mix_.Next(size_t(kChunkSeconds * rate_), &bytes_)) return err;
      if (bytes_.empty()) {
        ended_ = true;
        break;
      }
      for (size_t i = 0; i + 1 < bytes_.size(); i += 2)
        mixed_.push_back(int16_t(uint16_t(bytes_[i] << 8 | bytes_[i + 1])));
    }
    return noErr;
  }

  Movie movie_;
  MovieTime start_, duration_;
  bool pal_;
  const int rate_;
  std::vector<int16_t> mixed_, left_, right_;
  std::vector<uint8_t> bytes_;
  movie::MovieSoundMix mix_;
  bool opened_ = false;
  int64_t from_ = 0;  // the sample mixed_ starts with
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

// The programme's pictures as DV frames of a standard, one at a time: a
// stored frame as it is, any other picture drawn and compressed.
class DVPictures {
 public:
  DVPictures(Movie movie, MovieTime start, MovieTime duration, MovieTime upf, bool pal)
      : movie_(movie), start_(start), duration_(duration), upf_(upf), pal_(pal),
        height_(pal ? 576 : 480), source_(movie, kWidth, height_, upf) {}
  ~DVPictures() {
    if (sample_) DisposeHandle(sample_);
    if (desc_) DisposeHandle(reinterpret_cast<Handle>(desc_));
    if (world_) DisposeGWorld(world_);
  }
  size_t FrameSize() const { return pal_ ? 144000 : 120000; }
  int64_t Count() const { return (duration_ + upf_ - 1) / upf_; }

  OSErr Prepare() {
    Rect bounds{0, 0, height_, kWidth};
    if (NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0) != noErr) return memFullErr;
    desc_ = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    sample_ = NewHandle(0);
    return desc_ && sample_ ? noErr : memFullErr;
  }

  // Frame i of the range into `frame` (FrameSize() bytes).
  OSErr Frame(int64_t i, std::vector<uint8_t>& frame) {
    frame.resize(FrameSize());
    const MovieTime time = start_ + static_cast<MovieTime>(i) * upf_;
    // The stored frame under the middle of the programme's frame: at its
    // start a source of another time scale may still show the frame before.
    const MovieTime middle = std::min<MovieTime>(time + upf_ / 2, start_ + duration_ - 1);
    if (StoredDVFrame(movie_, middle, pal_, sample_, &frame)) return noErr;
    source_.RenderFrame(time, image_);
    PixMapHandle pm = GetGWorldPixMap(world_);
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
    const int32_t rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < height_ && y < image_.height; ++y)
      std::memcpy(base + static_cast<ptrdiff_t>(y) * rowBytes, image_.pixels.data() + static_cast<size_t>(y) * image_.width,
                  static_cast<size_t>(std::min<int>(kWidth, image_.width)) * 4);
    Rect bounds{0, 0, height_, kWidth};
    const OSErr err = CompressImage(pm, &bounds, codecNormalQuality, pal_ ? kDVCPALCodecType : kDVCNTSCCodecType,
                                    desc_, reinterpret_cast<Ptr>(frame.data()));
    // A DV frame is of its standard's size, or the stream loses its step.
    if (err != noErr) return err;
    return static_cast<size_t>((*desc_)->dataSize) == frame.size() ? OSErr(noErr) : OSErr(codecErr);
  }

 private:
  static constexpr int16_t kWidth = 720;
  Movie movie_;
  MovieTime start_, duration_, upf_;
  bool pal_;
  int16_t height_;
  movie::MoviePlaybackSource source_;
  movie::PlaybackImage image_;
  GWorldPtr world_ = nullptr;
  ImageDescriptionHandle desc_ = nullptr;
  Handle sample_ = nullptr;
};

ExportResult ExportDVStream(Movie movie, MovieTime start, MovieTime duration, MovieTime upf,
                            const std::string& part, const ExportSettings& settings,
                            const ExportProgress& progress) {
  // The frames go to the disk on a worker thread while the next are made.
  sys::QueuedWriter out;
  if (const uint32_t e = out.Create(part); e != 0)
    return Fail(ExportStep::CreateFile, movie::OSErrFromSystem(e), part);
  DVPictures pictures(movie, start, duration, upf, settings.pal);
  if (const OSErr err = pictures.Prepare()) {
    out.Finish();
    return Fail(ExportStep::Prepare, err, part);
  }
  std::vector<uint8_t> frame(pictures.FrameSize());
  ExportResult result;
  const int64_t frames = pictures.Count();
  // The rate asked for (the project's) where it is one a deck records,
  // 32 or 48 kHz; 48 kHz else. A programme without sound is silent: a
  // stored frame would otherwise bring its source's sound along.
  const int asked = int(settings.sound.sampleRate >> 16);
  const int rate = asked == 32000 ? 32000 : 48000;
  const auto sound = std::make_unique<DVSoundShares>(movie, start, duration, settings.pal, rate);
  for (int64_t i = 0; i < frames; ++i) {
    if (const OSErr err = pictures.Frame(i, frame)) {
      out.Finish();
      return Fail(ExportStep::WritePictures, err, part);
    }
    // Every frame carries the programme's own sound (a stored frame's sound
    // is its source's, which the programme may not play), so the stream's
    // sound lasts as long as its pictures.
    if (const OSErr err = sound->Stamp(i, frame)) {
      out.Finish();
      return Fail(ExportStep::WriteSound, err, part);
    }
    // The programme's timecode, in place of a stored frame's own.
    dv::StampTimecode(std::span<uint8_t>(frame), settings.pal,
                      dv::TimecodeFromFrameNumber(settings.pal, settings.timecode.firstFrame + i,
                                                  settings.timecode.dropFrame));
    if (const uint32_t e = out.Append(frame.data(), frame.size()); e != 0) {
      out.Finish();
      return Fail(ExportStep::WritePictures, movie::OSErrFromSystem(e), part);
    }
    ++result.frames;
    if (!Report(progress, static_cast<double>(i + 1) / static_cast<double>(frames))) {
      out.Finish();
      return Fail(ExportStep::WritePictures, userCanceledErr, part);
    }
  }
  if (const uint32_t e = out.Finish(); e != 0)
    return Fail(ExportStep::Finish, movie::OSErrFromSystem(e), part);
  return result;
}

// The programme's sound rate: the project's; without a project, that of
// the movie's first sound track (which its first clip gave it); 48 kHz
// when it has none.
int32_t SoundRateOf(Movie movie) {
  const NLModelDocument* document = GetCurrentDocument();
  const uint32_t project = document ? document->GetSoundSampleRate() >> 16 : 0;
  if (project >= 1000 && project <= 192000) return int32_t(project);
  if (Track sound = GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType)) {
    const TimeScale rate = GetMediaTimeScale(GetTrackMedia(sound));
    if (rate >= 1000 && rate <= 192000) return rate;
  }
  return 48000;
}

// A movie file of the range that stands on its own and that any reader
// plays: one picture track of DV frames (the programme's frames as the DV
// stream has them), one sound track of the programme's mixed sound (silent
// where it has none) and a timecode track. Its time is the programme's.
ExportResult ExportMovieFile(Movie movie, MovieTime start, MovieTime duration, MovieTime upf,
                             const std::string& part, const ExportSettings& settings,
                             const ExportProgress& progress) {
  Rect natural;
  GetMovieNaturalBoundsRect(movie, &natural);
  const bool pal = settings.pal || natural.bottom - natural.top == 576;
  DVPictures pictures(movie, start, duration, upf, pal);
  if (const OSErr err = pictures.Prepare()) return Fail(ExportStep::Prepare, err, part);
  // What the export holds, given back on every way out.
  struct Held {
    Movie out = nullptr;
    int16_t ref = 0;
    std::vector<Handle> handles;
    ~Held() {
      for (Handle h : handles)
        if (h) DisposeHandle(h);
      if (ref) CloseMovieFile(ref);
      if (out) DisposeMovie(out);
    }
    Handle Keep(Handle h) {
      handles.push_back(h);
      return h;
    }
  } held;
  FSSpec spec;
  PathToFSSpec(part, &spec);
  if (const OSErr err = CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &held.ref, &held.out))
    return Fail(ExportStep::CreateFile, err, part);
  const TimeScale scale = GetMovieTimeScale(movie);
  SetMovieTimeScale(held.out, scale);
  const int16_t height = pal ? 576 : 480;
  auto failed = [&](ExportStep step, OSErr err) {
    if (held.ref) CloseMovieFile(held.ref);
    held.ref = 0;
    return Fail(step, err ? err : ioErr, part);
  };

  // The pictures.
  Track video = NewMovieTrack(held.out, Fixed(720) << 16, Fixed(height) << 16, kNoVolume);
  Media videoMedia = video ? NewTrackMedia(video, VideoMediaType, scale, nullptr, 0) : nullptr;
  if (!videoMedia) return failed(ExportStep::Prepare, GetMoviesError());
  Handle imageDesc = held.Keep(NewHandleClear(long(kImageDescriptionSize)));
  Handle data = held.Keep(NewHandle(long(pictures.FrameSize())));
  if (!imageDesc || !data) return failed(ExportStep::Prepare, memFullErr);
  {
    auto* d = reinterpret_cast<ImageDescription*>(*imageDesc);
    d->idSize = int32_t(kImageDescriptionSize);
    d->cType = pal ? kDVCPALCodecType : kDVCNTSCCodecType;
    d->dataRefIndex = 1;
    d->temporalQuality = d->spatialQuality = codecNormalQuality;
    d->width = 720;
    d->height = height;
    d->hRes = d->vRes = Fixed(72) << 16;
    d->dataSize = int32_t(pictures.FrameSize());
    d->frameCount = 1;
    d->depth = 24;
    d->clutID = -1;
  }
  if (const OSErr err = BeginMediaEdits(videoMedia)) return failed(ExportStep::WritePictures, err);
  std::vector<uint8_t> frame(pictures.FrameSize());
  const int64_t frames = pictures.Count();
  ExportResult result;
  for (int64_t i = 0; i < frames; ++i) {
    if (const OSErr err = pictures.Frame(i, frame)) return failed(ExportStep::WritePictures, err);
    std::memcpy(*data, frame.data(), frame.size());
    if (const OSErr err = AddMediaSample(videoMedia, data, 0, frame.size(), upf,
                                         reinterpret_cast<SampleDescriptionHandle>(imageDesc), 1, 0, nullptr))
      return failed(ExportStep::WritePictures, err == dskFulErr ? dskFulErr : err);
    ++result.frames;
    if (!Report(progress, 0.9 * static_cast<double>(i + 1) / static_cast<double>(frames)))
      return failed(ExportStep::WritePictures, userCanceledErr);
  }
  if (const OSErr err = EndMediaEdits(videoMedia)) return failed(ExportStep::WritePictures, err);
  const MovieTime length = MovieTime(frames) * upf;
  if (const OSErr err = InsertMediaIntoTrack(video, 0, 0, length, fixed1)) return failed(ExportStep::WritePictures, err);

  // The sound: the programme's mix at the rate asked for (the project's),
  // as long as the pictures.
  const int32_t rate = int32_t(settings.sound.sampleRate >> 16);
  const int64_t samples = SoundSampleAt(int64_t(start) + length, scale, rate) - SoundSampleAt(start, scale, rate);
  Track soundTrack = NewMovieTrack(held.out, 0, 0, kFullVolume);
  Media soundMedia = soundTrack ? NewTrackMedia(soundTrack, SoundMediaType, rate, nullptr, 0) : nullptr;
  Handle soundDesc = held.Keep(NewHandleClear(long(sizeof(SoundDescription))));
  if (!soundMedia || !soundDesc) return failed(ExportStep::WriteSound, soundMedia ? memFullErr : GetMoviesError());
  {
    auto* d = reinterpret_cast<SoundDescription*>(*soundDesc);
    d->descSize = int32_t(sizeof(SoundDescription));
    d->dataFormat = FOUR_CHAR("twos");
    d->dataRefIndex = 1;
    d->numChannels = 2;
    d->sampleSize = 16;
    d->sampleRate = UnsignedFixed(rate) << 16;
  }
  struct Append final : movie::SoundSink {
    Media media;
    Handle desc;
    int64_t room;  // sample frames still wanted
    OSErr Begin(const movie::SoundExportFormat&, uint64_t) override { return noErr; }
    OSErr Write(const uint8_t* bytes, size_t size) override {
      const int64_t count = std::min<int64_t>(room, int64_t(size / 4));
      if (count <= 0) return noErr;
      Handle h = nullptr;
      OSErr err = PtrToHand(bytes, &h, long(count * 4));
      if (err == noErr)
        err = AddMediaSample(media, h, 0, (unsigned long)(count * 4), 1,
                             reinterpret_cast<SampleDescriptionHandle>(desc), long(count), 0, nullptr);
      if (h) DisposeHandle(h);
      room -= count;
      return err;
    }
    OSErr End() override { return noErr; }
  } sink;
  sink.media = soundMedia;
  sink.desc = soundDesc;
  sink.room = samples;
  if (const OSErr err = BeginMediaEdits(soundMedia)) return failed(ExportStep::WriteSound, err);
  if (HasSound(movie)) {
    const movie::SoundExportFormat format{UnsignedFixed(rate) << 16, 16, 2};
    if (const OSErr err = movie::MixMovieSound(movie, nullptr, start, length, format, sink))
      return failed(ExportStep::WriteSound, err);
  }
  // Silence for what the mix did not give.
  if (sink.room > 0) {
    const std::vector<uint8_t> silence(size_t(sink.room) * 4, 0);
    if (const OSErr err = sink.Write(silence.data(), silence.size())) return failed(ExportStep::WriteSound, err);
  }
  if (const OSErr err = EndMediaEdits(soundMedia)) return failed(ExportStep::WriteSound, err);
  if (samples > 0)
    if (const OSErr err = InsertMediaIntoTrack(soundTrack, 0, 0, MovieTime(samples), fixed1))
      return failed(ExportStep::WriteSound, err);

  // The timecode of the range's first frame on.
  Track tc = NewMovieTrack(held.out, 0, 0, kNoVolume);
  Media tcMedia = tc ? NewTrackMedia(tc, TimeCodeMediaType, scale, nullptr, 0) : nullptr;
  Handle tcDesc = held.Keep(NewHandleClear(long(kTimeCodeDescriptionSize)));
  if (!tcMedia || !tcDesc) return failed(ExportStep::Finish, tcMedia ? memFullErr : GetMoviesError());
  {
    auto* d = reinterpret_cast<TimeCodeDescription*>(*tcDesc);
    d->descSize = int32_t(kTimeCodeDescriptionSize);
    d->dataFormat = TimeCodeMediaType;
    d->dataRefIndex = 1;
    const bool drop = settings.timecode.dropFrame && !pal;
    d->timeCodeDef.flags = drop ? 7 : 6;
    d->timeCodeDef.fTimeScale = scale;
    d->timeCodeDef.frameDuration = upf;
    d->timeCodeDef.numFrames = uint8_t((scale + upf / 2) / upf);
  }
  uint8_t number[4];
  toolbox::WriteU32BE(number, uint32_t(settings.timecode.firstFrame));
  Handle tcSample = nullptr;
  OSErr err = PtrToHand(number, &tcSample, 4);
  held.Keep(tcSample);
  if (err == noErr) err = BeginMediaEdits(tcMedia);
  if (err == noErr)
    err = AddMediaSample(tcMedia, tcSample, 0, 4, length, reinterpret_cast<SampleDescriptionHandle>(tcDesc), 1, 0,
                         nullptr);
  if (err == noErr) err = EndMediaEdits(tcMedia);
  if (err == noErr) err = InsertMediaIntoTrack(tc, 0, 0, length, fixed1);
  if (err == noErr) err = AddTrackReference(video, tc, TimeCodeMediaType, nullptr);
  if (err != noErr) return failed(ExportStep::Finish, err);

  int16_t resId = movieInDataForkResID;
  if (const OSErr e = AddMovieResource(held.out, held.ref, &resId, nullptr)) return failed(ExportStep::Finish, e);
  const OSErr closed = CloseMovieFile(held.ref);
  held.ref = 0;
  if (closed != noErr) return Fail(ExportStep::Finish, closed, part);
  if (!Report(progress, 1)) return Fail(ExportStep::Finish, userCanceledErr, part);
  return result;
}

}  // namespace

ExportResult ExportMovie(Movie movie, MovieTime start, MovieTime duration, MovieTime unitsPerFrame,
                         const std::string& path, const ExportSettings& given,
                         const ExportProgress& progress) {
  const std::string part = ExportPartPath(path);
  if (!movie || unitsPerFrame < 1 || path.empty()) return Fail(ExportStep::Prepare, paramErr, part);
  const MovieTime length = GetMovieDuration(movie);
  if (duration < 0) duration = length - start;
  if (start < 0 || duration <= 0 || start + duration > length) return Fail(ExportStep::Prepare, paramErr, part);
  if (!Report(progress, 0)) return Fail(ExportStep::Prepare, userCanceledErr, part);
  // The rate asked for; none, or none a file can say: the programme's own.
  ExportSettings settings = given;
  const uint32_t hz = settings.sound.sampleRate >> 16;
  if (hz < 1000 || hz > 192000) settings.sound.sampleRate = UnsignedFixed(SoundRateOf(movie)) << 16;
  // A sound file whose sizes cannot say its sound is refused before
  // anything is written.
  if (settings.kind == ExportKind::Wave || settings.kind == ExportKind::Aiff) {
    const auto kind = settings.kind == ExportKind::Wave ? movie::SoundFileKind::Wave : movie::SoundFileKind::Aiff;
    if (!movie::SoundFileHolds(kind, settings.sound,
                               movie::MixFrameCount(movie, start, duration, settings.sound.sampleRate)))
      return Fail(ExportStep::Prepare, fsDataTooBigErr, part);
  }
  // Held while it is written, so that no sweep takes it for a leftover.
  sys::HeldFile hold;
  if (!hold.Hold(part)) return Fail(ExportStep::CreateFile, ioErr, part);

  ExportResult result;
  FSSpec spec;
  switch (settings.kind) {
    case ExportKind::Movie:
      result = ExportMovieFile(movie, start, duration, unitsPerFrame, part, settings, progress);
      if (!result.ok()) return result;
      break;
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
      // A clip at another speed whose sound no render covers.
      auto* speed = dynamic_cast<NLAttributeFilter*>(row->GetNthComponent(k));
      if (speed && speed->GetPlayRate() != 1.0f) FindUnrendered(renders, row, speed, from, to, &first);
    }
  }
  return first;
}

namespace {

constexpr long kStrNotRendered = 24820;
constexpr long kStrOffline = 24821;
constexpr long kStrSoundNotRendered = 24822;
constexpr long kStrAnEffect = 24823;
constexpr long kStrAClip = 24824;

// Each component the programme's movie shows only once it is rendered: the
// transitions and effects of the enabled picture tracks, and the clips at
// another speed on the enabled sound tracks; with its row and the kind of
// render track that covers it.
template <typename Visit>
void ForEachNeedingRender(NLNInputFilter& top, Visit visit) {
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    NLSuperTrack* super = top.GetSuperTrack(i);
    if (!track || !super || track->IsAuxiliary() || !super->IsEnabled()) continue;
    NLMediaTrack* media = super->GetMediaTrack();
    if (super->GetType() == kPictureTrack) {
      for (int32_t k = 1; media && k <= media->CountComponents(); ++k)
        if (auto* transition = dynamic_cast<NLTransition*>(media->GetNthComponent(k)))
          visit(media, transition, kPictureTrack);
      for (int32_t k = 1; k <= super->CountFilterTracks(); ++k) {
        auto* row = dynamic_cast<NLSequence*>(super->GetFilterTrack(k));
        for (int32_t n = 1; row && n <= row->CountComponents(); ++n) {
          NLComponent* c = row->GetNthComponent(n);
          if (c && !dynamic_cast<NLFillerFilter*>(c) && !dynamic_cast<NLFillerClip*>(c) && !row->IsGap(c))
            visit(row, c, kPictureTrack);
        }
      }
    } else if (super->GetType() == kSoundTrack) {
      for (int32_t k = 1; media && k <= media->CountComponents(); ++k) {
        auto* speed = dynamic_cast<NLAttributeFilter*>(media->GetNthComponent(k));
        if (speed && speed->GetPlayRate() != 1.0f) visit(media, speed, kSoundTrack);
      }
    }
  }
}

// The resource library's text, or ours when the library has none.
std::string TextOrOwn(long id, const char* own) {
  std::string text = LoadAppString(id);
  return text.empty() ? own : text;
}

std::string NameOr(NLComponent* c, long fallback, const char* own) {
  std::string name = c ? c->GetName() : std::string();
  return name.empty() ? TextOrOwn(fallback, own) : "\"" + name + "\"";
}

std::string Filled(long id, const char* own, const std::string& what) {
  std::string text = TextOrOwn(id, own);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, what);
  return text;
}

}  // namespace

std::vector<ProgrammeRange> UnrenderedRanges(NLNInputFilter& top) {
  const std::vector<NLSequence*> pictures = RenderRows(top, kPictureTrack);
  const std::vector<NLSequence*> sounds = RenderRows(top, kSoundTrack);
  std::vector<ProgrammeRange> ranges;
  ForEachNeedingRender(top, [&](NLSequence* row, NLComponent* c, uint16_t kind) {
    const std::vector<NLSequence*>& renders = kind == kPictureTrack ? pictures : sounds;
    int32_t start = 0, end = 0;
    row->GetExtent(c, &start, &end);
    for (int32_t t = start; t < end; ++t) {
      if (RenderedAt(renders, t)) continue;
      if (!ranges.empty() && ranges.back().to == t)
        ranges.back().to = t + 1;
      else
        ranges.push_back({t, t + 1});
    }
  });
  std::sort(ranges.begin(), ranges.end(),
            [](const ProgrammeRange& a, const ProgrammeRange& b) { return a.from < b.from; });
  std::vector<ProgrammeRange> joined;
  for (const ProgrammeRange& r : ranges) {
    if (!joined.empty() && r.from <= joined.back().to)
      joined.back().to = std::max(joined.back().to, r.to);
    else
      joined.push_back(r);
  }
  return joined;
}

std::string ProgrammeNoteAt(NLNInputFilter& top, int32_t t) {
  // Offline media first: the picture (or the sound) is missing altogether.
  for (int32_t i = 1; i <= top.CountTracks(); ++i) {
    NLTrack* track = top.GetTrack(i);
    NLSuperTrack* super = top.GetSuperTrack(i);
    if (!track || !super || track->IsAuxiliary() || !super->IsEnabled()) continue;
    NLMediaTrack* media = super->GetMediaTrack();
    NLComponent* c = media ? media->GetComponentAtTime(t) : nullptr;
    NLSourceClip* clip = c ? GetSourceClip(c) : nullptr;
    NLMediaObject* object = clip ? clip->GetMediaObject() : nullptr;
    NLMediaObject* master = object ? object->GetMaster() : nullptr;
    if (master && master->IsDummy()) return Filled(kStrOffline, "Offline: the media of %s are missing.", NameOr(clip, kStrAClip, "a clip"));
  }
  const std::vector<NLSequence*> pictures = RenderRows(top, kPictureTrack);
  const std::vector<NLSequence*> sounds = RenderRows(top, kSoundTrack);
  std::string picture, sound;
  ForEachNeedingRender(top, [&](NLSequence* row, NLComponent* c, uint16_t kind) {
    int32_t start = 0, end = 0;
    row->GetExtent(c, &start, &end);
    if (t < start || t >= end) return;
    if (kind == kPictureTrack && picture.empty() && !RenderedAt(pictures, t))
      picture = Filled(kStrNotRendered, "Not rendered: %s. Render Video shows it here.",
                       NameOr(c, kStrAnEffect, "an effect"));
    if (kind == kSoundTrack && sound.empty() && !RenderedAt(sounds, t)) {
      auto* speed = dynamic_cast<NLAttributeFilter*>(c);
      NLSourceClip* clip = speed ? speed->GetSourceClipInput() : nullptr;
      sound = Filled(kStrSoundNotRendered, "Not rendered: the sound of %s at its speed. Render Audio makes it.",
                     NameOr(clip ? static_cast<NLComponent*>(clip) : c, kStrAClip, "a clip"));
    }
  });
  return !picture.empty() ? picture : sound;
}
