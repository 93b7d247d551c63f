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

OSErr DecodeSoundFile(const std::string& path, DecodedSound* out) {
  if (!out) return paramErr;
  *out = DecodedSound{};
  AVFormatContext* fmt = nullptr;
  if (access(path.c_str(), F_OK) != 0) return fnfErr;
  const FormatReader& reader = Reader();
  if (!reader.loaded) return badFormat;
  if (reader.openInput(&fmt, path.c_str(), nullptr, nullptr) < 0) return badFormat;
  OSErr err = badFormat;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = Av().av_packet_alloc();
  AVFrame* frame = Av().av_frame_alloc();
  SwrContext* swr = nullptr;
  std::vector<float> pcm;
  int rate = 0, channels = 0;
  // 16-bit sources at a rate a sound description holds go straight into
  // the 16-bit samples: the same values a pass through floats gives, without
  // the floats (twice the sound's size) or a second pass over them.
  bool direct = false;
  do {
    if (!pkt || !frame) {
      err = memFullErr;
      break;
    }
    if (reader.findStreamInfo(fmt, nullptr) < 0) break;
    const AVCodec* codec = nullptr;
    const int stream = reader.findBestStream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) break;
    dec = Av().avcodec_alloc_context3(codec);
    if (!dec || Av().avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0 ||
        Av().avcodec_open2(dec, codec, nullptr) < 0)
      break;
    rate = dec->sample_rate;
    channels = std::min(dec->ch_layout.nb_channels, kMaxChannels);
    if (rate <= 0 || channels <= 0) break;
    AVChannelLayout outLayout;
    Av().av_channel_layout_default(&outLayout, channels);
    direct = rate <= kMaxRate &&
             (dec->sample_fmt == AV_SAMPLE_FMT_S16 || dec->sample_fmt == AV_SAMPLE_FMT_S16P) &&
             (Av().av_channel_layout_compare(&dec->ch_layout, &outLayout) == 0 ||
              (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC &&
               dec->ch_layout.nb_channels == channels));
    const int rc = Av().swr_alloc_set_opts2(&swr, &outLayout,
                                       direct ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT, rate,
                                       &dec->ch_layout, dec->sample_fmt, rate, 0, nullptr);
    Av().av_channel_layout_uninit(&outLayout);
    if (rc < 0 || Av().swr_init(swr) < 0) break;
    // Room for the whole sound at once, where its length is known: grown
    // frame by frame, the buffer is copied over and over and may end up
    // twice the size of the sound.
    if (const AVStream* st = fmt->streams[stream]; st->duration > 0 && st->time_base.den > 0) {
      const double seconds = double(st->duration) * st->time_base.num / st->time_base.den;
      if (seconds > 0 && seconds < 24 * 3600.0) {
        const size_t values = size_t(seconds * rate + 4096) * size_t(channels);
        if (direct)
          out->samples.reserve(values);
        else
          pcm.reserve(values);
      }
    }
    bool failed = false;
    auto convert = [&](auto& into) {
      const size_t at = into.size();
      const int room = Av().swr_get_out_samples(swr, frame->nb_samples) + 16;
      into.resize(at + size_t(room) * channels);
      uint8_t* o[1] = {reinterpret_cast<uint8_t*>(into.data() + at)};
      const int made = Av().swr_convert(
          swr, o, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (made < 0) failed = true;
      into.resize(at + size_t(std::max(made, 0)) * channels);
    };
    auto drain = [&]() {
      while (Av().avcodec_receive_frame(dec, frame) == 0) {
        if (direct)
          convert(out->samples);
        else
          convert(pcm);
        Av().av_frame_unref(frame);
      }
    };
    while (!failed && reader.readFrame(fmt, pkt) >= 0) {
      if (pkt->stream_index == stream && Av().avcodec_send_packet(dec, pkt) >= 0) drain();
      Av().av_packet_unref(pkt);
    }
    Av().avcodec_send_packet(dec, nullptr);
    drain();
    if (failed || (direct ? out->samples.empty() : pcm.empty())) break;
    err = noErr;
  } while (false);
  Av().swr_free(&swr);
  Av().av_frame_free(&frame);
  Av().av_packet_free(&pkt);
  Av().avcodec_free_context(&dec);
  reader.closeInput(&fmt);
  if (err) {
    *out = DecodedSound{};
    return err;
  }
  if (direct) {
    out->rate = rate;
    out->channels = channels;
    return noErr;
  }
  const int outRate = rate > kMaxRate ? kFallbackRate : rate;
  return Resample(pcm.data(), pcm.size() / channels, channels, rate, outRate, out);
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
                         Track* usedTrack, TimeValue atTime, TimeValue* addedDuration) {
  if (usedTrack) *usedTrack = nullptr;
  if (addedDuration) *addedDuration = 0;
  if (!movie) return invalidMovie;
  if (sound.rate <= 0 || sound.rate > kMaxRate || sound.channels <= 0 || sound.samples.empty())
    return badFormat;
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
    media = NewTrackMedia(track, SoundMediaType, sound.rate, nullptr, 0);
    if (!media) {
      const OSErr err = GetMoviesError();
      DisposeMovieTrack(track);
      return err ? err : memFullErr;
    }
  }
  // The samples at the media's own rate.
  DecodedSound local;
  const DecodedSound* s = &sound;
  const TimeScale mediaScale = GetMediaTimeScale(media);
  if (mediaScale != sound.rate) {
    if (mediaScale <= 0 || mediaScale > kMaxRate) return badFormat;
    std::vector<float> f(sound.samples.size());
    for (size_t i = 0; i < f.size(); ++i) f[i] = Sample16ToFloat(sound.samples[i]);
    if (OSErr err = Resample(f.data(), f.size() / sound.channels, sound.channels, sound.rate,
                             mediaScale, &local))
      return err;
    s = &local;
  }
  const long frames = long(s->samples.size() / s->channels);
  if (frames <= 0) return badFormat;
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(Size(kSoundDescriptionSize)));
  OSErr err = !desc ? memFullErr : noErr;
  if (!err) {
    SoundDescription& d = **desc;
    d.descSize = int32_t(kSoundDescriptionSize);
    d.dataFormat = k16BitBigEndianFormat;
    d.dataRefIndex = 1;
    d.numChannels = int16_t(s->channels);
    d.sampleSize = 16;
    d.sampleRate = UnsignedFixed(s->rate) << 16;
    err = BeginMediaEdits(media);
  }
  TimeValue sampleTime = 0;
  if (!err) {
    // The samples big-endian, a block at a time, end to end in the media's
    // data, then added as one chunk: no copy of the whole sound is made
    // (nor its pages touched for the first time) on the way to the file.
    const auto descH = reinterpret_cast<SampleDescriptionHandle>(desc);
    const size_t blockValues = size_t(kImportBlockFrames) * size_t(s->channels);
    std::vector<uint8_t> block;
    // Stretches that lie end to end: where each starts, and its frames.
    std::vector<std::pair<uint64_t, long>> runs;
    uint64_t next = 0;
    for (size_t done = 0; !err && done < s->samples.size();) {
      const size_t n = std::min(blockValues, s->samples.size() - done);
      block.resize(n * 2);
      // Big-endian, a word at a time (the compiler makes it a vector swap).
      const int16_t* from = s->samples.data() + done;
      for (size_t i = 0; i < n; ++i) {
        const uint16_t v = uint16_t(from[i]);
        const uint16_t big =
            std::endian::native == std::endian::little ? uint16_t((v >> 8) | (v << 8)) : v;
        std::memcpy(block.data() + 2 * i, &big, 2);
      }
      uint64_t at = 0;
      err = AppendMediaSampleData(media, descH, block.data(), block.size(), &at);
      if (err == noDefaultDataRef && runs.empty()) {
        // A movie made in memory: the samples live in a handle of their own.
        Handle store = NewHandle(0);
        Handle ref = store ? NewHandle(sizeof(Handle)) : nullptr;
        int16_t index = 0;
        if (ref) {
          std::memcpy(*ref, &store, sizeof store);
          err = AddMediaDataRef(media, &index, ref, HandleDataHandlerSubType);
        } else {
          err = memFullErr;
        }
        DisposeHandle(ref);
        if (!err) {
          {
            std::lock_guard<std::mutex> lock(Imported().mutex);
            Imported().handles.push_back(store);
          }
          (*desc)->dataRefIndex = index;
          err = AppendMediaSampleData(media, descH, block.data(), block.size(), &at);
        } else {
          DisposeHandle(store);
        }
      }
      if (err) break;
      const long blockFrames = long(n / size_t(s->channels));
      if (runs.empty() || at != next)
        runs.emplace_back(at, blockFrames);
      else
        runs.back().second += blockFrames;
      next = at + block.size();
      done += n;
    }
    for (size_t i = 0; !err && i < runs.size(); ++i) {
      TimeValue t = 0;
      err = AddMediaSampleReference(media, long(runs[i].first),
                                    (unsigned long)(runs[i].second * s->channels * 2), 1, descH,
                                    runs[i].second, 0, &t);
      if (i == 0) sampleTime = t;
    }
    const OSErr endErr = EndMediaEdits(media);
    if (!err) err = endErr;
  }
  if (!err) err = InsertMediaIntoTrack(track, atTime, sampleTime, TimeValue(frames), fixed1);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  if (err) {
    if (!targetTrack) DisposeMovieTrack(track);
    return err;
  }
  if (usedTrack) *usedTrack = track;
  if (addedDuration)
    *addedDuration =
        TimeValue(std::llround(double(frames) * GetMovieTimeScale(movie) / mediaScale));
  return noErr;
}

void ReleaseImportedSoundData() {
  std::lock_guard<std::mutex> lock(Imported().mutex);
  for (Handle h : Imported().handles) DisposeHandle(h);
  Imported().handles.clear();
}

}  // namespace movie
