#include "movie/SoundImport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "movie/CodecTable.h"
#include "movie/MovieModel.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundMix.h"
#include "toolbox/ByteOrder.h"
#include "movie/CodecLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
#include <libswresample/swresample.h>
}

namespace movie {
namespace {

constexpr int kMaxRate = 65535;  // a sound description's rate is 16.16
constexpr int kFallbackRate = 48000;
constexpr int kMaxChannels = 8;
// Frames of sound converted and written at a time on import.
constexpr long kImportBlockFrames = 65536;

struct ImportedData {
  std::mutex mutex = {};
  std::vector<Handle> handles = {};
  ~ImportedData() {
    for (Handle h : handles) DisposeHandle(h);
  }
};
ImportedData& Imported() {
  static ImportedData data;
  return data;
}

// The container reader and the forty-odd libraries it draws in (network,
// TLS, disc and stream protocols) are loaded when a sound file is first
// read, not with the program: nothing else reads files through it, and
// loading them all took a tenth of the program's start.
struct FormatReader {
  decltype(&avformat_open_input) openInput = nullptr;
  decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
  decltype(&av_find_best_stream) findBestStream = nullptr;
  decltype(&av_read_frame) readFrame = nullptr;
  decltype(&avformat_close_input) closeInput = nullptr;
  bool loaded = false;
};

template <class F>
bool Take(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

const FormatReader& Reader() {
  static const FormatReader reader = [] {
    FormatReader r;
    // The library of the major version the program was built against.
    void* library =
        dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!library) return r;
    r.loaded = Take(library, "avformat_open_input", &r.openInput) &&
               Take(library, "avformat_find_stream_info", &r.findStreamInfo) &&
               Take(library, "av_find_best_stream", &r.findBestStream) &&
               Take(library, "av_read_frame", &r.readFrame) &&
               Take(library, "avformat_close_input", &r.closeInput);
    return r;  // the library stays loaded for the rest of the process
  }();
  return reader;
}

// Converts interleaved samples between rates (and to 16 bits).
OSErr Resample(const float* in, size_t frames, int channels, int inRate, int outRate,
               DecodedSound* out) {
  out->rate = outRate;
  out->channels = channels;
  out->samples.clear();
  if (inRate == outRate) {
    // Straight to 16 bits: a copy of the floats first would hold the whole
    // sound once more (230 MB for ten minutes of stereo).
    out->samples.resize(frames * size_t(channels));
    for (size_t k = 0; k < out->samples.size(); ++k) out->samples[k] = FloatToSample16(in[k]);
    return noErr;
  }
  std::vector<float> buf;
  {
    SwrContext* swr = nullptr;
    AVChannelLayout layout;
    Av().av_channel_layout_default(&layout, channels);
    const int rc = Av().swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout,
                                            AV_SAMPLE_FMT_FLT, inRate, 0, nullptr);
    Av().av_channel_layout_uninit(&layout);
    if (rc < 0 || Av().swr_init(swr) < 0) {
      Av().swr_free(&swr);
      return memFullErr;
    }
    const int room = Av().swr_get_out_samples(swr, int(frames)) + 64;
    buf.resize(size_t(room) * channels);
    uint8_t* o[1] = {reinterpret_cast<uint8_t*>(buf.data())};
    const uint8_t* i[1] = {reinterpret_cast<const uint8_t*>(in)};
    int made = Av().swr_convert(swr, o, room, i, int(frames));
    if (made >= 0) {
      uint8_t* o2[1] = {reinterpret_cast<uint8_t*>(buf.data() + size_t(made) * channels)};
      const int tail = Av().swr_convert(swr, o2, room - made, nullptr, 0);
      if (tail > 0) made += tail;
    }
    Av().swr_free(&swr);
    if (made < 0) return codecErr;
    buf.resize(size_t(made) * channels);
  }
  out->samples.resize(buf.size());
  for (size_t k = 0; k < buf.size(); ++k) out->samples[k] = FloatToSample16(buf[k]);
  return noErr;
}

}  // namespace

namespace {

// A sound file decoded a piece at a time: interleaved 16-bit samples in the
// host's byte order at the rate asked for, however long the file.
class SoundFileDecoder {
 public:
  SoundFileDecoder() = default;
  SoundFileDecoder(const SoundFileDecoder&) = delete;
  SoundFileDecoder& operator=(const SoundFileDecoder&) = delete;
  ~SoundFileDecoder() {
    if (!fmt_) return;  // nothing of the codec libraries was used
    Av().swr_free(&swr_);
    Av().av_frame_free(&frame_);
    Av().av_packet_free(&pkt_);
    Av().avcodec_free_context(&dec_);
    Reader().closeInput(&fmt_);
  }

  // fnfErr for a missing file; badFormat for one without sound, or whose
  // sound cannot be decoded.
  OSErr Open(const std::string& path) {
    if (access(path.c_str(), F_OK) != 0) return fnfErr;
    const FormatReader& reader = Reader();
    if (!reader.loaded) return badFormat;
    if (reader.openInput(&fmt_, path.c_str(), nullptr, nullptr) < 0) {
      fmt_ = nullptr;
      return badFormat;
    }
    pkt_ = Av().av_packet_alloc();
    frame_ = Av().av_frame_alloc();
    if (!pkt_ || !frame_) return memFullErr;
    if (reader.findStreamInfo(fmt_, nullptr) < 0) return badFormat;
    const AVCodec* codec = nullptr;
    stream_ = reader.findBestStream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return badFormat;
    dec_ = Av().avcodec_alloc_context3(codec);
    if (!dec_ || Av().avcodec_parameters_to_context(dec_, fmt_->streams[stream_]->codecpar) < 0 ||
        Av().avcodec_open2(dec_, codec, nullptr) < 0)
      return badFormat;
    rate_ = dec_->sample_rate;
    channels_ = std::min(dec_->ch_layout.nb_channels, kMaxChannels);
    if (rate_ <= 0 || channels_ <= 0) return badFormat;
    return noErr;
  }

  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Readies the samples at outRate; once, after Open.
  OSErr Start(int outRate) {
    AVChannelLayout outLayout;
    Av().av_channel_layout_default(&outLayout, channels_);
    const bool sameLayout = Av().av_channel_layout_compare(&dec_->ch_layout, &outLayout) == 0 ||
                            (dec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC &&
                             dec_->ch_layout.nb_channels == channels_);
    inFormat_ = dec_->sample_fmt;
    inChannels_ = dec_->ch_layout.nb_channels;
    // 16-bit sources at their own rate go straight into 16-bit samples (the
    // values a pass through floats gives, without the floats); interleaved
    // ones are handed out as the decoder made them. Others go through
    // floats.
    toFloat_ = !(outRate == rate_ && sameLayout &&
                 (inFormat_ == AV_SAMPLE_FMT_S16 || inFormat_ == AV_SAMPLE_FMT_S16P));
    passThrough_ = !toFloat_ && inFormat_ == AV_SAMPLE_FMT_S16;
    int rc = 0;
    if (!passThrough_)
      rc = Av().swr_alloc_set_opts2(&swr_, &outLayout,
                                    toFloat_ ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, outRate,
                                    &dec_->ch_layout, inFormat_, rate_, 0, nullptr);
    Av().av_channel_layout_uninit(&outLayout);
    if (!passThrough_ && (rc < 0 || Av().swr_init(swr_) < 0)) return badFormat;
    return noErr;
  }

  // The next samples: valid until the next call; *frames is 0 at the end of
  // the sound.
  OSErr Next(const int16_t** samples, size_t* frames) {
    *frames = 0;
    Av().av_frame_unref(frame_);  // the samples handed out last
    while (!ended_) {
      const int rc = Av().avcodec_receive_frame(dec_, frame_);
      if (rc == 0) {
        if (OSErr err = Convert(samples, frames)) return err;
        if (*frames > 0) return noErr;
        Av().av_frame_unref(frame_);
        continue;
      }
      if (!draining_ && rc != AVERROR_EOF) {
        // The decoder wants more (or could not decode the last packet:
        // passed over, as a player would).
        Feed();
        continue;
      }
      // What the converter still holds, then the end.
      if (swr_) {
        if (OSErr err = Convert(nullptr, 0, samples, frames)) return err;
        if (*frames > 0) return noErr;
      }
      ended_ = true;
    }
    return noErr;
  }

 private:
  // Hands the decoder the next packet of the sound; at the end of the file
  // tells it there are no more.
  void Feed() {
    while (Reader().readFrame(fmt_, pkt_) >= 0) {
      const bool ours = pkt_->stream_index == stream_;
      if (ours) Av().avcodec_send_packet(dec_, pkt_);
      Av().av_packet_unref(pkt_);
      if (ours) return;
    }
    Av().avcodec_send_packet(dec_, nullptr);
    draining_ = true;
  }

  // The decoded frame's samples. A frame unlike the ones the conversion was
  // set up for (a stream that changes its layout) is refused rather than
  // read past its end.
  OSErr Convert(const int16_t** samples, size_t* frames) {
    if (frame_->format != int(inFormat_) || frame_->ch_layout.nb_channels != inChannels_ ||
        frame_->nb_samples < 0)
      return badFormat;
    if (passThrough_) {
      *samples = reinterpret_cast<const int16_t*>(frame_->data[0]);
      *frames = size_t(frame_->nb_samples);
      return noErr;
    }
    return Convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples, samples,
                   frames);
  }

  // Through the converter (no input: what it still holds).
  OSErr Convert(const uint8_t** in, int count, const int16_t** samples, size_t* frames) {
    const int room = Av().swr_get_out_samples(swr_, count) + 16;
    if (room <= 0) return badFormat;
    const size_t values = size_t(room) * size_t(channels_);
    if (s16_.size() < values) s16_.resize(values);
    if (toFloat_ && floats_.size() < values) floats_.resize(values);
    uint8_t* out[1] = {toFloat_ ? reinterpret_cast<uint8_t*>(floats_.data())
                                : reinterpret_cast<uint8_t*>(s16_.data())};
    const int made = Av().swr_convert(swr_, out, room, in, count);
    if (made < 0) return badFormat;
    const size_t n = size_t(made) * size_t(channels_);
    if (toFloat_)
      for (size_t k = 0; k < n; ++k) s16_[k] = FloatToSample16(floats_[k]);
    *samples = s16_.data();
    *frames = size_t(made);
    return noErr;
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  int stream_ = -1;
  int rate_ = 0;
  int channels_ = 0;
  AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
  int inChannels_ = 0;
  bool toFloat_ = false;
  bool passThrough_ = false;
  bool draining_ = false;
  bool ended_ = false;
  std::vector<int16_t> s16_ = {};
  std::vector<float> floats_ = {};
};

// Samples into a sound media's data, big-endian, a block at a time and end
// to end, then added by reference as one chunk (a stretch per run should
// the data not lie end to end): the sound is never held whole, nor copied
// whole, on the way to the file.
class MediaSoundWriter {
 public:
  MediaSoundWriter(Media media, SoundDescriptionHandle desc, int channels)
      : media_(media), desc_(desc), channels_(size_t(channels)) {
    block_.resize(size_t(kImportBlockFrames) * channels_ * 2);
  }

  OSErr Add(const int16_t* samples, size_t frames) {
    while (frames > 0) {
      const size_t n = std::min(size_t(kImportBlockFrames) - blockFrames_, frames);
      // Big-endian, a word at a time (the compiler makes it a vector swap).
      uint8_t* to = block_.data() + blockFrames_ * channels_ * 2;
      const size_t values = n * channels_;
      for (size_t i = 0; i < values; ++i) {
        const uint16_t v = uint16_t(samples[i]);
        const uint16_t big =
            std::endian::native == std::endian::little ? uint16_t((v >> 8) | (v << 8)) : v;
        std::memcpy(to + 2 * i, &big, 2);
      }
      blockFrames_ += n;
      samples += values;
      frames -= n;
      if (blockFrames_ == size_t(kImportBlockFrames))
        if (OSErr err = WriteBlock()) return err;
    }
    return noErr;
  }

  // The rest written and every frame added to the media: how many, and the
  // media time of the first.
  OSErr Finish(long* frames, MovieTime* sampleTime) {
    *frames = 0;
    *sampleTime = 0;
    if (OSErr err = WriteBlock()) return err;
    const auto descH = reinterpret_cast<SampleDescriptionHandle>(desc_);
    for (size_t i = 0; i < runs_.size(); ++i) {
      MovieTime t = 0;
      if (OSErr err =
              AddMediaSampleReference(media_, long(runs_[i].first),
                                      (unsigned long)(uint64_t(runs_[i].second) * channels_ * 2), 1,
                                      descH, runs_[i].second, 0, &t))
        return err;
      if (i == 0) *sampleTime = t;
      *frames += runs_[i].second;
    }
    return noErr;
  }

 private:
  OSErr WriteBlock() {
    if (blockFrames_ == 0) return noErr;
    const auto descH = reinterpret_cast<SampleDescriptionHandle>(desc_);
    const size_t bytes = blockFrames_ * channels_ * 2;
    uint64_t at = 0;
    OSErr err = AppendMediaSampleData(media_, descH, block_.data(), bytes, &at);
    if (err == noDefaultDataRef && runs_.empty()) {
      // A movie made in memory: the samples live in a handle of their own.
      Handle store = NewHandle(0);
      Handle ref = store ? NewHandle(sizeof(Handle)) : nullptr;
      int16_t index = 0;
      if (ref) {
        std::memcpy(*ref, &store, sizeof store);
        err = AddMediaDataRef(media_, &index, ref, HandleDataHandlerSubType);
      } else {
        err = memFullErr;
      }
      DisposeHandle(ref);
      if (!err) {
        {
          std::lock_guard<std::mutex> lock(Imported().mutex);
          Imported().handles.push_back(store);
        }
        (*desc_)->dataRefIndex = index;
        err = AppendMediaSampleData(media_, descH, block_.data(), bytes, &at);
      } else {
        DisposeHandle(store);
      }
    }
    if (err) return err;
    if (runs_.empty() || at != next_)
      runs_.emplace_back(at, long(blockFrames_));
    else
      runs_.back().second += long(blockFrames_);
    next_ = at + bytes;
    blockFrames_ = 0;
    return noErr;
  }

  Media media_ = nullptr;
  SoundDescriptionHandle desc_ = nullptr;
  size_t channels_ = 0;
  std::vector<uint8_t> block_ = {};
  size_t blockFrames_ = 0;
  // Stretches that lie end to end: where each starts, and its frames.
  std::vector<std::pair<uint64_t, long>> runs_ = {};
  uint64_t next_ = 0;
};

// Sound into a movie: into targetTrack's media, or a new track's whose
// media runs at `rate`. start(mediaScale) readies the samples at the
// media's rate; next(&samples, &frames) then hands them out, a piece at a
// time, until it gives no frames. A track made here goes again when the
// import fails.
template <class Start, class Next>
OSErr ImportSound(Movie movie, Track targetTrack, int rate, int channels, Start&& start,
                  Next&& next, Track* usedTrack, MovieTime atTime, MovieTime* addedDuration) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (!movie) return invalidMovie;
  if (rate <= 0 || rate > kMaxRate || channels <= 0) return badFormat;
  Track track = targetTrack;
  Media media = nullptr;
  if (track) {
    media = GetTrackMedia(track);
    OSType type = 0;
    if (media) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    if (type != SoundMediaType) return mediaTypesDontMatch;
  } else {
    track = NewMovieTrack(movie, 0, 0, kFullVolume);
    if (!track) return GetMoviesError() ? GetMoviesError() : memFullErr;
    media = NewTrackMedia(track, SoundMediaType, rate, nullptr, 0);
    if (!media) {
      const OSErr err = GetMoviesError();
      DisposeMovieTrack(track);
      return err ? err : memFullErr;
    }
  }
  const TimeScale mediaScale = GetMediaTimeScale(media);
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(Size(kSoundDescriptionSize)));
  OSErr err = noErr;
  if (mediaScale <= 0 || mediaScale > kMaxRate)
    err = badFormat;
  else if (!desc)
    err = memFullErr;
  if (!err) err = start(int(mediaScale));
  long frames = 0;
  MovieTime sampleTime = 0;
  if (!err) {
    SoundDescription& d = **desc;
    d.descSize = int32_t(kSoundDescriptionSize);
    d.dataFormat = k16BitBigEndianFormat;
    d.dataRefIndex = 1;
    d.numChannels = int16_t(channels);
    d.sampleSize = 16;
    d.sampleRate = UnsignedFixed(mediaScale) << 16;
    err = BeginMediaEdits(media);
    if (!err) {
      MediaSoundWriter writer(media, desc, channels);
      for (;;) {
        const int16_t* samples = nullptr;
        size_t n = 0;
        if ((err = next(&samples, &n)) || n == 0) break;
        if ((err = writer.Add(samples, n))) break;
      }
      if (!err) err = writer.Finish(&frames, &sampleTime);
      const OSErr endErr = EndMediaEdits(media);
      if (!err) err = endErr;
    }
  }
  if (!err && frames <= 0) err = badFormat;
  if (!err) err = InsertMediaIntoTrack(track, atTime, sampleTime, MovieTime(frames), fixed1);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  if (err) {
    if (!targetTrack) DisposeMovieTrack(track);
    return err;
  }
  if (usedTrack) *usedTrack = track;
  if (addedDuration)
    *addedDuration =
        MovieTime(std::llround(double(frames) * GetMovieTimeScale(movie) / mediaScale));
  return noErr;
}

// The rate a new track's media takes for sound at `rate`.
int MediaRateFor(int rate) { return rate > kMaxRate ? kFallbackRate : rate; }

}  // namespace

OSErr DecodeSoundFile(const std::string& path, DecodedSound* out) {
  if (!out) return paramErr;
  *out = DecodedSound{};
  SoundFileDecoder decoder;
  if (OSErr err = decoder.Open(path)) return err;
  const int rate = MediaRateFor(decoder.rate());
  if (OSErr err = decoder.Start(rate)) return err;
  DecodedSound sound;
  sound.rate = rate;
  sound.channels = decoder.channels();
  for (;;) {
    const int16_t* samples = nullptr;
    size_t frames = 0;
    if (OSErr err = decoder.Next(&samples, &frames)) return err;
    if (frames == 0) break;
    sound.samples.insert(sound.samples.end(), samples, samples + frames * size_t(sound.channels));
  }
  if (sound.samples.empty()) return badFormat;
  *out = std::move(sound);
  return noErr;
}

OSErr ImportSoundFile(const std::string& path, Movie movie, Track targetTrack, Track* usedTrack,
                      MovieTime atTime, MovieTime* addedDuration) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (!movie) return invalidMovie;
  SoundFileDecoder decoder;
  if (OSErr err = decoder.Open(path)) return err;
  return ImportSound(
      movie, targetTrack, MediaRateFor(decoder.rate()), decoder.channels(),
      [&](int mediaRate) { return decoder.Start(mediaRate); },
      [&](const int16_t** samples, size_t* frames) { return decoder.Next(samples, frames); },
      usedTrack, atTime, addedDuration);
}

OSErr DecodeSoundResource(const uint8_t* bytes, size_t size, DecodedSound* out) {
  if (!out) return paramErr;
  *out = DecodedSound{};
  SoundHeaderInfo info;
  if (OSErr err = ParseSoundResource(bytes, size, &info)) return err;
  SoundDescription desc;
  SoundDescriptionFromHeader(info, &desc);
  PCMLayout layout;
  if (!PCMLayoutOf(desc, sizeof desc, &layout) || layout.bytesPerFrame == 0) return badFormat;
  const int rate = int((uint64_t(info.sampleRate) + 0x8000) >> 16);
  if (rate <= 0) return badFormat;
  const size_t frames = info.dataBytes / layout.bytesPerFrame;
  std::vector<float> pcm(frames * layout.channels);
  DecodePCM(layout, bytes + info.dataOffset, frames, pcm.data());
  return Resample(pcm.data(), frames, layout.channels, rate, rate, out);
}

OSErr ImportDecodedSound(const DecodedSound& sound, Movie movie, Track targetTrack,
                         Track* usedTrack, MovieTime atTime, MovieTime* addedDuration) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (!movie) return invalidMovie;
  if (sound.channels <= 0 || sound.samples.empty()) return badFormat;
  // The samples at the media's own rate, handed out at once.
  DecodedSound local;
  const DecodedSound* s = &sound;
  bool given = false;
  return ImportSound(
      movie, targetTrack, sound.rate, sound.channels,
      [&](int mediaRate) -> OSErr {
        if (mediaRate == sound.rate) return noErr;
        std::vector<float> f(sound.samples.size());
        for (size_t i = 0; i < f.size(); ++i) f[i] = Sample16ToFloat(sound.samples[i]);
        s = &local;
        return Resample(f.data(), f.size() / sound.channels, sound.channels, sound.rate, mediaRate,
                        &local);
      },
      [&](const int16_t** samples, size_t* frames) -> OSErr {
        *frames = given ? 0 : s->samples.size() / size_t(s->channels);
        *samples = s->samples.data();
        given = true;
        return noErr;
      },
      usedTrack, atTime, addedDuration);
}

OSErr ImportTrackSound(Track source, TimeScale scale, MovieTime start, MovieTime duration, int rate,
                       Movie movie, Track* usedTrack, MovieTime* addedDuration) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (!movie) return invalidMovie;
  Media media = source ? GetTrackMedia(source) : nullptr;
  if (!media) return invalidTrack;
  if (scale <= 0 || start < 0 || duration <= 0 || rate <= 0 || rate > kMaxRate) return paramErr;
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
  if (!desc) return memFullErr;
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  OSErr err = GetMoviesError();
  const size_t descLength = DescriptionLength(reinterpret_cast<Handle>(desc));
  const int channels =
      !err && descLength >= kSoundDescriptionSize ? std::clamp<int>((**desc).numChannels, 1, 2) : 2;
  DisposeHandle(reinterpret_cast<Handle>(desc));
  if (err) return err;
  // The stretch alone in a movie counted in `scale`, so that it starts and
  // ends on the samples asked for; the source's movie is left as it is.
  Movie stretch = NewMovie(0);
  if (!stretch) return GetMoviesError() ? GetMoviesError() : memFullErr;
  struct Disposer {
    Movie m;
    ~Disposer() { DisposeMovie(m); }
  } disposer{stretch};
  SetMovieTimeScale(stretch, scale);
  Track track = NewMovieTrack(stretch, 0, 0, kFullVolume);
  if (!track || !NewTrackMedia(track, SoundMediaType, GetMediaTimeScale(media), nullptr, 0))
    return GetMoviesError() ? GetMoviesError() : memFullErr;
  if ((err = InsertTrackSegmentInScale(source, track, start, duration, scale, 0))) return err;
  MovieSoundMix mix;
  const SoundExportFormat format{UnsignedFixed(rate) << 16, 16, int16_t(channels)};
  if ((err = mix.Open(stretch, track, 0, GetMovieDuration(stretch), format))) return err;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> samples;
  return ImportSound(
      movie, nullptr, rate, channels, [](int) { return OSErr(noErr); },
      [&](const int16_t** out, size_t* frames) -> OSErr {
        if (OSErr e = mix.Next(size_t(kImportBlockFrames), &bytes)) return e;
        samples.resize(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
          samples[i] = int16_t(toolbox::ReadU16BE(bytes.data() + 2 * i));
        *out = samples.data();
        *frames = samples.size() / size_t(channels);
        return noErr;
      },
      usedTrack, 0, addedDuration);
}

void ReleaseImportedSoundData() {
  std::lock_guard<std::mutex> lock(Imported().mutex);
  for (Handle h : Imported().handles) DisposeHandle(h);
  Imported().handles.clear();
}

}  // namespace movie
